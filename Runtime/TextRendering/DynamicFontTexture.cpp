// A dynamic font's texture: character requests with their markup, the resets that keep this frame's
// glyphs, the growth estimate, the maximum-size error, and the notices to text meshes and scripts.
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/TextRendering/CharacterLookup.h"
#include "Runtime/TextRendering/FontImpl.h"
#include "Runtime/TextRendering/FontMessages.h"
#include "Runtime/TextRendering/GlyphPacking.h"
#include "Runtime/TextRendering/TextFormatRecord.h"
#include "Runtime/TextRendering/TextScriptingClasses.h"
#include "Runtime/Utilities/StringUtilities.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace dynamic_font_texture
{
// Raised while text meshes are rebuilt after a texture rebuild: a rebuild inside that one tells
// scripts nothing, so that they hear once per outermost request.
constinit int32_t g_RebuildNotificationDepth = 0;
constinit TextMeshRebuildFunction g_TextMeshRebuild = nullptr;

// The clearing buffer of a texture below this many bytes lives on the stack.
constexpr size_t kStackClearBytes = 2000;

// One state of the markup while a text is walked; requests read the style bits and the size.
struct FormatState
{
    uint32_t style;
    ColorRGBA32 color;
    int32_t size;
    int32_t material;
    float quadX, quadY, quadWidth, quadHeight;
};

// The smallest power of two not below v, on unsigned 32-bit values (0 for 0).
uint32_t NextPowerOfTwo(uint32_t v)
{
    v -= 1;
    v |= v >> 16;
    v |= v >> 8;
    v |= v >> 4;
    v |= v >> 2;
    v |= v >> 1;
    return v + 1;
}

int32_t EnlargedCellSize(int32_t texWidth, uint32_t wanted, int32_t cellSize)
{
    const uint32_t larger = std::max(NextPowerOfTwo(wanted), static_cast<uint32_t>(cellSize));
    return static_cast<int32_t>(std::min(static_cast<uint32_t>(texWidth), larger));
}

bool UpdatesThroughPixelCopy()
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    return caps != nullptr && caps->updatesTexturesThroughPixelCopy;
}

// Metal's number in the renderer name table, which has no device here.
constexpr int kRendererMetal = 16;

// These device kinds lose texture storage on their resets: it is made again on every reset.
bool DeviceRecreatesStorage()
{
    const GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return false;
    const int renderer = device->GetRenderer();
    return renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x || renderer == kRendererMetal ||
           renderer == kGfxRendererOpenGLCore;
}

// The keys a request saw last, by the low byte of their index: a text repeats few characters, and a
// key found here is known to be in the request list already, without a search.
struct RecentRequestKeys
{
    struct Entry
    {
        uint32_t index;
        int32_t size;
        uint32_t style;
        uint32_t scaleBits;
        bool valid;
    };
    enum { kEntries = 256 };
    Entry entries[kEntries];

    RecentRequestKeys() { memset(entries, 0, sizeof(entries)); }
    static uint32_t BitsOf(float value)
    {
        uint32_t bits;
        memcpy(&bits, &value, sizeof(bits));
        return bits;
    }
    bool Contains(const CharacterInfo& key) const
    {
        const Entry& entry = entries[key.index & (kEntries - 1)];
        return entry.valid && entry.index == key.index && entry.size == key.size && entry.style == key.style &&
               entry.scaleBits == BitsOf(key.scale);
    }
    void Add(const CharacterInfo& key)
    {
        entries[key.index & (kEntries - 1)] = Entry{key.index, key.size, key.style, BitsOf(key.scale), true};
    }
};

// A sorted request list without duplicates: false when the key was there already.
bool InsertRequest(dynamic_array<CharacterInfo>& list, const CharacterInfo& key)
{
    CharacterInfo* position = std::lower_bound(list.begin(), list.end(), key, CharacterKeyOrder());
    if (position != list.end() && !CharacterKeyLess(key, *position))
        return false;
    list.insert(position, key);
    return true;
}

// Adds size x size to a sum of squared glyph sizes. A stored size may be negative (only sizes above
// the limit are cut), and two squares near 2^62 overflow the sum: it stops at the largest value,
// which no texture reaches, as the exact sum would not.
void AddSquaredSize(int64_t& sum, int32_t size)
{
    const int64_t square = int64_t(size) * size;
    sum = square > INT64_MAX - sum ? INT64_MAX : sum + square;
}

int32_t GlyphPixelSize(int32_t largestSize, float scale)
{
    return static_cast<int32_t>(floorf(static_cast<float>(largestSize) * scale + 0.5f));
}
} // namespace dynamic_font_texture

using namespace dynamic_font_texture;

bool FontImpl::RequestCharacters(const uint16_t* characters, int32_t count, int32_t size, float scale, uint32_t style,
                                 const dynamic_array<TextFormatRecord>* markup)
{
    if (!IsDynamic())
        return true;
    if (m_Owner->GetTexture() == 0 && !ResetTexture())
        return false;

    // Collect the distinct keys of the text in key order.
    dynamic_array<CharacterInfo> requests(kMemTempAlloc);
    requests.reserve(count > 0 ? static_cast<size_t>(count) : 0);
    dynamic_array<FormatState> states(kMemDynamicArray);
    states.reserve(1);
    states.push_back(FormatState{style, ColorRGBA32(255, 255, 255, 255), size, 0, 0.0f, 0.0f, 1.0f, 1.0f});
    int32_t largestSize = 0;
    int64_t squaredSizes = 0;
    RecentRequestKeys recent;
    const size_t markupCount = markup != nullptr ? markup->size() : 0;
    size_t next = 0;
    for (int32_t i = 0;;)
    {
        while (next < markupCount && (*markup)[next].start <= i)
        {
            const TextFormatRecord& record = (*markup)[next];
            if (record.IsClosing())
            {
                // The base state is never closed.
                if (states.size() > 1)
                    states.pop_back();
            }
            else
            {
                FormatState state = states.back();
                if ((record.flags & kTextFormatBold) != 0)
                    state.style |= kFontStyleBold;
                if ((record.flags & kTextFormatItalic) != 0)
                    state.style |= kFontStyleItalic;
                if ((record.flags & kTextFormatSize) != 0)
                    state.size = record.size;
                if ((record.flags & kTextFormatColor) != 0)
                    state.color = record.color;
                if ((record.flags & kTextFormatMaterial) != 0)
                    state.material = record.material;
                states.push_back(state);
            }
            // The markup's own text is not requested.
            i += std::max(record.length, int32_t(0));
            ++next;
        }
        if (i >= count)
            break;
        CharacterInfo key;
        key.index = static_cast<uint32_t>(characters[i]) - static_cast<uint32_t>(m_AsciiStartOffset);
        const int32_t stateSize = states.back().size;
        key.size = std::min(stateSize != 0 ? stateSize : m_Owner->m_FontSize, int32_t(kMaxDynamicFontSize));
        key.style = states.back().style;
        key.scale = scale;
        if (recent.Contains(key))
        {
            ++i;
            continue;
        }
        recent.Add(key);
        if (InsertRequest(requests, key))
        {
            // Control characters count in the estimate though they are never rendered.
            AddSquaredSize(squaredSizes, key.size);
            largestSize = std::max(largestSize, key.size);
        }
        ++i;
    }

    // Pack; on a failure make room and pack the whole list again.
    bool packed = false;
    bool rebuilt = false;
    for (size_t r = 0; r < requests.size();)
    {
        const CharacterInfo request = requests[r];
        const uint16_t character = static_cast<uint16_t>(static_cast<uint32_t>(m_AsciiStartOffset) + request.index);
        if (!IsRenderableCharacter(*m_Owner, character) ||
            HasCharacterInTexture(character, request.size, request.style, scale, nullptr))
        {
            ++r;
            continue;
        }
        if (AddCharacterToTexture(character, request.size, scale, request.style))
        {
            packed = true;
            ++r;
            continue;
        }

        if (rebuilt)
            GrowTexture(GlyphPixelSize(largestSize, scale));
        else
        {
            // The first failure keeps the glyphs of this frame and estimates the area they need with
            // the new ones, from the table's glyph area per texel, with 10 per cent slack.
            const int32_t frame = GetCurrentFrameCount();
            const bool tableWasEmpty = m_CharacterLookup.empty();
            int64_t tableSquaredSizes = 0;
            for (const CharacterInfo& glyph : m_CharacterLookup)
            {
                AddSquaredSize(tableSquaredSizes, glyph.size);
                if (glyph.lastUsedFrame != frame)
                    continue;
                CharacterInfo kept;
                kept.index = glyph.index;
                kept.size = glyph.size;
                kept.style = glyph.style;
                kept.scale = glyph.scale;
                if (InsertRequest(requests, kept))
                {
                    AddSquaredSize(squaredSizes, glyph.size);
                    largestSize = std::max(largestSize, glyph.size);
                }
            }
            const float density = tableWasEmpty || tableSquaredSizes <= 0
                                      ? 2.0f
                                      : static_cast<float>(tableSquaredSizes) /
                                            static_cast<float>(int64_t(m_TexWidth) * m_TexHeight);
            const double needed = floor(static_cast<float>(squaredSizes) / density * 1.1f + 0.5f);
            // Past the largest texture the reset fails whatever the size: growing further only
            // overflows.
            while (static_cast<double>(int64_t(m_TexWidth) * m_TexHeight) < needed &&
                   m_TexWidth <= kMaxDynamicFontTextureSize && m_TexHeight <= kMaxDynamicFontTextureSize)
                GrowTexture(GlyphPixelSize(largestSize, scale));
        }
        if (!ResetTexture())
            return false;
        rebuilt = true;
        r = 0;
    }

    if (packed && UpdatesThroughPixelCopy())
    {
        Object* object = m_Owner->m_Texture != 0 ? Object::FindByInstanceID(m_Owner->m_Texture) : nullptr;
        if (object != nullptr && object->IsDerivedFrom(g_Texture2DClassRecord))
            static_cast<Texture2D*>(object)->Apply(false, false);
    }
    if (rebuilt)
    {
        ++g_RebuildNotificationDepth;
        RebuildAllTextMeshes();
        --g_RebuildNotificationDepth;
        if (g_RebuildNotificationDepth == 0)
            InvokeTextureRebuilt();
    }
    return true;
}

bool FontImpl::ResetTexture()
{
    if (!IsDynamic())
        return true;
    const GraphicsCaps* caps = GetGraphicsCaps();
    const int32_t maxSize = std::min(caps != nullptr ? caps->maxTextureSize : int(kMaxDynamicFontTextureSize),
                                     int(kMaxDynamicFontTextureSize));
    if (m_TexWidth > maxSize || m_TexHeight > maxSize)
    {
        EmitLogMessage(FormatString(FontMessages::kTextureDoesNotFitFormat, m_Owner->GetName(), maxSize).c_str(), 0, "", 0,
                       kLogModeError, 0, 0, 0);
        m_TexWidth = maxSize;
        m_TexHeight = maxSize;
        return false;
    }

    m_CharacterRects.free_memory();
    m_CharacterLookup.clear();
    Texture2D* texture = GetDynamicFontTexture(*m_Owner);
    if (texture == nullptr)
        return false;
    const bool pixelCopy = UpdatesThroughPixelCopy();
    if (pixelCopy)
        texture->SetIsReadable(true);
    else
        texture->MakeDeviceCopyOnly();

    if (texture->GetDataWidth() != m_TexWidth || texture->GetDataHeight() != m_TexHeight || !texture->IsUploaded() ||
        DeviceRecreatesStorage())
    {
        if (!texture->InitTexture(m_TexWidth, m_TexHeight, kTexFormatAlpha8, 0, 1, -1, 0))
            return false;
        texture->Apply(false, false);
    }

    // Cleared to no coverage.
    const size_t bytes = size_t(m_TexWidth) * size_t(m_TexHeight);
    uint8_t stackBuffer[kStackClearBytes];
    dynamic_array<uint8_t> heapBuffer(kMemTempAlloc);
    uint8_t* zeros = stackBuffer;
    if (bytes >= kStackClearBytes)
    {
        heapBuffer.resize_uninitialized(bytes);
        if (heapBuffer.size() != bytes)
            return false;
        zeros = heapBuffer.data();
    }
    memset(zeros, 0, bytes);
    if (!pixelCopy)
    {
        if (GfxDevice* device = GetGfxDevice())
            device->UploadTextureSubData2D(texture->GetTextureID(), zeros, static_cast<int>(bytes), 0, 0, 0, m_TexWidth,
                                           m_TexHeight, kTexFormatAlpha8, DynamicFontTextureColorSpace(*texture));
    }
    else
    {
        ImageView image;
        if (texture->GetImageReference(image, 0, 0))
            image.PasteImage(0, 0, ImageView(m_TexWidth, m_TexHeight, m_TexWidth, kTexFormatAlpha8, zeros));
        texture->Apply(false, false);
    }

    ResetPacking();
    m_CellIndex = 0;
    m_CellSize = EnlargedCellSize(m_TexWidth, 8u * static_cast<uint32_t>(m_Owner->m_FontSize), m_CellSize);
    return true;
}

void FontImpl::GrowTexture(int32_t glyphPixelSize)
{
    if (static_cast<uint32_t>(m_TexWidth) < static_cast<uint32_t>(m_TexHeight))
        m_TexWidth *= 2;
    else
        m_TexHeight *= 2;
    m_CellSize = EnlargedCellSize(m_TexWidth, 4u * static_cast<uint32_t>(glyphPixelSize), m_CellSize);
}

void FontImpl::InvokeTextureRebuilt()
{
    ScriptingObjectPtr wrapper = GetManagedWrapper(m_Owner);
    if (wrapper == nullptr)
        return;
    const TextScriptingClasses* classes = GetTextScriptingClasses();
    if (classes == nullptr || classes->invokeTextureRebuilt.IsNull())
        return;
    ManagedMethodCall call;
    call.Init(classes->invokeTextureRebuilt);
    call.arguments.AddObject(wrapper);
    ScriptingObjectPtr exception = nullptr;
    call.Invoke(exception);
}

int32_t FontImpl::CountCharactersFittingWidth(const uint16_t* text, int32_t count, float width, int32_t size,
                                              uint32_t style)
{
    RequestCharacters(text, count, 0, 1.0f, 0, nullptr);
    float sum = 0.0f;
    for (int32_t i = 0; i < count; ++i)
    {
        const float advance = GetCharacterAdvanceUnscaled(text[i], size, style);
        if (advance == 0.0f)
            return -1;
        sum += advance;
        if (sum > width)
            return i;
    }
    return count;
}

void SetTextMeshRebuildFunction(TextMeshRebuildFunction function)
{
    g_TextMeshRebuild = function;
}

void RebuildAllTextMeshes()
{
    if (g_TextMeshRebuild != nullptr)
        g_TextMeshRebuild();
}

void RebuildAllDynamicFontTextures()
{
    dynamic_array<Object*> fonts(kMemTempAlloc);
    CollectObjectsOfType(&g_FontClassRecord, fonts, false);
    for (Object* font : fonts)
        static_cast<Font*>(font)->GetImpl()->ResetTexture();
    RebuildAllTextMeshes();
}
