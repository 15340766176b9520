// Sequence command bytes for timing tests.
#include "support/SequenceBuilder.h"

#include <stdexcept>

#include "support/SoundFileBuilders.h"

SequenceBuilder& SequenceBuilder::label(const std::string& name) {
    labels_[name] = static_cast<uint32_t>(bytes_.size());
    return *this;
}

std::vector<uint8_t> SequenceBuilder::varLength(uint32_t value) {
    std::vector<uint8_t> groups{static_cast<uint8_t>(value & 0x7F)};
    for (value >>= 7; value != 0; value >>= 7)
        groups.insert(groups.begin(), static_cast<uint8_t>(0x80 | (value & 0x7F)));
    return groups;
}

SequenceBuilder& SequenceBuilder::note(uint8_t key, uint8_t velocity, uint32_t length) {
    bytes_.u8(key).u8(velocity).bytes(varLength(length));
    return *this;
}

SequenceBuilder& SequenceBuilder::rest(uint32_t length) {
    bytes_.u8(0x80).bytes(varLength(length));
    return *this;
}

SequenceBuilder& SequenceBuilder::program(uint32_t number) {
    bytes_.u8(0x81).bytes(varLength(number));
    return *this;
}

SequenceBuilder& SequenceBuilder::offsetCommand(uint8_t byte, const std::string& target) {
    bytes_.u8(byte);
    references_.emplace_back(bytes_.size(), target);
    bytes_.u24(0);
    return *this;
}

SequenceBuilder& SequenceBuilder::openTrack(uint8_t number, const std::string& target) {
    bytes_.u8(0x93).u8(number);
    references_.emplace_back(bytes_.size(), target);
    bytes_.u24(0);
    return *this;
}

SequenceBuilder& SequenceBuilder::jump(const std::string& target) {
    return offsetCommand(0x94, target);
}

SequenceBuilder& SequenceBuilder::call(const std::string& target) {
    return offsetCommand(0x95, target);
}

SequenceBuilder& SequenceBuilder::loopStart(uint8_t count) {
    return command(0xD4, {count});
}
SequenceBuilder& SequenceBuilder::loopEnd() {
    return command(0xFC);
}
SequenceBuilder& SequenceBuilder::ret() {
    return command(0xFD);
}
SequenceBuilder& SequenceBuilder::end() {
    return command(0xFF);
}

SequenceBuilder& SequenceBuilder::tempo(uint16_t value) {
    bytes_.u8(0xE1).u16(value);
    return *this;
}

SequenceBuilder& SequenceBuilder::noteWait(bool on) {
    return command(0xC7, {uint8_t(on)});
}
SequenceBuilder& SequenceBuilder::tie(bool on) {
    return command(0xC8, {uint8_t(on)});
}

SequenceBuilder& SequenceBuilder::random(uint8_t command, int16_t minimum, int16_t maximum) {
    bytes_.u8(0xA0)
        .u8(command)
        .u16(static_cast<uint16_t>(minimum))
        .u16(static_cast<uint16_t>(maximum));
    return *this;
}

SequenceBuilder& SequenceBuilder::random(uint8_t command, uint8_t extra, int16_t minimum,
                                         int16_t maximum) {
    bytes_.u8(0xA0)
        .u8(command)
        .u8(extra)
        .u16(static_cast<uint16_t>(minimum))
        .u16(static_cast<uint16_t>(maximum));
    return *this;
}

SequenceBuilder& SequenceBuilder::variable(uint8_t command, uint8_t index) {
    bytes_.u8(0xA1).u8(command).u8(index);
    return *this;
}

SequenceBuilder& SequenceBuilder::variable(uint8_t command, uint8_t extra, uint8_t index) {
    bytes_.u8(0xA1).u8(command).u8(extra).u8(index);
    return *this;
}

SequenceBuilder& SequenceBuilder::ifPrefix() {
    return command(0xA2);
}

SequenceBuilder& SequenceBuilder::variableCommand(uint8_t command, int8_t index, int16_t value) {
    bytes_.u8(command).u8(static_cast<uint8_t>(index)).u16(static_cast<uint16_t>(value));
    return *this;
}

SequenceBuilder& SequenceBuilder::command(uint8_t byte, std::initializer_list<uint8_t> arguments) {
    bytes_.u8(byte).bytes(arguments);
    return *this;
}

std::vector<uint8_t> SequenceBuilder::bytes() const {
    std::vector<uint8_t> data = bytes_.data();
    for (const auto& [position, name] : references_) {
        auto found = labels_.find(name);
        if (found == labels_.end())
            throw std::logic_error("label never placed: " + name);
        for (int i = 0; i < 3; ++i)
            data[position + i] = static_cast<uint8_t>(found->second >> (8 * i));
    }
    return data;
}

std::vector<uint8_t> SequenceBuilder::sseq() const {
    return buildSSEQ(bytes());
}

SequenceBuilder commandHeavyLoop(int steps) {
    SequenceBuilder sequence;
    sequence.label("top");
    for (int i = 0; i < steps; ++i)
        sequence.loopStart(255)
            .loopStart(255)
            .variableCommand(0xB1, 0, 1)
            .loopEnd()
            .loopEnd()
            .rest(1);
    return sequence.jump("top");
}
