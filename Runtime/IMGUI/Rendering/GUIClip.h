#pragma once
// The clip stack of one display: groups, scroll views and windows push a rectangle with a scroll
// offset, and while it is on top the event's mouse position reads in its coordinates and drawing
// lands in it. The GUI matrix transforms the whole GUI. On repaint every change of the top clip
// reloads the device's viewport and matrices so that clip coordinates map to target pixels. A root
// clip far larger than any screen brackets every OnGUI call, which is also where an unbalanced
// push shows. Main thread only.

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Utilities/dynamic_array.h"

struct InputEvent;

struct ClipRecord
{
    // In untransformed GUI space, cut to the parent's.
    Rectf physicalRect;
    // As the caller gave it, in the parent's coordinates.
    Rectf pushedRect;
    Vector2f scrollOffset;
    Vector2f accumulatedScroll;
    Vector2f renderOffset;
};

struct ClipStackState
{
    ClipStackState();

    // The last record is the top. Emptying keeps the storage for the next OnGUI.
    dynamic_array<ClipRecord> clips;
    Matrix4x4f matrix;
    Matrix4x4f inverse;
    // The event's screen-space mouse as it came in, and where it was before the event's delta.
    Vector2f absoluteMouse;
    Vector2f previousAbsoluteMouse;
    // The top clip's area in its own coordinates.
    Rectf visibleRect;
    bool mouseInTopClip;
};

// The bracket of every OnGUI call: the root clip and the identity matrix, and on the way out the
// balance check and the event's screen-space mouse back.
void BeginOnGUI(ClipStackState& clip, InputEvent& event);
void EndOnGUI(ClipStackState& clip, InputEvent& event);
// Empties the stack without checks, after an OnGUI that raised.
void ClearClipStack(ClipStackState& clip);
// The event's screen-space mouse and delta as they came into BeginOnGUI: what EndOnGUI leaves, and
// what an OnGUI that raised inside a clip must leave for the next listener too.
void RestoreEventMouse(const ClipStackState& clip, InputEvent& event);

// The scroll offset is the caller's copy; a push on an empty stack and a pop of the root are
// refused with an error.
void PushClip(ClipStackState& clip, InputEvent& event, const Rectf& rect, Vector2f scrollOffset,
              const Vector2f& renderOffset, bool resetOffset);
void PopClip(ClipStackState& clip, InputEvent& event);
void ReapplyClip(ClipStackState& clip, InputEvent& event);
// A matrix that cannot be inverted is refused with an error; matrix and inverse stay.
void SetGUIMatrix(ClipStackState& clip, InputEvent& event, const Matrix4x4f& matrix);
// The event's mouse position and delta, and whether the mouse lies in the top clip, for the top.
void CalculateMouseValues(ClipStackState& clip, InputEvent& event);
// The device's viewport, view and projection for drawing in the record, and the clip rectangle of
// the clip shaders. Only repaint events reach the device.
void ApplyClipToDevice(const ClipStackState& clip, const ClipRecord& top);

// Between the top clip's coordinates and the GUI's untransformed space; all answer zeros on an
// empty stack. The rectangle forms ignore the matrix, and ClipRect takes off the accumulated scroll
// where UnclipRect adds only the top's own.
Vector2f UnclipPoint(const ClipStackState& clip, const Vector2f& point);
Vector2f ClipPoint(const ClipStackState& clip, const Vector2f& point);
Rectf UnclipRect(const ClipStackState& clip, const Rectf& rect);
Rectf ClipRect(const ClipStackState& clip, const Rectf& rect);
// The top's rectangle as pushed, and as cut in GUI space.
Rectf GetTopRect(const ClipStackState& clip);
Rectf GetTopmostRect(const ClipStackState& clip);
