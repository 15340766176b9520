# Renders a manual page (PAGE) as plain text (TEXT) for the Windows zip: 80 columns, no bold or
# underline, lines ending in CR LF for Notepad and every other Windows editor.
execute_process(
  COMMAND groff -t -man -Tutf8 -P-c -P-b -P-u -rLL=78n -rcR=1 ${PAGE}
  OUTPUT_VARIABLE text
  RESULT_VARIABLE rendered)
if(NOT rendered EQUAL 0)
  message(FATAL_ERROR "groff cannot render ${PAGE}")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${TEXT} "${text}")
