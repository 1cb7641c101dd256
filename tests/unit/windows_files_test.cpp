// Files on Windows, as a Windows sysop meets them: a USER.DAT or NAME.DAT that another program
// holds open, output paths longer than the old 260-character limit, the `\\?\` form, and letters
// outside the ANSI code page. Each case is a whole run of the driver in this process; the file
// is held open through a handle of this process, which Windows treats as any other program's.
#ifdef _WIN32

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "convcore/driver.h"
#include "convcore/platform.h"
#include "convcore/profile.h"
#include "convcore/source_record.h"
#include "convcore/user_record.h"
#include "support/files.h"
#include "support/scratch_dir.h"
#include "unit/unit_support.h"

namespace {

std::wstring wide(const std::string& utf8) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::string full_path(const std::string& path) {
  wchar_t buffer[4096];
  const DWORD n = GetFullPathNameW(wide(path).c_str(), 4096, buffer, nullptr);
  std::string out;
  const int size = WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
  out.resize(static_cast<std::size_t>(size));
  WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(n), out.data(), size, nullptr, nullptr);
  return out;
}

// `\\?\` and the full path: the form every wide call takes at any length.
std::wstring long_form(const std::string& full) { return L"\\\\?\\" + wide(full); }

bool make_directory(const std::string& full) { return CreateDirectoryW(long_form(full).c_str(), nullptr) != 0; }

int64_t size_of(const std::string& full) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(long_form(full).c_str(), GetFileExInfoStandard, &data)) return -1;
  return (int64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
}

void remove_tree(const std::string& full) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((long_form(full) + L"\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      std::string child = full + "\\";
      const int size = WideCharToMultiByte(CP_UTF8, 0, name.c_str(), -1, nullptr, 0, nullptr, nullptr);
      std::string narrow(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
      WideCharToMultiByte(CP_UTF8, 0, name.c_str(), -1, narrow.data(), size, nullptr, nullptr);
      child += narrow;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        remove_tree(child);
      } else {
        DeleteFileW(long_form(child).c_str());
      }
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  RemoveDirectoryW(long_form(full).c_str());
}

void reader(conv::RunContext&, int32_t index, conv::UserRecord& record) {
  record.alias = "User Number " + std::to_string(index);
  record.real_name = "REAL " + std::to_string(index);
  record.last_on = unit::kTestNow;
}

struct RunEnd {
  int status = -1;
  std::string console;
  std::string errors;
};

class WindowsFiles : public testing::Test {
 protected:
  void SetUp() override {
    root_ = full_path(dir_.path());
    cwd_.emplace(dir_.path());
    support::write_file(dir_.file("TESTPROG.CFG"), "1\r\n0\r\n2\r\n");
    support::write_file(dir_.file("USERS.DAT"), std::string(300, 's'));  // three users
    support::write_file(dir_.file("keys.in"), "\r");
  }
  void TearDown() override {
    cwd_.reset();
    for (const std::string& tree : trees_) remove_tree(tree);
  }

  // A whole run of the converter with the output path `arg`.
  RunEnd run(const std::string& arg) {
    conv::ConverterOps ops;
    ops.read_user = reader;
    const std::vector<const char*> argv = {"TESTPROG", arg.c_str()};
    RunEnd result;
    unit::StdinFrom in(dir_.file("keys.in"));
    testing::internal::CaptureStderr();
    result.console = unit::console_of([&] {
      const conv::DirectorySource here("");
      result.status = conv::run_converter(unit::host_at(), unit::test_profile(), ops, here, 2, argv.data());
    });
    result.errors = testing::internal::GetCapturedStderr();
    return result;
  }

  // DATA\USER\ made under the full directory `base`, which is removed after the test.
  std::string make_output_directory(const std::string& base) {
    EXPECT_TRUE(make_directory(base)) << base;
    EXPECT_TRUE(make_directory(base + "\\DATA"));
    EXPECT_TRUE(make_directory(base + "\\DATA\\USER"));
    trees_.push_back(base);
    return base + "\\DATA\\USER\\";
  }

  support::ScratchDir dir_;
  std::string root_;
  std::optional<unit::CwdGuard> cwd_;
  std::vector<std::string> trees_;
};

TEST_F(WindowsFiles, AFileHeldOpenKeepsTheOldPair) {
  const std::string out = make_output_directory(root_ + "\\BBS");
  const std::string old_user(834, 'u'), old_name(27, 'n');
  for (const char* held : {conv::kUserDatName, conv::kNameDatName}) {
    support::write_file(out + conv::kUserDatName, old_user);
    support::write_file(out + conv::kNameDatName, old_name);
    // As a BBS node or a viewer opens it: reading and writing shared, deleting not.
    HANDLE holder = CreateFileW(long_form(out + held).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    const RunEnd result = run(root_ + "\\BBS");
    CloseHandle(holder);
    EXPECT_EQ(result.status, conv::kExitIncomplete) << held;
    EXPECT_NE(result.console.find(std::string("ERROR: Writing ") + held + " file."), std::string::npos)
        << result.console;
    EXPECT_NE(result.errors.find(std::string(held) + " is in use: another program holds it open"),
              std::string::npos)
        << result.errors;
    EXPECT_EQ(support::read_file(out + conv::kUserDatName), old_user) << held;
    EXPECT_EQ(support::read_file(out + conv::kNameDatName), old_name) << held;
    // No temporary file is left beside them.
    EXPECT_EQ(support::list_dir(out).size(), 2u) << held;
  }
  // Once the program has closed it, the run replaces the pair.
  const RunEnd after = run(root_ + "\\BBS");
  EXPECT_EQ(after.status, conv::kExitOk);
  EXPECT_EQ(size_of(out + conv::kUserDatName), 3 * 834);
}

TEST_F(WindowsFiles, PathsPastTheOldLimit) {
  // Output directories of 250 to 320 characters, given as they stand and in the `\\?\` form.
  for (const std::size_t length : {std::size_t{250}, std::size_t{262}, std::size_t{320}}) {
    std::string base = root_ + "\\";
    while (base.size() + 30 < length) {
      base += std::string(20, 'd') + "\\";
    }
    base += std::string(length - base.size(), 'x');
    // Each directory on the way, then DATA\USER under the last.
    for (std::size_t cut = base.find('\\', root_.size() + 1); cut != std::string::npos;
         cut = base.find('\\', cut + 1)) {
      make_directory(base.substr(0, cut));
    }
    trees_.push_back(root_ + "\\" + std::string(20, 'd'));
    const std::string out = make_output_directory(base);
    for (const std::string& arg : {base, "\\\\?\\" + base}) {
      const RunEnd result = run(arg);
      EXPECT_EQ(result.status, conv::kExitOk) << arg << "\n" << result.console;
      EXPECT_EQ(size_of(out + conv::kUserDatName), 3 * 834) << arg;
      EXPECT_EQ(size_of(out + conv::kNameDatName), 3 * 27) << arg;
      DeleteFileW(long_form(out + conv::kUserDatName).c_str());
    }
  }
}

TEST_F(WindowsFiles, LettersOutsideTheAnsiCodePage) {
  const std::string base = root_ + "\\\xD0\x9F\xD1\x91\xD1\x82\xD1\x80";  // "Пётр"
  const std::string out = make_output_directory(base);
  const RunEnd result = run(base);
  EXPECT_EQ(result.status, conv::kExitOk) << result.console;
  EXPECT_EQ(size_of(out + conv::kUserDatName), 3 * 834);
}

TEST_F(WindowsFiles, APathTooLongSaysSo) {
  const std::string base = root_ + "\\" + std::string(300, 'y');  // one name of 300 letters
  const RunEnd result = run(base);
  EXPECT_EQ(result.status, conv::kExitError);
  EXPECT_NE(result.console.find("is a path too long for the system."), std::string::npos) << result.console;
  const RunEnd longer = run(root_ + "\\" + [] {
    std::string parts;
    for (int i = 0; i < 200; ++i) parts += std::string(200, 'z') + "\\";
    return parts;
  }());
  EXPECT_EQ(longer.status, conv::kExitError);
  EXPECT_NE(longer.console.find("is a path too long for the system."), std::string::npos);
}

}  // namespace

#endif  // _WIN32
