/*
 * Reads a small text file of defaults in which a line has its meaning by position, and shows the
 * result to the operator. read_config_piece cuts the file into pieces, kept_config_text keeps the
 * leading columns, and a parser and a clamp turn them into the fields of RunConfig.
 * config_warnings goes through the same file with the same helpers and reports where the value
 * taken differs from what was typed, without changing a setting. The line order stands both in
 * read_run_config and in schema_lines, so the two must change together.
 */
#include "convcore/run_config.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "convcore/driver.h"
#include "convcore/platform.h"
#include "convcore/profile.h"

namespace conv {

namespace {

constexpr std::size_t kLinePieceSize = 255;

std::string config_file_name(const ConverterProfile& profile) {
  return std::string(profile.program_name) + ".CFG";
}

std::string flag_line(const char* label, FlagSet flags) {
  // Either text fills 26 columns: the letters already have that length, and "None" is padded on
  // the left by the format.
  const std::string shown = flags == 0 ? std::string("None") : flags_to_letters(flags);
  char line[96];
  std::snprintf(line, sizeof line, "    %s: %26.26s\r\n", label, shown.c_str());
  return line;
}

std::string level_line(const char* label, int16_t level, const char* wording) {
  // The wording stands in for level 0 alone; another level, or a profile without a wording, shows
  // the number.
  const std::string shown = (level == 0 && wording != nullptr) ? wording : std::to_string(level);
  return std::string("    ") + label + ": " + shown + "\r\n";
}

}  // namespace

// Cuts at the first TAB, then drops trailing blanks and control characters, line ends included.
// The signed comparison makes bytes from 0x80 up negative, so those are dropped from the end as
// well. Leading blanks stay.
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

// One piece of at most 255 characters, up to and including its line end, read as a text file:
// a CR LF pair is one line end, so a CR LF file reads as its LF copy. A lone CR is a character.
std::string read_config_piece(std::FILE* file) {
  std::string piece;
  // A CR LF pair counts as one character here, so a line is split at the same place whichever line
  // end the file uses.
  while (piece.size() < kLinePieceSize) {
    int c = std::getc(file);
    if (c == EOF) break;
    if (c == '\r') {
      // One character of lookahead decides what the CR is; if it is not LF it goes back to the
      // stream and is read in the next round.
      const int next = std::getc(file);
      if (next == '\n') {
        c = '\n';
      } else if (next != EOF) {
        std::ungetc(next, file);
      }
    }
    piece.push_back(static_cast<char>(c));
    if (c == '\n') break;
  }
  // An empty piece means nothing was left to read. A blank line gives "\n" instead, and
  // config_warnings relies on that difference to stop.
  return piece;
}

// The kept text of a piece: its leading `width` characters, trimmed.
std::string kept_config_text(const std::string& piece, int width) {
  if (piece.empty()) return {};
  std::string text(piece.c_str());  // the text ends at its first NUL
  // The cut comes before the trim, so a TAB beyond the width has no effect, and blanks left at the
  // end by the cut are removed.
  if (text.size() > static_cast<std::size_t>(width)) text.resize(static_cast<std::size_t>(width));
  trim_text(text);
  return text;
}

std::string read_config_line(std::FILE* file, int width) {
  return kept_config_text(read_config_piece(file), width);
}

// Reads leading digits and ignores the rest: "30 days" gives 30, "-5" gives -5, and text without
// digits gives 0. It never fails; number_change is what tells the operator about a doubtful line.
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
    // Held at 2^32, the next round's multiplication by ten fits easily in 64 bits, and the value
    // stays outside the 32-bit range with either sign, so the tests below still return the limit.
    if (magnitude > kSaturation) magnitude = kSaturation;
    ++pos;
  }
  const int64_t value = negative ? -magnitude : magnitude;
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

// A result of 0 stands for no limit, which the defaults screen shows as ALL; zero and negative
// days both lead there. The cap is applied before the multiplication because the product is a
// 32-bit number.
int32_t days_to_active_limit(int32_t days) {
  if (days <= 0) return 0;
  if (days > kMaxDays) days = kMaxDays;
  return days * kSecondsPerDay;
}

// 90 itself is kept, but anything above it becomes 89, not 90: 91 gives 89 and -5 gives 0.
int16_t clamp_level(int32_t level) {
  if (level > 90) return 89;
  if (level < 0) return 0;
  return static_cast<int16_t>(level);
}

// A value out of range falls back to 0 and is not moved to the nearest limit, so 6 gives 0, not 5.
int16_t clamp_option_value(int32_t value) {
  if (value < 0 || value > 5) return 0;
  return static_cast<int16_t>(value);
}

// Bit 0 is A and bit 25 is Z. Case, order, repeats and other characters make no difference: "ABC"
// and "c-b a" both give 7.
FlagSet letters_to_flags(std::string_view text) {
  FlagSet flags = 0;
  for (char c : text) {
    const int upper = std::toupper(static_cast<unsigned char>(c));
    if (upper >= 'A' && upper <= 'Z') flags |= FlagSet{1} << (upper - 'A');
  }
  return flags;
}

// The result has 26 characters, with each letter in its own column: 5 gives "A", a blank, "C" and
// 23 blanks. compact_letters removes the gaps where a short form is wanted.
std::string flags_to_letters(FlagSet flags) {
  std::string letters(26, ' ');
  for (int n = 0; n < 26; ++n) {
    if (flags & (FlagSet{1} << n)) letters[static_cast<std::size_t>(n)] = static_cast<char>('A' + n);
  }
  return letters;
}

RunConfig read_run_config(std::FILE* file, ConfigSchema schema) {
  RunConfig config;
  // Each call of these two lambdas consumes one piece of the file, so the order of the statements
  // below is the file format. Past the end of the file they yield 0 and no flags.
  auto number = [file]() { return parse_config_number(read_config_line(file, kNumberWidth)); };
  auto flags = [file]() { return letters_to_flags(read_config_line(file, kFlagWidth)); };

  config.active_limit = days_to_active_limit(number());
  config.default_main_level = clamp_level(number());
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
      config.default_xfer_level = clamp_level(number());
      // This layout has two flag lines instead of four; the defaults screen labels these two sets
      // as main flags and xfer flags.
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

// Returns nothing when the file cannot be opened or a read fails. A short or empty file is still a
// configuration, its missing lines giving zeros.
std::optional<RunConfig> load_run_config(const ConverterProfile& profile) {
  const std::string path = resolve_host_path(config_file_name(profile));
  std::FILE* file = open_text_file(path);
  if (file == nullptr) return std::nullopt;
  RunConfig config = read_run_config(file, profile.config_schema);
  // A name that opens but cannot be read (a directory) is no configuration either.
  const bool unreadable = std::ferror(file) != 0;
  // The error state had to be fetched first, as the stream may not be used once it is closed.
  std::fclose(file);
  if (unreadable) return std::nullopt;
  return config;
}

namespace {

enum class LineKind { days, main_level, xfer_level, flags, option };

// The kinds in the order read_run_config consumes them. A line added there but not here would give
// warnings that judge the following lines by the wrong kind.
std::vector<LineKind> schema_lines(ConfigSchema schema) {
  using K = LineKind;
  switch (schema) {
    case ConfigSchema::standard:
      return {K::days, K::main_level, K::flags, K::flags, K::flags, K::flags, K::flags, K::flags, K::option};
    case ConfigSchema::main_xfer:
      return {K::days, K::main_level, K::xfer_level, K::flags, K::flags, K::flags, K::flags, K::option};
    case ConfigSchema::short_form:
      break;
  }
  return {K::days, K::main_level, K::option};
}

// The text of a line as the operator can read it in a note: control and upper-half bytes as "?".
std::string quoted(std::string_view text) {
  std::string shown = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    shown += (byte < 0x20 || byte >= 0x7F) ? '?' : c;
  }
  return shown + "\"";
}

// The test of the top bit keeps out bytes that isalpha may accept as letters in some locales.
bool is_letter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0 && (c & 0x80) == 0; }

// Letters after a blank that form a word ("ABC flag set one"): a comment that lost its TAB.
bool has_words_after_blank(std::string_view text) {
  const std::size_t blank = text.find(' ');
  if (blank == std::string_view::npos) return false;
  int run = 0;
  for (std::size_t i = blank; i < text.size(); ++i) {
    // Two letters side by side count as a word, so separated flags such as "A B C" pass as flags,
    // while "ABC flag set one" is caught at "fl".
    run = is_letter(text[i]) ? run + 1 : 0;
    if (run >= 2) return true;
  }
  return false;
}

std::string compact_letters(FlagSet flags) {
  std::string letters;
  for (const char c : flags_to_letters(flags)) {
    if (c != ' ') letters += c;
  }
  return letters.empty() ? std::string("none") : letters;
}

// The digits of a number line: where they start and end in the kept text, after the blanks and
// sign that parse_config_number skips.
std::pair<std::size_t, std::size_t> digit_span(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
  std::size_t end = pos;
  while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
  return {pos, end};
}

// What a number line of `kind` holding `value` (read from `kept`) is changed into, or "".
std::string number_change(const ConverterProfile& profile, LineKind kind, std::string_view kept,
                          int32_t value) {
  const auto [start, end] = digit_span(kept);
  // No digits at all. An empty line is left without a remark, as leaving a value out is an
  // ordinary way to get 0; other text is reported with the effect the 0 will have.
  if (start == end) {
    if (kept.empty()) return {};
    std::string note = " is not a number: read as 0";
    if (kind == LineKind::days) note += ", every user is imported (ALL)";
    if (kind == LineKind::main_level && profile.main_level_wording != nullptr) {
      note += std::string(", shown as \"") + profile.main_level_wording + "\"";
    }
    if (kind == LineKind::xfer_level && profile.xfer_level_wording != nullptr) {
      note += std::string(", shown as \"") + profile.xfer_level_wording + "\"";
    }
    return note;
  }
  std::string note;
  // A blank after the digits is accepted without a remark: "30 days" gives none, "30x" does.
  if (end < kept.size() && kept[end] != ' ') {
    note = " is read as " + std::to_string(value) + ": what follows the digits does not count";
  }
  // Joins a remark about trailing text with one about the range, so a line such as "95x" gets both
  // in a single note.
  auto changed = [&](const std::string& what) {
    return (note.empty() ? std::string(": ") : note + "; ") + what;
  };
  switch (kind) {
    case LineKind::days:
      if (value > kMaxDays) return changed("more days than " + std::to_string(kMaxDays) + " count as " + std::to_string(kMaxDays));
      break;
    case LineKind::main_level:
    case LineKind::xfer_level:
      // These limits repeat those of clamp_level and clamp_option_value, because `value` comes
      // from the parser before any clamping. If a clamp changes, its text here must follow.
      if (value > 90) return changed("a level above 90 is written as 89");
      if (value < 0) return changed("a level below 0 is read as 0");
      if (value == 90 && kind == LineKind::main_level && profile.level_rule == LevelRule::standard) {
        return changed("the screen shows 90, but every user but the system operator is written with 89");
      }
      break;
    case LineKind::option:
      if (value < 0 || value > 5) return changed("an option value outside 0 to 5 is read as 0");
      break;
    case LineKind::flags:
      break;
  }
  return note;
}

}  // namespace

// Goes through the file by the same steps as read_run_config, so the pieces and kept texts are the
// ones the settings come from. A file that cannot be opened gives no warnings.
std::vector<std::string> config_warnings(const ConverterProfile& profile) {
  std::vector<std::string> warnings;
  const std::string name = config_file_name(profile);
  // Through the platform, as load_run_config: a FIFO or device of that name is never waited on.
  std::FILE* file = open_text_file(resolve_host_path(name));
  if (file == nullptr) return warnings;
  int number = 0;
  for (const LineKind kind : schema_lines(profile.config_schema)) {
    ++number;
    const std::string piece = read_config_piece(file);
    if (piece.empty()) break;  // the lines missing at the end read as empty lines
    const std::string line = "line " + std::to_string(number) + " of " + name;
    const int width = kind == LineKind::flags ? kFlagWidth : kNumberWidth;
    const std::string kept = kept_config_text(piece, width);
    // A full piece without a line end is either the last text in the file or the start of a longer
    // line. Peeking at one character tells them apart, and putting it back leaves the next piece
    // whole.
    if (piece.size() == kLinePieceSize && piece.back() != '\n') {
      const int next = std::getc(file);
      if (next != EOF) {
        std::ungetc(next, file);
        warnings.push_back(line + " is longer than 255 characters: the rest is read as the next "
                                  "line, and every line after it moves down by one");
      }
    }
    // Taken from the whole piece, not from the kept text, to see what lies beyond the width. Like
    // the kept text, it ends at the first NUL.
    const std::string body(piece.c_str());
    const std::size_t tab = body.find('\t');
    // Without a TAB this takes the entire body. Trimming keeps the line end and padding blanks out
    // of the count compared with the width below.
    const std::string before_tab = trimmed(body.substr(0, tab));
    if (kind == LineKind::flags && tab == std::string::npos && has_words_after_blank(kept)) {
      warnings.push_back(line + " (" + quoted(kept) + ") is read as the flags " +
                         compact_letters(letters_to_flags(kept)) +
                         ": the comment must follow a TAB");
      // The lost TAB explains the line already; the width test would ask for the TAB a second
      // time.
      continue;
    }
    if (before_tab.size() > static_cast<std::size_t>(width)) {
      warnings.push_back(line + " holds " + std::to_string(before_tab.size()) +
                         " characters before its end or TAB; only the first " +
                         std::to_string(width) + " count (" + quoted(kept) +
                         "): a comment must follow a TAB");
    }
    if (kind != LineKind::flags) {
      // Flag lines have no such step because letters_to_flags passes over whatever is not a
      // letter.
      const std::string change = number_change(profile, kind, kept, parse_config_number(kept));
      if (!change.empty()) warnings.push_back(line + " (" + quoted(kept) + ")" + change);
    }
  }
  std::fclose(file);
  return warnings;
}

std::string defaults_screen_text(const ConverterProfile& profile, const RunConfig& config) {
  std::string text = std::string("\r\n") + profile.title +
                     (profile.defaults_title_single_break ? "\r\n" : "\r\n\r\n");
  text += "Defaults from " + config_file_name(profile) + " file: \r\n\r\n";
  text += "    Users to Import     : ";
  if (config.active_limit == 0) {
    text += "ALL\r\n";
  } else {
    // The division gives back the days exactly, since days_to_active_limit stored a whole multiple
    // of a day.
    text += format_long("Those active within the last %ld days\r\n",
                        config.active_limit / kSecondsPerDay);
  }
  text += level_line("Default Main Level  ", config.default_main_level, profile.main_level_wording);
  // Shows the fields the schema reads, apart from the option value, which has no line on this
  // screen. A short-form profile ends after the main level.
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

void show_defaults(Console& console, const ConverterProfile& profile, const RunConfig& config) {
  clear_screen(console);
  console.write(defaults_screen_text(profile, config));
}

}  // namespace conv
