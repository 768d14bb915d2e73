#include "Runtime/Graphics/Texture2D.h"

#include "Runtime/Math/PackNode.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Utilities/PowerOfTwo.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
const char* const kAtlasInitFailedMessage = "Unable to init atlas texture";
const char* const kAtlasSourceUnreadableMessage = "Could not read texture data for texture '%s'. Make sure that Read/Write access is enabled in the texture importer advanced settings\n";

// Shrink rounds before packing gives up.
constexpr int kMostShrinkRounds = 99;

enum BlockMode
{
    kBlockModeNone = 0,
    kBlockModeDXT1 = 1,
    kBlockModeDXT5 = 2,
};

TextureFormat SourceFormat(const Texture2D& texture)
{
    return texture.GetTextureFormat();
}

struct AtlasEntry
{
    int width;
    int height;
    PackNode* node;
};

void CopyBlocks(Texture2D& atlas, TextureFormat atlasFormat, Texture2D& texture, const AtlasEntry& entry, int atlasWidth,
                int atlasHeight)
{
    SharedTextureData* source = texture.GetTexData();
    if (source == nullptr || source->GetData() == nullptr)
    {
        char message[512];
        snprintf(message, sizeof(message), kAtlasSourceUnreadableMessage, texture.GetName());
        EmitLogMessage(message, 0, "", 0, kLogModeError, texture.GetInstanceID(), 0, 0);
        return;
    }
    SharedTextureData& target = *atlas.GetTexData();
    const TextureFormat sourceFormat = source->GetFormat();
    const int blockBytes = atlasFormat == kTexFormatDXT1 ? 8 : 16;
    const int levels = std::min(atlas.GetMipmapCount(), source->GetMipCount());
    int x = static_cast<int>(entry.node->x);
    int y = static_cast<int>(entry.node->y);
    int nodeWidth = static_cast<int>(entry.node->width);
    int nodeHeight = static_cast<int>(entry.node->height);
    int levelWidth = atlasWidth;
    int levelHeight = atlasHeight;
    int width = entry.width;
    int height = entry.height;
    for (int level = 0; level < levels; ++level)
    {
        uint8_t* atlasLevel = target.GetLevelBytes(0, level);
        const uint8_t* sourceLevel = source->GetLevelBytes(0, level);
        if (atlasLevel == nullptr || sourceLevel == nullptr)
            break;
        uint8_t* destination = atlasLevel + (static_cast<size_t>(y / 4) * (levelWidth / 4) + x / 4) * blockBytes;
        if (sourceFormat == atlasFormat)
            CopyCompressedBlocks(sourceFormat, sourceLevel, width, height, destination, levelWidth, levelHeight, false);
        else if (sourceFormat == kTexFormatDXT1 && atlasFormat == kTexFormatDXT5)
            CopyDXT1BlocksAsDXT5(sourceLevel, width, height, destination, levelWidth, levelHeight);
        x /= 2;
        y /= 2;
        levelWidth = std::max(4, levelWidth / 2);
        levelHeight = std::max(4, levelHeight / 2);
        width = std::max(4, width / 2);
        height = std::max(4, height / 2);
        if (x % 4 != 0 || y % 4 != 0)
            break;
        nodeWidth /= 2;
        nodeHeight /= 2;
        if (nodeWidth <= 3 || nodeHeight <= 3)
            break;
    }
}

void CopyPixels(Texture2D& atlas, Texture2D& texture, const AtlasEntry& entry, int padding, PixelImage& scratch)
{
    const int levels = std::min(atlas.GetMipmapCount(), texture.GetMipmapCount());
    int x = static_cast<int>(entry.node->x);
    int y = static_cast<int>(entry.node->y);
    int copyWidth = std::min(entry.width, std::max(1, static_cast<int>(entry.node->width) - padding));
    int copyHeight = std::min(entry.height, std::max(1, static_cast<int>(entry.node->height) - padding));
    int width = entry.width;
    int height = entry.height;
    for (int level = 0; level < levels; ++level)
    {
        ImageView atlasLevel;
        if (!atlas.GetTexData()->GetImageView(atlasLevel, 0, level))
            break;
        const ImageView destination = atlasLevel.SubImage(x, y, copyWidth, copyHeight);
        ImageView source;
        if (!texture.GetImageReference(source, 0, level) || source.GetWidth() != width || source.GetHeight() != height)
        {
            // Compressed, unreadable or shrunk sources are read back at the size they take here.
            scratch.Reformat(width, height, kTexFormatRGBA32, false);
            texture.ExtractImage(scratch, kImageBlitBilinear, true, 0);
            source = scratch;
        }
        const int mode = copyWidth == source.GetWidth() && copyHeight == source.GetHeight() ? kImageBlitCopy : kImageBlitBilinear;
        if (copyWidth > 0 && copyHeight > 0)
            ImageView::Blit(destination, source, mode);
        x /= 2;
        y /= 2;
        copyWidth /= 2;
        copyHeight /= 2;
        width = std::max(1, width / 2);
        height = std::max(1, height / 2);
    }
}
}

bool PackTextureAtlas(Texture2D& atlas, int maxSize, int count, Texture2D* const* textures, Rectf* outRects, int padding,
                      bool forceMipMaps)
{
    maxSize = std::max(maxSize, 8);
    dynamic_array<AtlasEntry> entries(static_cast<size_t>(std::max(count, 0)), kMemTempAlloc);
    int blockMode = kBlockModeDXT1;
    bool all4444 = true;
    bool anyMips = false;
    bool anyWithoutMips = false;
    for (int i = 0; i < count; ++i)
    {
        Texture2D& texture = *textures[i];
        int width = texture.GetDataWidth();
        int height = texture.GetDataHeight();
        bool shrunk = false;
        while (width > maxSize && width > 4)
        {
            width /= 2;
            shrunk = true;
        }
        while (height > maxSize && height > 4)
        {
            height /= 2;
            shrunk = true;
        }
        entries[i] = AtlasEntry{width, height, nullptr};
        const TextureFormat format = SourceFormat(texture);
        if (format == kTexFormatDXT5 && blockMode == kBlockModeDXT1)
            blockMode = kBlockModeDXT5;
        if ((format != kTexFormatDXT1 && format != kTexFormatDXT5) || shrunk)
            blockMode = kBlockModeNone;
        if (format != kTexFormatARGB4444 && format != kTexFormatRGBA4444)
            all4444 = false;
        (texture.HasMipMap() ? anyMips : anyWithoutMips) = true;
    }
    if (anyMips && anyWithoutMips)
        blockMode = kBlockModeNone;

    dynamic_array<int> order(kMemTempAlloc);
    for (int i = 0; i < count; ++i)
        order.push_back(i);
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        return static_cast<int64_t>(entries[a].width) * entries[a].height > static_cast<int64_t>(entries[b].width) * entries[b].height;
    });

    // Areas are summed in 64 bits: many large textures overflow 32.
    uint64_t total = 0;
    for (const AtlasEntry& entry : entries)
        total += static_cast<uint64_t>(entry.width) * static_cast<uint64_t>(entry.height);
    const float root = sqrtf(static_cast<float>(total));
    int atlasWidth = static_cast<int>(std::min<uint64_t>(maxSize, NextPowerOfTwo(static_cast<uint32_t>(std::min(root, 2147483648.0f)))));
    atlasWidth = std::max(atlasWidth, 1);
    int atlasHeight = static_cast<int>(std::min<uint64_t>(maxSize, NextPowerOfTwo(static_cast<uint32_t>(std::min<uint64_t>(total / atlasWidth, 0x80000000u)))));
    atlasHeight = std::max(atlasHeight, 1);

    PackNode rootNode;
    rootNode.Init(0.0f, 0.0f, static_cast<float>(atlasWidth), static_cast<float>(atlasHeight));
    int shrinkRounds = 0;
    for (;;)
    {
        rootNode.Reset();
        rootNode.x = 0.0f;
        rootNode.y = 0.0f;
        rootNode.width = static_cast<float>(atlasWidth);
        rootNode.height = static_cast<float>(atlasHeight);
        bool placedAll = true;
        for (int index : order)
        {
            float width = static_cast<float>(entries[index].width);
            float height = static_cast<float>(entries[index].height);
            entries[index].node = rootNode.Insert(width, height, static_cast<float>(padding), static_cast<float>(padding),
                                                  blockMode != kBlockModeNone, false);
            if (entries[index].node == nullptr)
            {
                placedAll = false;
                break;
            }
        }
        if (placedAll)
            break;
        // Doubling never takes a side past the maximum: at the maximum, everything shrinks instead.
        if (atlasWidth >= maxSize && atlasHeight >= maxSize)
        {
            for (AtlasEntry& entry : entries)
            {
                if (entry.width > 4 && entry.height > 4)
                {
                    entry.width = (3 * entry.width) >> 2;
                    entry.height = (3 * entry.height) >> 2;
                }
            }
            blockMode = kBlockModeNone;
            if (++shrinkRounds > kMostShrinkRounds)
            {
                rootNode.DeleteChildren();
                return false;
            }
        }
        else if (atlasWidth >= maxSize)
            atlasHeight = std::min(atlasHeight * 2, maxSize);
        else if (atlasHeight >= maxSize)
            atlasWidth = std::min(atlasWidth * 2, maxSize);
        else if (atlasHeight <= atlasWidth)
            atlasHeight *= 2;
        else
            atlasWidth *= 2;
    }

    for (int i = 0; i < count; ++i)
    {
        const AtlasEntry& entry = entries[i];
        const float x0 = entry.node->x / static_cast<float>(atlasWidth);
        const float y0 = entry.node->y / static_cast<float>(atlasHeight);
        const float x1 = (entry.node->x + static_cast<float>(entry.width)) / static_cast<float>(atlasWidth);
        const float y1 = (entry.node->y + static_cast<float>(entry.height)) / static_cast<float>(atlasHeight);
        outRects[i] = Rectf(x0, y0, x1 - x0, y1 - y0);
    }

    TextureFormat atlasFormat = kTexFormatARGB32;
    if (blockMode == kBlockModeDXT1)
        atlasFormat = kTexFormatDXT1;
    else if (blockMode == kBlockModeDXT5)
        atlasFormat = kTexFormatDXT5;
    else if (all4444 && count > 0)
        atlasFormat = IsTextureFormatSupported(kTexFormatARGB4444) ? kTexFormatARGB4444
                      : IsTextureFormatSupported(kTexFormatRGBA4444) ? kTexFormatRGBA4444
                                                                     : kTexFormatARGB32;
    const uint32_t flags = anyMips || forceMipMaps ? uint32_t(kTexCreateMipMaps) : 0u;
    if (!atlas.InitTexture(atlasWidth, atlasHeight, atlasFormat, flags, 1, -1, 0) || atlas.GetTexData() == nullptr ||
        atlas.GetTexData()->GetData() == nullptr)
    {
        EmitLogMessage(kAtlasInitFailedMessage, 0, "", 0, kLogModeError, atlas.GetInstanceID(), 0, 0);
        rootNode.DeleteChildren();
        return false;
    }
    std::memset(atlas.GetTexData()->GetData(), 0, atlas.GetTexData()->GetDataSize());

    if (blockMode != kBlockModeNone)
    {
        for (int index : order)
            CopyBlocks(atlas, atlasFormat, *textures[index], entries[index], atlasWidth, atlasHeight);
    }
    else
    {
        PixelImage scratch;
        for (int index : order)
            CopyPixels(atlas, *textures[index], entries[index], padding, scratch);
    }
    rootNode.DeleteChildren();
    return true;
}

bool Texture2D::PackTextures(int maxAtlasSize, int count, Texture2D* const* textures, Rectf* outRects, int padding,
                             bool apply, bool makeNoLongerReadable)
{
    const int maxSize = std::min(maxAtlasSize, GetTextureDeviceCaps().maxTextureSize);
    dynamic_array<Texture2D*> distinct(kMemTempAlloc);
    dynamic_array<int> entryIndex(kMemTempAlloc);
    for (int i = 0; i < count; ++i)
    {
        Texture2D* texture = textures[i];
        if (texture == nullptr)
        {
            outRects[i] = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
            entryIndex.push_back(-1);
            continue;
        }
        Texture2D** found = std::find(distinct.begin(), distinct.end(), texture);
        entryIndex.push_back(static_cast<int>(found - distinct.begin()));
        if (found == distinct.end())
            distinct.push_back(texture);
    }
    if (!distinct.empty())
    {
        dynamic_array<Rectf> rects(distinct.size(), kMemTempAlloc);
        if (!PackTextureAtlas(*this, maxSize, static_cast<int>(distinct.size()), distinct.data(), rects.data(), padding, false))
            return false;
        for (int i = 0; i < count; ++i)
            if (entryIndex[i] >= 0)
                outRects[i] = rects[entryIndex[i]];
    }
    if (apply)
        RebuildMipsAndUpload(makeNoLongerReadable);
    return true;
}

void Texture2D::RebuildMipsAndUpload(bool makeNoLongerReadable)
{
    if (!TextureFormatIsCompressed(GetTextureFormat()))
        RebuildMipMap();
    if (makeNoLongerReadable)
    {
        m_IsReadable = false;
        m_DeviceCopyOnly = false;
    }
    AfterLoad(kAfterLoadChangedInPlace);
}
