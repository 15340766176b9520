// A stream that passes everything written to it on to another stream unchanged and keeps the
// lines that begin with a given text, so that a report can list the warnings a run printed.
#pragma once

#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

class LineCapture : public std::streambuf {
  public:
    LineCapture(std::ostream& target, std::string prefix);

    // The lines kept so far, each without its line end.
    const std::vector<std::string>& Lines() const { return lines_; }

  protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

  private:
    void Keep(const char* text, std::streamsize count);

    std::ostream& target_;
    std::string prefix_;
    std::string line_;
    std::vector<std::string> lines_;
};
