// What the core unit tests share beyond tests/support: running code with another current
// directory or with standard input read from a file, capturing the buffered console, and runs
// of the ETX fill byte. Scratch directories and whole-file reads and writes are
// support::ScratchDir and support/files.h.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "convcore/driver.h"
#include "convcore/platform.h"
#include "convcore/profile.h"

namespace unit {

// Changes into a directory for the life of the object.
class CwdGuard {
 public:
  explicit CwdGuard(const std::string& dir);
  ~CwdGuard();
  CwdGuard(const CwdGuard&) = delete;
  CwdGuard& operator=(const CwdGuard&) = delete;

 private:
  std::filesystem::path saved_;
};

// TZ set for the life of the object; the old value (or none) is put back.
class TimeZone {
 public:
  explicit TimeZone(const char* zone);
  ~TimeZone();
  TimeZone(const TimeZone&) = delete;
  TimeZone& operator=(const TimeZone&) = delete;

 private:
  std::optional<std::string> saved_;
};


// Standard input read from a file for the life of the object.
class StdinFrom {
 public:
  explicit StdinFrom(const std::string& path);
  ~StdinFrom();
  StdinFrom(const StdinFrom&) = delete;
  StdinFrom& operator=(const StdinFrom&) = delete;

 private:
  int saved_;
};

// Console output of an action (a run flushes its console before it returns).
template <typename F>
std::string console_of(F&& action) {
  std::fflush(stdout);
  testing::internal::CaptureStdout();
  action();
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

// The moment the in-process runs go by, whatever the system clock says: 1 July 2026, 12:00 UTC.
inline constexpr int32_t kTestNow = 1782907200;

// What an in-process run takes from its caller: the clock at `now`, a console of the run's own.
inline conv::RunHost host_at(int32_t now = kTestNow) {
  conv::RunHost host;
  host.clock = conv::RunClock{now, false};
  return host;
}

// `n` ETX (0x03) bytes, the fill of a USER.DAT slot.
std::string etx(std::size_t n);

// The profile of the made-up converter TESTPROG that the driver's tests run: short configuration
// layout, count file USERS.DAT of 100-byte records.
conv::ConverterProfile test_profile();

}  // namespace unit
