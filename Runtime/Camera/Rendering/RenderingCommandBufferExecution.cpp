// Running a recorded command buffer: one handler per command kind and pass (preparation, execution,
// the global-state replay) in one table, and the passes that walk the stream and call them.
#include "Runtime/Camera/Rendering/RenderingCommandBufferExecution.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/CommandBuffers/CommandBufferEventLists.h"
#include "Runtime/Camera/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Camera/Rendering/Blit.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Camera/RenderQueue/ObjectDrawSetup.h"
#include "Runtime/Camera/RenderQueue/MeshDrawing.h"
#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"
#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/Camera/SceneCulling/Renderer.h"
#include "Runtime/Camera/SceneCulling/RendererBase.h"
#include "Runtime/GfxDevice/DrawingRoutines.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/InstancingLayout.h"
#include "Runtime/Graphics/RenderTargets.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Mesh/Asset/MeshRenderData.h"
#include "Runtime/Mesh/DrawBuffersRange.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/ParsedShader.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/BuiltinShaderParams.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/LogMessageOnce.h"

#include <cstdio>
#include <cstring>

namespace
{
// Every text a run can print.
const char kUnknownCommandMessage[] = "Unknown RenderingCommandBuffer command: %d (previous command: %d) in %s";
const char kBuiltinNotFoundMessage[] = "CommandBuffer: built-in render texture type %i not found while executing %s (%s)";
const char kTemporaryNotFoundMessage[] = "CommandBuffer: temporary render texture %s not found while executing %s (%s)";
const char kInvalidPassMessage[] = "RenderingCommandBuffer: invalid pass index %i in %s";
const char kUnknownMaterialName[] = "(Unknown material)";
const char kMainTexName[] = "_MainTex";

const char kPurposeSetRenderTarget[] = "SetRenderTarget";
const char kPurposeColorBuffer[] = "SetRenderTarget color buffer";
const char kPurposeDepthBuffer[] = "SetRenderTarget depth buffer";
const char kPurposeBlitSource[] = "Blit source";
const char kPurposeBlitDestination[] = "Blit destination";
const char kPurposeTemporary[] = "Temporary Render Target";
const char kPurposeGlobalTexture[] = "SetGlobalTexture";
const char kPurposeShadowmap[] = "Shadowmap";

const char* const kDrawCommandNames[] = {"DrawRenderer", "DrawMesh", "DrawProcedural", "DrawProceduralIndirect",
                                         "DrawMesh"};

constexpr uint32_t kLogOnceError = kLogModeScriptingError;
constexpr uint32_t kLogOnceWarning = kLogModeWarning;
constexpr int kShadowMapColorFormat = 3;
constexpr int kFilterPoint = 0;
constexpr float kScaleTolerance = 0.00001f;
constexpr int kTransformTypeNonUniform = 1;

// Size and alignment of each command's record; the array commands add their elements.
struct RecordLayout
{
    size_t size;
    size_t alignment;
    size_t elementBytes;
};

template<class Record>
constexpr RecordLayout LayoutOf(size_t elementBytes = 0)
{
    return {sizeof(Record), alignof(Record), elementBytes};
}

constexpr RecordLayout kRecordLayouts[kRenderCommandCount] = {
    LayoutOf<RenderCommandDrawRenderer>(),
    LayoutOf<RenderCommandDrawMesh>(),
    LayoutOf<RenderCommandDrawProcedural>(),
    LayoutOf<RenderCommandDrawProcedural>(),
    LayoutOf<RenderCommandDrawMeshInstanced>(),
    LayoutOf<RenderCommandSetRenderTarget>(),
    LayoutOf<RenderCommandSetRenderTargetMulti>(),
    LayoutOf<RenderCommandBlit>(),
    LayoutOf<RenderCommandClearRenderTarget>(),
    LayoutOf<RenderCommandGetTemporaryRT>(),
    LayoutOf<RenderCommandReleaseTemporaryRT>(),
    LayoutOf<RenderCommandSetGlobalFloat>(),
    LayoutOf<RenderCommandSetGlobalVector>(),
    LayoutOf<RenderCommandSetGlobalMatrix>(),
    LayoutOf<RenderCommandSetGlobalTexture>(),
    LayoutOf<RenderCommandSetGlobalBuffer>(),
    LayoutOf<RenderCommandSetGlobalArray>(sizeof(float)),
    LayoutOf<RenderCommandSetGlobalArray>(4 * sizeof(float)),
    LayoutOf<RenderCommandSetGlobalArray>(sizeof(Matrix4x4f)),
    LayoutOf<RenderCommandSetShadowSamplingMode>(),
    LayoutOf<RenderCommandIssuePluginEvent>(),
};

constexpr bool AllSizesAreWords()
{
    for (const RecordLayout& layout : kRecordLayouts)
    {
        if (layout.size % 4 != 0 || layout.elementBytes % 4 != 0)
            return false;
    }
    return true;
}
static_assert(AllSizesAreWords(), "readers step from one 4-aligned command number to the next");

size_t AlignStreamOffset(size_t value, size_t alignment)
{
    return (value + alignment - 1) & ~(alignment - 1);
}

// Calls visitRun(kind, firstRecord, count, step) for each run of commands of one kind, in order:
// the records of a run lie step bytes apart. An unknown number is reported (once per text) and ends
// the walk; so does a record that would end past the stream, which only a damaged stream has.
//
// A command of the kind before it, without an array, lies as far on as that one did when that
// step kept the position's alignment: its record is as far from its number, and the next number as
// far again. Such a run is measured by comparing numbers alone, so that a reader can take its
// records in one loop instead of dispatching on each command again.
template<class RunVisitor>
void WalkStreamRuns(uint8_t* data, size_t size, const char* bufferName, RunVisitor&& visitRun)
{
    size_t position = 0;
    int32_t previous = kRenderCommandCount;
    // Every record size is a multiple of 4, so each command number starts 4-aligned.
    while (position < size)
    {
        const size_t numberAt = position;
        if (numberAt + sizeof(int32_t) > size)
            return;
        int32_t kind;
        memcpy(&kind, data + numberAt, sizeof(kind));
        if (kind < 0 || kind >= kRenderCommandCount)
        {
            char message[512];
            snprintf(message, sizeof(message), kUnknownCommandMessage, kind, previous, bufferName);
            LogMessageOnce(message, kLogOnceError, 0);
            return;
        }
        const RecordLayout& layout = kRecordLayouts[kind];
        const size_t recordAt = AlignStreamOffset(numberAt + sizeof(int32_t), layout.alignment);
        size_t recordSize = layout.size;
        if (recordAt + recordSize > size)
            return;
        if (layout.elementBytes != 0)
        {
            RenderCommandSetGlobalArray header;
            memcpy(&header, data + recordAt, sizeof(header));
            const uint64_t count = header.count > 0 ? static_cast<uint64_t>(header.count) : 0;
            if (count * layout.elementBytes > size - recordAt - recordSize)
                return;
            recordSize += static_cast<size_t>(count * layout.elementBytes);
        }
        previous = kind;
        const size_t step = recordAt - numberAt + recordSize;
        size_t count = 1;
        size_t next = numberAt + step;
        if (layout.elementBytes == 0 && (step & (layout.alignment - 1)) == 0)
        {
            // Only whole commands join the run: a last one cut short is left to the next turn,
            // which ends the walk there. step <= size - numberAt holds, so the bound cannot wrap.
            const size_t lastWhole = size - step;
            for (; next <= lastWhole; next += step, ++count)
            {
                int32_t nextKind;
                memcpy(&nextKind, data + next, sizeof(nextKind));
                if (nextKind != kind)
                    break;
            }
        }
        visitRun(static_cast<RenderCommandKind>(kind), data + recordAt, count, step);
        position = next;
    }
}

// Calls visit(kind, record) for each command in order, as WalkStreamRuns walks them.
template<class Visitor>
void WalkStream(uint8_t* data, size_t size, const char* bufferName, Visitor&& visit)
{
    WalkStreamRuns(data, size, bufferName, [&](RenderCommandKind kind, uint8_t* first, size_t count, size_t step) {
        for (size_t i = 0; i < count; ++i)
            visit(kind, first + i * step);
    });
}

Object* ResolveInstanceID(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = Object::FindByInstanceID(instanceID);
    return object != nullptr ? object : ReadObjectByInstanceID(instanceID);
}

template<class T>
T* ResolveAs(int32_t instanceID, const ClassRecord& record)
{
    Object* object = ResolveInstanceID(instanceID);
    return object != nullptr && object->IsDerivedFrom(record) ? static_cast<T*>(object) : nullptr;
}

int32_t PropertyNameIndex(const char* text)
{
    FastPropertyName name;
    name.Init(text);
    return name.index;
}

int32_t MainTexName()
{
    static int32_t s_Name = -1;
    if (s_Name == -1)
        s_Name = PropertyNameIndex(kMainTexName);
    return s_Name;
}

SubShader* ActiveSubShader(Shader* shader)
{
    const ParsedShader* parsed = shader != nullptr ? shader->GetParsedShader() : nullptr;
    return parsed != nullptr ? parsed->GetActiveSubShader() : nullptr;
}

// The passes a draw command applies: [first, end), or none (with the command's error) for a pass
// outside -1 and the active sub-shader's passes.
bool SelectPasses(SubShader* subShader, int pass, int commandIndex, int& first, int& end)
{
    const int count = subShader != nullptr ? static_cast<int>(subShader->passes.size()) : 0;
    if (pass == -1)
    {
        first = 0;
        end = count;
        return true;
    }
    if (pass >= 0 && pass < count)
    {
        first = pass;
        end = pass + 1;
        return true;
    }
    char message[256];
    snprintf(message, sizeof(message), kInvalidPassMessage, pass, kDrawCommandNames[commandIndex]);
    LogMessageOnce(message, kLogOnceError, 0);
    return false;
}

// The material's keywords ORed into the context's for one command; the destructor puts them back.
class KeywordMerge
{
public:
    KeywordMerge(ShaderPassContext& context, const SharedMaterialData* data)
        : m_Context(context), m_Saved(context.globalKeywords)
    {
        if (data == nullptr)
            return;
        for (int i = 0; i < kMaxShaderKeywords / 32; ++i)
            context.globalKeywords.words[i] |= data->keywords.words[i];
    }
    ~KeywordMerge() { m_Context.globalKeywords = m_Saved; }
    KeywordMerge(const KeywordMerge&) = delete;
    KeywordMerge& operator=(const KeywordMerge&) = delete;

private:
    ShaderPassContext& m_Context;
    ShaderKeywordSet m_Saved;
};

// outPrograms (when given) receives the six programs the application selected.
const uint32_t* ApplyCommandPass(ShaderPassContext& context, Shader* shader, SubShader& subShader,
                                 SharedMaterialData* data, int passIndex, ShaderSubProgram** outPrograms = nullptr)
{
    Pass* pass = subShader.GetPass(passIndex);
    if (pass == nullptr)
        return nullptr;
    return Pass::ApplyPass(*pass, data->stateHash, &data->properties, context, shader, passIndex, nullptr,
                           outPrograms);
}

// Clears what the queue's clean-up reads of a node that will not draw.
void ClearUnusedNode(RenderNode& node)
{
    node.kindWords[kRenderNodeCleanupKindWord] = 0;
    node.block.customProperties = nullptr;
    node.materialCount = 0;
}

// The render targets bound when a run began, put back when it changed them.
struct SavedTargets
{
    int colorCount = 0;
    RenderSurfaceBase* colors[kMaxCommandBufferColorTargets] = {};
    RenderTexture* colorTexture = nullptr;
    RenderSurfaceBase* depth = nullptr;
    int cubeFace = -1;

    void Save(GfxDevice& device)
    {
        colorCount = device.GetActiveRenderTargetCount();
        if (colorCount < 1)
            colorCount = 1;
        if (colorCount > kMaxCommandBufferColorTargets)
            colorCount = kMaxCommandBufferColorTargets;
        for (int i = 0; i < colorCount; ++i)
            colors[i] = device.GetActiveRenderColorSurface(i);
        colorTexture = RenderTexture::GetActive(0);
        depth = device.GetActiveRenderDepthSurface();
        cubeFace = device.GetActiveCubeFace();
    }
    void Restore() const { SetRenderTargets(colorCount, colors, depth, colorTexture, 0, cubeFace, 0, 0); }
};

// The textures whose shadow sampling mode a run changed, with their filter modes before, restored
// in reverse order when the run ends.
struct ShadowModeChanges
{
    static constexpr int kCapacity = 16;
    RenderTexture* textures[kCapacity] = {};
    int filterModes[kCapacity] = {};
    int count = 0;

    void Remember(RenderTexture& texture)
    {
        for (int i = 0; i < count; ++i)
        {
            if (textures[i] == &texture)
                return;
        }
        if (count == kCapacity)
            return;
        textures[count] = &texture;
        filterModes[count] = texture.GetFilterMode();
        ++count;
    }
    void Restore()
    {
        for (int i = count - 1; i >= 0; --i)
        {
            textures[i]->SetShadowSamplingMode(0);
            textures[i]->SetFilterMode(filterModes[i]);
        }
        count = 0;
    }
};

bool IsBuiltinVectorName(int32_t name)
{
    return name != -1 && (static_cast<uint32_t>(name) & kBuiltinPropertyKindMask) == kBuiltinPropertyVector;
}

bool IsBuiltinMatrixName(int32_t name)
{
    return name != -1 && (static_cast<uint32_t>(name) & kBuiltinPropertyKindMask) == kBuiltinPropertyMatrix;
}

uint32_t BuiltinSlot(int32_t name)
{
    return static_cast<uint32_t>(name) & ~kBuiltinPropertyKindMask;
}

// A vector named by a built-in id goes to the device's table, any other to the global sheet. Kept
// inline, so that a run of vectors is one loop around the sheet's lookup.
__attribute__((always_inline)) inline void SetGlobalVectorCommand(GfxDevice& device, ShaderPassContext& context,
                                                                  const RenderCommandSetGlobalVector& record)
{
    if (IsBuiltinVectorName(record.nameID))
    {
        // A script may pass any int: slots past the table write nothing.
        const uint32_t slot = BuiltinSlot(record.nameID);
        if (slot < kBuiltinVectorCount)
            device.GetBuiltinVector(static_cast<int>(slot)) =
                Vector4f(record.value[0], record.value[1], record.value[2], record.value[3]);
    }
    else
        context.globalProperties.SetVector(record.nameID, record.value);
}

void SetGlobalArray(ShaderPassContext& context, RenderCommandKind kind, const uint8_t* record)
{
    RenderCommandSetGlobalArray header;
    memcpy(&header, record, sizeof(header));
    const ShaderPropertyKind propertyKind = kind == kRenderCommandSetGlobalFloatArray    ? kShaderPropertyFloat
                                            : kind == kRenderCommandSetGlobalVectorArray ? kShaderPropertyVector
                                                                                         : kShaderPropertyMatrix;
    const size_t elementBytes = kRecordLayouts[kind].elementBytes;
    context.globalProperties.SetArrayProperty(header.nameID, propertyKind, record + sizeof(header), elementBytes,
                                              header.count > 0 ? static_cast<size_t>(header.count) : 0);
}

// Resolves the target (in/out) of a type and name id; false, with a warning once per text, for a
// built-in slot that is empty or a temporary that is missing. Thread-safe while nothing is prepared.
bool ResolveTarget(const RenderingCommandBuffer& buffer, int type, int nameID, const char* purpose,
                   RenderTexture*& target)
{
    if (type == kBuiltinTargetCurrentActive)
    {
        target = RenderTexture::GetActive(0);
        return true;
    }
    char message[512];
    if (type >= kBuiltinTargetCameraTarget && type < kBuiltinTargetCount)
    {
        target = buffer.GetBuiltinTarget(type);
        if (target != nullptr || type == kBuiltinTargetCameraTarget)
            return true;
        snprintf(message, sizeof(message), kBuiltinNotFoundMessage, type, buffer.GetName().c_str(), purpose);
        LogMessageOnce(message, kLogOnceWarning, 0);
        return false;
    }
    if (nameID == -1)
        return true;
    target = buffer.FindTemporary(nameID);
    if (target != nullptr)
        return true;
    FastPropertyName name;
    name.index = nameID;
    snprintf(message, sizeof(message), kTemporaryNotFoundMessage, name.GetName(), buffer.GetName().c_str(), purpose);
    LogMessageOnce(message, kLogOnceWarning, 0);
    return false;
}

// The material's shared data with a reference that the buffer holds until its release; null for
// null.
SharedMaterialData* AcquireMaterialData(RenderingCommandBuffer& buffer, Material* material)
{
    if (material == nullptr)
        return nullptr;
    SharedMaterialData* data = material->AcquireSharedMaterialData();
    if (data != nullptr)
        buffer.HoldMaterialData(data);
    return data;
}

// Type -1 binds the prepared texture as it is; a texture named by instance id (a type that is not
// built in, name id -1) too, since it need not be a render texture; everything else resolves.
void SetGlobalTextureCommand(const RenderingCommandBuffer& buffer, ShaderPassContext& context,
                             const RenderCommandSetGlobalTexture& record)
{
    const bool builtin = record.type >= kBuiltinTargetCurrentActive && record.type < kBuiltinTargetCount;
    if (record.type == -1 || (!builtin && record.targetNameID == -1))
    {
        context.globalProperties.SetTexture(record.nameID, record.texture);
        return;
    }
    RenderTexture* target = nullptr;
    if (ResolveTarget(buffer, record.type, record.targetNameID, kPurposeGlobalTexture, target))
        context.globalProperties.SetTexture(record.nameID, target);
}

const ShaderPropertySheet* PropertyBlockAt(const RenderingCommandBuffer& buffer, int32_t index)
{
    return index >= 0 && static_cast<size_t>(index) < buffer.GetPropertyBlockCount() ? buffer.GetPropertyBlock(index)
                                                                                      : nullptr;
}

// --- The state a pass over the stream shares with its handlers ---

struct PreparationState
{
    PageBlockWriter& scratch;
    // The node the next draw takes: the buffer's nodes were added to the queue before the walk.
    int nextNode;
};

struct ExecutionState
{
    // Whether a command bound other targets, which then come back when the run ends.
    bool targetsChanged = false;
    ShadowModeChanges shadowModes;
    InstancingLayout instancing;
};

struct CommandRun
{
    RenderingCommandBuffer& buffer;
    ShaderPassContext& context;
    // Null for the global-state replay.
    RenderNodeQueue* queue;
    // Null but for execution: built-in names then go to the global sheet like any other name.
    GfxDevice* device;
    PreparationState* preparation;
    ExecutionState* execution;
};

using CommandHandler = void (*)(CommandRun& run, uint8_t* record);

template<class Record>
Record& RecordAt(uint8_t* bytes)
{
    return *reinterpret_cast<Record*>(bytes);
}

// --- Preparation ---

// Resolves a material: its shader and shared data into the record's fields.
Material* PrepareMaterial(CommandRun& run, int32_t materialID, Shader*& shader, SharedMaterialData*& data)
{
    Material* material = ResolveAs<Material>(materialID, g_MaterialClassRecord);
    shader = material != nullptr ? material->GetShaderOrErrorShader() : nullptr;
    data = AcquireMaterialData(run.buffer, material);
    if (data == nullptr)
        shader = nullptr;
    return material;
}

// A mesh node: render data from the page block, released with the queue.
int32_t PrepareMeshNode(CommandRun& run, int32_t meshID, int32_t materialID, Shader*& shader, SharedMaterialData*& data)
{
    shader = nullptr;
    data = nullptr;
    const int nodeIndex = run.preparation->nextNode++;
    RenderNode& node = run.queue->GetNode(nodeIndex);
    Mesh* mesh = ResolveAs<Mesh>(meshID, g_MeshClassRecord);
    Material* material = mesh != nullptr ? PrepareMaterial(run, materialID, shader, data) : nullptr;
    MeshRenderData* renderData =
        material != nullptr && data != nullptr
            ? static_cast<MeshRenderData*>(AllocateFromPageBlock(run.preparation->scratch, sizeof(MeshRenderData)))
            : nullptr;
    if (renderData == nullptr)
    {
        shader = nullptr;
        data = nullptr;
        ClearUnusedNode(node);
        return -1;
    }
    if ((mesh->GetFlags() & (kMeshVertexDataChanged | kMeshIndexDataChanged)) != 0)
        mesh->UpdateGPUBuffers();
    MeshRenderData::Init(*renderData, *mesh, nullptr, 0, nullptr, nullptr);
    node.kindWords[kRenderNodeDataKindWord] = reinterpret_cast<uintptr_t>(renderData);
    node.kindWords[kRenderNodeCleanupKindWord] = reinterpret_cast<uintptr_t>(&ReleaseMeshRenderNode);
    node.block.customProperties = nullptr;
    node.materialCount = 0;
    return nodeIndex;
}

void PrepareDrawRenderer(CommandRun& run, uint8_t* bytes)
{
    RenderCommandDrawRenderer& record = RecordAt<RenderCommandDrawRenderer>(bytes);
    RenderNodeQueue& queue = *run.queue;
    const int nodeIndex = run.preparation->nextNode++;
    Renderer* renderer = ResolveAs<Renderer>(record.rendererID, g_RendererClassRecord);
    Material* material = ResolveAs<Material>(record.materialID, g_MaterialClassRecord);
    record.shader = nullptr;
    record.sharedMaterialData = nullptr;
    record.nodeIndex = -1;
    if (renderer != nullptr && material != nullptr)
    {
        record.shader = material->GetShaderOrErrorShader();
        record.sharedMaterialData = AcquireMaterialData(run.buffer, material);
        renderer->InvokeWillRenderCallbacks();
        const RenderNodeRequest request = {renderer, 0.0f, nodeIndex, &run.preparation->scratch};
        record.nodeIndex = FillRenderNodeFromRenderer(queue, request);
    }
    if (record.nodeIndex == -1)
        ClearUnusedNode(queue.GetNode(nodeIndex));
}

void PrepareDrawMesh(CommandRun& run, uint8_t* bytes)
{
    RenderCommandDrawMesh& record = RecordAt<RenderCommandDrawMesh>(bytes);
    record.nodeIndex = PrepareMeshNode(run, record.meshID, record.materialID, record.shader, record.sharedMaterialData);
}

void PrepareDrawMeshInstanced(CommandRun& run, uint8_t* bytes)
{
    RenderCommandDrawMeshInstanced& record = RecordAt<RenderCommandDrawMeshInstanced>(bytes);
    record.nodeIndex = PrepareMeshNode(run, record.meshID, record.materialID, record.shader, record.sharedMaterialData);
}

void PrepareDrawProcedural(CommandRun& run, uint8_t* bytes)
{
    RenderCommandDrawProcedural& record = RecordAt<RenderCommandDrawProcedural>(bytes);
    PrepareMaterial(run, record.materialID, record.shader, record.sharedMaterialData);
}

void PrepareSetRenderTarget(CommandRun&, uint8_t* bytes)
{
    RenderCommandSetRenderTarget& record = RecordAt<RenderCommandSetRenderTarget>(bytes);
    record.texture = ResolveAs<RenderTexture>(record.instanceID, g_RenderTextureClassRecord);
}

void PrepareSetRenderTargetMulti(CommandRun&, uint8_t* bytes)
{
    RenderCommandSetRenderTargetMulti& record = RecordAt<RenderCommandSetRenderTargetMulti>(bytes);
    for (int i = 0; i < kMaxCommandBufferColorTargets; ++i)
    {
        record.colorTextures[i] =
            i < record.colorCount ? ResolveAs<RenderTexture>(record.colorIDs[i], g_RenderTextureClassRecord) : nullptr;
    }
    record.depthTexture = ResolveAs<RenderTexture>(record.depthID, g_RenderTextureClassRecord);
}

void PrepareBlit(CommandRun& run, uint8_t* bytes)
{
    RenderCommandBlit& record = RecordAt<RenderCommandBlit>(bytes);
    record.source = ResolveAs<Texture>(record.sourceID, g_TextureClassRecord);
    if (record.source == nullptr && record.sourceType != kBuiltinTargetCurrentActive)
    {
        RenderTexture* resolved = nullptr;
        ResolveTarget(run.buffer, record.sourceType, record.sourceNameID, kPurposeBlitSource, resolved);
        record.source = resolved;
    }
    Material* material = ResolveAs<Material>(record.materialID, g_MaterialClassRecord);
    record.blitFlags = kBlitBindTarget;
    if (material != nullptr && record.source != nullptr && material->PropertySheetLookup(MainTexName()))
        record.blitFlags |= kBlitSetMainTexture;
    record.destination = ResolveAs<RenderTexture>(record.destinationID, g_RenderTextureClassRecord);
    record.sharedMaterialData = AcquireMaterialData(run.buffer, material);
    record.shader = material != nullptr ? material->GetShaderOrErrorShader() : nullptr;
}

void PrepareGetTemporaryRT(CommandRun& run, uint8_t* bytes)
{
    const RenderCommandGetTemporaryRT& record = RecordAt<const RenderCommandGetTemporaryRT>(bytes);
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    GfxDevice* device = GetGfxDevice();
    const int vrUsage = device != nullptr && device->GetStereoMode() == 1 ? 2 : 0;
    RenderTexture* texture = pool != nullptr ? pool->Get(record.width, record.height, record.depthFormat,
                                                         record.colorFormat, 0, record.readWrite, vrUsage,
                                                         record.antiAliasing)
                                             : nullptr;
    // A request the pool refuses (a sample count it has no textures for, a camera-relative size
    // without a camera) stays unresolved: the name is then reported missing.
    if (texture == nullptr)
        return;
    texture->SetFilterMode(record.filterMode);
    run.buffer.AddTemporary(record.nameID, texture);
}

void PrepareSetGlobalTexture(CommandRun&, uint8_t* bytes)
{
    RenderCommandSetGlobalTexture& record = RecordAt<RenderCommandSetGlobalTexture>(bytes);
    record.texture = ResolveAs<Texture>(record.textureID, g_TextureClassRecord);
}

void PrepareSetShadowSamplingMode(CommandRun&, uint8_t* bytes)
{
    RenderCommandSetShadowSamplingMode& record = RecordAt<RenderCommandSetShadowSamplingMode>(bytes);
    record.texture = ResolveAs<RenderTexture>(record.instanceID, g_RenderTextureClassRecord);
}

// --- Execution: draws ---

// Whether the command's node exists and its material was prepared.
bool HasPreparedNode(const CommandRun& run, int32_t nodeIndex, const SharedMaterialData* data)
{
    return nodeIndex >= 0 && nodeIndex < run.queue->GetNodeCount() && data != nullptr;
}

void ExecuteDrawRenderer(CommandRun& run, uint8_t* bytes)
{
    const RenderCommandDrawRenderer& record = RecordAt<const RenderCommandDrawRenderer>(bytes);
    if (!HasPreparedNode(run, record.nodeIndex, record.sharedMaterialData))
        return;
    RenderNodeQueue& queue = *run.queue;
    const RenderNode& node = queue.GetNode(record.nodeIndex);
    SetDeviceWorldMatrix(node.block.worldMatrix, static_cast<int>(node.block.transformType));
    int subMesh = record.subMeshIndex;
    const int subMeshCount = node.block.staticBatchSubMeshCount;
    if (subMeshCount != 0 && subMesh >= subMeshCount)
        subMesh = subMeshCount - 1;
    subMesh += node.block.staticBatchFirstSubMesh;
    const KeywordMerge keywords(run.context, record.sharedMaterialData);
    SubShader* subShader = ActiveSubShader(record.shader);
    int first = 0;
    int end = 0;
    if (!SelectPasses(subShader, record.shaderPass, 0, first, end))
        return;
    const uintptr_t draw = node.kindWords[kRenderNodeDrawKindWord];
    for (int pass = first; pass < end; ++pass)
    {
        const uint32_t* channels =
            ApplyCommandPass(run.context, record.shader, *subShader, record.sharedMaterialData, pass);
        if (channels != nullptr && draw != 0)
            reinterpret_cast<RenderNodeDrawFunction>(draw)(queue, record.nodeIndex, channels, subMesh);
    }
}

// The streams of the node's mesh for a submesh and the pass's channels; false when there are none.
bool MeshStreamsForDraw(const MeshRenderData& renderData, const uint32_t* channels, int32_t subMeshIndex,
                        MeshDrawBuffers& streams, DrawBuffersRange& range)
{
    range = {};
    range.topology = -1;
    return GetVertexStreamsForDraw(renderData, *channels, static_cast<uint32_t>(subMeshIndex), streams, range, false);
}

const MeshRenderData* NodeMeshData(const CommandRun& run, int32_t nodeIndex)
{
    const RenderNode& node = run.queue->GetNode(nodeIndex);
    return reinterpret_cast<const MeshRenderData*>(node.kindWords[kRenderNodeDataKindWord]);
}

void ExecuteDrawMesh(CommandRun& run, uint8_t* bytes)
{
    const RenderCommandDrawMesh& record = RecordAt<const RenderCommandDrawMesh>(bytes);
    const ShaderPropertySheet* block = PropertyBlockAt(run.buffer, record.propertyBlockIndex);
    // A negative submesh draws nothing.
    if (!HasPreparedNode(run, record.nodeIndex, record.sharedMaterialData) || record.subMeshIndex < 0)
        return;
    const MeshRenderData* renderData = NodeMeshData(run, record.nodeIndex);
    SetDeviceWorldMatrix(record.matrix, record.matrix.ClassifyScale(kScaleTolerance));
    const KeywordMerge keywords(run.context, record.sharedMaterialData);
    SubShader* subShader = ActiveSubShader(record.shader);
    int first = 0;
    int end = 0;
    if (!SelectPasses(subShader, record.shaderPass, 1, first, end))
        return;
    GfxDevice& device = *run.device;
    for (int pass = first; pass < end; ++pass)
    {
        const uint32_t* channels =
            ApplyCommandPass(run.context, record.shader, *subShader, record.sharedMaterialData, pass);
        if (channels == nullptr || renderData == nullptr)
            continue;
        if (block != nullptr)
            device.SetShaderPropertiesCopied(*block);
        MeshDrawBuffers streams;
        DrawBuffersRange range;
        if (MeshStreamsForDraw(*renderData, channels, record.subMeshIndex, streams, range))
            device.DrawBuffers(streams.indexBuffer, streams.streams, static_cast<int>(streams.streamCount), &range, 1,
                               streams.vertexDeclaration, channels);
    }
}

void DrawProceduralCommand(CommandRun& run, const RenderCommandDrawProcedural& record, RenderCommandKind kind)
{
    const ShaderPropertySheet* block = PropertyBlockAt(run.buffer, record.propertyBlockIndex);
    if (record.sharedMaterialData == nullptr)
        return;
    SetDeviceWorldMatrix(record.matrix, kTransformTypeNonUniform);
    const KeywordMerge keywords(run.context, record.sharedMaterialData);
    SubShader* subShader = ActiveSubShader(record.shader);
    int first = 0;
    int end = 0;
    if (!SelectPasses(subShader, record.shaderPass, kind, first, end))
        return;
    for (int pass = first; pass < end; ++pass)
    {
        if (ApplyCommandPass(run.context, record.shader, *subShader, record.sharedMaterialData, pass) == nullptr)
            continue;
        if (block != nullptr)
            run.device->SetShaderPropertiesCopied(*block);
        if (kind == kRenderCommandDrawProcedural)
            ::DrawProcedural(record.topology, record.countOrBuffer, record.instancesOrOffset);
        else
            ::DrawProceduralIndirect(record.topology, static_cast<ComputeBufferID>(record.countOrBuffer),
                                     static_cast<uint32_t>(record.instancesOrOffset));
    }
}

void ExecuteDrawProcedural(CommandRun& run, uint8_t* bytes)
{
    DrawProceduralCommand(run, RecordAt<const RenderCommandDrawProcedural>(bytes), kRenderCommandDrawProcedural);
}

void ExecuteDrawProceduralIndirect(CommandRun& run, uint8_t* bytes)
{
    DrawProceduralCommand(run, RecordAt<const RenderCommandDrawProcedural>(bytes), kRenderCommandDrawProceduralIndirect);
}

// One pass of an instanced draw: the instances travel in arrays the pass's programs declare, so a
// pass without them cannot be drawn instanced.
void DrawInstancedPass(CommandRun& run, const RenderCommandDrawMeshInstanced& record, SubShader& subShader, int pass,
                       const MeshRenderData* renderData, const ShaderPropertySheet* block)
{
    ShaderSubProgram* programs[kPassStageSlotCount] = {};
    const uint32_t* channels =
        ApplyCommandPass(run.context, record.shader, subShader, record.sharedMaterialData, pass, programs);
    if (channels == nullptr || renderData == nullptr || block == nullptr)
        return;
    MeshDrawBuffers streams;
    DrawBuffersRange range;
    if (!MeshStreamsForDraw(*renderData, channels, record.subMeshIndex, streams, range))
        return;
    const GpuProgramParameters* stages[kShaderStageCount] = {};
    for (int stage = 0; stage < kShaderStageCount && stage < kPassStageSlotCount; ++stage)
        stages[stage] = programs[stage] != nullptr ? &programs[stage]->GetParameters() : nullptr;
    InstancingLayout& instancing = run.execution->instancing;
    instancing.Build(stages);
    instancing.materialProperties = &record.sharedMaterialData->properties;
    if (instancing.maxInstanceCount == 0)
        return;
    instancing.DrawMeshInstanced(*block, streams.indexBuffer, streams.streams, static_cast<int>(streams.streamCount),
                                 streams.vertexDeclaration, range, channels);
}

void ExecuteDrawMeshInstanced(CommandRun& run, uint8_t* bytes)
{
    const RenderCommandDrawMeshInstanced& record = RecordAt<const RenderCommandDrawMeshInstanced>(bytes);
    const ShaderPropertySheet* block = PropertyBlockAt(run.buffer, record.propertyBlockIndex);
    if (!HasPreparedNode(run, record.nodeIndex, record.sharedMaterialData) || record.subMeshIndex < 0)
        return;
    SubShader* subShader = ActiveSubShader(record.shader);
    int first = 0;
    int end = 0;
    // Checked before the keywords change, so that a bad pass leaves them untouched.
    if (!SelectPasses(subShader, record.shaderPass, 4, first, end))
        return;
    const MeshRenderData* renderData = NodeMeshData(run, record.nodeIndex);
    const KeywordMerge keywords(run.context, record.sharedMaterialData);
    run.context.globalKeywords.Enable(kKeywordInstancingOn);
    for (int pass = first; pass < end; ++pass)
        DrawInstancedPass(run, record, *subShader, pass, renderData, block);
}

// --- Execution: targets, blits, clears, plug-ins ---

void ExecuteSetRenderTarget(CommandRun& run, uint8_t* bytes)
{
    const RenderCommandSetRenderTarget& record = RecordAt<const RenderCommandSetRenderTarget>(bytes);
    RenderTexture* target = record.texture;
    if (!ResolveTarget(run.buffer, record.type, record.nameID, kPurposeSetRenderTarget, target))
        return;
    RenderTexture::ActivateTarget(target, record.mipLevel, record.cubeFace, record.depthSlice, 0);
    run.execution->targetsChanged = true;
}

void ExecuteSetRenderTargetMulti(CommandRun& run, uint8_t* bytes)
{
    const RenderCommandSetRenderTargetMulti& record = RecordAt<const RenderCommandSetRenderTargetMulti>(bytes);
    GfxDevice& device = *run.device;
    // Locals, not the record: render jobs may run this command of one buffer at once.
    RenderTexture* colors[kMaxCommandBufferColorTargets] = {};
    RenderSurfaceBase* colorSurfaces[kMaxCommandBufferColorTargets] = {};
    const int count = record.colorCount < 1                                   ? 1
                      : record.colorCount > kMaxCommandBufferColorTargets ? kMaxCommandBufferColorTargets
                                                                             : record.colorCount;
    bool resolved = true;
    for (int i = 0; i < count; ++i)
    {
        colors[i] = record.colorTextures[i];
        resolved &= ResolveTarget(run.buffer, record.colorTypes[i], record.colorNameIDs[i], kPurposeColorBuffer, colors[i]);
        if (colors[i] != nullptr && !colors[i]->Create())
            colors[i] = nullptr;
        colorSurfaces[i] = colors[i] != nullptr ? colors[i]->GetColorSurfaceHandle() : device.GetBackBufferColorSurface();
    }
    RenderTexture* depth = record.depthTexture;
    resolved &= ResolveTarget(run.buffer, record.depthType, record.depthNameID, kPurposeDepthBuffer, depth);
    if (depth != nullptr && !depth->Create())
        depth = nullptr;
    RenderSurfaceBase* depthSurface = depth != nullptr ? depth->GetDepthSurfaceHandle() : device.GetBackBufferDepthSurface();
    if (!resolved)
        return;
    SetRenderTargets(count, colorSurfaces, depthSurface, colors[0], record.mipLevel, record.cubeFace, record.depthSlice, 0);
    run.execution->targetsChanged = true;
}

void ExecuteBlit(CommandRun& run, uint8_t* bytes)
{
    const RenderCommandBlit& record = RecordAt<const RenderCommandBlit>(bytes);
    Texture* source = record.source;
    if (source == nullptr && record.sourceType == kBuiltinTargetCurrentActive)
    {
        RenderTexture* active = nullptr;
        ResolveTarget(run.buffer, kBuiltinTargetCurrentActive, -1, kPurposeBlitSource, active);
        source = active;
    }
    RenderTexture* destination = record.destination;
    if (!ResolveTarget(run.buffer, record.destinationType, record.destinationNameID, kPurposeBlitDestination, destination))
        return;
    if (record.sharedMaterialData != nullptr)
    {
        const float scale[2] = {1.0f, 1.0f};
        const float offset[2] = {0.0f, 0.0f};
        BlitPasses(run.context, source, destination, record.sharedMaterialData, kUnknownMaterialName, record.shader,
                   record.pass, static_cast<int>(record.blitFlags), -1, scale, offset);
    }
    else
        Graphics::Blit(run.context, source, destination);
    run.execution->targetsChanged = true;
}

void ExecuteClearRenderTarget(CommandRun& run, uint8_t* bytes)
{
    const RenderCommandClearRenderTarget& record = RecordAt<const RenderCommandClearRenderTarget>(bytes);
    run.device->Clear(record.clearFlags, record.color, record.depth, static_cast<int>(record.stencil));
}

void ExecuteSetShadowSamplingMode(CommandRun& run, uint8_t* bytes)
{
    const RenderCommandSetShadowSamplingMode& record = RecordAt<const RenderCommandSetShadowSamplingMode>(bytes);
    RenderTexture* target = record.texture;
    if (!ResolveTarget(run.buffer, record.type, record.nameID, kPurposeShadowmap, target) || target == nullptr ||
        target->GetColorFormat() != kShadowMapColorFormat)
        return;
    run.execution->shadowModes.Remember(*target);
    target->SetShadowSamplingMode(record.mode);
    if (record.mode == 1)
        target->SetFilterMode(kFilterPoint);
}

void ExecuteIssuePluginEvent(CommandRun& run, uint8_t* bytes)
{
    const RenderCommandIssuePluginEvent& record = RecordAt<const RenderCommandIssuePluginEvent>(bytes);
    run.device->IssuePluginEventCallback(record.callback, record.eventId);
}

// --- Global state: shared by execution and the replay ---

void SetGlobalTemporary(CommandRun& run, uint8_t* bytes)
{
    const RenderCommandGetTemporaryRT& record = RecordAt<const RenderCommandGetTemporaryRT>(bytes);
    RenderTexture* texture = nullptr;
    if (ResolveTarget(run.buffer, kBuiltinTargetNone, record.nameID, kPurposeTemporary, texture))
        run.context.globalProperties.SetTexture(record.nameID, texture);
}

void SetGlobalFloatHandler(CommandRun& run, uint8_t* bytes)
{
    const RenderCommandSetGlobalFloat& record = RecordAt<const RenderCommandSetGlobalFloat>(bytes);
    run.context.globalProperties.SetFloat(record.nameID, record.value);
}

void SetGlobalVectorHandler(CommandRun& run, uint8_t* bytes)
{
    const RenderCommandSetGlobalVector& record = RecordAt<const RenderCommandSetGlobalVector>(bytes);
    if (run.device != nullptr)
        SetGlobalVectorCommand(*run.device, run.context, record);
    else
        run.context.globalProperties.SetVector(record.nameID, record.value);
}

void SetGlobalMatrixHandler(CommandRun& run, uint8_t* bytes)
{
    const RenderCommandSetGlobalMatrix& record = RecordAt<const RenderCommandSetGlobalMatrix>(bytes);
    if (run.device != nullptr && IsBuiltinMatrixName(record.nameID))
    {
        const uint32_t slot = BuiltinSlot(record.nameID);
        if (slot < kBuiltinMatrixCount)
            run.device->GetBuiltinMatrix(static_cast<int>(slot)) = record.value;
    }
    else
        run.context.globalProperties.SetMatrix(record.nameID, record.value.GetPtr());
}

void SetGlobalTextureHandler(CommandRun& run, uint8_t* bytes)
{
    SetGlobalTextureCommand(run.buffer, run.context, RecordAt<const RenderCommandSetGlobalTexture>(bytes));
}

void SetGlobalBufferHandler(CommandRun& run, uint8_t* bytes)
{
    const RenderCommandSetGlobalBuffer& record = RecordAt<const RenderCommandSetGlobalBuffer>(bytes);
    run.context.globalProperties.SetBuffer(record.nameID, record.bufferHandle);
}

template<RenderCommandKind Kind>
void SetGlobalArrayHandler(CommandRun& run, uint8_t* bytes)
{
    SetGlobalArray(run.context, Kind, bytes);
}

// --- The replay's targets: resolved for their warnings, nothing bound ---

void ReplaySetRenderTarget(CommandRun& run, uint8_t* bytes)
{
    const RenderCommandSetRenderTarget& record = RecordAt<const RenderCommandSetRenderTarget>(bytes);
    RenderTexture* target = ResolveAs<RenderTexture>(record.instanceID, g_RenderTextureClassRecord);
    ResolveTarget(run.buffer, record.type, record.nameID, kPurposeSetRenderTarget, target);
}

void ReplaySetRenderTargetMulti(CommandRun& run, uint8_t* bytes)
{
    const RenderCommandSetRenderTargetMulti& record = RecordAt<const RenderCommandSetRenderTargetMulti>(bytes);
    if (record.colorCount < 1)
        return;
    RenderTexture* target = record.colorTextures[0];
    ResolveTarget(run.buffer, record.colorTypes[0], record.colorNameIDs[0], kPurposeColorBuffer, target);
}

// --- The table ---

struct CommandHandlers
{
    RenderCommandKind kind;
    CommandHandler prepare;
    CommandHandler execute;
    CommandHandler replay;
};

// Per command kind, in the kinds' order: what preparation, execution and the global-state replay do
// with it (null: nothing).
constexpr CommandHandlers kCommandHandlers[kRenderCommandCount] = {
    {kRenderCommandDrawRenderer, &PrepareDrawRenderer, &ExecuteDrawRenderer, nullptr},
    {kRenderCommandDrawMesh, &PrepareDrawMesh, &ExecuteDrawMesh, nullptr},
    {kRenderCommandDrawProcedural, &PrepareDrawProcedural, &ExecuteDrawProcedural, nullptr},
    {kRenderCommandDrawProceduralIndirect, &PrepareDrawProcedural, &ExecuteDrawProceduralIndirect, nullptr},
    {kRenderCommandDrawMeshInstanced, &PrepareDrawMeshInstanced, &ExecuteDrawMeshInstanced, nullptr},
    {kRenderCommandSetRenderTarget, &PrepareSetRenderTarget, &ExecuteSetRenderTarget, &ReplaySetRenderTarget},
    {kRenderCommandSetRenderTargetMulti, &PrepareSetRenderTargetMulti, &ExecuteSetRenderTargetMulti,
     &ReplaySetRenderTargetMulti},
    {kRenderCommandBlit, &PrepareBlit, &ExecuteBlit, nullptr},
    {kRenderCommandClearRenderTarget, nullptr, &ExecuteClearRenderTarget, nullptr},
    {kRenderCommandGetTemporaryRT, &PrepareGetTemporaryRT, &SetGlobalTemporary, &SetGlobalTemporary},
    {kRenderCommandReleaseTemporaryRT, nullptr, nullptr, nullptr},
    {kRenderCommandSetGlobalFloat, nullptr, &SetGlobalFloatHandler, &SetGlobalFloatHandler},
    {kRenderCommandSetGlobalVector, nullptr, &SetGlobalVectorHandler, &SetGlobalVectorHandler},
    {kRenderCommandSetGlobalMatrix, nullptr, &SetGlobalMatrixHandler, &SetGlobalMatrixHandler},
    {kRenderCommandSetGlobalTexture, &PrepareSetGlobalTexture, &SetGlobalTextureHandler, &SetGlobalTextureHandler},
    {kRenderCommandSetGlobalBuffer, nullptr, &SetGlobalBufferHandler, &SetGlobalBufferHandler},
    {kRenderCommandSetGlobalFloatArray, nullptr, &SetGlobalArrayHandler<kRenderCommandSetGlobalFloatArray>,
     &SetGlobalArrayHandler<kRenderCommandSetGlobalFloatArray>},
    {kRenderCommandSetGlobalVectorArray, nullptr, &SetGlobalArrayHandler<kRenderCommandSetGlobalVectorArray>,
     &SetGlobalArrayHandler<kRenderCommandSetGlobalVectorArray>},
    {kRenderCommandSetGlobalMatrixArray, nullptr, &SetGlobalArrayHandler<kRenderCommandSetGlobalMatrixArray>,
     &SetGlobalArrayHandler<kRenderCommandSetGlobalMatrixArray>},
    {kRenderCommandSetShadowSamplingMode, &PrepareSetShadowSamplingMode, &ExecuteSetShadowSamplingMode, nullptr},
    {kRenderCommandIssuePluginEvent, nullptr, &ExecuteIssuePluginEvent, nullptr},
};

constexpr bool HandlersFollowTheKinds()
{
    for (int kind = 0; kind < kRenderCommandCount; ++kind)
    {
        if (kCommandHandlers[kind].kind != kind)
            return false;
    }
    return true;
}
static_assert(HandlersFollowTheKinds(), "the handler table is indexed by command kind");
} // namespace

// --- The passes ---

void PrepareCommandBuffer(RenderingCommandBuffer& buffer, ShaderPassContext& context, RenderNodeQueue& queue)
{
    if (buffer.GetSizeInBytes() == 0)
        return;
    RenderManager* cameras = GetCameraManager();
    Camera* camera = cameras != nullptr ? cameras->GetCurrentCamera() : nullptr;
    for (int type = 0; type < kBuiltinTargetCount; ++type)
        buffer.SetBuiltinTarget(type, camera != nullptr ? camera->GetBuiltinTarget(type) : nullptr);
    // Only global values and clears: nothing in the stream names an object or a target.
    if (!buffer.NeedsPreparation())
        return;

    const int firstNode = queue.GetNodeCount();
    const uint32_t nodeCount = buffer.GetRenderNodeCount();
    queue.ReserveNodes(static_cast<size_t>(firstNode) + nodeCount);
    for (uint32_t i = 0; i < nodeCount; ++i)
        queue.AddNode();
    PageBlockWriter& scratch = queue.GetScratch();
    if (nodeCount != 0)
        scratch.PageAllocatorBeginBlock(&queue.GetPageAllocator());

    PreparationState preparation{scratch, firstNode};
    CommandRun run{buffer, context, &queue, nullptr, &preparation, nullptr};
    WalkStream(buffer.GetWritableStreamData(), buffer.GetSizeInBytes(), buffer.GetName().c_str(),
               [&](RenderCommandKind kind, uint8_t* bytes) {
                   if (CommandHandler prepare = kCommandHandlers[kind].prepare)
                       prepare(run, bytes);
               });
}

void ExecuteCommandBuffer(RenderingCommandBuffer& buffer, ShaderPassContext& context, RenderNodeQueue& queue)
{
    GfxDevice* device = GetGfxDevice();
    if (buffer.GetSizeInBytes() == 0 || device == nullptr)
        return;
    DeviceMatrixState savedMatrices;
    SaveDeviceMatrices(savedMatrices, *device);
    SavedTargets savedTargets;
    savedTargets.Save(*device);
    const uint8_t savedStencil = context.stencilStateEnabled;
    context.stencilStateEnabled = 1;
    ExecutionState execution;
    CommandRun run{buffer, context, &queue, device, nullptr, &execution};

    // Runs of global vectors, the commonest command, are taken in one loop without the dispatch.
    WalkStreamRuns(buffer.GetWritableStreamData(), buffer.GetSizeInBytes(), buffer.GetName().c_str(),
                   [&](RenderCommandKind kind, uint8_t* first, size_t count, size_t step) {
                       if (kind == kRenderCommandSetGlobalVector)
                       {
                           for (size_t i = 0; i < count; ++i)
                           {
                               const uint8_t* bytes = first + i * step;
                               SetGlobalVectorCommand(*device, context,
                                                      *reinterpret_cast<const RenderCommandSetGlobalVector*>(bytes));
                           }
                           return;
                       }
                       const CommandHandler execute = kCommandHandlers[kind].execute;
                       if (execute == nullptr)
                           return;
                       for (size_t i = 0; i < count; ++i)
                           execute(run, first + i * step);
                   });

    execution.shadowModes.Restore();
    if (execution.targetsChanged)
        savedTargets.Restore();
    context.stencilStateEnabled = savedStencil;
    RestoreDeviceMatrices(savedMatrices);
}

void ExecuteCommandBufferGlobalState(RenderingCommandBuffer& buffer, ShaderPassContext& context, RenderTexture*)
{
    if (buffer.GetSizeInBytes() == 0 || !buffer.HasGlobalState())
        return;
    CommandRun run{buffer, context, nullptr, nullptr, nullptr, nullptr};
    WalkStream(buffer.GetWritableStreamData(), buffer.GetSizeInBytes(), buffer.GetName().c_str(),
               [&](RenderCommandKind kind, uint8_t* bytes) {
                   if (CommandHandler replay = kCommandHandlers[kind].replay)
                       replay(run, bytes);
               });
}

void PrepareCommandBufferEvent(CommandBufferEventLists& lists, int event, ShaderPassContext& context,
                               RenderNodeQueue& queue)
{
    if (const CommandBufferEventLists::List* list = lists.GetList(event))
        for (RenderingCommandBuffer* buffer : *list)
            PrepareCommandBuffer(*buffer, context, queue);
}

void ExecuteCommandBufferEvent(CommandBufferEventLists& lists, int event, ShaderPassContext& context,
                               RenderNodeQueue& queue)
{
    if (const CommandBufferEventLists::List* list = lists.GetList(event))
        for (RenderingCommandBuffer* buffer : *list)
            ExecuteCommandBuffer(*buffer, context, queue);
}

void ExecuteCommandBufferEventGlobalState(CommandBufferEventLists& lists, int event, ShaderPassContext& context,
                                          RenderTexture* target)
{
    if (const CommandBufferEventLists::List* list = lists.GetList(event))
        for (RenderingCommandBuffer* buffer : *list)
            ExecuteCommandBufferGlobalState(*buffer, context, target);
}
