// USER.DAT and NAME.DAT read back: the slots of a stored record, the NAME.DAT entries, the code
// page of the stored texts, and the structural check of the two files. The record layout is the
// one the writer uses (kUserSlots in user_record.h), so a reader sees the slots the writer lays
// out. Every tool that reads or checks the two files goes through here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "convcore/platform.h"
#include "convcore/user_record.h"

namespace conv {

// ---- What kind of value a slot holds

// dec, udec and hex: the slots that hold a number as text.
bool is_number_kind(SlotKind kind);

// flags1 to flags4, exemptions and restrictions: a FlagSet, bit n the letter 'A' + n.
bool is_flag_set_slot(Slot slot);

// last_on, first_on, expire and password_mod: seconds since 1970 UTC, stored (hex) as the
// unsigned 32-bit pattern of a signed number; 0 is "no date".
bool is_time_slot(Slot slot);

// flags3 and flags4: all ETX in every record of the main-and-transfer layout, so empty there
// is no fault (both empty, or both holding a flag set).
bool is_optional_flag_set_slot(Slot slot);

// ---- One slot of a stored record

// The bytes of a field before its ETX fill, and the position of the first byte after the start
// of the fill that is not ETX (a fault: a text is its bytes, then only ETX).
struct SlotContent {
  std::string_view text;
  std::optional<std::size_t> byte_after_fill;
};

// `bytes` must hold layout.offset + layout.width bytes. For a byte slot the content is its one
// byte unless that byte is ETX.
SlotContent slot_content(std::span<const uint8_t> bytes, const SlotLayout& layout);

// A number slot read back: its value, or nothing when the slot is empty or not well formed.
using SlotNumber = std::optional<int64_t>;

// The number a slot's text holds, by the slot's kind, exactly as the writer writes it:
//   dec:  an optional '-', then decimal digits; within the signed 32-bit range;
//   udec: decimal digits; within the unsigned 32-bit range;
//   hex:  lower-case hexadecimal digits; within the unsigned 32-bit range.
// Nothing for an empty text, any other byte, a value out of range or a kind that is not a
// number; `why`, when given, then receives the reason ("empty number (only ETX)", "bad hex digit
// 'G' at position 2", ...).
SlotNumber parse_slot_number(std::string_view text, SlotKind kind, std::string* why = nullptr);

// The number slot `slot` of a record holds; nothing when the slot is empty or damaged (bytes
// after its fill included), when it is no number slot, or when the image is shorter than 834.
SlotNumber slot_number(std::span<const uint8_t> image, Slot slot);

// A time slot read back as the signed seconds it stands for (0: no date); nothing when empty or
// damaged.
std::optional<int32_t> slot_time(std::span<const uint8_t> image, Slot slot);

// ---- The files

// Number of whole 834-byte records of a USER.DAT, and of whole 27-byte entries of a NAME.DAT.
std::size_t whole_records(std::span<const uint8_t> user_dat);
std::size_t whole_entries(std::span<const uint8_t> name_dat);

// Record n of a USER.DAT, n < whole_records.
std::span<const uint8_t> record_image(std::span<const uint8_t> user_dat, std::size_t n);

// Entry n of a NAME.DAT, n < whole_entries: all 27 bytes, and the name it holds, the ETX fill
// at its end removed.
std::span<const uint8_t> entry_bytes(std::span<const uint8_t> name_dat, std::size_t n);
std::string entry_name(std::span<const uint8_t> name_dat, std::size_t n);

// A whole file's bytes in memory (a load USERLOAD made, a test's image), or why there are none.
struct LoadedFile {
  std::string host_path;
  bool loaded = false;
  std::string error;  // when not loaded: "No such file or directory", "it is a directory", ...
  std::vector<uint8_t> bytes;
};

// A file's bytes as the check and the tools read them piece by piece: in memory (a LoadedFile)
// or from an open file, so that a file of any size is read through a small buffer.
struct StoredFile {
  std::string host_path;
  bool loaded = false;  // open (or in memory)
  std::string error;    // when not: "No such file or directory", "it is not a regular file", ...
  uint64_t size = 0;
  std::span<const uint8_t> memory;  // the bytes, when in memory
  FileHandle handle;                // the open file otherwise
};

// Opens a file for reading piece by piece. Only a regular file is opened: a FIFO, a device or
// a directory is refused without being opened (it would block or never end).
StoredFile open_stored_file(const std::string& host_path);
void close_stored_file(StoredFile& file);

// A LoadedFile seen as a StoredFile (nothing is copied).
StoredFile stored_view(const LoadedFile& file);

// Reads into.size() bytes from `offset`; false when the file does not hold them all.
bool read_stored(const StoredFile& file, uint64_t offset, std::span<uint8_t> into);

// ---- The structural check

// One fault, with the file and the place it was found: "USER.DAT record 2, level (offset 497,
// file byte 2165): bad decimal digit 'x' at position 1".
struct Problem {
  std::string text;
};

// The faults of record `record` of a USER.DAT: an all-zero record (never written), line ends
// that are not CR LF, bytes after a slot's ETX fill, number slots that hold no number of their
// kind, flag sets with bits beyond Z, and flags3 / flags4 of which only one is empty. A password
// byte is never quoted in a fault.
void check_user_record(std::span<const uint8_t> image, std::size_t record,
                       std::vector<Problem>& out);

// Every structural fault of the two files: a file that could not be loaded, lengths that are
// not whole records / entries, every record's faults, each NAME.DAT entry's fill and CR LF and
// its name against its record's alias and real name, the counts of the two, and two users
// whose aliases or entries are the same name without regard to case (only one of them could
// log in). No problems means the files are sound.
std::vector<Problem> check_user_files(const LoadedFile& user_dat, const LoadedFile& name_dat);

// The same faults in the same order, each handed to `emit` as it is found; the files are read
// through a small buffer. The names of the first kMaxCheckedLogins records are compared.
inline constexpr std::size_t kMaxCheckedLogins = 9000;
void check_stored_files(const StoredFile& user_dat, const StoredFile& name_dat,
                        void (*emit)(void* context, const Problem& problem), void* context);

// ---- Code page 437, the DOS character set of the stored texts

// The Unicode code point of a byte; bytes below 0x80 are ASCII.
char32_t cp437_to_unicode(uint8_t byte);

// The byte of a code point, or nothing when code page 437 has no such character. The inverse of
// cp437_to_unicode: every byte comes back from its code point.
std::optional<uint8_t> unicode_to_cp437(char32_t code_point);

// Appends a code point to `out` in UTF-8.
void append_utf8(std::string& out, char32_t code_point);

// The bytes as UTF-8 text, each byte taken as a code page 437 character.
std::string cp437_to_utf8(std::string_view bytes);

}  // namespace conv
