#include "convcore/run_config.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <limits>

#include "convcore/driver.h"
#include "convcore/platform.h"
#include "convcore/profile.h"

namespace conv {

namespace {

constexpr std::size_t kLinePieceSize = 255;

std::string config_file_name(const ConverterProfile& profile) {
  return std::string(profile.program_name) + ".CFG";
}

// Both forms fill 26 columns: the letters string is that long already, and "None" is padded on the
// left with 22 spaces.
std::string flag_line(const char* label, FlagSet flags) {
  const std::string shown = flags == 0 ? std::string("None") : flags_to_letters(flags);
  char line[96];
  std::snprintf(line, sizeof line, "    %s: %26.26s\r\n", label, shown.c_str());
  return line;
}

// The wording replaces the number only for level 0, and only if the profile supplies one.
std::string level_line(const char* label, int16_t level, const char* wording) {
  const std::string shown = (level == 0 && wording != nullptr) ? wording : std::to_string(level);
  return std::string("    ") + label + ": " + shown + "\r\n";
}

}  // namespace

// Cuts at the first tab, then drops trailing characters up to 32. The comparison is signed, so
// trailing bytes from 0x80 up count as negative and go too. Leading blanks stay: " AB \tC" becomes
// " AB".
void trim_text(std::string& text) {
  const std::size_t tab = text.find('\t');
  std::size_t end = tab == std::string::npos ? text.size() : tab;
  // Space padding, the usual case, is dropped eight bytes at a time.
  while (end >= 8 && std::memcmp(text.data() + end - 8, "        ", 8) == 0) end -= 8;
  while (end > 0 && static_cast<int8_t>(text[end - 1]) <= 32) --end;
  text.resize(end);
}

std::string trimmed(std::string text) {
  trim_text(text);
  return text;
}

// A blank line and the end of the file both return an empty string. Characters beyond `width` are
// dropped with their piece, but a line longer than 255 continues in the next call: 300 characters
// take two calls and so shift every value after them.
std::string read_config_line(std::FILE* file, int width) {
  // One piece of at most 255 characters, up to and including its line end, read as a text file:
  // a CR LF pair is one line end, so a CR LF file reads as its LF copy. A lone CR is a character.
  std::string piece;
  while (piece.size() < kLinePieceSize) {
    int c = std::getc(file);
    if (c == EOF) break;
    if (c == '\r') {
      const int next = std::getc(file);
      if (next == '\n') {
        c = '\n';
      } else if (next != EOF) {
        // One character of push-back is all the C library guarantees, and one is all this needs.
        std::ungetc(next, file);
      }
    }
    piece.push_back(static_cast<char>(c));
    if (c == '\n') break;
  }
  if (piece.empty()) return {};
  std::string text(piece.c_str());  // the text ends at its first NUL
  if (text.size() > static_cast<std::size_t>(width)) text.resize(static_cast<std::size_t>(width));
  trim_text(text);
  return text;
}

// Reading stops at the first character that is no digit, so " -12x" gives -12, and text without
// digits gives 0.
int32_t parse_config_number(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }
  // Accumulate the magnitude with saturation just past the 32-bit range.
  constexpr int64_t kSaturation = int64_t{1} << 32;
  int64_t magnitude = 0;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
    magnitude = magnitude * 10 + (text[pos] - '0');
    // Holding the magnitude at 2^32 keeps the next multiplication by 10 well inside 64 bits
    // however many digits follow, while still lying outside the 32-bit range so that the checks
    // below catch it.
    if (magnitude > kSaturation) magnitude = kSaturation;
    ++pos;
  }
  const int64_t value = negative ? -magnitude : magnitude;
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

// Zero or fewer days give 0, which the defaults screen shows as ALL. The cap is applied before the
// multiplication to bound the product.
int32_t days_to_active_limit(int32_t days) {
  if (days <= 0) return 0;
  if (days > kMaxDays) days = kMaxDays;
  return days * kSecondsPerDay;
}

int16_t clamp_level(int32_t level) {
  if (level > 90) return 89;
  if (level < 0) return 0;
  return static_cast<int16_t>(level);
}

// A value out of range falls back to 0, not to the nearest limit: 7 gives 0, not 5.
int16_t clamp_option_value(int32_t value) {
  if (value < 0 || value > 5) return 0;
  return static_cast<int16_t>(value);
}

// A is bit 0 and Z is bit 25. Case, order and repeats make no difference and other characters are
// skipped, so "c-aA" gives 1 + 4 = 5.
FlagSet letters_to_flags(std::string_view text) {
  FlagSet flags = 0;
  for (char c : text) {
    const int upper = std::toupper(static_cast<unsigned char>(c));
    if (upper >= 'A' && upper <= 'Z') flags |= FlagSet{1} << (upper - 'A');
  }
  return flags;
}

// Each letter keeps its own column, with a space for a clear bit: 5 gives "A C" and 23 more
// spaces. Reading the result back with letters_to_flags gives the same bits.
std::string flags_to_letters(FlagSet flags) {
  std::string letters(26, ' ');
  for (int n = 0; n < 26; ++n) {
    if (flags & (FlagSet{1} << n)) letters[static_cast<std::size_t>(n)] = static_cast<char>('A' + n);
  }
  return letters;
}

// Each call of number() or flags() consumes the next piece of the file, so the order of these
// statements is the file format. A file that ends early gives 0 or no flags for the rest.
RunConfig read_run_config(std::FILE* file, ConfigSchema schema) {
  RunConfig config;
  auto number = [file]() { return parse_config_number(read_config_line(file, kNumberWidth)); };
  auto flags = [file]() { return letters_to_flags(read_config_line(file, kFlagWidth)); };

  config.active_limit = days_to_active_limit(number());
  config.default_main_level = clamp_level(number());
  // Fields that a schema has no line for keep the values RunConfig starts with.
  switch (schema) {
    case ConfigSchema::standard:
      config.flag_set1 = flags();
      config.flag_set2 = flags();
      config.flag_set3 = flags();
      config.flag_set4 = flags();
      config.default_exemptions = flags();
      config.default_restrictions = flags();
      config.option_value = clamp_option_value(number());
      break;
    case ConfigSchema::main_xfer:
      // This layout has a second level ahead of the flags, and its two flag sets appear on the
      // screen as the main and xfer flags.
      config.default_xfer_level = clamp_level(number());
      config.flag_set1 = flags();
      config.flag_set2 = flags();
      config.default_exemptions = flags();
      config.default_restrictions = flags();
      config.option_value = clamp_option_value(number());
      break;
    case ConfigSchema::short_form:
      config.option_value = clamp_option_value(number());
      break;
  }
  return config;
}

std::optional<RunConfig> load_run_config(const ConverterProfile& profile) {
  const std::string path = resolve_host_path(config_file_name(profile));
  std::FILE* file = open_text_file(path);
  if (file == nullptr) return std::nullopt;
  RunConfig config = read_run_config(file, profile.config_schema);
  // A name that opens but cannot be read (a directory) is no configuration either.
  const bool unreadable = std::ferror(file) != 0;
  std::fclose(file);
  if (unreadable) return std::nullopt;
  return config;
}

std::string defaults_screen_text(const ConverterProfile& profile, const RunConfig& config) {
  std::string text = std::string("\r\n") + profile.title +
                     (profile.defaults_title_single_break ? "\r\n" : "\r\n\r\n");
  text += "Defaults from " + config_file_name(profile) + " file: \r\n\r\n";
  text += "    Users to Import     : ";
  if (config.active_limit == 0) {
    text += "ALL\r\n";
  } else {
    // The limit is held in seconds; days_to_active_limit made it a whole multiple of a day, so the
    // division gives back the exact count.
    text += format_long("Those active within the last %ld days\r\n",
                        config.active_limit / kSecondsPerDay);
  }
  text += level_line("Default Main Level  ", config.default_main_level, profile.main_level_wording);
  switch (profile.config_schema) {
    case ConfigSchema::standard:
      text += flag_line("Default Flag Set 1  ", config.flag_set1);
      text += flag_line("Default Flag Set 2  ", config.flag_set2);
      text += flag_line("Default Flag Set 3  ", config.flag_set3);
      text += flag_line("Default Flag Set 4  ", config.flag_set4);
      text += flag_line("Default Exemptions  ", config.default_exemptions);
      text += flag_line("Default Restrictions", config.default_restrictions);
      break;
    case ConfigSchema::main_xfer:
      text += level_line("Default Xfer Level  ", config.default_xfer_level,
                         profile.xfer_level_wording);
      text += flag_line("Default Main Flags  ", config.flag_set1);
      text += flag_line("Default Xfer Flags  ", config.flag_set2);
      text += flag_line("Default Exemptions  ", config.default_exemptions);
      text += flag_line("Default Restrictions", config.default_restrictions);
      break;
    case ConfigSchema::short_form:
      break;
  }
  text += "\r\nIf these are correct, press [ENTER] otherwise hit [Ctrl-C]";
  return text;
}

// This only draws the screen; the key it asks for is not read here.
void show_defaults(const ConverterProfile& profile, const RunConfig& config) {
  clear_screen();
  console_write(defaults_screen_text(profile, config));
}

}  // namespace conv
