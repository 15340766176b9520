// The report page writer: the header facts, one table row and timeline per member, the run's
// other lists, and the JSON block, all from one ReportData.
#include "report/ReportPage.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <future>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "util/Files.h"
#include "util/Text.h"
#include "util/Time.h"
#include "util/WorkerPool.h"

#ifndef QUILL_SUITE_VERSION
// Used when the build defines no version. The text reaches the page through quillSuiteVersion()
// and ReportData, in the header facts, the footer and the JSON block.
#define QUILL_SUITE_VERSION "unknown"
#endif

namespace {

// U+FFFD in UTF-8. characterAt passes these three bytes on in place of any input that is not valid
// text or is a control character, so what the page holds is valid UTF-8.
constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD";

// Length of the valid UTF-8 sequence at text[i] and its code point, or 0 when the byte there
// begins none (stray continuation bytes, overlong forms, surrogates, beyond U+10FFFF, cut short).
size_t utf8SequenceAt(std::string_view text, size_t i, uint32_t& codePoint) {
    // Plain char may be signed, and then a byte such as 0xC3 would be negative and pass the lead <
    // 0x80 test as ASCII. The caller must give an i below text.size().
    auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
    uint8_t lead = byte(i);
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    size_t length;
    // The range allowed for the second byte alone; later bytes are held to 0x80..0xBF. Some leads
    // narrow it: E0 and F0 raise the lower end to shut out overlong forms, ED lowers the upper end
    // to shut out surrogates, and F4 lowers it to stay within U+10FFFF.
    uint8_t low = 0x80, high = 0xBF;
    // C0 and C1 are left out because they could only begin overlong forms of ASCII characters.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0;
        if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    // Comparing the bytes left, rather than i + length with the size, keeps the arithmetic from
    // wrapping, as i is below the size.
    if (text.size() - i < length)
        return 0;
    // Each continuation byte adds six bits. For E2 82 AC the lead leaves 0x2, the second byte
    // makes it 0x82 and the third 0x20AC, the euro sign. A sequence that breaks off leaves
    // codePoint half built, so callers have to look at the returned length first.
    for (size_t k = 1; k < length; ++k) {
        uint8_t continuation = byte(i + k);
        if (continuation < (k == 1 ? low : 0x80) || continuation > (k == 1 ? high : 0xBF))
            return 0;
        codePoint = (codePoint << 6) | (continuation & 0x3F);
    }
    return length;
}

// Control characters other than tab and newline, with DEL and the range 0x80 to 0x9F. A carriage
// return is among them, so a line ending in "\r\n" shows a replacement character before its
// newline.
bool shownAsReplacement(uint32_t codePoint) {
    return (codePoint < 0x20 && codePoint != '\t' && codePoint != '\n') ||
           (codePoint >= 0x7F && codePoint <= 0x9F);
}

// Calls emit(code point, its bytes) for the character of reportText(raw) that begins at byte i,
// and gives the number of bytes it takes.
template <typename Emit>
size_t characterAt(std::string_view raw, size_t i, Emit& emit) {
    uint32_t codePoint = 0;
    size_t length = utf8SequenceAt(raw, i, codePoint);
    if (length == 0 || shownAsReplacement(codePoint)) {
        emit(0xFFFDu, replacementCharacter);
        // A byte that begins no sequence is skipped alone, so decoding picks up again at the very
        // next byte. A control character that was decoded is skipped whole: C2 85 becomes one
        // replacement character, not two. The result is at least 1, on which the loops of the
        // callers depend to reach their end.
        return length == 0 ? 1 : length;
    }
    emit(codePoint, raw.substr(i, length));
    return length;
}

// Calls emit(code point, its bytes) for each character of reportText(raw).
template <typename Emit>
void forEachCharacter(std::string_view raw, Emit emit) {
    for (size_t i = 0; i < raw.size();)
        i += characterAt(raw, i, emit);
}

// Appends reportText(raw) to out, with escape(code point, its bytes) writing every character
// but the printable ASCII that `plain` passes. Nearly all text is such ASCII, so its runs go out
// whole rather than a character at a time.
template <typename Plain, typename Escape>
void appendEscaped(std::string& out, std::string_view raw, Plain plain, Escape escape) {
    // A byte may go out unexamined only if it is printable ASCII and the format has no escape for
    // it. Tab, newline and everything from 0x7F up fail here and so go through characterAt.
    auto passes = [&](size_t i) {
        auto byte = static_cast<uint8_t>(raw[i]);
        return byte >= 0x20 && byte < 0x7F && plain(raw[i]);
    };
    for (size_t i = 0; i < raw.size();) {
        size_t run = i;
        while (run < raw.size() && passes(run))
            ++run;
        out.append(raw.substr(i, run - i));
        // The character that stopped the run is decoded and handed to escape, and the next run
        // starts after it. For "a<é" that gives the run "a", an escape for '<', an empty run, and
        // then é as one character of two bytes.
        i = run < raw.size() ? run + characterAt(raw, run, escape) : run;
    }
}

// Both kinds of quote are escaped as well, so the result fits in an attribute value as well as in
// text. The characters refused by `plain` and the cases of the switch must stay the same set: one
// that `plain` let through would never reach its case.
void appendHtml(std::string& out, std::string_view raw) {
    auto plain = [](char c) { return c != '&' && c != '<' && c != '>' && c != '"' && c != '\''; };
    appendEscaped(out, raw, plain, [&](uint32_t codePoint, std::string_view bytes) {
        switch (codePoint) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += bytes;
        }
    });
}

// For values joined into a larger expression; appendHtml avoids the extra string where text goes
// straight to the output.
std::string html(std::string_view raw) {
    std::string out;
    appendHtml(out, raw);
    return out;
}

// Adds the quotes itself. Control characters other than tab and newline have become U+FFFD by the
// time they get here, so no further escapes are needed for valid JSON. As in appendHtml, a
// character with a case below must also be refused by `plain`, unless it lies outside printable
// ASCII.
void appendJsonString(std::string& out, std::string_view raw) {
    out += '"';
    auto plain = [](char c) { return c != '"' && c != '\\' && c != '<' && c != '>' && c != '&'; };
    appendEscaped(out, raw, plain, [&](uint32_t codePoint, std::string_view bytes) {
        switch (codePoint) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            // Escaped so that the block can never end its script element or open a comment.
            case '<':
                out += "\\u003c";
                break;
            case '>':
                out += "\\u003e";
                break;
            case '&':
                out += "\\u0026";
                break;
            // JSON allows the line separators U+2028 and U+2029 in a string, but older JavaScript
            // took them as line ends inside a literal; escaped, they read the same either way.
            case 0x2028:
                out += "\\u2028";
                break;
            case 0x2029:
                out += "\\u2029";
                break;
            default:
                out += bytes;
        }
    });
    out += '"';
}

// Up to `decimals` decimals without trailing zeros, in the same form in every locale.
std::string decimal(double value, int decimals = 3) {
    // The result goes into attributes and style values that must hold a number, so NaN and the
    // infinities become 0 here. JsonWriter::Number tests for them beforehand, to write null
    // instead.
    if (!std::isfinite(value))
        return "0";
    char buffer[64];
    auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    // In fixed form a huge value needs more digits than the buffer holds: 1e100 has 101 of them,
    // so to_chars reports an error and the text is "0".
    if (error != std::errc())
        return "0";
    std::string text(buffer, end);
    // Zeros are stripped only behind a decimal point, or "100" would shrink to "1". So "12.500"
    // becomes "12.5", and "3.000" loses its zeros and then its point to become "3".
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0')
            text.pop_back();
        if (text.back() == '.')
            text.pop_back();
    }
    // A small negative value such as -0.0001 rounds to "-0.000", which the stripping leaves as
    // "-0".
    if (text == "-0")
        text = "0";
    return text;
}

// A comma goes before each digit that has a multiple of three digits from itself to the end. In
// 1234567 those are the digits at index 1, with 6 left, and index 4, with 3 left: "1,234,567".
std::string grouped(uint64_t value) {
    std::string digits = std::to_string(value);
    std::string text;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            text += ',';
        text += digits[i];
    }
    return text;
}

// Seconds as the page's markup shows them: anything not finite, or below 0, as 0, and nothing
// beyond a million hours, so that every conversion below stays defined whatever the data hold.
double shownSeconds(double seconds) {
    // NaN fails every ordering test, so it has to be caught by isfinite; a plain comparison with 0
    // would let it through to the integer conversions.
    if (!std::isfinite(seconds) || seconds < 0)
        return 0;
    return std::min(seconds, 3.6e9);
}

// "1:02:03" or "2:03" for a play time.
std::string durationText(double seconds) {
    // Rounded once, before it is split, so that the seconds carry into the minutes: 59.6 becomes
    // 60 and shows as "1:00". For 3723 the parts are 1, 2 and 3, shown as "1:02:03".
    uint64_t whole = static_cast<uint64_t>(std::llround(shownSeconds(seconds)));
    uint64_t hours = whole / 3600, minutes = whole / 60 % 60, rest = whole % 60;
    auto two = [](uint64_t n) { return (n < 10 ? "0" : "") + std::to_string(n); };
    if (hours > 0)
        return std::to_string(hours) + ":" + two(minutes) + ":" + two(rest);
    return std::to_string(minutes) + ":" + two(rest);
}

// A moment in the tune, to the millisecond: "1:05.25".
std::string momentText(double seconds) {
    seconds = shownSeconds(seconds);
    // Minutes are cut off rather than rounded, so the rest is not negative, and they go on
    // counting past an hour: 3725 s shows as "62:05", unlike durationText's "1:02:05".
    uint64_t minutes = static_cast<uint64_t>(seconds / 60);
    double rest = seconds - 60.0 * static_cast<double>(minutes);
    std::string restText = decimal(rest);
    if (rest < 10)
        restText.insert(0, "0");
    return std::to_string(minutes) + ":" + restText;
}

// Fixed tokens for the data-outcome attribute and the JSON block, apart from the wording of
// outcomeText, which can change without upsetting a reader of either. The switch has no default,
// so a compiler can warn when an enumerator is added without a name.
const char* outcomeName(TimingOutcome outcome) {
    switch (outcome) {
        case TimingOutcome::Off:
            return "off";
        case TimingOutcome::Looped:
            return "looped";
        case TimingOutcome::OneShot:
            return "one-shot";
        case TimingOutcome::NoTimeWithinBound:
            return "no-time-within-bound";
        case TimingOutcome::NoTimeNeverWaits:
            return "no-time-never-waits";
        case TimingOutcome::Failed:
            return "failed";
    }
    return "off";
}

// The wording for people. It is raw text: a failure message may hold any character, so it must be
// escaped on its way out, as Cell does. memberColumns also measures these texts to size the Timing
// column.
std::string outcomeText(const SequenceTiming& timing) {
    switch (timing.outcome) {
        case TimingOutcome::Off:
            return "timing off";
        case TimingOutcome::Looped:
            return "timed to " + std::to_string(timing.loops) +
                   (timing.loops == 1 ? " loop" : " loops");
        case TimingOutcome::OneShot:
            return timing.silenceFound ? "one-shot" : "one-shot (no silence found)";
        case TimingOutcome::NoTimeWithinBound:
            return "no time (unable within the budget)";
        case TimingOutcome::NoTimeNeverWaits:
            return "no time (a track that never waits)";
        case TimingOutcome::Failed:
            return "no time (timing failed: " + timing.failure + ")";
    }
    return "";
}

// Like outcomeName, a token for the data-reason attribute and the JSON block, separate from the
// sentence that dropReasonText gives for the same reason.
const char* dropReasonName(DropReason reason) {
    switch (reason) {
        case DropReason::Duplicate:
            return "duplicate";
        case DropReason::Excluded:
            return "excluded";
        case DropReason::AnsweredNo:
            return "answered-no";
        case DropReason::NotInPreviousSet:
            return "not-in-previous-set";
        case DropReason::Empty:
            return "empty";
    }
    return "empty";
}

// Raw text as well, since it carries names from the data; WideCell escapes it. duplicateOf and
// excludedBy are read only for the reason each belongs to.
std::string dropReasonText(const ReportDropped& dropped) {
    switch (dropped.reason) {
        case DropReason::Duplicate:
            return "duplicate of " + dropped.duplicateOf;
        case DropReason::Excluded:
            return "excluded by " + dropped.excludedBy;
        case DropReason::AnsweredNo:
            return "answered no";
        case DropReason::NotInPreviousSet:
            return "not in the previous set";
        case DropReason::Empty:
            return "empty";
    }
    return "";
}

const char* matchKindName(ReportMatchKind kind) {
    return kind == ReportMatchKind::SameBytes ? "same-bytes" : "apart-from-program-changes";
}

const char* matchKindText(ReportMatchKind kind) {
    return kind == ReportMatchKind::SameBytes ? "same sequence bytes"
                                              : "equal apart from program changes";
}

// Writes JSON with the commas in their places.
class JsonWriter {
  public:
    // Writes straight to the caller's string, which must outlive the writer. The caller may add
    // whitespace to that string between calls, as reportJson does with its line breaks, because
    // the writer keeps its own state and never looks back at the text.
    explicit JsonWriter(std::string& out) : out_(out) {}

    void BeginObject() { Open('{'); }
    void EndObject() { Close('}'); }
    void BeginArray() { Open('['); }
    void EndArray() { Close(']'); }
    // The key takes the comma that parts it from the member before; afterKey_ then tells the value
    // that follows to add none. Each key must be followed by exactly one value or opened
    // container.
    void Key(std::string_view key) {
        Separate();
        appendJsonString(out_, key);
        out_ += ':';
        afterKey_ = true;
    }
    void String(std::string_view value) {
        Separate();
        appendJsonString(out_, value);
    }
    void Number(double value) {
        Separate();
        // JSON has no notation for NaN or infinity. Finite values are rounded to three decimals,
        // so a third is written as 0.333.
        out_ += std::isfinite(value) ? decimal(value) : "null";
    }
    void Integer(uint64_t value) {
        Separate();
        out_ += std::to_string(value);
    }
    void Signed(int64_t value) {
        Separate();
        out_ += std::to_string(value);
    }
    void Boolean(bool value) {
        Separate();
        out_ += value ? "true" : "false";
    }
    void Null() {
        Separate();
        out_ += "null";
    }
    void OptionalInteger(const std::optional<uint32_t>& value) {
        if (value)
            Integer(*value);
        else
            Null();
    }
    // Lets a reader tell "does not apply" from a text. Used for facts that many rows lack; fields
    // such as label and bankName go through String and stay "" when empty.
    void StringOrNull(std::string_view value) {
        if (value.empty())
            Null();
        else
            String(value);
    }
    void Strings(const std::vector<std::string>& values) {
        BeginArray();
        for (const std::string& value : values)
            String(value);
        EndArray();
    }

  private:
    // Runs before every key, value and opening bracket. After a key it only clears the flag.
    // Otherwise it writes a comma unless this is the container's first entry. At the top level the
    // stack is empty, so nothing is written. In {"a":1,"b":[2,3]} the commas come from the key "b"
    // and from the 3.
    void Separate() {
        if (afterKey_) {
            afterKey_ = false;
            return;
        }
        if (!first_.empty()) {
            if (!first_.back())
                out_ += ',';
            first_.back() = false;
        }
    }
    void Open(char bracket) {
        // Must come before the push, since the comma in front of a bracket belongs to the
        // container around it.
        Separate();
        out_ += bracket;
        first_.push_back(true);
    }
    // Takes no comma and drops the container's entry, so the state of the one around it applies
    // again. Every Close needs its Open: pop_back on an empty vector is undefined.
    void Close(char bracket) {
        out_ += bracket;
        first_.pop_back();
    }

    std::string& out_;
    // One entry for each open container, innermost last: true until something has been written in
    // it.
    std::vector<bool> first_;
    bool afterKey_ = false;
};

// Members without a time add 0, so the sum covers the timed ones alone, with their fades.
double totalPlaySeconds(const ReportData& data) {
    double total = 0;
    for (const ReportMember& member : data.members)
        total += playSeconds(member);
    return total;
}

// Goes by suspectReason, as the highlighted rows do, so the number in the legend, the header and
// the JSON block agrees with the rows marked in the table.
size_t suspectCount(const ReportData& data) {
    return static_cast<size_t>(
        std::count_if(data.members.begin(), data.members.end(),
                      [](const ReportMember& member) { return !suspectReason(member).empty(); }));
}

// The timelines' common scale, in seconds: a round number at or above the longest play of the
// rows not over the long threshold (or of every row when all are), so that one runaway row
// does not squeeze the others; longer rows run off its end.
double timelineScale(const ReportData& data) {
    double longest = 0, longestOfAll = 0;
    for (const ReportMember& member : data.members) {
        double play = playSeconds(member);
        longestOfAll = std::max(longestOfAll, play);
        // The threshold is compared with the length alone, as in suspectReason, while the scale
        // has to hold the fade too. Rows without a time pass this test with a play of 0 and change
        // nothing.
        if (member.timing.lengthSeconds <= reportLongSeconds)
            longest = std::max(longest, play);
    }
    // No row under the threshold had any play time, so the long ones set the scale themselves.
    if (longest == 0)
        longest = longestOfAll;
    // The step grows with the length to keep the end a round number: 47 s rounds up in tens to 50,
    // 200 s in thirties to 210, 700 s in minutes to 720. The floor of 10 covers a set in which
    // nothing was timed, so that dividing by the scale stays defined.
    double step = longest <= 60 ? 10 : longest <= 300 ? 30 : longest <= 1200 ? 60 : 600;
    return std::max(10.0, std::ceil(longest / step) * step);
}

// The smallest step that cuts the scale into at most five parts. For 50 s that is 10; for 210 s it
// is 60, because 30 would make seven parts. Past 9000 s no step of the list is enough and hourly
// ticks are used.
double tickStep(double scale) {
    for (double step : {5.0, 10.0, 15.0, 30.0, 60.0, 120.0, 300.0, 600.0, 1800.0})
        if (scale / step <= 5)
            return step;
    return 3600;
}

// A moment as a share of the timeline's width, "12.3%"; the scale's end for anything beyond.
std::string timelineX(double seconds, double scale) {
    // With a scale of 240, second 30 gives "12.5%". Clamping keeps every position on the drawing,
    // so a moment past the end is drawn at its right edge.
    return decimal(std::clamp(shownSeconds(seconds) / scale, 0.0, 1.0) * 100, 2) + "%";
}

void appendTimeline(std::string& out, const ReportMember& member, double scale) {
    const SequenceTiming& timing = member.timing;
    // A member without a time gets words instead of an empty drawing, and the lengths below are
    // not read for it.
    if (!timing.HasTime()) {
        out += "<span class=\"nt\">";
        out += timing.outcome == TimingOutcome::Off ? "timing off" : "no time";
        out += "</span>";
        return;
    }
    // The fade begins where the length ends, so `end` is the moment the member falls silent on the
    // page's terms; it is compared with the scale to decide on the marker for a row that runs on.
    double length = shownSeconds(timing.lengthSeconds), end = length + timing.fadeSeconds;
    out += "<svg class=\"tl\">";
    if (timing.outcome == TimingOutcome::Looped) {
        out += "<rect class=\"p\" width=\"" + timelineX(length, scale) + "\" height=\"12\"/>";
    } else {
        // A one-shot's bar stops where its sound ended. Without a recorded sound end it covers the
        // whole length, and without silence found the extra class u draws it paler, as the legend
        // explains.
        double sound = timing.soundEndSeconds > 0 ? shownSeconds(timing.soundEndSeconds) : length;
        out += timing.silenceFound ? "<rect class=\"o\"" : "<rect class=\"o u\"";
        out += " width=\"" + timelineX(sound, scale) + "\" height=\"12\"/>";
    }
    if (timing.fadeSeconds > 0) {
        out += "<rect class=\"f\" x=\"" + timelineX(length, scale) + "\" width=\"";
        // The width is the distance between the two ends after each is cut at the scale. With a
        // scale of 240, a length of 230 and a fade of 20, that is 240 - 230 = 10 s, or 4.17%. When
        // the length alone passes the scale both are cut to the same point and the width is 0.
        out +=
            decimal(std::max(0.0, std::min(end, scale) - std::min(length, scale)) / scale * 100, 2);
        out += "%\" height=\"12\"/>";
    }
    if (timing.outcome == TimingOutcome::Looped) {
        // Moments are numbered from 1 in the tooltip. The tooltip gives the moment itself, so it
        // stays right even for a mark that timelineX has moved to the edge.
        for (size_t k = 0; k < timing.loopMoments.size(); ++k) {
            out += "<rect class=\"l\" x=\"" + timelineX(timing.loopMoments[k], scale) +
                   "\" width=\"2\" height=\"12\"><title>loop " + std::to_string(k + 1) + " at " +
                   momentText(timing.loopMoments[k]) + "</title></rect>";
        }
    }
    // The bars were cut at the scale, so without this marker a row that runs past it would look as
    // if it ended there.
    if (end > scale)
        out += "<text class=\"c\" x=\"100%\" y=\"11\">&#9656;</text>";
    out += "</svg>";
}

// A column of the member table. Each member row is a grid of its own on the columns' tracks: a
// number column is as wide as its heading and sort mark; a text column is at least as wide as
// its longest word, up to a limit, as a table would make it, and takes a share of the room left
// in proportion to its longest text; the timeline takes up to 18% before the text columns grow.
struct MemberColumn {
    // Written into the page as it stands, so it must be a literal without characters that HTML
    // reserves.
    const char* heading;
    double width;       // em; for a text column the least it gets
    size_t weight = 0;  // a text column's share of the room left; 0 for a number column
    bool timeline = false;
};

// Text widths are estimated from bytes at about the width of a capital letter, plus padding.
constexpr double estimatedByteWidth = 0.72;  // em
// Added once to each estimated column width, on top of the text.
constexpr double cellPadding = 0.9;          // em
// The timeline's lower limit, which memberTracks pairs with 18% as the upper one.
constexpr double timelineNarrowest = 9;      // em
// The floor for every text column. memberColumns shrinks text columns towards it, so no
// `narrowest` given to textColumn may be below it, or shrinking would widen that column.
constexpr double textNarrowest = 5.5;        // em
// What the columns may need at least, in em, so that the table fits a 1280 px window.
constexpr double memberTableFit = 84;

template <typename TextOf>
MemberColumn textColumn(const char* heading, const std::vector<ReportMember>& members,
                        double narrowest, double widest, size_t longestWeighed, TextOf textOf) {
    size_t longestWord = 0;
    size_t longest = 0;
    for (const ReportMember& member : members) {
        // The callers' lambdas return strings by value. Binding the result to a const reference
        // keeps it alive for the whole pass, which the view on the next line needs.
        const std::string& held = textOf(member);
        std::string_view text = held;
        longest = std::max(longest, text.size());
        for (size_t start = 0; start < text.size();) {
            // The last word has no space behind it; find then gives npos, which min turns into the
            // end of the text. Only after that is 1 added, so the sum cannot wrap round to 0 and
            // restart the loop. "Boss Theme" yields words of 4 and 5 bytes.
            size_t end = std::min(text.find(' ', start), text.size());
            longestWord = std::max(longestWord, end - start);
            start = end + 1;
        }
    }
    // A longest word of 12 bytes asks for 12 * 0.72 + 0.9 = 9.54 em, which stands for the File
    // column with its limits of 9 and 13. Equal limits, as for Timing, fix the width whatever the
    // texts are.
    double width = std::clamp(static_cast<double>(longestWord) * estimatedByteWidth + cellPadding,
                              narrowest, widest);
    // The 3 added to the weight gives short columns some share and keeps it above 0 even when
    // every text is empty. That matters because a weight of 0 marks a number column, here and in
    // memberTracks.
    return {heading, width, std::min(longest, longestWeighed) + 3};
}

std::vector<MemberColumn> memberColumns(const std::vector<ReportMember>& members, bool sdat,
                                        bool twoSf) {
    using M = const ReportMember&;
    // The order here is a contract with two other places: AppendMemberRow writes its cells in the
    // same order, and pageStyle picks columns by position with nth-child. A column added, moved or
    // removed has to change in all three.
    std::vector<MemberColumn> columns = {
        {"Record", 6.5},
        textColumn("File", members, 9, 13, 32, [](M m) { return m.fileName; }),
        textColumn("Label", members, 6, 12, 32, [](M m) { return m.label; })};
    if (sdat)
        columns.push_back({"SDAT", 5.6});
    columns.push_back(
        textColumn("Bank", members, textNarrowest, 9, 32, [](M m) { return m.bankName; }));
    columns.push_back(
        textColumn("Player", members, textNarrowest, 9, 32, [](M m) { return m.playerName; }));
    columns.push_back({"Size", 5.6});
    if (twoSf)
        columns.push_back(
            textColumn("2SF mini", members, 7, 10, 32, [](M m) { return m.sourceTwoSf; }));
    // Timing texts weigh no more than "timed to 9 loops", since the longer ones break well.
    columns.push_back(
        textColumn("Timing", members, 7, 7, 16, [](M m) { return outcomeText(m.timing); }));
    // These last columns keep their places at the end because the narrow layout in pageStyle finds
    // timing, length, fade and timeline by counting back from the last cell.
    columns.push_back({"Length", 6.2});
    columns.push_back({"Fade", 5.1});
    columns.push_back({"Timeline", timelineNarrowest, 0, true});

    // With many or long columns, text columns give up room, each in proportion to what it has
    // above the narrowest a text column may get, until the table fits.
    double total = 0;
    // The room that can be given up: what the text columns have beyond the floor. Number columns
    // and the timeline count in the total but give nothing.
    double above = 0;
    for (const MemberColumn& column : columns) {
        total += column.width;
        if (column.weight)
            above += column.width - textNarrowest;
    }
    if (total > memberTableFit && above > 0) {
        // With a total of 90 and 12 em above the floor, 6 em must go, so keep is 0.5 and a column
        // of 9.5 em shrinks to 5.5 + 4 * 0.5 = 7.5. The outer max stops a column from falling
        // below the floor if there is more to save than there is to give.
        double keep = std::max(0.0, 1 - (total - memberTableFit) / above);
        for (MemberColumn& column : columns)
            if (column.weight)
                column.width = textNarrowest + (column.width - textNarrowest) * keep;
    }
    return columns;
}

// The result becomes the table's --columns value, which the heading row and each member row use
// for their own grid, so they line up without the browser measuring all rows together. A text
// column of 9.5 em whose longest text has 12 bytes gives "minmax(9.5em,15fr)". The numbers go
// through decimal because CSS needs a point whatever the locale.
std::string memberTracks(const std::vector<MemberColumn>& columns) {
    std::string tracks;
    for (const MemberColumn& column : columns) {
        if (!tracks.empty())
            tracks += ' ';
        if (column.timeline)
            tracks += "minmax(" + decimal(column.width, 1) + "em,18%)";
        else if (column.weight)
            tracks += "minmax(" + decimal(column.width, 1) + "em," + std::to_string(column.weight) +
                      "fr)";
        else
            tracks += decimal(column.width, 1) + "em";
    }
    return tracks;
}

// The short class names are shared with the markup that PageWriter and appendTimeline write: p, o,
// u, f, l and c are parts of a timeline, sus a suspect row, w a wrapping cell. Renaming one means
// changing both sides. The fill of .f refers to the gradient with the id fade, which Write puts at
// the top of the body.
const char* pageStyle =
    ":root{--ink:#1d2330;--dim:#5b6475;--line:#d9dde5;--band:#f5f7fa;--bg:#fff;--play:#3f7fd9;"
    "--loop:#0a2a66;--shot:#2f9e6b;--fade:#a9c4ef;--bad:#fff1e0;--badink:#9a4a00}"
    "@media (prefers-color-scheme:dark){:root{--ink:#e4e7ee;--dim:#a0a8b8;--line:#3a4150;"
    "--band:#222834;--bg:#181c24;--play:#5b95e6;--loop:#e8eefc;--shot:#3fbf86;--fade:#34507a;"
    "--bad:#3d2a12;--badink:#ffb870}}"
    "*{box-sizing:border-box}"
    "body{margin:0;padding:1.5rem;font:14px/1.45 system-ui,-apple-system,'Segoe UI',sans-serif;"
    "color:var(--ink);background:var(--bg)}"
    "h1{font-size:1.5rem;margin:0 0 .25rem}h2{font-size:1.15rem;margin:2rem 0 .5rem}"
    "code,.mono{font-family:ui-monospace,'DejaVu Sans Mono',monospace;font-size:.92em}"
    ".sub,.note{color:var(--dim);margin:.25rem 0}"
    "dl.facts{display:grid;grid-template-columns:max-content 1fr;gap:.2rem 1rem;margin:1rem 0;"
    "max-width:60rem}dl.facts dt{color:var(--dim)}dl.facts dd{margin:0;overflow-wrap:anywhere}"
    // A scrolling box costs a 2,000-row table much of its first paint, so only narrow windows,
    // where the table cannot fit, get one.
    ".wrap{border:1px solid var(--line);border-radius:6px}"
    "@media (max-width:1100px){.wrap{overflow-x:auto}}"
    "table{border-collapse:collapse;width:100%}"
    "th,td{padding:.3rem .45rem;text-align:left;vertical-align:middle;border-bottom:1px solid "
    "var(--line);white-space:nowrap}"
    "td.w{white-space:normal;overflow-wrap:anywhere;min-width:8rem}"
    "thead th{position:sticky;top:0;background:var(--band);font-weight:600;z-index:1}"
    "tbody tr:nth-child(even){background:var(--band)}"
    "tr.sus,tbody tr.sus:nth-child(even){background:var(--bad)}"
    "tr.sus b{color:var(--badink);display:block;font-weight:600}"
    "td[data-v]{text-align:right;font-variant-numeric:tabular-nums}"
    // Member rows are not table rows but each a grid on the table's --columns tracks: a table
    // sizes its columns from every row at once, which for 2,000 members takes the browser a
    // second, while rows that size themselves can skip layout and paint until they scroll into
    // view. The heading row sets the table's width, so narrow windows scroll it whole.
    "#member-table,#member-table thead,#member-table tbody{display:block}"
    "#member-table{min-width:min-content}"
    "#member-table thead{position:sticky;top:0;z-index:1;background:var(--band)}"
    "#member-table tr{display:grid;grid-template-columns:var(--columns);align-items:center;"
    "border-bottom:1px solid var(--line)}"
    "#member-table tr[hidden]{display:none}"
    "#member-table tbody tr{content-visibility:auto;contain-intrinsic-size:auto 2.2rem}"
    "#member-table th,#member-table td{display:block;border:0;min-width:0;white-space:normal;"
    "overflow-wrap:anywhere}"
    "#member-table thead th{position:static;overflow-wrap:normal}"
    // Member columns: record, file, label, (SDAT), bank, player, size, (2SF mini), timing,
    // length, fade, timeline; the table has class s when the SDAT column is there.
    "#member-table:not(.s) td:nth-child(4),#member-table:not(.s) td:nth-child(5),"
    "#member-table.s td:nth-child(5),#member-table.s td:nth-child(6){text-align:left}"
    "th button{font:inherit;font-weight:600;color:inherit;background:none;border:0;padding:0;"
    "cursor:pointer}th button::after{content:' \\2195';color:var(--dim)}"
    "th[aria-sort=ascending] button::after{content:' \\2191'}"
    "th[aria-sort=descending] button::after{content:' \\2193'}"
    "#member-table td:last-child{text-align:left}"
    "svg.tl{display:block;width:100%;height:12px;background:var(--band);border-radius:2px}"
    ".p{fill:var(--play)}.o{fill:var(--shot)}.o.u{fill-opacity:.55}.f{fill:url(#fade)}"
    ".l{fill:var(--loop);transform:translateX(-1px)}.c{fill:var(--badink);text-anchor:end;"
    "font-size:13px}"
    ".nt{color:var(--badink);font-style:italic}"
    ".axis{position:relative;height:1.1em;font-size:.8em;color:var(--dim);font-weight:400}"
    ".axis span{position:absolute;transform:translateX(-50%)}"
    ".axis span:first-child{transform:none}"
    "input.filter{font:inherit;padding:.3rem .5rem;margin:.25rem 0 .5rem;width:min(24rem,100%);"
    "border:1px solid var(--line);border-radius:4px;background:var(--bg);color:var(--ink)}"
    ".legend svg{vertical-align:middle}"
    "footer{margin-top:2rem;color:var(--dim);font-size:.9em}"
    "@media (max-width:600px){body{padding:.75rem}dl.facts{grid-template-columns:1fr}"
    "dl.facts dt{margin-top:.4rem}th,td{padding:.25rem .35rem}"
    // In a narrow window each member is a card: record and file, then label, length and fade,
    // then timing, then the timeline across; the headings stay as a row of sort buttons.
    "#member-table thead{position:static}"
    "#member-table thead tr{display:flex;flex-wrap:wrap;gap:0 .6rem;padding:.3rem}"
    "#member-table thead th{display:block;position:static;border:0;padding:.1rem 0}"
    "#member-table .axis{display:none}"
    "#member-table tbody tr{grid-template-columns:2.6rem 1fr auto auto;padding:.3rem 0;"
    "contain-intrinsic-size:auto 5.5rem}"
    "#member-table td{display:block;border:0;padding:.05rem .35rem;min-width:0;max-width:none;"
    "width:auto;text-align:left}"
    "#member-table td:not(:nth-child(-n+3)):not(:nth-last-child(-n+4)){display:none}"
    "#member-table td:nth-child(1){grid-area:1/1;color:var(--dim)}"
    "#member-table td:nth-child(2){grid-area:1/2/2/5;font-weight:600;min-width:0}"
    "#member-table td:nth-child(3){grid-area:2/2}"
    "#member-table td:nth-last-child(3){grid-area:2/3}"
    "#member-table td:nth-last-child(2){grid-area:2/4}"
    "#member-table td:nth-last-child(4){grid-area:3/2/4/5}"
    "#member-table td:last-child{grid-area:4/1/5/5;min-width:0;width:auto}}";

// Sorting by any column (numbers by their data-v) and filtering by text, for every data table.
const char* pageScript =
    "(function(){'use strict';"
    "var co=new Intl.Collator(undefined,{numeric:true});"
    "document.querySelectorAll('table.data').forEach(function(t){"
    "var b=t.tBodies[0],rows=Array.prototype.slice.call(b.rows),"
    "text=rows.map(function(r){return r.textContent.toLowerCase();}),"
    "f=document.querySelector('input.filter[data-for=\"'+t.id+'\"]'),"
    "shown=document.querySelector('output[data-for=\"'+t.id+'\"]');"
    "if(f){f.hidden=false;f.addEventListener('input',function(){"
    "var q=f.value.toLowerCase(),n=0;rows.forEach(function(r,i){"
    "var s=text[i].indexOf(q)>=0;r.hidden=!s;if(s)n++;});"
    "if(shown)shown.textContent=q?n+' of '+rows.length+' rows':'';});}"
    "var hs=t.tHead.rows[0].cells;"
    "Array.prototype.forEach.call(hs,function(h,c){"
    "var k=document.createElement('button');k.type='button';"
    "k.appendChild(h.firstChild);h.insertBefore(k,h.firstChild);"
    "k.addEventListener('click',function(){"
    "var d=h.getAttribute('aria-sort')==='ascending'?-1:1;"
    "Array.prototype.forEach.call(hs,function(o){o.removeAttribute('aria-sort');});"
    "h.setAttribute('aria-sort',d>0?'ascending':'descending');"
    "var num=rows.every(function(r){return r.cells[c].hasAttribute('data-v');});"
    "var keyed=rows.map(function(r,i){var x=r.cells[c];"
    "return{r:r,i:i,k:num?parseFloat(x.getAttribute('data-v')):x.textContent};});"
    "keyed.sort(function(p,q){var v=num?p.k-q.k:co.compare(p.k,q.k);return v*d||p.i-q.i;});"
    "var g=document.createDocumentFragment();"
    "keyed.forEach(function(e){g.appendChild(e.r);});b.appendChild(g);});});});"
    "})();";

// From this many members on, the page's JSON block and slices of its member rows are drawn
// on threads of their own: for 2,000 members that takes most of the page's time off the run.
constexpr size_t parallelRowsFrom = 512;

// Collects the page in out_, each section method adding its own part. It keeps a reference to the
// data, which must outlive it and stay unchanged while it writes, because other threads may be
// reading it too.
class PageWriter {
  public:
    // The scale is worked out once here, so that the axis, the legend and each row's timeline are
    // drawn to the same one. data_ is declared before scale_ and is set first.
    explicit PageWriter(const ReportData& data) : data_(data), scale_(timelineScale(data)) {}

    // Called once for each writer, since it gives its text away at the end. The order of the calls
    // is the order of the sections, and a section whose list is empty writes nothing at all.
    std::string Write() {
        std::string title = data_.program + " report";
        // Only the first input is named in the title; the header facts list every one.
        if (!data_.inputs.empty())
            title += ": " + fileNameOfPath(data_.inputs.front());
        // A rough size for the style, script and rows, to spare the string repeated copying while
        // it grows. A wrong guess costs time, not correctness.
        out_.reserve(4096 + data_.members.size() * 1100);
        auto drawJson = [this] { return reportJson(data_); };
        // Started before the markup so that a large set's JSON is drawn alongside it. For a small
        // set the deferred call does nothing until json.get(), which then runs it on this thread.
        // Either way it only reads the data.
        std::future<std::string> json = data_.members.size() >= parallelRowsFrom
                                            ? startedOnAThread(drawJson)
                                            : std::async(std::launch::deferred, drawJson);
        out_ += "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n";
        out_ += "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">\n";
        // Nothing outside the page may load, even by mistake.
        out_ +=
            "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
            "style-src 'unsafe-inline'; script-src 'unsafe-inline'\">\n";
        out_ += "<title>" + html(title) + "</title>\n<style>";
        out_ += pageStyle;
        out_ += "</style></head>\n<body>\n";
        // Holds the gradient that the fade bars refer to from the style sheet. It takes no room,
        // but without it the fades would have no fill to find.
        out_ +=
            "<svg width=\"0\" height=\"0\" style=\"position:absolute\" aria-hidden=\"true\">"
            "<defs><linearGradient id=\"fade\"><stop offset=\"0\" stop-color=\"#3f7fd9\"/>"
            "<stop offset=\"1\" stop-color=\"#3f7fd9\" stop-opacity=\"0\"/></linearGradient>"
            "</defs></svg>\n";
        Header(title);
        out_ += "<main>\n";
        Members();
        Dropped();
        Sdats();
        PrunedBanks();
        PreviousRun();
        TagMatches();
        NameList("unmatched", "2SF minis that matched nothing", data_.unmatchedTwoSfMinis);
        NameList("untagged", "TRAX files that got no tags", data_.untaggedTraxFiles);
        NameList("warnings", "Warnings", data_.warnings);
        out_ += "</main>\n<footer>Written by quill ";
        out_ += html(data_.suiteVersion);
        out_ +=
            ". The facts of this page are also in its script element "
            "<code>quill-report</code> as JSON.</footer>\n";
        out_ += "<script type=\"application/json\" id=\"quill-report\">";
        // Waits for the thread if there is one, and passes on its exception if it failed. The text
        // goes in without HTML escaping, since a browser does not decode entities inside a script
        // element; appendJsonString has already replaced the characters that could end it.
        out_ += json.get();
        out_ += "</script>\n<script>";
        // Placed after the tables because the script looks for them as soon as it runs.
        out_ += pageScript;
        out_ += "</script>\n</body></html>\n";
        // A member is not moved out by a plain return, so the move is spelled out to avoid copying
        // the whole page.
        return std::move(out_);
    }

  private:
    // The value is taken as markup and not escaped here, so that callers can pass code and span
    // elements. Anything that comes from the data must have been through html() first.
    void Fact(std::string_view term, const std::string& htmlValue) {
        out_ += "<dt>";
        out_ += term;
        out_ += "</dt><dd>" + htmlValue + "</dd>\n";
    }

    void Header(const std::string& title) {
        out_ += "<header><h1>" + html(title) + "</h1>\n";
        out_ += "<p class=\"sub\">What this run of " + html(data_.program) + " did.</p>\n";
        out_ += "<dl class=\"facts\">\n";
        Fact("Program", html(data_.program));
        std::string inputs;
        // Each input gets a code element of its own; the empty string marks the first, which has
        // no line break before it.
        for (const std::string& input : data_.inputs)
            inputs += (inputs.empty() ? "<code>" : "<br><code>") + html(input) + "</code>";
        Fact(data_.inputs.size() == 1 ? "Input" : "Inputs", inputs);
        if (!data_.outputDirectory.empty())
            Fact("Output directory", "<code>" + html(data_.outputDirectory) + "</code>");
        std::string options;
        for (const ReportOption& option : data_.options) {
            if (!options.empty())
                options += ' ';
            // An option without a value is shown by its name alone, "--time" with value "2" as
            // "--time=2". The joined text is escaped as a whole, because a value may hold any
            // character.
            options += html(option.value.empty() ? option.name : option.name + "=" + option.value);
        }
        Fact("Options in effect", options.empty() ? "none" : "<code>" + options + "</code>");
        // A quilltags run without members leaves out the facts about a written set. For the other
        // programs they appear even when nothing was written, so that the zero is seen.
        if (!data_.members.empty() || data_.program != "quilltags") {
            Fact("Members written", std::to_string(data_.members.size()));
            Fact("Records dropped", std::to_string(data_.dropped.size()));
            // TimingSummary puts "; " after its list of outcomes and so needs at least one member
            // to count.
            if (!data_.members.empty())
                Fact("Timing", TimingSummary());
            Fact("Total play time", durationText(totalPlaySeconds(data_)) +
                                        " <span class=\"note\">(lengths and "
                                        "fades of the timed members)</span>");
        }
        if (!data_.libraryFileName.empty())
            Fact("Library", "<code>" + html(data_.libraryFileName) + "</code>, " +
                                grouped(data_.librarySize) + " bytes");
        if (!data_.tagMatches.empty() || data_.program == "quilltags")
            Fact("TRAX files tagged", std::to_string(data_.tagMatches.size()));
        Fact("Suite version", html(data_.suiteVersion));
        if (data_.writtenAt)
            Fact("Written", html(DateText(*data_.writtenAt)));
        out_ += "</dl></header>\n";
    }

    // "3 looped, 1 one-shot, 1 without a time; 2 suspect": the outcomes at a glance.
    std::string TimingSummary() const {
        size_t looped = 0, oneShot = 0, noTime = 0, off = 0;
        for (const ReportMember& member : data_.members) {
            switch (member.timing.outcome) {
                case TimingOutcome::Looped:
                    ++looped;
                    break;
                case TimingOutcome::OneShot:
                    ++oneShot;
                    break;
                case TimingOutcome::Off:
                    ++off;
                    break;
                // Takes in both kinds of missing time and a failed timing; the summary does not
                // tell them apart, but the Timing column does.
                default:
                    ++noTime;
            }
        }
        std::string text;
        // Outcomes that did not occur are left out. The comma depends on the text so far rather
        // than on the position, so it comes out right whichever part is the first.
        auto part = [&](size_t count, const char* what) {
            if (count == 0)
                return;
            text += (text.empty() ? "" : ", ") + grouped(count) + " " + what;
        };
        part(looped, "looped");
        part(oneShot, "one-shot");
        part(noTime, "without a time");
        part(off, "not timed");
        size_t suspect = suspectCount(data_);
        text += "; " + grouped(suspect) + (suspect == 1 ? " row looks" : " rows look") + " suspect";
        return text;
    }

    static std::string DateText(int64_t seconds) {
        std::time_t time = static_cast<std::time_t>(seconds);
        std::tm utc{};
        char buffer[64];
        // Falls back to the bare number of seconds when the time cannot be converted to a calendar
        // date, or when strftime returns 0 because the text does not fit. A value of 0 shows as
        // "1970-01-01 00:00:00 UTC".
        if (!utcTime(time, utc) ||
            std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S UTC", &utc) == 0)
            return std::to_string(seconds) + " s after 1970";
        return buffer;
    }

    // The box starts hidden and pageScript reveals it, so a browser that runs no scripts shows no
    // control that does nothing. The script pairs box, output and table by data-for and the
    // table's id, so the name given here must be that id.
    void Filter(const char* table) {
        out_ += "<input class=\"filter\" type=\"search\" hidden data-for=\"";
        out_ += table;
        out_ += "\" placeholder=\"Filter rows\" aria-label=\"Filter rows\"> <output data-for=\"";
        out_ += table;
        out_ += "\"></output>\n";
    }

    // Leaves the section open; the caller closes it after its table or list. The id and heading
    // are written unescaped and have to be literals.
    void SectionStart(const char* id, std::string_view heading, size_t count) {
        out_ += "<section id=\"";
        out_ += id;
        out_ += "\"><h2>";
        out_ += heading;
        out_ += " (" + std::to_string(count) + ")</h2>\n";
    }

    // The cell is left open on purpose: HTML ends it at the next td or at the end of the row.
    // AppendMemberRow makes use of this to add a suspect row's reason to the Timing cell after its
    // text.
    static void Cell(std::string& out, std::string_view text) {
        out += "<td>";
        appendHtml(out, text);
    }
    // Same as Cell, but with the class that lets long text wrap and break anywhere, for names and
    // reasons in the plain tables.
    static void WideCell(std::string& out, std::string_view text) {
        out += "<td class=\"w\">";
        appendHtml(out, text);
    }
    // `shown` is markup and must already be escaped. data-v is the key that pageScript sorts by,
    // so the shown text is free to carry names, commas or units. The script sorts by number only
    // when every row's cell in the column has one; a single cell without it makes the whole column
    // sort as text.
    static void NumberCell(std::string& out, uint64_t value, const std::string& shown) {
        out += "<td data-v=\"" + std::to_string(value) + "\">" + shown;
    }

    void Legend() {
        // The samples use the same classes as the timelines, so the legend follows the style sheet
        // in both color schemes.
        auto swatch = [](const char* cls) {
            return std::string("<svg width=\"18\" height=\"10\"><rect class=\"") + cls +
                   "\" width=\"18\" height=\"10\"/></svg>";
        };
        out_ += "<p class=\"note legend\">Timelines share one scale, 0 to " + durationText(scale_) +
                ": " + swatch("p") + " a looping tune up to its length, with " +
                "<svg width=\"6\" height=\"10\"><rect class=\"l\" x=\"3\" width=\"2\" "
                "height=\"10\"/></svg>" +
                " the moments the player counted each loop; " + swatch("o") +
                " a one-shot until its sound died away (paler when no silence was found and the "
                "sequence's end is shown); " +
                swatch("f") + " the fade. Rows that run past the scale end in &#9656;.</p>\n";
        out_ +=
            "<p class=\"note\">Rows stand out as suspect when a member has no time, a looping "
            "tune is shorter than " +
            decimal(reportShortLoopSeconds) + " s, or a tune is longer than " +
            decimal(reportLongSeconds / 60) +
            " minutes. Suspect rows: " + std::to_string(suspectCount(data_)) + ".</p>\n";
    }

    void Axis() {
        double step = tickStep(scale_);
        out_ += "<div class=\"axis\" aria-hidden=\"true\">";
        // A scale of 210 has a step of 60 and gets labels at 0, 1:00, 2:00 and 3:00, the last at
        // 85.71%. The small allowance keeps a tick that falls right on the end of the scale from
        // being lost to rounding.
        for (double t = 0; t <= scale_ + 1e-9; t += step) {
            out_ += "<span style=\"left:" + decimal(t / scale_ * 100, 2) + "%\">" +
                    durationText(t) + "</span>";
        }
        out_ += "</div>";
    }

    void Members() {
        if (data_.members.empty())
            return;
        // Whether a column exists is decided over all rows, and both flags are then passed to the
        // heading and to every row. The cells stand under the right headings only as long as both
        // are given the same values.
        bool sdat = std::any_of(data_.members.begin(), data_.members.end(),
                                [](const ReportMember& m) { return m.sdatNumber.has_value(); });
        bool twoSf = std::any_of(data_.members.begin(), data_.members.end(),
                                 [](const ReportMember& m) { return !m.sourceTwoSf.empty(); });
        SectionStart("members", "Members", data_.members.size());
        Legend();
        Filter("member-table");
        std::vector<MemberColumn> columns = memberColumns(data_.members, sdat, twoSf);
        // Class s tells the style sheet that the SDAT column is there, which moves the bank and
        // player cells one place to the right in its nth-child rules.
        out_ += sdat ? "<div class=\"wrap\"><table class=\"data s\""
                     : "<div class=\"wrap\"><table class=\"data\"";
        out_ += " id=\"member-table\" style=\"--columns:";
        out_ += memberTracks(columns);
        out_ += "\"><thead><tr>";
        for (const MemberColumn& column : columns) {
            out_ += column.timeline ? "<th class=\"tc\">" : "<th>";
            // The text has to be the first thing in the heading cell, before the axis: pageScript
            // moves the cell's first child into the sort button.
            out_ += column.heading;
            if (column.timeline)
                Axis();
            out_ += "</th>";
        }
        out_ += "</tr></thead>\n<tbody>\n";
        AppendMemberRows(out_, sdat, twoSf);
        out_ += "</tbody></table></div></section>\n";
    }

    // The member rows, in order. A large set's rows are drawn in slices on threads of their
    // own and joined in order, so the page is the same however many threads drew it.
    void AppendMemberRows(std::string& out, bool sdat, bool twoSf) const {
        const std::vector<ReportMember>& members = data_.members;
        // hardware_concurrency may return 0 when it cannot tell, hence the lower limit of 1. With
        // one slice nothing below starts a thread.
        size_t slices = members.size() < parallelRowsFrom
                            ? 1
                            : std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 4);
        auto draw = [&](size_t slice, std::string& to) {
            // Multiplying before dividing makes each slice end exactly where the next begins, also
            // when the count does not divide evenly: 514 rows in 4 slices are cut at 0, 128, 257,
            // 385 and 514.
            size_t first = members.size() * slice / slices;
            size_t last = members.size() * (slice + 1) / slices;
            for (size_t i = first; i < last; ++i)
                AppendMemberRow(to, members[i], sdat, twoSf);
        };
        // Sized before any thread starts and not resized afterwards, so each thread can hold on to
        // its own string while it writes. Entry 0 stays empty, because the first slice goes
        // straight to the output.
        std::vector<std::string> drawn(slices);
        std::vector<std::future<void>> drawing;
        // The slice number is captured by value, since the loop changes it while the threads run.
        // The rest is captured by reference and has to live until the threads are done.
        for (size_t slice = 1; slice < slices; ++slice)
            drawing.push_back(startedOnAThread([&, slice] { draw(slice, drawn[slice]); }));
        // This thread draws the first slice itself while the others work. It is the only one that
        // writes to `out`; the others touch nothing but their own strings and read the data.
        draw(0, out);
        for (size_t slice = 1; slice < slices; ++slice) {
            // get() waits for the thread, so its string is complete before it is read, and passes
            // on any exception from it. Taking the slices in turn keeps the rows in member order.
            drawing[slice - 1].get();
            out += drawn[slice];
        }
    }

    // Writes the cells in the order of memberColumns. It changes nothing in the writer, which is
    // what lets several threads run it at once; adding shared state here would break
    // AppendMemberRows.
    void AppendMemberRow(std::string& out, const ReportMember& member, bool sdat,
                         bool twoSf) const {
        const SequenceTiming& timing = member.timing;
        std::string suspect = suspectReason(member);
        out += suspect.empty() ? "<tr" : "<tr class=\"sus\"";
        out += " data-record=\"" + std::to_string(member.record) + "\" data-outcome=\"" +
               outcomeName(timing.outcome) + "\">";
        NumberCell(out, member.record, std::to_string(member.record));
        Cell(out, member.fileName);
        Cell(out, member.label);
        if (sdat) {
            if (member.sdatNumber)
                NumberCell(out, *member.sdatNumber, std::to_string(*member.sdatNumber));
            else
                out += "<td>";
        }
        // The column sorts by the bank's number, not its name. The name is escaped here because
        // NumberCell takes its text as markup.
        NumberCell(out, member.bank,
                   member.bankName.empty()
                       ? std::to_string(member.bank)
                       : html(member.bankName) + " (" + std::to_string(member.bank) + ")");
        NumberCell(out, member.player,
                   member.playerName.empty()
                       ? std::to_string(member.player)
                       : html(member.playerName) + " (" + std::to_string(member.player) + ")");
        NumberCell(out, member.sequenceSize, grouped(member.sequenceSize));
        if (twoSf)
            WideCell(out, member.sourceTwoSf);
        Cell(out, outcomeText(timing));
        // Goes into the Timing cell, which is still open. The reason needs no escaping, as
        // suspectReason builds it from fixed words and numbers.
        if (!suspect.empty())
            out += "<b>&#9888; " + suspect + "</b>";
        // Rows without a time still get a data-v, so the columns go on sorting by number; -1
        // places them before every timed row in ascending order.
        if (timing.HasTime()) {
            out += "<td data-v=\"" + decimal(timing.lengthSeconds) + "\">" +
                   secondsToTimeText(shownSeconds(timing.lengthSeconds));
            NumberCell(out, timing.fadeSeconds, std::to_string(timing.fadeSeconds) + " s");
        } else {
            out += "<td data-v=\"-1\"><td data-v=\"-1\">";
        }
        // The timeline column sorts by play time, fade included, where the Length column leaves
        // the fade out.
        out += "<td data-v=\"" + decimal(timing.HasTime() ? playSeconds(member) : -1) + "\">";
        appendTimeline(out, member, scale_);
        out += "</tr>\n";
    }

    void Dropped() {
        if (data_.dropped.empty())
            return;
        // As with the members, the column appears once any row has a number, and rows without one
        // get an empty cell to keep the others in place.
        bool sdat = std::any_of(data_.dropped.begin(), data_.dropped.end(),
                                [](const ReportDropped& d) { return d.sdatNumber.has_value(); });
        SectionStart("dropped", "Records not written", data_.dropped.size());
        Filter("dropped-table");
        out_ += "<div class=\"wrap\"><table class=\"data\" id=\"dropped-table\"><thead><tr>";
        if (sdat)
            out_ += "<th>SDAT</th>";
        out_ += "<th>Record</th><th>Label</th><th>Reason</th></tr></thead>\n<tbody>\n";
        for (const ReportDropped& dropped : data_.dropped) {
            out_ += "<tr data-reason=\"";
            out_ += dropReasonName(dropped.reason);
            out_ += "\">";
            if (sdat) {
                if (dropped.sdatNumber)
                    NumberCell(out_, *dropped.sdatNumber, std::to_string(*dropped.sdatNumber));
                else
                    out_ += "<td>";
            }
            NumberCell(out_, dropped.record, std::to_string(dropped.record));
            WideCell(out_, dropped.label);
            // dropReasonText may contain names from the data, which WideCell escapes; the row's
            // attribute above takes the fixed token instead.
            WideCell(out_, dropReasonText(dropped));
            out_ += "</tr>\n";
        }
        out_ += "</tbody></table></div></section>\n";
    }

    void Sdats() {
        if (data_.sdats.empty())
            return;
        SectionStart("sdats", "SDATs found", data_.sdats.size());
        out_ +=
            "<div class=\"wrap\"><table class=\"data\" id=\"sdat-table\"><thead><tr>"
            "<th>SDAT</th><th>Offset</th><th>Sequences</th></tr></thead>\n<tbody>\n";
        for (const ReportSdat& sdat : data_.sdats) {
            out_ += "<tr>";
            NumberCell(out_, sdat.number, std::to_string(sdat.number));
            char hex[32];
            // At least eight digits with leading zeros, so 0x1A2B shows as "0x00001A2B" and usual
            // offsets line up. The cast matches the argument to %llX, since uint64_t is a
            // different type on some platforms.
            std::snprintf(hex, sizeof hex, "0x%08llX",
                          static_cast<unsigned long long>(sdat.offset));
            // The sort key is the offset in decimal, because the script's parseFloat would stop at
            // the x of a hexadecimal text and read 0.
            out_ += "<td class=\"mono\" data-v=\"" + std::to_string(sdat.offset) + "\">" + hex;
            NumberCell(out_, sdat.sequenceCount, std::to_string(sdat.sequenceCount));
            out_ += "</tr>\n";
        }
        out_ += "</tbody></table></div></section>\n";
    }

    void PrunedBanks() {
        if (data_.prunedBanks.empty())
            return;
        SectionStart("pruned", "Instruments pruned", data_.prunedBanks.size());
        out_ +=
            "<div class=\"wrap\"><table class=\"data\" id=\"pruned-table\"><thead><tr>"
            "<th>Bank</th><th>Instruments removed</th></tr></thead>\n<tbody>\n";
        for (const ReportPrunedBank& bank : data_.prunedBanks) {
            out_ += "<tr>";
            NumberCell(out_, bank.bank,
                       bank.bankName.empty()
                           ? std::to_string(bank.bank)
                           : html(bank.bankName) + " (" + std::to_string(bank.bank) + ")");
            // Holds digits, commas and spaces only, so it goes into the page without escaping. A
            // bank with no instruments listed gets an empty cell.
            std::string list;
            for (uint32_t instrument : bank.instruments)
                list += (list.empty() ? "" : ", ") + std::to_string(instrument);
            out_ += "<td class=\"w\">" + list + "</tr>\n";
        }
        out_ += "</tbody></table></div></section>\n";
    }

    void PreviousRun() {
        // Counted first because the heading shows the number and comes before the rows. The
        // condition must stay the same as the one that skips rows in the loop below, or the
        // heading would disagree with the table.
        size_t count = static_cast<size_t>(
            std::count_if(data_.members.begin(), data_.members.end(),
                          [](const ReportMember& m) { return m.previousTags || m.previousName; }));
        if (count == 0)
            return;
        SectionStart("previous", "Taken from the previous run", count);
        out_ +=
            "<div class=\"wrap\"><table class=\"data\" id=\"previous-table\"><thead><tr>"
            "<th>Record</th><th>File</th><th>Tags</th><th>Name</th></tr></thead>\n<tbody>\n";
        for (const ReportMember& member : data_.members) {
            if (!member.previousTags && !member.previousName)
                continue;
            out_ += "<tr>";
            NumberCell(out_, member.record, std::to_string(member.record));
            WideCell(out_, member.fileName);
            out_ += member.previousTags ? "<td>tags" : "<td>";
            out_ += member.previousName ? "<td>name" : "<td>";
            out_ += "</tr>\n";
        }
        out_ += "</tbody></table></div></section>\n";
    }

    void TagMatches() {
        if (data_.tagMatches.empty())
            return;
        // The two name columns appear when at least one match was renamed. Every row then writes
        // both cells, empty for a file that kept its name.
        bool renamed = std::any_of(data_.tagMatches.begin(), data_.tagMatches.end(),
                                   [](const ReportTagMatch& m) { return !m.newName.empty(); });
        SectionStart("matches", "Tags copied", data_.tagMatches.size());
        Filter("match-table");
        out_ +=
            "<div class=\"wrap\"><table class=\"data\" id=\"match-table\"><thead><tr>"
            "<th>TRAX file</th><th>Tags from 2SF</th><th>Match</th><th>Other candidates</th>";
        if (renamed)
            out_ += "<th>Old name</th><th>New name</th>";
        out_ += "</tr></thead>\n<tbody>\n";
        for (const ReportTagMatch& match : data_.tagMatches) {
            out_ += "<tr data-how=\"";
            out_ += matchKindName(match.how);
            out_ += "\">";
            WideCell(out_, match.traxFile);
            WideCell(out_, match.twoSfFile);
            Cell(out_, matchKindText(match.how));
            out_ += "<td class=\"w\">";
            // Escaped one by one, with the line breaks added between them as markup; joining the
            // names first would escape the breaks as well.
            for (size_t k = 0; k < match.otherCandidates.size(); ++k) {
                if (k > 0)
                    out_ += "<br>";
                appendHtml(out_, match.otherCandidates[k]);
            }
            if (renamed) {
                WideCell(out_, match.oldName);
                WideCell(out_, match.newName);
            }
            out_ += "</tr>\n";
        }
        out_ += "</tbody></table></div></section>\n";
    }

    // An empty list gives no section, not even a heading. The id and heading are literals from
    // Write, while the names come from the data and are escaped.
    void NameList(const char* id, std::string_view heading, const std::vector<std::string>& names) {
        if (names.empty())
            return;
        SectionStart(id, heading, names.size());
        out_ += "<ul>\n";
        for (const std::string& name : names) {
            out_ += "<li>";
            appendHtml(out_, name);
            out_ += "</li>\n";
        }
        out_ += "</ul></section>\n";
    }

    const ReportData& data_;
    // In seconds, from timelineScale; fixed for the writer's lifetime, so the threads that draw
    // rows can read it freely.
    double scale_;
    std::string out_;
};

}  // namespace

// The empty string means that nothing stands out, and both the count and the JSON rely on that.
// Outcomes without a time are settled first, so the lengths are compared only for members that
// have one. The limits themselves still pass: a length equal to either of them gives no reason.
// The fade is not counted.
std::string suspectReason(const ReportMember& member) {
    const SequenceTiming& timing = member.timing;
    switch (timing.outcome) {
        case TimingOutcome::Off:
            return "";
        case TimingOutcome::NoTimeWithinBound:
        case TimingOutcome::NoTimeNeverWaits:
            return "no time";
        case TimingOutcome::Failed:
            return "timing failed";
        case TimingOutcome::Looped:
        case TimingOutcome::OneShot:
            break;
    }
    if (timing.lengthSeconds > reportLongSeconds)
        return "over " + decimal(reportLongSeconds / 60) + " min";
    if (timing.outcome == TimingOutcome::Looped && timing.lengthSeconds < reportShortLoopSeconds)
        return "loops in under " + decimal(reportShortLoopSeconds) + " s";
    return "";
}

// The length is brought into range by shownSeconds before the fade is added, so one odd length
// cannot spoil the sum or the scale that is built from these values.
double playSeconds(const ReportMember& member) {
    if (!member.timing.HasTime())
        return 0;
    return shownSeconds(member.timing.lengthSeconds) + member.timing.fadeSeconds;
}

std::string reportText(std::string_view raw) {
    std::string out;
    // A starting size only: a stray byte grows to the three bytes of U+FFFD, so the result can be
    // longer than the input.
    out.reserve(raw.size());
    forEachCharacter(raw, [&](uint32_t, std::string_view bytes) { out += bytes; });
    return out;
}

// Only reads the data and writes to a string of its own, so Write can run it on another thread.
// Its derived values come from the same functions as the markup, which keeps the two halves of the
// page in agreement.
std::string reportJson(const ReportData& data) {
    std::string out;
    out.reserve(1024 + data.members.size() * 420);
    JsonWriter json(out);
    json.BeginObject();
    json.Key("format");
    json.String("quill-report");
    json.Key("formatVersion");
    json.Integer(1);
    json.Key("program");
    json.String(data.program);
    json.Key("suiteVersion");
    json.String(data.suiteVersion);
    json.Key("writtenAt");
    if (data.writtenAt)
        json.Signed(*data.writtenAt);
    else
        json.Null();
    json.Key("inputs");
    json.Strings(data.inputs);
    json.Key("outputDirectory");
    json.String(data.outputDirectory);
    json.Key("options");
    json.BeginArray();
    for (const ReportOption& option : data.options) {
        json.BeginObject();
        json.Key("name");
        json.String(option.name);
        json.Key("value");
        json.String(option.value);
        json.EndObject();
    }
    json.EndArray();
    json.Key("library");
    // Without a library the whole entry is null, so a reader need not tell a missing library from
    // one of size 0.
    if (data.libraryFileName.empty()) {
        json.Null();
    } else {
        json.BeginObject();
        json.Key("fileName");
        json.String(data.libraryFileName);
        json.Key("size");
        json.Integer(data.librarySize);
        json.EndObject();
    }
    json.Key("counts");
    json.BeginObject();
    json.Key("members");
    json.Integer(data.members.size());
    json.Key("dropped");
    json.Integer(data.dropped.size());
    json.Key("suspect");
    json.Integer(suspectCount(data));
    json.EndObject();
    json.Key("totalPlaySeconds");
    json.Number(totalPlaySeconds(data));
    json.Key("thresholds");
    json.BeginObject();
    json.Key("shortLoopSeconds");
    json.Number(reportShortLoopSeconds);
    json.Key("longSeconds");
    json.Number(reportLongSeconds);
    json.EndObject();
    json.Key("timelineScaleSeconds");
    json.Number(timelineScale(data));

    json.Key("members");
    json.BeginArray();
    for (const ReportMember& member : data.members) {
        const SequenceTiming& timing = member.timing;
        // Added past the JsonWriter, to give each member a line of its own. The writer puts its
        // comma after the break, so the lines from the second on begin with ",{", which JSON
        // allows as whitespace between tokens.
        out += '\n';
        json.BeginObject();
        json.Key("record");
        json.Integer(member.record);
        json.Key("fileName");
        json.String(member.fileName);
        json.Key("label");
        json.String(member.label);
        json.Key("sdat");
        json.OptionalInteger(member.sdatNumber);
        json.Key("bank");
        json.Integer(member.bank);
        json.Key("bankName");
        json.String(member.bankName);
        json.Key("player");
        json.Integer(member.player);
        json.Key("playerName");
        json.String(member.playerName);
        json.Key("sequenceSize");
        json.Integer(member.sequenceSize);
        json.Key("timing");
        json.BeginObject();
        json.Key("outcome");
        json.String(outcomeName(timing.outcome));
        json.Key("loops");
        json.Integer(timing.loops);
        json.Key("lengthSeconds");
        // The value as held, rounded to three decimals but not brought into range as in the
        // markup. Members without a time are told apart by their outcome, not by this number.
        json.Number(timing.lengthSeconds);
        json.Key("fadeSeconds");
        json.Integer(timing.fadeSeconds);
        json.Key("loopMoments");
        json.BeginArray();
        for (double moment : timing.loopMoments)
            json.Number(moment);
        json.EndArray();
        json.Key("soundEndSeconds");
        json.Number(timing.soundEndSeconds);
        json.Key("silenceFound");
        json.Boolean(timing.silenceFound);
        json.Key("failure");
        json.StringOrNull(timing.failure);
        json.EndObject();
        json.Key("suspect");
        json.StringOrNull(suspectReason(member));
        json.Key("sourceTwoSf");
        json.StringOrNull(member.sourceTwoSf);
        json.Key("previousTags");
        json.Boolean(member.previousTags);
        json.Key("previousName");
        json.Boolean(member.previousName);
        json.EndObject();
    }
    json.EndArray();

    json.Key("dropped");
    json.BeginArray();
    for (const ReportDropped& dropped : data.dropped) {
        out += '\n';
        json.BeginObject();
        json.Key("sdat");
        json.OptionalInteger(dropped.sdatNumber);
        json.Key("record");
        json.Integer(dropped.record);
        json.Key("label");
        json.String(dropped.label);
        json.Key("reason");
        json.String(dropReasonName(dropped.reason));
        json.Key("duplicateOf");
        // Written only for the reason it belongs to, and null otherwise, even if the field was
        // filled. The string made by the condition lives until the call ends, long enough for the
        // view it is passed as.
        json.StringOrNull(dropped.reason == DropReason::Duplicate ? dropped.duplicateOf : "");
        json.Key("excludedBy");
        json.StringOrNull(dropped.reason == DropReason::Excluded ? dropped.excludedBy : "");
        json.EndObject();
    }
    json.EndArray();

    json.Key("sdats");
    json.BeginArray();
    for (const ReportSdat& sdat : data.sdats) {
        json.BeginObject();
        json.Key("number");
        json.Integer(sdat.number);
        json.Key("offset");
        // A plain number here, where the table shows the same offset in hexadecimal.
        json.Integer(sdat.offset);
        json.Key("sequences");
        json.Integer(sdat.sequenceCount);
        json.EndObject();
    }
    json.EndArray();

    json.Key("prunedInstruments");
    json.BeginArray();
    for (const ReportPrunedBank& bank : data.prunedBanks) {
        json.BeginObject();
        json.Key("bank");
        json.Integer(bank.bank);
        json.Key("bankName");
        json.String(bank.bankName);
        json.Key("instruments");
        json.BeginArray();
        for (uint32_t instrument : bank.instruments)
            json.Integer(instrument);
        json.EndArray();
        json.EndObject();
    }
    json.EndArray();

    json.Key("tagMatches");
    json.BeginArray();
    for (const ReportTagMatch& match : data.tagMatches) {
        out += '\n';
        json.BeginObject();
        json.Key("traxFile");
        json.String(match.traxFile);
        json.Key("twoSfFile");
        json.String(match.twoSfFile);
        json.Key("how");
        json.String(matchKindName(match.how));
        json.Key("otherCandidates");
        // An empty array when the match was not ambiguous, unlike the names below, which become
        // null.
        json.Strings(match.otherCandidates);
        json.Key("oldName");
        json.StringOrNull(match.oldName);
        json.Key("newName");
        json.StringOrNull(match.newName);
        json.EndObject();
    }
    json.EndArray();
    json.Key("unmatchedTwoSfMinis");
    json.Strings(data.unmatchedTwoSfMinis);
    json.Key("untaggedTraxFiles");
    json.Strings(data.untaggedTraxFiles);
    json.Key("warnings");
    json.Strings(data.warnings);
    json.EndObject();
    return out;
}

// The writer is a temporary used for this one page, as Write requires; the data need to last only
// for the call.
std::string reportPage(const ReportData& data) {
    return PageWriter(data).Write();
}

std::optional<int64_t> sourceDateEpoch() {
    const char* text = std::getenv("SOURCE_DATE_EPOCH");
    // A variable that is set but empty counts as not set.
    if (text == nullptr || *text == '\0')
        return std::nullopt;
    int64_t value = 0;
    std::string_view digits(text);
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // from_chars takes no leading space or plus sign and reports a number too large for 64 bits as
    // an error. It stops quietly at the first other character, so the end has to be compared:
    // "12x" would otherwise be read as 12. Any value refused here leaves the page without a date.
    if (error != std::errc() || end != digits.data() + digits.size() || value < 0)
        return std::nullopt;
    return value;
}

std::string quillSuiteVersion() {
    return QUILL_SUITE_VERSION;
}
