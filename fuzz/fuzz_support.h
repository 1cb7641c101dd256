// What the fuzz targets share: a scratch directory of their own that the process works in, whole
// files in and out of it, and a stop with a message when an invariant breaks (libFuzzer keeps
// the input as a finding).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convcore/source_record.h"

namespace fuzz {

// Creates a fresh directory under $TMPDIR (or /dev/shm, or /tmp) and makes it the working
// directory, once;
// it is removed when the process exits normally.
void enter_scratch_dir();
// Sends standard output (the converters' console) to /dev/null; libFuzzer reports on stderr.
void silence_console();
// Removes every entry of the working directory (it holds only plain files and directories we made).
void clear_scratch_dir();
// The names in the working directory, sorted.
std::vector<std::string> scratch_names();

void write_file(const std::string& name, std::string_view bytes);
std::optional<std::string> read_file(const std::string& name);

// Prints the message and aborts, so that libFuzzer records the input.
[[noreturn]] void fail(const std::string& message);
inline void check(bool ok, const std::string& message) {
  if (!ok) fail(message);
}

// The source files of one reader input: byte 0 picks the converter of the registry (modulo its
// size); the rest is the source file. For a converter with more than one source file, each file
// is preceded by a four-byte little-endian length (cut to what is left); a length with its top
// bit set means that file is absent.
struct SourceFile {
  std::string name;
  std::optional<std::string> bytes;  // nothing: the file is not written
};
std::vector<SourceFile> split_sources(const uint8_t* data, std::size_t size,
                                      const std::vector<const char*>& names);
// The files that are there, held in memory (the bytes stay in `files`).
conv::MemorySource memory_source(const std::vector<SourceFile>& files);
// The inverse, for the seed corpus: the input bytes after the selector byte.
std::string join_sources(const std::vector<SourceFile>& files);

}  // namespace fuzz
