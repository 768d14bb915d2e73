// The natives of the managed ComputeShader and ComputeBuffer. A shader member tests the shader
// itself, because some arguments are tested first (the texture of SetTexture, the buffer of
// SetBuffer, the global entry of SetTextureFromGlobal); a null or destroyed shader raises the empty
// NullReferenceException. A managed compute buffer holds its native buffer in its first field.
//
// The managed caller of InternalSetData and InternalGetData names the element size; the bytes moved
// never pass the array's own bytes, whatever size it names, so an inflated size cannot read or write
// past the managed array.
//
// Main thread, like every script, but for DestroyBuffer, which the managed finalizer also calls from
// the runtime's finalizer thread: that thread has no device, so the buffer goes to the main thread.

#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingBindingPrologue.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/SceneManager/BackgroundWorker/BackgroundWorker.h"
#include "Runtime/Shaders/Asset/ComputeBuffer.h"
#include "Runtime/Shaders/Asset/ComputeShader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace
{
const char kFindKernelFailed[] = "FindKernel failed";
const char kInvalidKernelIndex[] = "Invalid kernel index passed.";
const char kSetTextureFailed[] = "SetTexture failed";

ComputeShader& ShaderOrRaise(ScriptingObjectPtr self)
{
    return NativeObjectOrRaise<ComputeShader>(self);
}

ComputeBuffer& BufferOrRaise(ScriptingObjectPtr self)
{
    return NativeRecordOrRaise<ComputeBuffer>(self);
}

ComputeBuffer* BufferOrNull(ScriptingObjectPtr wrapper)
{
    return static_cast<ComputeBuffer*>(GetScriptingRecordPointer(wrapper));
}

FastPropertyName ComputePropertyName(int32_t nameID)
{
    FastPropertyName name;
    name.index = nameID;
    return name;
}

// The bytes a transfer may move: length × the caller's element size, cut to the array's own bytes,
// in 64 bits; a negative element size moves nothing.
size_t ArrayTransferBytes(ScriptingArrayPtr array, int32_t elementSize)
{
    if (array == nullptr || elementSize <= 0)
        return 0;
    const uint64_t length = GetScriptingArraySize(array);
    const int32_t realSize = ScriptingArrayElementSize(array);
    if (realSize <= 0)
        return 0;
    const uint64_t asked = length * static_cast<uint64_t>(elementSize);
    const uint64_t held = length * static_cast<uint64_t>(realSize);
    return static_cast<size_t>(std::min(asked, held));
}

void SetFourByteValues(ScriptingObjectPtr self, int32_t nameID, ScriptingObjectPtr values)
{
    ScriptingArrayPtr array = static_cast<ScriptingArrayPtr>(values);
    const uintptr_t length = GetScriptingArraySize(array);
    const void* first = length > 0 ? GetScriptingArrayFirstElementPtr(array) : nullptr;
    ComputeShader& shader = ShaderOrRaise(self);
    if (length == 0)
        return;
    // SetValueParam copies no more than the parameter holds, so only the count needs to fit an int.
    const uint64_t bytes = std::min<uint64_t>(static_cast<uint64_t>(length) * 4u, INT32_MAX & ~3);
    shader.SetValueParam(ComputePropertyName(nameID), static_cast<int>(bytes), first);
}

void DestroyBufferOnMainThread(void* buffer)
{
    delete static_cast<ComputeBuffer*>(buffer);
}
} // namespace

int32_t ComputeShader_CUSTOM_FindKernel(ScriptingObject* self, ScriptingObject* name)
{
    const int32_t nameID = ScriptingStringToPropertyID(name);
    ComputeShader& shader = ShaderOrRaise(self);
    const int kernel = shader.FindKernel(ComputePropertyName(nameID));
    if (kernel < 0)
        RaiseZanthException("%s", kFindKernelFailed);
    return kernel;
}

bool ComputeShader_CUSTOM_HasKernel(ScriptingObject* self, ScriptingObject* name)
{
    const int32_t nameID = ScriptingStringToPropertyID(name);
    return ShaderOrRaise(self).HasKernel(ComputePropertyName(nameID));
}

void ComputeShader_CUSTOM_GetKernelThreadGroupSizes(ScriptingObject* self, int32_t kernelIndex, uint32_t* x, uint32_t* y,
                                                    uint32_t* z)
{
    ComputeShader& shader = ShaderOrRaise(self);
    uint32_t sizes[3] = {0, 0, 0};
    if (shader.GetKernelThreadGroupSizes(kernelIndex, sizes[0], sizes[1], sizes[2]))
    {
        *x = sizes[0];
        *y = sizes[1];
        *z = sizes[2];
        return;
    }
    *z = 0;
    *y = 0;
    *x = 0;
    RaiseZanthException("%s", kInvalidKernelIndex);
}

void ComputeShader_CUSTOM_SetFloat(ScriptingObject* self, int32_t nameID, float val)
{
    ShaderOrRaise(self).SetValueParam(ComputePropertyName(nameID), 4, &val);
}

void ComputeShader_CUSTOM_SetInt(ScriptingObject* self, int32_t nameID, int32_t val)
{
    ShaderOrRaise(self).SetValueParam(ComputePropertyName(nameID), 4, &val);
}

void ComputeShader_CUSTOM_INTERNAL_CALL_SetVector(ScriptingObject* self, int32_t nameID, const float* val)
{
    ShaderOrRaise(self).SetValueParam(ComputePropertyName(nameID), 16, val);
}

void ComputeShader_CUSTOM_Internal_SetFloats(ScriptingObject* self, int32_t nameID, ScriptingObject* values)
{
    SetFourByteValues(self, nameID, values);
}

void ComputeShader_CUSTOM_Internal_SetInts(ScriptingObject* self, int32_t nameID, ScriptingObject* values)
{
    SetFourByteValues(self, nameID, values);
}

void ComputeShader_CUSTOM_SetTexture(ScriptingObject* self, int32_t kernelIndex, int32_t nameID, ScriptingObject* texture)
{
    Texture& source = NativeObjectOrRaise<Texture>(texture);
    const int dimension = source.GetDimension();
    const TextureID textureID = source.GetTextureID();
    ComputeShader& shader = ShaderOrRaise(self);
    if (!shader.SetTexture(kernelIndex, ComputePropertyName(nameID), textureID, dimension))
        RaiseZanthException("%s", kSetTextureFailed);
}

void ComputeShader_CUSTOM_SetTextureFromGlobal(ScriptingObject* self, int32_t kernelIndex, int32_t nameID,
                                               int32_t globalTextureNameID)
{
    const ShaderPropertySheet* globals = GetGlobalShaderPropertySheet();
    const int entry = globals != nullptr ? globals->Find(kShaderPropertyTexture, globalTextureNameID) : -1;
    if (entry < 0)
        RaiseZanthException("%s", kSetTextureFailed);
    TextureID textureID;
    memcpy(&textureID, globals->GetValueAddress(entry), sizeof(textureID));
    ComputeShader& shader = ShaderOrRaise(self);
    // The global entry's own dimension is not consulted: a global reaches the kernel as a 2D texture.
    if (!shader.SetTexture(kernelIndex, ComputePropertyName(nameID), textureID, 2))
        RaiseZanthException("%s", kSetTextureFailed);
}

void ComputeShader_CUSTOM_SetBuffer(ScriptingObject* self, int32_t kernelIndex, int32_t nameID, ScriptingObject* buffer)
{
    const ComputeBufferID handle = BufferOrRaise(buffer).GetBufferHandle();
    ShaderOrRaise(self).SetBuffer(kernelIndex, ComputePropertyName(nameID), handle);
}

void ComputeShader_CUSTOM_Dispatch(ScriptingObject* self, int32_t kernelIndex, int32_t threadGroupsX, int32_t threadGroupsY,
                                   int32_t threadGroupsZ)
{
    ShaderOrRaise(self).Dispatch(kernelIndex, threadGroupsX, threadGroupsY, threadGroupsZ);
}

void ComputeShader_CUSTOM_Internal_DispatchIndirect(ScriptingObject* self, int32_t kernelIndex, ScriptingObject* argsBuffer,
                                                    uint32_t argsOffset)
{
    const ComputeBufferID handle = BufferOrRaise(argsBuffer).GetBufferHandle();
    ShaderOrRaise(self).DispatchIndirect(kernelIndex, handle, argsOffset);
}

void ComputeBuffer_CUSTOM_InitBuffer(ScriptingObject* buf, int32_t count, int32_t stride, int32_t type)
{
    SetScriptingRecordPointer(buf, new ComputeBuffer(count, stride, static_cast<uint32_t>(type)));
}

// The pointer word is cleared, so that a second call does nothing and later members raise "GetRef"
// instead of reaching a freed buffer.
void ComputeBuffer_CUSTOM_DestroyBuffer(ScriptingObject* buf)
{
    ComputeBuffer* buffer = BufferOrNull(buf);
    if (buffer == nullptr)
        return;
    SetScriptingRecordPointer(buf, nullptr);
    if (CurrentThreadIsMainThread())
    {
        delete buffer;
        return;
    }
    // Without a running worker the queue drops callbacks: the buffer is then left to process exit
    // rather than destroyed on a thread without a device.
    BackgroundWorker& worker = GetBackgroundWorker();
    if (worker.IsStarted())
        worker.QueueMainThreadCallback(&DestroyBufferOnMainThread, buffer);
}

int32_t ComputeBuffer_Get_Custom_PropCount(ScriptingObject* self)
{
    return BufferOrRaise(self).GetCount();
}

int32_t ComputeBuffer_Get_Custom_PropStride(ScriptingObject* self)
{
    return BufferOrRaise(self).GetStride();
}

void ComputeBuffer_CUSTOM_InternalSetData(ScriptingObject* self, ScriptingObject* data, int32_t elemSize)
{
    ComputeBuffer& buffer = BufferOrRaise(self);
    ScriptingArrayPtr array = static_cast<ScriptingArrayPtr>(data);
    const size_t bytes = ArrayTransferBytes(array, elemSize);
    if (bytes > 0)
        buffer.SetData(GetScriptingArrayFirstElementPtr(array), bytes);
}

void ComputeBuffer_CUSTOM_SetCounterValue(ScriptingObject* self, uint32_t counterValue)
{
    BufferOrRaise(self).SetCounterValue(counterValue);
}

void ComputeBuffer_CUSTOM_InternalGetData(ScriptingObject* self, ScriptingObject* data, int32_t elemSize)
{
    ComputeBuffer& buffer = BufferOrRaise(self);
    ScriptingArrayPtr array = static_cast<ScriptingArrayPtr>(data);
    const size_t bytes = ArrayTransferBytes(array, elemSize);
    if (bytes > 0)
        buffer.GetData(GetScriptingArrayFirstElementPtr(array), bytes);
}

void ComputeBuffer_CUSTOM_CopyCount(ScriptingObject* src, ScriptingObject* dst, int32_t dstOffset)
{
    ComputeBuffer::CopyCount(BufferOrNull(src), BufferOrNull(dst), static_cast<uint32_t>(dstOffset));
}

void ComputeBuffer_CUSTOM_INTERNAL_CALL_GetNativeBufferPtr(ScriptingObject* self, intptr_t* value)
{
    ComputeBuffer* buffer = BufferOrNull(self);
    if (buffer == nullptr)
        RaiseNullReferenceException("(null)");
    *value = GetGfxDevice()->GetNativeComputeBufferPointer(buffer->GetBufferHandle());
}
