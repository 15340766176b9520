// Finding sound archives in raw bytes (a ROM image, a 2SF program section) by the signature every
// archive starts with.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "util/Text.h"

// "SDAT", then the standard header's byte-order mark FF FE and version 0x0100, little-endian.
inline constexpr std::array<uint8_t, 8> kSdatSignature{'S', 'D', 'A', 'T', 0xFF, 0xFE, 0x00, 0x01};

// Where the first archive signature at or after from begins; nothing when there is none. Searching
// again from one past a hit finds every archive in turn.
inline std::optional<size_t> findArchive(std::span<const uint8_t> bytes, size_t from = 0) {
    int64_t found = findBytes(kSdatSignature, bytes, from);
    return found < 0 ? std::nullopt : std::optional<size_t>(static_cast<size_t>(found));
}
