#include "convcore/run_output.h"

#include <algorithm>
#include <array>

namespace conv {

namespace {

void (*g_step_hook)(const char* step) = nullptr;

void step(const char* name) {
  if (g_step_hook != nullptr) g_step_hook(name);
}

bool is_temp_name(std::string_view entry, std::string_view file_name) {
  return entry.size() > file_name.size() + kTempSuffix.size() && entry.starts_with(file_name) &&
         entry.substr(file_name.size()).starts_with(kTempSuffix);
}

// The old file of `stream` among the directory's entries: the exact spelling first, then any
// spelling that matches without regard to case.
std::string old_file(const std::vector<std::string>& entries, const std::string& directory,
                     std::string_view file_name) {
  for (const std::string& entry : entries) {
    if (entry == file_name) return directory + entry;
  }
  for (const std::string& entry : entries) {
    if (same_dos_name(entry, file_name)) return directory + entry;
  }
  return {};
}

bool is_directory_path(const std::string& path) {
  FileHandle file = open_read_only(path);
  const bool directory = file.is_open() && is_directory(file);
  close_file(file);
  return directory;
}

bool flush(OutputStream& stream) {
  const bool written = write_bytes(stream.temp, stream.buffer);
  stream.buffer.clear();
  return written;
}

// Makes the temporary file; an old file that is a directory cannot be replaced, so it counts as
// a file that cannot be opened.
bool open_temp(OutputStream& stream, const std::string& directory) {
  if (!stream.old_path.empty() && is_directory_path(stream.old_path)) return false;
  stream.temp = create_temp_file(directory, std::string(stream.name) + std::string(kTempSuffix),
                                 stream.temp_path);
  if (!stream.temp.is_open()) return false;
  stream.buffer.reserve(kOutputBufferSize + kUserRecordSize);
  return true;
}

WriteResult add_bytes(OutputStream& stream, const std::string& directory,
                      std::span<const uint8_t> bytes) {
  if (stream.failure != WriteResult::ok) return stream.failure;
  if (!stream.temp.is_open() && !open_temp(stream, directory)) {
    stream.failure = WriteResult::open_failed;
    return stream.failure;
  }
  stream.buffer.insert(stream.buffer.end(), bytes.begin(), bytes.end());
  stream.length += bytes.size();
  if (stream.buffer.size() >= kOutputBufferSize && !flush(stream)) {
    stream.failure = WriteResult::write_failed;
  }
  return stream.failure;
}

// The old file's bytes beyond the new ones, appended: the tail that outlives a shorter run.
bool append_old_tail(OutputStream& stream) {
  if (stream.old_path.empty()) return true;
  FileHandle old = open_read_only(stream.old_path);
  if (!old.is_open()) return false;
  const int64_t size = file_size(old);
  bool copied = size >= 0;
  std::array<uint8_t, 16 * 1024> chunk;
  for (uint64_t at = stream.length; copied && at < static_cast<uint64_t>(size);) {
    const uint64_t left = static_cast<uint64_t>(size) - at;
    const std::size_t want = left < chunk.size() ? static_cast<std::size_t>(left) : chunk.size();
    const std::size_t got = read_at(old, at, std::span<uint8_t>(chunk.data(), want));
    copied = got == want && write_bytes(stream.temp, std::span<const uint8_t>(chunk.data(), got));
    at += got;
  }
  close_file(old);
  return copied;
}

// Everything written, flushed to the disk and closed.
bool complete(OutputStream& stream, bool keeps_old) {
  bool done = flush(stream);
  done = done && (!keeps_old || append_old_tail(stream));
  done = done && sync_file(stream.temp);
  return close_file(stream.temp) && done;
}

void discard(OutputStream& stream) {
  close_file(stream.temp);
  if (!stream.temp_path.empty()) remove_file(stream.temp_path);
  stream.temp_path.clear();
  stream.buffer.clear();
}

// Old output under another letter case (user.dat) gives way to the new file's spelling. Where
// the host matches names without regard to case the new file took its place, and the directory
// lists one spelling only: nothing is removed then.
void remove_other_spellings(const std::string& directory, const std::vector<const char*>& names) {
  if (names.empty()) return;
  const std::vector<std::string> entries = directory_names(directory);
  for (const char* name : names) {
    if (std::find(entries.begin(), entries.end(), name) == entries.end()) continue;
    for (const std::string& entry : entries) {
      if (entry != name && same_dos_name(entry, name)) remove_file(directory + entry);
    }
  }
}

bool blocks_replacement(WriteResult result) {
  // A NAME.DAT of a bad length is kept by rule and does not stop USER.DAT.
  return result == WriteResult::open_failed || result == WriteResult::write_failed;
}

}  // namespace

RunOutput::~RunOutput() {
  discard(user_dat);
  discard(name_dat);
}

void set_output_step_hook(void (*hook)(const char* step)) { g_step_hook = hook; }

void start_output(RunOutput& output, const std::string& host_directory, bool keeps_old) {
  output.keeps_old = keeps_old;
  output.directory = directory_of(resolve_host_path(host_directory + kUserDatName));
  const std::vector<std::string> entries = directory_names(output.directory);
  for (const std::string& entry : entries) {
    if (is_temp_name(entry, kUserDatName) || is_temp_name(entry, kNameDatName)) {
      remove_file(output.directory + entry);
    }
  }
  output.user_dat.name = kUserDatName;
  output.name_dat.name = kNameDatName;
  for (OutputStream* stream : {&output.user_dat, &output.name_dat}) {
    stream->target = output.directory + stream->name;
    stream->old_path = old_file(entries, output.directory, stream->name);
  }
  if (keeps_old && !output.name_dat.old_path.empty()) {
    FileHandle old = open_read_only(output.name_dat.old_path);
    const int64_t size = old.is_open() && !is_directory(old) ? file_size(old) : 0;
    close_file(old);
    if (size > 0 && size % static_cast<int64_t>(kNameEntrySize) != 0) {
      output.name_dat.failure = WriteResult::length_bad;
    }
  }
}

WriteResult add_user_record(RunOutput& output, std::span<const uint8_t> image) {
  return add_bytes(output.user_dat, output.directory, image);
}

WriteResult add_name_entry(RunOutput& output, std::string_view name) {
  return add_bytes(output.name_dat, output.directory, name_entry(name));
}

OutputEnd finish_output(RunOutput& output) {
  OutputEnd end;
  OutputStream* const streams[] = {&output.name_dat, &output.user_dat};
  WriteResult* const results[] = {&end.name_dat, &end.user_dat};
  bool blocked = false;
  bool any_record = false;
  for (const OutputStream* stream : streams) {
    blocked = blocked || blocks_replacement(stream->failure);
    any_record = any_record || stream->temp.is_open();
  }
  if (!blocked && !any_record) {
    // No record written: as the old files would have been deleted, they are removed.
    if (!output.keeps_old) {
      for (const OutputStream* stream : streams) {
        if (!stream->old_path.empty()) remove_file(stream->old_path);
      }
      sync_directory(output.directory);
    }
    return end;
  }
  for (std::size_t k = 0; k < 2 && !blocked; ++k) {
    OutputStream& stream = *streams[k];
    if (!stream.temp.is_open()) continue;
    if (!complete(stream, output.keeps_old)) {
      *results[k] = WriteResult::write_failed;
      blocked = true;
    }
  }
  if (blocked) {
    for (OutputStream* stream : streams) discard(*stream);
    return end;
  }
  step("synced");
  // A file another program holds open cannot be replaced on Windows: neither file is, so that
  // the old pair stays together.
  for (std::size_t k = 0; k < 2; ++k) {
    OutputStream& stream = *streams[k];
    if (stream.temp_path.empty() || !held_open_elsewhere(stream.target)) continue;
    *results[k] = WriteResult::write_failed;
    end.in_use = stream.name;
    for (OutputStream* other : streams) discard(*other);
    return end;
  }
  std::vector<const char*> replaced;
  for (std::size_t k = 0; k < 2; ++k) {
    OutputStream& stream = *streams[k];
    if (stream.temp_path.empty()) continue;
    if (!replace_file(stream.temp_path, stream.target)) {
      *results[k] = WriteResult::write_failed;
      if (last_file_error() == FileError::in_use && replaced.empty()) end.in_use = stream.name;
      for (OutputStream* other : streams) discard(*other);
      return end;
    }
    stream.temp_path.clear();
    replaced.push_back(stream.name);
    step(&stream == &output.name_dat ? "name_replaced" : "replaced");
  }
  remove_other_spellings(output.directory, replaced);
  // Best effort: some network file systems cannot sync a directory, and the files are in place.
  sync_directory(output.directory);
  return end;
}

}  // namespace conv
