/*
 * Guards that change one piece of process-wide state in the constructor and put it back in the
 * destructor: the current directory, TZ or standard input. Guards of one kind that overlap must
 * end in reverse order, or the wrong state is left in force. Two plain helpers build the ETX fill
 * and a converter profile for the tests.
 */
#include "unit/unit_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <string_view>

#include "convcore/formatters.h"

namespace unit {

CwdGuard::CwdGuard(const std::string& dir) : saved_(std::filesystem::current_path()) {
  std::filesystem::current_path(dir);
}

CwdGuard::~CwdGuard() { std::filesystem::current_path(saved_); }

namespace {

#ifdef _WIN32
// An empty value removes the variable.
void set_zone(const char* zone) {
  _putenv_s("TZ", zone);
  _tzset();
}
void unset_zone() {
  _putenv_s("TZ", "");
  _tzset();
}
#else
void set_zone(const char* zone) {
  ::setenv("TZ", zone, 1);
  ::tzset();
}
void unset_zone() {
  ::unsetenv("TZ");
  ::tzset();
}
#endif

}  // namespace

TimeZone::TimeZone(const char* zone) {
  if (const char* old = std::getenv("TZ")) saved_ = old;
  set_zone(zone);
}

TimeZone::~TimeZone() {
  // On POSIX an empty TZ is not the same as an unset one, so the two cases are put back
  // differently.
  if (saved_) {
    set_zone(saved_->c_str());
  } else {
    unset_zone();
  }
}

StdinFrom::StdinFrom(const std::string& path) : saved_(::dup(STDIN_FILENO)) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  // Without both descriptors the test would read the wrong input or could not restore the old one.
  if (fd < 0 || saved_ < 0) std::abort();
  ::dup2(fd, STDIN_FILENO);
  ::close(fd);
}

StdinFrom::~StdinFrom() {
  ::dup2(saved_, STDIN_FILENO);
  ::close(saved_);
}

std::string etx(std::size_t n) { return std::string(n, '\x03'); }

conv::ConverterProfile test_profile() {
  conv::ConverterProfile p;
  p.program_name = "TESTPROG";
  p.title = "Test Converter Title";
  p.config_schema = conv::ConfigSchema::short_form;
  p.count_file_name = "USERS.DAT";
  p.record_size = 100;
  return p;
}

}  // namespace unit
