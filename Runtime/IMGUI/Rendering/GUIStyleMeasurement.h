#pragma once
// How a style measures its content before layout and places it before drawing: text through the
// text module's cached layouts (so that measuring and then drawing the same content lays it out
// once), sizes from text, image, image position, padding and fixed sizes, and the text-position
// queries of text fields. Without the text module or a font, text measures as empty. Main thread
// only; the colours and scale come from the current display's GUI state.

#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"

#include <cstdint>

class GUIStyle;
struct CachedTextMesh;
struct ColorRGBA;
struct ColorRGBA32;
struct GUIContent;

// Where a style puts its image beside its text.
enum GUIImagePosition : int32_t
{
    kGUIImageLeft = 0,
    kGUIImageAbove = 1,
    kGUIImageOnly = 2,
    kGUITextOnly = 3,
};

// Each channel held in [0, 1] and rounded to a byte.
ColorRGBA32 PackGUIColor(const ColorRGBA& color);

// The layout of the content's text for the rectangle, in the style's normal text colour tinted by the
// display's colours (alpha halved while disabled), or in the given colour; null without the text
// module, a font, or for a wrapping image-only style.
CachedTextMesh* GetGUIStyleGenerator(const GUIStyle& style, const Rectf& rect, const GUIContent& content);
CachedTextMesh* GetGUIStyleGeneratorWithColor(const GUIStyle& style, const Rectf& rect, const GUIContent& content,
                                              const ColorRGBA32& color);

// A constraint of 0 or less leaves that side free.
Vector2f CalcGUIStyleSize(const GUIStyle& style, const GUIContent& content);
Vector2f CalcGUIStyleSizeWithConstraints(const GUIStyle& style, const GUIContent& content, const Vector2f& constraints);
float CalcGUIStyleHeight(const GUIStyle& style, const GUIContent& content, float width);
// Writes nothing without the text module (unless the width is fixed).
void CalcGUIStyleMinMaxWidth(const GUIStyle& style, const GUIContent& content, float& minWidth, float& maxWidth);
float GetGUIStyleLineHeight(const GUIStyle& style);
int32_t GetGUIStyleNumCharactersThatFitWithinWidth(const GUIStyle& style, const uint16_t* text, int32_t length,
                                                   float width);
Vector2f GetGUIStyleCursorPixelPosition(const GUIStyle& style, const Rectf& rect, const GUIContent& content,
                                        int32_t index);
int32_t GetGUIStyleCursorStringIndex(const GUIStyle& style, const Rectf& rect, const GUIContent& content,
                                     const Vector2f& point);

// The style's rectangle less its padding.
Rectf GetGUIStyleTextRect(const GUIStyle& style, const Rectf& rect);

struct ContentRects
{
    Rectf image = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    Rectf text = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    float totalWidth = 0.0f;
    float totalHeight = 0.0f;
};
// Places image and text inside the content rectangle by image position and alignment; the image
// size is scaled down to fit and written back. Rectangles of zero width stay zero.
ContentRects CalcContentRects(const Rectf& content, Vector2f& imageSize, const Vector2f& textSize, int32_t imagePosition,
                              int32_t alignment, const Vector2f& offset);
