// Lines kept on their way to another stream (see LineCapture.h).
#include "report/LineCapture.h"

#include <utility>

LineCapture::LineCapture(std::ostream& target, std::string prefix)
    : target_(target), prefix_(std::move(prefix)) {}

// The class never sets up a put area, so each single character lands here and takes the same path
// as a block.
LineCapture::int_type LineCapture::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::not_eof(c);
    char one = traits_type::to_char_type(c);
    return xsputn(&one, 1) == 1 ? c : traits_type::eof();
}

std::streamsize LineCapture::xsputn(const char* text, std::streamsize count) {
    target_.write(text, count);
    Keep(text, count);
    return target_ ? count : 0;
}

int LineCapture::sync() {
    target_.flush();
    return target_ ? 0 : -1;
}

// A line is judged once its '\n' arrives; text after the last one waits in line_, outside Lines().
void LineCapture::Keep(const char* text, std::streamsize count) {
    for (std::streamsize i = 0; i < count; ++i) {
        if (text[i] != '\n') {
            line_ += text[i];
            continue;
        }
        if (line_.starts_with(prefix_))
            lines_.push_back(std::move(line_));
        // Needed after the move too, since a moved-from string holds unspecified text.
        line_.clear();
    }
}
