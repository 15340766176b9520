# libdeflate for the Windows build, made from Debian's source package of the very version the
# Linux build links, so that packed program sections are the same bytes on both systems. The
# source is fetched with `apt-get source` (it needs a deb-src entry, which .ci/run adds) into the
# build directory once, checked against the pinned version, and built with its own Makefile by
# the cross compiler into a static library.
set(QUILL_LIBDEFLATE_VERSION 1.14-1)
string(REGEX REPLACE "-[^-]*$" "" QUILL_LIBDEFLATE_UPSTREAM ${QUILL_LIBDEFLATE_VERSION})
set(QUILL_LIBDEFLATE_FETCH_DIR ${CMAKE_BINARY_DIR}/libdeflate-source)
set(QUILL_LIBDEFLATE_SOURCE ${QUILL_LIBDEFLATE_FETCH_DIR}/libdeflate-${QUILL_LIBDEFLATE_UPSTREAM})
set(QUILL_LIBDEFLATE_DSC ${QUILL_LIBDEFLATE_FETCH_DIR}/libdeflate_${QUILL_LIBDEFLATE_VERSION}.dsc)

if(NOT EXISTS ${QUILL_LIBDEFLATE_SOURCE}/lib/deflate_compress.c OR NOT EXISTS ${QUILL_LIBDEFLATE_DSC})
  file(REMOVE_RECURSE ${QUILL_LIBDEFLATE_FETCH_DIR})
  file(MAKE_DIRECTORY ${QUILL_LIBDEFLATE_FETCH_DIR})
  message(STATUS "Fetching Debian's source of libdeflate ${QUILL_LIBDEFLATE_VERSION}")
  execute_process(
    COMMAND apt-get source libdeflate=${QUILL_LIBDEFLATE_VERSION}
    WORKING_DIRECTORY ${QUILL_LIBDEFLATE_FETCH_DIR}
    RESULT_VARIABLE fetched)
  if(NOT fetched EQUAL 0 OR NOT EXISTS ${QUILL_LIBDEFLATE_SOURCE}/lib/deflate_compress.c)
    message(FATAL_ERROR
      "Cannot fetch the source package of libdeflate ${QUILL_LIBDEFLATE_VERSION}: apt needs a "
      "deb-src entry (.ci/run adds one), and dpkg-dev to unpack it.")
  endif()
endif()
file(STRINGS ${QUILL_LIBDEFLATE_DSC} dsc_version REGEX "^Version: ")
if(NOT dsc_version STREQUAL "Version: ${QUILL_LIBDEFLATE_VERSION}")
  message(FATAL_ERROR "The libdeflate source is \"${dsc_version}\", not ${QUILL_LIBDEFLATE_VERSION}")
endif()

include(ExternalProject)
set(QUILL_LIBDEFLATE_BUILD ${CMAKE_BINARY_DIR}/libdeflate-build)
# On mingw its Makefile names the static library libdeflatestatic.lib.
set(QUILL_LIBDEFLATE_ARCHIVE ${QUILL_LIBDEFLATE_BUILD}/libdeflatestatic.lib)
string(REGEX REPLACE "gcc(-posix)?$" "ar" libdeflate_ar ${CMAKE_C_COMPILER})
ExternalProject_Add(libdeflate_windows
  SOURCE_DIR ${QUILL_LIBDEFLATE_SOURCE}
  BINARY_DIR ${QUILL_LIBDEFLATE_BUILD}
  CONFIGURE_COMMAND ${CMAKE_COMMAND} -E copy_directory ${QUILL_LIBDEFLATE_SOURCE} .
  BUILD_COMMAND make CC=${CMAKE_C_COMPILER} AR=${libdeflate_ar} libdeflatestatic.lib
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${QUILL_LIBDEFLATE_ARCHIVE})
add_library(quill_libdeflate STATIC IMPORTED)
set_target_properties(quill_libdeflate PROPERTIES IMPORTED_LOCATION ${QUILL_LIBDEFLATE_ARCHIVE})
add_dependencies(quill_libdeflate libdeflate_windows)
set(LIBDEFLATE_INCLUDE_DIR ${QUILL_LIBDEFLATE_SOURCE})
set(LIBDEFLATE_LIBRARY quill_libdeflate)
