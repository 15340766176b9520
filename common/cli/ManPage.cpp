// Manual pages from option tables: the head block, the option rows and the notes, each put into
// man(7) requests with the text escaped so that no line starts a request by accident.
#include "cli/ManPage.h"

#include <cctype>
#include <string_view>

namespace {

std::vector<std::string> splitAt(std::string_view text, std::string_view separator) {
    std::vector<std::string> parts;
    for (;;) {
        size_t at = text.find(separator);
        parts.emplace_back(text.substr(0, at));
        if (at == std::string_view::npos)
            return parts;
        text.remove_prefix(at + separator.size());
    }
}

std::string trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return std::string(text);
}

// Backslashes and dashes escaped; a leading "." or "'" made plain text.
std::string escaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    if (!out.empty() && (out[0] == '.' || out[0] == '\''))
        out.insert(0, "\\&");
    return out;
}

std::string upper(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Paragraphs of a help text: runs of lines between blank lines, each joined with spaces.
std::vector<std::string> paragraphs(std::string_view text) {
    std::vector<std::string> result;
    std::string current;
    for (const std::string& line : splitAt(text, "\n")) {
        std::string content = trimmed(line);
        if (content.empty()) {
            if (!current.empty())
                result.push_back(current);
            current.clear();
            continue;
        }
        current += (current.empty() ? "" : " ") + content;
    }
    if (!current.empty())
        result.push_back(current);
    return result;
}

void appendParagraphs(std::string& page, std::string_view text) {
    for (const std::string& paragraph : paragraphs(text))
        page += ".PP\n" + escaped(paragraph) + "\n";
}

}  // namespace

std::string manPage(const std::string& program, const std::vector<OptionSpec>& table) {
    std::string title, head;
    std::vector<std::string> synopsis;
    std::string description;
    std::string options, notes;
    bool optionsSeen = false;
    for (const OptionSpec& row : table) {
        if (row.shortNames == nullptr)
            break;
        const bool catchAll = row.shortNames[0] == '\0' && row.longName && row.longName[0] == '\0';
        if (catchAll && !optionsSeen && title.empty()) {
            std::vector<std::string> lines = splitAt(row.help, "\n");
            title = trimmed(lines.front());
            // Description paragraphs, then "Usage:" and its lines, then "Options:".
            bool inUsage = false;
            std::string descriptionText;
            for (size_t i = 1; i < lines.size(); ++i) {
                std::string line = trimmed(lines[i]);
                if (line == "Usage:") {
                    inUsage = true;
                } else if (line == "Options:") {
                    inUsage = false;
                } else if (inUsage) {
                    if (!line.empty())
                        synopsis.push_back(line);
                } else {
                    descriptionText += lines[i] + "\n";
                }
            }
            description = descriptionText;
            continue;
        }
        if (catchAll) {
            notes += row.help + "\n";
            continue;
        }
        optionsSeen = true;
        for (const std::string& usageRow : splitAt(row.help, "\n")) {
            size_t tab = usageRow.find('\t');
            if (tab == std::string::npos) {
                appendParagraphs(options, usageRow);
                continue;
            }
            options += ".TP\n";
            std::vector<std::string> names =
                splitAt(std::string_view(usageRow).substr(0, tab), "\v");
            std::string tag;
            for (const std::string& name : names) {
                std::string plain = trimmed(name);
                if (!plain.empty())
                    tag += (tag.empty() ? "" : ", ") + plain;
            }
            options += ".B " + escaped(tag) + "\n";
            options += escaped(trimmed(std::string_view(usageRow).substr(tab + 1))) + "\n";
        }
    }

    std::vector<std::string> descriptionParagraphs = paragraphs(description);
    std::string page;
    page += ".\\\" Generated from the program's option table; do not edit.\n";
    page += ".TH " + upper(program) + " 1 \"\" \"" + escaped(title) + "\" \"User Commands\"\n";
    page += ".SH NAME\n" + escaped(program) + " \\- " +
            escaped(descriptionParagraphs.empty() ? title : descriptionParagraphs.front()) + "\n";
    page += ".SH SYNOPSIS\n";
    for (size_t i = 0; i < synopsis.size(); ++i)
        page += (i ? ".br\n" : "") + escaped(synopsis[i]) + "\n";
    page += ".SH DESCRIPTION\n";
    appendParagraphs(page, description);
    page += ".SH OPTIONS\n" + options;
    if (!paragraphs(notes).empty()) {
        page += ".SH NOTES\n";
        appendParagraphs(page, notes);
    }
    return page;
}
