// Byte writers for building source records field by field: little-endian integers, texts with a
// length byte, fixed-width characters, single-byte patches, and whole files. Header only and
// free of GoogleTest, so that the fixture builders (library `fixtures`, which the sample writer
// links too) use them without the test support library.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace support {

// Single bytes put into a record after all its fields, for what a field member cannot say (a
// length byte beyond the capacity, leftovers in a room, an option byte of a bit table).
using BytePatches = std::vector<std::pair<std::size_t, uint8_t>>;

// Offsets `from` to `to` (both included), each set to `value`.
inline BytePatches byte_run(std::size_t from, std::size_t to, uint8_t value) {
  BytePatches bytes;
  for (std::size_t offset = from; offset <= to; ++offset) bytes.emplace_back(offset, value);
  return bytes;
}

// An offset outside the record is a fault of the builder: at() throws.
inline void put_u8(std::vector<uint8_t>& rec, std::size_t offset, uint8_t value) {
  rec.at(offset) = value;
}

inline void put_u16(std::vector<uint8_t>& rec, std::size_t offset, uint16_t value) {
  put_u8(rec, offset, static_cast<uint8_t>(value & 0xffu));
  put_u8(rec, offset + 1, static_cast<uint8_t>(value >> 8));
}

inline void put_u32(std::vector<uint8_t>& rec, std::size_t offset, uint32_t value) {
  for (std::size_t k = 0; k < 4; ++k) {
    put_u8(rec, offset + k, static_cast<uint8_t>((value >> (8 * k)) & 0xffu));
  }
}

// An IEEE 754 double, little-endian, as its 8 bytes.
inline void put_f64(std::vector<uint8_t>& rec, std::size_t offset, double value) {
  uint64_t bits = 0;
  static_assert(sizeof bits == sizeof value);
  std::memcpy(&bits, &value, sizeof bits);
  for (std::size_t k = 0; k < 8; ++k) {
    put_u8(rec, offset + k, static_cast<uint8_t>((bits >> (8 * k)) & 0xffu));
  }
}

// One length byte (the text's full length, 255 at most), then as much of the text as the room
// of `capacity` bytes after it holds.
inline void put_pascal(std::vector<uint8_t>& rec, std::size_t offset, std::size_t capacity,
                       const std::string& text) {
  put_u8(rec, offset, static_cast<uint8_t>(std::min<std::size_t>(text.size(), 255)));
  const std::size_t stored = std::min(text.size(), capacity);
  for (std::size_t k = 0; k < stored; ++k) {
    put_u8(rec, offset + 1 + k, static_cast<uint8_t>(text[k]));
  }
}

// Bytes in the room of a length-prefixed text from the end of the text on (what an earlier,
// longer text left behind), as far as the room reaches.
inline void put_room_rest(std::vector<uint8_t>& rec, std::size_t offset, std::size_t capacity,
                          const std::string& text, const std::string& rest) {
  for (std::size_t k = 0; k < rest.size() && text.size() + k < capacity; ++k) {
    put_u8(rec, offset + 1 + text.size() + k, static_cast<uint8_t>(rest[k]));
  }
}

// The first `width` characters of the text at `offset`, without a length byte; a shorter text
// leaves the rest of the field as it was.
inline void put_chars(std::vector<uint8_t>& rec, std::size_t offset, std::size_t width,
                      const std::string& text) {
  for (std::size_t k = 0; k < text.size() && k < width; ++k) {
    put_u8(rec, offset + k, static_cast<uint8_t>(text[k]));
  }
}

// The first `width` characters of the text at `offset`, the rest of the field filled with `pad`
// (0 for texts that end at a NUL within their width, a blank for blank-padded ones).
inline void put_padded(std::vector<uint8_t>& rec, std::size_t offset, std::size_t width,
                       const std::string& text, uint8_t pad) {
  for (std::size_t k = 0; k < width; ++k) {
    put_u8(rec, offset + k, k < text.size() ? static_cast<uint8_t>(text[k]) : pad);
  }
}

template <std::size_t N>
void put_bytes(std::vector<uint8_t>& rec, std::size_t offset, const std::array<uint8_t, N>& bytes) {
  for (std::size_t k = 0; k < N; ++k) put_u8(rec, offset + k, bytes[k]);
}

inline void apply_patches(std::vector<uint8_t>& rec, const BytePatches& patches) {
  for (const auto& [offset, value] : patches) put_u8(rec, offset, value);
}

// Creates or replaces the file; a failure throws std::runtime_error.
inline void write_bytes_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot create " + path);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

inline void write_text_file(const std::string& path, const std::string& text) {
  write_bytes_file(path, std::vector<uint8_t>(text.begin(), text.end()));
}

}  // namespace support
