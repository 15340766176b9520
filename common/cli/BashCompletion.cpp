// Bash completions from option tables: the option names and which of them take an argument, put
// into a function that walks the words typed so far as the option parser does.
#include "cli/BashCompletion.h"

#include <cctype>

namespace {

// A glob that matches the extension in either letter case: "sdat" gives "[sS][dD][aA][tT]".
std::string anyCaseGlob(const std::string& extension) {
    std::string glob;
    for (char c : extension) {
        // The cast keeps letters outside ASCII, which may be negative as char, in the range the
        // cctype functions accept.
        unsigned char letter = static_cast<unsigned char>(c);
        if (std::isalpha(letter))
            glob += std::string("[") + static_cast<char>(std::tolower(letter)) +
                    static_cast<char>(std::toupper(letter)) + "]";
        else if (std::isalnum(letter) || c == '_' || c == '-')
            glob += c;
        else
            glob += std::string("\\") + c;
    }
    return glob;
}

// The leading underscore keeps the shell function from taking the program's own name, under which
// bash would run the function instead of the program. Characters that are not alphanumeric become
// underscores: "my-tool" gives "_my_tool".
std::string functionName(const std::string& program) {
    std::string name = "_";
    for (char c : program)
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

// "a|b|c" as a case pattern.
std::string casePattern(const std::vector<std::string>& words) {
    std::string pattern;
    for (const std::string& word : words)
        pattern += (pattern.empty() ? "" : "|") + word;
    return pattern;
}

}  // namespace

std::string bashCompletion(const std::string& program, const std::vector<OptionSpec>& table,
                           const ManualText& text) {
    std::vector<std::string> names, numericOptions, valueOptions;
    std::string argumentLetters;
    for (const OptionSpec& row : table) {
        // A row with no check at all counts as a plain switch, like one with ArgCheck::None.
        const bool takesArgument = row.check != nullptr && row.check != ArgCheck::None;
        std::vector<std::string> rowNames;
        if (row.longName != nullptr && row.longName[0] != '\0')
            rowNames.push_back(std::string("--") + row.longName);
        // Each character is a short name of its own, so "ab" gives -a and -b. The loop reads
        // shortNames without a null test, so a row without short names must hold an empty string.
        for (const char* letter = row.shortNames; *letter != '\0'; ++letter) {
            rowNames.push_back(std::string("-") + *letter);
            if (takesArgument)
                argumentLetters += *letter;
        }
        for (const std::string& name : rowNames) {
            names.push_back(name);
            if (takesArgument)
                (row.check == ArgCheck::Numeric ? numericOptions : valueOptions).push_back(name);
        }
    }
    std::string wordList;
    for (const std::string& name : names)
        wordList += (wordList.empty() ? "" : " ") + name;

    // With -X and a leading "!", compgen drops the names that do not match: "sdat" filters by
    // '!*.[sS][dD][aA][tT]'. Directories would fall to that filter too, so a separate call lists
    // them.
    std::string inputs;
    if (text.input == CompletionInput::Directories)
        inputs = "        COMPREPLY=($(compgen -d -- \"$cur\"))\n";
    else if (text.inputExtension.empty())
        inputs = "        COMPREPLY=($(compgen -f -- \"$cur\"))\n";
    else
        inputs = "        COMPREPLY=($(compgen -d -- \"$cur\") $(compgen -f -X '!*." +
                 anyCaseGlob(text.inputExtension) + "' -- \"$cur\"))\n";

    const std::string function = functionName(program);
    std::string script;
    script += "# bash completion for " + program + ", written from its option table.\n";
    script += function + "()\n{\n";
    // The fixed text stops inside the case statement, so that the branches made from the table can
    // follow. The walk leaves out the last word, the one being completed, and ends with option
    // holding the name still waiting for its argument, if there is one.
    script += R"(    local -a words=()
    local i glue=
    # COMP_WORDBREAKS splits "--name=value" into "--name", "=" and "value"; join them again.
    for ((i = 1; i <= COMP_CWORD; i++)); do
        if [[ -n $glue ]]; then
            words[-1]+=${COMP_WORDS[i]}
            glue=
        elif [[ ${COMP_WORDS[i]} == = && ${#words[@]} -gt 0 && ${words[-1]} == --?* &&
                ${words[-1]} != *=* ]]; then
            words[-1]+==
            glue=1
        else
            words+=("${COMP_WORDS[i]}")
        fi
    done
    local cur=${words[-1]} word option= options=1 letters
    # Options stand before the first other word; "--" ends them too.
    for ((i = 0; i < ${#words[@]} - 1; i++)); do
        word=${words[i]}
        if [[ -n $option ]]; then
            option=
            continue
        fi
        case $word in
            --) options=; break ;;
            --*=*) ;;
)";
    // The walk only needs to know that the next word is an argument, so both kinds share one
    // branch; they part again when the replies are made.
    std::vector<std::string> argumentOptions = numericOptions;
    argumentOptions.insert(argumentOptions.end(), valueOptions.begin(), valueOptions.end());
    // Without names the pattern would be empty, which is a syntax error in bash.
    if (!argumentOptions.empty())
        script += "            " + casePattern(argumentOptions) + ") option=$word ;;\n";
    // Bash takes the first branch that matches, so this one must follow the options with arguments
    // and precede "-?*", which would read a long name as a cluster of letters. A lone "-" matches
    // neither and ends the options.
    script += "            --*) ;;\n";
    script += "            -?*)\n";
    script += "                letters=${word#-}\n";
    script += "                while [[ -n $letters ]]; do\n";
    // Letters are taken off the front until one takes an argument. In "-vt", with only t taking
    // one, t is the last letter and the next word is its argument; in "-vt5" the rest of the word
    // is the argument, so option stays empty.
    if (!argumentLetters.empty()) {
        script +=
            "                    if [[ ${letters:0:1} == [" + argumentLetters + "] ]]; then\n";
        script += "                        [[ ${#letters} -eq 1 ]] && option=-$letters\n";
        script += "                        break\n";
        script += "                    fi\n";
    }
    script += "                    letters=${letters:1}\n";
    script += "                done ;;\n";
    script += "            *) options=; break ;;\n";
    script += "        esac\n";
    script += "    done\n";
    // "--time=5" is split into the option "--time" and the text "5", so the value is completed
    // just as if it stood in a word of its own.
    script += "    if [[ -n $options && -z $option && $cur == --?*=* ]]; then\n";
    script += "        option=${cur%%=*}\n";
    script += "        cur=${cur#*=}\n";
    script += "    fi\n";
    script += "    if [[ -n $options && $cur == -* && -z $option ]]; then\n";
    script += "        COMPREPLY=($(compgen -W '" + wordList + "' -- \"$cur\"))\n";
    script += "        return\n";
    script += "    fi\n";
    script += "    # File names, one a line, may hold spaces.\n";
    // This must come after the option names are offered: compgen -W splits its list at IFS, and
    // with only the newline there the names joined by spaces would be one word.
    script += "    local IFS=$'\\n'\n";
    script += "    if [[ -n $options && -n $option ]]; then\n";
    // With no such options the case pattern would be empty, and whatever option is waiting gets no
    // suggestions.
    if (valueOptions.empty()) {
        script += "        COMPREPLY=()\n";
    } else {
        script += "        case $option in\n";
        script += "            " + casePattern(valueOptions) + ")\n";
        script += "                compopt -o filenames 2>/dev/null\n";
        script += "                COMPREPLY=($(compgen -f -- \"$cur\")) ;;\n";
        // Numeric options end up here, and so does a name before "=" that is not in the value
        // list.
        script += "            *) COMPREPLY=() ;;\n";
        script += "        esac\n";
    }
    script += "    else\n";
    // The filenames option makes bash quote special characters and add a slash to directories.
    script += "        compopt -o filenames 2>/dev/null\n";
    script += inputs;
    script += "    fi\n";
    script += "}\n";
    script += "complete -F " + function + " " + program + "\n";
    return script;
}
