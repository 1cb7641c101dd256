// FLOOR: the system calls a conversion of N users cannot do without, and nothing else. For each
// user it opens each source file, seeks to the record, reads it and closes the file; opens
// USER.DAT, writes an 834-byte record at its place and closes it; opens NAME.DAT, takes its
// length, writes a 27-byte entry and closes it; and writes the counter to standard output.
// The benchmark times every converter against it.
//
// Usage: FLOOR <users> <record size> <source file>...   (writes USER.DAT and NAME.DAT here)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: FLOOR <users> <record size> <source file>...\n");
    return 2;
  }
  const long users = std::strtol(argv[1], nullptr, 10);
  const long record_size = std::strtol(argv[2], nullptr, 10);
  if (record_size <= 0 || users < 0) {
    std::fprintf(stderr, "FLOOR: record size and users must be positive numbers\n");
    return 2;
  }
  std::vector<char> record(static_cast<std::size_t>(record_size));
  char user[834];
  char name[27];
  std::memset(user, 3, sizeof user);
  std::memset(name, 3, sizeof name);
  for (long i = 0; i < users; ++i) {
    char counter[16];
    const int shown = std::snprintf(counter, sizeof counter, "\b\b\b\b%4.4ld", i + 1);
    if (::write(STDOUT_FILENO, counter, static_cast<std::size_t>(shown)) < 0) return 1;

    for (int source = 3; source < argc; ++source) {
      const int in = ::open(argv[source], O_RDONLY);
      if (in < 0) return 1;
      ::lseek(in, static_cast<off_t>(i) * record_size, SEEK_SET);
      if (::read(in, record.data(), record.size()) < 0) return 1;
      ::close(in);
    }

    const int out = ::open("USER.DAT", O_WRONLY | O_CREAT, 0644);
    if (out < 0 || ::pwrite(out, user, sizeof user, static_cast<off_t>(i) * 834) < 0) return 1;
    ::close(out);

    const int index = ::open("NAME.DAT", O_WRONLY | O_CREAT, 0644);
    struct stat info;
    if (index < 0 || ::fstat(index, &info) != 0) return 1;
    if (::pwrite(index, name, sizeof name, static_cast<off_t>(i) * 27) < 0) return 1;
    ::close(index);
  }
  return 0;
}
