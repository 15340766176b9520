// Usage layout: help texts are cut into rows ('\n'), cells ('\t') and cell lines ('\v'); columns
// before the last are as wide as their widest line, the last one is word-wrapped to what is left
// of the 80 columns, or printed under its row when that is too narrow.
#include "cli/Usage.h"

#include <algorithm>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace PrintUsageImplementation {
namespace {

constexpr size_t kWidth = 80;
constexpr size_t kMaxColumns = 8;
// The last column needs at least half the width, else it goes under its row at a quarter.
constexpr size_t kLastColumnMinWidth = 40;
constexpr size_t kOwnLineIndent = 20;
constexpr size_t kOwnLineWidth = 60;

bool isWide(uint32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2329 && c <= 0x232A) ||
           (c >= 0x2E80 && c <= 0xA4C6 && c != 0x303F) || (c >= 0xA960 && c <= 0xA97C) ||
           (c >= 0xAC00 && c <= 0xD7FB) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE10 && c <= 0xFE6B) || (c >= 0xFF01 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || c >= 0x1B000;
}

struct Character {
    size_t bytes;
    size_t width;
};

// The character at the start of text: a byte above 0xC1 starts a multi-byte one and every
// following 0x80..0xBF byte continues it; the lengths in the lead byte are not verified.
Character characterAt(std::string_view text) {
    uint8_t lead = static_cast<uint8_t>(text[0]);
    if (lead <= 0xC1)
        return {1, 1};
    int ones = 0;
    while (ones < 8 && (lead & (0x80 >> ones)))
        ++ones;
    uint32_t code = lead & (0xFFu >> (ones + 1));
    size_t bytes = 1;
    while (bytes < text.size() && (static_cast<uint8_t>(text[bytes]) & 0xC0) == 0x80) {
        code = (code << 6) | (static_cast<uint8_t>(text[bytes]) & 0x3F);
        ++bytes;
    }
    return {bytes, isWide(code) ? size_t{2} : size_t{1}};
}

size_t widthOf(std::string_view text) {
    size_t width = 0;
    while (!text.empty()) {
        Character c = characterAt(text);
        width += c.width;
        text.remove_prefix(c.bytes);
    }
    return width;
}

// Breaks text into lines of at most width columns, at the last space before the first character
// that does not fit (dropping that one space), or right before that character if there is none.
std::vector<std::string_view> wrap(std::string_view text, size_t width) {
    width = std::max<size_t>(width, 2);
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        if (widthOf(text) <= width) {
            lines.push_back(text);
            break;
        }
        size_t fits = 0, used = 0;
        while (fits < text.size()) {
            Character c = characterAt(text.substr(fits));
            if (used + c.width > width)
                break;
            used += c.width;
            fits += c.bytes;
        }
        size_t space = text.rfind(' ', fits);
        if (space != std::string_view::npos) {
            lines.push_back(text.substr(0, space));
            text.remove_prefix(space + 1);
        } else {
            lines.push_back(text.substr(0, fits));
            text.remove_prefix(fits);
        }
    }
    return lines;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        size_t at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos)
            return parts;
        text.remove_prefix(at + 1);
    }
}

struct UsageRow {
    std::string_view text;
    // Neither '\t' nor '\v': a heading or paragraph outside the columns.
    bool interjection = false;
    // Cells (at most kMaxColumns), each cut into its lines.
    std::vector<std::vector<std::string_view>> cells;
};

class TablePrinter {
  public:
    TablePrinter(IStringWriter& write, const std::vector<UsageRow>& rows)
        : write_(write), rows_(rows) {
        MeasureColumns();
    }

    void Print() {
        for (const UsageRow& row : rows_) {
            if (row.interjection)
                PrintInterjection(row);
            else
                PrintRow(row);
        }
    }

  private:
    void MeasureColumns() {
        for (const UsageRow& row : rows_)
            if (!row.interjection)
                lastColumn_ = std::max(lastColumn_, row.cells.size() - 1);
        // Lines at least as wide as the widest column of the previous pass are left out until
        // the columns before the last fit.
        size_t threshold = SIZE_MAX;
        for (;;) {
            std::fill(std::begin(widths_), std::end(widths_), 0);
            for (const UsageRow& row : rows_) {
                if (row.interjection)
                    continue;
                for (size_t c = 0; c < row.cells.size(); ++c)
                    for (std::string_view line : row.cells[c]) {
                        size_t width = widthOf(line);
                        if (width < threshold)
                            widths_[c] = std::max(widths_[c], width);
                    }
            }
            size_t sum = 0, widest = 0;
            for (size_t c = 0; c < lastColumn_; ++c) {
                sum += widths_[c];
                widest = std::max(widest, widths_[c]);
            }
            if (sum <= kWidth)
                break;
            threshold = widest;
        }
        for (size_t c = 1; c < kMaxColumns; ++c)
            tabStops_[c] = tabStops_[c - 1] + widths_[c - 1];

        size_t widestLast = 0;
        for (const UsageRow& row : rows_)
            if (!row.interjection && row.cells.size() == lastColumn_ + 1)
                for (std::string_view line : row.cells[lastColumn_])
                    widestLast = std::max(widestLast, widthOf(line));
        lastWidth_ = kWidth - tabStops_[lastColumn_];
        lastOnOwnLine_ =
            lastColumn_ > 0 && lastWidth_ < kLastColumnMinWidth && lastWidth_ < widestLast;
    }

    void Text(std::string_view piece) { write_(piece.data(), piece.size()); }
    void NewLine() { Text("\n"); }
    void Spaces(size_t count) {
        for (size_t i = 0; i < count; ++i)
            Text(" ");
    }

    // Moves the output to column target, beginning a new line when it already stands past it.
    void IndentTo(size_t& x, size_t target) {
        if (x > target) {
            NewLine();
            x = 0;
        }
        Spaces(target - x);
        x = target;
    }

    void PrintInterjection(const UsageRow& row) {
        for (std::string_view line : wrap(row.text, kWidth)) {
            Text(line);
            NewLine();
        }
        if (row.text.empty())
            NewLine();
    }

    void PrintRow(const UsageRow& row) {
        size_t lineCount = 0;
        for (size_t c = 0; c < row.cells.size(); ++c)
            if (!(lastOnOwnLine_ && c == lastColumn_))
                lineCount = std::max(lineCount, row.cells[c].size());

        // Wrapped lines of the last column not yet printed.
        std::deque<std::string_view> pending;
        size_t x = 0;
        for (size_t k = 0; k < lineCount; ++k) {
            if (k > 0) {
                NewLine();
                x = 0;
            }
            // A cell without a line k writes nothing on this output line, not even the spaces
            // up to its tab stop; the last column still carries its next wrapped line.
            for (size_t c = 0; c < row.cells.size(); ++c) {
                const bool hasLine = k < row.cells[c].size();
                if (c < lastColumn_) {
                    if (!hasLine)
                        continue;
                    IndentTo(x, tabStops_[c]);
                    Text(row.cells[c][k]);
                    x += widthOf(row.cells[c][k]);
                } else if (!lastOnOwnLine_) {
                    if (hasLine)
                        for (std::string_view piece : wrap(row.cells[c][k], lastWidth_))
                            pending.push_back(piece);
                    if (pending.empty())
                        continue;
                    IndentTo(x, tabStops_[c]);
                    Text(pending.front());
                    pending.pop_front();
                }
            }
        }
        NewLine();
        if (lastOnOwnLine_ && row.cells.size() == lastColumn_ + 1) {
            for (std::string_view line : row.cells[lastColumn_])
                for (std::string_view piece : wrap(line, kOwnLineWidth))
                    pending.push_back(piece);
        }
        size_t indent = lastOnOwnLine_ ? kOwnLineIndent : tabStops_[lastColumn_];
        for (std::string_view piece : pending) {
            Spaces(indent);
            Text(piece);
            NewLine();
        }
    }

    IStringWriter& write_;
    const std::vector<UsageRow>& rows_;
    size_t lastColumn_ = 0;
    size_t widths_[kMaxColumns] = {};
    size_t tabStops_[kMaxColumns] = {};
    size_t lastWidth_ = kWidth;
    bool lastOnOwnLine_ = false;
};

void printTable(IStringWriter& write, const std::vector<std::string_view>& helpTexts) {
    std::vector<UsageRow> rows;
    for (std::string_view help : helpTexts)
        for (std::string_view rowText : split(help, '\n')) {
            UsageRow row;
            row.text = rowText;
            row.interjection = rowText.find_first_of("\t\v") == std::string_view::npos;
            std::vector<std::string_view> cells = split(rowText, '\t');
            if (cells.size() > kMaxColumns)
                cells.resize(kMaxColumns);
            for (std::string_view cell : cells)
                row.cells.push_back(split(cell, '\v'));
            rows.push_back(std::move(row));
        }
    TablePrinter(write, rows).Print();
}

}  // namespace

size_t displayWidth(const char* text, size_t length) {
    return widthOf(std::string_view(text, length));
}

}  // namespace PrintUsageImplementation

void writeUsage(PrintUsageImplementation::IStringWriter& write, OptionTable table) {
    // An empty help text ends one table; the next rows are laid out on their own.
    std::vector<std::string_view> helpTexts;
    for (const OptionSpec& row : table) {
        if (row.help.empty()) {
            if (!helpTexts.empty())
                PrintUsageImplementation::printTable(write, helpTexts);
            helpTexts.clear();
        } else {
            helpTexts.push_back(row.help);
        }
    }
    if (!helpTexts.empty())
        PrintUsageImplementation::printTable(write, helpTexts);
}
