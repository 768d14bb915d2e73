#include "Runtime/GfxDevice/opengles/Objects/GLTextures.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/Objects/GLStateCache.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Logging/Core/LogCore.h"

#include <cstdio>

namespace
{
constexpr uint32_t kDeletedGLName = 0xFFFFFFFF;
constexpr int64_t kMaxImageBytes = INT32_MAX;
constexpr GLenum kCubeFaces[6] = {
    GL_TEXTURE_CUBE_MAP_POSITIVE_X, GL_TEXTURE_CUBE_MAP_NEGATIVE_X, GL_TEXTURE_CUBE_MAP_POSITIVE_Y,
    GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, GL_TEXTURE_CUBE_MAP_POSITIVE_Z, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z,
};

bool IsLayered(int dimension)
{
    return dimension == 3 || dimension == 5 || dimension == 6;
}

// Settings come from data files and scripts: values outside the lookups fall back to the first entry.
int ValidFilter(int filter, bool hasMipMaps)
{
    if (filter < 0 || filter > 2)
        return 0;
    // Trilinear filtering has no meaning without mip maps.
    return (!hasMipMaps && filter == 2) ? 1 : filter;
}

int ValidWrap(int wrap)
{
    return (wrap == 0 || wrap == 1) ? wrap : 0;
}

int Max1(int value)
{
    return value > 1 ? value : 1;
}

constexpr const char kSparseTileMultipleFormat[] =
    "Sparse textures on OpenGL must be multiple of tile size. Tile size for this format is %ix%i; trying to create "
    "texture of size %ix%i";
} // namespace

int GetMinimumAllocatedMipSize(const GLTranslationTables& tables, GLFormatIndex format, int dimension)
{
    switch (format)
    {
        case 47:
        case 48:
        case 51:
        case 52: return dimension == 2 ? 8 : 16;
        case 45:
        case 46:
        case 49:
        case 50: return 16;
        default: return (tables.GetFormatRow(format).flags & kGLFormatMinimumBlockSize) != 0 ? 4 : 1;
    }
}

uint32_t GLStateCache::GenTexture()
{
    GLuint name = 0;
    gl.glGenTextures(1, &name);
    return name;
}

int GLStateCache::CreateTextureStorage(uint32_t name, int dimension, GLFormatIndex format, int mipCount, int width,
                                       int height, int depth)
{
    int levels = mipCount;
    if (mipCount > 1)
    {
        const int minimum = GetMinimumAllocatedMipSize(*m_Tables, format, dimension);
        const int dropped = MipLevelCount(minimum, minimum, minimum) - 1;
        levels = mipCount > dropped ? mipCount - dropped : 1;
    }
    const GLFormatDesc& row = m_Tables->GetFormatRow(format);
    const GLenum target = m_Tables->GetTarget(dimension);
    const int level = ContextLevel();
    const bool es20 = level == kGLContextLevelES20;

    const uint32_t previous = m_Textures[m_ActiveUnit];
    const int previousDimension = m_TextureDimensions[m_ActiveUnit];
    BindTexture(name, dimension);

    GLint immutable = 0;
    if (m_Caps->hasTextureStorage)
        gl.glGetTexParameteriv(target, GL_TEXTURE_IMMUTABLE_FORMAT, &immutable);
    if (immutable != 1)
    {
        gl.glTexParameteri(target, GL_TEXTURE_MIN_FILTER, mipCount < 2 ? GL_NEAREST : GL_NEAREST_MIPMAP_NEAREST);
        gl.glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        if (!es20)
            gl.glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
        if (!es20 || HasExtension("GL_APPLE_texture_max_level"))
            gl.glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, levels - 1);

        if ((row.flags & kGLFormatImmutableStorage) != 0)
        {
            if (IsLayered(dimension))
                gl.glTexStorage3D(target, levels, row.internalFormat, width, height, depth);
            else
                gl.glTexStorage2D(target, levels, row.internalFormat, width, height);
        }
        else
        {
            if ((row.flags & kGLFormatCompressed) != 0)
            {
                if (dimension == 4)
                    for (GLenum face : kCubeFaces)
                        gl.glCompressedTexImage2D(face, 0, row.internalFormat, width, height, 0, 0, nullptr);
                else if (IsLayered(dimension))
                    gl.glCompressedTexImage3D(target, 0, row.internalFormat, width, height, depth, 0, 0, nullptr);
                else
                    gl.glCompressedTexImage2D(target, 0, row.internalFormat, width, height, 0, 0, nullptr);
            }
            else
            {
                const GLint internal = static_cast<GLint>(es20 ? row.format : row.internalFormat);
                if (dimension == 4)
                    for (GLenum face : kCubeFaces)
                        gl.glTexImage2D(face, 0, internal, width, height, 0, row.format, row.type, nullptr);
                else if (IsLayered(dimension))
                    gl.glTexImage3D(target, 0, internal, width, height, depth, 0, row.format, row.type, nullptr);
                else
                    gl.glTexImage2D(target, 0, internal, width, height, 0, row.format, row.type, nullptr);
            }
            if (mipCount > 1)
                gl.glGenerateMipmap(target);
        }
    }

    BindTexture(previous, previousDimension);
    return levels;
}

uint32_t GLStateCache::GenTextureWithStorage(int dimension, GLFormatIndex format, int mipCount, int width, int height,
                                             int depth)
{
    const uint32_t name = GenTexture();
    CreateTextureStorage(name, dimension, format, mipCount, width, height, depth);
    return name;
}

void GLStateCache::UploadTextureLevel(uint32_t name, int dimension, int slice, GLFormatIndex format, int level,
                                      int width, int height, int depth, int64_t imageSize, const void* data)
{
    if (imageSize < 0 || imageSize > kMaxImageBytes)
        return;
    const GLFormatDesc& row = m_Tables->GetFormatRow(format);
    const GLenum target = dimension == 4 ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(slice)
                                         : m_Tables->GetTarget(dimension);
    const GLsizei size = static_cast<GLsizei>(imageSize);
    const bool compressed = (row.flags & kGLFormatCompressed) != 0;
    const bool arrays = dimension == 5 || dimension == 6;

    const uint32_t previous = m_Textures[m_ActiveUnit];
    const int previousDimension = m_TextureDimensions[m_ActiveUnit];
    BindTexture(name, dimension);
    if ((row.flags & kGLFormatImmutableStorage) != 0)
    {
        if (compressed)
        {
            if (arrays)
                gl.glCompressedTexSubImage3D(target, level, 0, 0, slice, width, height, depth, row.internalFormat, size,
                                             data);
            else
                gl.glCompressedTexSubImage2D(target, level, 0, 0, width, height, row.internalFormat, size, data);
        }
        else if (dimension == 3)
            gl.glTexSubImage3D(target, level, 0, 0, 0, width, height, depth, row.format, row.type, data);
        else if (arrays)
            gl.glTexSubImage3D(target, level, 0, 0, slice, width, height, depth, row.format, row.type, data);
        else
            gl.glTexSubImage2D(target, level, 0, 0, width, height, row.format, row.type, data);
    }
    else
    {
        const GLint internal =
            static_cast<GLint>(ContextLevel() == kGLContextLevelES20 ? row.format : row.internalFormat);
        if (compressed)
        {
            if (arrays)
                gl.glCompressedTexSubImage3D(target, level, 0, 0, slice, width, height, depth, row.internalFormat, size,
                                             data);
            else
                gl.glCompressedTexImage2D(target, level, row.internalFormat, width, height, 0, size, data);
        }
        else if (dimension == 3)
            gl.glTexImage3D(target, level, internal, width, height, depth, 0, row.format, row.type, data);
        else if (arrays)
            gl.glTexSubImage3D(target, level, 0, 0, slice, width, height, depth, row.format, row.type, data);
        else
            gl.glTexImage2D(target, level, internal, width, height, 0, row.format, row.type, data);
    }
    BindTexture(previous, previousDimension);
}

void GLStateCache::UploadTextureRegion(uint32_t name, int dimension, GLFormatIndex format, int level, int x, int y,
                                       int z, int width, int height, int depth, int64_t imageSize, const void* data)
{
    if (imageSize < 0 || imageSize > kMaxImageBytes)
        return;
    const GLFormatDesc& row = m_Tables->GetFormatRow(format);
    const GLenum target = m_Tables->GetTarget(dimension);
    const uint32_t previous = m_Textures[m_ActiveUnit];
    const int previousDimension = m_TextureDimensions[m_ActiveUnit];
    BindTexture(name, dimension);
    if ((row.flags & kGLFormatCompressed) != 0)
        gl.glCompressedTexSubImage2D(target, level, x, y, width, height, row.internalFormat,
                                     static_cast<GLsizei>(imageSize), data);
    else if (dimension == 3)
        gl.glTexSubImage3D(target, level, x, y, z, width, height, depth, row.format, row.type, data);
    else
        gl.glTexSubImage2D(target, level, x, y, width, height, row.format, row.type, data);
    BindTexture(previous, previousDimension);
}

void GLStateCache::CopyTextureRegion(uint32_t sourceName, int sourceDimension, int sourceSlice, int sourceLevel,
                                     int sourceX, int sourceY, int sourceZ, uint32_t destinationName,
                                     int destinationDimension, int destinationSlice, int destinationLevel,
                                     int destinationX, int destinationY, int destinationZ, int sliceCount,
                                     int levelCount, int width, int height, int depth)
{
    if (!m_Caps->hasCopyImage || levelCount <= 0)
        return;
    const GLenum sourceTarget = m_Tables->GetTarget(sourceDimension);
    const GLenum destinationTarget = m_Tables->GetTarget(destinationDimension);
    for (int slice = 0; slice < sliceCount; ++slice)
    {
        const int sourceLayer = (sourceDimension == 3 ? sourceZ : sourceSlice) + slice;
        const int destinationLayer = (destinationDimension == 3 ? destinationZ : destinationSlice) + slice;
        for (int level = 0; level < levelCount; ++level)
        {
            const int copyDepth = destinationDimension == 3 ? Max1(depth >> level) : depth;
            gl.glCopyImageSubData(sourceName, sourceTarget, sourceLevel + level, sourceX, sourceY, sourceLayer,
                                  destinationName, destinationTarget, destinationLevel + level, destinationX,
                                  destinationY, destinationLayer, Max1(width >> level), Max1(height >> level),
                                  copyDepth);
        }
    }
}

void GLStateCache::GenerateMipmaps(uint32_t name, int dimension)
{
    const uint32_t previous = m_Textures[m_ActiveUnit];
    const int previousDimension = m_TextureDimensions[m_ActiveUnit];
    BindTexture(name, dimension);
    gl.glGenerateMipmap(m_Tables->GetTarget(dimension));
    BindTexture(previous, previousDimension);
}

void GLStateCache::SetTextureParameters(int dimension, int filter, int wrap, int anisotropy, float mipBias,
                                        bool hasMipMaps, int compareMode, int sRGBDecode)
{
    const GLenum target = m_Tables->GetTarget(dimension);
    const GraphicsCaps& caps = *m_GraphicsCaps;
    const int level = ContextLevel();
    filter = ValidFilter(filter, hasMipMaps);
    const GLint wrapMode = static_cast<GLint>(GLTranslationTables::GetWrapMode(ValidWrap(wrap)));
    gl.glTexParameteri(target, GL_TEXTURE_WRAP_S, wrapMode);
    gl.glTexParameteri(target, GL_TEXTURE_WRAP_T, wrapMode);
    if (caps.has3DTextures)
        gl.glTexParameteri(target, GL_TEXTURE_WRAP_R, wrapMode);
    gl.glTexParameteri(target, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(GLTranslationTables::GetMagFilter(filter)));
    gl.glTexParameteri(target, GL_TEXTURE_MIN_FILTER,
                       static_cast<GLint>(GLTranslationTables::GetMinFilter(filter, hasMipMaps)));
    if (caps.maxAnisoLevel > 1 && anisotropy > 0)
        gl.glTexParameterf(target, GL_TEXTURE_MAX_ANISOTROPY_EXT,
                           static_cast<GLfloat>(anisotropy < caps.maxAnisoLevel ? anisotropy : caps.maxAnisoLevel));
    if (level >= kGLContextLevelGL32 && level <= kGLContextLevelGL45)
        gl.glTexParameterf(target, GL_TEXTURE_LOD_BIAS, mipBias);
    if (level != kGLContextLevelES20)
    {
        if (compareMode == 0)
        {
            gl.glTexParameteri(target, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
            gl.glTexParameteri(target, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        }
        else if (compareMode == 1)
            gl.glTexParameteri(target, GL_TEXTURE_COMPARE_MODE, GL_NONE);
    }
    if (m_Caps->hasSRGBDecode)
        gl.glTexParameteri(target, GL_TEXTURE_SRGB_DECODE_EXT,
                           static_cast<GLint>(GLTranslationTables::GetSRGBDecode(sRGBDecode == 1 ? 1 : 0)));
}

void GLStateCache::SetTextureSwizzle(int dimension, int swizzleRow)
{
    if (swizzleRow < 0 || swizzleRow >= kGLSwizzleRowCount)
        return;
    const GLenum target = m_Tables->GetTarget(dimension);
    const GLSwizzleRow& row = GLTranslationTables::GetSwizzleRow(swizzleRow);
    gl.glTexParameteri(target, GL_TEXTURE_SWIZZLE_R, static_cast<GLint>(row.r));
    gl.glTexParameteri(target, GL_TEXTURE_SWIZZLE_G, static_cast<GLint>(row.g));
    gl.glTexParameteri(target, GL_TEXTURE_SWIZZLE_B, static_cast<GLint>(row.b));
    gl.glTexParameteri(target, GL_TEXTURE_SWIZZLE_A, static_cast<GLint>(row.a));
}

uint32_t GLStateCache::CreateSampler(int filter, int wrap, int anisotropy)
{
    const GraphicsCaps& caps = *m_GraphicsCaps;
    GLuint name = 0;
    gl.glGenSamplers(1, &name);
    filter = ValidFilter(filter, false);
    const GLint wrapMode = static_cast<GLint>(GLTranslationTables::GetWrapMode(ValidWrap(wrap)));
    gl.glSamplerParameteri(name, GL_TEXTURE_WRAP_S, wrapMode);
    gl.glSamplerParameteri(name, GL_TEXTURE_WRAP_T, wrapMode);
    if (caps.has3DTextures)
        gl.glSamplerParameteri(name, GL_TEXTURE_WRAP_R, wrapMode);
    gl.glSamplerParameteri(name, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(GLTranslationTables::GetMagFilter(filter)));
    gl.glSamplerParameteri(name, GL_TEXTURE_MIN_FILTER,
                           static_cast<GLint>(GLTranslationTables::GetMinFilter(filter, false)));
    if (caps.maxAnisoLevel > 1 && anisotropy > 0)
        gl.glSamplerParameteri(name, GL_TEXTURE_MAX_ANISOTROPY_EXT,
                               anisotropy < caps.maxAnisoLevel ? anisotropy : caps.maxAnisoLevel);
    return name;
}

void GLStateCache::DeleteSampler(uint32_t& name)
{
    if (name == 0 || name == kDeletedGLName)
        return;
    const GLuint deleted = name;
    gl.glDeleteSamplers(1, &deleted);
    name = kDeletedGLName;
}

void GLStateCache::DeleteTexture(uint32_t& name)
{
    if (name == 0 || name == kDeletedGLName)
        return;
    const int active = m_ActiveUnit;
    const int units = m_GraphicsCaps->maxTexUnits < kGLMaxTextureUnits ? m_GraphicsCaps->maxTexUnits : kGLMaxTextureUnits;
    for (int unit = 0; unit < units; ++unit)
    {
        if (m_Textures[unit] != name)
            continue;
        SetActiveTextureUnit(unit);
        gl.glBindTexture(m_Tables->GetTarget(m_TextureDimensions[unit]), 0);
        m_Textures[unit] = 0;
    }
    if (active >= 0)
        SetActiveTextureUnit(active);
    const GLuint deleted = name;
    gl.glDeleteTextures(1, &deleted);
    name = kDeletedGLName;
}

uint32_t GLStateCache::CreateRenderbuffer(int samples, GLFormatIndex format, int width, int height)
{
    const GLenum internal = m_Tables->GetFormatRow(format).internalFormat;
    GLuint name = 0;
    gl.glGenRenderbuffers(1, &name);
    gl.glBindRenderbuffer(GL_RENDERBUFFER, name);
    if (samples > 1 && m_GraphicsCaps->hasMultiSample)
        gl.glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, internal, width, height);
    else
        gl.glRenderbufferStorage(GL_RENDERBUFFER, internal, width, height);
    gl.glBindRenderbuffer(GL_RENDERBUFFER, 0);
    return name;
}

void GLStateCache::DeleteRenderbuffer(uint32_t& name)
{
    if (name == 0 || name == kDeletedGLName)
        return;
    gl.glBindRenderbuffer(GL_RENDERBUFFER, 0);
    const GLuint deleted = name;
    gl.glDeleteRenderbuffers(1, &deleted);
    name = kDeletedGLName;
}

bool GLStateCache::CreateSparseTextureStorage(uint32_t, int dimension, GLFormatIndex format, int mipCount, int width,
                                              int height, int& tileWidth, int& tileHeight, int& firstNonSparseLevel)
{
    if (gl.glTexPageCommitment == nullptr || gl.glGetInternalformativ == nullptr || gl.glTexStorage2D == nullptr ||
        format >= kGLFormatCount || mipCount < 1 || mipCount > 31 || width < 1 || height < 1)
        return false;
    const GLFormatDesc& row = m_Tables->GetFormatRow(format);
    const GLenum target = m_Tables->GetTarget(dimension);
    GLint pageWidth = 0;
    GLint pageHeight = 0;
    gl.glGetInternalformativ(target, row.internalFormat, GL_VIRTUAL_PAGE_SIZE_X_ARB, 1, &pageWidth);
    gl.glGetInternalformativ(target, row.internalFormat, GL_VIRTUAL_PAGE_SIZE_Y_ARB, 1, &pageHeight);
    tileWidth = pageWidth;
    tileHeight = pageHeight;
    // A driver that knows no page size for the format cannot place tiles of it.
    if (pageWidth < 1 || pageHeight < 1 || width % pageWidth != 0 || height % pageHeight != 0)
    {
        char message[256];
        snprintf(message, sizeof(message), kSparseTileMultipleFormat, pageWidth, pageHeight, width, height);
        EmitLogMessage(message, 0, "", 0, kLogModeError, 0, 0, 0);
        return false;
    }
    gl.glTexParameteri(target, GL_TEXTURE_SPARSE_ARB, GL_TRUE);
    gl.glTexStorage2D(target, mipCount, row.internalFormat, width, height);
    GLint sparseLevels = 0;
    gl.glGetTexParameteriv(target, GL_NUM_SPARSE_LEVELS_ARB, &sparseLevels);
    firstNonSparseLevel = sparseLevels;
    if (sparseLevels >= 0 && sparseLevels < mipCount)
        gl.glTexPageCommitment(target, sparseLevels, 0, 0, 0, Max1(width >> sparseLevels),
                               Max1(height >> sparseLevels), 1, GL_TRUE);
    return true;
}

void GLStateCache::CommitSparsePages(int dimension, int level, int x, int y, int z, int width, int height, int depth,
                                     bool commit)
{
    if (gl.glTexPageCommitment == nullptr)
        return;
    gl.glTexPageCommitment(m_Tables->GetTarget(dimension), level, x, y, z, width, height, depth,
                           commit ? GL_TRUE : GL_FALSE);
}

const SparseTextureInfo* SparseTextureMap::LowerBound(uint32_t texture) const
{
    const SparseTextureInfo* first = m_Entries.begin();
    size_t count = m_Entries.size();
    while (count > 0)
    {
        const size_t half = count / 2;
        if (first[half].texture < texture)
        {
            first += half + 1;
            count -= half + 1;
        }
        else
            count = half;
    }
    return first;
}

const SparseTextureInfo* SparseTextureMap::Find(uint32_t texture) const
{
    const SparseTextureInfo* found = LowerBound(texture);
    return (found != m_Entries.end() && found->texture == texture) ? found : nullptr;
}

bool SparseTextureMap::Insert(const SparseTextureInfo& info)
{
    const SparseTextureInfo* position = LowerBound(info.texture);
    if (position != m_Entries.end() && position->texture == info.texture)
    {
        m_Entries[static_cast<size_t>(position - m_Entries.begin())] = info;
        return true;
    }
    const size_t index = static_cast<size_t>(position - m_Entries.begin());
    if (!m_Entries.reserve(m_Entries.size() + 1))
        return false;
    m_Entries.insert(m_Entries.begin() + index, info);
    return true;
}

void SparseTextureMap::Erase(uint32_t texture)
{
    const SparseTextureInfo* found = Find(texture);
    if (found != nullptr)
        m_Entries.erase(found);
}

void ResetTextureUnitTable(GLTextureUnitTable& table)
{
    for (GLTextureUnit& unit : table.units)
        unit = GLTextureUnit{kGLUnknownUnitTexture, kGLNoBuiltinSampler, 0};
    table.activeUnit = -1;
    table.unitsInUse = 0;
}

void GetBuiltinSamplerSettings(int index, int& filter, int& wrap)
{
    filter = (index & 1) != 0 ? 1 : 0;
    wrap = index < 2 ? 1 : 0;
}
