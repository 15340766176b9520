// Parsing routine shared by the counting and storing passes, and the three argument checks.
#include "cli/OptionParser.h"

#include <algorithm>
#include <cstring>
#include <iostream>

namespace {

// Both names must be present and empty. A null long name, OptionSpec's default, does not qualify,
// so a row carrying only help text is not taken for the catch-all.
bool isCatchAll(const OptionSpec& row) {
    return row.shortNames != nullptr && row.shortNames[0] == '\0' && row.longName != nullptr &&
           row.longName[0] == '\0';
}

const OptionSpec* findCatchAll(OptionTable table) {
    for (const OptionSpec& row : table)
        if (isCatchAll(row))
            return &row;
    return nullptr;
}

// The name is not terminated at length, as "=value" may follow, so the lengths are compared before
// the bytes. For "out=x" the length is 3, which matches "out" but not "output": abbreviations are
// not accepted.
const OptionSpec* findLong(OptionTable table, const char* name, size_t length) {
    for (const OptionSpec& row : table) {
        const char* longName = row.longName;
        if (longName != nullptr && longName[0] != '\0' && std::strlen(longName) == length &&
            std::memcmp(longName, name, length) == 0)
            return &row;
    }
    return nullptr;
}

// The letter must not be '\0', because strchr would find the terminator and so match the first row
// whatever its names. The callers stop at the end of the word before asking.
const OptionSpec* findShort(OptionTable table, char letter) {
    for (const OptionSpec& row : table)
        if (std::strchr(row.shortNames, letter) != nullptr)
            return &row;
    return nullptr;
}

void reportRejected(std::ostream& messages, const OptionHit& hit, const char* requirement) {
    messages << "Option '" << hit.NameText() << "' requires " << requirement << " argument.\n";
}

// Judges one occurrence found under row (null: unrecognised). Returns the check's verdict; an
// unrecognised option is accepted without argument under the catch-all row.
ArgStatus judge(const OptionSpec* row, const OptionSpec* catchAll, OptionHit& hit,
                std::ostream* messages) {
    // None stays in force for a row without a check and for an unrecognised option, so the
    // catch-all row's own check is never run.
    CheckArg check = ArgCheck::None;
    if (row != nullptr) {
        if (row->check != nullptr)
            check = row->check;
    } else {
        row = catchAll;
    }
    hit.row = row;
    ArgStatus status = check(hit, messages);
    // Until here the argument is only a candidate, often just the next word. In "-v file" with
    // None as the check of v, "file" is dropped from the hit and remains a non-option.
    if (status != ArgStatus::AcceptWithArgument)
        hit.argument = nullptr;
    return status;
}

}  // namespace

ArgStatus ArgCheck::None(const OptionHit&, std::ostream*) {
    return ArgStatus::AcceptWithoutArgument;
}

// The candidate may itself start with a dash: "--out -v" passes "-v" as the argument of --out.
ArgStatus ArgCheck::NonEmpty(const OptionHit& hit, std::ostream* messages) {
    if (hit.argument != nullptr && hit.argument[0] != '\0')
        return ArgStatus::AcceptWithArgument;
    if (messages != nullptr)
        reportRejected(*messages, hit, "a non-empty");
    return ArgStatus::Reject;
}

ArgStatus ArgCheck::Numeric(const OptionHit& hit, std::ostream* messages) {
    const char* argument = hit.argument;
    // A null argument makes valid false, which also keeps the loop below from reading through it.
    // Signs and exponents are refused: "1.5" passes, "-1" and "1e3" do not.
    bool valid = argument != nullptr && argument[0] != '\0';
    for (const char* c = argument; valid && *c != '\0'; ++c)
        valid = (*c >= '0' && *c <= '9') || *c == '.';
    if (valid)
        return ArgStatus::AcceptWithArgument;
    if (messages != nullptr)
        reportRejected(*messages, hit, "a non-empty numeric");
    return ArgStatus::Reject;
}

bool OptionHit::Unrecognised() const {
    return row != nullptr && isCatchAll(*row);
}

// A length of 1 identifies a short option, since a long one counts its two dashes and is at least
// 2.
std::string OptionHit::TypedName() const {
    // A long option's name holds its dashes; a short one's is the letter alone.
    std::string typed(nameLength == 1 ? "-" : "");
    typed.append(name, nameLength);
    return typed;
}

size_t OptionHit::Count() const {
    if (!Given())
        return 0;
    // Any occurrence may be asked, so the walk first goes back to the start. The slot's copy has
    // no predecessor and stands in for the first occurrence; its nextHit leads to the second one
    // in the buffer, so both starting points give the same count.
    const OptionHit* first = this;
    while (first->previousHit != nullptr)
        first = first->previousHit;
    size_t count = 0;
    for (const OptionHit* hit = first; hit != nullptr; hit = hit->nextHit)
        ++count;
    return count;
}

namespace option {

// A rejection returns at once: the hits before it have already gone to Take, but Finish is not
// called. The action then keeps its initial non-option values.
bool parse(OptionTable table, int wordCount, const char* const* words, Action& action,
           std::ostream* messages, bool* endedAtSeparator) {
    const OptionSpec* catchAll = findCatchAll(table);
    if (endedAtSeparator != nullptr)
        *endedAtSeparator = false;
    int i = 0;
    while (i < wordCount) {
        const char* word = words[i];
        // The first non-option (and a lone "-") ends option parsing.
        if (word[0] != '-' || word[1] == '\0')
            break;
        if (word[1] == '-' && word[2] == '\0') {
            if (endedAtSeparator != nullptr)
                *endedAtSeparator = true;
            // The separator itself is skipped. With -a taking no argument, "-a -- -b" leaves i at
            // 2 and "-b" as the only non-option.
            ++i;
            break;
        }
        const bool hasNextWord = i + 1 < wordCount;

        if (word[1] == '-') {
            const char* name = word + 2;
            // Only the first '=' divides the word: "--out=a=b" gives length 3, a hit name of 5
            // characters ("--out") and the argument "a=b". Without '=' the length covers the whole
            // name.
            size_t length = std::strcspn(name, "=");
            const OptionSpec* row = findLong(table, name, length);
            OptionHit hit;
            hit.name = word;
            hit.nameLength = length + 2;
            bool detached = false;
            if (name[length] == '=') {
                // For "--out=" this is an empty string, not null, so the next word is not tried in
                // its place.
                hit.argument = name + length + 1;
            } else if (hasNextWord) {
                hit.argument = words[i + 1];
                detached = true;
            }
            // With neither a matching row nor a catch-all the word is passed over silently, and
            // the word after it is read on its own.
            if (row != nullptr || catchAll != nullptr) {
                ArgStatus status = judge(row, catchAll, hit, messages);
                if (status == ArgStatus::Reject)
                    return false;
                // Only an argument from the next word costs an extra step; one after '=' lies
                // within the current word.
                if (status == ArgStatus::AcceptWithArgument && detached)
                    ++i;
                action.Take(hit);
            }
            ++i;
            continue;
        }

        // A cluster of short options; an argument takes the rest of the word or the next word.
        bool consumedNextWord = false;
        for (const char* letter = word + 1; *letter != '\0'; ++letter) {
            const OptionSpec* row = findShort(table, *letter);
            OptionHit hit;
            hit.name = letter;
            hit.nameLength = 1;
            const bool attached = letter[1] != '\0';
            // In "-vofile", v sees "ofile" as its candidate. If v takes no argument the loop goes
            // on to o, which can then claim "file" and end the cluster.
            if (attached)
                hit.argument = letter + 1;
            else if (hasNextWord)
                hit.argument = words[i + 1];
            if (row == nullptr && catchAll == nullptr)
                continue;
            ArgStatus status = judge(row, catchAll, hit, messages);
            if (status == ArgStatus::Reject)
                return false;
            action.Take(hit);
            if (status == ArgStatus::AcceptWithArgument) {
                consumedNextWord = !attached;
                break;
            }
        }
        // "-o file" advances by 2 when o takes the argument, "-ofile" by 1.
        i += consumedNextWord ? 2 : 1;
    }
    action.Finish(wordCount - i, words + i);
    return true;
}

// The catch-all row does not count as a match. A bare "--" gives false too, because its name is
// empty and findLong skips empty names.
bool spellsOption(OptionTable table, const char* word) {
    if (word[0] != '-' || word[1] == '\0')
        return false;
    if (word[1] == '-') {
        const char* name = word + 2;
        return findLong(table, name, std::strcspn(name, "=")) != nullptr;
    }
    return findShort(table, word[1]) != nullptr;
}

StoreOptionAction::StoreOptionAction(std::span<OptionHit> slots, std::span<OptionHit> buffer)
    : slots_(slots), buffer_(buffer), lastOfSlot_(slots.size(), nullptr) {}

void StoreOptionAction::Take(const OptionHit& hit) {
    // Occurrences beyond the buffer's end are dropped, without an error.
    if (stored >= buffer_.size())
        return;
    OptionHit& kept = buffer_[stored++];
    kept = hit;
    kept.previousHit = nullptr;
    kept.nextHit = nullptr;
    unsigned index = hit.row->index;
    // A hit whose index has no slot stays in the buffer and in the stored count, but is linked to
    // nothing.
    if (index >= slots_.size())
        return;
    // This points at the buffer's entry, not at the slot's copy. For occurrences A, B and C, B is
    // linked behind A and C behind B, while the slot holds a copy of A that needs its own link to
    // B.
    OptionHit* last = lastOfSlot_[index];
    if (last == nullptr) {
        slots_[index] = kept;
    } else {
        last->nextHit = &kept;
        kept.previousHit = last;
        // The slot's copy of the first occurrence links on like the original.
        if (last->previousHit == nullptr)
            slots_[index].nextHit = &kept;
    }
    lastOfSlot_[index] = &kept;
}

void StoreOptionAction::Finish(int count, const char* const* words) {
    nonOptionCount = count;
    nonOptions = words;
}

Stats::Stats(OptionTable table, int wordCount, const char* const* words) {
    unsigned highestIndex = 0;
    for (const OptionSpec& row : table)
        highestIndex = std::max(highestIndex, row.index);
    // Indices 0 to the highest need one slot more than the highest, and one further slot stays
    // empty: a highest index of 4 gives 6 slots.
    slotCount = size_t{highestIndex} + 2;
    CountOptionsAction counter;
    // Without a message stream a rejection is silent here. The pass stops at the same word as the
    // storing pass, so the count still fits.
    parse(table, wordCount, words, counter, nullptr);
    bufferMax = counter.count + 1;
}

Parser::Parser(OptionTable table, int wordCount, const char* const* words,
               std::span<OptionHit> slots, std::span<OptionHit> buffer, std::ostream& messages) {
    // Clearing gives each slot a null row, which is how Given() reports an option that was not
    // typed. The buffer is not cleared; only its first OptionsCount() entries are meaningful.
    std::fill(slots.begin(), slots.end(), OptionHit());
    StoreOptionAction store(slots, buffer);
    error_ = !parse(table, wordCount, words, store, &messages, &endedAtSeparator_);
    optionsCount_ = store.stored;
    nonOptionCount_ = store.nonOptionCount;
    nonOptions_ = store.nonOptions;
}

}  // namespace option
