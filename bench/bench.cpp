// BENCH: times every converter on a source of 9000 users against FLOOR, the one-pass floor (read
// each source once, write both outputs once, with the rename). Program and floor run alternately,
// each with Enter piped in and its output to a file; the table gives the median wall times, the
// median of the paired ratios (of wall time, and of processor time), the peak resident memory
// and, where strace is installed, the
// number of open calls of a run at 100 users and at 9000.
//
// Usage: BENCH [--program NAME] [--runs N] [--users N] [--keep]
// --keep leaves the scratch directory with the sources and the last outputs for a closer look.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "convcore/registry.h"
#include "convcore/platform.h"
#include "fixture_builders/bench_sources.h"

namespace {

struct Timing {
  double seconds = 0;
  double cpu_seconds = 0;  // user and system time
  long max_rss_kib = 0;
  bool ok = false;
};

// Runs `path args` in `dir` with "\r" on standard input, standard output to console.txt and
// standard error (the notes some programs leave for the operator) to notes.txt.
Timing run_in(const std::string& dir, const std::string& path, const std::vector<std::string>& args) {
  ::unlink((dir + "/USER.DAT").c_str());
  ::unlink((dir + "/NAME.DAT").c_str());
  int input[2];
  if (::pipe(input) != 0) return {};
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(127);
    const int out = ::open("console.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int notes = ::open("notes.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);  // standard error
    ::dup2(input[0], STDIN_FILENO);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(notes, STDERR_FILENO);
    ::close(input[0]);
    ::close(input[1]);
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(path.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(input[0]);
  if (::write(input[1], "\r", 1) < 0) {
    // The child may already have ended; its status tells.
  }
  ::close(input[1]);
  int status = 0;
  struct rusage usage {};
  if (child < 0 || ::wait4(child, &status, 0, &usage) < 0) return {};
  Timing timing;
  timing.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  timing.max_rss_kib = usage.ru_maxrss;
  timing.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  timing.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return timing;
}

// Builds the source in a child process, so that BENCH itself stays small: a child's peak
// resident memory includes what it inherited at fork.
bool write_source_apart(const std::string& program, const std::string& dir, int users) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(bench::write_source(program, dir, users) ? 0 : 1);
  int status = 0;
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// The strace program on the PATH; "" when there is none.
std::string find_strace() {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string candidate = dirs.substr(start, end - start) + "/strace";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

// The open calls (open, openat, openat2, creat) of one run of `path` in `dir`, counted by strace;
// -1 when the run failed.
long count_opens(const std::string& strace, const std::string& dir, const std::string& path,
                 const std::vector<std::string>& args) {
  const std::string trace = dir + "/opens.trace";
  std::vector<std::string> traced = {"-f", "-qq", "-e", "trace=open,openat,openat2,creat", "-o", trace,
                                     path};
  traced.insert(traced.end(), args.begin(), args.end());
  if (!run_in(dir, strace, traced).ok) return -1;
  std::FILE* file = std::fopen(trace.c_str(), "r");
  if (file == nullptr) return -1;
  long opens = 0;
  char line[4096];
  while (std::fgets(line, sizeof line, file) != nullptr) {
    const std::string text = line;
    if (text.find("open") != std::string::npos || text.find("creat(") != std::string::npos) {
      if (text.find("resumed>") == std::string::npos && text.find("+++") == std::string::npos) ++opens;
    }
  }
  std::fclose(file);
  ::unlink(trace.c_str());
  return opens;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The directory of the built programs: BENCH's own, as an absolute path.
std::string bin_dir() {
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  std::string path = n > 0 ? std::string(self, static_cast<std::size_t>(n)) : std::string("./BENCH");
  return path.substr(0, path.rfind('/'));
}

}  // namespace

int main(int argc, char** argv) {
  std::string only;
  int runs = 7;
  int users = 9000;
  bool keep = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--program" && i + 1 < argc) {
      only = argv[++i];
    } else if (arg == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--users" && i + 1 < argc) {
      users = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--keep") {
      keep = true;
    } else {
      std::fprintf(stderr, "usage: BENCH [--program NAME] [--runs N] [--users N] [--keep]\n");
      return 2;
    }
  }
  const std::string bin = bin_dir();
  char scratch_template[] = "/tmp/bench-XXXXXX";
  const char* scratch = ::mkdtemp(scratch_template);
  if (scratch == nullptr) {
    std::fprintf(stderr, "BENCH: cannot make a scratch directory: %s\n", std::strerror(errno));
    return 1;
  }

  const std::string strace = find_strace();
  constexpr int kFewUsers = 100;
  std::printf("%d users, %d runs each, program and floor alternately; the floor reads each source once\n"
              "and writes both outputs once, with the rename\n\n",
              users, runs);
  const std::string opens_heading = "opens @" + std::to_string(users);
  std::printf("%-8s  %10s  %10s  %8s  %10s  %14s  %12s  %12s\n", "Program", "median (s)", "floor (s)",
              "ratio", "CPU ratio", "peak RSS (KiB)", "opens @100", opens_heading.c_str());
  bool all_ran = true;
  bool any = false;
  double worst_ratio = 0;
  long worst_rss = 0;
  bool opens_constant = true;
  for (const conv::ConverterDescriptor* converter : conv::converters::all_converters()) {
    const std::string program = converter->profile.program_name;
    if (!only.empty() && program != only) continue;
    any = true;
    const std::string dir = std::string(scratch) + "/" + program;
    const std::string few_dir = dir + "-" + std::to_string(kFewUsers);
    ::mkdir(dir.c_str(), 0755);
    ::mkdir(few_dir.c_str(), 0755);
    if (!write_source_apart(program, dir, users) || !write_source_apart(program, few_dir, kFewUsers)) {
      std::printf("%-8s  no source builder\n", program.c_str());
      continue;
    }
    // The floor reads every source file the converter opens, under the name it has on disk.
    std::vector<std::string> floor_args = {std::to_string(users)};
    for (const char* name : converter->source_files) {
      floor_args.push_back(conv::resolve_host_path(dir + "/" + name));
    }
    std::vector<double> program_times, floor_times, ratios, cpu_ratios;
    long program_rss = 0;
    bool ok = true;
    for (int run = 0; run < runs && ok; ++run) {
      const Timing p = run_in(dir, bin + "/" + program, {});
      const Timing f = run_in(dir, bin + "/FLOOR", floor_args);
      ok = p.ok && f.ok;
      program_times.push_back(p.seconds);
      floor_times.push_back(f.seconds);
      ratios.push_back(p.seconds / f.seconds);
      cpu_ratios.push_back(p.cpu_seconds / std::max(f.cpu_seconds, 1e-6));
      program_rss = std::max(program_rss, p.max_rss_kib);
    }
    if (!ok) {
      std::printf("%-8s  a run failed (see %s/console.txt)\n", program.c_str(), dir.c_str());
      all_ran = false;
      continue;
    }
    std::string opens_few = "-", opens_many = "-";
    if (!strace.empty()) {
      const long few = count_opens(strace, few_dir, bin + "/" + program, {});
      const long many = count_opens(strace, dir, bin + "/" + program, {});
      opens_few = std::to_string(few);
      opens_many = std::to_string(many);
      opens_constant = opens_constant && few >= 0 && few == many;
    }
    const double ratio = median(ratios);
    worst_ratio = std::max(worst_ratio, ratio);
    worst_rss = std::max(worst_rss, program_rss);
    std::printf("%-8s  %10.3f  %10.3f  %8.3f  %10.3f  %14ld  %12s  %12s\n", program.c_str(),
                median(program_times), median(floor_times), ratio, median(cpu_ratios), program_rss,
                opens_few.c_str(), opens_many.c_str());
    std::fflush(stdout);
  }
  if (any && all_ran) {
    const std::string opens = strace.empty() ? "not counted (no strace)"
                              : opens_constant ? "the same at 100 users and at " + std::to_string(users)
                                               : "NOT the same at 100 users and at " + std::to_string(users);
    std::printf("\nLargest ratio %.3f (bar 1.5), largest peak RSS %ld KiB (bar 4096), opens %s\n",
                worst_ratio, worst_rss, opens.c_str());
  }
  if (!any) {
    std::fprintf(stderr, "BENCH: no converter named %s\n", only.c_str());
    return 2;
  }
  if (keep || !all_ran) {
    std::printf("\nSources and outputs are in %s\n", scratch);
  } else if (std::system((std::string("rm -rf ") + scratch).c_str()) != 0) {
    return 1;
  }
  return all_ran ? 0 : 1;
}
