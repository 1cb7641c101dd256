// NALDOVE: runs the converter its descriptor describes.
#include "convcore/converters.h"

int main(int argc, char** argv) { return conv::run_converter(conv::converters::naldove, argc, argv); }
