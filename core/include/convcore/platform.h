// The host: console, keyboard, DOS file names and paths, files, clock, random bytes, exit
// statuses. platform.cpp holds what every host shares; platform_posix.cpp and
// platform_windows.cpp the rest (core/CMakeLists.txt builds the one for its host), the files
// platform_files.cpp (POSIX) and platform_files_windows.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace conv {

enum ExitStatus : int {
  kExitOk = 0,           // completed, or the operator aborted with Ctrl-C
  kExitError = 1,        // ended with an error message, or input ended at the confirmation
  kExitIncomplete = 2,   // completed, but some record or name entry could not be written
};

// The console of one run: its text for standard output, buffered (flushed before the program
// waits for a key and before it ends, and when the buffer grows large), and the notes for the
// operator on standard error beside it. The driver owns one or is given one; nothing is shared
// between two consoles but the process's standard output itself.
class Console {
 public:
  Console() = default;
  ~Console();  // flushes what is still buffered
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  void write(std::string_view text);
  void flush();
  // Flushes when standard output is a terminal, so a running counter is seen.
  void flush_if_terminal();
  // A note for the operator on standard error; standard output is flushed first, so that the
  // two keep their order on a terminal.
  void error(std::string_view text);
  // On a terminal, a line break after the last text when it does not end with one, so that the
  // shell prompt starts on its own line; nothing when standard output is not a terminal.
  void end_line_at_terminal();

 private:
  std::string buffer_;
  char last_ = '\n';  // the last character written; none yet counts as a line end
};

// The text of a tool's text mode (UTF-8, LF line ends; not CSV or JSON) as the host's standard
// output takes it: on Windows with CR LF line ends, and in the console's code page when standard
// output is a console (a letter the code page lacks becomes '?'), UTF-8 into a file or a pipe;
// elsewhere as it is.
std::string text_for_stdout(std::string_view utf8);
#if defined(_WIN32)
// UTF-8 text in a Windows code page (437, 850, 1252 ...), as a console of that code page shows
// it: each character the code page has no letter for becomes '?' (no look-alike is put in its
// place). UTF-8 (65001) and a code page Windows does not know give the text as it is. Line ends
// are left as they are.
std::string text_in_code_page(std::string_view utf8, unsigned code_page);
#endif

// ESC [H ESC [2J on a terminal (on Windows a console, in its virtual-terminal mode), nothing
// otherwise.
void clear_screen(Console& console);

enum class Confirmation { enter, abort, end_of_input };
// Flushes the console, then waits for Enter (13, or 10 from a pipe) or Ctrl-C (3); other keys
// are ignored.
Confirmation wait_for_confirmation(Console& console);

// The program's command line as UTF-8 texts, for main to read in place of its own argv: on
// Windows from the wide command line, so that letters outside the ANSI code page survive (main's
// argv has '?' for them); elsewhere argv as it is.
class ProgramArguments {
 public:
  ProgramArguments(int argc, const char* const* argv);
  ProgramArguments(const ProgramArguments&) = delete;
  ProgramArguments& operator=(const ProgramArguments&) = delete;
  int argc() const { return static_cast<int>(texts_.size()); }
  char** argv() { return pointers_.data(); }

 private:
  std::vector<std::string> texts_;
  std::vector<char*> pointers_;
};

// The output-path argument as a host directory. On POSIX hosts backslashes become slashes and
// a leading drive letter is dropped: "C:\DODA\DATA\USER\" becomes "/DODA/DATA/USER/". On
// Windows the DOS path is the host path and stays as it is, drive letter included.
std::string dos_path_to_host(std::string_view dos_path);

// Whether the programs are built for Windows: the help texts name the files that come with them
// and the host's path rules.
#ifdef _WIN32
inline constexpr bool kHostIsWindows = true;
#else
inline constexpr bool kHostIsWindows = false;
#endif
// The host the programs are built for, as "--version" names it: "Windows" or "POSIX".
inline constexpr const char* kHostName = kHostIsWindows ? "Windows" : "POSIX";

// The directory separator the host's paths are built with, and the ones it reads.
#ifdef _WIN32
inline constexpr char kHostSeparator = '\\';
inline bool is_host_separator(char c) { return c == '\\' || c == '/'; }
#else
inline constexpr char kHostSeparator = '/';
inline bool is_host_separator(char c) { return c == '/'; }
#endif

// True when two DOS file names are the same name: equal without regard to (ASCII) letter case.
bool same_dos_name(std::string_view a, std::string_view b);

// A directory argument as a host directory: one in the host's own form (it holds a forward
// slash: "/srv/bbs/DODA", "../DODA") as it stands, a DOS one through dos_path_to_host. The
// converters, IDENTIFY and USERDUMP all read their directory argument this way.
std::string directory_arg_to_host(std::string_view arg);

// Finds the host file for a path whose parts are DOS names: each part that does not exist
// under its own spelling is matched without regard to letter case in its directory and takes
// the spelling found there. Parts that match nothing keep the spelling given. The separators
// stay as given ('/', and on Windows '\\' too).
std::string resolve_host_path(std::string_view host_path);

// ---- Files. Every file-system call of the programs goes through these; paths are host paths
// (dos_path_to_host, resolve_host_path). Nothing here prints.

// An open file: the host's handle, opaque to the rest of the core. A copy names the same open
// file; exactly one owner closes it.
struct FileHandle {
  std::intptr_t native = -1;  // -1: no file
  bool is_open() const { return native != -1; }
};

// What a path names, by its status (links followed); the file is never opened to learn it.
enum class FileKind {
  missing,   // nothing, or nothing the host lets us see
  regular,   // a regular file
  other,     // a directory, FIFO, device or socket: never a user file
};
FileKind file_kind(const std::string& host_path);
// True when the path names a directory (links followed); nothing is opened or made to learn it.
bool names_directory(const std::string& host_path);

// Opens an existing regular file for reading only. A FIFO, device, socket or directory is
// refused without waiting on it (opened non-blocking, then checked on the open file). No
// handle when it cannot be opened.
FileHandle open_read_only(const std::string& host_path);
// Opens a file for writing (`also_read`: for reading and writing), creating it empty when it does
// not exist and keeping its contents when it does; only a regular file, as open_read_only. No
// handle when it cannot be opened.
FileHandle open_for_writing(const std::string& host_path, bool also_read);
// Opens an existing regular file as text for reading lines (as open_read_only: never waits on
// a FIFO or device); nullptr when it cannot be opened. The caller closes it with fclose.
std::FILE* open_text_file(const std::string& host_path);
// Creates a new, empty file for writing in `directory` ("" for the current one) under a name
// that starts with `prefix`, followed by 16 hexadecimal digits from the operating system's
// random source; readable and writable by its owner only from the start. Created exclusively:
// a name already taken is retried with other digits, kTempNameAttempts times at most.
// `created_path` receives its host path ("" on failure).
FileHandle create_temp_file(const std::string& directory, std::string_view prefix,
                            std::string& created_path);
inline constexpr int kTempNameAttempts = 64;
// Creates the file `host_path` for writing, owner-only; fails when any file of that name (or a
// link) exists.
FileHandle create_new_file(const std::string& host_path);
// 16 hexadecimal digits from the operating system's random source.
std::string random_name_part();

// The file's length in bytes; -1 when the host cannot tell.
int64_t file_size(FileHandle file);
// True when the open file is a directory (a host may let a directory open for reading).
bool is_directory(FileHandle file);
// Reads up to into.size() bytes from `offset`; returns how many were read, fewer at the end of
// the file or on an error.
std::size_t read_at(FileHandle file, uint64_t offset, std::span<uint8_t> into);
// Writes all bytes at the file's current position (the end, for a new file); false on an error.
bool write_bytes(FileHandle file, std::span<const uint8_t> bytes);
// Writes all bytes at `offset`, extending the file when it lies past the end; false on an error.
bool write_at(FileHandle file, uint64_t offset, std::span<const uint8_t> bytes);
// Flushes the file's data to the disk; false on an error.
bool sync_file(FileHandle file);
// Starts writing `length` bytes of the file from `offset` to the disk and returns without
// waiting, so that the disk works while the program goes on and a later sync_file has less to
// wait for. Only a hint: where the host has no such call it does nothing, and a failure is left
// for sync_file to report (no file error is recorded).
void begin_writeback(FileHandle file, uint64_t offset, uint64_t length);
// Closes the file and clears the handle; false when the host reports an error (a network file
// system may report a failed write only here). A handle that is not open is no error.
bool close_file(FileHandle& file);

// Why the last file call of this thread that failed did so, as far as the run tells the operator.
enum class FileError {
  none,
  in_use,      // another program holds the file open (Windows refuses to replace or remove it)
  too_long,    // the path is longer than the host allows
  disk_full,   // no room left on the disk (or the user's quota)
  name_taken,  // a file of that name exists already
  other,
};
FileError last_file_error();

// The failure of a file call as a value: its kind and the host's words for it, taken when the
// call failed, so that later calls (a clean-up, a close) cannot change what the operator is told.
struct FileFailure {
  FileError kind = FileError::none;
  std::string text;  // "No such file or directory", "Permission denied", ...; empty with none
};
// The last failure of this thread's file calls since clear_file_error; kind none when none failed.
FileFailure last_file_failure();
// Makes `failure` the last one again, after clean-up calls that may have failed on their own.
void restore_file_failure(const FileFailure& failure);
// True when another program holds the file open in a way that keeps it from being replaced or
// removed: on Windows, one that did not allow deletion when it opened it (a BBS node, a viewer,
// a backup or virus scanner). Always false on POSIX hosts, where an open file can be replaced.
bool held_open_elsewhere(const std::string& host_path);

// Puts the file `from` in the place of `to` in one step: `to` is at every moment either the old
// file or the new one. Both lie in the same directory. False on an error; nothing changed then.
bool replace_file(const std::string& from, const std::string& to);
// Flushes the directory's entries (a replacement, a removal) to the disk; false on an error.
bool sync_directory(const std::string& directory);
// A second name `to` for the existing file `from` (a hard link). False where the file system
// has none, or on an error; nothing changed then.
bool link_file(const std::string& from, const std::string& to);
// Gives the open file the access of the file at `model_path`: its mode, owner and group on
// POSIX hosts as far as this process may set them, its attributes on Windows (read-only
// aside, which would keep the file from being replaced).
bool copy_access(FileHandle file, const std::string& model_path);
// Makes the open file readable and writable by its owner only; when the process runs as root,
// owned by the owner and group of `directory`.
bool set_private_access(FileHandle file, const std::string& directory);
// Removes a file; true when it is gone, also when it never existed.
bool remove_file(const std::string& host_path);
// Creates the directory `host_path` (its parent must exist); true also when a directory of that
// name exists already.
bool make_directory(const std::string& host_path);
// Writes `bytes` as the whole contents of the file `host_path`, creating it or replacing what it
// held (only a regular file, as open_for_writing); false on an error, its reason kept as by
// every file call.
bool write_whole_file(const std::string& host_path, std::span<const uint8_t> bytes);
// The names of the entries of `directory` ("" for the current one), without "." and "..";
// empty when it cannot be read.
std::vector<std::string> directory_names(const std::string& directory);
// The directory part of a host path, ending in its separator; "" for a bare name.
std::string directory_of(const std::string& host_path);

// The host's words for why the last failed file call of this thread failed ("No such file or
// directory", "Permission denied", "Is a directory", ...): the reasons the tools tell in the words
// POSIX gives them on every host, any other in the words of the host's own message; `fallback`
// when no file call failed. clear_file_error forgets the last failure, before a call to be told
// about.
std::string last_file_error(const char* fallback);
void clear_file_error();

// How many files this process has opened or created through these functions.
uint64_t files_opened();

enum class DirectoryState { writable, missing, not_a_directory, not_writable, too_long };
// Whether files can be created in the host directory ("" is the current directory).
DirectoryState directory_state(const std::string& host_directory);

// A lock on a directory: on POSIX hosts the directory itself is locked (flock); on Windows,
// which cannot lock a directory, the lock file USER.LCK in it (LockFileEx), which its last
// holder removes. `exclusive`: one writer; otherwise shared among readers. Never waits.
enum class LockResult { locked, busy, unavailable };
LockResult lock_directory(const std::string& host_directory, bool exclusive, FileHandle& lock);
void unlock_directory(FileHandle& lock, const std::string& host_directory);
inline constexpr const char* kLockFileName = "USER.LCK";

// ---- Fault injection for tests, as SQLite's simulated I/O errors: the Nth call (from 1) of one
// kind of file operation fails as the host would report it; with `full_disk`, that write and
// every later one fail as on a full disk. Every call is counted, and while a log is kept, noted
// in order.
enum class FileOp { write, sync, sync_directory, rename, link, create, kinds };
void inject_fault(FileOp op, uint64_t nth, bool full_disk = false);
void clear_faults();  // no fault, counts at 0, no log
uint64_t file_op_count(FileOp op);
void keep_file_op_log(bool on);
const std::vector<FileOp>& file_op_log();

// Why files cannot be read in the host directory ("" is the current one), in the host's words
// ("No such file or directory", "Not a directory", "Permission denied"); empty when they can.
std::string directory_read_error(const std::string& host_directory);

// Seconds since 1970 UTC as a signed 32-bit number.
int32_t clock_now();

// Seconds since 1970 UTC to the local calendar date and time by the host's time-zone rules
// (localtime_r); false when the host cannot convert the time.
bool time_to_local(int64_t time, std::tm& local);

// The abbreviation of the local zone at a time ("EST", "CEST", "UTC") by the same rules; empty
// when the host cannot tell.
std::string local_zone_abbreviation(int64_t time);

// Fills the buffer from the operating system's random source; false when it has none.
bool os_random_bytes(uint8_t* data, std::size_t size);

// The number of this process, for the last-resort seed where no random source exists.
uint64_t process_number();

// The most memory this process has held at once (its peak resident set), in bytes; 0 when the
// host cannot tell. Tests and the benchmark read it to hold the tools to their memory bound.
uint64_t peak_memory_bytes();

// A local calendar date and time to seconds since 1970 UTC by the host's time-zone rules
// (the C runtime's mktime, TZ as usual), in the zone in force. On POSIX hosts the rules are
// looked up once per run: with TZ unset the C library would examine /etc/localtime again on
// every call. The result is 64 bits wide on every host, so that a date outside the signed
// 32-bit range is seen as such also where time_t has 32 bits.
int64_t local_to_time(std::tm& local);

// The zone setting of the process: TZ's text, or that TZ is not set (the host's own zone).
struct ZoneSetting {
  bool set = false;
  std::string text;
  bool operator==(const ZoneSetting&) const = default;
};

// TZ as it is now; where use_zone has set it, the setting it took the place of.
ZoneSetting host_zone_setting();

// Puts the zone in force for the conversions above (time_to_local, local_zone_abbreviation,
// local_to_time): sets or clears TZ and has the C runtime read it again, where it differs from
// the zone this call last put in force. A value that keeps conversions of its own zone calls it
// before it converts, so that two such values of different zones each get their own answers.
// TZ keeps the zone last put in force; host_zone_setting still gives the process's own.
void use_zone(const ZoneSetting& zone);

// Has the next use_zone set its zone again even where it is the one last put in force: for a
// zone setting read anew, TZ may have been changed since by other means.
void forget_zone_in_force();

}  // namespace conv

