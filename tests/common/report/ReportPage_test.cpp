// Tests of the report page: hostile texts stay text in the markup and in the JSON block, every
// timing outcome gets its row and timeline, the JSON block parses and says what the table says,
// and the same data give the same bytes with no clock time unless SOURCE_DATE_EPOCH names one.
#include "report/ReportPage.h"
#include "report/ReportOptions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/ReportFixtures.h"
#include "support/TestFiles.h"
#include "util/Processes.h"

namespace {

// A small JSON reader, strict enough to reject what a browser's JSON.parse would.
struct Json {
    // The type tells which of the fields below holds the value; the others keep their defaults.
    // Reading the wrong one gives an empty text or 0 instead of an error, so tests ask IsNull()
    // where null matters.
    enum class Type { Null, Boolean, Number, String, Array, Object } type = Type::Null;
    bool boolean = false;
    double number = 0;
    std::string string;
    std::vector<Json> array;
    // Members stay in the order of the text, duplicates included.
    std::vector<std::pair<std::string, Json>> object;

    // A linear search that returns the first member of that name. A missing key throws, as does
    // any key on a value that is not an object, so a misspelt key fails the test instead of
    // comparing with a default.
    const Json& operator[](const std::string& key) const {
        for (const auto& [name, value] : object)
            if (name == key)
                return value;
        throw std::runtime_error("no key " + key);
    }
    // Throws std::out_of_range past the end, and for any index on a value that is not an array,
    // because its array is empty.
    const Json& operator[](size_t index) const { return array.at(index); }
    bool IsNull() const { return type == Type::Null; }
};

// A recursive descent parser with a single cursor. Each reading method starts at the cursor and
// leaves it just behind what it consumed; the first error throws, so no partly read document is
// returned.
class JsonReader {
  public:
    explicit JsonReader(const std::string& text) : text_(text) {}

    Json ReadDocument() {
        Json value = ReadValue();
        SkipSpace();
        // One value must fill the whole text, so "{} x" is rejected as JSON.parse would reject it.
        if (at_ != text_.size())
            Fail("text after the document");
        return value;
    }

  private:
    // Being [[noreturn]], it can end a branch of a function that returns a value. The offset in
    // the message is the cursor in bytes, which may already be past the offending character.
    [[noreturn]] void Fail(const std::string& what) {
        throw std::runtime_error("JSON: " + what + " at " + std::to_string(at_));
    }
    // These four characters are the whole of JSON's white space; a form feed or a no-break space
    // is an error.
    void SkipSpace() {
        while (at_ < text_.size() &&
               std::string_view(" \t\n\r").find(text_[at_]) != std::string::npos)
            ++at_;
    }
    // Moves the cursor only on a match, so callers can try one word after another at the same
    // place. Near the end compare() sees a shorter rest, which simply does not match.
    bool Take(std::string_view word) {
        if (text_.compare(at_, word.size(), word) != 0)
            return false;
        at_ += word.size();
        return true;
    }
    void Expect(char c) {
        SkipSpace();
        if (at_ >= text_.size() || text_[at_] != c)
            Fail(std::string("expected ") + c);
        ++at_;
    }
    // The first character chooses the kind of value, and nested values come back through this
    // method. White space is skipped before a value but not after it, so each caller skips it
    // before looking for a comma or a closing bracket.
    Json ReadValue() {
        SkipSpace();
        if (at_ >= text_.size())
            Fail("end of text");
        Json value;
        char c = text_[at_];
        if (c == '{') {
            value.type = Json::Type::Object;
            ++at_;
            SkipSpace();
            // The empty object needs its own exit because the loop demands a key. For the same
            // reason a trailing comma fails: after "{\"a\":1," ReadString finds "}" where a quote
            // must be.
            if (Take("}"))
                return value;
            do {
                SkipSpace();
                std::string key = ReadString();
                Expect(':');
                value.object.emplace_back(key, ReadValue());
                SkipSpace();
            } while (Take(","));
            Expect('}');
        } else if (c == '[') {
            value.type = Json::Type::Array;
            ++at_;
            SkipSpace();
            if (Take("]"))
                return value;
            // The comma operator skips white space before each look for ",". In "[1,]" the comma
            // sends the loop back to ReadValue, which finds no value at "]" and fails.
            do
                value.array.push_back(ReadValue());
            while ((SkipSpace(), Take(",")));
            Expect(']');
        } else if (c == '"') {
            value.type = Json::Type::String;
            value.string = ReadString();
        } else if (Take("true") || Take("false")) {
            value.type = Json::Type::Boolean;
            // The cursor already stands behind the word. "true" ends in "ue" and "false" in "se",
            // so the last letter but one tells them apart.
            value.boolean = text_[at_ - 1] == 'e' && text_[at_ - 2] == 'u';
        } else if (Take("null")) {
        } else {
            // JSON's number grammar, compiled once. "nan", "inf", "+5" and ".5" do not match at
            // all; of "01" just the "0" matches, and the "1" left over makes the caller fail.
            static const std::regex number(R"(^-?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][-+]?[0-9]+)?)");
            std::smatch match;
            // Copying at most 40 characters keeps each number cheap in a page of two thousand
            // members. A number has to fit within them.
            std::string rest = text_.substr(at_, 40);
            if (!std::regex_search(rest, match, number))
                Fail("bad value");
            value.type = Json::Type::Number;
            value.number = std::stod(match.str());
            at_ += match.length();
        }
        return value;
    }
    // Reads keys as well as values and returns the decoded text. The check for the opening quote
    // matters for keys, since ReadValue has already seen the quote of a value.
    std::string ReadString() {
        if (at_ >= text_.size() || text_[at_] != '"')
            Fail("expected a string");
        ++at_;
        std::string out;
        while (true) {
            if (at_ >= text_.size())
                Fail("unterminated string");
            // As unsigned char, a UTF-8 byte such as 0xC3 is 195 and not negative, so it passes
            // the control character check below and is copied unchanged.
            unsigned char c = static_cast<unsigned char>(text_[at_++]);
            if (c == '"')
                return out;
            // JSON requires a line feed or tab inside a string to be written as an escape, so a
            // raw one means the writer left it unescaped.
            if (c < 0x20)
                Fail("control character in a string");
            if (c != '\\') {
                out += static_cast<char>(c);
                continue;
            }
            // If the backslash is the last character, at() throws instead of reading past the end.
            char escape = text_.at(at_++);
            switch (escape) {
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '/':
                    out += '/';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    uint32_t code = Hex4();
                    if (code >= 0xD800 && code <= 0xDBFF) {
                        if (!Take("\\u"))
                            Fail("lone surrogate");
                        uint32_t low = Hex4();
                        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    }
                    AppendUtf8(out, code);
                    break;
                }
                default:
                    Fail("bad escape");
            }
        }
    }
    uint32_t Hex4() {
        // The subtraction cannot wrap around, because the cursor does not pass the end of the
        // text.
        if (text_.size() - at_ < 4)
            Fail("short \\u escape");
        uint32_t code = static_cast<uint32_t>(std::stoul(text_.substr(at_, 4), nullptr, 16));
        at_ += 4;
        return code;
    }
    // The first byte carries the length mark and the top bits, each later byte six more bits.
    // U+00E9 gives 0xC0 | 3 and 0x80 | 0x29, the bytes C3 A9, so results compare directly with the
    // UTF-8 literals of the tests.
    static void AppendUtf8(std::string& out, uint32_t code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    // A reference, not a copy: the text has to outlive the reader.
    const std::string& text_;
    // Byte offset of the next unread character, at most the size of the text.
    size_t at_ = 0;
};

// Has to equal the page's start tag byte for byte. Besides finding the JSON, the tests use it to
// cut the page: what comes before it is searched as markup.
const std::string jsonStart = "<script type=\"application/json\" id=\"quill-report\">";

// The text of the page's JSON element, up to the first "</script" as an HTML parser sees it.
std::string jsonBlock(const std::string& page) {
    size_t start = page.find(jsonStart);
    if (start == std::string::npos)
        throw std::runtime_error("no JSON block");
    start += jsonStart.size();
    // A text that brought its own "</script" into the JSON would end the block there, and the
    // reader would then fail on the truncated document.
    size_t end = page.find("</script", start);
    return page.substr(start, end - start);
}

// The returned Json owns all its strings, so the block it was read from can go when this returns.
Json pageFacts(const std::string& page) {
    std::string block = jsonBlock(page);
    return JsonReader(block).ReadDocument();
}

// The markup of the member row for a record.
std::string memberRow(const std::string& page, uint32_t record) {
    // The closing quote belongs to the marker; without it record 1 would also match record 10.
    std::string marker = "data-record=\"" + std::to_string(record) + "\"";
    size_t start = page.find(marker);
    if (start == std::string::npos)
        return "";
    // The attribute stands inside the start tag, possibly behind a class. Going back to "<tr"
    // keeps that class in the result, which the suspect check needs.
    start = page.rfind("<tr", start);
    return page.substr(start, page.find("</tr>", start) - start);
}

// The element names of every start tag in order: the page's structure, whatever its texts.
std::vector<std::string> startTags(const std::string& page) {
    std::vector<std::string> tags;
    // A letter has to follow "<", so end tags, the doctype and escaped "&lt;" are not counted.
    static const std::regex tag("<([a-zA-Z][a-zA-Z0-9]*)");
    // The JSON is left out because its content is data, not elements.
    std::string markup = page.substr(0, page.find(jsonStart));
    for (auto it = std::sregex_iterator(markup.begin(), markup.end(), tag);
         it != std::sregex_iterator(); ++it)
        tags.push_back((*it)[1].str());
    return tags;
}

// hostileReport with every text replaced by a harmless one of the same presence.
ReportData harmless(ReportData data) {
    // Empty texts stay empty, so whatever the page shows or omits depending on a text being there
    // is the same in both pages, and a difference in structure can come from escaping alone.
    auto plain = [](std::string& text) {
        if (!text.empty())
            text = "x";
    };
    for (std::string& input : data.inputs)
        plain(input);
    plain(data.outputDirectory);
    for (ReportOption& option : data.options)
        plain(option.value);
    plain(data.libraryFileName);
    for (ReportMember& member : data.members) {
        plain(member.label);
        plain(member.fileName);
        plain(member.bankName);
        plain(member.sourceTwoSf);
    }
    for (ReportDropped& dropped : data.dropped)
        plain(dropped.label);
    for (std::string& warning : data.warnings)
        plain(warning);
    for (ReportTagMatch& match : data.tagMatches) {
        plain(match.traxFile);
        plain(match.twoSfFile);
        for (std::string& other : match.otherCandidates)
            plain(other);
    }
    return data;
}

TEST(ReportText, KeepsValidUtf8AndReplacesEverythingElse) {
    struct Case {
        const char* what;
        std::string raw;
        std::string shown;
    };
    const std::string fffd = "\xEF\xBF\xBD";
    // An ill-formed sequence gets one mark for each byte: ED A0 80 gives three. A control
    // character is well formed and gets one mark however long it is, so the two bytes C2 85 give a
    // single one. The literal with FF FE is split before "b" because a hex escape would swallow
    // that letter as a further digit.
    const Case cases[] = {
        {"plain and multibyte text stays", "BGM \xC3\xA9t\xC3\xA9 \xE2\x99\xAA \xF0\x9F\x8E\xB5",
         "BGM \xC3\xA9t\xC3\xA9 \xE2\x99\xAA \xF0\x9F\x8E\xB5"},
        {"tab and line feed stay", "a\tb\nc", "a\tb\nc"},
        {"stray bytes, one mark each",
         "a\xFF\xFE"
         "b",
         "a" + fffd + fffd + "b"},
        {"overlong slash", "\xC0\xAF", fffd + fffd},
        {"surrogate half", "\xED\xA0\x80", fffd + fffd + fffd},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
        {"cut short at the end", "x\xE2\x82", "x" + fffd + fffd},
        {"C0, DEL and C1 controls", "\x01\r\x7F\xC2\x85", fffd + fffd + fffd + fffd},
        {"line and paragraph separators stay", "\xE2\x80\xA8\xE2\x80\xA9",
         "\xE2\x80\xA8\xE2\x80\xA9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(reportText(c.raw), c.shown);
    }
}

TEST(ReportPageEscaping, HostileTextsNeverBecomeMarkup) {
    ReportData data = hostileReport();
    std::string page = reportPage(data);

    // The same structure as with harmless texts: no text opened or closed an element.
    EXPECT_EQ(startTags(page), startTags(reportPage(harmless(data))));
    // One of the two script elements is the JSON block. A text that got through as a script tag
    // would raise one of these counts.
    EXPECT_EQ(occurrencesOf(page, "<script"), 2u);
    EXPECT_EQ(occurrencesOf(page, "</script"), 2u);
    // Within a script element, "<!--" followed by "<script" makes an HTML parser skip the next
    // "</script>", so the sequence must not occur even in the JSON.
    EXPECT_EQ(occurrencesOf(page, "<!--"), 0u);
    EXPECT_NE(page.find("&lt;/td&gt;&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
    EXPECT_NE(page.find("&quot;quoted&quot; &amp; &#39;single&#39;"), std::string::npos);
    // A text that already looks like an entity has its ampersand escaped again, so the reader sees
    // it as it was written.
    EXPECT_NE(page.find("&amp;lt;not an entity"), std::string::npos);
    EXPECT_NE(page.find("&lt;svg onload=alert(4)&gt;"), std::string::npos);
    // Valid UTF-8 throughout, with no control character but line feeds.
    EXPECT_EQ(reportText(page), page);
}

TEST(ReportPageEscaping, JsonBlockHoldsHostileTextsAsStrings) {
    ReportData data = hostileReport();
    std::string page = reportPage(data);
    std::string block = jsonBlock(page);
    // The element ends where the writer ended it, and nothing in it reads as markup.
    EXPECT_EQ(page.compare(page.find(jsonStart) + jsonStart.size() + block.size(), 9, "</script>"),
              0);
    for (const char* unsafe : {"<", ">", "&", "\xE2\x80\xA8", "\xE2\x80\xA9"})
        EXPECT_EQ(block.find(unsafe), std::string::npos) << unsafe;

    Json facts = JsonReader(block).ReadDocument();
    const Json& members = facts["members"];
    ASSERT_EQ(members.array.size(), data.members.size());
    for (size_t i = 0; i < data.members.size(); ++i) {
        // The JSON carries the cleaned text rather than the raw bytes, so the expectation goes
        // through reportText as well.
        EXPECT_EQ(members[i]["label"].string, reportText(data.members[i].label));
        EXPECT_EQ(members[i]["fileName"].string, reportText(data.members[i].fileName));
    }
    // Literal expectations from here on, so that the test does not rest on reportText alone.
    EXPECT_EQ(members[0]["label"].string, "</td><script>alert(1)</script>");
    EXPECT_EQ(facts["options"][0]["value"].string, "</code><script>alert(2)</script>");
    EXPECT_EQ(facts["tagMatches"][0]["otherCandidates"][0].string, "\\\"back\\slash");
    EXPECT_EQ(facts["dropped"][0]["label"].string, "]]></script>");
    EXPECT_EQ(facts["warnings"][1].string, "</title></svg>");
}

TEST(ReportPageFacts, EmptyDataAndNumbersOutOfRangeStillGiveAPageThatParses) {
    std::string empty = reportPage(ReportData{});
    EXPECT_EQ(pageFacts(empty)["members"].array.size(), 0u);

    ReportData data = demoReport();
    // JSON has no notation for either value; written out as text they would make the whole block
    // unreadable, hence the nulls expected below.
    const double nan = std::nan(""), infinity = HUGE_VAL;
    data.members[0].timing.lengthSeconds = nan;
    data.members[0].timing.loopMoments = {nan, infinity, -3};
    data.members[1].timing.lengthSeconds = infinity;
    data.members[1].timing.soundEndSeconds = -infinity;
    data.members[2].timing.lengthSeconds = -5;
    std::string page = reportPage(data);
    Json facts = pageFacts(page);
    EXPECT_TRUE(facts["members"][0]["timing"]["lengthSeconds"].IsNull());
    // Infinity is the second moment and must turn into null at its own place in the list.
    EXPECT_TRUE(facts["members"][0]["timing"]["loopMoments"][1].IsNull());
    EXPECT_TRUE(facts["members"][1]["timing"]["lengthSeconds"].IsNull());
    std::string markup = page.substr(0, page.find(jsonStart));
    // This searches all the markup, so no text in demoReport may contain these three letters.
    EXPECT_EQ(markup.find("nan"), std::string::npos);
    // The percent sign limits the search to computed widths and positions; "inf" alone could be
    // part of an ordinary word.
    EXPECT_EQ(markup.find("inf%"), std::string::npos);
}

struct OutcomeCase {
    // Becomes the last part of the test's name, so it must be unique and made of letters, digits
    // and underscores.
    const char* name;
    SequenceTiming timing;
    const char* outcome;  // data-outcome and JSON "outcome"
    const char* text;     // shown in the timing cell
    std::string suspect;  // "" when the row must not stand out
    // The exact number of loop marks in the row, one for each loop moment.
    size_t loopMarks;
    bool fade;
    // Looked for anywhere in the row, so a case may name whichever fragment shows its point;
    // LoopedShort names a loop mark.
    const char* bar;  // the first shape of the timeline, "" for none
};

SequenceTiming timingOf(TimingOutcome outcome, double length, uint32_t fade,
                        std::vector<double> moments = {}, double soundEnd = 0,
                        bool silence = false) {
    SequenceTiming timing;
    timing.outcome = outcome;
    // The loop count follows from the moments, so two moments lead to the text "timed to 2 loops".
    timing.loops = static_cast<uint32_t>(moments.size());
    timing.lengthSeconds = length;
    timing.fadeSeconds = fade;
    timing.loopMoments = std::move(moments);
    timing.soundEndSeconds = soundEnd;
    timing.silenceFound = silence;
    // The reason is part of what the Failed row shows: "timing failed: no memory".
    if (outcome == TimingOutcome::Failed)
        timing.failure = "no memory";
    return timing;
}

class ReportOutcome : public testing::TestWithParam<OutcomeCase> {};

TEST_P(ReportOutcome, GivesItsRowAndTimeline) {
    const OutcomeCase& c = GetParam();
    ReportData data = demoReport();
    data.members[1].timing = c.timing;
    // The other rows keep the scale at 30 s: 17 s + 10 s of fade is the longest.
    std::string page = reportPage(data);
    // This works because the member at index 1 of demoReport also has record number 1; the JSON
    // below is read by index.
    std::string row = memberRow(page, 1);
    ASSERT_FALSE(row.empty());

    EXPECT_NE(row.find(std::string("data-outcome=\"") + c.outcome + "\""), std::string::npos);
    // With the ">" in front, the text must begin an element's content; "one-shot" alone would
    // already be found in the data-outcome attribute.
    EXPECT_NE(row.find(std::string(">") + c.text), std::string::npos) << row;
    EXPECT_EQ(row.find("class=\"sus\"") != std::string::npos, !c.suspect.empty());
    if (!c.suspect.empty()) {
        EXPECT_NE(row.find("&#9888; " + c.suspect + "</b>"), std::string::npos) << row;
    }
    EXPECT_EQ(occurrencesOf(row, "<rect class=\"l\""), c.loopMarks);
    EXPECT_EQ(row.find("<rect class=\"f\"") != std::string::npos, c.fade);
    // The Failed case names no fragment, and searching for an empty string would succeed without
    // checking anything.
    if (*c.bar) {
        EXPECT_NE(row.find(c.bar), std::string::npos) << row;
    }
    EXPECT_EQ(row.find("<svg") != std::string::npos, c.timing.HasTime());

    Json member = pageFacts(page)["members"][1];
    EXPECT_EQ(member["timing"]["outcome"].string, c.outcome);
    EXPECT_EQ(member["suspect"].IsNull(), c.suspect.empty());
    if (!c.suspect.empty()) {
        EXPECT_EQ(member["suspect"].string, c.suspect);
    }
    // Must stop the test on a mismatch, since the loop below uses the same index for both lists.
    ASSERT_EQ(member["timing"]["loopMoments"].array.size(), c.timing.loopMoments.size());
    for (size_t k = 0; k < c.timing.loopMoments.size(); ++k)
        EXPECT_DOUBLE_EQ(member["timing"]["loopMoments"][k].number, c.timing.loopMoments[k]);
}

// Widths and positions are seconds over the 30 s scale: 13 s is 43.33%, a moment at 3.5 s is
// 11.67%, a sound end at 2.6 s is 8.67%. The suspect cases sit close to their limits: 4 s is too
// short while exactly 5 s is not, and 601 s is just over ten minutes.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, ReportOutcome,
    testing::Values(
        // Loop moments at 6 and 12 s of the 30 s scale: at 20% and 40% of the width.
        OutcomeCase{"Looped", timingOf(TimingOutcome::Looped, 13, 10, {6, 12}), "looped",
                    "timed to 2 loops", "", 2, true, "<rect class=\"p\" width=\"43.33%\""},
        OutcomeCase{"LoopedShort", timingOf(TimingOutcome::Looped, 4, 10, {2, 3.5}), "looped",
                    "timed to 2 loops", "loops in under 5 s", 2, true,
                    "<rect class=\"l\" x=\"11.67%\""},
        OutcomeCase{"LoopedAtFive", timingOf(TimingOutcome::Looped, 5, 10, {2.5, 4.6}), "looped",
                    "timed to 2 loops", "", 2, true, "<rect class=\"l\" x=\"8.33%\""},
        OutcomeCase{"LoopedLong", timingOf(TimingOutcome::Looped, 601, 10, {300, 600.5}), "looped",
                    "timed to 2 loops", "over 10 min", 2, true, "<text class=\"c\""},
        OutcomeCase{"OneShotSilence", timingOf(TimingOutcome::OneShot, 3, 1, {}, 2.6, true),
                    "one-shot", "one-shot", "", 0, true, "<rect class=\"o\" width=\"8.67%\""},
        OutcomeCase{"OneShotNoSilence", timingOf(TimingOutcome::OneShot, 3, 0, {}, 2.6, false),
                    "one-shot", "one-shot (no silence found)", "", 0, false, "<rect class=\"o u\""},
        OutcomeCase{"NoTimeWithinBound", timingOf(TimingOutcome::NoTimeWithinBound, 0, 0),
                    "no-time-within-bound", "no time (unable within the budget)", "no time", 0,
                    false, "<span class=\"nt\">no time"},
        OutcomeCase{"NoTimeNeverWaits", timingOf(TimingOutcome::NoTimeNeverWaits, 0, 0),
                    "no-time-never-waits", "no time (a track that never waits)", "no time", 0,
                    false, "<span class=\"nt\">no time"},
        OutcomeCase{"Failed", timingOf(TimingOutcome::Failed, 0, 0), "failed",
                    "no time (timing failed: no memory)", "timing failed", 0, false, ""},
        OutcomeCase{"Off", timingOf(TimingOutcome::Off, 0, 0), "off", "timing off", "", 0, false,
                    "<span class=\"nt\">timing off"}),
    [](const testing::TestParamInfo<OutcomeCase>& info) { return std::string(info.param.name); });

TEST(ReportPageFacts, JsonAgreesWithTheTables) {
    ReportData data = largeReport(300);
    std::string page = reportPage(data);
    Json facts = pageFacts(page);

    EXPECT_EQ(facts["format"].string, "quill-report");
    EXPECT_EQ(facts["program"].string, "quillrom");
    EXPECT_TRUE(facts["writtenAt"].IsNull());
    const Json& members = facts["members"];
    ASSERT_EQ(members.array.size(), 300u);
    EXPECT_EQ(facts["counts"]["members"].number, 300);
    // A suspect row has its class before data-record, so the two patterns cannot count the same
    // row twice, and together they cover every row.
    EXPECT_EQ(occurrencesOf(page, "<tr data-record=") +
                  occurrencesOf(page, "<tr class=\"sus\" data-record="),
              300u);

    double total = 0;
    size_t suspect = 0;
    // The search begins at the member table and moves on with each row found, so a row out of
    // order is not found and stops the test.
    size_t at = page.find("id=\"member-table\"");
    for (size_t i = 0; i < members.array.size(); ++i) {
        const Json& member = members[i];
        // Rows come in the data's order, each with its record, file name and outcome.
        size_t row =
            page.find("data-record=\"" + std::to_string(static_cast<int>(member["record"].number)) +
                          "\" data-outcome=\"" + member["timing"]["outcome"].string + "\"",
                      at);
        ASSERT_NE(row, std::string::npos) << i;
        std::string rowText = page.substr(row, page.find("</tr>", row) - row);
        EXPECT_NE(rowText.find(">" + member["fileName"].string + "<"), std::string::npos);
        EXPECT_EQ(rowText.find("<svg") != std::string::npos,
                  member["timing"]["outcome"].string == "looped" ||
                      member["timing"]["outcome"].string == "one-shot");
        EXPECT_EQ(occurrencesOf(rowText, "<rect class=\"l\""),
                  member["timing"]["loopMoments"].array.size());
        at = row;
        if (!member["suspect"].IsNull())
            ++suspect;
        // Rows without a timeline have no time and add nothing; the others add their length and
        // their fade.
        if (rowText.find("<svg") != std::string::npos)
            total +=
                member["timing"]["lengthSeconds"].number + member["timing"]["fadeSeconds"].number;
    }
    // Makes sure the data has suspect rows at all, so the count below is not just zero compared
    // with zero.
    EXPECT_GT(suspect, 0u);
    EXPECT_EQ(facts["counts"]["suspect"].number, static_cast<double>(suspect));
    std::map<std::string, size_t> outcomes;
    for (const Json& member : members.array)
        ++outcomes[member["timing"]["outcome"].string];
    // The three outcomes that yield no time share one figure, while "off" has its own. An outcome
    // that did not occur is created as 0 by the map, so its part of the sentence is still checked.
    EXPECT_NE(page.find("<dt>Timing</dt><dd>" + std::to_string(outcomes["looped"]) + " looped, " +
                        std::to_string(outcomes["one-shot"]) + " one-shot, " +
                        std::to_string(outcomes["no-time-within-bound"] +
                                       outcomes["no-time-never-waits"] + outcomes["failed"]) +
                        " without a time, " + std::to_string(outcomes["off"]) + " not timed; " +
                        std::to_string(suspect) + " rows look suspect</dd>"),
              std::string::npos);
    // The tolerance leaves room for rounding, as up to 300 lengths are added here from their
    // written form.
    EXPECT_NEAR(facts["totalPlaySeconds"].number, total, 0.01);

    const Json& dropped = facts["dropped"];
    ASSERT_EQ(dropped.array.size(), data.dropped.size());
    for (size_t i = 0; i < data.dropped.size(); ++i)
        EXPECT_NE(page.find("<tr data-reason=\"" + dropped[i]["reason"].string + "\">"),
                  std::string::npos);
    EXPECT_EQ(dropped[0]["duplicateOf"].string, "1/BGM_TUNE_0");
    EXPECT_TRUE(dropped[0]["excludedBy"].IsNull());
    EXPECT_EQ(facts["sdats"].array.size(), 2u);
    EXPECT_EQ(facts["prunedInstruments"][1]["instruments"][1].number, 127);
}

TEST(ReportPageFacts, QuilltagsPageListsMatchesAndLeftovers) {
    std::string page = reportPage(tagsReport());
    Json facts = pageFacts(page);
    EXPECT_EQ(facts["members"].array.size(), 0u);
    // With no members the table is left out of the page entirely, while the JSON keeps "members"
    // as an empty array.
    EXPECT_EQ(page.find("id=\"member-table\""), std::string::npos);
    ASSERT_EQ(facts["tagMatches"].array.size(), 2u);
    EXPECT_EQ(facts["tagMatches"][1]["how"].string, "apart-from-program-changes");
    EXPECT_EQ(facts["tagMatches"][1]["otherCandidates"].array.size(), 1u);
    EXPECT_EQ(facts["tagMatches"][0]["newName"].string, "01 Square Theme.minitrax");
    EXPECT_NE(page.find("<tr data-how=\"same-bytes\">"), std::string::npos);
    EXPECT_NE(page.find(">equal apart from program changes"), std::string::npos);
    EXPECT_NE(page.find("<li>rips/demo_2sf/99 Unused.mini2sf</li>"), std::string::npos);
    EXPECT_NE(page.find("<li>0003 - SE_COIN.minitrax</li>"), std::string::npos);
}

TEST(ReportPageBytes, SameDataGiveTheSameBytesWithNoClockTime) {
    std::string first = reportPage(largeReport(300));
    // The data are built a second time as well, so neither the fixture nor the page may depend on
    // anything left from the first run.
    EXPECT_EQ(reportPage(largeReport(300)), first);
    EXPECT_EQ(first.find("<dt>Written"), std::string::npos);

    ReportData dated = demoReport();
    // The time is part of the data, in seconds since 1970, and is shown in UTC so that the
    // machine's time zone cannot change the page.
    dated.writtenAt = 1700000000;
    std::string page = reportPage(dated);
    EXPECT_NE(page.find("<dt>Written</dt><dd>2023-11-14 22:13:20 UTC</dd>"), std::string::npos);
    EXPECT_EQ(pageFacts(page)["writtenAt"].number, 1700000000);
}

TEST(ReportPageBytes, TwoRunsOfTheWriterGiveTheSameFiles) {
    TempDirectory first, second;
    // The program has to be built before this test runs. Two separate processes also reveal an
    // order that is stable within one run but changes between runs, such as one that depends on
    // addresses.
    const std::string program = std::string(QUILL_BUILD_DIR) + "/tests/make_report_fixture";
    ASSERT_EQ(runCommand({program, first.Path().string()}).exitStatus, 0);
    ASSERT_EQ(runCommand({program, second.Path().string()}).exitStatus, 0);
    for (const char* name :
         {"demo.html", "tags.html", "hostile.html", "members300.html", "members2000.html"}) {
        SCOPED_TRACE(name);
        std::vector<uint8_t> bytes = readFileBytes((first.Path() / name).string());
        // Two empty files would be equal too, so emptiness is ruled out first.
        EXPECT_FALSE(bytes.empty());
        EXPECT_EQ(bytes, readFileBytes((second.Path() / name).string()));
    }
}

TEST(ReportPageBytes, TwoThousandMembersStayUnderTwoMegabytes) {
    std::string page = reportPage(largeReport(2000));
    // Decimal megabytes: this allows about 1000 bytes per member, counting its table row and its
    // JSON together.
    EXPECT_LT(page.size(), 2u * 1000 * 1000);
    EXPECT_EQ(pageFacts(page)["members"].array.size(), 2000u);
}

// The member table's column tracks, from its --columns style, and the least width they add up
// to in em; "minmax(9.5em,20fr)" counts as 9.5.
struct MemberTracks {
    std::vector<std::string> tracks;
    double leastWidth = 0;
};

MemberTracks memberTracks(const std::string& page) {
    std::smatch match;
    // When the table is not found this expectation fails without stopping, and the result has no
    // tracks.
    EXPECT_TRUE(std::regex_search(page, match,
                                  std::regex("id=\"member-table\" style=\"--columns:([^\"]*)\"")));
    MemberTracks result;
    std::istringstream tracks(match[1].str());
    // Tracks are split at white space, so the page has to write "minmax(9.5em,20fr)" without a
    // space after the comma.
    for (std::string track; tracks >> track;) {
        result.tracks.push_back(track);
        std::smatch width;
        EXPECT_TRUE(std::regex_match(track, width, std::regex("(?:minmax\\()?([0-9.]+)em.*")))
            << track;
        result.leastWidth += std::stod(width[1].str());
    }
    return result;
}

size_t memberHeadings(const std::string& page) {
    size_t start = page.find("id=\"member-table\"");
    size_t end = page.find("</thead>", start);
    size_t count = 0;
    // "<th" also begins "<thead", so the fourth character decides: a heading goes on with ">" or a
    // space. When nothing more is found, the position is npos, which is not below the end, and the
    // loop stops.
    for (size_t at = page.find("<th", start); at < end; at = page.find("<th", at + 1))
        count += page.compare(at, 4, "<th>") == 0 || page.compare(at, 4, "<th ") == 0;
    return count;
}

// Rows are grids on the table's tracks, so the tracks must match the headings one for one, and
// what they need at least must fit a 1280 px window (86 em of 14 px beside the page's margins
// and scroll bar), however many columns the set has and however long its texts.
TEST(ReportPageLayout, MemberTracksMatchTheHeadingsAndFitA1280PixelWindow) {
    ReportData longTexts = largeReport(40);
    // Texts far wider than any column show whether a track's least width grows with its content.
    // Giving each member a 2SF source also brings in the twelfth column.
    for (ReportMember& member : longTexts.members) {
        member.fileName = std::string(120, 'F') + " " + member.fileName;
        member.label = std::string(90, 'L');
        member.bankName = std::string(60, 'B');
        member.playerName = std::string(60, 'P');
        member.sourceTwoSf = "/a/very/long/directory/name/" + std::string(80, 'S') + ".mini2sf";
    }
    struct Case {
        const char* name;
        ReportData data;
        size_t columns;
    } cases[] = {{"demo", demoReport(), 10},
                 {"300 members with SDAT numbers", largeReport(300), 11},
                 {"long texts, SDAT numbers and 2SF minis", longTexts, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string page = reportPage(c.data);
        MemberTracks tracks = memberTracks(page);
        EXPECT_EQ(tracks.tracks.size(), c.columns);
        EXPECT_EQ(memberHeadings(page), tracks.tracks.size());
        // At 14 px per em a 1280 px window is about 91.4 em wide; 86 em take 1204 px and leave 76
        // px for margins and scroll bar.
        EXPECT_LE(tracks.leastWidth, 86.0);
        // A lower bound as well, so that tracks parsed wrongly or shrunk to almost nothing do not
        // pass as fitting.
        EXPECT_GT(tracks.leastWidth, 60.0);
    }
}

// Restores SOURCE_DATE_EPOCH as it was.
class EpochVariable {
  public:
    // The value is copied because the pointer from getenv may no longer be valid once the variable
    // is changed.
    EpochVariable() {
        if (const char* value = std::getenv("SOURCE_DATE_EPOCH"))
            saved_ = std::make_unique<std::string>(value);
    }
    // Runs on every way out of the test, a failed assertion included. A variable that was not set
    // is removed again rather than left empty.
    ~EpochVariable() {
        if (saved_)
            setEnvironmentVariable("SOURCE_DATE_EPOCH", saved_->c_str());
        else
            removeEnvironmentVariable("SOURCE_DATE_EPOCH");
    }

  private:
    // Null means the variable was not set, which differs from being set to an empty text.
    std::unique_ptr<std::string> saved_;
};

TEST(SourceDateEpoch, OnlyADecimalNumberOfSecondsCounts) {
    // Has to come before the first change, or it would save the test's own value.
    EpochVariable restore;
    removeEnvironmentVariable("SOURCE_DATE_EPOCH");
    EXPECT_FALSE(sourceDateEpoch().has_value());
    // The whole text must be digits: a leading space, a sign or trailing letters give no time at
    // all, and "0" is a real time rather than none. Twenty nines exceed the largest int64_t, which
    // has 19 digits, and must be refused instead of being clamped.
    const std::map<std::string, std::optional<int64_t>> cases = {
        {"1700000000", 1700000000},
        {"0", 0},
        {"", std::nullopt},
        {"12abc", std::nullopt},
        {"-5", std::nullopt},
        {" 1", std::nullopt},
        {"99999999999999999999", std::nullopt}};
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        setEnvironmentVariable("SOURCE_DATE_EPOCH", text.c_str());
        EXPECT_EQ(sourceDateEpoch(), expected);
    }
}

TEST(ReportOptions, ListsTheRecognisedOptionsByLongNameInCommandLineOrder) {
    const std::vector<OptionSpec> table = {
        {0, "", "", ArgCheck::None, "head"},
        {1, "v", "verbose", ArgCheck::None, "  --verbose,-v \tVerbose."},
        {2, "t", "time", ArgCheck::Numeric, "  --time,-t \tTime."},
        {3, "x", "exclude", ArgCheck::NonEmpty, "  --exclude,-x \tExclude."},
    };
    // Mixes short and long names, a value in the next argument and one after "=", an option given
    // twice, one the table does not know, and an input.
    const char* argv[] = {"prog", "-t", "3", "--bogus", "-v", "--exclude=<b>", "-x", "c", "in"};
    std::ostringstream usage, messages;
    // The 9 is the number of entries in argv and has to change with it.
    CommandLine commandLine(table, 9, argv, 99, InputRule{1}, usage, messages);
    // The unknown option must not end the run; it is just missing from the list below.
    ASSERT_FALSE(commandLine.ExitStatus().has_value());
    std::vector<std::pair<std::string, std::string>> listed;
    for (const ReportOption& option : reportOptions(commandLine))
        listed.emplace_back(option.name, option.value);
    // Short names appear as their long ones, an option without a value has an empty one, and the
    // repeated --exclude keeps both entries in order. The value "<b>" stays unescaped here, since
    // escaping is the page's work.
    EXPECT_EQ(listed,
              (std::vector<std::pair<std::string, std::string>>{
                  {"--time", "3"}, {"--verbose", ""}, {"--exclude", "<b>"}, {"--exclude", "c"}}));
}

}  // namespace
