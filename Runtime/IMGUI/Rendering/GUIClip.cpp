#include "Runtime/IMGUI/Rendering/GUIClip.h"

#include "Runtime/GfxDevice/DrawingRoutines.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/IMGUI/Rendering/GUIClipDrawing.h"
#include "Runtime/IMGUI/Rendering/GUIState.h"
#include "Runtime/Input/Events/InputEvent.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Screen/ScreenManager.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr const char* kMorePushesThanPops =
    "GUI Error: You are pushing more GUIClips than you are popping. Make sure they are balanced)";
constexpr const char* kMorePopsThanPushes =
    "GUI Error: You are popping more GUIClips than you are pushing. Make sure they are balanced)";
constexpr const char* kPushOnEmptyStack = "GUIClip pushing empty stack not allowed.";
constexpr const char* kInvalidPop = "Invalid GUIClip stack popping";
constexpr const char* kInvalidMatrix = "Ignoring invalid matrix assinged to GUI.matrix - the matrix needs to be "
                                       "invertible. Did you scale by 0 on Z-axis?";

// The root clip reaches far past any screen in every direction, so that its coordinates are the
// screen's.
constexpr float kRootOrigin = -10000.0f;
constexpr float kRootSize = 40000.0f;
constexpr ClipRecord kRootClip = {Rectf(kRootOrigin, kRootOrigin, kRootSize, kRootSize),
                                  Rectf(kRootOrigin, kRootOrigin, kRootSize, kRootSize),
                                  Vector2f(-kRootOrigin, -kRootOrigin), Vector2f(0.0f, 0.0f), Vector2f(0.0f, 0.0f)};
// Keeps the reset-offset scale finite for a matrix without scale.
constexpr float kScaleGuard = 0.000001f;
constexpr float kProjectiveEpsilon = 1e-7f;
constexpr float kClipNear = -1.0f;
constexpr float kClipFar = 100.0f;

void LogClipError(const char* message)
{
    EmitLogMessage(message, 0, "", 0, kLogModeError, 0, 0, 0);
}

// The projective transform of (x, y, 0, 1).
Vector2f TransformPoint(const Matrix4x4f& m, const Vector2f& p)
{
    const float w = m.Get(3, 0) * p.x + m.Get(3, 1) * p.y + m.Get(3, 3);
    if (std::fabs(w) <= kProjectiveEpsilon)
        return Vector2f(0.0f, 0.0f);
    return Vector2f((m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 3)) / w,
                    (m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 3)) / w);
}

Vector2f Position(const Rectf& rect)
{
    return Vector2f(rect.x, rect.y);
}

void SetVisibleRect(ClipStackState& clip)
{
    const ClipRecord& top = clip.clips.back();
    clip.visibleRect =
        Rectf(-top.scrollOffset.x, -top.scrollOffset.y, top.physicalRect.width, top.physicalRect.height);
}

// What every change of the top record is followed by.
void TopChanged(ClipStackState& clip, InputEvent& event)
{
    CalculateMouseValues(clip, event);
    SetVisibleRect(clip);
    if (event.type == InputEvent::kRepaint)
        ApplyClipToDevice(clip, clip.clips.back());
}

void TargetSize(float& width, float& height)
{
    if (const RenderTexture* active = RenderTexture::GetActive())
    {
        width = static_cast<float>(active->GetDataWidth());
        height = static_cast<float>(active->GetDataHeight());
        return;
    }
    const ScreenManager* screen = GetScreenManagerIfAny();
    width = screen != nullptr ? static_cast<float>(screen->GetWidth()) : 0.0f;
    height = screen != nullptr ? static_cast<float>(screen->GetHeight()) : 0.0f;
}
} // namespace

ClipStackState::ClipStackState()
    : clips(kMemEditorGui), matrix(Matrix4x4f::kIdentity), inverse(Matrix4x4f::kIdentity),
      absoluteMouse(0.0f, 0.0f), previousAbsoluteMouse(0.0f, 0.0f), visibleRect(0.0f, 0.0f, 0.0f, 0.0f),
      mouseInTopClip(false)
{
}

void CalculateMouseValues(ClipStackState& clip, InputEvent& event)
{
    if (clip.clips.empty())
        return;
    const ClipRecord& top = clip.clips.back();
    const Rectf& physical = top.physicalRect;
    const Vector2f p = TransformPoint(clip.inverse, clip.absoluteMouse);
    event.mousePosition[0] = p.x - top.scrollOffset.x - physical.x;
    event.mousePosition[1] = p.y - top.scrollOffset.y - physical.y;
    clip.mouseInTopClip =
        p.x >= physical.x && p.x < physical.x + physical.width && p.y >= physical.y && p.y < physical.y + physical.height;
    // A wheel event's delta is the wheel amount, not a mouse movement.
    if (event.type == InputEvent::kScrollWheel)
        return;
    const Vector2f q = TransformPoint(clip.inverse, clip.previousAbsoluteMouse);
    event.delta[0] = event.mousePosition[0] - (q.x - top.scrollOffset.x - physical.x);
    event.delta[1] = event.mousePosition[1] - (q.y - top.scrollOffset.y - physical.y);
}

void BeginOnGUI(ClipStackState& clip, InputEvent& event)
{
    clip.absoluteMouse = Vector2f(event.mousePosition[0], event.mousePosition[1]);
    clip.previousAbsoluteMouse =
        Vector2f(event.mousePosition[0] - event.delta[0], event.mousePosition[1] - event.delta[1]);
    clip.matrix = clip.inverse = Matrix4x4f::kIdentity;
    clip.clips.clear();
    clip.clips.push_back(kRootClip);
    TopChanged(clip, event);
}

void EndOnGUI(ClipStackState& clip, InputEvent& event)
{
    if (event.type != InputEvent::kUsed && event.type != InputEvent::kIgnore)
    {
        if (clip.clips.size() > 1)
            LogClipError(kMorePushesThanPops);
        else if (clip.clips.empty())
            LogClipError(kMorePopsThanPushes);
    }
    if (!clip.clips.empty())
        clip.clips.pop_back();
    RestoreEventMouse(clip, event);
}

void RestoreEventMouse(const ClipStackState& clip, InputEvent& event)
{
    event.mousePosition[0] = clip.absoluteMouse.x;
    event.mousePosition[1] = clip.absoluteMouse.y;
    event.delta[0] = clip.absoluteMouse.x - clip.previousAbsoluteMouse.x;
    event.delta[1] = clip.absoluteMouse.y - clip.previousAbsoluteMouse.y;
}

void ClearClipStack(ClipStackState& clip)
{
    clip.clips.clear();
}

void PushClip(ClipStackState& clip, InputEvent& event, const Rectf& rect, Vector2f scroll,
              const Vector2f& renderOffset, bool resetOffset)
{
    if (clip.clips.empty())
    {
        LogClipError(kPushOnEmptyStack);
        return;
    }
    const ClipRecord parent = clip.clips.back();
    const Rectf& outer = parent.physicalRect;
    float x = rect.x + outer.x + parent.scrollOffset.x;
    float y = rect.y + outer.y + parent.scrollOffset.y;
    // What the parent's left and top edges cut off scrolls the content instead.
    if (outer.x > x)
    {
        scroll.x += x - outer.x;
        x = outer.x;
    }
    if (outer.y > y)
    {
        scroll.y += y - outer.y;
        y = outer.y;
    }
    const float right = std::min(outer.x + outer.width, rect.x + rect.width + outer.x + parent.scrollOffset.x);
    const float bottom = std::min(outer.y + outer.height, rect.y + rect.height + outer.y + parent.scrollOffset.y);
    float width = std::max(right, x) - x;
    float height = std::max(bottom, y) - y;

    ClipRecord record;
    record.pushedRect = rect;
    if (!resetOffset)
    {
        record.physicalRect = Rectf(x, y, width, height);
        record.scrollOffset = scroll;
        record.renderOffset = parent.renderOffset + renderOffset;
    }
    else
    {
        // The clip is scaled about its centre so that the GUI matrix's scale and translation land
        // it where the matrix puts its content.
        const float sx = 1.0f / (clip.matrix.Get(0, 0) + kScaleGuard);
        const float sy = 1.0f / (clip.matrix.Get(1, 1) + kScaleGuard);
        x = x + (1.0f - sx) * width * 0.5f;
        width = width * sx;
        y = y + (1.0f - sy) * height * 0.5f;
        height = height * sy;
        record.physicalRect = Rectf(x, y, width, height);
        record.scrollOffset = Vector2f(sx * clip.matrix.Get(0, 3), sy * clip.matrix.Get(1, 3));
        record.renderOffset =
            Vector2f(x + record.scrollOffset.x + renderOffset.x, y + record.scrollOffset.y + renderOffset.y);
    }
    record.accumulatedScroll = parent.accumulatedScroll + record.scrollOffset;
    clip.clips.push_back(record);
    TopChanged(clip, event);
}

void PopClip(ClipStackState& clip, InputEvent& event)
{
    // The root is never popped.
    if (clip.clips.size() < 2)
    {
        LogClipError(kInvalidPop);
        return;
    }
    clip.clips.pop_back();
    TopChanged(clip, event);
}

void ReapplyClip(ClipStackState& clip, InputEvent& event)
{
    if (!clip.clips.empty())
        TopChanged(clip, event);
}

void SetGUIMatrix(ClipStackState& clip, InputEvent& event, const Matrix4x4f& matrix)
{
    Matrix4x4f inverse;
    if (!Matrix4x4f::InvertFull(matrix, inverse))
    {
        LogClipError(kInvalidMatrix);
        return;
    }
    clip.matrix = matrix;
    clip.inverse = inverse;
    if (!clip.clips.empty())
        TopChanged(clip, event);
}

void ApplyClipToDevice(const ClipStackState& clip, const ClipRecord& top)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    float targetWidth = 0.0f;
    float targetHeight = 0.0f;
    TargetSize(targetWidth, targetHeight);
    const Rectf& physical = top.physicalRect;
    // A target without pixels has no scale to offer; the clip then collapses instead of dividing by 0.
    const Vector3f scale(targetWidth > 0.0f ? std::max(physical.width, 0.0f) / targetWidth : 0.0f,
                         targetHeight > 0.0f ? std::max(physical.height, 0.0f) / targetHeight : 0.0f, 1.0f);
    const Vector2f origin =
        TransformPoint(clip.matrix, Vector2f(physical.x - top.renderOffset.x, physical.y - top.renderOffset.y));
    Matrix4x4f placement;
    placement.MakeTRS(Vector3f(origin.x * scale.x, origin.y * scale.y, 0.0f), Quaternionf::kIdentity, scale);

    SetDeviceViewport(Rectf(0.0f, 0.0f, targetWidth, targetHeight));

    const Vector2f scrolled = TransformPoint(clip.matrix, Vector2f(-top.scrollOffset.x, -top.scrollOffset.y));
    const Vector2f q(scrolled.x * scale.x, scrolled.y * scale.y);
    const GUIDisplayState* state = GetCurrentGUIDisplayState();
    const float pixelsPerPoint = state != nullptr ? state->pixelsPerPoint : 1.0f;
    // Top edge at q.y, so that y grows downwards as in the GUI.
    Matrix4x4f ortho;
    ortho.MakeOrtho(q.x, q.x + physical.width / pixelsPerPoint, q.y + physical.height / pixelsPerPoint, q.y, kClipNear,
                    kClipFar);

    Matrix4x4f orthoPlacement;
    MultiplyMatrices4x4(ortho, placement, orthoPlacement);
    Matrix4x4f projection;
    MultiplyMatrices4x4(orthoPlacement, clip.matrix, projection);
    device->SetProjectionMatrix(projection);
    device->SetViewMatrix(Matrix4x4f::kIdentity);
    SetGUIClipRect(clip.visibleRect);
}

Vector2f UnclipPoint(const ClipStackState& clip, const Vector2f& point)
{
    if (clip.clips.empty())
        return Vector2f(0.0f, 0.0f);
    const ClipRecord& top = clip.clips.back();
    return TransformPoint(clip.matrix, point) + top.scrollOffset + Position(top.physicalRect);
}

Vector2f ClipPoint(const ClipStackState& clip, const Vector2f& point)
{
    if (clip.clips.empty())
        return Vector2f(0.0f, 0.0f);
    const ClipRecord& top = clip.clips.back();
    return TransformPoint(clip.inverse, point) - top.scrollOffset - Position(top.physicalRect);
}

Rectf UnclipRect(const ClipStackState& clip, const Rectf& rect)
{
    if (clip.clips.empty())
        return Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    const ClipRecord& top = clip.clips.back();
    return Rectf(rect.x + top.scrollOffset.x + top.physicalRect.x, rect.y + top.scrollOffset.y + top.physicalRect.y,
                 rect.width, rect.height);
}

Rectf ClipRect(const ClipStackState& clip, const Rectf& rect)
{
    if (clip.clips.empty())
        return Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    const ClipRecord& top = clip.clips.back();
    return Rectf(rect.x - top.accumulatedScroll.x - top.physicalRect.x,
                 rect.y - top.accumulatedScroll.y - top.physicalRect.y, rect.width, rect.height);
}

Rectf GetTopRect(const ClipStackState& clip)
{
    return clip.clips.empty() ? Rectf(0.0f, 0.0f, 0.0f, 0.0f) : clip.clips.back().pushedRect;
}

Rectf GetTopmostRect(const ClipStackState& clip)
{
    return clip.clips.empty() ? Rectf(0.0f, 0.0f, 0.0f, 0.0f) : clip.clips.back().physicalRect;
}
