// The WebAssembly module: every converter, IDENTIFY and USERDUMP in one program, run once per
// instance. The first argument names the program, the rest are its own arguments:
//
//   TALQUIN [DODA Path]      a converter, exactly as the program of that name
//   IDENTIFY [directory]     which converter fits
//   USERDUMP [options]       show or check USER.DAT and NAME.DAT
//   PROGRAMS                 one line per converter, fields separated by TABs: program name,
//                            package, configuration layout (standard, main_xfer or short),
//                            main level wording, transfer level wording, source files (blank
//                            separated); what the page needs to build its form
//
// The tools' entry points are built under other names for this module (tools/webmodule's
// CMakeLists.txt); their code is the programs' own.
#include <cstdio>
#include <string_view>

#include "convcore/converters.h"

int identify_main(int argc, char** argv);
int userdump_main(int argc, char** argv);

namespace {

constexpr int kExitUsage = 2;

const char* schema_name(conv::ConfigSchema schema) {
  switch (schema) {
    case conv::ConfigSchema::main_xfer:
      return "main_xfer";
    case conv::ConfigSchema::short_form:
      return "short";
    case conv::ConfigSchema::standard:
      break;
  }
  return "standard";
}

void list_programs() {
  for (const conv::ConverterDescriptor* converter : conv::converters::all_converters()) {
    const conv::ConverterProfile& p = converter->profile;
    std::printf("%s\t%s\t%s\t%s\t%s\t", p.program_name, converter->package, schema_name(p.config_schema),
                p.main_level_wording != nullptr ? p.main_level_wording : "",
                p.xfer_level_wording != nullptr ? p.xfer_level_wording : "");
    const char* separator = "";
    for (const char* file : converter->source_files) {
      std::printf("%s%s", separator, file);
      separator = " ";
    }
    std::printf("\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: PROGRAM [ARGUMENT...] (a converter, IDENTIFY, USERDUMP or PROGRAMS)\n");
    return kExitUsage;
  }
  const std::string_view program = argv[1];
  if (program == "IDENTIFY") return identify_main(argc - 1, argv + 1);
  if (program == "USERDUMP") return userdump_main(argc - 1, argv + 1);
  if (program == "PROGRAMS") {
    list_programs();
    return 0;
  }
  for (const conv::ConverterDescriptor* converter : conv::converters::all_converters()) {
    if (program == converter->profile.program_name) {
      return conv::run_converter(*converter, argc - 1, argv + 1);
    }
  }
  std::fprintf(stderr, "%s: no such program in this module\n", argv[1]);
  return kExitUsage;
}
