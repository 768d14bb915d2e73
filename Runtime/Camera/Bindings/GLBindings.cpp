// The natives of the managed GL class: immediate drawing, the device's matrices with a save-and-
// restore stack, pixel and orthographic matrices, the viewport, clears, render-state switches and
// plug-in events. Nearly every member is one call on the calling thread's device; value structs
// arrive by address as their floats (Vector3 3, Color 4, Rect 4, Matrix4x4 16 column-major).
//
// The three matrix stacks are these bindings' only state: constant-initialised, so they exist before
// any start-up code runs, and never freed.
//
// Main thread, like every script.

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Camera/Rendering/ImmediateDrawing.h"
#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/GfxDevice/DrawingRoutines.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/MatrixStack.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Camera/Bindings/RenderingBindingSupport.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Shaders/MaterialShaderRelease.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <cstdint>
#include <cstring>

namespace
{
const char kInvalidBeginMode[] = "Invalid mode for GL.Begin";

// The managed mode constants.
enum
{
    kModeLines = 1,
    kModeTriangles = 4,
    kModeTriangleStrip = 5,
    kModeQuads = 7,
};

constinit MatrixStack GLWorldMatrixStack;
constinit MatrixStack GLViewMatrixStack;
constinit MatrixStack GLProjectionMatrixStack;

GfxDevice& GLDevice()
{
    return *GetGfxDevice();
}

Matrix4x4f MatrixFrom(const float* values)
{
    static_assert(sizeof(Matrix4x4f) == 16 * sizeof(float), "a managed Matrix4x4 is 16 floats");
    Matrix4x4f matrix;
    memcpy(matrix.GetPtr(), values, sizeof(float) * 16);
    return matrix;
}

void MatrixTo(const Matrix4x4f& matrix, float* values)
{
    memcpy(values, matrix.GetPtr(), sizeof(float) * 16);
}

void PushDeviceMatrices(GfxDevice& device)
{
    GLViewMatrixStack.Push(device.GetViewMatrix());
    GLWorldMatrixStack.Push(device.GetWorldMatrix());
    GLProjectionMatrixStack.Push(device.GetProjectionMatrix());
}

// Each stack refuses an empty pop by itself and its top is applied all the same.
void PopDeviceMatrices(GfxDevice& device)
{
    GLWorldMatrixStack.Pop();
    GLViewMatrixStack.Pop();
    GLProjectionMatrixStack.Pop();
    device.SetProjectionMatrix(GLProjectionMatrixStack.GetTop());
    device.SetViewMatrix(GLViewMatrixStack.GetTop());
    device.SetWorldMatrix(GLWorldMatrixStack.GetTop());
}
} // namespace

void GL_CUSTOM_Vertex3(float x, float y, float z)
{
    GLDevice().ImmediateVertex(x, y, z);
}

void GL_CUSTOM_INTERNAL_CALL_Vertex(const float* v)
{
    GLDevice().ImmediateVertex(v[0], v[1], v[2]);
}

void GL_CUSTOM_INTERNAL_CALL_Color(const float* c)
{
    GLDevice().ImmediateColor(c[0], c[1], c[2], c[3]);
}

void GL_CUSTOM_INTERNAL_CALL_TexCoord(const float* v)
{
    GLDevice().ImmediateTexCoordAll(v[0], v[1], v[2]);
}

void GL_CUSTOM_TexCoord2(float x, float y)
{
    GLDevice().ImmediateTexCoordAll(x, y, 0.0f);
}

void GL_CUSTOM_TexCoord3(float x, float y, float z)
{
    GLDevice().ImmediateTexCoordAll(x, y, z);
}

void GL_CUSTOM_MultiTexCoord2(int32_t unit, float x, float y)
{
    GLDevice().ImmediateTexCoord(unit, x, y, 0.0f);
}

void GL_CUSTOM_MultiTexCoord3(int32_t unit, float x, float y, float z)
{
    GLDevice().ImmediateTexCoord(unit, x, y, z);
}

void GL_CUSTOM_INTERNAL_CALL_MultiTexCoord(int32_t unit, const float* v)
{
    GLDevice().ImmediateTexCoord(unit, v[0], v[1], v[2]);
}

void GL_CUSTOM_BeginInternal(int32_t mode)
{
    int primitive;
    switch (mode)
    {
        case kModeTriangles: primitive = kPrimitiveTriangles; break;
        case kModeTriangleStrip: primitive = kPrimitiveTriangleStrip; break;
        case kModeQuads: primitive = kPrimitiveQuads; break;
        case kModeLines: primitive = kPrimitiveLines; break;
        default: RaiseZanthException("%s", kInvalidBeginMode);
    }
    GLDevice().ImmediateBegin(primitive, GetLastSetPass().channels);
}

void GL_CUSTOM_End()
{
    GLDevice().ImmediateEnd();
}

void GL_CUSTOM_LoadOrtho()
{
    SetupOrthoViewport(-1.0f, 100.0f, GLDevice());
}

void GL_CUSTOM_LoadPixelMatrix()
{
    RenderManager* cameras = GetCameraManager();
    Camera* camera = cameras != nullptr ? cameras->GetCurrentCamera() : nullptr;
    if (camera == nullptr)
        return;
    LoadPixelMatrix(camera->GetPixelViewport(), GLDevice(), true);
}

void GL_CUSTOM_LoadPixelMatrixArgs(float left, float right, float bottom, float top)
{
    LoadPixelMatrix(Rectf(left, bottom, right - left, top - bottom), GLDevice(), true);
}

void GL_CUSTOM_INTERNAL_CALL_Viewport(const float* pixelRect)
{
    SetDeviceViewport(Rectf(pixelRect[0], pixelRect[1], pixelRect[2], pixelRect[3]));
}

void GL_CUSTOM_INTERNAL_CALL_LoadProjectionMatrix(const float* mat)
{
    GfxDevice& device = GLDevice();
    device.SetProjectionMatrix(MatrixFrom(mat));
    device.UpdateViewProjectionMatrix();
}

void GL_CUSTOM_LoadIdentity()
{
    GLDevice().SetViewMatrix(Matrix4x4f::kIdentity);
}

void GL_CUSTOM_INTERNAL_get_modelview(float* value)
{
    MatrixTo(GLDevice().GetWorldViewMatrix(), value);
}

void GL_CUSTOM_INTERNAL_set_modelview(const float* value)
{
    GLDevice().SetViewMatrix(MatrixFrom(value));
}

void GL_CUSTOM_INTERNAL_CALL_MultMatrix(const float* mat)
{
    GLDevice().SetWorldMatrix(MatrixFrom(mat));
}

void GL_CUSTOM_PushMatrix()
{
    PushDeviceMatrices(GLDevice());
}

void GL_CUSTOM_PopMatrix()
{
    PopDeviceMatrices(GLDevice());
}

void GL_CUSTOM_INTERNAL_CALL_GetGPUProjectionMatrix(const float* proj, uint8_t renderIntoTexture, float* value)
{
    Matrix4x4f matrix = MatrixFrom(proj);
    const bool openGL = GetGraphicsCaps()->usesOpenGLTextureCoords;
    GetRealGfxDeviceOrMain()->CalculateDeviceProjectionMatrix(matrix, openGL, openGL ? false : renderIntoTexture != 0);
    MatrixTo(matrix, value);
}

bool GL_Get_Custom_PropWireframe()
{
    return GLDevice().GetWireframe();
}

void GL_Set_Custom_PropWireframe(uint8_t value)
{
    GLDevice().SetWireframe(value != 0);
}

bool GL_Get_Custom_PropSRGBWrite()
{
    return GLDevice().GetSRGBWrite();
}

void GL_Set_Custom_PropSRGBWrite(uint8_t value)
{
    GLDevice().SetSRGBWrite(value != 0);
}

bool GL_Get_Custom_PropInvertCulling()
{
    return GLDevice().GetUserBackfaceMode();
}

void GL_Set_Custom_PropInvertCulling(uint8_t value)
{
    GLDevice().SetUserBackfaceMode(value != 0);
}

void GL_CUSTOM_SetRevertBackfacing(uint8_t revertBackFaces)
{
    GLDevice().SetUserBackfaceMode(revertBackFaces != 0);
}

void GL_CUSTOM_INTERNAL_CALL_Internal_Clear(uint8_t clearDepth, uint8_t clearColor, const float* backgroundColor, float depth)
{
    uint32_t flags = 0;
    if (clearColor != 0)
        flags |= kClearColor;
    if (clearDepth != 0)
        flags |= kClearDepth | kClearStencil;
    ShaderPassContext* context = GetDefaultShaderPassContext();
    if (context == nullptr)
        return;
    const ColorRGBA color(backgroundColor[0], backgroundColor[1], backgroundColor[2], backgroundColor[3]);
    ClearActiveViewport(flags, color, depth, 0, *context);
}

void GL_CUSTOM_ClearWithSkybox(uint8_t clearDepth, ScriptingObject* camera)
{
    ClearWithSkybox(clearDepth != 0, NativeObjectAs<Camera>(camera, g_CameraClassRecord));
}

void GL_CUSTOM_Flush()
{
    GLDevice().Flush();
}

// The device forgets its cached state; the matrices are put back, so only the other state is sent
// again when next used.
void GL_CUSTOM_InvalidateState()
{
    GfxDevice& device = GLDevice();
    PushDeviceMatrices(device);
    device.InvalidateState();
    PopDeviceMatrices(device);
}

void GL_CUSTOM_IssuePluginEvent(int32_t eventID)
{
    GfxDevice* device = GetGfxDevice();
    if (device != nullptr)
        device->IssuePluginEvent(eventID);
}

// Any other address is the script's own function, called as given; a null one is nothing to call.
void GL_CUSTOM_IssuePluginEventInternal(intptr_t callback, int32_t eventID)
{
    if (callback == 0)
        return;
    GLDevice().IssuePluginEventCallback(reinterpret_cast<void (*)(int)>(callback), eventID);
}

void GL_CUSTOM_RenderTargetBarrier()
{
    GLDevice().RenderTargetBarrier();
}
