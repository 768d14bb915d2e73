#pragma once
// The ecm grid: one 32-bit chart value per render texel of a GI system, row after row, stored
// exactly as read. The record and its values carry memory label GI, alignment 16; the grid owns its
// values.

#include <cstdint>

namespace GIKit
{
class IGeoStream;
}

struct EcmGrid
{
    uint32_t* data;
    int32_t width;
    int32_t height;

    // Null when the record cannot be allocated. The values are left uninitialised.
    static EcmGrid* Create(int32_t width, int32_t height);
    static void Destroy(EcmGrid* grid);
    // True when the whole grid was read. A width x height that is not positive reads only the two
    // counts; one larger than the bytes the stream has left fails before allocating.
    bool Read(GIKit::IGeoStream& stream);
    bool Write(GIKit::IGeoStream& stream) const;
};
