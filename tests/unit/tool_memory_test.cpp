// USERLOAD and USERDUMP hold their memory whatever a file holds: hostile files are generated
// on disk piece by piece, read through the loader and the check as the programs read them, and
// the process's peak memory is read from the host afterwards. ctest runs each test in a process
// of its own, so the peak is the test's.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "convcore/platform.h"
#include "convcore/user_dat.h"
#include "input_table.h"
#include "load.h"
#include "support/scratch_dir.h"

namespace {

// AddressSanitizer keeps freed memory in quarantine and adds its shadow: the peak says nothing
// of the program's own there, and only the results are checked.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

constexpr uint64_t kMiB = 1024 * 1024;
constexpr uint64_t kBound = 16 * kMiB;

// Writes a file from pieces, so that no test holds a hostile file in memory.
class Writer {
 public:
  explicit Writer(const std::string& path) : file_(std::fopen(path.c_str(), "wb")) {}
  ~Writer() {
    if (file_ != nullptr) std::fclose(file_);
  }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;
  void put(const std::string& text) {
    buffer_ += text;
    if (buffer_.size() > 64 * 1024) flush();
  }
  void flush() {
    if (file_ != nullptr) std::fwrite(buffer_.data(), 1, buffer_.size(), file_);
    buffer_.clear();
  }

 private:
  std::FILE* file_;
  std::string buffer_;
};

// The records as USERLOAD writes them, one at a time: counted here, not kept.
class CountingSink : public userload::RecordSink {
 public:
  bool record(std::span<const uint8_t> image, const std::string&) override {
    bytes += image.size();
    return true;
  }
  uint64_t bytes = 0;
};

userload::LoadResult load_path(const std::string& path, uint64_t* written = nullptr) {
  conv::FileHandle handle = conv::open_read_only(path);
  EXPECT_TRUE(handle.is_open()) << path;
  userload::ByteInput input(handle);
  const userload::InputFile file{"hostile", &input};
  userload::LoadOptions options;
  options.no_passwords = true;
  CountingSink sink;
  userload::LoadResult result =
      userload::load_files(std::span<const userload::InputFile>(&file, 1), options, &sink);
  if (written != nullptr) *written = sink.bytes;
  conv::close_file(handle);
  return result;
}

// The peak memory of the process stays under the bound; when something before the test already
// took more (the whole binary run at once, as under Wine), the test's own growth does.
class MemoryBound : public testing::Test {
 protected:
  void SetUp() override { before_ = conv::peak_memory_bytes(); }
  void expect_bounded() {
    const uint64_t peak = conv::peak_memory_bytes();
    if (kSanitized) GTEST_SKIP() << "the peak of a sanitized build is not the program's";
    if (peak == 0) GTEST_SKIP() << "the host does not tell the peak memory";
    const uint64_t limit = before_ < kBound / 2 ? kBound : before_ + kBound;
    EXPECT_LT(peak, limit) << "peak " << peak / 1024 << " KiB, before the test " << before_ / 1024 << " KiB";
  }
  support::ScratchDir scratch_;
  uint64_t before_ = 0;
};

TEST_F(MemoryBound, JsonOfManyMemberNamesIsRefusedAtItsFirstObject) {
  const std::string path = scratch_.file("names.json");
  {
    Writer out(path);
    out.put("[{");
    for (int k = 0; k < 20000; ++k) out.put((k ? ",\"c" : "\"c") + std::to_string(k) + "\":1");
    out.put("}");
    for (int k = 0; k < 9000; ++k) out.put(",{\"c19999\":1}");
    out.put("]");
    out.flush();
  }
  const userload::LoadResult result = load_path(path);
  EXPECT_FALSE(result.ok());
  EXPECT_EQ(result.error_count, 20000u);
  EXPECT_EQ(result.errors.size(), userload::kErrorLimit);
  EXPECT_EQ(result.errors[0], "hostile: row 1 (line 1), column 1, value \"c0\": unknown column "
                              "(USERLOAD --help lists the columns; names are lower case)");
  expect_bounded();
}

TEST_F(MemoryBound, TwoMillionCsvRowsStopAtTheRowPastTheLimit) {
  const std::string path = scratch_.file("rows.csv");
  {
    Writer out(path);
    out.put("alias\n");
    for (int k = 0; k < 2000000; ++k) out.put("U" + std::to_string(k) + "\n");
    out.flush();
  }
  const userload::LoadResult result = load_path(path);
  ASSERT_EQ(result.error_count, 1u);
  EXPECT_EQ(result.errors[0], "hostile: row 9002: the files hold more than 9000 users; a USER.DAT "
                              "holds at most 9000 (nothing after this row is read)");
  expect_bounded();
}

TEST_F(MemoryBound, HugeCellsAndAHugeHeaderAreCut) {
  const std::string cells = scratch_.file("cells.csv");
  {
    Writer out(cells);
    out.put("alias,comment\n");
    for (int row = 0; row < 20; ++row) {
      out.put("U" + std::to_string(row) + ",\"");
      for (int k = 0; k < 4096; ++k) out.put(std::string(1024, 'x'));  // 4 MiB a cell
      out.put("\"\n");
    }
    out.flush();
  }
  const userload::LoadResult long_cells = load_path(cells);
  ASSERT_EQ(long_cells.error_count, 20u);
  EXPECT_EQ(long_cells.errors[0], "hostile: row 2, column comment, value \"" + std::string(60, 'x') +
                                      "...\": is longer than 4096 bytes; no slot holds so much");

  const std::string header = scratch_.file("header.csv");
  {
    Writer out(header);
    out.put("alias");
    for (int k = 0; k < 1000000; ++k) out.put(",alias");
    out.put("\nSam\n");
    out.flush();
  }
  const userload::LoadResult wide = load_path(header);
  EXPECT_EQ(wide.error_count, 1000000u);
  EXPECT_EQ(wide.errors.size(), userload::kErrorLimit);
  expect_bounded();
}

// Rows left out draw a warning each; only the first few are kept.
TEST_F(MemoryBound, TwoMillionBlankRowsKeepAFewWarnings) {
  const std::string path = scratch_.file("blank.csv");
  {
    Writer out(path);
    out.put("alias,password\nSam,PW\n");
    for (int k = 0; k < 2000000; ++k) out.put(",\n");
    out.flush();
  }
  const userload::LoadResult result = load_path(path);
  EXPECT_TRUE(result.ok());
  EXPECT_EQ(result.warnings.size(), userload::kErrorLimit);
  EXPECT_EQ(result.warnings_not_listed, 2000000u - userload::kErrorLimit);
  EXPECT_EQ(result.warnings[0], "hostile: warning: row 3: every cell is empty; the row is left out");
  expect_bounded();
}

// The largest base a file may give: 9000 users, every column filled to its width.
TEST_F(MemoryBound, NineThousandFullRows) {
  const std::string path = scratch_.file("full.csv");
  const std::vector<std::string> columns = userload::column_names();
  {
    Writer out(path);
    std::string line;
    for (const char* name : {"alias", "real_name", "handle", "note", "computer", "comment",
                                    "netmail", "address", "location", "zipcode", "password",
                                    "aux_text1", "aux_text2", "letter_set1", "letter_set2"}) {
      line += (line.empty() ? "" : ",") + std::string(name);
    }
    out.put(line + ",level,logons\n");
    for (int k = 0; k < 9000; ++k) {
      const std::string id = std::to_string(k);
      const auto wide = [&](std::size_t width) {
        std::string text = "\xC3\xA9" + id;  // é, two bytes of UTF-8
        while (text.size() < width + 1) text += 'z';
        return text;
      };
      out.put(wide(24) + "," + wide(24) + "," + id.substr(0, 8) + "," + wide(29) + "," + wide(29) +
              "," + wide(59) + "," + wide(59) + "," + wide(29) + "," + wide(29) + "," +
              id.substr(0, 10) + ",PW" + id.substr(0, 6) + "," + wide(21) + "," + wide(47) + "," +
              wide(39) + "," + wide(39) + ",10,99999\n");
    }
    out.flush();
  }
  uint64_t written = 0;
  const userload::LoadResult result = load_path(path, &written);
  ASSERT_TRUE(result.ok()) << (result.errors.empty() ? result.syntax_error : result.errors[0]);
  EXPECT_EQ(result.users, 9000u);
  EXPECT_EQ(written, 9000u * 834u);
  expect_bounded();
}

// USERDUMP's check of a USER.DAT far larger than memory: read through a small buffer.
TEST_F(MemoryBound, CheckOfALargeSparseUserDat) {
  const std::string path = scratch_.file("USER.DAT");
  { Writer out(path); }
  std::filesystem::resize_file(path, 96 * kMiB);
  conv::StoredFile user_dat = conv::open_stored_file(path);
  conv::StoredFile name_dat = conv::open_stored_file(scratch_.file("NAME.DAT"));
  ASSERT_TRUE(user_dat.loaded);
  EXPECT_FALSE(name_dat.loaded);
  std::size_t faults = 0;
  conv::check_stored_files(user_dat, name_dat,
                           [](void* count, const conv::Problem&) { ++*static_cast<std::size_t*>(count); },
                           &faults);
  conv::close_stored_file(user_dat);
  // Every record is all zero, the last one short, and NAME.DAT is missing.
  EXPECT_EQ(faults, 96 * kMiB / 834 + 2);
  expect_bounded();
}

}  // namespace
