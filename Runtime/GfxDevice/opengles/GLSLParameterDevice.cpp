// The OpenGL device around its GLSL programs: binding a pass's program and applying its values,
// the per-draw built-in matrices, the constant buffers the programs' blocks read, and the
// transform dirty bits that decide which matrices a draw sends.

#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/Objects/GLContextDataMap.h"
#include "Runtime/GfxDevice/opengles/Objects/GLFramebufferManager.h"
#include "Runtime/GfxDevice/opengles/GLSLProgram.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/MatrixKernels.h"
#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <cstring>

namespace
{
// Which dirty bits make a built-in matrix stale, in slot order: the model-view-projection on any,
// the model-view forms on world or view, the object matrices on world alone.
constexpr uint32_t kBuiltinDirtyConditions[kGpuBuiltinMatrixSlotCount] = {
    GfxDeviceGLES::kAllMatrixDirtyBits, kGfxDirtyWorld | kGfxDirtyView, kGfxDirtyWorld,
    kGfxDirtyWorld,                     kGfxDirtyWorld | kGfxDirtyView, kGfxDirtyWorld | kGfxDirtyView,
};

void SetTexturesHook(void* device, int count, const GfxTextureBinding* textures)
{
    static_cast<GfxDeviceGLES*>(device)->SetTextures(0, count, textures);
}

void BindRandomWriteBufferHook(void* device, ComputeBufferID buffer, int32_t binding, int32_t counterBinding,
                               int32_t counterOffset)
{
    // A counter-only parameter has no storage binding of its own.
    const int32_t storageBinding = binding < 0 ? kGLNoStorageBinding : binding;
    static_cast<GfxDeviceGLES*>(device)->GetComputeState().BindStorageBuffer(buffer, storageBinding, counterBinding,
                                                                             counterOffset, true, true);
}

// The 32-bit key the built-in slots carry for a matrix inside a block.
uint32_t BlockKey(int32_t nameIndex, int32_t size)
{
    return static_cast<uint32_t>(nameIndex) | (static_cast<uint32_t>(size) << 16);
}
} // namespace

void GfxDeviceGLES::InitUploadDevice()
{
    m_UploadDevice = GLSLUploadDevice{&m_StateCache.gl,           &m_ConstantBuffers,         this,
                                      &ActivateProgramHook,       &SetTexturesHook,           &BindRandomWriteBufferHook};
}

void GfxDeviceGLES::ActivateProgramHook(void* device, uint32_t program, bool hasTessellation, int patchSize)
{
    static_cast<GfxDeviceGLES*>(device)->ActivateProgram(program, hasTessellation, patchSize);
}

void GfxDeviceGLES::CreateConstantBufferHook(void* device, int32_t nameIndex, int32_t size, const void* data)
{
    static_cast<GfxDeviceGLES*>(device)->CreateConstantBuffer(nameIndex, size, data);
}

void GfxDeviceGLES::ActivateProgram(uint32_t program, bool hasTessellation, int patchSize)
{
    if (m_StateCache.GetCurrentProgram() != program || !m_StateCache.IsValid())
        m_StateCache.UseProgram(program, hasTessellation);
    if (hasTessellation && m_GLCaps.hasTessellation)
        m_StateCache.SetPatchVertices(patchSize);
    m_RenderState.matrixDirtyFlags |= kAllMatrixDirtyBits;
}

void GfxDeviceGLES::SetWorldMatrix(const Matrix4x4f& matrix)
{
    GfxDevice::SetWorldMatrix(matrix);
    m_RenderState.matrixDirtyFlags |= kGfxDirtyWorld;
}

void GfxDeviceGLES::SetViewMatrix(const Matrix4x4f& matrix)
{
    GfxDevice::SetViewMatrix(matrix);
    m_RenderState.matrixDirtyFlags |= kGfxDirtyWorld | kGfxDirtyView;
}

void GfxDeviceGLES::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    GfxDevice::SetProjectionMatrix(matrix);
    m_RenderState.matrixDirtyFlags |= kGfxDirtyProjection;
}

void GfxDeviceGLES::SetShaders(GpuProgram* const programs[6], const GpuProgramParameters* const layouts[6],
                               const uint8_t* const values[6])
{
    for (int stage = 0; stage < 6; ++stage)
    {
        if (programs[stage] == nullptr)
            continue;
        const GpuProgramParameters* parameters = layouts[stage];
        BindPassPrograms(programs[stage], parameters, values[stage],
                         parameters != nullptr ? static_cast<size_t>(parameters->GetPreparedSize()) : 0);
        return;
    }
    BindPassPrograms(nullptr, nullptr, nullptr, 0);
}

void GfxDeviceGLES::BindPassPrograms(GpuProgram* program, const GpuProgramParameters* parameters,
                                     const uint8_t* values, size_t size)
{
    if (program == nullptr || program->m_DeviceWord != kGLSLProgramKind || parameters == nullptr)
    {
        ForgetBoundProgram();
        return;
    }
    m_BoundProgram = static_cast<GLSLGpuProgram*>(program);
    m_BoundParameters = parameters;
    m_CheckedTopology = m_BoundProgram->HasGeometry() && !m_TopologyMismatchReported
                            ? m_BoundProgram->GetGeometryInputTopology()
                            : -1;
    // Its values may fill constant buffers and its table names the random-write targets' bindings.
    ForgetDrawPrepare();
    // The slots the program reads, and the dirty bits that make any of them stale, are fixed for
    // the bind: draws test one word instead of six entries.
    m_BuiltinSlots = 0;
    m_BuiltinDirtyBits = 0;
    for (int slot = 0; slot < kGpuBuiltinMatrixSlotCount; ++slot)
    {
        if (parameters->GetBuiltinMatrix(slot).index < 0)
            continue;
        m_BuiltinSlots |= 1u << slot;
        m_BuiltinDirtyBits |= kBuiltinDirtyConditions[slot];
    }
    // A program that reads the model-view-projection alone, outside a block, has its draws send it
    // without walking the slots.
    const GpuBuiltinMatrixParameter& mvp = parameters->GetBuiltinMatrix(kGpuBuiltinMatrixMVP);
    const bool mvpAlone = m_BuiltinSlots == 1u << kGpuBuiltinMatrixMVP && mvp.bufferKey == 0;
    m_PlainMVPLocation = mvpAlone ? mvp.index : -1;
    m_PlainMVPAsVectors = mvpAlone && mvp.flag != 0;
    // BeforeDrawCall's one compare sends it as a matrix; four vectors go through the prepare.
    m_WorldOnlyPrepareWord = m_PlainMVPLocation >= 0 && !m_PlainMVPAsVectors ? static_cast<uint32_t>(kGfxDirtyWorld)
                                                                             : kNoWorldOnlyPrepare;
    m_BoundProgram->ApplyParameters(*parameters, values, size);
}

void GfxDeviceGLES::SetShaderPropertiesCopied(const ShaderPropertySheet& properties)
{
    ApplyPropertySheet(properties);
}

void GfxDeviceGLES::ApplyPropertySheet(const ShaderPropertySheet& properties)
{
    if (m_BoundProgram == nullptr || m_BoundParameters == nullptr || properties.GetPropertyCount() == 0)
        return;
    m_ScratchValues.clear();
    m_BoundParameters->PrepareSheetValues(properties, m_ScratchValues);
    ForgetDrawPrepare();
    m_BoundProgram->ApplyParameters(*m_BoundParameters, m_ScratchValues.data(), m_ScratchValues.size());
}

void GfxDeviceGLES::CreateConstantBuffer(int32_t nameId, int32_t size, const void* data)
{
    ForgetDrawPrepare();
    m_ConstantBuffers.Create(nameId, size, data);
}

void GfxDeviceGLES::DestroyGpuProgram(GpuProgram* program)
{
    if (program == nullptr)
        return;
    if (program == m_BoundProgram)
        ForgetBoundProgram();
    GfxDevice::DestroyGpuProgram(program);
}

void GfxDeviceGLES::ForgetBoundProgram()
{
    ForgetDrawPrepare();
    m_BoundProgram = nullptr;
    m_CheckedTopology = -1;
    m_BoundParameters = nullptr;
    m_BuiltinSlots = 0;
    m_BuiltinDirtyBits = 0;
    m_PlainMVPLocation = -1;
    m_PlainMVPAsVectors = false;
    m_WorldOnlyPrepareWord = kNoWorldOnlyPrepare;
}

void GfxDeviceGLES::SendBuiltinMatrix(int slot, const Matrix4x4f& matrix)
{
    const GpuBuiltinMatrixParameter& entry = m_BoundParameters->GetBuiltinMatrix(slot);
    if (entry.bufferKey == 0)
    {
        if (entry.flag != 0)
            m_StateCache.gl.glUniform4fv(entry.index, 4, matrix.GetPtr());
        else
            m_StateCache.gl.glUniformMatrix4fv(entry.index, 1, GL_FALSE, matrix.GetPtr());
        return;
    }
    // The slot names its block by the 32-bit key; the device's list is matched on the pair.
    for (int i = 0; i < m_BoundParameters->GetConstantBufferCount(); ++i)
    {
        const GpuConstantBufferParameters& block = m_BoundParameters->GetConstantBuffer(i);
        if (BlockKey(block.nameIndex, block.size) != static_cast<uint32_t>(entry.bufferKey))
            continue;
        const int constantBuffer = m_ConstantBuffers.Find(block.nameIndex, block.bindIndex, block.size);
        m_ConstantBuffers.Write(constantBuffer, entry.index, matrix.GetPtr(), 64);
        return;
    }
}

void GfxDeviceGLES::BeforeDrawCall()
{
    // Nearly every call follows a world change alone, after a prepare that left nothing else to do
    // and with a program that reads the model-view-projection alone, as a matrix outside a block:
    // one compare of the word finds it, and the matrix is all there is to send. The product is kept
    // in the device rather than on the stack, so that the GL call, made last, jumps to the driver,
    // and made inline, so that no call and no saved register surround it.
    uint32_t& flags = m_RenderState.matrixDirtyFlags;
    if (flags == m_WorldOnlyPrepareWord) [[likely]]
    {
        flags = 0;
        // The world changed since the prepare, so that the model-view is stale, or rebuilt since
        // (GfxDevice::GetWorldViewMatrix) from the same view and world: the one pass rebuilds it
        // without a test.
        Matrix4x4f& matrix = m_SentModelViewProjection;
        math_kernels::MultiplyMatrices4x4NestedInline(m_BuiltinMatrices[kBuiltinMatrixDeviceProjection],
                                                      m_BuiltinMatrices[kBuiltinMatrixView], m_WorldMatrix,
                                                      m_WorldViewMatrix, matrix);
        m_TransformDirty &= ~static_cast<uint32_t>(kGfxDirtyWorld | kGfxDirtyView);
        m_StateCache.gl.glUniformMatrix4fv(m_PlainMVPLocation, 1, GL_FALSE, matrix.GetPtr());
        return;
    }
    PrepareChangedDraw();
}

void GfxDeviceGLES::PrepareChangedDraw()
{
    // Most draws change the world matrix alone since the last prepare: a program that reads the
    // model-view-projection alone, outside a block, is sent it and that is all. Any bit above the
    // transform bits but the draws' own (a barrier made pending, another input changed) takes the
    // whole prepare.
    uint32_t& flags = m_RenderState.matrixDirtyFlags;
    const uint32_t pending = flags & ~kDrawNotPreparedBits;
    if ((pending & ~kAllMatrixDirtyBits) == 0) [[likely]]
    {
        if (pending == 0)
            return;
        if (m_PlainMVPLocation >= 0) [[likely]]
        {
            flags &= ~kAllMatrixDirtyBits;
            SendPlainModelViewProjection();
            return;
        }
    }
    // Each step tests its state inline first: most prepares have one or two steps to take.
    // The target setup asked for last is bound (with its load actions) before anything draws.
    if (m_ContextDataMap != nullptr)
    {
        GLFramebufferManager* manager = m_ContextDataMap->GetCurrentManager();
        if (manager != nullptr && manager->AreLoadActionsPending())
            manager->ApplyPendingLoadActions();
    }
    const uint32_t dirty = flags & kAllMatrixDirtyBits;
    if (dirty != 0)
    {
        // Any dirty bit makes the model-view-projection stale.
        if (m_PlainMVPLocation >= 0)
            SendPlainModelViewProjection();
        else if ((dirty & m_BuiltinDirtyBits) != 0)
            SendDirtyBuiltinMatrices(dirty);
        flags &= ~kAllMatrixDirtyBits;
    }
    if (m_ConstantBuffers.GetCount() != 0)
        m_ConstantBuffers.UploadAndBind(m_StateCache);
    // Random-write targets are bound for every draw: a prepare with them leaves the next one to do.
    const bool randomWrites = m_RenderState.highestRandomWriteIndex != -1;
    if (m_Compute.HasCompute())
    {
        // The device's own block holds the targets: no call to learn that there are none.
        if (randomWrites)
            BindDrawRandomWriteTargets();
        else
            m_Compute.FlushBarriers();
    }
    // What the next draw finds to do. The constant buffers and the topology check change only
    // with a bound program or a constant buffer, which raise kDrawPendingPrepare, a tessellated
    // program's patches with its own bit (a program without tessellation leaves the next bound
    // program's prepare to lower it); a barrier the flush left pending (or one without compute)
    // makes the next draw prepare again; a transform bit raised after the matrices were sent
    // stands, and so does a new frame no draw saw yet or a vertex input no memo's draw saw.
    flags = (flags & (kAllMatrixDirtyBits | kGLDirtyNewBufferFrame | kGLDirtyVertexInput)) |
            (randomWrites ? kDrawPendingPrepare : 0u) |
            (m_RenderState.pendingBarriers != 0 ? kGLDirtyPendingBarriers : 0u) |
            (m_ConstantBuffers.GetCount() != 0 || m_CheckedTopology >= 0 || m_StateCache.CurrentProgramHasTessellation()
                 ? kDrawPendingWholeDraw
                 : 0u);
}

inline void GfxDeviceGLES::ComputeModelViewProjection(Matrix4x4f& matrix)
{
    // A stale model-view (GfxDevice::GetWorldViewMatrix rebuilds it the same way) is rebuilt in one
    // pass with the projected product: device projection x (view x world).
    if ((m_TransformDirty & (kGfxDirtyWorld | kGfxDirtyView)) != 0)
    {
        MultiplyMatrices4x4Nested(m_BuiltinMatrices[kBuiltinMatrixDeviceProjection],
                                  m_BuiltinMatrices[kBuiltinMatrixView], m_WorldMatrix, m_WorldViewMatrix, matrix);
        m_TransformDirty &= ~static_cast<uint32_t>(kGfxDirtyWorld | kGfxDirtyView);
    }
    else
        MultiplyMatrices4x4(m_BuiltinMatrices[kBuiltinMatrixDeviceProjection], m_WorldViewMatrix, matrix);
}

// Inline: most prepares send this matrix alone. The product is kept in the device rather than on
// the stack, so that the GL call, made last, jumps to the driver.
inline void GfxDeviceGLES::SendPlainModelViewProjection()
{
    Matrix4x4f& matrix = m_SentModelViewProjection;
    ComputeModelViewProjection(matrix);
    if (m_PlainMVPAsVectors)
        m_StateCache.gl.glUniform4fv(m_PlainMVPLocation, 4, matrix.GetPtr());
    else
        m_StateCache.gl.glUniformMatrix4fv(m_PlainMVPLocation, 1, GL_FALSE, matrix.GetPtr());
}

void GfxDeviceGLES::SendDirtyBuiltinMatrices(uint32_t dirty)
{
    for (uint32_t slots = m_BuiltinSlots; slots != 0; slots &= slots - 1)
    {
        const int slot = __builtin_ctz(slots);
        if ((dirty & kBuiltinDirtyConditions[slot]) == 0)
            continue;
        Matrix4x4f matrix;
        switch (slot)
        {
        case kGpuBuiltinMatrixMVP: ComputeModelViewProjection(matrix); break;
        case kGpuBuiltinMatrixModelView: matrix = GfxDevice::GetWorldViewMatrix(); break;
        case kGpuBuiltinMatrixTransposeModelView:
            Matrix4x4f::CopyTransposed(GfxDevice::GetWorldViewMatrix(), matrix);
            break;
        case kGpuBuiltinMatrixInverseTransposeModelView:
        {
            Matrix4x4f inverse;
            Matrix4x4f::InvertAffine(GfxDevice::GetWorldViewMatrix(), inverse);
            Matrix4x4f::CopyTransposed(inverse, matrix);
            break;
        }
        case kGpuBuiltinMatrixObjectToWorld: matrix = m_WorldMatrix; break;
        default: Matrix4x4f::InvertAffine(m_WorldMatrix, matrix); break;
        }
        SendBuiltinMatrix(slot, matrix);
    }
}

void GfxDeviceGLES::BindDrawRandomWriteTargets()
{
    GLComputeBufferBinding programBuffers[kGLRandomWriteTargetCount];
    int programBufferCount = 0;
    if (m_BoundParameters != nullptr)
    {
        const dynamic_array<GpuBufferParameter>& buffers = m_BoundParameters->GetBufferParameters();
        for (; programBufferCount < kGLRandomWriteTargetCount && static_cast<size_t>(programBufferCount) < buffers.size();
             ++programBufferCount)
        {
            const GpuBufferParameter& buffer = buffers[static_cast<size_t>(programBufferCount)];
            programBuffers[programBufferCount] =
                GLComputeBufferBinding{0, buffer.index < 0 ? kGLNoStorageBinding : buffer.index, buffer.extra0,
                                       buffer.extra1};
        }
    }
    m_Compute.BindRandomWriteTargets(programBufferCount, programBuffers);
}

void GLSLGpuProgram::ApplyParameters(const GpuProgramParameters& parameters, const uint8_t* values, size_t size)
{
    GfxDeviceGLES* device = static_cast<GfxDeviceGLES*>(m_Context.device);
    if (device == nullptr || m_Program == 0)
        return;
    // The table the program was made with is copied into the variant that owns it, so values come
    // with another table than the one the cache was laid out from: the cache is laid out for it,
    // and, since its values then say nothing about what GL holds, each is sent once more. Without
    // this every value would be sent on every draw.
    if (!m_ValueCache.IsLaidOutFor(parameters))
    {
        BuildUniformValueCache(m_ValueCache, parameters);
        m_ValueCache.ForgetValues();
    }
    ApplyGLSLParameters(device->GetUploadDevice(), m_Program, HasTessellation(), m_PatchSize, parameters, m_ValueCache,
                        values, size);
}
