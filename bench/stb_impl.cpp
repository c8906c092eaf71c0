// The implementations of the single-header libraries the benchmarks use as peers and as
// independent decoders of our output. Compiled on their own, with warnings relaxed for this
// file only: the code is not ours.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
