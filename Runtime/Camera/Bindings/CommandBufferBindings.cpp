// The natives of the managed Rendering.CommandBuffer: the buffer is a reference-counted
// RenderingCommandBuffer held in the managed object's first field, made by InitBuffer (the
// constructor) and given back by ReleaseBuffer (Release, Dispose or the finalizer). Every other
// member refuses a missing buffer with NullReferenceException "GetRef", after the argument tests
// that come first (a null mesh or renderer, the colour count, the global arrays).
//
// Members only record; targets, passes and temporaries are resolved when the buffer runs. Objects
// are passed as the engine objects behind their wrappers, null for a null or destroyed one.
//
// Main thread, like every script, but for ReleaseBuffer, which the finalizer thread also calls:
// it only clears the word and drops one reference atomically, which needs no device.

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/Camera/SceneCulling/Renderer.h"
#include "Runtime/Camera/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Camera/Bindings/RenderingBindingSupport.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingBindingPrologue.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingManagedList.h"
#include "Runtime/Shaders/Asset/ComputeBuffer.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace
{
const char kInvalidColorCount[] = "Invalid color buffer count for SetRenderTarget";
const char kMeshIsNull[] = "mesh is null";
const char kRendererIsNull[] = "renderer is null";
const char kZeroSizedArray[] = "Zero-sized array is not allowed.";
const char kValuesParameter[] = "values";

// A reference that is no built-in target and names nothing.
const RenderTargetSpec kNoTarget = {16, -1, 0};
const int kMaxColorTargets = 8;

RenderingCommandBuffer& CommandBufferOrRaise(ScriptingObjectPtr self)
{
    return NativeRecordOrRaise<RenderingCommandBuffer>(self);
}

RenderTargetSpec TargetFrom(const void* reference)
{
    static_assert(sizeof(RenderTargetSpec) == 12, "a managed RenderTargetIdentifier is three ints");
    RenderTargetSpec target;
    memcpy(&target, reference, sizeof(target));
    return target;
}

Matrix4x4f CommandMatrixFrom(const float* values)
{
    Matrix4x4f matrix;
    memcpy(matrix.GetPtr(), values, sizeof(float) * 16);
    return matrix;
}

Material* MaterialOrNull(ScriptingObjectPtr wrapper)
{
    return NativeObjectAs<Material>(wrapper, g_MaterialClassRecord);
}

const ShaderPropertySheet* BlockSheetOrNull(ScriptingObjectPtr block)
{
    return static_cast<const ShaderPropertySheet*>(GetScriptingRecordPointer(block));
}

int32_t BufferHandleOrZero(ScriptingObjectPtr wrapper)
{
    const ComputeBuffer* buffer = static_cast<const ComputeBuffer*>(GetScriptingRecordPointer(wrapper));
    return buffer != nullptr ? static_cast<int32_t>(buffer->GetBufferHandle()) : 0;
}

// The array setters refuse a null or empty array before the buffer is looked at.
ScriptingArrayPtr NonEmptyArrayOrRaise(ScriptingObjectPtr values)
{
    if (values == nullptr)
        RaiseArgumentNullException(kValuesParameter);
    ScriptingArrayPtr array = static_cast<ScriptingArrayPtr>(values);
    if (GetScriptingArraySize(array) == 0)
        RaiseArgumentException("%s", kZeroSizedArray);
    return array;
}

ScriptingListContents ListOrRaise(ScriptingObjectPtr list)
{
    if (list == nullptr)
        RaiseArgumentNullException(kValuesParameter);
    ScriptingListContents contents;
    ReadScriptingList(list, contents);
    return contents;
}

template<class T>
const T* FirstElement(ScriptingArrayPtr array, uintptr_t count)
{
    return count > 0 ? static_cast<const T*>(GetScriptingArrayFirstElementPtr(array)) : nullptr;
}

int32_t ArrayLengthAsInt(ScriptingArrayPtr array)
{
    return static_cast<int32_t>(std::min<uintptr_t>(GetScriptingArraySize(array), INT32_MAX));
}
} // namespace

void CommandBuffer_CUSTOM_InitBuffer(ScriptingObject* buf)
{
    if (buf == nullptr)
        return;
    SetScriptingRecordPointer(buf, RenderingCommandBuffer::Create(kMemRenderer));
}

// The word is cleared first, so that a second call finds nothing and later members raise "GetRef".
void CommandBuffer_CUSTOM_ReleaseBuffer(ScriptingObject* buf)
{
    RenderingCommandBuffer* buffer = static_cast<RenderingCommandBuffer*>(GetScriptingRecordPointer(buf));
    SetScriptingRecordPointer(buf, nullptr);
    if (buffer != nullptr)
        buffer->Release();
}

ScriptingObject* CommandBuffer_Get_Custom_PropName(ScriptingObject* self)
{
    const InlineString& name = CommandBufferOrRaise(self).GetName();
    return NewScriptingStringOrEmpty(name.c_str(), name.size());
}

void CommandBuffer_Set_Custom_PropName(ScriptingObject* self, ScriptingObject* value)
{
    const std::string name = value != nullptr ? ScriptingStringToCpp(ScriptingObjectRef{value}) : std::string();
    CommandBufferOrRaise(self).SetName(name.c_str());
}

int32_t CommandBuffer_Get_Custom_PropSizeInBytes(ScriptingObject* self)
{
    return static_cast<int32_t>(CommandBufferOrRaise(self).GetSizeInBytes());
}

void CommandBuffer_CUSTOM_Clear(ScriptingObject* self)
{
    CommandBufferOrRaise(self).Clear();
}

void CommandBuffer_CUSTOM_INTERNAL_CALL_Internal_DrawMesh(ScriptingObject* self, ScriptingObject* mesh, const float* matrix,
                                                          ScriptingObject* material, int32_t submeshIndex, int32_t shaderPass,
                                                          ScriptingObject* properties)
{
    Mesh* drawn = NativeObjectAs<Mesh>(mesh, g_MeshClassRecord);
    if (drawn == nullptr)
        RaiseNullReferenceException("%s", kMeshIsNull);
    CommandBufferOrRaise(self).DrawMesh(CommandMatrixFrom(matrix), drawn, MaterialOrNull(material), submeshIndex, shaderPass,
                                        BlockSheetOrNull(properties));
}

void CommandBuffer_CUSTOM_Internal_DrawRenderer(ScriptingObject* self, ScriptingObject* renderer, ScriptingObject* material,
                                                int32_t submeshIndex, int32_t shaderPass)
{
    Renderer* drawn = NativeObjectAs<Renderer>(renderer, g_RendererClassRecord);
    if (drawn == nullptr)
        RaiseNullReferenceException("%s", kRendererIsNull);
    CommandBufferOrRaise(self).DrawRenderer(drawn, MaterialOrNull(material), submeshIndex, shaderPass);
}

void CommandBuffer_CUSTOM_INTERNAL_CALL_Internal_DrawProcedural(ScriptingObject* self, const float* matrix,
                                                                ScriptingObject* material, int32_t shaderPass, int32_t topology,
                                                                int32_t vertexCount, int32_t instanceCount,
                                                                ScriptingObject* properties)
{
    CommandBufferOrRaise(self).DrawProcedural(CommandMatrixFrom(matrix), MaterialOrNull(material), shaderPass, topology, vertexCount,
                                              instanceCount, BlockSheetOrNull(properties));
}

void CommandBuffer_CUSTOM_INTERNAL_CALL_Internal_DrawProceduralIndirect(ScriptingObject* self, const float* matrix,
                                                                        ScriptingObject* material, int32_t shaderPass,
                                                                        int32_t topology, ScriptingObject* bufferWithArgs,
                                                                        int32_t argsOffset, ScriptingObject* properties)
{
    CommandBufferOrRaise(self).DrawProceduralIndirect(CommandMatrixFrom(matrix), MaterialOrNull(material), shaderPass, topology,
                                                      BufferHandleOrZero(bufferWithArgs), argsOffset,
                                                      BlockSheetOrNull(properties));
}

// The count never reaches past the matrices the array holds; a negative count draws none.
void CommandBuffer_CUSTOM_Internal_DrawMeshInstanced(ScriptingObject* self, ScriptingObject* mesh, int32_t submeshIndex,
                                                     ScriptingObject* material, int32_t shaderPass, ScriptingObject* matrices,
                                                     int32_t count, ScriptingObject* properties)
{
    RenderingCommandBuffer& buffer = CommandBufferOrRaise(self);
    ScriptingArrayPtr array = static_cast<ScriptingArrayPtr>(matrices);
    const int32_t drawn = std::clamp(count, 0, ArrayLengthAsInt(array));
    buffer.DrawMeshInstanced(NativeObjectAs<Mesh>(mesh, g_MeshClassRecord), submeshIndex, MaterialOrNull(material), shaderPass,
                             FirstElement<Matrix4x4f>(array, static_cast<uintptr_t>(drawn)), drawn, BlockSheetOrNull(properties));
}

void CommandBuffer_CUSTOM_SetRenderTarget_Single(ScriptingObject* self, const void* rt, int32_t mipLevel, int32_t cubemapFace,
                                                 int32_t depthSlice)
{
    CommandBufferOrRaise(self).SetRenderTarget(TargetFrom(rt), mipLevel, cubemapFace, depthSlice);
}

void CommandBuffer_CUSTOM_SetRenderTarget_ColDepth(ScriptingObject* self, const void* color, const void* depth, int32_t mipLevel,
                                                   int32_t cubemapFace, int32_t depthSlice)
{
    const RenderTargetSpec colorTarget = TargetFrom(color);
    CommandBufferOrRaise(self).SetRenderTargetMulti(1, &colorTarget, TargetFrom(depth), mipLevel, cubemapFace, depthSlice);
}

void CommandBuffer_CUSTOM_SetRenderTarget_Multiple(ScriptingObject* self, ScriptingObject* color, const void* depth)
{
    ScriptingArrayPtr array = static_cast<ScriptingArrayPtr>(color);
    const uintptr_t count = GetScriptingArraySize(array);
    if (count < 1 || count > kMaxColorTargets)
    {
        EmitLogMessage(kInvalidColorCount, 0, "", 0, kLogModeError, 0, 0, 0);
        return;
    }
    RenderTargetSpec colors[kMaxColorTargets];
    std::fill(colors, colors + kMaxColorTargets, kNoTarget);
    memcpy(colors, GetScriptingArrayFirstElementPtr(array), count * sizeof(RenderTargetSpec));
    const RenderTargetSpec depthTarget = TargetFrom(depth);
    CommandBufferOrRaise(self).SetRenderTargetMulti(static_cast<int>(count), colors, depthTarget, 0, -1, 0);
}

void CommandBuffer_CUSTOM_Blit_Texture(ScriptingObject* self, ScriptingObject* source, const void* dest, ScriptingObject* mat,
                                       int32_t pass)
{
    const Texture* texture = NativeObjectAs<Texture>(source, g_TextureClassRecord);
    RenderTargetSpec sourceTarget = kNoTarget;
    sourceTarget.instanceID = texture != nullptr ? texture->GetInstanceID() : 0;
    CommandBufferOrRaise(self).Blit(sourceTarget, TargetFrom(dest), MaterialOrNull(mat), pass);
}

void CommandBuffer_CUSTOM_Blit_Identifier(ScriptingObject* self, const void* source, const void* dest, ScriptingObject* mat,
                                          int32_t pass)
{
    CommandBufferOrRaise(self).Blit(TargetFrom(source), TargetFrom(dest), MaterialOrNull(mat), pass);
}

void CommandBuffer_CUSTOM_GetTemporaryRT(ScriptingObject* self, int32_t nameID, int32_t width, int32_t height, int32_t depthBuffer,
                                         int32_t filter, int32_t format, int32_t readWrite, int32_t antiAliasing)
{
    const int depthFormat = depthBuffer <= 0 ? 0 : depthBuffer <= 16 ? 1 : 2;
    CommandBufferOrRaise(self).GetTemporaryRT(nameID, width, height, format, depthFormat, filter, readWrite, antiAliasing);
}

void CommandBuffer_CUSTOM_ReleaseTemporaryRT(ScriptingObject* self, int32_t nameID)
{
    CommandBufferOrRaise(self).ReleaseTemporaryRT(nameID);
}

// Clearing depth always clears stencil too.
void CommandBuffer_CUSTOM_INTERNAL_CALL_ClearRenderTarget(ScriptingObject* self, uint8_t clearDepth, uint8_t clearColor,
                                                          const float* backgroundColor, float depth)
{
    uint32_t flags = 0;
    if (clearColor != 0)
        flags |= 1;
    if (clearDepth != 0)
        flags |= 2 | 4;
    const ColorRGBA color(backgroundColor[0], backgroundColor[1], backgroundColor[2], backgroundColor[3]);
    CommandBufferOrRaise(self).ClearRenderTarget(flags, color, depth, 0);
}

void CommandBuffer_CUSTOM_SetGlobalFloat(ScriptingObject* self, int32_t nameID, float value)
{
    CommandBufferOrRaise(self).SetGlobalFloat(nameID, value);
}

void CommandBuffer_CUSTOM_INTERNAL_CALL_SetGlobalVector(ScriptingObject* self, int32_t nameID, const float* value)
{
    CommandBufferOrRaise(self).SetGlobalVector(nameID, Vector4f(value[0], value[1], value[2], value[3]));
}

void CommandBuffer_CUSTOM_INTERNAL_CALL_SetGlobalColor(ScriptingObject* self, int32_t nameID, const float* value)
{
    CommandBufferOrRaise(self).SetGlobalColor(nameID, ColorRGBA(value[0], value[1], value[2], value[3]));
}

void CommandBuffer_CUSTOM_INTERNAL_CALL_SetGlobalMatrix(ScriptingObject* self, int32_t nameID, const float* value)
{
    CommandBufferOrRaise(self).SetGlobalMatrix(nameID, CommandMatrixFrom(value));
}

void CommandBuffer_CUSTOM_SetGlobalFloatArrayListImpl(ScriptingObject* self, int32_t nameID, ScriptingObject* values)
{
    const ScriptingListContents list = ListOrRaise(values);
    CommandBufferOrRaise(self).SetGlobalFloatArray(nameID, FirstElement<float>(list.items, list.count), list.count);
}

void CommandBuffer_CUSTOM_SetGlobalFloatArray(ScriptingObject* self, int32_t nameID, ScriptingObject* values)
{
    ScriptingArrayPtr array = NonEmptyArrayOrRaise(values);
    const int32_t count = ArrayLengthAsInt(array);
    CommandBufferOrRaise(self).SetGlobalFloatArray(nameID, FirstElement<float>(array, count), count);
}

void CommandBuffer_CUSTOM_SetGlobalVectorArrayListImpl(ScriptingObject* self, int32_t nameID, ScriptingObject* values)
{
    const ScriptingListContents list = ListOrRaise(values);
    CommandBufferOrRaise(self).SetGlobalVectorArray(nameID, FirstElement<Vector4f>(list.items, list.count), list.count);
}

void CommandBuffer_CUSTOM_SetGlobalVectorArray(ScriptingObject* self, int32_t nameID, ScriptingObject* values)
{
    ScriptingArrayPtr array = NonEmptyArrayOrRaise(values);
    const int32_t count = ArrayLengthAsInt(array);
    CommandBufferOrRaise(self).SetGlobalVectorArray(nameID, FirstElement<Vector4f>(array, count), count);
}

void CommandBuffer_CUSTOM_SetGlobalMatrixArrayListImpl(ScriptingObject* self, int32_t nameID, ScriptingObject* values)
{
    const ScriptingListContents list = ListOrRaise(values);
    CommandBufferOrRaise(self).SetGlobalMatrixArray(nameID, FirstElement<Matrix4x4f>(list.items, list.count), list.count);
}

void CommandBuffer_CUSTOM_SetGlobalMatrixArray(ScriptingObject* self, int32_t nameID, ScriptingObject* values)
{
    ScriptingArrayPtr array = NonEmptyArrayOrRaise(values);
    const int32_t count = ArrayLengthAsInt(array);
    CommandBufferOrRaise(self).SetGlobalMatrixArray(nameID, FirstElement<Matrix4x4f>(array, count), count);
}

void CommandBuffer_CUSTOM_SetGlobalTexture_Impl(ScriptingObject* self, int32_t nameID, const void* rt)
{
    CommandBufferOrRaise(self).SetGlobalTexture(nameID, TargetFrom(rt));
}

void CommandBuffer_CUSTOM_SetGlobalBuffer(ScriptingObject* self, int32_t nameID, ScriptingObject* value)
{
    CommandBufferOrRaise(self).SetGlobalBuffer(nameID, BufferHandleOrZero(value));
}

void CommandBuffer_CUSTOM_SetShadowSamplingMode_Impl(ScriptingObject* self, const void* shadowmap, int32_t mode)
{
    CommandBufferOrRaise(self).SetShadowSamplingMode(TargetFrom(shadowmap), mode);
}

// A null address is nothing to call and records nothing; any other is the script's own function.
void CommandBuffer_CUSTOM_IssuePluginEventInternal(ScriptingObject* self, intptr_t callback, int32_t eventID)
{
    RenderingCommandBuffer& buffer = CommandBufferOrRaise(self);
    if (callback == 0)
        return;
    buffer.IssuePluginEvent(reinterpret_cast<CommandBufferPluginCallback>(callback), eventID);
}
