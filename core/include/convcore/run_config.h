// The run-configuration file: one value per line, read into a RunConfig.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace conv {

struct ConverterProfile;
class Console;

// Bit n stands for the letter 'A' + n; only bits 0 to 25 are ever set.
using FlagSet = uint32_t;
inline constexpr FlagSet kAllFlags = 0x3ffffff;

enum class ConfigSchema { standard, main_xfer, short_form };

struct RunConfig {
  int32_t active_limit = 0;  // seconds; 0 means no limit
  int16_t default_main_level = 0;
  int16_t default_xfer_level = 0;
  FlagSet flag_set1 = 0;
  FlagSet flag_set2 = 0;
  FlagSet flag_set3 = 0;
  FlagSet flag_set4 = 0;
  FlagSet default_exemptions = 0;
  FlagSet default_restrictions = 0;
  int16_t option_value = 0;
};

// Width of the leading part of a line that counts, for number and flag lines.
inline constexpr int kNumberWidth = 10;
inline constexpr int kFlagWidth = 40;
inline constexpr int kSecondsPerDay = 86400;
inline constexpr int32_t kMaxDays = 24855;  // the most days whose seconds fit 32 bits

// Cuts the text at its first TAB, then drops trailing bytes that are 32 or less as signed
// 8-bit numbers (controls, blanks and 0x80-0xFF). Leading bytes stay.
void trim_text(std::string& text);
// The same, returning the trimmed copy.
std::string trimmed(std::string text);

// Reads one line (at most 255 bytes, up to and including the line end), keeps at most `width`
// leading bytes and trims them. End of file reads as an empty line.
std::string read_config_line(std::FILE* file, int width);

// Decimal number in the usual way (white space, sign, digits), saturated at the 32-bit limits.
int32_t parse_config_number(std::string_view text);

int32_t days_to_active_limit(int32_t days);
int16_t clamp_level(int32_t level);
int16_t clamp_option_value(int32_t value);
FlagSet letters_to_flags(std::string_view text);

// 26 characters: 'A' + n where bit n is set, a blank elsewhere.
std::string flags_to_letters(FlagSet flags);

// Reads the lines of the profile's schema from an open file.
RunConfig read_run_config(std::FILE* file, ConfigSchema schema);

// Opens program_name + ".CFG" in the current directory and reads it; nullopt when it cannot be
// opened or a read fails.
std::optional<RunConfig> load_run_config(const ConverterProfile& profile);

// What the operator should know of the .CFG before the confirmation, one text a warning without
// line end: a number line that is no number or carries more than its number, a value that is
// changed when it is read or written (a main level of 90 is written as 89), a flag line whose
// comment follows blanks instead of a TAB, a line longer than what counts of it. The file is
// read here again, exactly as load_run_config reads it; nothing when it cannot be opened.
std::vector<std::string> config_warnings(const ConverterProfile& profile);

// The defaults screen text after the clear (title, values, the ENTER prompt).
std::string defaults_screen_text(const ConverterProfile& profile, const RunConfig& config);

// Clears the screen and prints the defaults screen; does not wait.
void show_defaults(Console& console, const ConverterProfile& profile, const RunConfig& config);

}  // namespace conv
