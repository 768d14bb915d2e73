// The text generator cache: a linear scan over the records that compares the cheap key fields
// before the text, generation into a record's own mesh, ageing by rendered frames and the two
// cursor queries over a record's cursor positions.
#include "Runtime/TextRendering/TextMeshCache.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Mesh/StaticVertexFormats.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/TextRendering/Font.h"
#include "Runtime/TextRendering/FontImpl.h"
#include "Runtime/TextRendering/FontMessages.h"
#include "Runtime/TextRendering/TextMeshGenerator.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>

namespace text_mesh_cache
{
typedef dynamic_array<CachedTextMesh*> RecordList;

constinit RecordList* g_Records = nullptr;
// By instance id: the built-in font outlives every lookup in the player, and a test's ends with it.
constinit int32_t g_DefaultFontID = 0;
constinit VertexLayout* g_TextVertexFormat = nullptr;

const RuntimeInitCleanupRegistrar g_TextMeshCacheRegistrar(&TextMeshCache::CreateList, &TextMeshCache::DestroyList, 0,
                                                           nullptr);
const bool g_TextVertexFormatRegistered = (RegisterStaticVertexFormat(&g_TextVertexFormat, kTextMeshChannels), true);

int32_t RenderedFrameCount()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetRenderedFrameCount() : 0;
}

// The key of a lookup, compared against every record.
struct LookupKey
{
    const UTF16* text;
    int32_t length;
    int32_t fontID;
    int32_t anchor;
    int32_t alignment;
    float wrapWidth;
    float tabSize;
    float lineSpacing;
    bool richText;
    bool pixelCorrect;
    ColorRGBA32 color;
    float renderScale;
    int32_t fontSize;
    int32_t fontStyle;
};

inline bool Matches(const CachedTextMesh& record, const LookupKey& key)
{
    // Float keys compare as floats, so a NaN never matches and its records age out.
    if (record.fontID != key.fontID)
        return false;
    if (key.anchor != kTextAnchorAny && (record.anchor != key.anchor || record.alignment != key.alignment))
        return false;
    if (!(record.wrapWidth == key.wrapWidth && record.tabSize == key.tabSize && record.lineSpacing == key.lineSpacing))
        return false;
    if (record.fontSize != key.fontSize || !(record.renderScale == key.renderScale) ||
        record.fontStyle != key.fontStyle || record.richText != key.richText ||
        record.pixelCorrect != key.pixelCorrect || record.color != key.color)
        return false;
    if (static_cast<int32_t>(record.text.GetLength()) != key.length)
        return false;
    return key.text == nullptr || key.length == 0 ||
           memcmp(record.text.GetData(), key.text, sizeof(UTF16) * key.length) == 0;
}

// The font of a record: in memory, else loaded by its id (which refuses the ids of fonts made at
// run time, so the table comes first).
Font* ResolveFont(int32_t instanceID)
{
    Object* object = Object::FindByInstanceID(instanceID);
    if (object == nullptr)
        object = ReadObjectByInstanceID(instanceID);
    return object != nullptr && object->IsDerivedFrom(g_FontClassRecord) ? static_cast<Font*>(object) : nullptr;
}

void DestroyRecord(CachedTextMesh* record)
{
    record->~CachedTextMesh();
    ZANTH_FREE(kMemFont, record);
}

// The anchor point of a record's text placed in rect.
Vector2f AnchorPoint(const CachedTextMesh& record, const Rectf& rect)
{
    if (record.anchor < 0 || record.anchor > 8)
        return Vector2f(0.0f, 0.0f);
    const float textHeight = record.textRect.height;
    float x, y;
    switch (record.anchor % 3)
    {
    case 0: x = rect.x; break;
    case 1: x = rect.x + rect.width * 0.5f; break;
    default: x = rect.x + rect.width; break;
    }
    switch (record.anchor / 3)
    {
    case 0: y = rect.y; break;
    case 1: y = rect.y + (rect.height - textHeight) * 0.5f; break;
    default: y = rect.y + rect.height - textHeight; break;
    }
    if (record.pixelCorrect)
    {
        x = std::floor(x + 0.5f);
        y = std::floor(y + 0.5f);
    }
    return Vector2f(x, y);
}
} // namespace text_mesh_cache

using namespace text_mesh_cache;

CachedTextMesh::CachedTextMesh(const UTF16* inText, int32_t length, int32_t inFontID, int32_t inAnchor,
                               int32_t inAlignment, float inWrapWidth, float inTabSize, float inLineSpacing,
                               bool inRichText, bool inPixelCorrect, ColorRGBA32 inColor, float inRenderScale,
                               int32_t inFontSize, int32_t inFontStyle)
    : mesh(nullptr), fontID(inFontID), textRect(0.0f, 0.0f, 0.0f, 0.0f), anchor(inAnchor), pixelCorrect(inPixelCorrect),
      wrapWidth(inWrapWidth), alignment(inAlignment), lineSpacing(inLineSpacing), tabSize(inTabSize),
      richText(inRichText), fontSize(inFontSize), renderScale(inRenderScale), fontStyle(inFontStyle), color(inColor),
      text(kMemUTF16String), cursorPositions(kMemDynamicArray), lastUsed(0)
{
    if (inText != nullptr && length > 0)
        text.Assign(inText, static_cast<size_t>(length));
}

CachedTextMesh::~CachedTextMesh()
{
    if (mesh != nullptr)
        DestroyObjectNow(mesh);
}

void CachedTextMesh::Generate()
{
    Font* resolved = ResolveFont(fontID);
    if (resolved == nullptr)
        return;
    Font& font = *resolved;

    dynamic_array<UIVertex> vertices(kMemTempAlloc);
    vertices.resize(4 * (text.GetLength() + 1));
    TextMeshGenerator generator(text, font.GetImpl(), color, fontSize, 1.0f, Vector2f(wrapWidth, FLT_MAX), richText,
                                fontStyle, lineSpacing, alignment, SaturatingTruncate(tabSize), pixelCorrect,
                                renderScale, 1.0f, true, false, false, &vertices);
    generator.Prepare();

    // Material 0's indices grow into a scratch buffer, on the stack while it is small.
    const size_t characters = static_cast<size_t>(std::max(0, generator.m_CharacterCount));
    const size_t scratchBytes = 12 * characters;
    constexpr size_t kStackScratchBytes = 1998;
    uint16_t stackScratch[kStackScratchBytes / sizeof(uint16_t)];
    uint16_t* scratch = stackScratch;
    if (scratchBytes > kStackScratchBytes)
        scratch = static_cast<uint16_t*>(ZANTH_MALLOC_ALIGNED(kMemTempAlloc, scratchBytes, 16));
    if (scratch != nullptr)
        generator.m_MaterialIndices[0].assign_external(scratch, 0, scratchBytes / sizeof(uint16_t));

    generator.Layout(nullptr);
    textRect = generator.GetRect();
    generator.FillMesh(*this);

    if (scratch != stackScratch && scratch != nullptr)
        ZANTH_FREE(kMemTempAlloc, scratch);
}

Vector2f CachedTextMesh::GetCursorPosition(const CachedTextMesh& record, const Rectf& rect, int32_t index)
{
    int32_t i = index < 0 ? 0 : std::min(index, static_cast<int32_t>(record.text.GetLength()));
    if (int64_t(4) * i + 4 >= 65536)
        i = kTextMaxCharacters;
    const Vector2f origin = AnchorPoint(record, rect);
    if (record.cursorPositions.empty())
        return origin;
    // A text cut by the generator has no positions past its cut.
    const size_t entry = std::min(static_cast<size_t>(i), record.cursorPositions.size() - 1);
    const Vector2f& position = record.cursorPositions[entry];
    return Vector2f(origin.x + position.x, origin.y + position.y);
}

int32_t CachedTextMesh::GetCursorIndex(const CachedTextMesh& record, const Rectf& rect, const Vector2f& point)
{
    const dynamic_array<Vector2f>& positions = record.cursorPositions;
    if (positions.empty())
        return 0;
    const int32_t n = static_cast<int32_t>(positions.size()) - 1;
    const Vector2f origin = AnchorPoint(record, rect);
    const Vector2f p(point.x - origin.x, point.y - origin.y);

    // A font destroyed since the layout leaves no line height; the search still ends.
    float h = 0.0f;
    if (const Font* found = ResolveFont(record.fontID))
    {
        const Font& font = *found;
        h = font.m_LineSpacing;
        if (record.fontSize != 0 && font.m_FontSize != 0)
            h = h * static_cast<float>(std::min(record.fontSize, int32_t(kMaxDynamicFontSize))) /
                static_cast<float>(font.m_FontSize);
        if (record.pixelCorrect)
            h = std::floor(h + 0.5f);
    }

    int32_t lo = 0;
    int32_t hi = n;
    while (lo <= hi)
    {
        const int32_t mid = (lo + hi) / 2;
        const Vector2f& P = positions[mid];
        if (p.y - h >= P.y)
            lo = mid + 1;
        else if (P.y > p.y)
            hi = mid - 1;
        else
        {
            const Vector2f& next = positions[mid < n ? mid + 1 : mid];
            const float nx = next.y == P.y ? next.x : 10000.0f;
            if (p.x > (P.x + nx) * 0.5f)
            {
                lo = mid + 1;
                continue;
            }
            const Vector2f& previous = positions[mid > 0 ? mid - 1 : mid];
            const float px = previous.y == P.y ? previous.x : -10000.0f;
            if ((P.x + px) * 0.5f > p.x)
                hi = mid - 1;
            else
                return mid;
        }
    }
    return hi < 0 ? 0 : hi;
}

namespace TextMeshCache
{
CachedTextMesh* Get(const UTF16* text, int32_t length, FontImpl* font, int32_t anchor, int32_t alignment,
                    float wrapWidth, float tabSize, float lineSpacing, bool richText, bool pixelCorrect,
                    ColorRGBA32 color, float renderScale, int32_t fontSize, int32_t fontStyle)
{
    if (font == nullptr)
    {
        Font* fallback = FindBuiltinFont(g_DefaultFontID);
        if (fallback == nullptr)
            return nullptr;
        font = fallback->GetImpl();
    }
    bool overridesOnStaticFont = false;
    if (font->IsDynamic())
        fontSize = std::min(fontSize, int32_t(kMaxDynamicFontSize));
    else
    {
        overridesOnStaticFont = fontSize != 0 || fontStyle != 0;
        fontSize = 0;
        fontStyle = 0;
    }
    if (anchor >= 0 && alignment == kTextAlignmentFromAnchor && anchor <= 8)
        alignment = anchor % 3;

    const int32_t fontID = font->GetOwner().GetInstanceID();
    const int32_t now = RenderedFrameCount();
    const LookupKey key = {text,        length,   fontID,       anchor, alignment,   wrapWidth, tabSize,
                           lineSpacing, richText, pixelCorrect, color,  renderScale, fontSize,  fontStyle};
    if (g_Records != nullptr)
        for (CachedTextMesh* record : *g_Records)
            if (Matches(*record, key))
            {
                record->lastUsed = now;
                return record;
            }

    if (overridesOnStaticFont)
        EmitLogMessage(FontMessages::kOverridesOnlyForDynamicFonts, 0, "", 0, kLogModeWarning, 0, 0, 0);
    if (anchor == kTextAnchorAny)
        anchor = 0;
    void* memory = ZANTH_MALLOC_ALIGNED(kMemFont, sizeof(CachedTextMesh), 16);
    if (memory == nullptr)
        return nullptr;
    CachedTextMesh* record = new (memory) CachedTextMesh(text, length, fontID, anchor, alignment, wrapWidth, tabSize,
                                                         lineSpacing, richText, pixelCorrect, color, renderScale,
                                                         fontSize, fontStyle);
    record->Generate();
    record->lastUsed = now;
    if (g_Records != nullptr)
        g_Records->push_back(record);
    else
    {
        // Without the list (before the runtime initialisation) nothing could keep the record.
        DestroyRecord(record);
        return nullptr;
    }
    return record;
}

void ReleaseUnused()
{
    if (g_Records == nullptr)
        return;
    const int32_t now = RenderedFrameCount();
    for (size_t k = g_Records->size(); k-- > 0;)
    {
        CachedTextMesh* record = (*g_Records)[k];
        const int32_t age = static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(record->lastUsed));
        if (age > kTextMeshMaxAge)
        {
            DestroyRecord(record);
            g_Records->erase(g_Records->begin() + k);
        }
    }
}

void ReleaseAll()
{
    if (g_Records == nullptr)
        return;
    for (size_t k = g_Records->size(); k-- > 0;)
        DestroyRecord((*g_Records)[k]);
    g_Records->clear();
}

size_t GetRecordCount()
{
    return g_Records != nullptr ? g_Records->size() : 0;
}

CachedTextMesh* GetRecord(size_t index)
{
    return g_Records != nullptr && index < g_Records->size() ? (*g_Records)[index] : nullptr;
}

void CreateList(void*)
{
    if (g_Records != nullptr)
        return;
    void* memory = ZANTH_MALLOC_ALIGNED(kMemUtility, sizeof(RecordList), 16);
    if (memory != nullptr)
        g_Records = new (memory) RecordList(kMemUtility);
}

void DestroyList(void*)
{
    if (g_Records == nullptr)
        return;
    g_Records->~RecordList();
    ZANTH_FREE(kMemUtility, g_Records);
    g_Records = nullptr;
}
} // namespace TextMeshCache

VertexLayout* GetTextVertexFormat()
{
    return g_TextVertexFormat;
}
