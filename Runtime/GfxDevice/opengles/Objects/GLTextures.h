#pragma once
// The OpenGL device's record of one texture id: the GL name (0 until generated), the barrier stamp
// of the last GPU write, the dimension (2 2D, 3 3D, 4 cube, 5 2D array, 6 cube array), the row of
// the GL format table with its internal format, the texel sizes (depth = layers or slices, 6 for a
// cube) and the level count. The uploads fill format, sizes and levels where they allocate storage.
// The state cache's texture operations themselves are declared with the cache (GLStateCache.h).

#include "Runtime/GfxDevice/opengles/Objects/GLDeviceCaps.h"
#include "Runtime/GfxDevice/opengles/Objects/GLTranslationTables.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

enum
{
    kGLTextureAdopted = 1,
};

struct GLTextureRecord
{
    uint32_t name;
    uint32_t internalFormat;
    uint64_t writeStamp;
    int16_t dimension;
    // kGLTextureAdopted: the GL texture was made elsewhere and is never deleted with the device.
    uint16_t flags;
    GLFormatIndex formatIndex;
    int32_t width;
    int32_t height;
    int32_t depth;
    int32_t mipCount;
};
static_assert(sizeof(GLTextureRecord) == 40, "texture records are 40 bytes");

// A record as the first upload or sampler call of an id makes it: no GL name, 2D, row 3, 1 x 1 x 1,
// one level.
inline GLTextureRecord MakeGLTextureRecord()
{
    return GLTextureRecord{0, 0, 0, 2, 0, 3, 1, 1, 1, 1};
}

// The smallest mip side the storage of a format row allocates for a texture of the dimension: 8 or
// 16 for the PVRTC rows, 4 for rows with the minimum-block flag, else 1.
int GetMinimumAllocatedMipSize(const GLTranslationTables& tables, GLFormatIndex format, int dimension);

// One sparse texture: its size, the driver's tile size for its format, the first level that is not
// sparse (the mip tail from there on is committed with the storage) and its format row.
struct SparseTextureInfo
{
    uint32_t texture;
    int32_t width;
    int32_t height;
    int32_t tileWidth;
    int32_t tileHeight;
    int32_t firstNonSparseLevel;
    uint32_t formatIndex;
};

// The sparse textures of the device, ordered by texture id. Device thread only.
class SparseTextureMap
{
public:
    SparseTextureMap() : m_Entries(kMemGfxDevice) {}
    const SparseTextureInfo* Find(uint32_t texture) const;
    // Replaces the entry of the same id. False when memory runs out.
    bool Insert(const SparseTextureInfo& info);
    void Erase(uint32_t texture);
    void Clear() { m_Entries.free_memory(); }
    size_t Size() const { return m_Entries.size(); }

private:
    const SparseTextureInfo* LowerBound(uint32_t texture) const;

    dynamic_array<SparseTextureInfo> m_Entries;
};

enum
{
    kGLNoBuiltinSampler = 4,
};

// What the device bound on one texture unit: the GL name (kGLUnknownUnitTexture when not known),
// the built-in sampler index (0-3, kGLNoBuiltinSampler for none) and the GL target.
struct GLTextureUnit
{
    uint32_t name;
    int32_t sampler;
    uint32_t target;
};

constexpr uint32_t kGLUnknownUnitTexture = 0xFFFFFFFF;

// The device's texture units: every unit, the active one (-1 when not known) and how many units
// from 0 have been bound since the last reset.
struct GLTextureUnitTable
{
    GLTextureUnit units[kGLMaxTextureUnits];
    int32_t activeUnit;
    int32_t unitsInUse;
};

// Every unit unknown with no sampler and no target, no active unit, none in use.
void ResetTextureUnitTable(GLTextureUnitTable& table);
inline GLTextureUnitTable MakeTextureUnitTable()
{
    GLTextureUnitTable table;
    ResetTextureUnitTable(table);
    return table;
}

// The settings of a built-in sampler: 1 and 3 filter linearly, 0 and 2 take the nearest texel; 0
// and 1 clamp to the edge, 2 and 3 repeat. Never with mip filtering.
void GetBuiltinSamplerSettings(int index, int& filter, int& wrap);
