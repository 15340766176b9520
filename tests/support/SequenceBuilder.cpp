// Sequence command bytes for timing tests.
#include "support/SequenceBuilder.h"

#include <stdexcept>

#include "support/SoundFileBuilders.h"

// Builds a stream of sequence commands through chained calls, which append to bytes_ and return
// the builder. A command with a target writes three zero bytes and records their position in
// references_, while Label stores the current size in labels_, so a target may be placed before or
// after its use. Bytes joins the two by name on a copy, and Sseq wraps that result in a file.
// Placing a name twice moves it for earlier references too, since names are looked up only in
// Bytes.
SequenceBuilder& SequenceBuilder::Label(const std::string& name) {
    labels_[name] = static_cast<uint32_t>(bytes_.Size());
    return *this;
}

// Takes groups from the low end and inserts each in front, so the group made first ends up last
// and alone lacks the top bit. 200 gives 0x81 0x48. Zero still gives one byte, because the first
// group is made before the loop.
std::vector<uint8_t> SequenceBuilder::VarLength(uint32_t value) {
    std::vector<uint8_t> groups{static_cast<uint8_t>(value & 0x7F)};
    for (value >>= 7; value != 0; value >>= 7)
        groups.insert(groups.begin(), static_cast<uint8_t>(0x80 | (value & 0x7F)));
    return groups;
}

SequenceBuilder& SequenceBuilder::Note(uint8_t key, uint8_t velocity, uint32_t length) {
    bytes_.U8(key).U8(velocity).Bytes(VarLength(length));
    return *this;
}

SequenceBuilder& SequenceBuilder::Rest(uint32_t length) {
    bytes_.U8(0x80).Bytes(VarLength(length));
    return *this;
}

SequenceBuilder& SequenceBuilder::Program(uint32_t number) {
    bytes_.U8(0x81).Bytes(VarLength(number));
    return *this;
}

SequenceBuilder& SequenceBuilder::OffsetCommand(uint8_t byte, const std::string& target) {
    bytes_.U8(byte);
    // Taken after the command byte, so the position is that of the first placeholder byte that
    // Bytes overwrites.
    references_.emplace_back(bytes_.Size(), target);
    bytes_.U24(0);
    return *this;
}

// Cannot go through OffsetCommand, because the track number stands between the command byte and
// the offset.
SequenceBuilder& SequenceBuilder::OpenTrack(uint8_t number, const std::string& target) {
    bytes_.U8(0x93).U8(number);
    references_.emplace_back(bytes_.Size(), target);
    bytes_.U24(0);
    return *this;
}

SequenceBuilder& SequenceBuilder::Jump(const std::string& target) {
    return OffsetCommand(0x94, target);
}

SequenceBuilder& SequenceBuilder::Call(const std::string& target) {
    return OffsetCommand(0x95, target);
}

SequenceBuilder& SequenceBuilder::LoopStart(uint8_t count) {
    return Command(0xD4, {count});
}
SequenceBuilder& SequenceBuilder::LoopEnd() {
    return Command(0xFC);
}
SequenceBuilder& SequenceBuilder::Ret() {
    return Command(0xFD);
}
SequenceBuilder& SequenceBuilder::End() {
    return Command(0xFF);
}

SequenceBuilder& SequenceBuilder::Tempo(uint16_t value) {
    bytes_.U8(0xE1).U16(value);
    return *this;
}

SequenceBuilder& SequenceBuilder::NoteWait(bool on) {
    return Command(0xC7, {uint8_t(on)});
}
SequenceBuilder& SequenceBuilder::Tie(bool on) {
    return Command(0xC8, {uint8_t(on)});
}

SequenceBuilder& SequenceBuilder::Random(uint8_t command, int16_t minimum, int16_t maximum) {
    // The casts keep the two's complement bits, so a minimum of -1 is written as 0xFFFF.
    bytes_.U8(0xA0)
        .U8(command)
        .U16(static_cast<uint16_t>(minimum))
        .U16(static_cast<uint16_t>(maximum));
    return *this;
}

SequenceBuilder& SequenceBuilder::Random(uint8_t command, uint8_t extra, int16_t minimum,
                                         int16_t maximum) {
    bytes_.U8(0xA0)
        .U8(command)
        .U8(extra)
        .U16(static_cast<uint16_t>(minimum))
        .U16(static_cast<uint16_t>(maximum));
    return *this;
}

SequenceBuilder& SequenceBuilder::Variable(uint8_t command, uint8_t index) {
    bytes_.U8(0xA1).U8(command).U8(index);
    return *this;
}

SequenceBuilder& SequenceBuilder::Variable(uint8_t command, uint8_t extra, uint8_t index) {
    bytes_.U8(0xA1).U8(command).U8(extra).U8(index);
    return *this;
}

SequenceBuilder& SequenceBuilder::IfPrefix() {
    return Command(0xA2);
}

SequenceBuilder& SequenceBuilder::VariableCommand(uint8_t command, int8_t index, int16_t value) {
    bytes_.U8(command).U8(static_cast<uint8_t>(index)).U16(static_cast<uint16_t>(value));
    return *this;
}

SequenceBuilder& SequenceBuilder::Command(uint8_t byte, std::initializer_list<uint8_t> arguments) {
    bytes_.U8(byte).Bytes(arguments);
    return *this;
}

std::vector<uint8_t> SequenceBuilder::Bytes() const {
    // Patching a copy leaves the placeholders in bytes_, so the builder can be extended and asked
    // for its bytes again.
    std::vector<uint8_t> data = bytes_.Data();
    for (const auto& [position, name] : references_) {
        auto found = labels_.find(name);
        if (found == labels_.end())
            throw std::logic_error("label never placed: " + name);
        // Writes the low 24 bits of the label's offset, low byte first: 0x012345 becomes 45 23 01.
        // Offsets count from the first command byte, not from the start of the SSEQ file.
        for (int i = 0; i < 3; ++i)
            data[position + i] = static_cast<uint8_t>(found->second >> (8 * i));
    }
    return data;
}

std::vector<uint8_t> SequenceBuilder::Sseq() const {
    return buildSSEQ(Bytes());
}

// Each step appends 12 bytes: two loop starts of 2, a variable command of 4, two loop ends of 1
// and a rest of 2. The closing jump returns to offset 0, so the sequence repeats and has no end
// command.
SequenceBuilder commandHeavyLoop(int steps) {
    SequenceBuilder sequence;
    sequence.Label("top");
    for (int i = 0; i < steps; ++i)
        sequence.LoopStart(255)
            .LoopStart(255)
            .VariableCommand(0xB1, 0, 1)
            .LoopEnd()
            .LoopEnd()
            .Rest(1);
    return sequence.Jump("top");
}
