// Probe test of the bids, in the manner of a prober's test over random input: random bytes, bytes
// of one character class and text lines, of many sizes (whole records among them) under every
// converter's file names never fit any converter, and every bundled
// sample fits its own program and choose_format names it (or a tie that holds it, only where the
// files cannot tell the formats apart).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "convcore/bid.h"
#include "convcore/registry.h"
#include "convcore/platform.h"
#include "e2e/sample_ties.h"
#include "support/files.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"

namespace {

using conv::ConverterDescriptor;

std::string random_bytes(uint32_t& state, std::size_t size) {
  std::string bytes(size, '\0');
  for (char& byte : bytes) {
    state = state * 1103515245u + 12345u;
    byte = static_cast<char>(state >> 23);
  }
  return bytes;
}

// Bytes of one character class, or text lines, as a prober's test feeds them besides random
// bytes: none of them is a binary user file.
enum class CharClass { letters, digits, letters_digits_spaces, printable, text_lines, one_byte };

const char* class_name(CharClass c) {
  switch (c) {
    case CharClass::letters: return "letters";
    case CharClass::digits: return "digits";
    case CharClass::letters_digits_spaces: return "letters, digits and spaces";
    case CharClass::printable: return "printable ASCII";
    case CharClass::text_lines: return "text lines with CR LF";
    case CharClass::one_byte: return "one byte repeated";
  }
  return "";
}

std::string class_bytes(uint32_t& state, std::size_t size, CharClass c) {
  static const std::string kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  static const std::string kDigits = "0123456789";
  const std::string mixed = kLetters + kDigits + "     ";
  std::string bytes(size, '\0');
  auto next = [&state](std::size_t n) {
    state = state * 1103515245u + 12345u;
    return static_cast<std::size_t>(state >> 8) % n;
  };
  const char repeated = static_cast<char>(' ' + next(95));
  std::size_t line = 0;
  for (std::size_t k = 0; k < size; ++k) {
    switch (c) {
      case CharClass::letters: bytes[k] = kLetters[next(kLetters.size())]; break;
      case CharClass::digits: bytes[k] = kDigits[next(kDigits.size())]; break;
      case CharClass::letters_digits_spaces: bytes[k] = mixed[next(mixed.size())]; break;
      case CharClass::printable: bytes[k] = static_cast<char>(' ' + next(95)); break;
      case CharClass::one_byte: bytes[k] = repeated; break;
      case CharClass::text_lines:
        // Lines of 0 to 79 characters, words and blanks, each ended by CR LF.
        if (line == 0) line = 2 + next(80);
        bytes[k] = line == 2 ? '\r' : line == 1 ? '\n' : mixed[next(mixed.size())];
        --line;
        break;
    }
  }
  return bytes;
}

// Sizes around the converter's layout (whole records, one more or less, the record before them)
// and sizes of no relation to it.
std::vector<std::size_t> sizes_for(const ConverterDescriptor& converter) {
  std::vector<std::size_t> sizes = {0, 1, 7, 64, 1000, 4096, 40000, 123457};
  const std::size_t record = converter.profile.record_size;
  const std::size_t header = converter.bid_rules.header_size;
  if (record > 0) {
    for (const std::size_t records : {1, 2, 3, 5, 17, 100}) {
      sizes.push_back(records * record);
      sizes.push_back((records + 1) * record);
      sizes.push_back(records * record + 1);
      if (header > 0) sizes.push_back(header + records * record);
    }
    sizes.push_back(record - 1);
  }
  return sizes;
}

std::string describe(const conv::Choice& choice) {
  std::string text;
  for (const conv::RankedBid& r : choice.ranked) {
    text += std::string(r.converter->profile.program_name) + " " + std::to_string(r.bid.score) +
            " (" + r.bid.reason + ")\n";
  }
  return text;
}

void expect_no_fit(const conv::SourceBackend& source) {
  const conv::Choice choice =
      conv::choose_format(conv::converters::all_converters(), source, conv::clock_now());
  for (const conv::RankedBid& r : choice.ranked) {
    EXPECT_FALSE(conv::bid_fits(r.bid)) << describe(choice);
  }
  EXPECT_EQ(choice.verdict, conv::Verdict::none) << describe(choice);
}

TEST(Probetest, RandomBytesUnderEachConvertersNamesFitNoConverter) {
  uint32_t state = 20260101;
  for (const ConverterDescriptor* converter : conv::converters::all_converters()) {
    for (const std::size_t size : sizes_for(*converter)) {
      for (int seed = 0; seed < 3; ++seed) {
        SCOPED_TRACE(std::string(converter->profile.program_name) + " " + std::to_string(size) +
                     " bytes, seed " + std::to_string(state));
        std::vector<std::string> contents;
        for (std::size_t k = 0; k < converter->source_files.size(); ++k) {
          contents.push_back(random_bytes(state, size));
        }
        conv::MemorySource source;
        for (std::size_t k = 0; k < contents.size(); ++k) source.add(converter->source_files[k], contents[k]);
        expect_no_fit(source);
      }
    }
  }
}

TEST(Probetest, CharacterClassesAndTextLinesUnderEachConvertersNamesFitNoConverter) {
  uint32_t state = 4242;
  for (const CharClass c : {CharClass::letters, CharClass::digits, CharClass::letters_digits_spaces,
                            CharClass::printable, CharClass::text_lines, CharClass::one_byte}) {
    for (const ConverterDescriptor* converter : conv::converters::all_converters()) {
      for (const std::size_t size : sizes_for(*converter)) {
        SCOPED_TRACE(std::string(converter->profile.program_name) + ", " + class_name(c) + ", " +
                     std::to_string(size) + " bytes, seed " + std::to_string(state));
        std::vector<std::string> contents;
        for (std::size_t k = 0; k < converter->source_files.size(); ++k) {
          contents.push_back(class_bytes(state, size, c));
        }
        conv::MemorySource source;
        for (std::size_t k = 0; k < contents.size(); ++k) source.add(converter->source_files[k], contents[k]);
        expect_no_fit(source);
      }
    }
  }
}

TEST(Probetest, RandomBytesUnderEveryFileNameAtOnceFitNoConverter) {
  uint32_t state = 777;
  for (const std::size_t size : {158u, 256u, 2089u * 4, 30000u, 65536u}) {
    SCOPED_TRACE(size);
    std::map<std::string, std::string> contents;
    for (const ConverterDescriptor* converter : conv::converters::all_converters()) {
      for (const char* name : converter->source_files) contents[name] = random_bytes(state, size);
    }
    conv::MemorySource source;
    for (const auto& [name, bytes] : contents) source.add(name, bytes);
    expect_no_fit(source);
  }
}

TEST(Probetest, EverySampleFitsItsOwnProgramWhichIsChosen) {
  const support::ScratchDir scratch;
  const support::RunResult made = support::run_program("make_samples", scratch.path(), {"samples"}, "");
  ASSERT_EQ(made.exit_status, 0) << support::describe(made);
  std::set<std::string> seen;
  for (const ConverterDescriptor* converter : conv::converters::all_converters()) {
    const std::string program = converter->profile.program_name;
    SCOPED_TRACE(program);
    const std::string dir = scratch.file("samples/" + program);
    ASSERT_TRUE(std::filesystem::is_directory(dir));
    const conv::DirectorySource source(dir);
    const conv::Choice choice =
        conv::choose_format(conv::converters::all_converters(), source, conv::clock_now());
    const conv::Bid own = conv::bid_of(*converter, {source, conv::clock_now()});
    EXPECT_TRUE(conv::bid_fits(own)) << own.reason;
    EXPECT_EQ(own.reason, "") << "nothing speaks against a sample";
    std::set<std::string> chosen;
    for (const ConverterDescriptor* best : choice.best) chosen.insert(best->profile.program_name);
    const auto tie = e2e::kSampleTies.find(program);
    if (tie == e2e::kSampleTies.end()) {
      EXPECT_EQ(choice.verdict, conv::Verdict::one) << describe(choice);
      EXPECT_EQ(chosen, std::set<std::string>{program}) << describe(choice);
    } else {
      EXPECT_EQ(choice.verdict, conv::Verdict::tie) << describe(choice);
      EXPECT_EQ(chosen, tie->second) << describe(choice);
    }
    seen.insert(program);
  }
  EXPECT_EQ(seen.size(), 21u);
}

}  // namespace
