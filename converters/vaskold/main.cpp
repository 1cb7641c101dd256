// VASKOLD: runs the converter its descriptor describes.
#include "convcore/registry.h"

namespace conv::converters {
extern const ConverterDescriptor vaskold;
}  // namespace conv::converters

int main(int argc, char** argv) { return conv::run_converter(conv::converters::vaskold, argc, argv); }
