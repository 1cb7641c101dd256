// GILVORN: runs the converter its descriptor describes.
#include "convcore/registry.h"

namespace conv::converters {
extern const ConverterDescriptor gilvorn;
}  // namespace conv::converters

int main(int argc, char** argv) { return conv::run_converter(conv::converters::gilvorn, argc, argv); }
