// The command buffer object and its recording: every operation appends one command number and
// one record to the stream, replacing objects by their instance ids. Running the stream is in
// RenderingCommandBufferExecution.cpp.
#include "Runtime/Camera/CommandBuffers/RenderingCommandBuffer.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/SceneCulling/Renderer.h"
#include "Runtime/GfxDevice/InstancingLayout.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <cstring>
#include <new>

namespace
{
const char kDefaultBufferName[] = "Unnamed command buffer";

constexpr size_t kStreamInitialCapacity = 256;
constexpr size_t kStreamGrowthStep = 8192;
constexpr size_t kMatrixBytes = sizeof(Matrix4x4f);

size_t AlignStreamPosition(size_t value, size_t alignment)
{
    return (value + alignment - 1) & ~(alignment - 1);
}

// Room up to end: the stream grows by the larger of the write and its growth step.
bool Reserve(GrowableBuffer& stream, size_t end)
{
    if (end <= stream.GetCapacity())
        return true;
    return stream.Grow(stream.GetSize(), end) && end <= stream.GetCapacity();
}

int32_t InstanceIDOf(const Object* object)
{
    return object != nullptr ? object->GetInstanceID() : 0;
}
} // namespace

RenderingCommandBuffer* RenderingCommandBuffer::Create(MemoryLabel label)
{
    return ZANTH_NEW(RenderingCommandBuffer, label)(label);
}

RenderingCommandBuffer* RenderingCommandBuffer::CreateCopy(const RenderingCommandBuffer& source)
{
    return ZANTH_NEW(RenderingCommandBuffer, source.m_Label)(source.m_Label, source);
}

RenderingCommandBuffer::RenderingCommandBuffer(MemoryLabel label)
    : m_Label(label), m_PropertyBlocks(label), m_Temporaries(label), m_AcquiredMaterialData(label), m_Name(label)
{
    m_Stream.Init(label, kStreamInitialCapacity, kStreamGrowthStep);
    m_Name.assign(kDefaultBufferName);
}

RenderingCommandBuffer::RenderingCommandBuffer(MemoryLabel label, const RenderingCommandBuffer& source)
    : m_Label(label), m_RenderNodeCount(source.m_RenderNodeCount), m_HasGlobalState(source.m_HasGlobalState),
      m_NeedsPreparation(source.m_NeedsPreparation),
      m_PropertyBlocks(label), m_Temporaries(source.m_Temporaries.get_memory_label()),
      m_AcquiredMaterialData(source.m_AcquiredMaterialData.get_memory_label()), m_Name(label)
{
    m_Stream.CopyFrom(source.m_Stream);
    m_Name.assign(source.m_Name.c_str());
    // Copies in the same order, so that the indices the stream holds stay valid.
    m_PropertyBlocks.reserve(source.m_PropertyBlocks.size());
    for (const ShaderPropertySheet* block : source.m_PropertyBlocks)
        AddPropertyBlockCopy(block);
}

RenderingCommandBuffer::~RenderingCommandBuffer()
{
    Clear();
    m_Stream.Free();
    m_Temporaries.free_memory();
    m_AcquiredMaterialData.free_memory();
}

void RenderingCommandBuffer::Release()
{
    if (__atomic_sub_fetch(&m_RefCount, 1, __ATOMIC_ACQ_REL) != 0)
        return;
    const MemoryLabel label = m_Label;
    this->~RenderingCommandBuffer();
    FreeWithLabel(this, label);
}

// --- Stream writing ---

void* RenderingCommandBuffer::WriteCommand(RenderCommandKind kind, size_t recordSize, size_t recordAlignment)
{
    const size_t numberAt = AlignStreamPosition(m_Stream.GetSize(), alignof(int32_t));
    const size_t recordAt = AlignStreamPosition(numberAt + sizeof(int32_t), recordAlignment);
    const size_t end = recordAt + recordSize;
    if (!Reserve(m_Stream, end))
        return nullptr;
    uint8_t* data = m_Stream.GetData();
    // Gaps of alignment are zeroed too, so that equal recordings give equal bytes.
    memset(data + m_Stream.GetSize(), 0, end - m_Stream.GetSize());
    const int32_t number = kind;
    memcpy(data + numberAt, &number, sizeof(number));
    m_Stream.SetSize(end);
    if (kind <= kRenderCommandBlit || kind == kRenderCommandGetTemporaryRT || kind == kRenderCommandSetGlobalTexture ||
        kind == kRenderCommandSetShadowSamplingMode)
        m_NeedsPreparation = true;
    return data + recordAt;
}

void* RenderingCommandBuffer::WriteArrayCommand(RenderCommandKind kind, int nameID, int count, size_t elementBytes)
{
    const size_t elements = count > 0 ? static_cast<size_t>(count) : 0;
    // The header and the elements are one record: the elements follow the 4-aligned header.
    void* record = WriteCommand(kind, sizeof(RenderCommandSetGlobalArray) + elements * elementBytes,
                                alignof(RenderCommandSetGlobalArray));
    if (record == nullptr)
        return nullptr;
    RenderCommandSetGlobalArray header = {nameID, static_cast<int32_t>(elements)};
    memcpy(record, &header, sizeof(header));
    m_HasGlobalState = true;
    return static_cast<uint8_t*>(record) + sizeof(header);
}

void RenderingCommandBuffer::AppendRaw(const void* bytes, size_t size)
{
    // Padded to whole words, as every record is.
    const size_t at = m_Stream.GetSize();
    const size_t end = AlignStreamPosition(at + size, alignof(int32_t));
    if (!Reserve(m_Stream, end))
        return;
    memset(m_Stream.GetData() + at, 0, end - at);
    memcpy(m_Stream.GetData() + at, bytes, size);
    m_Stream.SetSize(end);
    m_NeedsPreparation = true;
}

int RenderingCommandBuffer::AddPropertyBlockCopy(const ShaderPropertySheet* properties)
{
    if (properties == nullptr)
        return -1;
    ShaderPropertySheet* copy = ShaderPropertySheet::Create(m_Label);
    copy->CopyFrom(*properties);
    m_PropertyBlocks.push_back(copy);
    return static_cast<int>(m_PropertyBlocks.size()) - 1;
}

void RenderingCommandBuffer::ReleasePropertyBlocks()
{
    for (ShaderPropertySheet* block : m_PropertyBlocks)
        block->Release();
    m_PropertyBlocks.free_memory();
}

// --- Recording ---

void RenderingCommandBuffer::DrawRenderer(Renderer* renderer, Material* material, int subMeshIndex, int shaderPass)
{
    RenderCommandDrawRenderer* record = WriteCommand<RenderCommandDrawRenderer>(kRenderCommandDrawRenderer);
    if (record == nullptr)
        return;
    record->rendererID = InstanceIDOf(renderer);
    record->materialID = InstanceIDOf(material);
    record->subMeshIndex = static_cast<int16_t>(subMeshIndex);
    record->shaderPass = static_cast<int16_t>(shaderPass);
    ++m_RenderNodeCount;
}

void RenderingCommandBuffer::DrawMesh(const Matrix4x4f& matrix, Mesh* mesh, Material* material, int subMeshIndex,
                                      int shaderPass, const ShaderPropertySheet* properties)
{
    const int block = AddPropertyBlockCopy(properties);
    RenderCommandDrawMesh* record = WriteCommand<RenderCommandDrawMesh>(kRenderCommandDrawMesh);
    if (record == nullptr)
        return;
    record->matrix = matrix;
    record->meshID = InstanceIDOf(mesh);
    record->materialID = InstanceIDOf(material);
    record->subMeshIndex = static_cast<int16_t>(subMeshIndex);
    record->shaderPass = static_cast<int16_t>(shaderPass);
    record->propertyBlockIndex = block;
    ++m_RenderNodeCount;
}

void RenderingCommandBuffer::RecordProceduralDraw(RenderCommandKind kind, const Matrix4x4f& matrix, Material* material,
                                                  int shaderPass, int topology, int32_t countOrBuffer,
                                                  int32_t instancesOrOffset, const ShaderPropertySheet* properties)
{
    const int block = AddPropertyBlockCopy(properties);
    RenderCommandDrawProcedural* record = WriteCommand<RenderCommandDrawProcedural>(kind);
    if (record == nullptr)
        return;
    record->matrix = matrix;
    record->materialID = InstanceIDOf(material);
    record->shaderPass = shaderPass;
    record->topology = topology;
    record->countOrBuffer = countOrBuffer;
    record->instancesOrOffset = instancesOrOffset;
    record->propertyBlockIndex = block;
}

void RenderingCommandBuffer::DrawProcedural(const Matrix4x4f& matrix, Material* material, int shaderPass, int topology,
                                            int vertexCount, int instanceCount, const ShaderPropertySheet* properties)
{
    RecordProceduralDraw(kRenderCommandDrawProcedural, matrix, material, shaderPass, topology, vertexCount,
                         instanceCount, properties);
}

void RenderingCommandBuffer::DrawProceduralIndirect(const Matrix4x4f& matrix, Material* material, int shaderPass,
                                                    int topology, int32_t argumentsBuffer, int argumentsOffset,
                                                    const ShaderPropertySheet* properties)
{
    RecordProceduralDraw(kRenderCommandDrawProceduralIndirect, matrix, material, shaderPass, topology, argumentsBuffer,
                         argumentsOffset, properties);
}

void RenderingCommandBuffer::DrawMeshInstanced(Mesh* mesh, int subMeshIndex, Material* material, int shaderPass,
                                               const Matrix4x4f* matrices, int count,
                                               const ShaderPropertySheet* properties)
{
    const size_t matrixCount = count > 0 && matrices != nullptr ? static_cast<size_t>(count) : 0;
    ShaderPropertySheet* block = ShaderPropertySheet::Create(m_Label);
    if (properties != nullptr)
    {
        block->ReserveProperties(static_cast<uint32_t>(properties->GetPropertyCount() + 1));
        block->ReserveValueBytes(static_cast<uint32_t>(matrixCount * kMatrixBytes + properties->GetValueByteSize()));
        block->CopyFrom(*properties);
    }
    else
    {
        block->ReserveProperties(1);
        block->ReserveValueBytes(static_cast<uint32_t>(matrixCount * kMatrixBytes));
    }
    block->SetArrayProperty(GetInstancingObjectToWorldName(), kShaderPropertyMatrix, matrices, kMatrixBytes, matrixCount);
    m_PropertyBlocks.push_back(block);
    const int index = static_cast<int>(m_PropertyBlocks.size()) - 1;

    RenderCommandDrawMeshInstanced* record =
        WriteCommand<RenderCommandDrawMeshInstanced>(kRenderCommandDrawMeshInstanced);
    if (record == nullptr)
        return;
    record->meshID = InstanceIDOf(mesh);
    record->materialID = InstanceIDOf(material);
    record->subMeshIndex = static_cast<int16_t>(subMeshIndex);
    record->shaderPass = static_cast<int16_t>(shaderPass);
    record->propertyBlockIndex = index;
    ++m_RenderNodeCount;
}

void RenderingCommandBuffer::SetRenderTarget(const RenderTargetSpec& target, int mipLevel, int cubeFace, int depthSlice)
{
    RenderCommandSetRenderTarget* record = WriteCommand<RenderCommandSetRenderTarget>(kRenderCommandSetRenderTarget);
    if (record == nullptr)
        return;
    record->instanceID = target.instanceID;
    record->type = target.type;
    record->nameID = target.nameID;
    record->mipLevel = mipLevel;
    record->cubeFace = cubeFace;
    record->depthSlice = depthSlice;
}

void RenderingCommandBuffer::SetRenderTargetMulti(int colorCount, const RenderTargetSpec* colors,
                                                  const RenderTargetSpec& depth, int mipLevel, int cubeFace,
                                                  int depthSlice)
{
    if (colorCount < 1 || colorCount > kMaxCommandBufferColorTargets || colors == nullptr)
        return;
    RenderCommandSetRenderTargetMulti* record =
        WriteCommand<RenderCommandSetRenderTargetMulti>(kRenderCommandSetRenderTargetMulti);
    if (record == nullptr)
        return;
    record->colorCount = colorCount;
    for (int i = 0; i < kMaxCommandBufferColorTargets; ++i)
    {
        const bool used = i < colorCount;
        record->colorIDs[i] = used ? colors[i].instanceID : 0;
        record->colorTypes[i] = used ? colors[i].type : 0;
        record->colorNameIDs[i] = used ? colors[i].nameID : -1;
    }
    record->depthID = depth.instanceID;
    record->depthType = depth.type;
    record->depthNameID = depth.nameID;
    record->mipLevel = mipLevel;
    record->cubeFace = cubeFace;
    record->depthSlice = depthSlice;
}

void RenderingCommandBuffer::Blit(const RenderTargetSpec& source, const RenderTargetSpec& destination,
                                  Material* material, int pass)
{
    RenderCommandBlit* record = WriteCommand<RenderCommandBlit>(kRenderCommandBlit);
    if (record == nullptr)
        return;
    record->sourceID = source.instanceID;
    record->sourceType = source.type;
    record->sourceNameID = source.nameID;
    record->destinationID = destination.instanceID;
    record->destinationType = destination.type;
    record->destinationNameID = destination.nameID;
    record->materialID = InstanceIDOf(material);
    record->pass = static_cast<int16_t>(pass);
}

void RenderingCommandBuffer::ClearRenderTarget(uint32_t clearFlags, const ColorRGBA& color, float depth,
                                               uint32_t stencil)
{
    RenderCommandClearRenderTarget* record =
        WriteCommand<RenderCommandClearRenderTarget>(kRenderCommandClearRenderTarget);
    if (record == nullptr)
        return;
    record->color[0] = color.r;
    record->color[1] = color.g;
    record->color[2] = color.b;
    record->color[3] = color.a;
    record->clearFlags = clearFlags;
    record->depth = depth;
    record->stencil = stencil;
}

void RenderingCommandBuffer::GetTemporaryRT(int nameID, int width, int height, int colorFormat, int depthFormat,
                                            int filterMode, int readWrite, int antiAliasing)
{
    RenderCommandGetTemporaryRT* record = WriteCommand<RenderCommandGetTemporaryRT>(kRenderCommandGetTemporaryRT);
    if (record == nullptr)
        return;
    record->nameID = nameID;
    record->width = width;
    record->height = height;
    record->colorFormat = colorFormat;
    record->depthFormat = depthFormat;
    record->filterMode = filterMode;
    record->readWrite = readWrite;
    record->antiAliasing = antiAliasing;
}

void RenderingCommandBuffer::ReleaseTemporaryRT(int nameID)
{
    RenderCommandReleaseTemporaryRT* record =
        WriteCommand<RenderCommandReleaseTemporaryRT>(kRenderCommandReleaseTemporaryRT);
    if (record != nullptr)
        record->nameID = nameID;
}

void RenderingCommandBuffer::SetGlobalFloat(int nameID, float value)
{
    RenderCommandSetGlobalFloat* record = WriteCommand<RenderCommandSetGlobalFloat>(kRenderCommandSetGlobalFloat);
    if (record == nullptr)
        return;
    record->nameID = nameID;
    record->value = value;
    m_HasGlobalState = true;
}

void RenderingCommandBuffer::SetGlobalVector(int nameID, const Vector4f& value)
{
    RenderCommandSetGlobalVector* record = WriteCommand<RenderCommandSetGlobalVector>(kRenderCommandSetGlobalVector);
    if (record == nullptr)
        return;
    record->nameID = nameID;
    record->value[0] = value.x;
    record->value[1] = value.y;
    record->value[2] = value.z;
    record->value[3] = value.w;
    m_HasGlobalState = true;
}

void RenderingCommandBuffer::SetGlobalColor(int nameID, const ColorRGBA& color)
{
    SetGlobalVector(nameID, Vector4f(color.r, color.g, color.b, color.a));
}

void RenderingCommandBuffer::SetGlobalMatrix(int nameID, const Matrix4x4f& value)
{
    RenderCommandSetGlobalMatrix* record = WriteCommand<RenderCommandSetGlobalMatrix>(kRenderCommandSetGlobalMatrix);
    if (record == nullptr)
        return;
    record->nameID = nameID;
    record->value = value;
    m_HasGlobalState = true;
}

void RenderingCommandBuffer::SetGlobalTexture(int nameID, const RenderTargetSpec& target)
{
    RenderCommandSetGlobalTexture* record =
        WriteCommand<RenderCommandSetGlobalTexture>(kRenderCommandSetGlobalTexture);
    if (record == nullptr)
        return;
    record->nameID = nameID;
    record->textureID = target.instanceID;
    record->type = target.type;
    record->targetNameID = target.nameID;
    m_HasGlobalState = true;
}

void RenderingCommandBuffer::SetGlobalBuffer(int nameID, int32_t bufferHandle)
{
    RenderCommandSetGlobalBuffer* record = WriteCommand<RenderCommandSetGlobalBuffer>(kRenderCommandSetGlobalBuffer);
    if (record == nullptr)
        return;
    record->nameID = nameID;
    record->bufferHandle = bufferHandle;
    m_HasGlobalState = true;
}

void RenderingCommandBuffer::SetGlobalFloatArray(int nameID, const float* values, int count)
{
    if (void* elements = WriteArrayCommand(kRenderCommandSetGlobalFloatArray, nameID, count, sizeof(float)))
    {
        if (count > 0 && values != nullptr)
            memcpy(elements, values, static_cast<size_t>(count) * sizeof(float));
    }
}

void RenderingCommandBuffer::SetGlobalVectorArray(int nameID, const Vector4f* values, int count)
{
    if (void* elements = WriteArrayCommand(kRenderCommandSetGlobalVectorArray, nameID, count, 4 * sizeof(float)))
    {
        if (count > 0 && values != nullptr)
            memcpy(elements, values, static_cast<size_t>(count) * 4 * sizeof(float));
    }
}

void RenderingCommandBuffer::SetGlobalMatrixArray(int nameID, const Matrix4x4f* values, int count)
{
    if (void* elements = WriteArrayCommand(kRenderCommandSetGlobalMatrixArray, nameID, count, kMatrixBytes))
    {
        if (count > 0 && values != nullptr)
            memcpy(elements, values, static_cast<size_t>(count) * kMatrixBytes);
    }
}

void RenderingCommandBuffer::SetShadowSamplingMode(const RenderTargetSpec& target, int mode)
{
    RenderCommandSetShadowSamplingMode* record =
        WriteCommand<RenderCommandSetShadowSamplingMode>(kRenderCommandSetShadowSamplingMode);
    if (record == nullptr)
        return;
    record->instanceID = target.instanceID;
    record->type = target.type;
    record->nameID = target.nameID;
    record->mode = mode;
}

void RenderingCommandBuffer::IssuePluginEvent(CommandBufferPluginCallback callback, int eventId)
{
    RenderCommandIssuePluginEvent* record =
        WriteCommand<RenderCommandIssuePluginEvent>(kRenderCommandIssuePluginEvent);
    if (record == nullptr)
        return;
    record->callback = callback;
    record->eventId = eventId;
}

void RenderingCommandBuffer::Clear()
{
    m_Stream.SetSize(0);
    m_RenderNodeCount = 0;
    m_HasGlobalState = false;
    m_NeedsPreparation = false;
    ReleasePropertyBlocks();
}

// --- What a run keeps ---

RenderTexture* RenderingCommandBuffer::FindTemporary(int nameID) const
{
    for (size_t i = m_Temporaries.size(); i-- > 0;)
    {
        if (m_Temporaries[i].nameID == nameID)
            return m_Temporaries[i].texture;
    }
    return nullptr;
}

void RenderingCommandBuffer::ReleaseExecutionResources()
{
    if (!m_Temporaries.empty())
    {
        TempRenderTexturePool* pool = GetTempRenderTexturePool();
        for (const Temporary& temporary : m_Temporaries)
        {
            if (pool != nullptr && temporary.texture != nullptr)
                pool->Release(temporary.texture);
        }
        m_Temporaries.free_memory();
    }
    for (SharedMaterialData* data : m_AcquiredMaterialData)
        data->Release();
    m_AcquiredMaterialData.free_memory();
}
