// PELKARN: runs the converter its descriptor describes.
#include "convcore/registry.h"

namespace conv::converters {
extern const ConverterDescriptor pelkarn;
}  // namespace conv::converters

int main(int argc, char** argv) { return conv::run_converter(conv::converters::pelkarn, argc, argv); }
