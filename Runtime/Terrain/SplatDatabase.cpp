#include "Runtime/Terrain/SplatDatabase.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"
#include "Runtime/Terrain/Bindings/TerrainDataBindings.h"
#include "Runtime/Terrain/Heightmap.h"
#include "Runtime/Terrain/SplatMaterials.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainMessages.h"
#include "Runtime/Terrain/TerrainObjectLookup.h"
#include "Runtime/Terrain/TerrainScratch.h"
#include "Runtime/Utilities/ActiveColorSpace.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

static_assert(kSplatDatabaseMaximumStoredLayers == SplatMaterials::kMaxPasses * 4, "a stored layer past the passes is never drawn");

namespace
{
const uint32_t kBaseMapHideFlags = 61;
const int kSplatClampWrapMode = 1;
const int kMinimumBaseMapResolution = 4;

int SplatOwnerID(const SplatDatabase& splats)
{
    return splats.m_Owner != nullptr ? splats.m_Owner->GetInstanceID() : 0;
}

// Truncation toward zero that saturates instead of overflowing; NaN gives 0. Tile sizes of 0 or
// infinity make the 16.16 steps infinite.
int32_t SaturatingTrunc(float value)
{
    if (!(value == value))
        return 0;
    if (value >= 2147483647.0f)
        return 2147483647;
    if (value <= -2147483648.0f)
        return -2147483647 - 1;
    return static_cast<int32_t>(value);
}

Texture2D* ResolveTexture(int32_t instanceID, bool threaded)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = threaded ? Object::FindByInstanceIDLocked(instanceID, true) : Object::FindByInstanceID(instanceID);
    return object != nullptr && object->IsDerivedFrom(g_Texture2DClassRecord) ? static_cast<Texture2D*>(object) : nullptr;
}

// NaN reads as 0: it fails every comparison, so it must fail into the low end.
uint8_t QuantiseChannel(float value)
{
    const float clamped = value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f;
    return static_cast<uint8_t>(clamped * 255.0f + 0.5f);
}

// Every texel of mip 0 as the bytes A, R, G, B, then mips rebuilt and uploaded.
void FillTexture(Texture2D& texture, const ColorRGBA& color)
{
    ImageView image;
    if (!texture.GetImageReference(image, 0, 0))
    {
        LogTerrainError(0, "%s", TerrainMessages::kUnableToRetrieveImage);
        return;
    }
    const uint8_t argb[4] = {QuantiseChannel(color.a), QuantiseChannel(color.r), QuantiseChannel(color.g),
                             QuantiseChannel(color.b)};
    for (int y = 0; y < image.GetHeight(); ++y)
    {
        uint8_t* row = image.GetRowPtr(y);
        for (int x = 0; x < image.GetWidth(); ++x)
            for (int k = 0; k < 4; ++k)
                row[x * 4 + k] = argb[k];
    }
    texture.Apply(true, false);
}

Texture2D* CreateAlphaTexture(SplatDatabase& splats, const ColorRGBA& color)
{
    Object* object = Object::CreateByFactory(&g_Texture2DClassRecord, 0, kMemBaseObject, kCreateAndRegister);
    if (object == nullptr)
        return nullptr;
    Texture2D* texture = static_cast<Texture2D*>(object);
    texture->ResetToDefaults();
    texture->AfterLoad(kAfterLoadChangedInPlace);
    texture->Resize(splats.m_AlphamapResolution, splats.m_AlphamapResolution, kTexFormatARGB32, true);
    texture->SetWrapMode(kSplatClampWrapMode);
    FillTexture(*texture, color);
    char name[32];
    snprintf(name, sizeof(name), TerrainMessages::kSplatAlphaName, static_cast<unsigned>(splats.m_AlphaTextures.size()));
    texture->SetName(name);
    return texture;
}

const ColorRGBA kFirstAlphaFill(1.0f, 0.0f, 0.0f, 0.0f);
const ColorRGBA kLaterAlphaFill(0.0f, 0.0f, 0.0f, 0.0f);

// A base map of the side and format 4 with mips: made (without instance id) or resized. False,
// logged, when neither works.
bool PrepareBaseMapTexture(SplatDatabase& splats, Texture2D*& texture, int side)
{
    if (texture == nullptr)
    {
        Object* object = ObjectFactory<Texture2D>(kMemBaseObject, kCreateUnregistered);
        Texture2D* created = static_cast<Texture2D*>(object);
        if (created != nullptr)
        {
            created->SetRuntimeType();
            created->ResetToDefaults();
            if (created->InitTexture(side, side, kTexFormatRGBA32, kTexCreateMipMaps, 1, -1, 0))
            {
                texture = created;
                return true;
            }
            DeleteUnregisteredObject(created);
        }
        LogTerrainError(SplatOwnerID(splats), "%s", TerrainMessages::kUnableToCreateBaseMap);
        return false;
    }
    if (texture->GetDataWidth() == side && texture->GetDataHeight() == side && texture->GetTextureFormat() == kTexFormatRGBA32 &&
        texture->HasMipMap())
        return true;
    if (texture->Resize(side, side, kTexFormatRGBA32, true))
        return true;
    LogTerrainError(SplatOwnerID(splats), "%s", TerrainMessages::kUnableToCreateBaseMap);
    return false;
}

void DestroyGenerated(Texture2D*& texture)
{
    if (texture == nullptr)
        return;
    if (texture->GetInstanceID() != 0)
        DestroyObjectNow(texture);
    else
        DeleteUnregisteredObject(texture);
    texture = nullptr;
}

// One layer's texels and its 16.16 walk over them.
struct LayerSampler
{
    int32_t uMask = 0;
    int32_t vMask = 0;
    int32_t uStep = 0;
    int32_t vStep = 0;
    int32_t u = 0;
    int32_t v = 0;
    int32_t uStart = 0;
    int32_t rowOffset = 0;
    int32_t rowWidth = 1;
    dynamic_array<uint32_t> texels{kMemDynamicArray};
    dynamic_array<float> linearTexels{kMemDynamicArray};
};

void SetUpSampler(SplatDatabase& splats, const SplatPrototype& layer, int layerIndex, const Vector3f& size, int baseSide,
                  bool threaded, LayerSampler& sampler, bool& srgb)
{
    Texture2D* texture = ResolveTexture(layer.texture.instanceID, threaded);
    if (texture == nullptr)
    {
        LogTerrainError(SplatOwnerID(splats), TerrainMessages::kMissingSplatTexture, layerIndex);
        sampler.texels.assign(size_t(1), 0xFFFFFFFFu);
        sampler.rowWidth = 1;
        return;
    }
    const int tw = texture->GetDataWidth();
    const int th = texture->GetDataHeight();
    const float tilesX = size.x / layer.tileSize.x;
    const float tilesZ = size.z / layer.tileSize.y;
    const float fb = static_cast<float>(baseSide);
    const int64_t perTileX = std::max<int64_t>(1, SaturatingTrunc(fb / tilesX));
    const int64_t perTileZ = std::max<int64_t>(1, SaturatingTrunc(fb / tilesZ));
    const int64_t ratio = (static_cast<int64_t>(tw) * th) / (perTileX * perTileZ);
    int mip = ratio > 0 ? SaturatingTrunc(std::log2(static_cast<float>(ratio)) * 0.5f) : 0;
    const int mipCount = texture->GetMipmapCount();
    if (mip > mipCount - 1)
        mip = mipCount - 1;
    if (mip < 0)
        mip = 0;
    TextureFormat format = texture->GetTextureFormat();
    const int minimum = GetMinimumMipSizeForFormat(format);
    const int w = std::max(tw >> mip, minimum);
    const int h = std::max(th >> mip, minimum);
    sampler.texels.resize_uninitialized(static_cast<size_t>(w) * static_cast<size_t>(h));
    if (!texture->GetPixels32(mip, reinterpret_cast<ColorRGBA32*>(sampler.texels.data()), static_cast<int>(sampler.texels.size())))
    {
        for (uint32_t& texel : sampler.texels)
            texel = 0;
        LogTerrainError(SplatOwnerID(splats), "%s", TerrainMessages::kFailedToGetSplatPixels);
    }
    if (splats.m_MaterialRequiresSmoothness && !TextureFormatHasAlpha(format))
    {
        const uint32_t alpha = static_cast<uint32_t>(static_cast<uint8_t>(SaturatingTrunc(layer.smoothness * 255.0f))) << 24;
        for (uint32_t& texel : sampler.texels)
            texel = (texel & 0x00FFFFFFu) | alpha;
    }
    sampler.uMask = static_cast<int32_t>(static_cast<int64_t>(w) * 65536 - 1);
    sampler.vMask = static_cast<int32_t>(static_cast<int64_t>(h) * 65536 - 1);
    sampler.uStep = SaturatingTrunc(tilesX * static_cast<float>(w) / fb * 65536.0f);
    sampler.vStep = SaturatingTrunc(tilesZ * static_cast<float>(h) / fb * 65536.0f);
    sampler.uStart = SaturatingTrunc((layer.tileOffset.x / layer.tileSize.x) * static_cast<float>(w) * 65536.0f);
    sampler.v = static_cast<int32_t>(
        (static_cast<uint32_t>(SaturatingTrunc((layer.tileOffset.y / layer.tileSize.y) * static_cast<float>(h) * 65536.0f)) +
         static_cast<uint32_t>(sampler.vStep / 2)) &
        static_cast<uint32_t>(sampler.vMask));
    sampler.rowWidth = w;
    if (texture->GetStoredColorSpace() != 0)
        srgb = true;
}

inline uint32_t BlendIntegerPath(uint32_t texel, uint32_t weight)
{
    return (((texel & 0x00FF00FFu) * weight >> 8) & 0x00FF00FFu) + ((((texel >> 8) & 0x00FF00FFu) * weight) & 0xFF00FF00u);
}

void WriteBaseMap(Texture2D& baseMap, LayerSampler* samplers, size_t layerCount,
                  const dynamic_array<uint8_t>& weights, int alphaSide, bool linear)
{
    ImageView image;
    baseMap.UnshareImageData();
    if (!baseMap.GetImageReference(image, 0, 0))
        return;
    const int side = image.GetWidth();
    if (layerCount == 0)
    {
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < side * 4; ++x)
                image.GetRowPtr(y)[x] = 0xFF;
        return;
    }
    const int64_t k = (static_cast<int64_t>(alphaSide) * 65536) / side;
    dynamic_array<float> weightsLinear(kMemTempAlloc);
    if (linear)
    {
        weightsLinear.resize_uninitialized(weights.size());
        for (size_t i = 0; i < weights.size(); ++i)
            weightsLinear[i] = static_cast<float>(weights[i]) / 255.0f;
    }
    // A row cursor per layer: the texels of the sampler's current row and its position along it.
    // Positions stay below the masks, so the texel index is always inside the sampler's w x h
    // texels (sides are at most 16384, so the row number fits the signed 16 bits it is read as).
    struct RowCursor
    {
        const uint32_t* texels;
        const float* linearTexels;
        uint32_t u;
        uint32_t step;
        uint32_t mask;
    };
    dynamic_array<RowCursor> cursors(layerCount, kMemTempAlloc);
    for (int y = 0; y < image.GetHeight(); ++y)
    {
        const int64_t alphaRow = (y * k) >> 16;
        for (size_t l = 0; l < layerCount; ++l)
        {
            LayerSampler& sampler = samplers[l];
            sampler.u = static_cast<int32_t>((static_cast<uint32_t>(sampler.uStep / 2) + static_cast<uint32_t>(sampler.uStart)) &
                                             static_cast<uint32_t>(sampler.uMask));
            sampler.rowOffset = static_cast<int32_t>(static_cast<int16_t>(sampler.v >> 16)) * sampler.rowWidth;
            cursors[l] = RowCursor{sampler.texels.data() + sampler.rowOffset,
                                   linear ? sampler.linearTexels.data() + static_cast<size_t>(sampler.rowOffset) * 4 : nullptr,
                                   static_cast<uint32_t>(sampler.u), static_cast<uint32_t>(sampler.uStep),
                                   static_cast<uint32_t>(sampler.uMask)};
        }
        uint32_t* row = reinterpret_cast<uint32_t*>(image.GetRowPtr(y));
        const uint8_t* weightRow = weights.data() + static_cast<size_t>(alphaRow * alphaSide) * layerCount;
        if (!linear)
        {
            for (int x = 0; x < side; ++x)
            {
                const uint8_t* weight = weightRow + static_cast<size_t>((x * k) >> 16) * layerCount;
                uint32_t sum = 0;
                for (size_t l = 0; l < layerCount; ++l)
                {
                    RowCursor& cursor = cursors[l];
                    const uint32_t texel = cursor.texels[cursor.u >> 16];
                    cursor.u = (cursor.u + cursor.step) & cursor.mask;
                    sum += BlendIntegerPath(texel, weight[l]);
                }
                row[x] = sum;
            }
        }
        else
        {
            const float* weightRowLinear = weightsLinear.data() + static_cast<size_t>(alphaRow * alphaSide) * layerCount;
            for (int x = 0; x < side; ++x)
            {
                const float* weight = weightRowLinear + static_cast<size_t>((x * k) >> 16) * layerCount;
                float acc[4] = {0.0f, 0.0f, 0.0f, 0.0f};
                for (size_t l = 0; l < layerCount; ++l)
                {
                    RowCursor& cursor = cursors[l];
                    const float* texel = cursor.linearTexels + static_cast<size_t>(cursor.u >> 16) * 4;
                    cursor.u = (cursor.u + cursor.step) & cursor.mask;
                    for (int c = 0; c < 4; ++c)
                        acc[c] += texel[c] * texel[c] * weight[l];
                }
                uint8_t* bytes = reinterpret_cast<uint8_t*>(&row[x]);
                for (int c = 0; c < 4; ++c)
                    bytes[c] = static_cast<uint8_t>(SaturatingTrunc(std::sqrt(acc[c]) * 255.0f));
            }
        }
        for (size_t l = 0; l < layerCount; ++l)
        {
            LayerSampler& sampler = samplers[l];
            sampler.v = static_cast<int32_t>((static_cast<uint32_t>(sampler.v) + static_cast<uint32_t>(sampler.vStep)) &
                                             static_cast<uint32_t>(sampler.vMask));
        }
    }
}

void WriteSpecularMetallicMap(SplatDatabase& splats, Texture2D& map, const dynamic_array<uint8_t>& weights, int alphaSide)
{
    ImageView image;
    map.UnshareImageData();
    if (!map.GetImageReference(image, 0, 0))
        return;
    const size_t layerCount = splats.m_Splats.size();
    const int side = image.GetWidth();
    dynamic_array<uint32_t> layerColors(layerCount, 0u, kMemTempAlloc);
    for (size_t l = 0; l < layerCount; ++l)
    {
        const ColorRGBA& value = splats.m_Splats[l].specularMetallic;
        const ColorRGBA32 color = splats.m_MaterialRequiresMetallic
                                      ? ColorRGBA32(QuantiseChannel(value.a), QuantiseChannel(value.a), QuantiseChannel(value.a), 255)
                                      : ColorRGBA32(QuantiseChannel(value.r), QuantiseChannel(value.g), QuantiseChannel(value.b), 255);
        layerColors[l] = color.GetUInt32();
    }
    const int64_t k = (static_cast<int64_t>(alphaSide) * 65536) / side;
    for (int y = 0; y < image.GetHeight(); ++y)
    {
        const int64_t alphaRow = (y * k) >> 16;
        uint32_t* row = reinterpret_cast<uint32_t*>(image.GetRowPtr(y));
        for (int x = 0; x < side; ++x)
        {
            const int64_t alphaColumn = (x * k) >> 16;
            const size_t weightBase = static_cast<size_t>((alphaRow * alphaSide + alphaColumn) * static_cast<int64_t>(layerCount));
            uint32_t sum = 0;
            for (size_t l = 0; l < layerCount; ++l)
                sum += BlendIntegerPath(layerColors[l], weights[weightBase + l]);
            row[x] = sum;
        }
    }
}
} // namespace

template<class TransferFunction>
void SplatPrototype::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(texture, "texture");
    transfer.Transfer(normalMap, "normalMap");
    transfer.Transfer(tileSize, "tileSize");
    transfer.Transfer(tileOffset, "tileOffset");
    Vector4f stored(specularMetallic.r, specularMetallic.g, specularMetallic.b, specularMetallic.a);
    transfer.Transfer(stored, "specularMetallic");
    specularMetallic = ColorRGBA(stored.x, stored.y, stored.z, stored.w);
    transfer.Transfer(smoothness, "smoothness");
}

template<class TransferFunction>
void SplatDatabase::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Splats, "m_Splats");
    if constexpr (TransferFunction::kIsReading)
    {
        // Every layer costs a quarter of an alphamap texture and a byte per alphamap texel, made
        // when the data is loaded whether or not the file holds its weights: a few bytes a layer
        // must not ask gigabytes. Layers past those the materials' passes draw are dropped.
        const size_t stored = m_Splats.size();
        if (stored > kSplatDatabaseMaximumStoredLayers)
        {
            m_Splats.resize(kSplatDatabaseMaximumStoredLayers);
            LogTerrainWarning(SplatOwnerID(*this), TerrainMessages::kSplatLayersOutOfRange, static_cast<long long>(stored),
                              static_cast<int>(kSplatDatabaseMaximumStoredLayers));
        }
    }
    transfer.Transfer(m_AlphaTextures, "m_AlphaTextures");
    transfer.Transfer(m_AlphamapResolution, "m_AlphamapResolution");
    transfer.Transfer(m_BaseMapResolution, "m_BaseMapResolution");
    if constexpr (TransferFunction::kIsReading)
    {
        // The alphamaps a file lacks and the base maps are made at these sides as soon as the data
        // is loaded: a stored side is held to the limits scripts are told, where a script's own
        // setter is not. A stored alphamap texture of another side still sets the alphamap side
        // when the alphamaps are read.
        const int32_t storedAlphamap = m_AlphamapResolution;
        m_AlphamapResolution = std::clamp(storedAlphamap, kTerrainMinimumAlphamapResolution, kTerrainMaximumAlphamapResolution);
        if (m_AlphamapResolution != storedAlphamap)
            LogTerrainWarning(SplatOwnerID(*this), TerrainMessages::kAlphamapResolutionOutOfRange, storedAlphamap,
                              m_AlphamapResolution);
        const int32_t stored = m_BaseMapResolution;
        m_BaseMapResolution = std::clamp(stored, kTerrainMinimumBaseMapResolution, kTerrainMaximumBaseMapResolution);
        if (m_BaseMapResolution != stored)
            LogTerrainError(SplatOwnerID(*this), TerrainMessages::kBaseMapResolutionOutOfRange, stored, m_BaseMapResolution);
    }
    transfer.Transfer(m_ColorSpace, "m_ColorSpace");
    transfer.Transfer(m_MaterialRequiresMetallic, "m_MaterialRequiresMetallic");
    transfer.Transfer(m_MaterialRequiresSmoothness, "m_MaterialRequiresSmoothness");
    transfer.Align();
}

ZANTH_INSTANTIATE_TRANSFER(SplatDatabase);
template void SplatDatabase::Transfer<PPtrRemapper>(PPtrRemapper&);

SplatDatabase::SplatDatabase(TerrainData* owner)
    : m_Splats(kMemTerrain), m_AlphaTextures(kMemTerrain), m_BaseMap(nullptr), m_SpecularMetallicMap(nullptr), m_BaseMapID(0),
      m_SpecularMetallicMapID(0), m_Owner(owner),
      m_AlphamapResolution(512), m_BaseMapResolution(512), m_ColorSpace(-1), m_MaterialRequiresMetallic(true),
      m_MaterialRequiresSmoothness(true), m_BaseMapDirty(true)
{
}

namespace
{
void ForgetDestroyedMaps(SplatDatabase& splats)
{
    ForgetDestroyedTerrainObject(splats.m_BaseMap, splats.m_BaseMapID);
    ForgetDestroyedTerrainObject(splats.m_SpecularMetallicMap, splats.m_SpecularMetallicMapID);
}
} // namespace

// The generated maps are destroyed by the owner's preparation for destruction; what is left here
// was never registered.
SplatDatabase::~SplatDatabase()
{
    ForgetDestroyedMaps(*this);
    if (m_BaseMap != nullptr && m_BaseMap->GetInstanceID() == 0)
        DestroyGenerated(m_BaseMap);
    if (m_SpecularMetallicMap != nullptr && m_SpecularMetallicMap->GetInstanceID() == 0)
        DestroyGenerated(m_SpecularMetallicMap);
}

void SplatDatabaseDestroyBasemaps(SplatDatabase& splats)
{
    ForgetDestroyedMaps(splats);
    DestroyGenerated(splats.m_BaseMap);
    DestroyGenerated(splats.m_SpecularMetallicMap);
    splats.m_BaseMapID = splats.m_SpecularMetallicMapID = 0;
}

void SplatDatabaseGetAlphamapBytes(SplatDatabase& splats, dynamic_array<uint8_t>& output, bool lock)
{
    const size_t textureCount = splats.m_AlphaTextures.size();
    for (size_t i = 0; i < textureCount; ++i)
    {
        Texture2D* texture = ResolveTexture(splats.m_AlphaTextures[i].instanceID, lock);
        if (texture == nullptr)
        {
            LogTerrainError(SplatOwnerID(splats), TerrainMessages::kAlphamapNull, static_cast<int>(i));
            continue;
        }
        if (texture->GetDataWidth() == splats.m_AlphamapResolution)
            continue;
        if (i > 0)
            LogTerrainError(SplatOwnerID(splats), TerrainMessages::kAlphamapSizeMismatch, static_cast<int>(i));
        else
        {
            LogTerrainWarning(SplatOwnerID(splats), TerrainMessages::kAlphamapResolutionMismatch, 0);
            splats.m_AlphamapResolution = texture->GetDataWidth();
        }
    }
    const int side = splats.m_AlphamapResolution > 0 ? splats.m_AlphamapResolution : 0;
    const size_t layerCount = splats.m_Splats.size();
    const size_t texels = static_cast<size_t>(side) * static_cast<size_t>(side);
    output.clear();
    output.resize_uninitialized(texels * layerCount);
    dynamic_array<ColorRGBA32> pixels(kMemTempAlloc);
    // Every quartet of layers is written: from its alpha texture, or as zeros when it has none or
    // the texture cannot be read.
    for (size_t j = 0; 4 * j < layerCount; ++j)
    {
        Texture2D* texture = j < textureCount ? ResolveTexture(splats.m_AlphaTextures[j].instanceID, lock) : nullptr;
        pixels.resize_uninitialized(texels);
        const bool valid = texture != nullptr && texture->GetDataWidth() == side && texture->GetDataHeight() == side &&
                           texture->GetPixels32(0, pixels.data(), static_cast<int>(texels));
        if (!valid && j < textureCount)
            LogTerrainError(SplatOwnerID(splats), TerrainMessages::kAlphamapInvalid, static_cast<int>(j));
        const size_t channels = std::min<size_t>(layerCount - 4 * j, 4);
        uint8_t* destination = output.data() + 4 * j;
        if (!valid)
        {
            for (size_t p = 0; p < texels; ++p, destination += layerCount)
                memset(destination, 0, channels);
            continue;
        }
        // The colour's bytes are r, g, b, a: the layers' order.
        const uint8_t* source = reinterpret_cast<const uint8_t*>(pixels.data());
        if (channels == 4)
            for (size_t p = 0; p < texels; ++p, destination += layerCount, source += 4)
                memcpy(destination, source, 4);
        else
            for (size_t p = 0; p < texels; ++p, destination += layerCount, source += 4)
                memcpy(destination, source, channels);
    }
}

void SplatDatabaseGetAlphamaps(SplatDatabase& splats, int x, int y, int width, int height, float* output)
{
    if (width <= 0 || height <= 0)
        return;
    const size_t layerCount = splats.m_Splats.size();
    const size_t texels = static_cast<size_t>(width) * static_cast<size_t>(height);
    TerrainScratch<ColorRGBA> scratch(texels);
    if (scratch.data() == nullptr)
        return;
    for (size_t i = 0; i < splats.m_AlphaTextures.size(); ++i)
    {
        Texture2D* texture = ResolveTexture(splats.m_AlphaTextures[i].instanceID, false);
        for (size_t p = 0; p < texels; ++p)
            scratch[p] = ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f);
        if (texture == nullptr)
            LogTerrainError(SplatOwnerID(splats), TerrainMessages::kAlphamapNull, static_cast<int>(i));
        else
            texture->GetPixels(x, y, width, height, 0, scratch.data(), 0);
        if (4 * i >= layerCount)
            continue;
        const size_t channels = std::min<size_t>(layerCount - 4 * i, 4);
        for (size_t p = 0; p < texels; ++p)
        {
            const float values[4] = {scratch[p].r, scratch[p].g, scratch[p].b, scratch[p].a};
            for (size_t k = 0; k < channels; ++k)
                output[p * layerCount + 4 * i + k] = values[k];
        }
    }
}

void SplatDatabaseSetAlphamaps(SplatDatabase& splats, int x, int y, int width, int height, const float* input)
{
    if (width > 0 && height > 0)
    {
        const size_t layerCount = splats.m_Splats.size();
        const size_t texels = static_cast<size_t>(width) * static_cast<size_t>(height);
        TerrainScratch<ColorRGBA> scratch(texels);
        for (size_t i = 0; i < splats.m_AlphaTextures.size() && scratch.data() != nullptr; ++i)
        {
            const size_t channels = 4 * i < layerCount ? std::min<size_t>(layerCount - 4 * i, 4) : 0;
            for (size_t p = 0; p < texels; ++p)
            {
                float values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
                for (size_t k = 0; k < channels; ++k)
                    values[k] = input[p * layerCount + 4 * i + k];
                scratch[p] = ColorRGBA(values[0], values[1], values[2], values[3]);
            }
            Texture2D* texture = ResolveTexture(splats.m_AlphaTextures[i].instanceID, false);
            if (texture == nullptr)
            {
                LogTerrainError(SplatOwnerID(splats), TerrainMessages::kAlphamapNull, static_cast<int>(i));
                continue;
            }
            texture->SetPixels(x, y, width, height, scratch.data(), static_cast<int>(texels), 0, 0);
            texture->Apply(true, false);
        }
    }
    splats.m_BaseMapDirty = true;
}

Texture2D* SplatDatabaseGetAlphaTexture(SplatDatabase& splats, int index)
{
    return ResolveTexture(splats.m_AlphaTextures[index].instanceID, false);
}

void SplatDatabaseSetAlphamapResolution(SplatDatabase& splats, int resolution)
{
    splats.m_AlphamapResolution = resolution;
    for (size_t i = 0; i < splats.m_AlphaTextures.size(); ++i)
    {
        Texture2D* texture = ResolveTexture(splats.m_AlphaTextures[i].instanceID, false);
        if (texture == nullptr)
            continue;
        texture->Resize(resolution, resolution, kTexFormatARGB32, true);
        FillTexture(*texture, i == 0 ? kFirstAlphaFill : kLaterAlphaFill);
    }
    SplatDatabaseRecalculateBasemap(splats, false);
}

void SplatDatabaseSetBaseMapResolution(SplatDatabase& splats, int resolution)
{
    splats.m_BaseMapResolution = resolution;
    SplatDatabaseRecalculateBasemap(splats, false);
}

void SplatDatabaseSetSplatPrototypes(SplatDatabase& splats, const dynamic_array<SplatPrototype>& prototypes)
{
    const size_t needed = (prototypes.size() + 3) / 4;
    while (splats.m_AlphaTextures.size() < needed)
    {
        Texture2D* texture = CreateAlphaTexture(splats, splats.m_AlphaTextures.empty() ? kFirstAlphaFill : kLaterAlphaFill);
        TextureReference reference;
        reference.instanceID = texture != nullptr ? texture->GetInstanceID() : 0;
        splats.m_AlphaTextures.push_back(reference);
    }
    for (size_t i = needed; i < splats.m_AlphaTextures.size(); ++i)
    {
        if (Texture2D* texture = ResolveTexture(splats.m_AlphaTextures[i].instanceID, false))
            DestroyObjectNow(texture);
    }
    splats.m_AlphaTextures.resize(needed);
    splats.m_Splats.assign(prototypes.begin(), prototypes.end());
    SplatDatabaseRecalculateBasemap(splats, false);
}

void SplatDatabaseRecalculateBasemap(SplatDatabase& splats, bool threaded)
{
    if (!threaded)
        ForgetDestroyedMaps(splats);
    const int baseSide = splats.m_BaseMapResolution;
    const int alphaSide = splats.m_AlphamapResolution;
    // The specular-metallic map is a quarter of the base map, and both are sampled from the
    // alphamaps: sides below these would leave an empty map or divide by zero.
    if (baseSide < kMinimumBaseMapResolution || alphaSide < 1)
    {
        LogTerrainError(SplatOwnerID(splats), "%s", TerrainMessages::kUnableToCreateBaseMap);
        return;
    }
    if (!PrepareBaseMapTexture(splats, splats.m_BaseMap, baseSide))
        return;
    const int specularSide = std::min(baseSide / 4, alphaSide);
    if (!PrepareBaseMapTexture(splats, splats.m_SpecularMetallicMap, specularSide))
        return;

    const Vector3f size = splats.m_Owner != nullptr ? HeightmapGetSize(splats.m_Owner->m_Heightmap) : Vector3f(0.0f, 0.0f, 0.0f);
    const size_t layerCount = splats.m_Splats.size();
    dynamic_array<LayerSampler> samplers(layerCount, kMemTempAlloc);
    bool srgb = false;
    for (size_t l = 0; l < layerCount; ++l)
        SetUpSampler(splats, splats.m_Splats[l], static_cast<int>(l), size, baseSide, threaded, samplers[l], srgb);

    bool linear = false;
    if (layerCount == 0)
        splats.m_BaseMap->SetStoredColorSpace(0);
    else
    {
        splats.m_BaseMap->SetStoredColorSpace(srgb ? 1 : 0);
        linear = srgb && GetActiveColorSpace() == 1;
    }
    if (linear)
    {
        for (LayerSampler& sampler : samplers)
        {
            sampler.linearTexels.resize_uninitialized(sampler.texels.size() * 4);
            for (size_t i = 0; i < sampler.texels.size(); ++i)
            {
                const uint32_t texel = sampler.texels[i];
                for (int c = 0; c < 4; ++c)
                    sampler.linearTexels[i * 4 + c] = static_cast<float>((texel >> (8 * c)) & 0xFFu) / 255.0f;
            }
        }
    }
    dynamic_array<uint8_t> weights(kMemTempAlloc);
    SplatDatabaseGetAlphamapBytes(splats, weights, threaded);
    // Validation may have taken alphamap 0's width as the resolution.
    const int weightSide = splats.m_AlphamapResolution;
    if (weights.size() < static_cast<size_t>(weightSide) * static_cast<size_t>(weightSide) * layerCount || weightSide < 1)
    {
        LogTerrainError(SplatOwnerID(splats), "%s", TerrainMessages::kUnableToCreateBaseMap);
        return;
    }
    WriteBaseMap(*splats.m_BaseMap, samplers.data(), layerCount, weights, weightSide, linear);
    WriteSpecularMetallicMap(splats, *splats.m_SpecularMetallicMap, weights, weightSide);
    splats.m_BaseMap->RebuildMipMap();
    splats.m_SpecularMetallicMap->RebuildMipMap();
    if (!threaded)
        SplatDatabaseRegisterBasemaps(splats);
    splats.m_BaseMapDirty = false;
    splats.m_ColorSpace = GetActiveColorSpace();
}

void SplatDatabaseRecalculateBasemapIfDirty(SplatDatabase& splats)
{
    if (splats.m_BaseMapDirty)
        SplatDatabaseRecalculateBasemap(splats, false);
}

void SplatDatabaseRecalculateBasemapThreaded(SplatDatabase& splats)
{
    if (SplatDatabaseTexturesLoaded(splats))
        SplatDatabaseRecalculateBasemap(splats, true);
}

bool SplatDatabaseTexturesLoaded(const SplatDatabase& splats)
{
    for (const SplatPrototype& layer : splats.m_Splats)
    {
        if (ResolveTexture(layer.texture.instanceID, true) == nullptr)
            return false;
    }
    for (const TextureReference& reference : splats.m_AlphaTextures)
    {
        if (ResolveTexture(reference.instanceID, true) == nullptr)
            return false;
    }
    return true;
}

Texture2D* SplatDatabaseGetBasemap(SplatDatabase& splats)
{
    ForgetDestroyedMaps(splats);
    if (splats.m_ColorSpace != GetActiveColorSpace())
        SplatDatabaseRecalculateBasemap(splats, false);
    return splats.m_BaseMap != nullptr && splats.m_BaseMap->GetInstanceID() != 0 ? splats.m_BaseMap : nullptr;
}

Texture2D* SplatDatabaseGetSpecularMetallicMap(SplatDatabase& splats)
{
    ForgetDestroyedMaps(splats);
    Texture2D* map = splats.m_SpecularMetallicMap;
    return map != nullptr && map->GetInstanceID() != 0 ? map : nullptr;
}

void SplatDatabaseSetMaterialRequiresMetallic(SplatDatabase& splats, bool required)
{
    if (required != splats.m_MaterialRequiresMetallic)
        splats.m_BaseMapDirty = true;
    splats.m_MaterialRequiresMetallic = required;
}

void SplatDatabaseSetMaterialRequiresSmoothness(SplatDatabase& splats, bool required)
{
    if (required != splats.m_MaterialRequiresSmoothness)
        splats.m_BaseMapDirty = true;
    splats.m_MaterialRequiresSmoothness = required;
}

void SplatDatabaseEnsureAlphaTextures(SplatDatabase& splats)
{
    const size_t needed = (splats.m_Splats.size() + 3) / 4;
    // Stored data may hold fewer entries than its layers need: the missing ones are made too.
    if (splats.m_AlphaTextures.size() < needed)
        splats.m_AlphaTextures.resize(needed);
    for (size_t i = 0; i < needed; ++i)
    {
        if (ResolveTexture(splats.m_AlphaTextures[i].instanceID, false) != nullptr)
            continue;
        Texture2D* texture = CreateAlphaTexture(splats, i == 0 ? kFirstAlphaFill : kLaterAlphaFill);
        splats.m_AlphaTextures[i].instanceID = texture != nullptr ? texture->GetInstanceID() : 0;
        splats.m_BaseMapDirty = true;
    }
}

void SplatDatabaseAfterLoad(SplatDatabase& splats)
{
    ForgetDestroyedMaps(splats);
    SplatDatabaseEnsureAlphaTextures(splats);
    if (splats.m_BaseMap == nullptr || splats.m_BaseMap->GetInstanceID() != 0)
        SplatDatabaseRecalculateBasemap(splats, false);
    else
        SplatDatabaseRegisterBasemaps(splats);
}

void SplatDatabaseRegisterBasemaps(SplatDatabase& splats)
{
    Texture2D* maps[2] = {splats.m_BaseMap, splats.m_SpecularMetallicMap};
    if (maps[0] != nullptr && maps[0]->GetInstanceID() == 0)
    {
        for (Texture2D* map : maps)
        {
            if (map == nullptr || map->GetInstanceID() != 0)
                continue;
            Object::AssignInstanceID(map);
            map->SetHideFlags(kBaseMapHideFlags);
            map->SetWrapMode(kSplatClampWrapMode);
        }
    }
    for (Texture2D* map : maps)
    {
        if (map != nullptr)
            map->AfterLoad(kAfterLoadChangedInPlace);
    }
    splats.m_BaseMapID = maps[0] != nullptr ? maps[0]->GetInstanceID() : 0;
    splats.m_SpecularMetallicMapID = maps[1] != nullptr ? maps[1]->GetInstanceID() : 0;
}
