// Manual pages from option tables and manual texts: the head block, the option rows and the notes,
// then the program's own sections, each put into man(7) requests with the text escaped so that no
// line starts a request by accident.
#include "cli/ManPage.h"

#include <algorithm>
#include <cctype>
#include <iterator>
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

// One option name of a cell line, such as "--exclude=<filename>" or "-t": the name in bold, its
// argument in italics, the argument the row's check asks for added where the cell names none.
std::string optionTag(std::string_view name, CheckArg check) {
    std::string_view option = name, argument;
    char separator = ' ';
    size_t open = name.find('<');
    if (open != std::string_view::npos) {
        option = name.substr(0, open);
        while (!option.empty() && option.back() == ' ')
            option.remove_suffix(1);
        if (!option.empty() && option.back() == '=') {
            option.remove_suffix(1);
            separator = '=';
        }
        argument = name.substr(open + 1);
        argument = argument.substr(0, argument.find('>'));
    } else if (check != nullptr && check != ArgCheck::None) {
        separator = option.substr(0, 2) == "--" ? '=' : ' ';
        argument = check == ArgCheck::Numeric ? "number" : "value";
    }
    std::string tag = "\\fB";
    tag += escaped(option);
    tag += "\\fR";
    if (!argument.empty()) {
        tag += separator;
        tag += "\\fI";
        tag += escaped(argument);
        tag += "\\fR";
    }
    return tag;
}

// The tag line of an option: every name of the cell's lines ("--help,-h" holds two), joined by
// commas.
std::string optionTagLine(std::string_view cell, CheckArg check) {
    std::string line;
    for (const std::string& cellLine : splitAt(cell, "\v"))
        for (const std::string& name : splitAt(cellLine, ",")) {
            std::string plain = trimmed(name);
            if (!plain.empty())
                line += (line.empty() ? "" : ", ") + optionTag(plain, check);
        }
    return line;
}

// A manual section's text: running paragraphs, tagged paragraphs and commands shown as typed.
void appendSectionText(std::string& page, std::string_view text) {
    for (const std::string& block : splitAt(text, "\n\n")) {
        std::string content = trimmed(block);
        if (content.empty())
            continue;
        if (block.rfind("  ", 0) == 0) {
            page += ".PP\n.RS 4\n.nf\n";
            for (const std::string& line : splitAt(block, "\n"))
                page +=
                    escaped(std::string_view(line).substr(std::min<size_t>(2, line.size()))) + "\n";
            page += ".fi\n.RE\n";
        } else if (size_t tab = content.find('\t'); tab != std::string::npos) {
            page += ".TP\n.B " + escaped(trimmed(content.substr(0, tab))) + "\n";
            for (const std::string& paragraph : paragraphs(content.substr(tab + 1)))
                page += escaped(paragraph) + "\n";
        } else {
            appendParagraphs(page, content);
        }
    }
}

// Where a section stands among the others, after man-pages(7); the table's notes are "NOTES".
int sectionRank(const std::string& title) {
    static const char* const kOrder[] = {"EXIT STATUS", "ENVIRONMENT", "FILES",    "",
                                         "NOTES",       "BUGS",        "EXAMPLES", "SEE ALSO"};
    const int unlisted = 3;
    for (int i = 0; i < static_cast<int>(std::size(kOrder)); ++i)
        if (title == kOrder[i])
            return i;
    return unlisted;
}

}  // namespace

std::string manPage(const std::string& program, const std::vector<OptionSpec>& table,
                    const ManualText& text) {
    std::string title;
    std::vector<std::string> synopsis;
    std::string description;
    std::string options, notes;
    bool optionsSeen = false;
    for (const OptionSpec& row : table) {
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
            options += optionTagLine(std::string_view(usageRow).substr(0, tab), row.check);
            options += "\n";
            options += escaped(trimmed(std::string_view(usageRow).substr(tab + 1)));
            options += "\n";
        }
    }

    std::vector<ManualSection> sections = text.sections;
    if (!paragraphs(notes).empty())
        sections.push_back({"NOTES", ""});
    std::stable_sort(sections.begin(), sections.end(),
                     [](const ManualSection& a, const ManualSection& b) {
                         return sectionRank(a.title) < sectionRank(b.title);
                     });

    std::string page;
    page += ".\\\" Generated from the program's option table; do not edit.\n";
    page += ".TH " + upper(program) + " 1 \"\" \"" + escaped(title) + "\" \"User Commands\"\n";
    // Names of files and programs stand whole: no hyphenation, no stretched spaces.
    page += ".nh\n.ad l\n";
    page += ".SH NAME\n" + escaped(program) + " \\- " + escaped(text.summary) + "\n";
    page += ".SH SYNOPSIS\n";
    for (size_t i = 0; i < synopsis.size(); ++i)
        page += (i ? ".br\n" : "") + escaped(synopsis[i]) + "\n";
    page += ".SH DESCRIPTION\n";
    appendParagraphs(page, description);
    page += ".SH OPTIONS\n" + options;
    for (const ManualSection& section : sections) {
        page += ".SH " + escaped(section.title) + "\n";
        if (section.title == "NOTES" && section.text.empty())
            appendParagraphs(page, notes);
        else
            appendSectionText(page, section.text);
    }
    return page;
}
