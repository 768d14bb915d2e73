// The natives of RenderBufferHelper and of the Graphics members that draw at once or for a frame,
// run a command buffer, blit, bind random-write targets, read the tier and set up vertex lights. Every member is static. Engine-object arguments become
// native pointers, null for a null or destroyed reference, unless the member raises for them.
//
// A managed RenderBuffer carries a surface pointer that a script can keep after its render texture
// released the surface. A surface therefore counts only when it is one of the device's back-buffer
// surfaces or a current surface of the render texture the buffer's id names (through the surface
// owner map, which never dereferences); any other pointer reads 0 and takes nothing.
//
// Main thread, like every script.

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/Camera/Rendering/Blit.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Camera/RenderQueue/IntermediateRenderer.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/LightShaderSetup.h"
#include "Runtime/Camera/RenderQueue/MeshDrawing.h"
#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"
#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/Camera/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Camera/Rendering/RenderingCommandBufferExecution.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderSurfaceOwnerMap.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/IMGUI/Rendering/DrawGUITexture.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Mesh/Bindings/MeshBindingRoutines.h"
#include "Runtime/Camera/Bindings/RenderingBindingSupport.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingBindingPrologue.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingManagedList.h"
#include "Runtime/Shaders/Asset/ComputeBuffer.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/MaterialShaderRelease.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace
{
const char kDrawMeshNeedsSetPass[] = "DrawMesh requires material.SetPass before!";
const char kDrawProceduralIndirectNullBuffer[] = "Graphics.DrawProceduralIndirect with null buffer";
const char kMaterialIsNull[] = "material is null";
const char kOffsetsIsNull[] = "offsets is null";
const char kIndexMustBePositive[] = "index must be positive";
const char kIndexBeyondTargetsFormat[] = "index (%d) must be less than the number of random write targets (%d)";
const char kMatricesParameter[] = "matrices";
const char kEngineAssemblyName[] = "ZanthEngine.dll";

void LogGraphicsError(const char* message)
{
    EmitLogMessage(message, 0, "", 0, kLogModeError, 0, 0, 0);
}

// The most instances one instanced draw may hold.
const int32_t kMaxDrawMeshInstanceCount = 1023;

// The surface of a managed RenderBuffer when it is one that still exists; else null.
RenderSurfaceBase* LiveSurface(const void* buffer)
{
    ScriptingRenderBuffer value;
    memcpy(&value, buffer, sizeof(value));
    RenderSurfaceBase* surface = value.surface;
    if (surface == nullptr)
        return nullptr;
    GfxDevice* device = GetGfxDevice();
    if (device != nullptr && (surface == device->GetBackBufferColorSurface() || surface == device->GetBackBufferDepthSurface()))
        return surface;
    RenderTexture* owner = FindRenderTextureBySurface(surface);
    if (owner == nullptr || owner->GetInstanceID() != value.renderTextureInstanceID)
        return nullptr;
    if (owner->GetColorSurfaceHandle() != surface && owner->GetDepthSurfaceHandle() != surface)
        return nullptr;
    return surface;
}

ComputeBuffer* RecordOrNull(ScriptingObjectPtr wrapper)
{
    return static_cast<ComputeBuffer*>(GetScriptingRecordPointer(wrapper));
}

// The shader of the last SetPass must still exist; without it the draw only logs.
bool LastSetPassShaderExists()
{
    const int32_t shaderID = GetLastSetPass().shaderInstanceID;
    if (shaderID != 0 && ResolveStoredReference(shaderID) != nullptr)
        return true;
    LogGraphicsError(kDrawMeshNeedsSetPass);
    return false;
}

// The current camera's view for the draw; the device's own view is put back by the caller.
void ApplyCurrentCameraView(GfxDevice& device)
{
    RenderManager* cameras = GetCameraManager();
    Camera* camera = cameras != nullptr ? cameras->GetCurrentCamera() : nullptr;
    if (camera != nullptr)
        device.SetViewMatrix(camera->GetWorldToCameraMatrix());
}

void CheckRandomWriteIndex(int32_t index)
{
    if (index < 0)
        RaiseIndexOutOfRangeException("%s", kIndexMustBePositive);
    const int targets = GetGraphicsCaps()->maxRandomWriteTargets;
    if (index >= targets)
        RaiseIndexOutOfRangeException(kIndexBeyondTargetsFormat, index, targets);
}

ShaderPassContext* BlitContext()
{
    return GetDefaultShaderPassContext();
}
} // namespace

int32_t RenderBufferHelper_CUSTOM_GetLoadAction(const void* b)
{
    const RenderSurfaceBase* surface = LiveSurface(b);
    return surface != nullptr ? surface->loadAction : 0;
}

void RenderBufferHelper_CUSTOM_SetLoadAction(const void* b, int32_t a)
{
    if (RenderSurfaceBase* surface = LiveSurface(b))
        surface->loadAction = static_cast<uint8_t>(a);
}

int32_t RenderBufferHelper_CUSTOM_GetStoreAction(const void* b)
{
    const RenderSurfaceBase* surface = LiveSurface(b);
    return surface != nullptr ? surface->storeHint : 0;
}

void RenderBufferHelper_CUSTOM_SetStoreAction(const void* b, int32_t a)
{
    if (RenderSurfaceBase* surface = LiveSurface(b))
        surface->storeHint = static_cast<uint8_t>(a);
}

void RenderBufferHelper_CUSTOM_INTERNAL_CALL_GetNativeRenderBufferPtr(void* rb, void** value)
{
    GfxDevice* device = GetGfxDevice();
    *value = device != nullptr && rb != nullptr ? device->GetNativeRenderBufferPointer(static_cast<RenderSurfaceBase*>(rb)) : nullptr;
}

namespace
{
// The managed arguments of a queued mesh draw, field by field.
struct DrawMeshArguments
{
    int32_t layer;
    int32_t subMeshIndex;
    float matrix[16];
    int32_t castShadows;
    int32_t receiveShadows;
    int32_t probeAnchor;
    uint8_t useLightProbes;
};
} // namespace

// A renderer for the current frame only, in the camera's list or, without one, the scene's.
void Graphics_CUSTOM_Internal_DrawMeshMatrix(const void* arguments, ScriptingObject* properties, ScriptingObject* material,
                                             ScriptingObject* mesh, ScriptingObject* camera)
{
    DrawMeshArguments values;
    memcpy(&values, arguments, sizeof(values));
    static_assert(sizeof(Matrix4x4f) == sizeof(values.matrix), "the managed matrix is the engine's");
    const Matrix4x4f& matrix = *reinterpret_cast<const Matrix4x4f*>(static_cast<const uint8_t*>(arguments) +
                                                                     offsetof(DrawMeshArguments, matrix));
    const Material* drawnMaterial = NativeObjectAs<Material>(material, g_MaterialClassRecord);
    Camera* target = NativeObjectAs<Camera>(camera, g_CameraClassRecord);
    MeshIntermediateRenderer* renderer = CreateMeshIntermediateRenderer(
        matrix, NativeObjectAs<Mesh>(mesh, g_MeshClassRecord), drawnMaterial != nullptr ? drawnMaterial->GetInstanceID() : 0,
        values.layer, values.castShadows, values.receiveShadows != 0, values.subMeshIndex,
        target != nullptr ? &target->GetIntermediateRenderers() : nullptr);
    if (renderer == nullptr)
        return;
    if (values.probeAnchor != 0)
    {
        renderer->SetProbeAnchor(values.probeAnchor);
        renderer->GetRendererData().reflectionProbeUsage = 3;
    }
    if (values.useLightProbes != 0)
        renderer->GetRendererData().lightProbeUsage = kLightProbeUsageBlendProbes;
    // The renderer takes its own copy, so later changes to the block do not reach this draw.
    if (ShaderPropertySheet* sheet = static_cast<ShaderPropertySheet*>(GetScriptingRecordPointer(properties)))
    {
        sheet->ComputeHash();
        renderer->SetPropertyBlock(*sheet);
    }
}

void Graphics_CUSTOM_INTERNAL_CALL_Internal_DrawMeshNow1(ScriptingObject* mesh, const float* position, const float* rotation,
                                                          int32_t materialIndex)
{
    if (!LastSetPassShaderExists())
        return;
    Mesh& drawn = NativeObjectOrRaise<Mesh>(mesh);
    GfxDevice& device = *GetGfxDevice();
    const Matrix4x4f savedView = device.GetViewMatrix();
    ApplyCurrentCameraView(device);
    DrawMeshNowPose(GetLastSetPass().channels, drawn, Vector3f(position[0], position[1], position[2]),
                    Quaternionf(rotation[0], rotation[1], rotation[2], rotation[3]), materialIndex);
    device.SetViewMatrix(savedView);
}

void Graphics_CUSTOM_INTERNAL_CALL_Internal_DrawMeshNow2(ScriptingObject* mesh, const float* matrix, int32_t materialIndex)
{
    if (!LastSetPassShaderExists())
        return;
    Mesh& drawn = NativeObjectOrRaise<Mesh>(mesh);
    Matrix4x4f world;
    memcpy(world.GetPtr(), matrix, sizeof(float) * 16);
    GfxDevice& device = *GetGfxDevice();
    const Matrix4x4f savedView = device.GetViewMatrix();
    ApplyCurrentCameraView(device);
    DrawMeshNowMatrix(GetLastSetPass().channels, drawn, world, materialIndex);
    device.SetViewMatrix(savedView);
}

void Graphics_CUSTOM_DrawProcedural(int32_t topology, int32_t vertexCount, int32_t instanceCount)
{
    DrawProcedural(topology, vertexCount, instanceCount);
}

void Graphics_CUSTOM_DrawProceduralIndirect(int32_t topology, ScriptingObject* bufferWithArgs, int32_t argsOffset)
{
    ComputeBuffer* buffer = RecordOrNull(bufferWithArgs);
    if (buffer == nullptr)
    {
        LogGraphicsError(kDrawProceduralIndirectNullBuffer);
        return;
    }
    DrawProceduralIndirect(topology, buffer->GetBufferHandle(), static_cast<uint32_t>(argsOffset));
}

int32_t Graphics_CUSTOM_Internal_GetMaxDrawMeshInstanceCount()
{
    return kMaxDrawMeshInstanceCount;
}

namespace
{
// Material first, then mesh; a count past the matrices given or past one draw's limit is cut to it.
void QueueInstancedDraw(ScriptingObject* mesh, int32_t submeshIndex, ScriptingObject* material,
                        ScriptingArrayPtr matrices, int32_t available, int32_t count, ScriptingObject* properties,
                        int32_t castShadows, uint8_t receiveShadows, int32_t layer, ScriptingObject* camera)
{
    const Material& drawnMaterial = NativeObjectOrRaise<Material>(material);
    Mesh& drawnMesh = NativeObjectOrRaise<Mesh>(mesh);
    int32_t instances = count < available ? count : available;
    if (instances > kMaxDrawMeshInstanceCount)
        instances = kMaxDrawMeshInstanceCount;
    if (instances <= 0)
        return;
    const Matrix4x4f* first = static_cast<const Matrix4x4f*>(GetScriptingArrayFirstElementPtr(matrices));
    ShaderPropertySheet* sheet = static_cast<ShaderPropertySheet*>(GetScriptingRecordPointer(properties));
    if (sheet != nullptr)
        sheet->ComputeHash();
    Camera* target = NativeObjectAs<Camera>(camera, g_CameraClassRecord);
    InstancedMeshIntermediateRenderer::Create(&drawnMesh, submeshIndex, drawnMaterial.GetInstanceID(), castShadows,
                                              receiveShadows != 0, layer,
                                              target != nullptr ? &target->GetIntermediateRenderers() : nullptr,
                                              first, instances, sheet);
}
} // namespace

void Graphics_CUSTOM_Internal_DrawMeshInstanced(ScriptingObject* mesh, int32_t submeshIndex, ScriptingObject* material,
                                                ScriptingObject* matrices, int32_t count, ScriptingObject* properties,
                                                int32_t castShadows, uint8_t receiveShadows, int32_t layer,
                                                ScriptingObject* camera)
{
    if (matrices == nullptr)
    {
        NativeObjectOrRaise<Material>(material);
        NativeObjectOrRaise<Mesh>(mesh);
        RaiseArgumentNullException(kMatricesParameter);
    }
    ScriptingArrayPtr array = static_cast<ScriptingArrayPtr>(matrices);
    const uintptr_t length = GetScriptingArraySize(array);
    QueueInstancedDraw(mesh, submeshIndex, material, array,
                       length < static_cast<uintptr_t>(INT32_MAX) ? static_cast<int32_t>(length) : INT32_MAX, count,
                       properties, castShadows, receiveShadows, layer, camera);
}

void Graphics_CUSTOM_Internal_DrawMeshInstancedList(ScriptingObject* mesh, int32_t submeshIndex, ScriptingObject* material,
                                                    ScriptingObject* matrices, ScriptingObject* properties,
                                                    int32_t castShadows, uint8_t receiveShadows, int32_t layer,
                                                    ScriptingObject* camera)
{
    ScriptingListContents list;
    if (!ReadScriptingList(matrices, list))
    {
        NativeObjectOrRaise<Material>(material);
        NativeObjectOrRaise<Mesh>(mesh);
        RaiseArgumentNullException(kMatricesParameter);
    }
    QueueInstancedDraw(mesh, submeshIndex, material, list.items, list.count, list.count, properties, castShadows,
                       receiveShadows, layer, camera);
}

namespace
{
// Where the fields of the managed DrawTexture arguments lie: its two references are pointer-sized,
// so the offsets are the runtime's, asked of the class, not a fixed layout.
struct DrawTextureFields
{
    ScriptingClassPtr klass = nullptr;
    ptrdiff_t screenRect = -1;
    ptrdiff_t texture = -1;
    ptrdiff_t sourceRect = -1;
    ptrdiff_t borders[4] = {-1, -1, -1, -1};
    ptrdiff_t color = -1;
    ptrdiff_t material = -1;
    ptrdiff_t pass = -1;

    bool IsComplete() const
    {
        return screenRect >= 0 && texture >= 0 && sourceRect >= 0 && borders[0] >= 0 && borders[1] >= 0 &&
               borders[2] >= 0 && borders[3] >= 0 && color >= 0 && material >= 0 && pass >= 0;
    }
};

ptrdiff_t DrawTextureFieldOffset(ScriptingClassPtr klass, const char* name)
{
    ScriptingFieldPtr field = ScriptingClassGetFieldByName(klass, name);
    if (field == nullptr)
        return -1;
    return ptrdiff_t(ScriptingFieldGetOffset(field)) - ptrdiff_t(GetScriptingObjectLayout().headerSize);
}

// The class is looked up on each call, since a domain reload makes it anew; its offsets are kept
// while it stays the same.
const DrawTextureFields& GetDrawTextureFields()
{
    static DrawTextureFields s_Fields;
    ScriptingClassPtr klass = ScriptingFindClass(kEngineAssemblyName, "ZanthEngine", "Internal_DrawTextureArguments");
    if (klass == s_Fields.klass)
        return s_Fields;
    s_Fields = DrawTextureFields();
    s_Fields.klass = klass;
    if (klass == nullptr)
        return s_Fields;
    s_Fields.screenRect = DrawTextureFieldOffset(klass, "screenRect");
    s_Fields.texture = DrawTextureFieldOffset(klass, "texture");
    s_Fields.sourceRect = DrawTextureFieldOffset(klass, "sourceRect");
    s_Fields.borders[0] = DrawTextureFieldOffset(klass, "leftBorder");
    s_Fields.borders[1] = DrawTextureFieldOffset(klass, "rightBorder");
    s_Fields.borders[2] = DrawTextureFieldOffset(klass, "topBorder");
    s_Fields.borders[3] = DrawTextureFieldOffset(klass, "bottomBorder");
    s_Fields.color = DrawTextureFieldOffset(klass, "color");
    s_Fields.material = DrawTextureFieldOffset(klass, "mat");
    s_Fields.pass = DrawTextureFieldOffset(klass, "pass");
    return s_Fields;
}

template<class T>
T ReadDrawTextureField(const void* arguments, ptrdiff_t offset)
{
    T value;
    memcpy(&value, static_cast<const uint8_t*>(arguments) + offset, sizeof(value));
    return value;
}
} // namespace

void Graphics_CUSTOM_DrawTexture(const void* arguments)
{
    const DrawTextureFields& fields = GetDrawTextureFields();
    if (!fields.IsComplete())
        return;
    const Rectf screenRect = ReadDrawTextureField<Rectf>(arguments, fields.screenRect);
    const Rectf sourceRect = ReadDrawTextureField<Rectf>(arguments, fields.sourceRect);
    ScriptingObject* texture = ReadDrawTextureField<ScriptingObject*>(arguments, fields.texture);
    ScriptingObject* material = ReadDrawTextureField<ScriptingObject*>(arguments, fields.material);
    DrawGUITexture(screenRect, NativeObjectAs<Texture>(texture, g_TextureClassRecord), sourceRect,
                   ReadDrawTextureField<int32_t>(arguments, fields.borders[0]), ReadDrawTextureField<int32_t>(arguments, fields.borders[1]),
                   ReadDrawTextureField<int32_t>(arguments, fields.borders[2]), ReadDrawTextureField<int32_t>(arguments, fields.borders[3]),
                   ReadDrawTextureField<ColorRGBA32>(arguments, fields.color), NativeObjectAs<Material>(material, g_MaterialClassRecord),
                   ReadDrawTextureField<int32_t>(arguments, fields.pass));
}

// The buffer runs at once, outside any camera, with a node queue of its own for this call.
void Graphics_CUSTOM_ExecuteCommandBuffer(ScriptingObject* buffer)
{
    RenderingCommandBuffer& commands = NativeRecordOrRaise<RenderingCommandBuffer>(buffer);
    ShaderPassContext* context = BlitContext();
    if (context == nullptr)
        return;
    RenderNodeQueue queue(kMemTempAlloc);
    PrepareCommandBuffer(commands, *context, queue);
    ExecuteCommandBuffer(commands, *context, queue);
    commands.ReleaseExecutionResources();
}

void Graphics_CUSTOM_Blit(ScriptingObject* source, ScriptingObject* dest)
{
    ShaderPassContext* context = BlitContext();
    if (context == nullptr)
        return;
    Graphics::Blit(*context, NativeObjectAs<Texture>(source, g_TextureClassRecord),
                   NativeObjectAs<RenderTexture>(dest, g_RenderTextureClassRecord));
}

void Graphics_CUSTOM_Internal_BlitMaterial(ScriptingObject* source, ScriptingObject* dest, ScriptingObject* mat, int32_t pass,
                                           uint8_t setRT)
{
    Material* material = NativeObjectAs<Material>(mat, g_MaterialClassRecord);
    if (material == nullptr)
        RaiseArgumentException("%s", kMaterialIsNull);
    ShaderPassContext* context = BlitContext();
    if (context == nullptr)
        return;
    const float scale[2] = {1.0f, 1.0f};
    const float offset[2] = {0.0f, 0.0f};
    Graphics::BlitMaterial(*context, NativeObjectAs<Texture>(source, g_TextureClassRecord),
                           NativeObjectAs<RenderTexture>(dest, g_RenderTextureClassRecord), *material, pass, setRT != 0 ? 1 : 0,
                           -1, scale, offset);
}

void Graphics_CUSTOM_Internal_BlitMultiTap(ScriptingObject* source, ScriptingObject* dest, ScriptingObject* mat,
                                           ScriptingObject* offsets)
{
    Material* material = NativeObjectAs<Material>(mat, g_MaterialClassRecord);
    if (material == nullptr)
        RaiseArgumentException("%s", kMaterialIsNull);
    if (offsets == nullptr)
        RaiseArgumentException("%s", kOffsetsIsNull);
    ShaderPassContext* context = BlitContext();
    if (context == nullptr)
        return;
    ScriptingArrayPtr array = static_cast<ScriptingArrayPtr>(offsets);
    const int count = static_cast<int>(GetScriptingArraySize(array));
    const float* first = count > 0 ? static_cast<const float*>(GetScriptingArrayFirstElementPtr(array)) : nullptr;
    Graphics::BlitMultiTap(*context, NativeObjectAs<Texture>(source, g_TextureClassRecord),
                           NativeObjectAs<RenderTexture>(dest, g_RenderTextureClassRecord), *material, count, first, -1);
}

void Graphics_CUSTOM_Internal_SetNullRT()
{
    RenderTexture::ActivateTarget(nullptr, 0, -1, 0, 0);
}

namespace
{
const int kMaxColorBuffers = 8;

// The buffer with a stale or unknown surface replaced by none, so that the checks refuse it
// instead of the binding reaching it.
ScriptingRenderBuffer CheckedBuffer(const ScriptingRenderBuffer& buffer)
{
    ScriptingRenderBuffer checkedBuffer = buffer;
    checkedBuffer.surface = LiveSurface(&buffer);
    return checkedBuffer;
}

// The first colour buffers (at most eight) and the depth buffer, checked; raises the refusal.
int CheckedTargets(int count, const ScriptingRenderBuffer* colors, const ScriptingRenderBuffer* depth,
                   ScriptingRenderBuffer (&checkedColors)[kMaxColorBuffers], ScriptingRenderBuffer& checkedDepth)
{
    const int used = count < kMaxColorBuffers ? count : kMaxColorBuffers;
    for (int i = 0; i < used; ++i)
        checkedColors[i] = CheckedBuffer(colors[i]);
    checkedDepth = CheckedBuffer(*depth);
    if (const char* refusal = ValidateRenderTargetBuffers(used, checkedColors, &checkedDepth))
        RaiseArgumentException("%s", refusal);
    return used;
}

int ArrayLength(ScriptingObjectPtr array)
{
    const uintptr_t length = GetScriptingArraySize(static_cast<ScriptingArrayPtr>(array));
    return length < static_cast<uintptr_t>(INT32_MAX) ? static_cast<int>(length) : INT32_MAX;
}

const ScriptingRenderBuffer* ColorBuffers(ScriptingObjectPtr array)
{
    return ArrayLength(array) > 0 ? static_cast<const ScriptingRenderBuffer*>(
                                        GetScriptingArrayFirstElementPtr(static_cast<ScriptingArrayPtr>(array)))
                                  : nullptr;
}

// The first count actions of the array; the ones it lacks are 0.
void ActionsFrom(ScriptingObjectPtr array, int count, int32_t (&actions)[kMaxColorBuffers])
{
    const int given = ArrayLength(array) < count ? ArrayLength(array) : count;
    for (int i = 0; i < kMaxColorBuffers; ++i)
        actions[i] = 0;
    if (given > 0)
        memcpy(actions, GetScriptingArrayFirstElementPtr(static_cast<ScriptingArrayPtr>(array)), given * sizeof(int32_t));
}
} // namespace

void Graphics_CUSTOM_Internal_SetRTSimple(const ScriptingRenderBuffer* color, const ScriptingRenderBuffer* depth, int32_t mip,
                                          int32_t face, int32_t depthSlice)
{
    ScriptingRenderBuffer colors[kMaxColorBuffers];
    ScriptingRenderBuffer checkedDepth;
    const int count = CheckedTargets(1, color, depth, colors, checkedDepth);
    SetRenderTargetWithPendingActions(count, colors, checkedDepth, mip, face, depthSlice);
}

void Graphics_CUSTOM_Internal_SetMRTFullSetup(ScriptingObject* colorSA, const ScriptingRenderBuffer* depth, int32_t mip, int32_t face,
                                              int32_t depthSlice, ScriptingObject* colorLoadSA, ScriptingObject* colorStoreSA,
                                              int32_t depthLoad, int32_t depthStore)
{
    ScriptingRenderBuffer colors[kMaxColorBuffers];
    ScriptingRenderBuffer checkedDepth;
    const int count = CheckedTargets(ArrayLength(colorSA), ColorBuffers(colorSA), depth, colors, checkedDepth);
    int32_t loads[kMaxColorBuffers];
    int32_t stores[kMaxColorBuffers];
    ActionsFrom(colorLoadSA, count, loads);
    ActionsFrom(colorStoreSA, count, stores);
    SetRenderTargetFull(count, colors, checkedDepth, mip, face, depthSlice, loads, stores, depthLoad, depthStore);
}

void Graphics_CUSTOM_Internal_SetMRTSimple(ScriptingObject* colorSA, const ScriptingRenderBuffer* depth, int32_t mip, int32_t face,
                                           int32_t depthSlice)
{
    ScriptingRenderBuffer colors[kMaxColorBuffers];
    ScriptingRenderBuffer checkedDepth;
    const int count = CheckedTargets(ArrayLength(colorSA), ColorBuffers(colorSA), depth, colors, checkedDepth);
    SetRenderTargetWithPendingActions(count, colors, checkedDepth, mip, face, depthSlice);
}

ScriptingRenderBuffer Graphics_CUSTOM_GetActiveColorBuffer()
{
    const RenderTexture* active = RenderTexture::GetActive(0);
    ScriptingRenderBuffer buffer = {active != nullptr ? active->GetInstanceID() : 0, GetGfxDevice()->GetActiveRenderColorSurface(0)};
    return buffer;
}

ScriptingRenderBuffer Graphics_CUSTOM_GetActiveDepthBuffer()
{
    const RenderTexture* active = RenderTexture::GetActive(0);
    ScriptingRenderBuffer buffer = {active != nullptr ? active->GetInstanceID() : 0, GetGfxDevice()->GetActiveRenderDepthSurface()};
    return buffer;
}

void Graphics_CUSTOM_ClearRandomWriteTargets()
{
    GetGfxDevice()->ClearRandomWriteTargets();
}

void Graphics_CUSTOM_Internal_SetRandomWriteTargetRT(int32_t index, ScriptingObject* uav)
{
    CheckRandomWriteIndex(index);
    const RenderTexture* texture = NativeObjectAs<RenderTexture>(uav, g_RenderTextureClassRecord);
    GetGfxDevice()->SetRandomWriteTargetTexture(index, texture != nullptr ? texture->GetTextureID() : 0);
}

void Graphics_CUSTOM_Internal_SetRandomWriteTargetBuffer(int32_t index, ScriptingObject* uav, uint8_t preserveCounterValue)
{
    CheckRandomWriteIndex(index);
    ComputeBuffer& buffer = NativeRecordOrRaise<ComputeBuffer>(uav);
    if (preserveCounterValue == 0)
        buffer.SetCounterValue(0);
    GetGfxDevice()->SetRandomWriteTargetBuffer(index, buffer.GetBufferHandle());
}

int32_t Graphics_Get_Custom_PropActiveTier()
{
    return GetGraphicsCaps()->activeTier;
}

void Graphics_Set_Custom_PropActiveTier(int32_t value)
{
    GetGfxDevice()->SetActiveTier(value);
}


// The first eight lights of the array that exist, on the default context's keywords; none for a
// null or empty array.
void Graphics_CUSTOM_SetupVertexLights(ScriptingObject* lights)
{
    ShaderPassContext* context = GetDefaultShaderPassContext();
    GfxDevice* device = GetGfxDevice();
    if (context == nullptr || device == nullptr)
        return;
    ScriptingArrayPtr array = static_cast<ScriptingArrayPtr>(lights);
    const int count = lights != nullptr ? ArrayLength(lights) : 0;
    dynamic_array<const Light*> list(kMemTempAlloc);
    list.resize_uninitialized(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        list[i] = NativeObjectAs<Light>(GetScriptingArrayElementRef(array, static_cast<uintptr_t>(i)), g_LightClassRecord);
    SetupVertexLightsForScript(list.data(), count, context->globalKeywords, *device);
}
