#include "Runtime/Camera/RenderQueue/BatchRenderer.h"

#include "Runtime/Camera/RenderQueue/MeshDrawing.h"
#include "Runtime/Camera/RenderQueue/PerObjectShaderState.h"
#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/ParsedShader.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr size_t kReservedBatchItems = 128;
static_assert(kPassStageSlotCount == 6, "the layout's program list has a slot a stage");

int BatchingRestrictionOf(const Shader* shader)
{
    const ParsedShader* parsed = shader != nullptr ? shader->GetParsedShader() : nullptr;
    if (parsed == nullptr)
        return kBatchingRestrictionNone;
    return parsed->batchingMode == kBatchingRestrictionNever || parsed->batchingMode == kBatchingRestrictionLODFading
               ? parsed->batchingMode
               : kBatchingRestrictionNone;
}

const uint32_t* ApplyMaterialPass(ShaderPassContext& shaderState, SharedMaterialData* material, Shader* shader,
                                  Pass* pass, int passIndex, void* grabState, ShaderSubProgram** programs = nullptr)
{
    if (material == nullptr || pass == nullptr)
        return nullptr;
    return material->ApplyPassWithMaterialKeywords(shaderState, shader, *pass, passIndex, true, grabState, programs);
}
} // namespace

BatchRenderer::BatchRenderer()
    : m_Device(nullptr), m_Overrides(kMemTempJobAlloc), m_Items(kMemTempJobAlloc), m_DynamicBatching(false),
      m_Instancing(false), m_PerInstanceLODFade(false), m_Queue(nullptr), m_CurrentDrawOne(0), m_CurrentDrawBatch(0),
      m_CurrentBatchKey(0), m_CurrentChannels(nullptr), m_PassFlags(0), m_LastPropertySheetHash(0),
      m_LayoutPrograms{}, m_LayoutOn(false), m_TestedSheetLayoutHash(0), m_TestedSheetFits(true)
{
}

BatchRenderer::~BatchRenderer() {}

void BatchRenderer::Init(RenderNodeQueue& queue, bool dynamicBatching, bool allowInstancing)
{
    m_Queue = &queue;
    m_Device = GetGfxDevice();
    m_DynamicBatching = dynamicBatching;
    const GraphicsCaps* caps = GetGraphicsCaps();
    m_Instancing = allowInstancing && caps != nullptr && caps->hasInstancing;
    m_Items.clear();
    m_Items.reserve(kReservedBatchItems);
    m_CurrentDrawOne = m_CurrentDrawBatch = m_CurrentBatchKey = 0;
    m_CurrentChannels = nullptr;
    m_PassFlags = 0;
    m_LastPropertySheetHash = 0;
    DropInstancingLayout();
}

void BatchRenderer::DropInstancingLayout()
{
    m_Layout.Reset();
    std::fill(m_LayoutPrograms, m_LayoutPrograms + kPassStageSlotCount, nullptr);
    m_LayoutOn = false;
    m_TestedSheetLayoutHash = 0;
    m_TestedSheetFits = true;
}

void BatchRenderer::ApplyPass(ShaderPassContext& shaderState, SharedMaterialData* material, Shader* shader, Pass* pass,
                              int passIndex, uint32_t nodeRenderFlags, bool multiPass, void* grabState)
{
    const bool instancing = m_Instancing && pass != nullptr && pass->hasInstancingVariant != 0 &&
                            (nodeRenderFlags & 2u) != 0;
    if (instancing)
        shaderState.globalKeywords.Enable(kKeywordInstancingOn);
    else
        shaderState.globalKeywords.Disable(kKeywordInstancingOn);
    const bool grabPass = pass != nullptr && pass->kind == kPassKindGrab;
    void* passGrab = grabPass ? nullptr : grabState;
    ShaderSubProgram* programs[kPassStageSlotCount] = {};
    m_CurrentChannels = ApplyMaterialPass(shaderState, material, shader, pass, passIndex, passGrab, programs);
    m_LayoutOn = false;
    if (instancing && m_CurrentChannels != nullptr)
    {
        if (!std::equal(programs, programs + kPassStageSlotCount, m_LayoutPrograms))
        {
            const GpuProgramParameters* stages[kShaderStageCount] = {};
            for (int stage = 0; stage < kShaderStageCount && stage < kPassStageSlotCount; ++stage)
                stages[stage] = programs[stage] != nullptr ? &programs[stage]->GetParameters() : nullptr;
            m_Layout.Build(stages);
            std::copy(programs, programs + kPassStageSlotCount, m_LayoutPrograms);
            m_TestedSheetLayoutHash = 0;
            m_TestedSheetFits = true;
        }
        m_Layout.materialProperties = &material->properties;
        m_LayoutOn = m_Layout.maxInstanceCount > 0;
        // The instancing variant reads its values only from instance sheets: programs that declare
        // no per-instance arrays get none, so the pass is drawn as it is without instancing.
        if (!m_LayoutOn)
        {
            shaderState.globalKeywords.Disable(kKeywordInstancingOn);
            m_CurrentChannels = ApplyMaterialPass(shaderState, material, shader, pass, passIndex, passGrab);
        }
    }
    else if (!instancing)
    {
        DropInstancingLayout();
    }
    const uint32_t restriction = static_cast<uint32_t>(BatchingRestrictionOf(shader)) << kBatchPassRestrictionShift;
    m_PassFlags = (multiPass ? kBatchPassMultiPass : 0u) | restriction;
    if (m_CurrentChannels != nullptr)
        m_PassFlags |= kBatchPassAllowsBatching;
}

void BatchRenderer::AddByRule(const BatchItem& item)
{
    if (m_CurrentChannels == nullptr)
    {
        // The pending entries are dropped with the values they point into.
        m_Overrides.CommitPendingProperties();
        m_Overrides.Clear(true);
        return;
    }
    if (m_Overrides.HasPendingProperties() || m_Overrides.GetPropertyCount() != 0)
        ApplyBuiltinOverrides();
    const RenderNode& node = m_Queue->GetNode(item.nodeIndex);
    const uintptr_t drawOne = node.kindWords[kRenderNodeDrawKindWord];
    const uintptr_t drawBatch = node.kindWords[kRenderNodeBatchDrawKindWord];
    const uintptr_t key = node.kindWords[kRenderNodeBatchFlagsKindWord];
    if (drawOne != m_CurrentDrawOne || drawBatch != m_CurrentDrawBatch || key != m_CurrentBatchKey)
    {
        Flush();
        m_CurrentDrawOne = drawOne;
        m_CurrentDrawBatch = drawBatch;
        m_CurrentBatchKey = key;
    }
    const uint32_t restriction = (m_PassFlags & kBatchPassRestrictionMask) >> kBatchPassRestrictionShift;
    // Without a batch callback a node can only be drawn by itself; an instanced pass batches whatever
    // the pass and shader allow otherwise.
    const bool alone = drawBatch == 0 ||
                       (!m_LayoutOn && ((m_PassFlags & kBatchPassAllowsBatching) == 0 ||
                                        (key & kBatchKeyAllowsBatching) == 0 || restriction == kBatchingRestrictionNever ||
                                        (restriction == kBatchingRestrictionLODFading && node.lodFade != 0.0f)));
    if (alone)
    {
        Flush();
        DrawItems(&item, 1, m_CurrentChannels);
        m_LastPropertySheetHash = node.customPropertiesHash;
        return;
    }
    if (m_Items.empty())
        m_LastPropertySheetHash = node.customPropertiesHash;
    if (m_LayoutOn && node.block.customProperties != nullptr && !SheetFitsLayout(node))
    {
        if (m_Device != nullptr)
            m_Device->SetShaderPropertiesShared(*node.block.customProperties);
    }
    m_Items.push_back(item);
}

bool BatchRenderer::SheetFitsLayout(const RenderNode& node)
{
    // Nodes of one renderer kind mostly share a block layout: the verdict of the last one is reused.
    if (node.customPropertiesLayoutHash == 0)
        return true;
    if (node.customPropertiesLayoutHash != m_TestedSheetLayoutHash)
    {
        m_TestedSheetLayoutHash = node.customPropertiesLayoutHash;
        m_TestedSheetFits = m_Layout.SheetFits(node.block.customProperties);
    }
    return m_TestedSheetFits;
}

void BatchRenderer::Flush()
{
    if (m_Items.empty())
        return;
    DrawItems(m_Items.data(), static_cast<int>(m_Items.size()), m_CurrentChannels);
    m_Items.clear();
}

void BatchRenderer::DrawSingle(ShaderPassContext& shaderState, SharedMaterialData* material, Shader* shader, Pass* pass,
                               int passIndex, void* grabState, int nodeIndex, int subMeshIndex, bool useDrawWithPass)
{
    shaderState.globalKeywords.Disable(kKeywordInstancingOn);
    DropInstancingLayout();
    m_CurrentChannels = ApplyMaterialPass(shaderState, material, shader, pass, passIndex, grabState);
    ApplyBuiltinOverrides();
    if (m_CurrentChannels == nullptr)
        return;
    const RenderNode& node = m_Queue->GetNode(nodeIndex);
    if (useDrawWithPass && node.kindWords[2] != 0)
    {
        if (m_Device != nullptr)
            m_Device->SetWorldMatrixAndType(node.block.worldMatrix, static_cast<int>(node.block.transformType));
        reinterpret_cast<RenderNodeDrawFunction>(node.kindWords[2])(*m_Queue, nodeIndex, m_CurrentChannels, subMeshIndex);
        return;
    }
    const BatchItem item = {nodeIndex, subMeshIndex};
    DrawItems(&item, 1, m_CurrentChannels);
}

void BatchRenderer::ApplyBuiltinOverrides()
{
    if (!m_Overrides.HasPendingProperties() && m_Overrides.GetPropertyCount() == 0)
        return;
    m_Overrides.CommitPendingProperties();
    if (m_Device != nullptr)
        m_Device->SetShaderPropertiesCopied(m_Overrides);
    m_Overrides.Clear(true);
}

void BatchRenderer::DrawItems(const BatchItem* items, int count, const uint32_t* channels)
{
    if (count <= 0)
        return;
    const RenderNode& first = m_Queue->GetNode(items[0].nodeIndex);
    if ((count > 1 || m_LayoutOn) && first.kindWords[kRenderNodeBatchDrawKindWord] != 0)
    {
        // The batch entries have the layout of the items.
        static_assert(sizeof(RenderNodeBatchEntry) == sizeof(BatchItem), "batch items are batch entries");
        RenderNodeBatch batch = {reinterpret_cast<const RenderNodeBatchEntry*>(items), count};
        batch.allowDynamicBatching = m_DynamicBatching && (m_PassFlags & kBatchPassMultiPass) == 0;
        batch.instancing = GetInstancingLayout();
        reinterpret_cast<RenderNodeBatchDrawFunction>(first.kindWords[kRenderNodeBatchDrawKindWord])(*m_Queue, batch,
                                                                                                    channels);
        return;
    }
    for (int i = 0; i < count; ++i)
    {
        const RenderNode& node = m_Queue->GetNode(items[i].nodeIndex);
        const uintptr_t drawOne = node.kindWords[kRenderNodeDrawKindWord];
        if (drawOne == 0)
            continue;
        if (m_Device != nullptr)
            m_Device->SetWorldMatrixAndType(node.block.worldMatrix, static_cast<int>(node.block.transformType));
        reinterpret_cast<RenderNodeDrawFunction>(drawOne)(*m_Queue, items[i].nodeIndex, channels, items[i].subMeshIndex);
    }
}

void BatchRenderer::AppendSH(const SphericalHarmonicsL2& sh)
{
    if (m_Device == nullptr)
        return;
    WriteSHBuiltins(*m_Device, sh);
    for (int i = 0; i < kBuiltinVectorSHCount; ++i)
        AppendBuiltinVectorOverride(m_Overrides, BuiltinVectorPropertyId(kBuiltinVectorSHAr + i),
                                    m_Device->GetBuiltinVector(kBuiltinVectorSHAr + i));
}

void BatchRenderer::SetSH(const SphericalHarmonicsL2& sh)
{
    FlushIfPending();
    m_Overrides.ReserveProperties(static_cast<uint32_t>(m_Overrides.GetPropertyCount() + kBuiltinVectorSHCount));
    AppendSH(sh);
}

void BatchRenderer::SetSHNoFlush(const SphericalHarmonicsL2& sh)
{
    m_Overrides.ReserveProperties(static_cast<uint32_t>(m_Overrides.GetPropertyCount() + kBuiltinVectorSHCount));
    AppendSH(sh);
}

void AppendBuiltinVectorOverride(PendingPropertySheet& sheet, uint32_t propertyId, const Vector4f& value)
{
    uint8_t* bytes = sheet.AddPendingProperty(static_cast<int32_t>(propertyId), kShaderPropertyVector);
    if (bytes != nullptr)
        memcpy(bytes, &value, sizeof(float) * 4);
}
