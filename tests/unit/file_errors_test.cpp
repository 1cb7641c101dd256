// Why a file call failed, as the host layer tells it: a missing file, a directory and a file
// this process may not read each have their own words on every host, and the words of a
// failure stay until the next failure or clear_file_error, whatever succeeds in between.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "convcore/platform.h"
#include "convcore/user_dat.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace {

// A file this process may not read, for the life of the object. On POSIX hosts its mode
// forbids reading; as root, who may read anything, the process reads as the unprivileged user
// 65534 meanwhile. On Windows another handle holds it open and shares it with no one.
class UnreadableFile {
 public:
  UnreadableFile(const support::ScratchDir& dir, const std::string& name) : path_(dir.file(name)) {
    support::write_file(path_, "secret");
#ifdef _WIN32
    held_ = CreateFileA(path_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                        nullptr);
#else
    ::chmod(dir.path().c_str(), 0755);
    ::chmod(path_.c_str(), 0);
    if (::geteuid() == 0) as_other_user_ = ::seteuid(65534) == 0;
#endif
  }
  ~UnreadableFile() {
#ifdef _WIN32
    if (held_ != INVALID_HANDLE_VALUE) CloseHandle(held_);
#else
    if (as_other_user_) (void)::seteuid(0);
    ::chmod(path_.c_str(), 0600);
#endif
  }
  UnreadableFile(const UnreadableFile&) = delete;
  UnreadableFile& operator=(const UnreadableFile&) = delete;

  const std::string& path() const { return path_; }
  // Whether the file is unreadable indeed (not so for root where seteuid is refused).
  bool in_effect() const {
#ifdef _WIN32
    return held_ != INVALID_HANDLE_VALUE;
#else
    return ::geteuid() != 0;
#endif
  }

 private:
  std::string path_;
#ifdef _WIN32
  HANDLE held_ = INVALID_HANDLE_VALUE;
#else
  bool as_other_user_ = false;
#endif
};

std::span<const uint8_t> bytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// The words the last failure left after one call, "" when it succeeded.
template <typename Call>
std::string words_after(Call call) {
  conv::clear_file_error();
  call();
  return conv::last_file_error("");
}

TEST(FileErrors, MissingDirectoryAndUnreadableEachHaveTheirWords) {
  support::ScratchDir dir;
  const std::string missing = dir.file("NONE.DAT");
  const std::string directory = dir.make_dir("SUB");
  EXPECT_EQ(words_after([&] { EXPECT_FALSE(conv::open_read_only(missing).is_open()); }),
            "No such file or directory");
  EXPECT_EQ(conv::last_file_error(), conv::FileError::other);
  EXPECT_EQ(words_after([&] { EXPECT_FALSE(conv::open_read_only(directory).is_open()); }),
            "Is a directory");
  EXPECT_EQ(words_after([&] { EXPECT_FALSE(conv::write_whole_file(directory, bytes("x"))); }),
            "Is a directory");
  {
    const UnreadableFile unreadable(dir, "LOCKED.DAT");
    if (!unreadable.in_effect()) GTEST_SKIP() << "no way to make a file unreadable here";
    EXPECT_EQ(words_after([&] { EXPECT_FALSE(conv::open_read_only(unreadable.path()).is_open()); }),
              "Permission denied");
  }
  // No failure since the last clear: the caller's fallback, and no kind.
  conv::clear_file_error();
  EXPECT_EQ(conv::last_file_error("no reason kept"), "no reason kept");
  EXPECT_EQ(conv::last_file_error(), conv::FileError::none);
}

// The stored-file reader of the tools says the same of each, and reads a file of any size whole.
TEST(FileErrors, StoredFilesSayWhyTheyCannotBeRead) {
  support::ScratchDir dir;
  const conv::StoredFile missing = conv::open_stored_file(dir.file("NONE"));
  EXPECT_FALSE(missing.loaded);
  EXPECT_EQ(missing.error, "No such file or directory");
  const conv::StoredFile directory = conv::open_stored_file(dir.make_dir("DIR"));
  EXPECT_FALSE(directory.loaded);
  EXPECT_EQ(directory.error, "it is a directory");
  {
    const UnreadableFile unreadable(dir, "LOCKED.DAT");
    if (unreadable.in_effect()) {
      conv::StoredFile file = conv::open_stored_file(unreadable.path());
      EXPECT_FALSE(file.loaded);
      EXPECT_EQ(file.error, "Permission denied");
      conv::close_stored_file(file);
    }
  }
  // Around the reader's buffer size, and well beyond it.
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{65535},
                                 std::size_t{65536}, std::size_t{65537}, std::size_t{200000}}) {
    SCOPED_TRACE(size);
    std::string content(size, '\0');
    for (std::size_t k = 0; k < size; ++k) content[k] = static_cast<char>(k * 7 + k / 256);
    const std::string path = dir.file("F" + std::to_string(size));
    support::write_file(path, content);
    conv::StoredFile file = conv::open_stored_file(path);
    ASSERT_TRUE(file.loaded) << file.error;
    EXPECT_EQ(file.error, "");
    EXPECT_EQ(file.host_path, path);
    ASSERT_EQ(file.size, size);
    std::string read(size, '\0');
    EXPECT_TRUE(conv::read_stored(file, 0, std::span<uint8_t>(reinterpret_cast<uint8_t*>(read.data()), size)));
    EXPECT_EQ(read, content);
    uint8_t beyond = 0;
    EXPECT_FALSE(conv::read_stored(file, size, std::span<uint8_t>(&beyond, 1)));
    conv::close_stored_file(file);
  }
}

TEST(FileErrors, AFailureStaysUntilTheNextOne) {
  support::ScratchDir dir;
  support::write_file(dir.file("HERE.DAT"), "x");
  conv::clear_file_error();
  EXPECT_FALSE(conv::open_read_only(dir.file("NONE.DAT")).is_open());
  const conv::FileFailure missing = conv::last_file_failure();
  // Calls that succeed leave it as it was.
  conv::FileHandle here = conv::open_read_only(dir.file("HERE.DAT"));
  EXPECT_TRUE(here.is_open());
  EXPECT_TRUE(conv::close_file(here));
  EXPECT_TRUE(conv::remove_file(dir.file("NONE.DAT")));
  EXPECT_EQ(conv::last_file_error("none"), "No such file or directory");
  // A later failure replaces it; restore_file_failure puts the earlier one back.
  EXPECT_FALSE(conv::make_directory(dir.file("HERE.DAT")));
  EXPECT_EQ(conv::last_file_error(), conv::FileError::name_taken);
  EXPECT_EQ(conv::last_file_error("none"), "File exists");
  conv::restore_file_failure(missing);
  EXPECT_EQ(conv::last_file_error(), conv::FileError::other);
  EXPECT_EQ(conv::last_file_error("none"), "No such file or directory");
}

// A reason the tools have no words of their own for comes in the host's words: POSIX's text on
// POSIX hosts, the system's own message on Windows (one line, no final full stop), never the
// caller's fallback.
TEST(FileErrors, OtherReasonsInTheHostsOwnWords) {
  conv::FileHandle no_file{123457};  // no file this process has open
  conv::clear_file_error();
  EXPECT_EQ(conv::file_size(no_file), -1);
  const std::string text = conv::last_file_error("fallback");
  EXPECT_EQ(conv::last_file_error(), conv::FileError::other);
#ifdef _WIN32
  EXPECT_NE(text, "fallback");
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
  EXPECT_NE(text.back(), '.') << text;
#else
  EXPECT_EQ(text, "Bad file descriptor");
#endif
}

TEST(HostFiles, MakeDirectoryAndWriteWholeFile) {
  support::ScratchDir dir;
  const std::string made = dir.file("NEW");
  EXPECT_TRUE(conv::make_directory(made));
  EXPECT_EQ(conv::directory_state(made), conv::DirectoryState::writable);
  EXPECT_TRUE(conv::make_directory(made));  // there already: no error
  EXPECT_EQ(words_after([&] { EXPECT_FALSE(conv::make_directory(dir.file("NO/SUCH"))); }),
            "No such file or directory");

  const std::string file = made + "/NOTE.TXT";
  EXPECT_TRUE(conv::write_whole_file(file, bytes("a longer first text\n")));
  EXPECT_EQ(support::read_file(file), "a longer first text\n");
  EXPECT_TRUE(conv::write_whole_file(file, bytes("short\n")));  // replaced, not overwritten
  EXPECT_EQ(support::read_file(file), "short\n");
  EXPECT_TRUE(conv::write_whole_file(file, {}));
  EXPECT_EQ(support::read_file(file), "");
  EXPECT_EQ(words_after([&] { EXPECT_FALSE(conv::write_whole_file(dir.file("NO/NOTE.TXT"), bytes("x"))); }),
            "No such file or directory");
}

}  // namespace
