// The host layer: DOS paths, case-insensitive names, console, clock.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "convcore/platform.h"

namespace {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "plattest.XXXXXX").string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data()) == nullptr) std::abort();
    path_ = buf.data();
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

void touch(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  std::fclose(f);
}

TEST(DosPaths, ToHostPaths) {
  struct Case {
    std::string dos, host;
  };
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
  for (const auto& c : cases) EXPECT_EQ(conv::dos_path_to_host(c.dos), c.host) << c.dos;
}

TEST(HostPaths, ResolveMatchesDifferentlyCasedNames) {
  TempDir dir;
  const std::string d = dir.path();
  fs::create_directories(d + "/Data/User");
  touch(d + "/Users.Dat");
  touch(d + "/Data/User/name.dat");
  touch(d + "/EXACT.DAT");

  struct Case {
    std::string given, want;
  };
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

TEST(HostPaths, ResolveRelativeToTheCurrentDirectory) {
  TempDir dir;
  const fs::path saved = fs::current_path();
  fs::current_path(dir.path());
  touch(dir.path() + "/Mixed.Cfg");
  fs::create_directories(dir.path() + "/Out/Data");
  EXPECT_EQ(conv::resolve_host_path("MIXED.CFG"), "Mixed.Cfg");
  EXPECT_EQ(conv::resolve_host_path("OUT/DATA/USER.DAT"), "Out/Data/USER.DAT");
  EXPECT_EQ(conv::resolve_host_path("NEW.DAT"), "NEW.DAT");
  fs::current_path(saved);
}

TEST(HostFiles, RemoveFile) {
  TempDir dir;
  const std::string p = dir.path() + "/GONE.DAT";
  touch(p);
  conv::remove_file(p);
  EXPECT_FALSE(fs::exists(p));
  conv::remove_file(p);  // a missing file is no error
  EXPECT_FALSE(fs::exists(p));
}

TEST(HostConsole, WritesTextAsGiven) {
  conv::console_flush();
  std::fflush(stdout);
  testing::internal::CaptureStdout();
  conv::console_write("abc\r\n");
  conv::console_write(std::string("\b\b\0x", 4));
  conv::clear_screen();  // standard output is not a terminal here: nothing
  conv::console_flush();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string("abc\r\n\b\b\0x", 9));
}

TEST(HostClock, NowIsTheSystemTime) {
  const int64_t before = static_cast<int64_t>(std::time(nullptr));
  const int64_t now = conv::clock_now();
  const int64_t after = static_cast<int64_t>(std::time(nullptr));
  EXPECT_GE(now, before);
  EXPECT_LE(now, after);
}

}  // namespace
