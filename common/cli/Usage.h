// The usage text of an option table: help texts laid out in columns 80 characters wide, with
// tab stops, word wrapping of the last column and interjected paragraphs.
#pragma once

#include <cstddef>
#include <ostream>

#include "cli/OptionParser.h"

namespace PrintUsageImplementation {

// Receives the usage text piece by piece.
class IStringWriter {
  public:
    virtual ~IStringWriter() = default;
    virtual void operator()(const char* characters, size_t length) = 0;
};

class OStreamWriter : public IStringWriter {
  public:
    explicit OStreamWriter(std::ostream& stream) : stream_(stream) {}
    // Write failures are left to the stream's state and otherwise ignored.
    void operator()(const char* characters, size_t length) override {
        stream_.write(characters, static_cast<std::streamsize>(length));
    }

  private:
    std::ostream& stream_;
};

// Columns a text takes on screen: UTF-8 characters, two for the double-width ones.
size_t displayWidth(const char* text, size_t length);

}  // namespace PrintUsageImplementation

// Writes the usage text of the table's rows.
void writeUsage(PrintUsageImplementation::IStringWriter& write, OptionTable table);
