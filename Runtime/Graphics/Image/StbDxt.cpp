#include "Runtime/Graphics/Image/StbDxt.h"

#include <cstring>

#define STB_DXT_IMPLEMENTATION
#define STB_DXT_STATIC
#include <stb/stb_dxt.h>

void StbCompressDXTBlock(uint8_t* destination, const uint8_t pixels[64], bool alpha, bool dither)
{
    // The dither mode is a request the 1.12 encoder accepts and no longer acts on.
    stb_compress_dxt_block(destination, pixels, alpha ? 1 : 0, dither ? STB_DXT_DITHER : STB_DXT_NORMAL);
}
