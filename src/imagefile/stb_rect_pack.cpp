// stb's rectangle packer, compiled once for the sheet layout.
#define STB_RECT_PACK_IMPLEMENTATION
#include <stb/stb_rect_pack.h>
