// Reading source records: zero-filled buffers and bounds-checked field accessors.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "convcore/platform.h"
#include "convcore/source_record.h"
#include "support/files.h"
#include "support/scratch_dir.h"
#include "unit/unit_support.h"

namespace {

using conv::SourceRecord;
using support::read_file;
using support::write_file;
using unit::CwdGuard;

SourceRecord record_of(const std::string& bytes) {
  SourceRecord r;
  r.bytes.assign(bytes.begin(), bytes.end());
  r.opened = true;
  return r;
}

std::string bytes_of_double(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  std::string s(8, '\0');
  for (int i = 0; i < 8; ++i) s[i] = static_cast<char>((bits >> (8 * i)) & 0xff);
  return s;
}

// ---------------------------------------------------------------- numbers

TEST(SourceNumbers, LittleEndian) {
  const SourceRecord r = record_of(std::string("\x01\x02\x03\x04\xfe\xff\xff\x7f\x00\x00\x00\x80\xff", 13));
  EXPECT_EQ(conv::u8(r, 0), 0x01);
  EXPECT_EQ(conv::s8(r, 12), -1);
  EXPECT_EQ(conv::u8(r, 12), 0xff);
  EXPECT_EQ(conv::u16(r, 0), 0x0201);
  EXPECT_EQ(conv::u16(r, 1), 0x0302);
  EXPECT_EQ(conv::s16(r, 4), -2);
  EXPECT_EQ(conv::u16(r, 4), 0xfffe);
  EXPECT_EQ(conv::u32(r, 0), 0x04030201u);
  EXPECT_EQ(conv::s32(r, 4), static_cast<int32_t>(0x7ffffffe));
  EXPECT_EQ(conv::s32(r, 8), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(conv::u32(r, 8), 0x80000000u);
  EXPECT_EQ(conv::s16(r, 10), static_cast<int16_t>(0x8000));
}

TEST(SourceNumbers, BytesPastTheEndReadAsZero) {
  const SourceRecord r = record_of("\x11\x22\x33");
  EXPECT_EQ(conv::u32(r, 0), 0x00332211u);
  EXPECT_EQ(conv::u32(r, 1), 0x00003322u);
  EXPECT_EQ(conv::u16(r, 2), 0x0033);
  EXPECT_EQ(conv::u8(r, 3), 0);
  EXPECT_EQ(conv::s8(r, 3), 0);
  EXPECT_EQ(conv::u16(r, 3), 0);
  EXPECT_EQ(conv::s32(r, 100), 0);
  EXPECT_EQ(conv::f64(r, 3), 0.0);
  const SourceRecord empty;
  EXPECT_EQ(conv::u32(empty, 0), 0u);
  EXPECT_EQ(conv::f64(empty, 0), 0.0);
}

// An offset so large that offset + width passes the top of size_t is still past the end.
TEST(SourceNumbers, OffsetsNearTheTopOfTheRangeReadAsZero) {
  const SourceRecord r = record_of("\x11\x22\x33\x44");
  const std::size_t top = std::numeric_limits<std::size_t>::max();
  EXPECT_EQ(conv::u32(r, top - 1), 0u);
  EXPECT_EQ(conv::u16(r, top), 0u);
  EXPECT_EQ(conv::s32(r, top - 2), 0);
  EXPECT_EQ(conv::f64(r, top - 3), 0.0);
  EXPECT_EQ(conv::fixed_text(r, top - 1, 8), "");
  EXPECT_EQ(conv::pascal_text(r, top, 8), "");
  EXPECT_EQ(conv::raw_bytes(r, top - 1, 4), std::string(4, '\0'));
}

TEST(SourceNumbers, Doubles) {
  const SourceRecord r = record_of("ab" + bytes_of_double(1536.9) + bytes_of_double(-2.5));
  EXPECT_EQ(conv::f64(r, 2), 1536.9);
  EXPECT_EQ(conv::f64(r, 10), -2.5);
  EXPECT_EQ(conv::f64(r, 18), 0.0);
  // Only the first five bytes of 1.0 (00 00 00 00 00 00 f0 3f) are there: the rest read as zero.
  const SourceRecord partial = record_of(bytes_of_double(1.0).substr(0, 5));
  EXPECT_EQ(conv::f64(partial, 0), 0.0);
  // The last two bytes alone: 1.0 with its top bytes, read at offset 0 after six zero bytes.
  const SourceRecord top = record_of(std::string(6, '\0') + "\xf0\x3f");
  EXPECT_EQ(conv::f64(top, 0), 1.0);
}

// ---------------------------------------------------------------- texts

TEST(SourceTexts, FixedText) {
  const SourceRecord r = record_of(std::string("ABC\0DEFGHIJ", 11));
  struct Case {
    std::size_t offset, width;
    std::string want;
  };
  const std::vector<Case> cases = {
      {0, 7, "ABC"},
      {4, 5, "DEFGH"},  // the whole width without a NUL, nothing beyond it
      {4, 7, "DEFGHIJ"},
      {4, 20, "DEFGHIJ"},  // the record ends: zero bytes follow
      {3, 5, ""},
      {0, 0, ""},
      {11, 5, ""},
      {500, 5, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(conv::fixed_text(r, c.offset, c.width), c.want) << c.offset << "," << c.width;
}

TEST(SourceTexts, PascalText) {
  struct Case {
    const char* what;
    std::string bytes;
    std::size_t offset, capacity;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"length 3", std::string("\x03" "ABCD", 5), 0, 4, "ABC"},
      {"length 0", std::string("\x00" "ABCD", 5), 0, 4, ""},
      {"length equals capacity", std::string("\x04" "ABCDE", 6), 0, 4, "ABCD"},
      {"length above capacity is cut", std::string("\x09" "ABCDEFGHIJ", 11), 0, 4, "ABCD"},
      {"length 255, capacity 10", std::string("\xff" "0123456789XYZ", 14), 0, 10, "0123456789"},
      {"NUL ends it early", std::string("\x03" "A\0C", 4), 0, 4, "A"},
      {"at an offset", std::string("xx\x02" "HIJ", 6), 2, 3, "HI"},
      {"room past the end", std::string("\x08" "AB", 3), 0, 8, "AB"},
      {"length byte past the end", std::string("ab", 2), 5, 8, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(conv::pascal_text(record_of(c.bytes), c.offset, c.capacity), c.want) << c.what;
}

TEST(SourceTexts, AssignAndAppendReplaceOrExtendTheString) {
  struct Case {
    const char* what;
    std::string bytes;
    bool pascal;
    std::size_t offset, room;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"fixed, NUL ends it", std::string("AB\0CD", 5), false, 0, 5, "AB"},
      {"fixed, width ends it", "ABCDEF", false, 1, 3, "BCD"},
      {"fixed, past the end", "AB", false, 7, 3, ""},
      {"fixed, cut at the end", "ABC", false, 1, 9, "BC"},
      {"pascal, length byte", std::string("\x02" "XYZ", 4), true, 0, 3, "XY"},
      {"pascal, cut to the room", std::string("\x09" "XYZW", 5), true, 0, 2, "XY"},
      {"pascal, length byte past the end", "AB", true, 4, 3, ""},
  };
  for (const auto& c : cases) {
    const SourceRecord r = record_of(c.bytes);
    // A string that held a longer text before: its old bytes are gone.
    std::string assigned = "a longer text held before the assignment";
    std::string appended = "head:";
    if (c.pascal) {
      conv::assign_pascal_text(assigned, r, c.offset, c.room);
      conv::append_pascal_text(appended, r, c.offset, c.room);
      EXPECT_EQ(conv::pascal_text(r, c.offset, c.room), c.want) << c.what;
    } else {
      conv::assign_fixed_text(assigned, r, c.offset, c.room);
      conv::append_fixed_text(appended, r, c.offset, c.room);
      EXPECT_EQ(conv::fixed_text(r, c.offset, c.room), c.want) << c.what;
    }
    EXPECT_EQ(assigned, c.want) << c.what;
    EXPECT_EQ(appended, "head:" + c.want) << c.what;
  }
}

TEST(SourceTexts, RawBytesKeepNuls) {
  const SourceRecord r = record_of(std::string("A\0B", 3));
  EXPECT_EQ(conv::raw_bytes(r, 0, 3), std::string("A\0B", 3));
  EXPECT_EQ(conv::raw_bytes(r, 2, 3), std::string("B\0\0", 3));
  EXPECT_EQ(conv::raw_bytes(r, 9, 2), std::string(2, '\0'));
  EXPECT_EQ(conv::raw_bytes(r, 0, 0), "");
}

// ---------------------------------------------------------------- loading from files

TEST(SourceLoad, LoadRecordZeroFillsAndMatchesCase) {
  support::ScratchDir dir;
  const conv::DirectorySource source(dir.path());
  write_file(dir.file("USERS.DAT"), "0123456789");

  conv::SourceFiles files(source);
  SourceRecord r = record_of(std::string(32, 'J'));  // old contents never survive
  EXPECT_TRUE(conv::load_record(files, r, "users.dat", 4, 10));
  EXPECT_TRUE(r.opened);
  EXPECT_EQ(std::string(r.bytes.begin(), r.bytes.end()), std::string("456789") + std::string(4, '\0'));

  EXPECT_TRUE(conv::load_record(files, r, "USERS.DAT", 0, 4));
  EXPECT_EQ(std::string(r.bytes.begin(), r.bytes.end()), "0123");

  EXPECT_TRUE(conv::load_record(files, r, "USERS.DAT", 100, 6));
  EXPECT_TRUE(r.opened);
  EXPECT_EQ(std::string(r.bytes.begin(), r.bytes.end()), std::string(6, '\0'));

  r = record_of(std::string(8, 'J'));
  EXPECT_FALSE(conv::load_record(files, r, "MISSING.DAT", 0, 5));
  EXPECT_FALSE(r.opened);
  EXPECT_EQ(std::string(r.bytes.begin(), r.bytes.end()), std::string(5, '\0'));

  EXPECT_EQ(read_file(dir.file("USERS.DAT")), "0123456789");
}

TEST(SourceLoad, LoadCountHeader) {
  support::ScratchDir dir;
  const conv::DirectorySource source(dir.path());
  write_file(dir.file("Header.Dat"), std::string("\x07\x00\x00\x00xyz", 7));
  conv::SourceFiles files(source);
  SourceRecord r;
  EXPECT_EQ(conv::load_count_header(files, r, "HEADER.DAT", 12), 7);
  EXPECT_EQ(std::string(r.bytes.begin(), r.bytes.end()), std::string("\x07\x00\x00\x00xyz", 7) + std::string(5, '\0'));
  EXPECT_EQ(conv::s32(r, 0), 7);
  EXPECT_EQ(conv::load_count_header(files, r, "NOFILE.DAT", 4), -1);
  EXPECT_EQ(read_file(dir.file("Header.Dat")), std::string("\x07\x00\x00\x00xyz", 7));
}

// A file read through the run's window gives the bytes a direct read at each offset gives, in
// order, backwards, across the window's edges, past the end and larger than the window, and it
// is opened once for the run under every spelling of its name.
TEST(SourceLoad, StreamedReadsGiveTheFileBytesAndOpenTheFileOnce) {
  support::ScratchDir dir;
  const conv::DirectorySource source(dir.path());
  std::string content(3 * conv::kSourceWindowSize + 1234, '\0');
  for (std::size_t k = 0; k < content.size(); ++k) content[k] = static_cast<char>((k * 7 + k / 251) & 0xff);
  write_file(dir.file("Users.Dat"), content);
  auto expected = [&](uint64_t offset, std::size_t length) {
    std::string bytes(length, '\0');
    for (std::size_t k = 0; k < length; ++k) {
      if (offset < content.size() && k < content.size() - offset) {
        bytes[k] = content[static_cast<std::size_t>(offset) + k];
      }
    }
    return bytes;
  };
  struct Read {
    uint64_t offset;
    std::size_t length;
  };
  std::vector<Read> reads;
  for (uint64_t at = 0; at < content.size() + 3000; at += 1000) reads.push_back({at, 1000});  // in order
  for (uint64_t at = content.size(); at >= 1000; at -= 1000) reads.push_back({at - 1000, 1000});  // backwards
  const uint64_t window = conv::kSourceWindowSize;
  reads.push_back({window - 10, 20});                 // across the window's edge
  reads.push_back({5, 2 * window + 7});               // larger than the window
  reads.push_back({content.size() - 5, 50});          // across the end of the file
  reads.push_back({content.size() + 100000, 16});     // far past it
  reads.push_back({0, 0});
  reads.push_back({UINT64_MAX - 4, 8});

  const uint64_t opened_before = conv::files_opened();
  conv::SourceFiles files(source);
  SourceRecord r;
  EXPECT_EQ(conv::load_count_header(files, r, "USERS.DAT", 4), static_cast<int64_t>(content.size()));
  EXPECT_EQ(std::string(r.bytes.begin(), r.bytes.end()), content.substr(0, 4));
  const char* spellings[] = {"USERS.DAT", "users.dat", "Users.Dat"};
  for (std::size_t k = 0; k < reads.size(); ++k) {
    const Read& read = reads[k];
    ASSERT_TRUE(conv::load_record(files, r, spellings[k % 3], read.offset, read.length));
    EXPECT_TRUE(r.bytes.size() == read.length &&
                std::string(r.bytes.begin(), r.bytes.end()) == expected(read.offset, read.length))
        << "offset " << read.offset << ", length " << read.length;
  }
  // Two resolutions of the directory (the name's spelling differs from the file's) and one open.
  EXPECT_LE(conv::files_opened() - opened_before, 3u);
  EXPECT_EQ(files.files.size(), 1u);
}

// A file that cannot be opened at its first use stays unopened for the run: every record of it
// reads as zero bytes, also when the file appears later.
TEST(SourceLoad, FileMissingAtItsFirstUseStaysMissing) {
  support::ScratchDir dir;
  const conv::DirectorySource source(dir.path());
  conv::SourceFiles files(source);
  SourceRecord r;
  EXPECT_FALSE(conv::load_record(files, r, "SECOND.DAT", 0, 4));
  write_file(dir.file("SECOND.DAT"), "abcd");
  EXPECT_FALSE(conv::load_record(files, r, "SECOND.DAT", 0, 4));
  EXPECT_FALSE(r.opened);
  EXPECT_EQ(std::string(r.bytes.begin(), r.bytes.end()), std::string(4, '\0'));
  conv::SourceFiles next_run(source);
  EXPECT_TRUE(conv::load_record(next_run, r, "SECOND.DAT", 0, 4));
  EXPECT_EQ(std::string(r.bytes.begin(), r.bytes.end()), "abcd");
}

// Bytes held in memory read as the same bytes from a file do: zero-filled past the end, under
// any letter case of the name; a name held as a directory and a name not held are no file, and
// nothing touches the file system.
TEST(SourceLoad, MemoryBackendReadsLikeTheDirectory) {
  std::string content(conv::kSourceWindowSize + 300, '\0');
  for (std::size_t k = 0; k < content.size(); ++k) content[k] = static_cast<char>((k * 13 + 5) & 0xff);
  conv::MemorySource memory;
  memory.add("Users.Dat", content);
  memory.add_directory("SUBDIR");
  support::ScratchDir dir;
  write_file(dir.file("Users.Dat"), content);
  const conv::DirectorySource directory(dir.path());

  const uint64_t opened_before = conv::files_opened();
  conv::SourceFiles in_memory(memory);
  SourceRecord a, b;
  EXPECT_EQ(conv::load_count_header(in_memory, a, "USERS.DAT", 4), static_cast<int64_t>(content.size()));
  EXPECT_EQ(conv::source_file_length(in_memory, "SUBDIR"), -1);
  EXPECT_EQ(conv::load_count_header(in_memory, a, "subdir", 4), -1);
  EXPECT_EQ(conv::source_file_length(in_memory, "MISSING.DAT"), -1);
  EXPECT_FALSE(conv::load_record(in_memory, a, "MISSING.DAT", 0, 3));
  EXPECT_EQ(std::string(a.bytes.begin(), a.bytes.end()), std::string(3, '\0'));
  EXPECT_EQ(conv::files_opened(), opened_before);

  conv::SourceFiles on_disk(directory);
  const uint64_t offsets[] = {0, 1000, conv::kSourceWindowSize - 7, content.size() - 10, content.size() + 50};
  for (const uint64_t offset : offsets) {
    ASSERT_TRUE(conv::load_record(in_memory, a, "users.dat", offset, 200));
    ASSERT_TRUE(conv::load_record(on_disk, b, "Users.Dat", offset, 200));
    EXPECT_EQ(a.bytes, b.bytes) << offset;
  }
  EXPECT_EQ(in_memory.files.size(), 3u);  // USERS.DAT, SUBDIR, MISSING.DAT
}

}  // namespace
