#include "unit/unit_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>

#include "convcore/formatters.h"

namespace unit {

CwdGuard::CwdGuard(const std::string& dir) : saved_(std::filesystem::current_path()) {
  std::filesystem::current_path(dir);
}

CwdGuard::~CwdGuard() { std::filesystem::current_path(saved_); }

TimeZone::TimeZone(const char* zone) {
  if (const char* old = std::getenv("TZ")) saved_ = old;
  ::setenv("TZ", zone, 1);
  ::tzset();
  conv::local_zone_changed();
}

TimeZone::~TimeZone() {
  if (saved_) {
    ::setenv("TZ", saved_->c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
  conv::local_zone_changed();
}

StdinFrom::StdinFrom(const std::string& path) : saved_(::dup(STDIN_FILENO)) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0 || saved_ < 0) std::abort();
  ::dup2(fd, STDIN_FILENO);
  ::close(fd);
}

StdinFrom::~StdinFrom() {
  ::dup2(saved_, STDIN_FILENO);
  ::close(saved_);
}

std::string etx(std::size_t n) { return std::string(n, '\x03'); }

}  // namespace unit
