// Running a recorded command buffer: preparation resolves what the stream names and fills render
// nodes, execution interprets the stream against the device and the pass context, the global-state
// replay applies only what sets global shader properties, and the release gives back what a run
// took.
#include "Runtime/Camera/Rendering/RenderingCommandBuffer.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/Rendering/Blit.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Camera/Rendering/DrawUtilities.h"
#include "Runtime/Camera/Rendering/MeshDrawing.h"
#include "Runtime/Camera/Rendering/RenderLoops/RenderNodeQueue.h"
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
    if (buffer.ResolveTarget(record.type, record.targetNameID, kPurposeGlobalTexture, target))
        context.globalProperties.SetTexture(record.nameID, target);
}
} // namespace

// --- Targets and material data ---

bool RenderingCommandBuffer::ResolveTarget(int type, int nameID, const char* purpose, RenderTexture*& target) const
{
    if (type == kBuiltinTargetCurrentActive)
    {
        target = RenderTexture::GetActive(0);
        return true;
    }
    char message[512];
    if (type >= kBuiltinTargetCameraTarget && type < kBuiltinTargetCount)
    {
        target = m_BuiltinTargets[type];
        if (target != nullptr || type == kBuiltinTargetCameraTarget)
            return true;
        snprintf(message, sizeof(message), kBuiltinNotFoundMessage, type, m_Name.c_str(), purpose);
        LogMessageOnce(message, kLogOnceWarning, 0);
        return false;
    }
    if (nameID == -1)
        return true;
    // The latest entry of the name wins: a name obtained again in the same render names the newer
    // texture, and every one stays in use until the release.
    target = nullptr;
    for (size_t i = m_Temporaries.size(); i-- > 0;)
    {
        if (m_Temporaries[i].nameID == nameID)
        {
            target = m_Temporaries[i].texture;
            break;
        }
    }
    if (target != nullptr)
        return true;
    FastPropertyName name;
    name.index = nameID;
    snprintf(message, sizeof(message), kTemporaryNotFoundMessage, name.GetName(), m_Name.c_str(), purpose);
    LogMessageOnce(message, kLogOnceWarning, 0);
    return false;
}

SharedMaterialData* RenderingCommandBuffer::AcquireMaterialData(Material* material)
{
    if (material == nullptr)
        return nullptr;
    SharedMaterialData* data = material->AcquireSharedMaterialData();
    if (data != nullptr)
        m_AcquiredMaterialData.push_back(data);
    return data;
}

// --- Prepare ---

void RenderingCommandBuffer::Prepare(ShaderPassContext&, RenderNodeQueue& queue)
{
    if (m_Stream.GetSize() == 0)
        return;
    RenderManager* cameras = GetCameraManager();
    Camera* camera = cameras != nullptr ? cameras->GetCurrentCamera() : nullptr;
    for (int type = 0; type < kBuiltinTargetCount; ++type)
        m_BuiltinTargets[type] = camera != nullptr ? camera->GetBuiltinTarget(type) : nullptr;
    // Only global values and clears: nothing in the stream names an object or a target.
    if (!m_NeedsPreparation)
        return;

    int nextNode = queue.GetNodeCount();
    queue.ReserveNodes(static_cast<size_t>(nextNode) + m_RenderNodeCount);
    for (uint32_t i = 0; i < m_RenderNodeCount; ++i)
        queue.AddNode();
    PageBlockWriter& scratch = queue.GetScratch();
    if (m_RenderNodeCount != 0)
        scratch.PageAllocatorBeginBlock(&queue.GetPageAllocator());

    // Resolves a material: its shader and shared data into the record's fields.
    auto prepareMaterial = [this](int32_t materialID, Shader*& shader, SharedMaterialData*& data) -> Material* {
        Material* material = ResolveAs<Material>(materialID, g_MaterialClassRecord);
        shader = material != nullptr ? material->GetShaderOrErrorShader() : nullptr;
        data = AcquireMaterialData(material);
        if (data == nullptr)
            shader = nullptr;
        return material;
    };
    // A mesh node: render data from the page block, released with the queue.
    auto prepareMeshNode = [&](int nodeIndex, int32_t meshID, int32_t materialID, Shader*& shader,
                               SharedMaterialData*& data) -> int32_t {
        RenderNode& node = queue.GetNode(nodeIndex);
        Mesh* mesh = ResolveAs<Mesh>(meshID, g_MeshClassRecord);
        Material* material = mesh != nullptr ? prepareMaterial(materialID, shader, data) : nullptr;
        MeshRenderData* renderData =
            material != nullptr && data != nullptr
                ? static_cast<MeshRenderData*>(AllocateFromPageBlock(scratch, sizeof(MeshRenderData)))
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
    };

    WalkStream(m_Stream.GetData(), m_Stream.GetSize(), m_Name.c_str(), [&](RenderCommandKind kind, uint8_t* bytes) {
        switch (kind)
        {
            case kRenderCommandDrawRenderer:
            {
                RenderCommandDrawRenderer& record = *reinterpret_cast<RenderCommandDrawRenderer*>(bytes);
                const int nodeIndex = nextNode++;
                Renderer* renderer = ResolveAs<Renderer>(record.rendererID, g_RendererClassRecord);
                Material* material = ResolveAs<Material>(record.materialID, g_MaterialClassRecord);
                record.shader = nullptr;
                record.sharedMaterialData = nullptr;
                record.nodeIndex = -1;
                if (renderer != nullptr && material != nullptr)
                {
                    record.shader = material->GetShaderOrErrorShader();
                    record.sharedMaterialData = AcquireMaterialData(material);
                    renderer->InvokeWillRenderCallbacks();
                    const RenderNodeRequest request = {renderer, 0.0f, nodeIndex, &scratch};
                    record.nodeIndex = FillRenderNodeFromRenderer(queue, request);
                }
                if (record.nodeIndex == -1)
                    ClearUnusedNode(queue.GetNode(nodeIndex));
                break;
            }
            case kRenderCommandDrawMesh:
            {
                RenderCommandDrawMesh& record = *reinterpret_cast<RenderCommandDrawMesh*>(bytes);
                record.shader = nullptr;
                record.sharedMaterialData = nullptr;
                record.nodeIndex = prepareMeshNode(nextNode++, record.meshID, record.materialID, record.shader,
                                                   record.sharedMaterialData);
                break;
            }
            case kRenderCommandDrawMeshInstanced:
            {
                RenderCommandDrawMeshInstanced& record = *reinterpret_cast<RenderCommandDrawMeshInstanced*>(bytes);
                record.shader = nullptr;
                record.sharedMaterialData = nullptr;
                record.nodeIndex = prepareMeshNode(nextNode++, record.meshID, record.materialID, record.shader,
                                                   record.sharedMaterialData);
                break;
            }
            case kRenderCommandDrawProcedural:
            case kRenderCommandDrawProceduralIndirect:
            {
                RenderCommandDrawProcedural& record = *reinterpret_cast<RenderCommandDrawProcedural*>(bytes);
                prepareMaterial(record.materialID, record.shader, record.sharedMaterialData);
                break;
            }
            case kRenderCommandSetRenderTarget:
            {
                RenderCommandSetRenderTarget& record = *reinterpret_cast<RenderCommandSetRenderTarget*>(bytes);
                record.texture = ResolveAs<RenderTexture>(record.instanceID, g_RenderTextureClassRecord);
                break;
            }
            case kRenderCommandSetRenderTargetMulti:
            {
                RenderCommandSetRenderTargetMulti& record =
                    *reinterpret_cast<RenderCommandSetRenderTargetMulti*>(bytes);
                for (int i = 0; i < kMaxCommandBufferColorTargets; ++i)
                {
                    record.colorTextures[i] = i < record.colorCount ? ResolveAs<RenderTexture>(
                                                                          record.colorIDs[i], g_RenderTextureClassRecord)
                                                                    : nullptr;
                }
                record.depthTexture = ResolveAs<RenderTexture>(record.depthID, g_RenderTextureClassRecord);
                break;
            }
            case kRenderCommandBlit:
            {
                RenderCommandBlit& record = *reinterpret_cast<RenderCommandBlit*>(bytes);
                record.source = ResolveAs<Texture>(record.sourceID, g_TextureClassRecord);
                if (record.source == nullptr && record.sourceType != kBuiltinTargetCurrentActive)
                {
                    RenderTexture* resolved = nullptr;
                    ResolveTarget(record.sourceType, record.sourceNameID, kPurposeBlitSource, resolved);
                    record.source = resolved;
                }
                Material* material = ResolveAs<Material>(record.materialID, g_MaterialClassRecord);
                record.blitFlags = kBlitBindTarget;
                if (material != nullptr && record.source != nullptr && material->PropertySheetLookup(MainTexName()))
                    record.blitFlags |= kBlitSetMainTexture;
                record.destination = ResolveAs<RenderTexture>(record.destinationID, g_RenderTextureClassRecord);
                record.sharedMaterialData = AcquireMaterialData(material);
                record.shader = material != nullptr ? material->GetShaderOrErrorShader() : nullptr;
                break;
            }
            case kRenderCommandGetTemporaryRT:
            {
                const RenderCommandGetTemporaryRT& record = *reinterpret_cast<RenderCommandGetTemporaryRT*>(bytes);
                TempRenderTexturePool* pool = GetTempRenderTexturePool();
                GfxDevice* device = GetGfxDevice();
                const int vrUsage = device != nullptr && device->GetStereoMode() == 1 ? 2 : 0;
                RenderTexture* texture =
                    pool != nullptr ? pool->Get(record.width, record.height, record.depthFormat, record.colorFormat, 0,
                                                record.readWrite, vrUsage, record.antiAliasing)
                                    : nullptr;
                // A request the pool refuses (a sample count it has no textures for, a camera-relative
                // size without a camera) stays unresolved: the name is then reported missing.
                if (texture == nullptr)
                    break;
                texture->SetFilterMode(record.filterMode);
                m_Temporaries.push_back(Temporary{record.nameID, texture});
                break;
            }
            case kRenderCommandSetGlobalTexture:
            {
                RenderCommandSetGlobalTexture& record = *reinterpret_cast<RenderCommandSetGlobalTexture*>(bytes);
                record.texture = ResolveAs<Texture>(record.textureID, g_TextureClassRecord);
                break;
            }
            case kRenderCommandSetShadowSamplingMode:
            {
                RenderCommandSetShadowSamplingMode& record =
                    *reinterpret_cast<RenderCommandSetShadowSamplingMode*>(bytes);
                record.texture = ResolveAs<RenderTexture>(record.instanceID, g_RenderTextureClassRecord);
                break;
            }
            default:
                break;
        }
    });
}

// --- Execute ---

void RenderingCommandBuffer::Execute(ShaderPassContext& context, RenderNodeQueue& queue)
{
    GfxDevice* device = GetGfxDevice();
    if (m_Stream.GetSize() == 0 || device == nullptr)
        return;
    DeviceMatrixState savedMatrices;
    SaveDeviceMatrices(savedMatrices, *device);
    SavedTargets savedTargets;
    savedTargets.Save(*device);
    const uint8_t savedStencil = context.stencilStateEnabled;
    context.stencilStateEnabled = 1;
    bool targetsChanged = false;
    ShadowModeChanges shadowModes;
    InstancingLayout instancing;

    auto propertyBlockAt = [this](int32_t index) -> const ShaderPropertySheet* {
        return index >= 0 && static_cast<size_t>(index) < m_PropertyBlocks.size() ? m_PropertyBlocks[index] : nullptr;
    };

    auto executeCommand = [&](RenderCommandKind kind, uint8_t* bytes) {
        switch (kind)
        {
            case kRenderCommandDrawRenderer:
            {
                const RenderCommandDrawRenderer& record = *reinterpret_cast<const RenderCommandDrawRenderer*>(bytes);
                if (record.nodeIndex < 0 || record.nodeIndex >= queue.GetNodeCount() ||
                    record.sharedMaterialData == nullptr)
                    break;
                const RenderNode& node = queue.GetNode(record.nodeIndex);
                SetDeviceWorldMatrix(node.block.worldMatrix, static_cast<int>(node.block.transformType));
                int subMesh = record.subMeshIndex;
                const int subMeshCount = node.block.staticBatchSubMeshCount;
                if (subMeshCount != 0 && subMesh >= subMeshCount)
                    subMesh = subMeshCount - 1;
                subMesh += node.block.staticBatchFirstSubMesh;
                const KeywordMerge keywords(context, record.sharedMaterialData);
                SubShader* subShader = ActiveSubShader(record.shader);
                int first = 0;
                int end = 0;
                if (!SelectPasses(subShader, record.shaderPass, 0, first, end))
                    break;
                const uintptr_t draw = node.kindWords[kRenderNodeDrawKindWord];
                for (int pass = first; pass < end; ++pass)
                {
                    const uint32_t* channels =
                        ApplyCommandPass(context, record.shader, *subShader, record.sharedMaterialData, pass);
                    if (channels != nullptr && draw != 0)
                        reinterpret_cast<RenderNodeDrawFunction>(draw)(queue, record.nodeIndex, channels, subMesh);
                }
                break;
            }
            case kRenderCommandDrawMesh:
            {
                const RenderCommandDrawMesh& record = *reinterpret_cast<const RenderCommandDrawMesh*>(bytes);
                const ShaderPropertySheet* block = propertyBlockAt(record.propertyBlockIndex);
                if (record.nodeIndex < 0 || record.nodeIndex >= queue.GetNodeCount() ||
                    record.sharedMaterialData == nullptr)
                    break;
                // A negative submesh draws nothing.
                if (record.subMeshIndex < 0)
                    break;
                const RenderNode& node = queue.GetNode(record.nodeIndex);
                const MeshRenderData* renderData =
                    reinterpret_cast<const MeshRenderData*>(node.kindWords[kRenderNodeDataKindWord]);
                SetDeviceWorldMatrix(record.matrix, record.matrix.ClassifyScale(kScaleTolerance));
                const KeywordMerge keywords(context, record.sharedMaterialData);
                SubShader* subShader = ActiveSubShader(record.shader);
                int first = 0;
                int end = 0;
                if (!SelectPasses(subShader, record.shaderPass, 1, first, end))
                    break;
                for (int pass = first; pass < end; ++pass)
                {
                    const uint32_t* channels =
                        ApplyCommandPass(context, record.shader, *subShader, record.sharedMaterialData, pass);
                    if (channels == nullptr || renderData == nullptr)
                        continue;
                    if (block != nullptr)
                        device->SetShaderPropertiesCopied(*block);
                    MeshDrawBuffers streams;
                    DrawBuffersRange range = {};
                    range.topology = -1;
                    if (GetVertexStreamsForDraw(*renderData, *channels, static_cast<uint32_t>(record.subMeshIndex),
                                                streams, range, false))
                        device->DrawBuffers(streams.indexBuffer, streams.streams,
                                            static_cast<int>(streams.streamCount), &range, 1,
                                            streams.vertexDeclaration, channels);
                }
                break;
            }
            case kRenderCommandDrawProcedural:
            case kRenderCommandDrawProceduralIndirect:
            {
                const RenderCommandDrawProcedural& record =
                    *reinterpret_cast<const RenderCommandDrawProcedural*>(bytes);
                const ShaderPropertySheet* block = propertyBlockAt(record.propertyBlockIndex);
                if (record.sharedMaterialData == nullptr)
                    break;
                SetDeviceWorldMatrix(record.matrix, kTransformTypeNonUniform);
                const KeywordMerge keywords(context, record.sharedMaterialData);
                SubShader* subShader = ActiveSubShader(record.shader);
                int first = 0;
                int end = 0;
                if (!SelectPasses(subShader, record.shaderPass, kind, first, end))
                    break;
                for (int pass = first; pass < end; ++pass)
                {
                    if (ApplyCommandPass(context, record.shader, *subShader, record.sharedMaterialData, pass) == nullptr)
                        continue;
                    if (block != nullptr)
                        device->SetShaderPropertiesCopied(*block);
                    if (kind == kRenderCommandDrawProcedural)
                        ::DrawProcedural(record.topology, record.countOrBuffer, record.instancesOrOffset);
                    else
                        ::DrawProceduralIndirect(record.topology, static_cast<ComputeBufferID>(record.countOrBuffer),
                                                 static_cast<uint32_t>(record.instancesOrOffset));
                }
                break;
            }
            case kRenderCommandDrawMeshInstanced:
            {
                const RenderCommandDrawMeshInstanced& record =
                    *reinterpret_cast<const RenderCommandDrawMeshInstanced*>(bytes);
                const ShaderPropertySheet* block = propertyBlockAt(record.propertyBlockIndex);
                if (record.nodeIndex < 0 || record.nodeIndex >= queue.GetNodeCount() ||
                    record.sharedMaterialData == nullptr || record.subMeshIndex < 0)
                    break;
                SubShader* subShader = ActiveSubShader(record.shader);
                int first = 0;
                int end = 0;
                // Checked before the keywords change, so that a bad pass leaves them untouched.
                if (!SelectPasses(subShader, record.shaderPass, 4, first, end))
                    break;
                const RenderNode& node = queue.GetNode(record.nodeIndex);
                const MeshRenderData* renderData =
                    reinterpret_cast<const MeshRenderData*>(node.kindWords[kRenderNodeDataKindWord]);
                const KeywordMerge keywords(context, record.sharedMaterialData);
                context.globalKeywords.Enable(kKeywordInstancingOn);
                for (int pass = first; pass < end; ++pass)
                {
                    ShaderSubProgram* programs[kPassStageSlotCount] = {};
                    const uint32_t* channels = ApplyCommandPass(context, record.shader, *subShader,
                                                                record.sharedMaterialData, pass, programs);
                    if (channels == nullptr || renderData == nullptr || block == nullptr)
                        continue;
                    MeshDrawBuffers streams;
                    DrawBuffersRange range = {};
                    range.topology = -1;
                    if (!GetVertexStreamsForDraw(*renderData, *channels, static_cast<uint32_t>(record.subMeshIndex),
                                                 streams, range, false))
                        continue;
                    // The instances travel in arrays the pass's programs declare; a pass without them
                    // cannot be drawn instanced.
                    const GpuProgramParameters* stages[kShaderStageCount] = {};
                    for (int stage = 0; stage < kShaderStageCount && stage < kPassStageSlotCount; ++stage)
                        stages[stage] = programs[stage] != nullptr ? &programs[stage]->GetParameters() : nullptr;
                    instancing.Build(stages);
                    instancing.materialProperties = &record.sharedMaterialData->properties;
                    if (instancing.maxInstanceCount == 0)
                        continue;
                    instancing.DrawMeshInstanced(*block, streams.indexBuffer, streams.streams,
                                                 static_cast<int>(streams.streamCount), streams.vertexDeclaration,
                                                 range, channels);
                }
                break;
            }
            case kRenderCommandSetRenderTarget:
            {
                const RenderCommandSetRenderTarget& record =
                    *reinterpret_cast<const RenderCommandSetRenderTarget*>(bytes);
                RenderTexture* target = record.texture;
                if (!ResolveTarget(record.type, record.nameID, kPurposeSetRenderTarget, target))
                    break;
                RenderTexture::ActivateTarget(target, record.mipLevel, record.cubeFace, record.depthSlice, 0);
                targetsChanged = true;
                break;
            }
            case kRenderCommandSetRenderTargetMulti:
            {
                const RenderCommandSetRenderTargetMulti& record =
                    *reinterpret_cast<const RenderCommandSetRenderTargetMulti*>(bytes);
                // Locals, not the record: render jobs may run this command of one buffer at once.
                RenderTexture* colors[kMaxCommandBufferColorTargets] = {};
                RenderSurfaceBase* colorSurfaces[kMaxCommandBufferColorTargets] = {};
                const int count = record.colorCount < 1 ? 1
                                  : record.colorCount > kMaxCommandBufferColorTargets ? kMaxCommandBufferColorTargets
                                                                                       : record.colorCount;
                bool resolved = true;
                for (int i = 0; i < count; ++i)
                {
                    colors[i] = record.colorTextures[i];
                    resolved &= ResolveTarget(record.colorTypes[i], record.colorNameIDs[i], kPurposeColorBuffer,
                                              colors[i]);
                    if (colors[i] != nullptr && !colors[i]->Create())
                        colors[i] = nullptr;
                    colorSurfaces[i] =
                        colors[i] != nullptr ? colors[i]->GetColorSurfaceHandle() : device->GetBackBufferColorSurface();
                }
                RenderTexture* depth = record.depthTexture;
                resolved &= ResolveTarget(record.depthType, record.depthNameID, kPurposeDepthBuffer, depth);
                if (depth != nullptr && !depth->Create())
                    depth = nullptr;
                RenderSurfaceBase* depthSurface =
                    depth != nullptr ? depth->GetDepthSurfaceHandle() : device->GetBackBufferDepthSurface();
                if (!resolved)
                    break;
                SetRenderTargets(count, colorSurfaces, depthSurface, colors[0], record.mipLevel, record.cubeFace,
                                 record.depthSlice, 0);
                targetsChanged = true;
                break;
            }
            case kRenderCommandBlit:
            {
                const RenderCommandBlit& record = *reinterpret_cast<const RenderCommandBlit*>(bytes);
                Texture* source = record.source;
                if (source == nullptr && record.sourceType == kBuiltinTargetCurrentActive)
                {
                    RenderTexture* active = nullptr;
                    ResolveTarget(kBuiltinTargetCurrentActive, -1, kPurposeBlitSource, active);
                    source = active;
                }
                RenderTexture* destination = record.destination;
                if (!ResolveTarget(record.destinationType, record.destinationNameID, kPurposeBlitDestination,
                                   destination))
                    break;
                if (record.sharedMaterialData != nullptr)
                {
                    const float scale[2] = {1.0f, 1.0f};
                    const float offset[2] = {0.0f, 0.0f};
                    BlitPasses(context, source, destination, record.sharedMaterialData, kUnknownMaterialName,
                               record.shader, record.pass, static_cast<int>(record.blitFlags), -1, scale, offset);
                }
                else
                    Graphics::Blit(context, source, destination);
                targetsChanged = true;
                break;
            }
            case kRenderCommandClearRenderTarget:
            {
                const RenderCommandClearRenderTarget& record =
                    *reinterpret_cast<const RenderCommandClearRenderTarget*>(bytes);
                device->Clear(record.clearFlags, record.color, record.depth, static_cast<int>(record.stencil));
                break;
            }
            case kRenderCommandGetTemporaryRT:
            {
                const RenderCommandGetTemporaryRT& record =
                    *reinterpret_cast<const RenderCommandGetTemporaryRT*>(bytes);
                RenderTexture* texture = nullptr;
                if (ResolveTarget(kBuiltinTargetNone, record.nameID, kPurposeTemporary, texture))
                    context.globalProperties.SetTexture(record.nameID, texture);
                break;
            }
            case kRenderCommandSetGlobalFloat:
            {
                const RenderCommandSetGlobalFloat& record = *reinterpret_cast<const RenderCommandSetGlobalFloat*>(bytes);
                context.globalProperties.SetFloat(record.nameID, record.value);
                break;
            }
            case kRenderCommandSetGlobalVector:
                SetGlobalVectorCommand(*device, context, *reinterpret_cast<const RenderCommandSetGlobalVector*>(bytes));
                break;
            case kRenderCommandSetGlobalMatrix:
            {
                const RenderCommandSetGlobalMatrix& record =
                    *reinterpret_cast<const RenderCommandSetGlobalMatrix*>(bytes);
                if (IsBuiltinMatrixName(record.nameID))
                {
                    const uint32_t slot = BuiltinSlot(record.nameID);
                    if (slot < kBuiltinMatrixCount)
                        device->GetBuiltinMatrix(static_cast<int>(slot)) = record.value;
                }
                else
                    context.globalProperties.SetMatrix(record.nameID, record.value.GetPtr());
                break;
            }
            case kRenderCommandSetGlobalTexture:
                SetGlobalTextureCommand(*this, context, *reinterpret_cast<const RenderCommandSetGlobalTexture*>(bytes));
                break;
            case kRenderCommandSetGlobalBuffer:
            {
                const RenderCommandSetGlobalBuffer& record = *reinterpret_cast<const RenderCommandSetGlobalBuffer*>(bytes);
                context.globalProperties.SetBuffer(record.nameID, record.bufferHandle);
                break;
            }
            case kRenderCommandSetGlobalFloatArray:
            case kRenderCommandSetGlobalVectorArray:
            case kRenderCommandSetGlobalMatrixArray:
                SetGlobalArray(context, kind, bytes);
                break;
            case kRenderCommandSetShadowSamplingMode:
            {
                const RenderCommandSetShadowSamplingMode& record =
                    *reinterpret_cast<const RenderCommandSetShadowSamplingMode*>(bytes);
                RenderTexture* target = record.texture;
                if (!ResolveTarget(record.type, record.nameID, kPurposeShadowmap, target) || target == nullptr ||
                    target->GetColorFormat() != kShadowMapColorFormat)
                    break;
                shadowModes.Remember(*target);
                target->SetShadowSamplingMode(record.mode);
                if (record.mode == 1)
                    target->SetFilterMode(kFilterPoint);
                break;
            }
            case kRenderCommandIssuePluginEvent:
            {
                const RenderCommandIssuePluginEvent& record =
                    *reinterpret_cast<const RenderCommandIssuePluginEvent*>(bytes);
                device->IssuePluginEventCallback(record.callback, record.eventId);
                break;
            }
            case kRenderCommandReleaseTemporaryRT:
            default:
                break;
        }
    };
    // Runs of global vectors, the commonest command, are taken in one loop without the dispatch.
    WalkStreamRuns(m_Stream.GetData(), m_Stream.GetSize(), m_Name.c_str(),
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
                       for (size_t i = 0; i < count; ++i)
                           executeCommand(kind, first + i * step);
                   });

    shadowModes.Restore();
    if (targetsChanged)
        savedTargets.Restore();
    context.stencilStateEnabled = savedStencil;
    RestoreDeviceMatrices(savedMatrices);
}

// --- ExecuteGlobalState ---

void RenderingCommandBuffer::ExecuteGlobalState(ShaderPassContext& context, RenderTexture*)
{
    if (m_Stream.GetSize() == 0 || !m_HasGlobalState)
        return;
    WalkStream(m_Stream.GetData(), m_Stream.GetSize(), m_Name.c_str(), [&](RenderCommandKind kind, uint8_t* bytes) {
        switch (kind)
        {
            case kRenderCommandGetTemporaryRT:
            {
                const RenderCommandGetTemporaryRT& record =
                    *reinterpret_cast<const RenderCommandGetTemporaryRT*>(bytes);
                RenderTexture* texture = nullptr;
                if (ResolveTarget(kBuiltinTargetNone, record.nameID, kPurposeTemporary, texture))
                    context.globalProperties.SetTexture(record.nameID, texture);
                break;
            }
            case kRenderCommandSetGlobalFloat:
            {
                const RenderCommandSetGlobalFloat& record = *reinterpret_cast<const RenderCommandSetGlobalFloat*>(bytes);
                context.globalProperties.SetFloat(record.nameID, record.value);
                break;
            }
            case kRenderCommandSetGlobalVector:
            {
                const RenderCommandSetGlobalVector& record =
                    *reinterpret_cast<const RenderCommandSetGlobalVector*>(bytes);
                context.globalProperties.SetVector(record.nameID, record.value);
                break;
            }
            case kRenderCommandSetGlobalMatrix:
            {
                const RenderCommandSetGlobalMatrix& record =
                    *reinterpret_cast<const RenderCommandSetGlobalMatrix*>(bytes);
                context.globalProperties.SetMatrix(record.nameID, record.value.GetPtr());
                break;
            }
            case kRenderCommandSetGlobalTexture:
                SetGlobalTextureCommand(*this, context, *reinterpret_cast<const RenderCommandSetGlobalTexture*>(bytes));
                break;
            case kRenderCommandSetGlobalBuffer:
            {
                const RenderCommandSetGlobalBuffer& record = *reinterpret_cast<const RenderCommandSetGlobalBuffer*>(bytes);
                context.globalProperties.SetBuffer(record.nameID, record.bufferHandle);
                break;
            }
            case kRenderCommandSetGlobalFloatArray:
            case kRenderCommandSetGlobalVectorArray:
            case kRenderCommandSetGlobalMatrixArray:
                SetGlobalArray(context, kind, bytes);
                break;
            case kRenderCommandSetRenderTarget:
            {
                const RenderCommandSetRenderTarget& record =
                    *reinterpret_cast<const RenderCommandSetRenderTarget*>(bytes);
                RenderTexture* target = ResolveAs<RenderTexture>(record.instanceID, g_RenderTextureClassRecord);
                ResolveTarget(record.type, record.nameID, kPurposeSetRenderTarget, target);
                break;
            }
            case kRenderCommandSetRenderTargetMulti:
            {
                const RenderCommandSetRenderTargetMulti& record =
                    *reinterpret_cast<const RenderCommandSetRenderTargetMulti*>(bytes);
                if (record.colorCount < 1)
                    break;
                RenderTexture* target = record.colorTextures[0];
                ResolveTarget(record.colorTypes[0], record.colorNameIDs[0], kPurposeColorBuffer, target);
                break;
            }
            default:
                break;
        }
    });
}

// --- Release ---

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
