#include "Runtime/Graphics/Image/DXTCompression.h"

#include "Runtime/Graphics/Image/StbDxt.h"

#include <algorithm>
#include <cstring>

void CompressImageDXT(int width, int height, const uint8_t* source, uint8_t* destination, bool alpha, bool dither)
{
    if (height < 1 || width < 1)
        return;
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    uint8_t block[16 * 4];
    for (int y = 0; y < height; y += 4)
    {
        const int rows = std::min(4, height - y);
        for (int x = 0; x < width; x += 4)
        {
            const int columns = std::min(4, width - x);
            for (int r = 0; r < rows; ++r)
            {
                uint8_t* row = block + r * 16;
                memcpy(row, source + static_cast<size_t>(y + r) * rowBytes + static_cast<size_t>(x) * 4, static_cast<size_t>(columns) * 4);
                // Columns past the image repeat the ones inside: one column four times, two
                // alternating, three with the middle one again.
                switch (columns)
                {
                    case 1:
                        memcpy(row + 4, row, 4);
                        memcpy(row + 8, row, 4);
                        memcpy(row + 12, row, 4);
                        break;
                    case 2:
                        memcpy(row + 8, row, 8);
                        break;
                    case 3:
                        memcpy(row + 12, row + 4, 4);
                        break;
                    default:
                        break;
                }
            }
            for (int r = rows; r < 4; ++r)
                memcpy(block + r * 16, block + (r - rows) * 16, 16);
            StbCompressDXTBlock(destination, block, alpha, dither);
            destination += alpha ? 16 : 8;
        }
    }
}
