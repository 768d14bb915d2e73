// The texture side of the OpenGL device: records per texture id in the device layer's texture map,
// uploads of every shape through the format fallback, sampler state, unit binds, deletion and GPU
// copies.

#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/Objects/GLTextureUpload.h"
#include "Runtime/GfxDevice/opengles/Objects/GLTextures.h"
#include "Runtime/Logging/Core/LogCore.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace
{
const char kCopyNoSource[] =
    "Graphics.CopyTexture could not find source GL texture object. Maybe it is a RenderTexture that is not created yet?";
const char kCopyNoDestination[] = "Graphics.CopyTexture could not find destination GL texture object. Maybe it is a "
                                  "RenderTexture that is not created yet?";
const char kCopyFormatGroupsFormat[] = "Graphics.CopyTexture can only copy between same texture format groups (OpenGL "
                                       "internal formats: src=%i, blockSize=%i ; dst=%i, blockSize=%i)";
constexpr int kSRGBColorSpace = 1;
// The texture entry of the label-identifier table.
constexpr int kGLObjectKindTexture = 7;

int LevelSize(int side, int level)
{
    const int size = side >> level;
    return size > 1 ? size : 1;
}

void LogCopyError(const char* message)
{
    EmitLogMessage(message, 0, "", 0, kLogModeError, 0, 0, 0);
}

// Every entry of the texture map is a record of this device. The GL textures the device made go
// with it; adopted ones belong to whoever made them.
void ReleaseTextureRecord(TextureID, intptr_t nativeTexture, int, void* user)
{
    GLTextureRecord* record = reinterpret_cast<GLTextureRecord*>(nativeTexture);
    if (record == nullptr)
        return;
    GLStateCache& cache = *static_cast<GLStateCache*>(user);
    if ((record->flags & kGLTextureAdopted) == 0 && cache.gl.glDeleteTextures != nullptr)
        cache.DeleteTexture(record->name);
    FreeWithLabel(record, kMemGfxDevice);
}
} // namespace

void GfxDeviceGLES::ReleaseTextureRecords()
{
    ReleaseNativeTextures(&ReleaseTextureRecord, &m_StateCache);
    // The built-in samplers were made by this device on first use.
    if (m_StateCache.gl.glDeleteSamplers != nullptr)
        for (uint32_t& sampler : m_RenderState.samplers)
            if (sampler != 0)
                m_StateCache.DeleteSampler(sampler);
    m_AutoMipSurfaces.free_memory();
}

GLTextureRecord* GfxDeviceGLES::FindTextureRecord(TextureID texture) const
{
    intptr_t native = 0;
    int dimension = 0;
    if (!FindNativeTexture(texture, &native, &dimension))
        return nullptr;
    return reinterpret_cast<GLTextureRecord*>(native);
}

GLTextureRecord* GfxDeviceGLES::GetOrCreateTextureRecord(TextureID texture, int dimension, bool generateName)
{
    GLTextureRecord* record = FindTextureRecord(texture);
    if (record == nullptr)
    {
        if (!IsNativeTextureMapCreated() || texture == 0)
            return nullptr;
        void* memory = NewWithLabel(sizeof(GLTextureRecord), kMemGfxDevice, 16, __FILE__, __LINE__);
        if (memory == nullptr)
            return nullptr;
        record = new (memory) GLTextureRecord(MakeGLTextureRecord());
        GfxDevice::RegisterNativeTexture(texture, reinterpret_cast<intptr_t>(record), dimension);
        if (FindTextureRecord(texture) != record)
        {
            FreeWithLabel(record, kMemGfxDevice);
            return nullptr;
        }
    }
    if (generateName && record->name == 0)
    {
        record->name = m_StateCache.GenTexture();
        record->dimension = dimension;
    }
    return record;
}

void GfxDeviceGLES::SetTextures(int, int count, const GfxTextureBinding* textures)
{
    for (int i = 0; i < count; ++i)
    {
        const GfxTextureBinding& binding = textures[i];
        const GLTextureRecord* record = FindTextureRecord(binding.textureID);
        if (record != nullptr)
        {
            // Sampling what a shader wrote as an image needs the fetch barrier, which the next
            // draw's flush issues.
            if (m_Compute.HasCompute())
                m_Compute.PendingCheck(kGLBarrierTextureFetch, record->writeStamp);
            BindTextureToUnit(record->name, record->dimension, binding.unit, kGLNoBuiltinSampler);
        }
        else
            BindTextureToUnit(0, 2, binding.unit, kGLNoBuiltinSampler);
    }
}

void GfxDeviceGLES::WaitForImageWrites(const GLTextureRecord& record, int kind)
{
    // Issued at once: a pending update bit would wait for a flush, and no flush takes that bit
    // (draws and dispatches flush only what they read), so the upload would race the writes.
    if (m_Compute.HasCompute())
        m_Compute.ImmediateBarrier(kind, record.writeStamp);
}

void GfxDeviceGLES::SetTextureParams(TextureID texture, int dimension, int filter, int wrap, int anisoLevel,
                                     float mipBias, bool hasMipMaps, int colorSpace, int compareMode)
{
    if (dimension < 2 || dimension > 6)
        return;
    GLTextureRecord* record = GetOrCreateTextureRecord(texture, dimension, true);
    if (record == nullptr)
        return;
    BindTextureToUnit(record->name, record->dimension, 0, kGLNoBuiltinSampler);
    if (filter == 2 && !hasMipMaps)
        filter = 1;
    m_StateCache.SetTextureParameters(record->dimension, filter, wrap, anisoLevel, mipBias, hasMipMaps, compareMode,
                                      colorSpace == kSRGBColorSpace ? 0 : 1);
}

void GfxDeviceGLES::RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, int dimension)
{
    GLTextureRecord* record = GetOrCreateTextureRecord(texture, dimension, false);
    if (record == nullptr)
        return;
    record->name = static_cast<uint32_t>(nativeTexture);
    record->dimension = dimension;
    record->flags |= kGLTextureAdopted;
}

void GfxDeviceGLES::UnregisterNativeTexture(TextureID texture)
{
    GLTextureRecord* record = FindTextureRecord(texture);
    if (record == nullptr)
        return;
    GfxDevice::UnregisterNativeTexture(texture);
    FreeWithLabel(record, kMemGfxDevice);
}

void GfxDeviceGLES::UploadTexture2D(TextureID texture, int dimension, const uint8_t* data, int dataSize, int width,
                                    int height, int format, int mipCount, uint32_t, int, int colorSpace)
{
    if (dimension != 2)
        return;
    GLTextureRecord* record = GetOrCreateTextureRecord(texture, 2, true);
    if (record == nullptr)
        return;
    WaitForImageWrites(*record);
    UploadTextureImage(m_StateCache, *GetGraphicsCaps(), *record, format, data, dataSize, 0, width, height, 1, mipCount,
                       colorSpace == kSRGBColorSpace);
}

void GfxDeviceGLES::UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x,
                                           int y, int width, int height, int format, int colorSpace)
{
    GLTextureRecord* record = GetOrCreateTextureRecord(texture, 2, true);
    if (record == nullptr)
        return;
    WaitForImageWrites(*record);
    UploadTextureSubImage2D(m_StateCache, *GetGraphicsCaps(), record->name, format, data, dataSize, x, y, mipLevel,
                            width, height, colorSpace == kSRGBColorSpace);
}

void GfxDeviceGLES::UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize, int size,
                                      int format, int mipCount, uint32_t, int colorSpace)
{
    GLTextureRecord* record = GetOrCreateTextureRecord(texture, 4, true);
    if (record == nullptr)
        return;
    WaitForImageWrites(*record);
    UploadTextureImage(m_StateCache, *GetGraphicsCaps(), *record, format, data, dataSize, faceDataSize, size, size, 1,
                       mipCount, colorSpace == kSRGBColorSpace);
}

void GfxDeviceGLES::UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height,
                                    int depth, int format, int mipCount, uint32_t)
{
    GLTextureRecord* record = GetOrCreateTextureRecord(texture, 3, true);
    if (record == nullptr)
        return;
    WaitForImageWrites(*record);
    UploadTextureImage(m_StateCache, *GetGraphicsCaps(), *record, format, data, dataSize, 0, width, height, depth,
                       mipCount, false);
}

void GfxDeviceGLES::UploadTexture2DArray(TextureID texture, const uint8_t* data, int elementSize, int width, int height,
                                         int elementCount, int format, int mipCount, uint32_t, int colorSpace)
{
    GLTextureRecord* record = GetOrCreateTextureRecord(texture, 5, true);
    if (record == nullptr || elementSize < 0 || elementCount < 0)
        return;
    WaitForImageWrites(*record);
    UploadTextureImage(m_StateCache, *GetGraphicsCaps(), *record, format, data,
                       static_cast<int64_t>(elementSize) * elementCount, elementSize, width, height, elementCount,
                       mipCount, colorSpace == kSRGBColorSpace);
}

void GfxDeviceGLES::UploadTextureCubeArray(TextureID texture, const uint8_t* data, int faceDataSize, int size,
                                           int cubeCount, int format, int mipCount, uint32_t, int colorSpace)
{
    GLTextureRecord* record = GetOrCreateTextureRecord(texture, 6, true);
    if (record == nullptr || faceDataSize < 0 || cubeCount < 0)
        return;
    WaitForImageWrites(*record);
    const int64_t faces = 6 * static_cast<int64_t>(cubeCount);
    if (faces > INT32_MAX)
        return;
    UploadTextureImage(m_StateCache, *GetGraphicsCaps(), *record, format, data, faces * faceDataSize, faceDataSize,
                       size, size, static_cast<int>(faces), mipCount, colorSpace == kSRGBColorSpace);
}

void GfxDeviceGLES::DeleteTexture(TextureID texture)
{
    GLTextureRecord* record = FindTextureRecord(texture);
    if (record == nullptr)
        return;
    ForgetSparseTexture(texture);
    for (GLTextureUnit& unit : m_TextureUnits.units)
        if (unit.name == record->name)
            unit = GLTextureUnit{kGLUnknownUnitTexture, kGLNoBuiltinSampler, 0};
    GfxDevice::UnregisterNativeTexture(texture);
    // The cache binds 0 on every unit that still holds the name before it deletes it.
    m_StateCache.DeleteTexture(record->name);
    FreeWithLabel(record, kMemGfxDevice);
}

bool GfxDeviceGLES::CheckCopyFormats(const GLTextureRecord* source, const GLTextureRecord* destination) const
{
    if (destination == nullptr || destination->name == 0)
    {
        LogCopyError(kCopyNoDestination);
        return false;
    }
    if (source == nullptr || source->name == 0)
    {
        LogCopyError(kCopyNoSource);
        return false;
    }
    const GLTranslationTables& tables = m_StateCache.GetTranslationTables();
    const GLFormatDesc& sourceRow = tables.GetFormatRow(source->formatIndex);
    const GLFormatDesc& destinationRow = tables.GetFormatRow(destination->formatIndex);
    if (sourceRow.blockSize != destinationRow.blockSize)
    {
        char message[256];
        snprintf(message, sizeof(message), kCopyFormatGroupsFormat, static_cast<int>(sourceRow.internalFormat),
                 static_cast<int>(sourceRow.blockSize), static_cast<int>(destinationRow.internalFormat),
                 static_cast<int>(destinationRow.blockSize));
        LogCopyError(message);
        return false;
    }
    return true;
}

void GfxDeviceGLES::CopyTexture(TextureID source, TextureID destination)
{
    const GLTextureRecord* from = FindTextureRecord(source);
    const GLTextureRecord* to = FindTextureRecord(destination);
    if (!CheckCopyFormats(from, to))
        return;
    const bool into3D = to->dimension == 3;
    m_StateCache.CopyTextureRegion(from->name, from->dimension, 0, 0, 0, 0, 0, to->name, to->dimension, 0, 0, 0, 0, 0,
                                   into3D ? 1 : from->depth, from->mipCount, from->width, from->height,
                                   into3D ? from->depth : 1);
}

void GfxDeviceGLES::CopyTextureElement(TextureID source, int sourceElement, int sourceMip, TextureID destination,
                                       int destinationElement, int destinationMip)
{
    const GLTextureRecord* from = FindTextureRecord(source);
    const GLTextureRecord* to = FindTextureRecord(destination);
    if (!CheckCopyFormats(from, to) || sourceMip < 0 || sourceMip > 31)
        return;
    m_StateCache.CopyTextureRegion(from->name, from->dimension, sourceElement, sourceMip, 0, 0, 0, to->name,
                                   to->dimension, destinationElement, destinationMip, 0, 0, 0, 1, 1,
                                   LevelSize(from->width, sourceMip), LevelSize(from->height, sourceMip), 1);
}

void GfxDeviceGLES::CopyTextureRegion(TextureID source, int sourceElement, int sourceMip, int sourceX, int sourceY,
                                      int width, int height, TextureID destination, int destinationElement,
                                      int destinationMip, int destinationX, int destinationY)
{
    const GLTextureRecord* from = FindTextureRecord(source);
    const GLTextureRecord* to = FindTextureRecord(destination);
    if (!CheckCopyFormats(from, to))
        return;
    m_StateCache.CopyTextureRegion(from->name, from->dimension, sourceElement, sourceMip, sourceX, sourceY, 0, to->name,
                                   to->dimension, destinationElement, destinationMip, destinationX, destinationY, 0, 1,
                                   1, width, height, 1);
}

intptr_t GfxDeviceGLES::GetNativeTexturePointer(TextureID texture)
{
    const GLTextureRecord* record = FindTextureRecord(texture);
    return record != nullptr ? static_cast<intptr_t>(record->name) : 0;
}

void GfxDeviceGLES::CreateSparseTexture(TextureID texture, int width, int height, int format, int mipCount,
                                        int colorSpace, int* outTileWidth, int* outTileHeight)
{
    int tileWidth = 1;
    int tileHeight = 1;
    const GraphicsCaps* caps = GetGraphicsCaps();
    if (caps != nullptr && caps->hasSparseTextures != 0 && format >= 0 && format < kTextureFormatCount)
    {
        const GLFormatIndex row =
            m_StateCache.GetTranslationTables().GetTextureFormatRowIndex(format, colorSpace == kSRGBColorSpace);
        if (row != 0)
            CreateSparseTexture(texture, width, height, row, mipCount, tileWidth, tileHeight);
    }
    if (outTileWidth != nullptr)
        *outTileWidth = tileWidth;
    if (outTileHeight != nullptr)
        *outTileHeight = tileHeight;
}

bool GfxDeviceGLES::CreateSparseTexture(TextureID texture, int width, int height, GLFormatIndex format, int mipCount,
                                        int& tileWidth, int& tileHeight)
{
    tileWidth = 1;
    tileHeight = 1;
    m_SparseTextures.Erase(texture);
    GLTextureRecord* record = GetOrCreateTextureRecord(texture, 2, true);
    if (record == nullptr || format >= kGLFormatCount)
        return false;
    record->depth = 1;
    record->formatIndex = format;
    record->internalFormat = m_StateCache.GetTranslationTables().GetFormatRow(format).internalFormat;
    record->width = width;
    record->height = height;
    record->mipCount = mipCount;
    const GfxTextureBinding binding = {0, 0, texture};
    SetTextures(0, 1, &binding);
    int tileW = 1;
    int tileH = 1;
    int firstNonSparseLevel = 0;
    if (!m_StateCache.CreateSparseTextureStorage(record->name, 2, format, mipCount, width, height, tileW, tileH,
                                                 firstNonSparseLevel))
        return false;
    const SparseTextureInfo info = {texture, width, height, tileW, tileH, firstNonSparseLevel, format};
    if (!m_SparseTextures.Insert(info))
        return false;
    tileWidth = tileW;
    tileHeight = tileH;
    return true;
}

void GfxDeviceGLES::UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data,
                                            int dataSize, int)
{
    UpdateSparseTexture(texture, tileX, tileY, mip, data, dataSize);
}

void GfxDeviceGLES::UpdateSparseTexture(TextureID texture, int tileX, int tileY, int level, const uint8_t* data,
                                        int64_t dataSize)
{
    const SparseTextureInfo* found = m_SparseTextures.Find(texture);
    if (found == nullptr)
        return;
    const SparseTextureInfo info = *found;
    // Tile coordinates and levels come from scripts: a tile outside GL's coordinate range or a level
    // no texture can have reaches nothing.
    const int64_t x = static_cast<int64_t>(tileX) * info.tileWidth;
    const int64_t y = static_cast<int64_t>(tileY) * info.tileHeight;
    if (tileX < 0 || tileY < 0 || x > INT32_MAX || y > INT32_MAX || level < 0 || level > 31)
        return;
    const GfxTextureBinding binding = {0, 0, texture};
    SetTextures(0, 1, &binding);
    GLTextureRecord* record = GetOrCreateTextureRecord(texture, 2, true);
    if (record == nullptr)
        return;
    if (level < info.firstNonSparseLevel)
        m_StateCache.CommitSparsePages(2, level, static_cast<int>(x), static_cast<int>(y), 0, info.tileWidth,
                                       info.tileHeight, 1, data != nullptr);
    if (data == nullptr)
        return;
    const int width = std::min(LevelSize(info.width, level), info.tileWidth);
    const int height = std::min(LevelSize(info.height, level), info.tileHeight);
    const GLFormatDesc& row = m_StateCache.GetTranslationTables().GetFormatRow(info.formatIndex);
    if ((row.flags & kGLFormatCompressed) == 0 &&
        static_cast<int64_t>(width) * height * static_cast<int64_t>(row.blockSize) > dataSize)
        return;
    m_StateCache.UploadTextureRegion(record->name, 2, info.formatIndex, level, static_cast<int>(x),
                                     static_cast<int>(y), 0, width, height, 1, dataSize, data);
}

void GfxDeviceGLES::ForgetSparseTexture(TextureID texture)
{
    m_SparseTextures.Erase(texture);
}

void GfxDeviceGLES::BindTextureToUnit(uint32_t name, int dimension, int unit, int samplerIndex)
{
    if (unit < 0 || unit >= kGLMaxTextureUnits || dimension < 2 || dimension > 6 || samplerIndex < 0 ||
        samplerIndex > kGLNoBuiltinSampler)
        return;
    GLTextureUnit& entry = m_TextureUnits.units[unit];
    m_StateCache.SetActiveTextureUnit(unit);
    m_TextureUnits.activeUnit = unit;
    const GLDeviceCaps* caps = m_StateCache.GetDeviceCaps();
    if (caps != nullptr && caps->hasSamplerObjects)
    {
        uint32_t sampler = 0;
        if (samplerIndex < kGLBuiltinSamplerCount)
        {
            uint32_t& builtin = m_RenderState.samplers[samplerIndex];
            if (builtin == 0)
            {
                int filter = 0;
                int wrap = 0;
                GetBuiltinSamplerSettings(samplerIndex, filter, wrap);
                builtin = m_StateCache.CreateSampler(filter, wrap, 0);
            }
            sampler = builtin;
        }
        m_StateCache.BindSampler(unit, sampler);
        entry.sampler = samplerIndex;
    }
    if (unit >= m_TextureUnits.unitsInUse)
        m_TextureUnits.unitsInUse = unit + 1;
    m_StateCache.BindTexture(name, dimension);
    entry.name = name;
    entry.target = m_StateCache.GetTranslationTables().GetTarget(dimension);
}

void GfxDeviceGLES::ResetTextureUnits()
{
    ResetTextureUnitTable(m_TextureUnits);
}

void GfxDeviceGLES::GenerateMips(TextureID texture)
{
    const GLTextureRecord* record = FindTextureRecord(texture);
    if (record == nullptr || record->name == 0 || record->dimension < 2 || record->dimension > 6)
        return;
    m_StateCache.GenerateMipmaps(record->name, record->dimension);
}

void GfxDeviceGLES::GenerateMips(RenderSurfaceHandle surface)
{
    if (surface != nullptr)
        GenerateMips(surface->textureID);
}

void GfxDeviceGLES::AddAutoMipSurface(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    for (RenderSurfaceBase* listed : m_AutoMipSurfaces)
        if (listed == surface)
            return;
    if (m_AutoMipSurfaces.reserve(m_AutoMipSurfaces.size() + 1))
        m_AutoMipSurfaces.push_back(surface);
}

void GfxDeviceGLES::RemoveAutoMipSurface(RenderSurfaceBase* surface)
{
    for (size_t i = 0; i < m_AutoMipSurfaces.size(); ++i)
        if (m_AutoMipSurfaces[i] == surface)
        {
            m_AutoMipSurfaces.erase(m_AutoMipSurfaces.begin() + i);
            return;
        }
}

void GfxDeviceGLES::ProcessAutoMipSurfaces()
{
    for (const RenderSurfaceBase* surface : m_AutoMipSurfaces)
    {
        const GLTextureRecord* record = FindTextureRecord(surface->textureID);
        if (record != nullptr && record->name != 0 && surface->dim >= 2 && surface->dim <= 6)
            m_StateCache.GenerateMipmaps(record->name, surface->dim);
    }
    m_AutoMipSurfaces.free_memory();
}

void GfxDeviceGLES::SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name)
{
    if (surface == nullptr || surface->backBuffer || !surface->colorSurface || surface->textureID == 0)
        return;
    SetTextureName(surface->textureID, name);
}

void GfxDeviceGLES::SetTextureName(TextureID texture, const char* name)
{
    const GLTextureRecord* record = FindTextureRecord(texture);
    if (record == nullptr || record->name == 0 || name == nullptr)
        return;
    m_StateCache.SetObjectLabel(kGLObjectKindTexture, record->name, static_cast<int>(strlen(name)), name);
}
