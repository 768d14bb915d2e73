// The device layer's compute slots on the OpenGL device: each forwards to the compute state, which
// decides the barriers and keeps the buffers. A slot that changes what a draw's preparation binds
// (the random-write targets) or binds over it (a kernel's uniform buffers, its resources, its
// dispatch) makes the next draw prepare again.

#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

intptr_t GfxDeviceGLES::GetNativeComputeBufferPointer(ComputeBufferID buffer)
{
    return static_cast<intptr_t>(m_Compute.GetNativeComputeBufferPointer(buffer));
}

void GfxDeviceGLES::SetComputeBufferData(ComputeBufferID buffer, const void* data, size_t size)
{
    m_Compute.WriteComputeBuffer(buffer, data, size);
}

void GfxDeviceGLES::GetComputeBufferData(ComputeBufferID buffer, void* destination, size_t size)
{
    m_Compute.ReadComputeBuffer(buffer, destination, size);
}

void GfxDeviceGLES::SetComputeBufferCounterValue(ComputeBufferID buffer, uint32_t value)
{
    m_Compute.SetBufferCounter(buffer, value);
}

void GfxDeviceGLES::CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t offset)
{
    m_Compute.CopyBufferCounter(source, destination, offset);
}

void GfxDeviceGLES::SetRandomWriteTargetTexture(int index, TextureID texture)
{
    ForgetDrawPrepare();
    m_Compute.SetRandomWriteTexture(index, texture);
}

void GfxDeviceGLES::SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer)
{
    ForgetDrawPrepare();
    m_Compute.SetRandomWriteBuffer(index, buffer);
}

void GfxDeviceGLES::ClearRandomWriteTargets()
{
    ForgetDrawPrepare();
    m_Compute.ClearRandomWriteTargets();
}

bool GfxDeviceGLES::HasActiveRandomWriteTargets() const
{
    return m_RenderState.highestRandomWriteIndex != -1;
}

void GfxDeviceGLES::CreateComputeConstantBuffers(int count, const uint32_t* sizes, ComputeBufferID* outBuffers)
{
    for (int i = 0; i < count; ++i)
    {
        if (!m_Compute.HasCompute())
        {
            outBuffers[i] = 0;
            continue;
        }
        outBuffers[i] = AllocComputeBufferID();
        m_Compute.CreateUniformBuffer(outBuffers[i], sizes[i]);
    }
}

void GfxDeviceGLES::DestroyComputeConstantBuffers(int count, const ComputeBufferID* buffers)
{
    for (int i = 0; i < count; ++i)
        m_Compute.DestroyUniformBuffer(buffers[i]);
}

void GfxDeviceGLES::CreateComputeBuffer(ComputeBufferID buffer, size_t count, size_t stride, uint32_t flags)
{
    m_Compute.CreateComputeBuffer(buffer, count, stride, flags);
}

void GfxDeviceGLES::DestroyComputeBuffer(ComputeBufferID buffer)
{
    m_Compute.DestroyComputeBuffer(buffer);
}

void GfxDeviceGLES::SetComputeUniform(ComputeProgramHandle program, const ComputeShaderParam& uniform,
                                      size_t dataSize, const void* data)
{
    if (program.IsValid())
        m_Compute.SetComputeUniform(*static_cast<const GLComputeProgram*>(program.object), uniform, dataSize, data);
}

void GfxDeviceGLES::UpdateComputeConstantBuffers(int count, const ComputeBufferID* buffers, uint32_t changedMask,
                                                 size_t dataSize, const uint8_t* data, const uint32_t* sizes,
                                                 const uint32_t* offsets, const int32_t* bindPoints)
{
    ForgetDrawPrepare();
    m_Compute.UploadUniformBuffers(count, buffers, changedMask, dataSize, data, sizes, offsets, bindPoints);
}

void GfxDeviceGLES::DispatchComputeProgram(ComputeProgramHandle program, int threadGroupsX, int threadGroupsY,
                                           int threadGroupsZ)
{
    ForgetDrawPrepare();
    m_Compute.DispatchCompute(static_cast<const GLComputeProgram*>(program.object),
                              static_cast<uint32_t>(threadGroupsX), static_cast<uint32_t>(threadGroupsY),
                              static_cast<uint32_t>(threadGroupsZ));
}

void GfxDeviceGLES::DispatchComputeProgramIndirect(ComputeProgramHandle program, ComputeBufferID arguments,
                                                   uint32_t offset)
{
    ForgetDrawPrepare();
    m_Compute.DispatchComputeIndirect(static_cast<const GLComputeProgram*>(program.object), arguments, offset);
}

ComputeProgramHandle GfxDeviceGLES::CreateComputeProgram(const uint8_t* code, size_t codeSize)
{
    size_t length = 0;
    while (code != nullptr && length < codeSize && code[length] != 0)
        ++length;
    return ComputeProgramHandle{m_Compute.CreateComputeProgram(reinterpret_cast<const char*>(code), length)};
}

void GfxDeviceGLES::DestroyComputeProgram(ComputeProgramHandle& program)
{
    GLComputeProgram* holder = static_cast<GLComputeProgram*>(program.object);
    m_Compute.DestroyComputeProgram(holder);
    program.object = nullptr;
}

void GfxDeviceGLES::ResolveComputeProgramResources(ComputeProgramHandle program, ComputeShaderKernel& kernel,
                                                   dynamic_array<ComputeShaderCB>& constantBuffers,
                                                   dynamic_array<ComputeShaderParam>& looseParams,
                                                   bool resourcesResolved)
{
    if (program.IsValid())
        m_Compute.ResolveKernelResources(*static_cast<GLComputeProgram*>(program.object), kernel, constantBuffers,
                                         looseParams, resourcesResolved, m_GLCaps.hasUniformBuffers);
}

void GfxDeviceGLES::SetComputeResources(const ComputeResourceSections& resources)
{
    ForgetDrawPrepare();
    m_Compute.BindKernelResources(resources);
}

void GfxDeviceGLES::ActivateComputeProgramHook(void* device, uint32_t program)
{
    static_cast<GfxDeviceGLES*>(device)->ActivateProgram(program, false, 0);
}
