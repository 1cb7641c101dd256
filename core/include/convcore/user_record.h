// The working user record and the USER.DAT / NAME.DAT writers.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "convcore/run_config.h"

namespace conv {

struct ConverterProfile;

struct UserRecord {
  std::string alias;
  std::string real_name;
  std::optional<std::string> handle;  // unset: the writer takes the alias
  std::string note;
  std::string computer;
  std::string comment;
  std::string address;
  std::string location;
  std::string zipcode;
  std::string password;
  std::string phone;
  std::string birth_date;
  int32_t last_on = 0;
  int32_t first_on = 0;
  int32_t expire = 0;
  int32_t logons = 0;
  int32_t uploads = 0;
  int32_t downloads = 0;
  uint32_t upload_bytes = 0;
  uint32_t download_bytes = 0;
  uint32_t extra_number1 = 0;
  int32_t extra_number2 = 0;
  int16_t level = 0;
  int16_t rows = 0;
  uint8_t sex = ' ';
  uint32_t misc = 0;
  FlagSet flags1 = 0;
  FlagSet flags2 = 0;
  FlagSet flags3 = 0;
  FlagSet flags4 = 0;
  FlagSet exemptions = 0;
  FlagSet restrictions = 0;
};

void reset_user_record(UserRecord& record, const RunConfig& config);

// Sets alias, real name and handle to one name (the writer cuts each to its slot).
void set_names(UserRecord& record, const std::string& name);

// ---- The 834-byte USER.DAT record, described once for the writer and every reader of it.

inline constexpr std::size_t kUserRecordSize = 834;
inline constexpr std::size_t kNameEntrySize = 27;
inline constexpr std::size_t kNameWidth = 25;
inline constexpr uint8_t kFill = 0x03;  // ETX

enum class SlotKind { text, dec, udec, hex, byte, line_end };

struct SlotLayout {
  const char* name;
  uint16_t offset;
  uint16_t width;
  SlotKind kind;
};

// Every slot and line end in file order; together they cover all 834 bytes.
enum class Slot {
  alias, real_name, handle, eol1,
  note, computer, eol2,
  comment, eol3,
  netmail, eol4,
  address, location, zipcode, eol5,
  password, phone, birth_date, modem, last_on, first_on, expire, password_mod, eol6,
  logons, counter0, counter1, counter2, counter3, counter4,
  counter5, counter6, counter7, counter8, counter9, eol7,
  upload_bytes, uploads, download_bytes, downloads, extra_number1, extra_number2, eol8,
  level, flags1, xfer_level, flags2, exemptions, restrictions, eol9,
  rows, sex, misc, aux_code1, aux_code2, aux_word1, aux_word2, aux_word3, aux_word4,
  option_value, eol10,
  letter_set1, letter_set2, eol11,
  letter_set3, letter_set4, eol12,
  extra_number3, flags3, flags4, aux_text1, eol13,
  aux_text2, eol14,
  count_
};

inline constexpr std::size_t kSlotCount = static_cast<std::size_t>(Slot::count_);
extern const std::array<SlotLayout, kSlotCount> kUserSlots;

inline constexpr const SlotLayout& slot_layout(Slot slot) {
  return kUserSlots[static_cast<std::size_t>(slot)];
}

using UserImage = std::array<uint8_t, kUserRecordSize>;

// Copies the first `width` bytes of `text` to buf[offset..], filling the rest with ETX. A text
// ends at its first ETX byte: what follows one is not written.
void put_fixed(std::span<uint8_t> buf, std::size_t offset, std::size_t width, std::string_view text);

// The slot's stored text, ETX fill removed.
std::string slot_text(std::span<const uint8_t> image, Slot slot);

// Builds the USER.DAT image of the record at `index` (the output writer, run_output.h, stores it).
UserImage build_user_image(int32_t index, const UserRecord& record, const RunConfig& config,
                           const ConverterProfile& profile);

// The 27-byte NAME.DAT entry of a name.
std::array<uint8_t, kNameEntrySize> name_entry(std::string_view name);

// What became of one record or name entry. The output writer (run_output.h) prints nothing;
// the driver prints write_error_text for a failure.
enum class WriteResult {
  ok,
  open_failed,   // the file could not be opened (or made)
  write_failed,  // the bytes could not be written, flushed or put in place
};

inline constexpr const char* kUserDatName = "USER.DAT";
inline constexpr const char* kNameDatName = "NAME.DAT";

// The console message of a failure with `file_name` (kUserDatName or kNameDatName), such as
// "\r\nERROR: Opening USER.DAT file."; empty for ok.
std::string write_error_text(std::string_view file_name, WriteResult result);

}  // namespace conv
