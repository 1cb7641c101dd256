// The host layer: DOS paths, case-insensitive names, console, clock.
#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "convcore/platform.h"
#include "support/files.h"
#include "support/scratch_dir.h"
#include "unit/unit_support.h"

namespace {

namespace fs = std::filesystem;

// Makes an empty file. Name matching needs just the entry in the directory, so no content is
// written.
void touch(const std::string& path) { support::write_file(path, ""); }

TEST(DosPaths, ToHostPaths) {
  struct Case {
    std::string dos, host;
  };
#ifdef _WIN32
  // On Windows the DOS path is the host path, drive letter and backslashes included.
  const std::vector<Case> cases = {
      {"C:\\DODA", "C:\\DODA"},
      {"..\\DODA", "..\\DODA"},
      {"C:\\DODA\\DATA\\USER\\", "C:\\DODA\\DATA\\USER\\"},
      {"\\DATA\\USER\\", "\\DATA\\USER\\"},
      {"", ""},
      {"D:DODA\\", "D:DODA\\"},
  };
#else
  // On other hosts a drive letter and its colon are dropped, backslashes become slashes and the
  // case stays as given. "D:DODA\\" has no backslash after the colon, so it becomes the relative
  // "DODA/", not "/DODA/".
  const std::vector<Case> cases = {
      {"C:\\DODA", "/DODA"},
      {"..\\DODA", "../DODA"},
      {"C:\\DODA\\DATA\\USER\\", "/DODA/DATA/USER/"},
      {"c:\\doda\\", "/doda/"},
      {"DODA\\DATA\\USER\\", "DODA/DATA/USER/"},
      {"\\DATA\\USER\\", "/DATA/USER/"},
      {"", ""},
      {"DODA", "DODA"},
      {"D:DODA\\", "DODA/"},
  };
#endif
  for (const auto& c : cases) EXPECT_EQ(conv::dos_path_to_host(c.dos), c.host) << c.dos;
}

TEST(HostPaths, ResolveMatchesDifferentlyCasedNames) {
  support::ScratchDir dir;
  const std::string d = dir.path();
  fs::create_directories(d + "/Data/User");
  touch(d + "/Users.Dat");
  touch(d + "/Data/User/name.dat");
  touch(d + "/EXACT.DAT");

  struct Case {
    std::string given, want;
  };
  // Parts of the path that exist take their spelling on disk, directories included:
  // "/data/user/USER.DAT" becomes "/Data/User/USER.DAT". A part without a match is passed through,
  // so a path to a file still to be created stays usable.
  const std::vector<Case> cases = {
      {d + "/USERS.DAT", d + "/Users.Dat"},
      {d + "/users.dat", d + "/Users.Dat"},
      {d + "/Users.Dat", d + "/Users.Dat"},
      {d + "/EXACT.DAT", d + "/EXACT.DAT"},
      {d + "/DATA/USER/", d + "/Data/User/"},
      {d + "/DATA/USER/NAME.DAT", d + "/Data/User/name.dat"},
      {d + "/data/user/USER.DAT", d + "/Data/User/USER.DAT"},  // a new file keeps its spelling
      {d + "/NOTHING.DAT", d + "/NOTHING.DAT"},
      {d + "/nowhere/ELSE.DAT", d + "/nowhere/ELSE.DAT"},
  };
  for (const auto& c : cases) EXPECT_EQ(conv::resolve_host_path(c.given), c.want) << c.given;
}

// A relative name must come back relative, without "./" or the directory in front. cwd is declared
// after dir and is therefore destroyed before it.
TEST(HostPaths, ResolveRelativeToTheCurrentDirectory) {
  support::ScratchDir dir;
  unit::CwdGuard cwd(dir.path());
  touch(dir.file("Mixed.Cfg"));
  fs::create_directories(dir.file("Out/Data"));
  EXPECT_EQ(conv::resolve_host_path("MIXED.CFG"), "Mixed.Cfg");
  EXPECT_EQ(conv::resolve_host_path("OUT/DATA/USER.DAT"), "Out/Data/USER.DAT");
  EXPECT_EQ(conv::resolve_host_path("NEW.DAT"), "NEW.DAT");
}

TEST(HostFiles, RemoveFile) {
  support::ScratchDir dir;
  const std::string p = dir.file("GONE.DAT");
  touch(p);
  conv::remove_file(p);
  EXPECT_FALSE(fs::exists(p));
  conv::remove_file(p);  // a missing file is no error
  EXPECT_FALSE(fs::exists(p));
}

// Starting a file's writing to the disk early changes none of its bytes, and a range the host
// cannot take (past the end, beyond what an offset holds, a file opened only for reading) is no
// error for the caller to report.
TEST(HostFiles, WritebackIsOnlyAHint) {
  support::ScratchDir dir;
  std::string created;
  conv::FileHandle file = conv::create_temp_file(dir.path() + "/", "WB.tmp-", created);
  ASSERT_TRUE(file.is_open());
  std::vector<uint8_t> bytes(3 * 1024 * 1024 + 17);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 4096);
  conv::clear_file_error();
  ASSERT_TRUE(conv::write_bytes(file, std::span<const uint8_t>(bytes.data(), 1024 * 1024)));
  conv::begin_writeback(file, 0, 1024 * 1024);
  ASSERT_TRUE(conv::write_bytes(file, std::span<const uint8_t>(bytes.data() + 1024 * 1024, bytes.size() - 1024 * 1024)));
  conv::begin_writeback(file, 1024 * 1024, bytes.size());  // reaches past the end
  conv::begin_writeback(file, UINT64_MAX - 1, 2);
  conv::begin_writeback(file, 0, UINT64_MAX);
  EXPECT_EQ(conv::last_file_error(), conv::FileError::none);
  EXPECT_TRUE(conv::sync_file(file));
  EXPECT_TRUE(conv::close_file(file));
  conv::FileHandle reading = conv::open_read_only(created);
  ASSERT_TRUE(reading.is_open());
  conv::begin_writeback(reading, 0, bytes.size());
  EXPECT_EQ(conv::last_file_error(), conv::FileError::none);
  conv::close_file(reading);
  EXPECT_EQ(support::read_file(created), std::string(bytes.begin(), bytes.end()));
}

TEST(HostConsole, WritesTextAsGiven) {
  const std::string out = unit::console_of([] {
    conv::Console console;
    console.write("abc\r\n");
    console.write(std::string("\b\b\0x", 4));
    conv::clear_screen(console);  // standard output is not a terminal here: nothing
  });
  EXPECT_EQ(out, std::string("abc\r\n\b\b\0x", 9));
}

// Each console holds its own text until it is flushed or ends; none shares a buffer.
TEST(HostConsole, HoldsItsOwnTextUntilFlushedOrEnded) {
  const std::string out = unit::console_of([] {
    conv::Console first;
    conv::Console second;
    first.write("a1 ");
    second.write("b1 ");
    second.flush();
    first.write("a2");
    second.end_line_at_terminal();  // not a terminal: nothing
  });
  EXPECT_EQ(out, "b1 a1 a2");
}

TEST(HostClock, NowIsTheSystemTime) {
  // Reading the time before and after brackets the call, so a second that ticks over in between
  // does not fail the test.
  const int64_t before = static_cast<int64_t>(std::time(nullptr));
  const int64_t now = conv::clock_now();
  const int64_t after = static_cast<int64_t>(std::time(nullptr));
  EXPECT_GE(now, before);
  EXPECT_LE(now, after);
}

TEST(HostConsole, ToolTextAsTheHostShowsIt) {
  // Standard output is no console here: UTF-8 stays UTF-8; Windows ends the lines with CR LF, and
  // a CR LF already there stays one.
  const std::string text = "Jos\xC3\xA9 M\xC3\xBCller\nline two\r\n\nend";
  const std::string want = conv::kHostIsWindows ? "Jos\xC3\xA9 M\xC3\xBCller\r\nline two\r\n\r\nend" : text;
  EXPECT_EQ(conv::text_for_stdout(text), want);
  EXPECT_EQ(conv::text_for_stdout(""), "");
}

}  // namespace
