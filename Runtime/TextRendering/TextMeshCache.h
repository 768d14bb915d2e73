#pragma once
// The text generator cache: one CachedTextMesh per distinct text, font and layout settings asked for
// recently, holding the generated mesh, the text's rectangle and every cursor position. Text meshes,
// screen text and the immediate-mode GUI (through the text module's interface) share the records;
// a record nobody asked for in more than 5 rendered frames is destroyed, and all of them go when
// fonts change, after a scene load and at shutdown. Main thread only; nothing is locked.

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Utilities/UTF16Buffer.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class FontImpl;
class Mesh;
class VertexLayout;

enum : int32_t
{
    // An anchor that matches a record of any anchor and alignment.
    kTextAnchorAny = 9,
    // An alignment taken from the anchor's column.
    kTextAlignmentFromAnchor = 3,
    // Records older than this many rendered frames are destroyed by the ageing pass.
    kTextMeshMaxAge = 5,
};

struct CachedTextMesh
{
    // Copies the key; the mesh stays null, the rectangle zero and the cursor positions empty.
    CachedTextMesh(const UTF16* text, int32_t length, int32_t fontID, int32_t anchor, int32_t alignment, float wrapWidth,
                   float tabSize, float lineSpacing, bool richText, bool pixelCorrect, ColorRGBA32 color,
                   float renderScale, int32_t fontSize, int32_t fontStyle);
    // Destroys the mesh at once.
    ~CachedTextMesh();
    CachedTextMesh(const CachedTextMesh&) = delete;
    CachedTextMesh& operator=(const CachedTextMesh&) = delete;

    // Lays the text out and fills the mesh, the rectangle and the cursor positions.
    void Generate();

    // The cursor before character index of the text placed in rect (layout units, y down); the
    // index is clamped to the text.
    static Vector2f GetCursorPosition(const CachedTextMesh& record, const Rectf& rect, int32_t index);
    // The index of the cursor position nearest to point for the text placed in rect.
    static int32_t GetCursorIndex(const CachedTextMesh& record, const Rectf& rect, const Vector2f& point);

    Mesh* mesh;
    int32_t fontID;
    Rectf textRect;
    // 0 to 8: row anchor / 3 (upper, middle, lower), column anchor % 3 (left, centre, right).
    int32_t anchor;
    bool pixelCorrect;
    float wrapWidth;
    int32_t alignment;
    float lineSpacing;
    float tabSize;
    bool richText;
    int32_t fontSize;
    float renderScale;
    int32_t fontStyle;
    ColorRGBA32 color;
    UTF16Buffer text;
    // One more entry than laid-out characters: x at the character's left, y at its line's top.
    dynamic_array<Vector2f> cursorPositions;
    // The rendered frame of the record's creation or of the last lookup that returned it.
    int32_t lastUsed;
};

namespace TextMeshCache
{
// The record of the text and settings, made and laid out when none matches. font null means the
// default font "Arial.ttf"; null when there is no font at all. Valid until the next ageing pass that
// finds it stale or the next ReleaseAll: use it at once.
CachedTextMesh* Get(const UTF16* text, int32_t length, FontImpl* font, int32_t anchor, int32_t alignment,
                    float wrapWidth, float tabSize, float lineSpacing, bool richText, bool pixelCorrect,
                    ColorRGBA32 color, float renderScale, int32_t fontSize, int32_t fontStyle);
// The per-frame ageing pass (the text module's frame hook).
void ReleaseUnused();
// Destroys every record.
void ReleaseAll();
// The records in scan order (oldest first); empty before the list exists.
size_t GetRecordCount();
CachedTextMesh* GetRecord(size_t index);
// The runtime initialisation entry (order 0) that makes the record list, and its cleanup, which
// frees the list and not the records.
void CreateList(void* userData);
void DestroyList(void* userData);
} // namespace TextMeshCache

// The vertex format cached text meshes are drawn with (position, colour, one texture coordinate);
// null until graphics start.
VertexLayout* GetTextVertexFormat();
// The channel mask of that format and of every text mesh.
enum : uint32_t
{
    kTextMeshChannels = (1u << 0) | (1u << 2) | (1u << 3),
};
