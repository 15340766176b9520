// The option table of a program and the POSIX-style parser over it: OptionSpec rows, the
// argument checks, OptionHit occurrences linked per slot, and the counting and storing passes
// (option::Stats, option::Parser) that share one parsing routine.
#pragma once

#include <cstddef>
#include <ostream>
#include <span>
#include <string>
#include <vector>

struct OptionHit;

enum class ArgStatus { AcceptWithoutArgument, AcceptWithArgument, Reject };

// An argument check: judges the occurrence's candidate argument, printing its message on
// rejection to messages unless that is null.
using CheckArg = ArgStatus (*)(const OptionHit& hit, std::ostream* messages);

struct ArgCheck {
    // Takes no argument.
    static ArgStatus None(const OptionHit& hit, std::ostream* messages);
    // Needs an argument of at least one character.
    static ArgStatus NonEmpty(const OptionHit& hit, std::ostream* messages);
    // Needs a non-empty argument of decimal digits and full stops only.
    static ArgStatus Numeric(const OptionHit& hit, std::ostream* messages);
};

// One row of an option table. A row whose names are both empty never matches a typed option,
// and the first such row collects the unrecognised ones.
struct OptionSpec {
    unsigned index = 0;
    const char* shortNames = "";
    const char* longName = nullptr;
    CheckArg check = nullptr;
    // Usage text: '\n' starts a usage row, '\t' the next column, '\v' a new line in the cell.
    std::string help;
};

// A program's option table, its rows in usage order.
using OptionTable = std::span<const OptionSpec>;

// One option found on the command line. Name and argument point into the argument words, which
// must outlive the hit.
struct OptionHit {
    // The table row that matched; the catch-all row for an unrecognised option.
    const OptionSpec* row = nullptr;
    // For a long option "--name" as typed (up to any '='), for a short one its letter.
    const char* name = nullptr;
    size_t nameLength = 0;
    // Null when the option has no argument.
    const char* argument = nullptr;
    // The neighbouring occurrences of the same slot in command-line order.
    const OptionHit* previousHit = nullptr;
    const OptionHit* nextHit = nullptr;

    bool Given() const { return row != nullptr; }
    explicit operator bool() const { return Given(); }
    // Whether no row of the table matched: the hit stands under the catch-all row.
    bool Unrecognised() const;
    std::string NameText() const { return std::string(name, nameLength); }
    // The option as the user would type it alone: "--name", or "-" and the letter.
    std::string TypedName() const;
    std::string ArgumentText() const { return argument ? std::string(argument) : std::string(); }
    // Number of occurrences of this hit's slot (0 for an empty slot).
    size_t Count() const;
};

namespace option {

// What a parsing pass does with its results.
class Action {
  public:
    virtual ~Action() = default;
    virtual void Take(const OptionHit& hit) = 0;
    virtual void Finish(int nonOptionCount, const char* const* nonOptions) = 0;
};

class CountOptionsAction : public Action {
  public:
    void Take(const OptionHit&) override { ++count; }
    void Finish(int, const char* const*) override {}
    size_t count = 0;
};

// Stores each occurrence in the buffer and links it into its slot after the earlier ones.
class StoreOptionAction : public Action {
  public:
    StoreOptionAction(std::span<OptionHit> slots, std::span<OptionHit> buffer);
    void Take(const OptionHit& hit) override;
    void Finish(int nonOptionCount, const char* const* nonOptions) override;

    size_t stored = 0;
    int nonOptionCount = 0;
    const char* const* nonOptions = nullptr;

  private:
    std::span<OptionHit> slots_;
    std::span<OptionHit> buffer_;
    std::vector<OptionHit*> lastOfSlot_;
};

// Runs the parsing routine over the words with the action; false when an argument was rejected.
// endedAtSeparator, when given, tells whether a "--" ended the options.
bool parse(OptionTable table, int wordCount, const char* const* words, Action& action,
           std::ostream* messages, bool* endedAtSeparator = nullptr);

// Whether the word, read as an option, names a row of the table: "--" and a long name (up to any
// "="), or "-" and letters of which the first is a short name.
bool spellsOption(OptionTable table, const char* word);

// Sizes for the parser, from a silent counting pass over the same words.
struct Stats {
    Stats(OptionTable table, int wordCount, const char* const* words);
    // Highest index of the table plus 2.
    size_t slotCount = 0;
    // 1 plus the number of occurrences found.
    size_t bufferMax = 0;
};

// The storing pass. Slot i holds a copy of the first occurrence of index i, linked to the later
// ones; the buffer holds every occurrence in command-line order.
class Parser {
  public:
    // A rejected argument's message goes to messages.
    Parser(OptionTable table, int wordCount, const char* const* words, std::span<OptionHit> slots,
           std::span<OptionHit> buffer, std::ostream& messages);

    bool Error() const { return error_; }
    size_t OptionsCount() const { return optionsCount_; }
    int NonOptionsCount() const { return nonOptionCount_; }
    const char* const* NonOptions() const { return nonOptions_; }
    const char* NonOption(int i) const { return nonOptions_[i]; }
    // Whether a "--" ended the options, so that the non-options may start with "-".
    bool EndedAtSeparator() const { return endedAtSeparator_; }

  private:
    bool error_ = false;
    bool endedAtSeparator_ = false;
    size_t optionsCount_ = 0;
    int nonOptionCount_ = 0;
    const char* const* nonOptions_ = nullptr;
};

}  // namespace option
