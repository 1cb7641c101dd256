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
#include "convcore/run_output.h"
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

  // A whole run of the converter with the output path `arg`; `step_hook` is called at each step
  // of putting the new pair in place.
  RunEnd run(const std::string& arg, void (*step_hook)(const char* step) = nullptr) {
    conv::ConverterOps ops;
    ops.read_user = reader;
    const std::vector<const char*> argv = {"TESTPROG", arg.c_str()};
    RunEnd result;
    unit::StdinFrom in(dir_.file("keys.in"));
    testing::internal::CaptureStderr();
    result.console = unit::console_of([&] {
      const conv::DirectorySource here("");
      conv::RunHost host = unit::host_at();
      host.output_step_hook = step_hook;
      result.status = conv::run_converter(host, unit::test_profile(), ops, here, 2, argv.data());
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
    EXPECT_NE(result.errors.find("The old USER.DAT and NAME.DAT are left as they were."), std::string::npos)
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

// A program that opens a file of the pair once the up-front check has passed: at the step
// `g_grab_step` of the replacement, `g_grab_path` is opened as a BBS node opens it (reading and
// writing shared, deleting not) and held until the test closes it.
std::vector<std::string> g_grab_paths;
std::string g_grab_step;
std::vector<HANDLE> g_grabbed;

void grab_at_step(const char* step) {
  if (g_grab_step != step || !g_grabbed.empty()) return;
  for (const std::string& path : g_grab_paths) {
    g_grabbed.push_back(CreateFileW(long_form(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  }
}

// Closes what grab_at_step opened; false when it opened nothing or a file did not open.
bool release_grabbed() {
  bool all = !g_grabbed.empty();
  for (HANDLE handle : g_grabbed) {
    all = all && handle != INVALID_HANDLE_VALUE;
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
  g_grabbed.clear();
  return all;
}

TEST_F(WindowsFiles, AFileGrabbedAfterTheCheckPutsTheOldPairBack) {
  const std::string out = make_output_directory(root_ + "\\BBS");
  const std::string old_user(834, 'u'), old_name(27, 'n');
  struct Case {
    const char* held;
    const char* step;  // the last step before the grab
  };
  // Before either file is replaced; and USER.DAT after the new NAME.DAT is in place, which is
  // then taken back.
  const Case cases[] = {
      {conv::kNameDatName, "backed_up"},
      {conv::kUserDatName, "backed_up"},
      {conv::kNameDatName, "marked"},
      {conv::kUserDatName, "marked"},
      {conv::kUserDatName, "name_replaced"},
  };
  for (const Case& c : cases) {
    const std::string label = std::string(c.held) + " at " + c.step;
    support::write_file(out + conv::kUserDatName, old_user);
    support::write_file(out + conv::kNameDatName, old_name);
    g_grab_paths = {out + c.held};
    g_grab_step = c.step;
    const RunEnd result = run(root_ + "\\BBS", grab_at_step);
    ASSERT_TRUE(release_grabbed()) << label;
    EXPECT_EQ(result.status, conv::kExitIncomplete) << label;
    EXPECT_NE(result.console.find(std::string("ERROR: Writing ") + c.held + " file."), std::string::npos)
        << label << "\n" << result.console;
    EXPECT_NE(result.console.find("Program Complete!"), std::string::npos) << label;
    EXPECT_NE(result.errors.find(std::string(c.held) + " is in use: another program holds it open (a BBS node, a "
                                                       "viewer or editor, a backup program or a virus scanner)"),
              std::string::npos)
        << label << "\n" << result.errors;
    EXPECT_NE(result.errors.find(std::string(c.held) + " could not be completed (putting it in place: another "
                                                       "program holds it open); the old USER.DAT and NAME.DAT in "),
              std::string::npos)
        << label << "\n" << result.errors;
    EXPECT_NE(result.errors.find("have been put back."), std::string::npos) << label << "\n" << result.errors;
    EXPECT_EQ(result.errors.find("left as they were"), std::string::npos) << label << "\n" << result.errors;
    EXPECT_EQ(support::read_file(out + conv::kUserDatName), old_user) << label;
    EXPECT_EQ(support::read_file(out + conv::kNameDatName), old_name) << label;
    // No temporary file or replacement marker is left: the pair, and the .BAK pair the run made
    // of it before the grab.
    for (const std::string& entry : support::list_dir(out)) {
      EXPECT_TRUE(entry == conv::kUserDatName || entry == conv::kNameDatName || entry == conv::kUserBakName ||
                  entry == conv::kNameBakName)
          << label << ": " << entry;
    }
  }
  g_grab_step.clear();
  // Once the program has closed it, the run replaces the pair.
  const RunEnd after = run(root_ + "\\BBS");
  EXPECT_EQ(after.status, conv::kExitOk) << after.errors;
  EXPECT_EQ(size_of(out + conv::kUserDatName), 3 * 834);
}

TEST_F(WindowsFiles, AGrabThatKeepsTheOldPairFromComingBackLeavesItToTheNextRun) {
  // USER.DAT and the new NAME.DAT both opened once NAME.DAT is in place: USER.DAT is not
  // replaced, and the old NAME.DAT cannot go back while the new one is open.
  const std::string out = make_output_directory(root_ + "\\BBS");
  const std::string old_user(834, 'u'), old_name(27, 'n');
  support::write_file(out + conv::kUserDatName, old_user);
  support::write_file(out + conv::kNameDatName, old_name);
  g_grab_paths = {out + conv::kUserDatName, out + conv::kNameDatName};
  g_grab_step = "name_replaced";
  const RunEnd result = run(root_ + "\\BBS", grab_at_step);
  ASSERT_TRUE(release_grabbed());
  EXPECT_EQ(result.status, conv::kExitIncomplete);
  EXPECT_NE(result.errors.find("USER.DAT is in use: another program holds it open"), std::string::npos)
      << result.errors;
  EXPECT_NE(result.errors.find("the old pair could not be put back yet: the next run there puts it back."),
            std::string::npos)
      << result.errors;
  EXPECT_EQ(result.errors.find("left as they were"), std::string::npos) << result.errors;
  EXPECT_EQ(support::read_file(out + conv::kUserDatName), old_user);
  // The next run puts the old pair back first, then replaces it.
  const RunEnd after = run(root_ + "\\BBS");
  EXPECT_EQ(after.status, conv::kExitOk) << after.errors;
  EXPECT_EQ(support::read_file(out + conv::kUserBakName), old_user);
  EXPECT_EQ(support::read_file(out + conv::kNameBakName), old_name);
  EXPECT_EQ(size_of(out + conv::kUserDatName), 3 * 834);
  EXPECT_EQ(size_of(out + conv::kNameDatName), 3 * 27);
}

// USERLOAD.exe beside this test program, run on `csv` into `base`: its exit status and standard
// error.
RunEnd run_userload(const std::string& csv, const std::string& base, const std::string& errors_file) {
  RunEnd end;
  SECURITY_ATTRIBUTES inherit = {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE errors = CreateFileW(long_form(errors_file).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  wchar_t self[4096];
  const DWORD length = GetModuleFileNameW(nullptr, self, 4096);
  std::wstring program(self, length);
  program = program.substr(0, program.find_last_of(L"\\/") + 1) + L"USERLOAD.exe";
  std::wstring command = L"\"" + program + L"\" \"" + wide(csv) + L"\" \"" + wide(base) + L"\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = errors;
  startup.hStdError = errors;
  PROCESS_INFORMATION process = {};
  if (errors != INVALID_HANDLE_VALUE &&
      CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                     &process)) {
    WaitForSingleObject(process.hProcess, 60000);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    end.status = static_cast<int>(code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  if (errors != INVALID_HANDLE_VALUE) CloseHandle(errors);
  end.errors = support::read_file(errors_file);
  return end;
}

TEST_F(WindowsFiles, UserloadSaysWhichFileIsInUse) {
  const std::string out = make_output_directory(root_ + "\\LOADED");
  const std::string old_user(834, 'u'), old_name(27, 'n');
  support::write_file(out + conv::kUserDatName, old_user);
  support::write_file(out + conv::kNameDatName, old_name);
  const std::string csv = root_ + "\\users.csv";
  support::write_file(csv, "alias,password\r\nTHE SYSOP,SECRET\r\nANN LEE,PW\r\n");
  // Another program, this one, holds USER.DAT open as a BBS node does.
  HANDLE holder = CreateFileW(long_form(out + conv::kUserDatName).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  const RunEnd result = run_userload(csv, root_ + "\\LOADED", root_ + "\\userload.txt");
  CloseHandle(holder);
  EXPECT_EQ(result.status, 1) << result.errors;
  EXPECT_NE(result.errors.find("USERLOAD: USER.DAT is in use: another program holds it open (a BBS node, a "
                               "viewer or editor, a backup program or a virus scanner)"),
            std::string::npos)
      << result.errors;
  EXPECT_EQ(support::read_file(out + conv::kUserDatName), old_user);
  EXPECT_EQ(support::read_file(out + conv::kNameDatName), old_name);
  // Closed, the load goes through.
  const RunEnd after = run_userload(csv, root_ + "\\LOADED", root_ + "\\userload.txt");
  EXPECT_EQ(after.status, 0) << after.errors;
  EXPECT_EQ(size_of(out + conv::kUserDatName), 2 * 834);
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
