#include "Runtime/Camera/Rendering/ImmediateDrawing.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Shaders/Asset/ParsedShader.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Shaders/ShaderPropertyLookup.h"

namespace
{
// The active target's size at the device's mip level; a shift past the size's bits leaves 0,
// which counts as 1 like every size that rounds down to nothing.
int SizeAtMip(int size, int mipLevel)
{
    if (mipLevel < 0)
        mipLevel = 0;
    const int shifted = mipLevel >= 31 ? 0 : (size >> mipLevel);
    return shifted < 1 ? 1 : shifted;
}

struct DeviceMatrices
{
    Matrix4x4f world;
    Matrix4x4f view;
    Matrix4x4f projection;
};

DeviceMatrices SaveDeviceMatrices(const GfxDevice& device)
{
    return DeviceMatrices{device.GetWorldMatrix(), device.GetViewMatrix(), device.GetProjectionMatrix()};
}

// The view setter resets the world matrix, so the world goes back last.
void RestoreDeviceMatrices(GfxDevice& device, const DeviceMatrices& saved)
{
    device.SetViewMatrix(saved.view);
    device.SetProjectionMatrix(saved.projection);
    device.SetWorldMatrix(saved.world);
}

// Identity view and world with the orthographic projection over the unit square.
void SetupOrthoViewport(GfxDevice& device, float zNear, float zFar)
{
    device.SetViewMatrix(Matrix4x4f::kIdentity);
    Matrix4x4f projection;
    projection.MakeOrtho(0.0f, 1.0f, 0.0f, 1.0f, zNear, zFar);
    device.SetProjectionMatrix(projection);
    device.SetWorldMatrix(Matrix4x4f::kIdentity);
}
} // namespace

void ClearActiveViewport(uint32_t clearFlags, const ColorRGBA& color, float depth, int32_t stencil,
                         ShaderPassContext& context)
{
    GfxDevice* device = GetGfxDevice();
    const GraphicsCaps* caps = GetGraphicsCaps();
    if (device == nullptr || caps == nullptr)
        return;
    const GfxRectInt viewport = device->GetViewport();
    const int mipLevel = device->GetActiveMipLevel();
    const int width = SizeAtMip(device->GetCurrentTargetWidth(), mipLevel);
    const int height = SizeAtMip(device->GetCurrentTargetHeight(), mipLevel);
    const bool wholeTarget = viewport.x == 0 && viewport.y == 0 && viewport.width == width && viewport.height == height;
    if ((!caps->clearHonoursViewport && !wholeTarget) || caps->clearNeedsQuad)
    {
        ClearWithQuad(clearFlags, color, depth, stencil, context);
        return;
    }
    const float rgba[4] = {color.r, color.g, color.b, color.a};
    device->Clear(clearFlags, rgba, depth, stencil);
}

void ClearWithQuad(uint32_t clearFlags, const ColorRGBA& color, float, int32_t, ShaderPassContext& context)
{
    GfxDevice* device = GetGfxDevice();
    Shader* shader = GetClearShader();
    const ParsedShader* parsed = shader != nullptr ? shader->GetParsedShader() : nullptr;
    SubShader* subShader = parsed != nullptr ? parsed->GetActiveSubShader() : nullptr;
    if (device == nullptr || subShader == nullptr || subShader->passes.size() != kClearShaderPassCount)
        return;

    const DeviceMatrices saved = SaveDeviceMatrices(*device);
    SetupOrthoViewport(*device, -1.0f, 100.0f);
    const int passIndex = static_cast<int>(clearFlags & kClearAll);
    const uint32_t* channels =
        Pass::ApplyPass(*subShader->GetPass(passIndex), 0, nullptr, context, shader, passIndex, nullptr, nullptr);
    const bool wireframe = device->GetWireframe();
    device->SetWireframe(false);

    // The whole viewport at the far plane.
    device->ImmediateBegin(kPrimitiveQuads, channels);
    device->ImmediateColor(color.r, color.g, color.b, color.a);
    device->ImmediateVertex(0.0f, 0.0f, -100.0f);
    device->ImmediateVertex(0.0f, 1.0f, -100.0f);
    device->ImmediateVertex(1.0f, 1.0f, -100.0f);
    device->ImmediateVertex(1.0f, 0.0f, -100.0f);
    device->ImmediateEnd();

    device->SetWireframe(wireframe);
    RestoreDeviceMatrices(*device, saved);
}

void DrawUnitQuadWithTexRect(GfxDevice& device, const uint32_t* channels, bool flip, const Rectf& rect)
{
    const float left = rect.x;
    const float right = rect.x + rect.width;
    float bottom = rect.y;
    float top = rect.y + rect.height;
    if (flip)
    {
        const float swapped = bottom;
        bottom = top;
        top = swapped;
    }
    device.ImmediateBegin(kPrimitiveQuads, channels);
    device.ImmediateColor(1.0f, 1.0f, 1.0f, 1.0f);
    device.ImmediateTexCoordAll(left, bottom, 0.0f);
    device.ImmediateVertex(0.0f, 0.0f, 0.1f);
    device.ImmediateTexCoordAll(left, top, 0.0f);
    device.ImmediateVertex(0.0f, 1.0f, 0.1f);
    device.ImmediateTexCoordAll(right, top, 0.0f);
    device.ImmediateVertex(1.0f, 1.0f, 0.1f);
    device.ImmediateTexCoordAll(right, bottom, 0.0f);
    device.ImmediateVertex(1.0f, 0.0f, 0.1f);
    device.ImmediateEnd();
}

void PrepareProgramStageValues(dynamic_array<uint8_t>& values, ShaderSubProgram* outPrograms[kProgramStageCount],
                               const GpuProgramParameters* outParameters[kProgramStageCount],
                               const uint8_t* outValues[kProgramStageCount],
                               const ProgramStageRecord* const stages[kProgramStageCount],
                               const ShaderPropertySheet* properties, const ShaderPropertySheet* globalProperties)
{
    size_t offsets[kProgramStageCount] = {};
    for (int stage = 0; stage < kProgramStageCount; ++stage)
    {
        outPrograms[stage] = nullptr;
        outParameters[stage] = nullptr;
        outValues[stage] = nullptr;
    }
    GfxDevice* device = GetGfxDevice();
    const ShaderBuiltinValues builtins = device != nullptr ? GetShaderBuiltinValues(*device) : ShaderBuiltinValues();
    for (int stage = 0; stage < kProgramStageCount; ++stage)
    {
        const ProgramStageRecord* record = stages[stage];
        if (record == nullptr)
            continue;
        offsets[stage] = values.size();
        if (record->parameters != nullptr)
            record->parameters->PrepareValues(properties, globalProperties, builtins, values);
        outPrograms[stage] = record->program;
        outParameters[stage] = record->parameters;
    }
    for (int stage = 0; stage < kProgramStageCount; ++stage)
    {
        if (stages[stage] != nullptr)
            outValues[stage] = values.data() + offsets[stage];
    }
}

void SetRenderTargetsFromArrays(GfxDevice& device, int colorCount, RenderSurfaceHandle* colors, RenderSurfaceHandle depth,
                                int mipLevel, int cubemapFace, int depthSlice, uint32_t flags)
{
    RenderTargetSetup setup = BuildRenderTargetSetup(colorCount, colors, depth, mipLevel, cubemapFace, depthSlice, false);
    setup.flags = flags;
    device.SetRenderTargetSetup(setup);
}
