#pragma once
// The small routines every drawing path shares when it turns its float arithmetic into what the
// device takes. Today the rounding of a float rectangle to whole pixels for viewports and scissor
// rectangles; pure arithmetic, any thread.

struct GfxRectInt;
struct Rectf;

// Left and bottom edges round down from value + 0.5 (a negative whole value ends one lower: -2.5
// gives -3), right and top edges are value + 0.5 truncated toward zero; width and height are the
// differences. Nothing is clamped: negative sizes pass through as computed. Edges beyond the 64-bit
// range (and NaN, as 0) saturate where a plain conversion would be undefined.
GfxRectInt RectToIntRect(const Rectf& rect);
