// The replacement of the pair, as one step.
//
// The files of the output directory:
//   USER.DAT, NAME.DAT          the live pair
//   USER.BAK, NAME.BAK          the pair the last replacement took the place of (one generation)
//   USER.DAT.tmp-<16 hex>, ...  files being written; <name>.tmp-<random>, 0600, made exclusively
//   USER.RPL                    the marker of a replacement in progress
// A writer holds the directory's lock exclusively from its output check to its end, a reader
// shared (on Windows through the lock file USER.LCK).
//
// A run writes the new files as temporary files and then, in this order:
//   1. completes them: flushes, gives them the old files' mode, owner and group (0600 and, for
//      root, the directory's owner when there are none) and syncs each to the disk;
//   2. when an old file exists, makes the previous pair the .BAK pair: each old file gets the
//      name <name>.BAK (a hard link to a temporary name renamed over the .BAK, or a copy where
//      the file system has no links); the .BAK of a file that has no old one is removed, so the
//      .BAK pair is always one pair;
//   3. writes the marker USER.RPL, made exclusively: one line per file replaced, "<name> <old
//      spelling or -> <temp name>", syncs it and the directory: the backups and the marker are
//      on the disk before anything is replaced (a marker that does not read whole was cut short
//      before that, and is removed without acting on it);
//   4. renames the new NAME.DAT and then the new USER.DAT into place;
//   5. removes old spellings of the names (user.dat), then the marker, and syncs the directory
//      (a journaling file system keeps the order of the renames and the removal).
// Until step 3 the old pair is untouched: a failure or a kill leaves it, and only temporary
// files, which the next writer removes under its lock. From step 3 until the marker is gone the
// marker decides: a failure in steps 4 or 5 undoes the replacement at once, and a kill leaves
// the marker for the next program run in the directory (converter, USERLOAD, USERDUMP), which
// undoes it under the lock before anything else (restore_interrupted_pair): for each file of the
// marker whose temporary file is gone (renamed into place) the .BAK goes back to the old
// spelling, or the new file is removed where there was no old one; then the temporary files,
// then the marker. Each step of the undoing can be repeated, so a kill while undoing is undone
// by the next run too. The new pair counts only once the marker is removed.
#include "convcore/run_output.h"

#include <algorithm>
#include <array>

namespace conv {

namespace {

void step(const RunOutput& output, const char* name) {
  if (output.step_hook != nullptr) output.step_hook(name);
}

bool is_temp_name(std::string_view entry, std::string_view file_name) {
  return entry.size() > file_name.size() + kTempSuffix.size() && entry.starts_with(file_name) &&
         entry.substr(file_name.size()).starts_with(kTempSuffix);
}

std::string temp_prefix(std::string_view file_name) {
  return std::string(file_name) + std::string(kTempSuffix);
}

// The entry of `file_name` among the directory's entries: the exact spelling first, then any
// spelling that matches without regard to case; "" when there is none.
std::string entry_of(const std::vector<std::string>& entries, std::string_view file_name) {
  for (const std::string& entry : entries) {
    if (entry == file_name) return entry;
  }
  for (const std::string& entry : entries) {
    if (same_dos_name(entry, file_name)) return entry;
  }
  return {};
}

bool listed(const std::vector<std::string>& entries, std::string_view name) {
  return std::find(entries.begin(), entries.end(), name) != entries.end();
}

const char* backup_name(std::string_view file_name) {
  return file_name == kUserDatName ? kUserBakName : kNameBakName;
}

// What the host said of the last failed call, for the operator.
std::string host_reason() {
  const FileFailure failure = last_file_failure();
  if (failure.kind == FileError::disk_full) return "the disk is full";
  if (failure.kind != FileError::none && !failure.text.empty()) return failure.text;
  return "the host reported an error";
}

std::string main_files_in(const std::string& directory) {
  return std::string(kUserDatName) + " and " + kNameDatName + " " + in_directory(directory);
}

// Hands the buffer to the host; `all` starts the writing to the disk of whatever it holds that
// is not yet on its way, otherwise only of whole chunks.
bool flush(OutputStream& stream, bool all) {
  const bool written = write_bytes(stream.temp, stream.buffer);
  stream.buffer.clear();
  const uint64_t waiting = stream.length - stream.writeback_from;
  if (written && waiting > 0 && (all || waiting >= kWritebackChunk)) {
    begin_writeback(stream.temp, stream.writeback_from, waiting);
    stream.writeback_from = stream.length;
  }
  return written;
}

bool open_temp(OutputStream& stream, const std::string& directory) {
  stream.temp = create_temp_file(directory, temp_prefix(stream.name), stream.temp_path);
  if (!stream.temp.is_open()) return false;
  stream.buffer.reserve(kOutputBufferSize + kUserRecordSize);
  return true;
}

void note_failure(RunOutput& output, const std::string& what) {
  if (output.failure_reason.empty()) output.failure_reason = what;
}

WriteResult add_bytes(RunOutput& output, OutputStream& stream, std::span<const uint8_t> bytes) {
  if (stream.failure != WriteResult::ok) return stream.failure;
  clear_file_error();
  if (!stream.temp.is_open() && !open_temp(stream, output.directory)) {
    stream.failure = WriteResult::open_failed;
    note_failure(output, last_file_error() == FileError::name_taken ? "no unused temporary name was found in " +
                                               std::to_string(kTempNameAttempts) + " tries"
                                         : "its temporary file cannot be made: " + host_reason());
    return stream.failure;
  }
  stream.buffer.insert(stream.buffer.end(), bytes.begin(), bytes.end());
  stream.length += bytes.size();
  if (stream.buffer.size() >= kOutputBufferSize && !flush(stream, false)) {
    stream.failure = WriteResult::write_failed;
    note_failure(output, host_reason());
  }
  return stream.failure;
}

// Copies the open file `from` from `offset` to its end onto the end of `to`.
bool copy_rest(FileHandle from, uint64_t offset, FileHandle to) {
  const int64_t size = file_size(from);
  bool copied = size >= 0;
  std::array<uint8_t, 16 * 1024> chunk;
  for (uint64_t at = offset; copied && at < static_cast<uint64_t>(size);) {
    const uint64_t left = static_cast<uint64_t>(size) - at;
    const std::size_t want = left < chunk.size() ? static_cast<std::size_t>(left) : chunk.size();
    const std::size_t got = read_at(from, at, std::span<uint8_t>(chunk.data(), want));
    copied = got == want && write_bytes(to, std::span<const uint8_t>(chunk.data(), got));
    at += got;
  }
  return copied;
}

// A file whose bytes are all with the host given its access, synced to the disk and closed.
bool complete(OutputStream& stream, const std::string& directory) {
  // Best effort beyond the host's rules: the file is owner-only until then.
  if (stream.old_path.empty() || !copy_access(stream.temp, stream.old_path)) {
    set_private_access(stream.temp, directory);
  }
  const bool done = sync_file(stream.temp);
  return close_file(stream.temp) && done;
}

void discard(OutputStream& stream) {
  close_file(stream.temp);
  if (!stream.temp_path.empty()) remove_file(stream.temp_path);
  stream.temp_path.clear();
  stream.buffer.clear();
}

// Puts a file with the bytes, mode and owner of `from` at `to` in one step: a hard link under
// a temporary name, or a copy where the file system has none, renamed over `to`.
bool place_copy(const std::string& directory, const std::string& from, std::string_view to_name) {
  const std::string to = directory + std::string(to_name);
  std::string temp = directory + temp_prefix(to_name) + random_name_part();
  if (!link_file(from, temp)) {
    FileHandle source = open_read_only(from);
    FileHandle copy = source.is_open() ? create_temp_file(directory, temp_prefix(to_name), temp)
                                       : FileHandle{};
    bool copied = copy.is_open() && copy_rest(source, 0, copy);
    if (copied && !copy_access(copy, from)) set_private_access(copy, directory);
    copied = copied && sync_file(copy);
    copied = close_file(copy) && copied;
    close_file(source);
    if (!copied) {
      const FileFailure reason = last_file_failure();
      if (!temp.empty()) remove_file(temp);
      restore_file_failure(reason);
      return false;
    }
  }
  const bool placed = replace_file(temp, to);
  const FileFailure reason = last_file_failure();
  // Also after success: where `from` and `to` were one file already, the rename did nothing.
  remove_file(temp);
  restore_file_failure(reason);
  return placed;
}

// One file of a replacement, as the marker names it.
struct MarkedFile {
  std::string name;      // USER.DAT or NAME.DAT
  std::string old_name;  // the old file's spelling; "" where there was none
  std::string temp_name;
};

std::string marker_text(const std::vector<MarkedFile>& files) {
  std::string text;
  for (const MarkedFile& file : files) {
    text += file.name + " " + (file.old_name.empty() ? "-" : file.old_name) + " " + file.temp_name + "\n";
  }
  return text;
}

bool plain_entry(const std::string& name) {
  return !name.empty() && name.find_first_of("/\\: ") == std::string::npos && name != "." &&
         name != "..";
}

// The marker's lines, each checked to name only the pair's own files, so that a marker planted
// by another account cannot make a program remove or replace any other file.
bool parse_marker(std::string_view text, std::vector<MarkedFile>& files) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) return false;
    const std::string line(text.substr(0, end));
    text.remove_prefix(end + 1);
    const std::size_t first = line.find(' ');
    const std::size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
    if (second == std::string::npos) return false;
    MarkedFile file{line.substr(0, first), line.substr(first + 1, second - first - 1),
                    line.substr(second + 1)};
    if (file.old_name == "-") file.old_name.clear();
    const bool sound = (file.name == kUserDatName || file.name == kNameDatName) &&
                       (file.old_name.empty() || (plain_entry(file.old_name) &&
                                                  same_dos_name(file.old_name, file.name))) &&
                       plain_entry(file.temp_name) && is_temp_name(file.temp_name, file.name);
    if (!sound) return false;
    files.push_back(std::move(file));
  }
  return !files.empty() && files.size() <= 2;
}

// The marker is made where it stays (a marker cut short by a kill was never synced, so no
// rename followed it: the next run removes it and finds the old pair in place).
bool write_marker(const std::string& directory, const std::vector<MarkedFile>& files) {
  FileHandle marker = create_new_file(directory + kIntentName);
  if (!marker.is_open()) return false;
  const std::string text = marker_text(files);
  bool written = write_bytes(marker, std::span<const uint8_t>(
                                         reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  written = written && sync_file(marker);
  return close_file(marker) && written;
}

// Old output under another letter case (user.dat) gives way to the new file's spelling. Where
// the host matches names without regard to case the new file took its place, and the directory
// lists one spelling only: nothing is removed then.
void remove_other_spellings(const std::string& directory, const std::vector<MarkedFile>& files) {
  const std::vector<std::string> entries = directory_names(directory);
  for (const MarkedFile& file : files) {
    if (!listed(entries, file.name)) continue;
    for (const std::string& entry : entries) {
      if (entry != file.name && same_dos_name(entry, file.name)) remove_file(directory + entry);
    }
  }
}

// Undoes the replacement the marker describes (see the top of the file). True when the old
// pair is back and the marker gone.
bool undo_replacement(const std::string& directory, const std::vector<MarkedFile>& files) {
  bool restored = true;
  for (const MarkedFile& file : files) {
    const std::vector<std::string> entries = directory_names(directory);
    if (listed(entries, file.temp_name)) continue;  // not renamed: the old file is in place
    const char* backup = backup_name(file.name);
    if (file.old_name.empty()) {
      restored = remove_file(directory + file.name) && restored;
      continue;
    }
    if (listed(entries, backup)) {
      restored = replace_file(directory + backup, directory + file.old_name) && restored;
    }
    // The backup gone: put back by an earlier undoing that was itself interrupted.
    const std::vector<std::string> now = directory_names(directory);
    if (file.old_name != file.name && listed(now, file.old_name) && listed(now, file.name)) {
      restored = remove_file(directory + file.name) && restored;
    }
  }
  if (!restored) return false;
  for (const MarkedFile& file : files) remove_file(directory + file.temp_name);
  sync_directory(directory);
  const bool unmarked = remove_file(directory + kIntentName);
  sync_directory(directory);
  return unmarked;
}

bool blocks_replacement(WriteResult result) {
  // A NAME.DAT of a bad length is kept by rule and does not stop USER.DAT.
  return result == WriteResult::open_failed || result == WriteResult::write_failed;
}

// Removes what an earlier run left: temporary files of every name the replacement makes.
void remove_leftovers(const std::string& directory) {
  for (const std::string& entry : directory_names(directory)) {
    for (const char* name : {kUserDatName, kNameDatName, kUserBakName, kNameBakName, kIntentName}) {
      if (is_temp_name(entry, name)) remove_file(directory + entry);
    }
  }
}

std::string busy_note(const std::string& directory) {
  return "another conversion is writing " + (directory.empty() ? std::string("./") : directory) +
         "; nothing was changed. Run again when it has ended.";
}

// Takes the lock and puts back an interrupted pair.
OutputAccess enter_directory(const std::string& directory, bool exclusive, DirectoryLock& held) {
  OutputAccess access;
  held.directory = directory;
  FileHandle& lock = held.file;
  switch (lock_directory(directory, exclusive, lock)) {
    case LockResult::locked:
      break;
    case LockResult::busy:
      return {false, busy_note(directory)};
    case LockResult::unavailable:
      // A writer needs the lock; a reader of a directory it may not write goes on without it.
      if (exclusive) {
        return {false, "the output directory cannot be locked: " + host_reason() +
                           "; nothing was changed"};
      }
      break;
  }
  bool ok = true;
  if (exclusive || !lock.is_open()) {
    access.note = restore_interrupted_pair(directory, ok);
  } else if (file_kind(directory + kIntentName) != FileKind::missing) {
    // A reader that finds a marker under its shared lock: no writer is at work, so the marker is
    // a killed run's. The exclusive lock is taken for the undoing, then the shared one again.
    close_file(lock);
    DirectoryLock writer;
    writer.directory = directory;
    if (lock_directory(directory, true, writer.file) != LockResult::locked) return {false, busy_note(directory)};
    access.note = restore_interrupted_pair(directory, ok);
    close_file(writer.file);
    if (lock_directory(directory, false, lock) == LockResult::busy) return {false, busy_note(directory)};
  }
  access.ok = ok;
  return access;
}

}  // namespace

std::string in_directory(const std::string& directory) {
  return directory.empty() ? std::string("in the current directory") : "in " + directory;
}

RunOutput::~RunOutput() {
  discard(user_dat);
  discard(name_dat);
}


std::string restore_interrupted_pair(const std::string& directory, bool& ok) {
  ok = true;
  const std::string marker_path = directory + kIntentName;
  const FileKind kind = file_kind(marker_path);
  if (kind == FileKind::missing) return {};
  std::vector<MarkedFile> files;
  bool sound = false;
  if (kind == FileKind::regular) {
    FileHandle marker = open_read_only(marker_path);
    std::vector<uint8_t> bytes(4096);
    const std::size_t got = marker.is_open() ? read_at(marker, 0, bytes) : 0;
    close_file(marker);
    sound = got > 0 && got < bytes.size() &&
            parse_marker(std::string_view(reinterpret_cast<const char*>(bytes.data()), got), files);
  }
  if (!sound) {
    // Not a marker this suite finished writing: written and synced before any rename, a marker
    // cut short means that nothing was replaced. Its content is never acted on.
    if (kind == FileKind::regular && remove_file(marker_path)) {
      sync_directory(directory);
      return "an unfinished replacement marker " + marker_path +
             " was removed; the pair was not touched.";
    }
    ok = false;
    return marker_path + " is not a replacement marker and cannot be removed; nothing was "
           "changed. Remove it, then check the pair (USERDUMP --check).";
  }
  if (!undo_replacement(directory, files)) {
    ok = false;
    return "a replacement of " + main_files_in(directory) +
           " was interrupted, and the earlier pair could not be put back: " + host_reason() +
           ". Nothing else was changed; the next run there tries again (" + kUserBakName + " and " +
           kNameBakName + " hold the earlier pair).";
  }
  return "a replacement of " + main_files_in(directory) +
         " was interrupted; the earlier pair has been put back.";
}

OutputAccess lock_output(RunOutput& output, const std::string& host_directory) {
  output.directory = directory_of(resolve_host_path(host_directory + kUserDatName));
  output.user_dat.name = kUserDatName;
  output.name_dat.name = kNameDatName;
  for (OutputStream* stream : {&output.user_dat, &output.name_dat}) stream->target = output.directory + stream->name;
  OutputAccess access = enter_directory(output.directory, true, output.lock);
  if (!access.ok) {
    // Nothing can be written: every record reports it, should a caller go on.
    output.user_dat.failure = output.name_dat.failure = WriteResult::open_failed;
    return access;
  }
  remove_leftovers(output.directory);
  const std::vector<std::string> entries = directory_names(output.directory);
  for (OutputStream* stream : {&output.user_dat, &output.name_dat}) {
    const std::string entry = entry_of(entries, stream->name);
    stream->old_path = entry.empty() ? std::string() : output.directory + entry;
    if (access.ok && !entry.empty() && file_kind(stream->old_path) != FileKind::regular) {
      access.note += (access.note.empty() ? "" : "\n") + stream->old_path +
                     " is not a regular file (a directory, FIFO, device or socket) and cannot be "
                     "replaced; nothing was changed";
      access.ok = false;
    }
  }
  if (!access.ok) {
    output.user_dat.failure = output.name_dat.failure = WriteResult::open_failed;
    return access;
  }
  return access;
}

OutputAccess start_output(RunOutput& output, const std::string& host_directory) {
  if (output.lock.file.is_open()) return {};
  return lock_output(output, host_directory);
}

OutputAccess lock_for_reading(DirectoryLock& lock, const std::string& host_directory) {
  return enter_directory(directory_of(resolve_host_path(host_directory + kUserDatName)), false, lock);
}

WriteResult add_user_record(RunOutput& output, std::span<const uint8_t> image) {
  return add_bytes(output, output.user_dat, image);
}

WriteResult add_name_entry(RunOutput& output, std::string_view name) {
  return add_bytes(output, output.name_dat, name_entry(name));
}

OutputEnd finish_output(RunOutput& output) {
  OutputEnd end;
  const std::string& directory = output.directory;
  OutputStream* const streams[] = {&output.name_dat, &output.user_dat};
  WriteResult* const results[] = {&end.name_dat, &end.user_dat};
  bool blocked = false;
  bool any_record = false;
  for (const OutputStream* stream : streams) {
    blocked = blocked || blocks_replacement(stream->failure);
    any_record = any_record || stream->temp.is_open();
  }
  const std::string kept = "; nothing was replaced: the old " + main_files_in(directory) + " are kept.";
  if (!blocked && !any_record) {
    // A pair without a single account is no user base: the old one stays as it is.
    end.nothing_written = true;
    return end;
  }
  auto fail = [&](std::size_t k, const std::string& what) {
    *results[k] = WriteResult::write_failed;
    for (OutputStream* other : streams) discard(*other);
    end.note = std::string(streams[k]->name) + " could not be completed (" + what + ")" + kept;
    return end;
  };
  if (blocked) {
    for (OutputStream* stream : streams) discard(*stream);
    return end;
  }
  // Both files' last bytes go to the host and on their way to the disk before either is synced,
  // so that the disk writes them together.
  for (std::size_t k = 0; k < 2; ++k) {
    if (!streams[k]->temp.is_open()) continue;
    clear_file_error();
    if (!flush(*streams[k], true)) return fail(k, "writing to the disk: " + host_reason());
  }
  std::vector<MarkedFile> files;
  for (std::size_t k = 0; k < 2; ++k) {
    OutputStream& stream = *streams[k];
    if (!stream.temp.is_open()) continue;
    clear_file_error();
    if (!complete(stream, directory)) return fail(k, "writing to the disk: " + host_reason());
    const std::string old_entry =
        stream.old_path.empty() ? std::string() : stream.old_path.substr(directory.size());
    files.push_back({stream.name, old_entry, stream.temp_path.substr(directory.size())});
  }
  step(output, "synced");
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

  // The previous pair becomes the .BAK pair.
  const bool any_old = std::any_of(files.begin(), files.end(),
                                   [](const MarkedFile& file) { return !file.old_name.empty(); });
  for (std::size_t k = 0; k < files.size() && any_old; ++k) {
    const MarkedFile& file = files[k];
    clear_file_error();
    const bool backed_up = file.old_name.empty() ? remove_file(directory + backup_name(file.name))
                                                 : place_copy(directory, directory + file.old_name,
                                                              backup_name(file.name));
    if (!backed_up) {
      const std::size_t stream = file.name == kNameDatName ? 0 : 1;
      return fail(stream, std::string("making ") + backup_name(file.name) + ": " + host_reason());
    }
  }
  step(output, "backed_up");

  clear_file_error();
  if (!write_marker(directory, files) || !sync_directory(directory)) {
    const std::string reason = host_reason();
    remove_file(directory + kIntentName);
    return fail(0, std::string("writing ") + kIntentName + ": " + reason);
  }
  step(output, "marked");

  // From here on a failure undoes the replacement.
  std::string failed_step;
  std::size_t failed_stream = 0;
  for (std::size_t k = 0; k < files.size() && failed_step.empty(); ++k) {
    clear_file_error();
    if (!replace_file(directory + files[k].temp_name, directory + files[k].name)) {
      failed_stream = files[k].name == kNameDatName ? 0 : 1;
      if (last_file_error() == FileError::in_use) {
        // Another program opened the file after the check above.
        end.in_use = files[k].name == kUserDatName ? kUserDatName : kNameDatName;
        failed_step = "putting it in place: another program holds it open";
      } else {
        failed_step = "putting it in place: " + host_reason();
      }
      break;
    }
    step(output, files[k].name == kNameDatName ? "name_replaced" : "replaced");
  }
  if (failed_step.empty()) {
    remove_other_spellings(directory, files);
    clear_file_error();
    if (!remove_file(directory + kIntentName)) {
      failed_step = std::string("removing ") + kIntentName + ": " + host_reason();
    }
  }
  // One sync for the renames and the marker's removal: a journal keeps their order.
  if (failed_step.empty()) {
    clear_file_error();
    if (!sync_directory(directory)) failed_step = "syncing the directory: " + host_reason();
  }
  if (!failed_step.empty()) {
    const bool undone = undo_replacement(directory, files);
    for (OutputStream* stream : streams) stream->temp_path.clear();
    *results[failed_stream] = WriteResult::write_failed;
    end.note = std::string(streams[failed_stream]->name) + " could not be completed (" + failed_step + ")" +
               (undone ? "; the old " + main_files_in(directory) + " have been put back."
                       : "; the old pair could not be put back yet: the next run there puts it back.");
    return end;
  }
  for (OutputStream* stream : streams) stream->temp_path.clear();
  end.backed_up = any_old;
  return end;
}

std::string in_use_message(const OutputEnd& end) {
  if (end.in_use == nullptr) return {};
  return std::string(end.in_use) +
         " is in use: another program holds it open (a BBS node, a viewer or editor, a backup program or a "
         "virus scanner), and Windows does not replace a file that is open." +
         (end.note.empty() ? std::string(" The old ") + kUserDatName + " and " + kNameDatName + " are left as they were."
                           : std::string()) +
         " Close that program and run again.\n";
}

}  // namespace conv
