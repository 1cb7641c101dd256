// The part of the host layer that is the same on every host: the buffered console, DOS name
// comparison and the clock. The rest is in platform_posix.cpp or platform_windows.cpp, the files
// in platform_files.cpp (POSIX) and platform_files_windows.cpp.
//
// The host layer is the one place that keeps state for the whole process, and only what the
// host itself has once per process: the terminal's saved mode (put back by a signal handler),
// whether standard output is a terminal, the reason of the last failed file call (per thread,
// as errno), the counter that varies temporary names where no random source exists, the time-zone
// rules of the host, and the plan of simulated file faults below (the files they fail are the
// process's, as SQLite's simulated I/O errors). What belongs to one run (its console, clock,
// sysop password and output steps) is the run's own.
#include "convcore/platform.h"

#include <cctype>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "platform_host.h"

namespace conv {

namespace {

// The fault plan and the counts of every file call (inject_fault), for tests.
struct Faults {
  FileOp op = FileOp::kinds;  // kinds: no fault planned
  uint64_t nth = 0;
  bool full_disk = false;
  uint64_t counts[static_cast<int>(FileOp::kinds)] = {};
  bool logging = false;
  std::vector<FileOp> log;
};

Faults& faults() {
  static Faults state;
  return state;
}

}  // namespace

namespace host {

bool fault_injected(FileOp op, bool* full_disk) {
  Faults& f = faults();
  const uint64_t count = ++f.counts[static_cast<int>(op)];
  if (f.logging) f.log.push_back(op);
  const bool fails = op == f.op && (count == f.nth || (f.full_disk && count > f.nth));
  if (full_disk != nullptr) *full_disk = fails && f.full_disk;
  return fails;
}

}  // namespace host

void inject_fault(FileOp op, uint64_t nth, bool full_disk) {
  Faults& f = faults();
  f.op = nth == 0 ? FileOp::kinds : op;
  f.nth = nth;
  f.full_disk = full_disk;
}

void clear_faults() { faults() = Faults{}; }

uint64_t file_op_count(FileOp op) { return faults().counts[static_cast<int>(op)]; }

void keep_file_op_log(bool on) {
  faults().logging = on;
  faults().log.clear();
}

const std::vector<FileOp>& file_op_log() { return faults().log; }

std::string random_name_part() {
  uint8_t bytes[8] = {};
  if (!os_random_bytes(bytes, sizeof bytes)) {
    // No random source: the time and the process still vary the name; O_EXCL keeps it safe.
    uint64_t mixed = static_cast<uint64_t>(std::time(nullptr)) ^ (process_number() << 40) ^
                     reinterpret_cast<std::uintptr_t>(&mixed);
    static uint64_t serial = 0;
    mixed ^= ++serial * 0x9e3779b97f4a7c15u;
    for (uint8_t& byte : bytes) {
      byte = static_cast<uint8_t>(mixed);
      mixed >>= 8;
    }
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (const uint8_t byte : bytes) {
    text += kHex[byte >> 4];
    text += kHex[byte & 15];
  }
  return text;
}

bool same_dos_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

Console::~Console() { flush(); }

void Console::write(std::string_view text) {
  if (!text.empty()) last_ = text.back();
  buffer_.append(text);
  if (buffer_.size() >= 1 << 16) flush();
}

void Console::flush() {
  host::write_stdout(buffer_.data(), buffer_.size());
  buffer_.clear();
}

void Console::flush_if_terminal() {
  if (host::stdout_is_terminal()) flush();
}

void Console::error(std::string_view text) {
  flush();
  host::write_stderr(text.data(), text.size());
}

void Console::end_line_at_terminal() {
  if (host::stdout_is_terminal() && last_ != '\n') write("\r\n");
}

std::string directory_arg_to_host(std::string_view arg) {
  if (arg.find('/') != std::string_view::npos) return std::string(arg);
  return dos_path_to_host(arg);
}

int64_t local_to_time(std::tm& local) { return host::local_to_time(local); }

namespace {

ZoneSetting zone_of_environment() {
  const char* zone = std::getenv("TZ");
  return zone == nullptr ? ZoneSetting{} : ZoneSetting{true, zone};
}

// The zone use_zone last put in force, and the process's own setting it took the place of.
struct ZoneInForce {
  ZoneSetting zone;
  bool current = false;  // `zone` is known to be in force (forget_zone_in_force clears it)
  bool ours = false;     // TZ was set by use_zone, in place of `displaced`
  ZoneSetting displaced;
};

ZoneInForce& zone_in_force() {
  static ZoneInForce state;
  return state;
}

}  // namespace

ZoneSetting host_zone_setting() {
  const ZoneInForce& in_force = zone_in_force();
  const ZoneSetting environment = zone_of_environment();
  // TZ as use_zone left it is a value's zone, not the process's own.
  if (in_force.ours && environment == in_force.zone) return in_force.displaced;
  return environment;
}

void use_zone(const ZoneSetting& zone) {
  ZoneInForce& in_force = zone_in_force();
  if (in_force.current && in_force.zone == zone) return;
  const ZoneSetting environment = zone_of_environment();
  if (!(in_force.ours && environment == in_force.zone)) in_force.displaced = environment;
  host::put_zone(zone);
  in_force.zone = zone;
  in_force.current = true;
  in_force.ours = true;
}

void forget_zone_in_force() { zone_in_force().current = false; }

int32_t clock_now() {
  const uint64_t seconds = static_cast<uint64_t>(std::time(nullptr));
  return static_cast<int32_t>(static_cast<uint32_t>(seconds));
}

}  // namespace conv
