// FLOOR: the one-pass floor of a conversion of N users, the least a run that touches its files
// once must do. It reads each source file once, in order, through a 64 KiB buffer; writes the
// N records of USER.DAT and the N entries of NAME.DAT once, through buffers, into temporary files;
// flushes both to the disk, renames them over USER.DAT and NAME.DAT and syncs the directory; and
// writes the counter of every user to standard output through a buffer. It converts nothing.
// The benchmark times every converter against it.
//
// Usage: FLOOR <users> <source file>...   (writes USER.DAT and NAME.DAT here)
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Bytes gathered and handed to the file a buffer at a time.
struct Output {
  int fd = -1;
  std::string buffer;
  bool ok = true;
  void add(const char* data, std::size_t size) {
    buffer.append(data, size);
    if (buffer.size() >= kBufferSize) flush();
  }
  void flush() {
    ok = write_all(fd, buffer.data(), buffer.size()) && ok;
    buffer.clear();
  }
};

bool read_once(const char* path) {
  const int in = ::open(path, O_RDONLY);
  if (in < 0) return false;
  std::vector<char> buffer(kBufferSize);
  ssize_t n = 0;
  while ((n = ::read(in, buffer.data(), buffer.size())) > 0) {
  }
  ::close(in);
  return n == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: FLOOR <users> <source file>...\n");
    return 2;
  }
  const long users = std::strtol(argv[1], nullptr, 10);
  if (users < 0) {
    std::fprintf(stderr, "FLOOR: the number of users must not be negative\n");
    return 2;
  }
  for (int source = 2; source < argc; ++source) {
    if (!read_once(argv[source])) return 1;
  }

  Output console, user, name;
  console.fd = STDOUT_FILENO;
  user.fd = ::open("USER.DAT.tmp-floor", O_WRONLY | O_CREAT | O_TRUNC, 0666);
  name.fd = ::open("NAME.DAT.tmp-floor", O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (user.fd < 0 || name.fd < 0) return 1;
  char record[834];
  char entry[27];
  std::memset(record, 3, sizeof record);
  std::memset(entry, 3, sizeof entry);
  for (long i = 0; i < users; ++i) {
    char counter[16];
    const int shown = std::snprintf(counter, sizeof counter, "\b\b\b\b%4.4ld", i + 1);
    console.add(counter, static_cast<std::size_t>(shown));
    user.add(record, sizeof record);
    name.add(entry, sizeof entry);
  }
  for (Output* output : {&console, &user, &name}) output->flush();
  if (!user.ok || !name.ok || !console.ok) return 1;
  if (::fsync(user.fd) != 0 || ::fsync(name.fd) != 0) return 1;
  if (::close(user.fd) != 0 || ::close(name.fd) != 0) return 1;
  if (::rename("NAME.DAT.tmp-floor", "NAME.DAT") != 0 || ::rename("USER.DAT.tmp-floor", "USER.DAT") != 0) {
    return 1;
  }
  const int directory = ::open(".", O_RDONLY | O_DIRECTORY);
  if (directory < 0 || ::fsync(directory) != 0) return 1;
  ::close(directory);
  return 0;
}
