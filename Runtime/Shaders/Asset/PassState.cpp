// The pass state: its programs, the render-state descriptions made from its values, the device
// objects cached per state key, and the load-time support test.

#include "Runtime/Shaders/Asset/ParsedShader.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/Asset/ShaderMessages.h"
#include "Runtime/Shaders/GraphicsHelper/ShaderProgram.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertyLookup.h"

#include <cstring>
#include <new>

namespace
{
constexpr int32_t kNoProperty = -1;
// Value codes the descriptions rely on.
constexpr int kCompareAlways = 8;
constexpr int kMaxCompare = 8;
constexpr int kMaxStencilOp = 7;
constexpr int kMaxBlendFactor = 10;
constexpr int kMaxBlendOp = 35;
constexpr int kMaxCullMode = 2;
constexpr int kMaxColorMask = 15;

PassStateValue Constant(float value)
{
    return PassStateValue{value, kNoProperty};
}

// Toward zero; out-of-range and NaN values become the nearest bound (0 for NaN).
int TruncateToInt(float v)
{
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0f)
        return INT32_MAX;
    if (v <= -2147483648.0f)
        return INT32_MIN;
    return static_cast<int>(v);
}

struct ValueReader
{
    const ShaderPropertySheet* local;
    const ShaderPropertySheet* global;
    ShaderBuiltinValues builtins;

    float Read(const PassStateValue& value) const
    {
        if (value.property == kNoProperty)
            return value.value;
        PropertySource source;
        float result;
        memcpy(&result, LookupFloatProperty(local, global, builtins, value.property, source, nullptr), sizeof(result));
        return result;
    }
    int Truncate(const PassStateValue& value) const { return TruncateToInt(Read(value)); }
    uint8_t Clamped(const PassStateValue& value, int maximum) const
    {
        const int v = Truncate(value);
        return static_cast<uint8_t>(v < 0 ? 0 : v > maximum ? maximum : v);
    }
};

ValueReader MakeReader(const ShaderPropertySheet* local, const ShaderPropertySheet* global)
{
    ValueReader reader{local, global, ShaderBuiltinValues()};
    if (const GfxDevice* device = GetGfxDeviceForThreadOrMain())
        reader.builtins = GetShaderBuiltinValues(*device);
    return reader;
}

bool IsDefaultStencilOp(const PassStencilOpValues& op)
{
    return op.pass.property == kNoProperty && op.fail.property == kNoProperty && op.zFail.property == kNoProperty &&
           op.comp.property == kNoProperty && op.pass.value == 0.0f && op.fail.value == 0.0f &&
           op.zFail.value == 0.0f && op.comp.value == static_cast<float>(kCompareAlways);
}

void FillStencilFace(const ValueReader& reader, const PassStencilOpValues& op, GfxStencilFaceState& face,
                     GfxStencilState& stencil)
{
    if (IsDefaultStencilOp(op))
        return;
    face.func = reader.Clamped(op.comp, kMaxCompare);
    face.pass = reader.Clamped(op.pass, kMaxStencilOp);
    face.fail = reader.Clamped(op.fail, kMaxStencilOp);
    face.depthFail = reader.Clamped(op.zFail, kMaxStencilOp);
    stencil.stencilEnable = 1;
}

bool BlendTargetSupported(const GraphicsCaps& caps, const GfxRenderTargetBlendState& target)
{
    const int o = target.blendOp;
    const int a = target.blendOpAlpha;
    if (!caps.hasSeparateAlphaBlend &&
        (target.srcBlendAlpha != target.srcBlend || target.dstBlendAlpha != target.dstBlend || a != o))
        return false;
    const auto in = [](int value, int low, int high) { return value >= low && value <= high; };
    if ((in(o, 1, 2) || in(a, 1, 2)) && !caps.hasBlendSubtract)
        return false;
    if ((in(o, 3, 4) || in(a, 3, 4)) && !caps.hasBlendMinMax)
        return false;
    if (in(o, 5, 20) && !caps.hasBlendLogicOps)
        return false;
    if (in(o, 21, 35) && (!caps.hasBlendAdvanced || a != o))
        return false;
    if (in(a, 21, 35) && !in(o, 21, 35))
        return false;
    return true;
}
} // namespace

// ---- The record list ----

PassStateObjectList::~PassStateObjectList()
{
    Block* block = m_Block.load(std::memory_order_relaxed);
    while (block != nullptr)
    {
        Block* replaced = block->replaced;
        FreeWithLabel(block, kMemShader);
        block = replaced;
    }
}

PassStateObjectList::Block* PassStateObjectList::NewBlock(uint32_t capacity)
{
    const size_t bytes = offsetof(Block, records) + sizeof(PassStateObjects) * capacity;
    Block* block = static_cast<Block*>(AllocateOrEndProcess(bytes, alignof(Block), kMemShader, __FILE__, __LINE__));
    new (&block->count) std::atomic<uint32_t>(0);
    block->capacity = capacity;
    block->replaced = nullptr;
    return block;
}

size_t PassStateObjectList::size() const
{
    const Block* block = m_Block.load(std::memory_order_acquire);
    return block != nullptr ? block->count.load(std::memory_order_acquire) : 0;
}

size_t PassStateObjectList::capacity() const
{
    const Block* block = m_Block.load(std::memory_order_acquire);
    return block != nullptr ? block->capacity : 0;
}

const PassStateObjects& PassStateObjectList::operator[](size_t index) const
{
    return m_Block.load(std::memory_order_acquire)->records[index];
}

const PassStateObjects* PassStateObjectList::Find(uint32_t key) const
{
    const Block* block = m_Block.load(std::memory_order_acquire);
    if (block == nullptr)
        return nullptr;
    const uint32_t count = block->count.load(std::memory_order_acquire);
    for (uint32_t i = 0; i < count; ++i)
    {
        if (block->records[i].key == key)
            return &block->records[i];
    }
    return nullptr;
}

void PassStateObjectList::push_back(const PassStateObjects& record)
{
    Block* block = m_Block.load(std::memory_order_relaxed);
    const uint32_t count = block != nullptr ? block->count.load(std::memory_order_relaxed) : 0;
    if (block == nullptr || count == block->capacity)
    {
        Block* grown = NewBlock(block != nullptr ? block->capacity * 2 : 1);
        if (block != nullptr)
            memcpy(static_cast<void*>(grown->records), block->records, sizeof(PassStateObjects) * count);
        grown->count.store(count, std::memory_order_relaxed);
        // Readers may still walk the old block: it stays until the list goes.
        grown->replaced = block;
        m_Block.store(grown, std::memory_order_release);
        block = grown;
    }
    block->records[count] = record;
    block->count.store(count + 1, std::memory_order_release);
}

// ---- The pass state ----

PassState::PassState()
    : stencilRef(Constant(0.0f)), hasUnsupportedProgram(0), stateProperties(kMemDynamicArray), perDrawStates(0),
      alphaToMask(Constant(0.0f)), rtSeparateBlend(0), zWrite(Constant(0.0f)), zTest(Constant(0.0f)),
      culling(Constant(0.0f)), offsetUnits(Constant(0.0f)), offsetFactor(Constant(0.0f)),
      stencilReadMask(Constant(255.0f)), stencilWriteMask(Constant(255.0f)), passType(kPassAlways), gpuProgramID(-1),
      failedKeywordSets(kMemDynamicArray)
{
    for (ShaderProgram*& program : programs)
        program = nullptr;
    for (PassBlendValues& blend : rtBlend)
    {
        for (PassStateValue* value : {&blend.srcBlend, &blend.destBlend, &blend.srcBlendAlpha, &blend.destBlendAlpha,
                                      &blend.blendOp, &blend.blendOpAlpha, &blend.colMask})
            *value = Constant(0.0f);
    }
    for (PassStencilOpValues* op : {&stencilOp, &stencilOpFront, &stencilOpBack})
    {
        op->comp = Constant(static_cast<float>(kCompareAlways));
        op->pass = op->fail = op->zFail = Constant(0.0f);
    }
}

PassState::~PassState()
{
    for (ShaderProgram*& program : programs)
    {
        if (program != nullptr)
            program->Release();
        program = nullptr;
    }
}

void PassState::SetProgram(int stage, ShaderProgram* program)
{
    if (program == nullptr || stage < 0 || stage >= kPassStageSlotCount)
        return;
    if (!program->HasUsableVariants())
    {
        hasUnsupportedProgram.store(1, std::memory_order_relaxed);
        return;
    }
    MergeFailedKeywordSets(*program);
    program->AddRef();
    programs[stage] = program;
    program->UpdateShadowKeywordFlag();
}

void PassState::MergeFailedKeywordSets(const ShaderProgram& program)
{
    ReadWriteSpinLock::AutoWriteLock guard(failedKeywordSetsLock);
    const dynamic_array<ShaderKeywordSet>& failed = program.LockFailedKeywordSets();
    const size_t needed = failedKeywordSets.size() + failed.size();
    if (needed > failedKeywordSets.capacity())
        failedKeywordSets.reserve(needed > failedKeywordSets.capacity() * 2 ? needed : failedKeywordSets.capacity() * 2);
    for (const ShaderKeywordSet& keywords : failed)
        failedKeywordSets.push_back(keywords);
    program.UnlockFailedKeywordSets();
}

bool PassState::AnyStageHasFailedSet() const
{
    if (failedKeywordSets.empty())
        return false;
    for (const ShaderProgram* program : programs)
    {
        if (program != nullptr && program->HasFailedKeywordSet(failedKeywordSets.data(), failedKeywordSets.size()))
            return true;
    }
    return false;
}

void PassState::FinishPrograms()
{
    ReadWriteSpinLock::AutoReadLock guard(failedKeywordSetsLock);
    if (!AnyStageHasFailedSet())
        return;
    for (ShaderProgram* program : programs)
    {
        if (program == nullptr)
            continue;
        program->RemoveVariants(failedKeywordSets.data(), failedKeywordSets.size());
        if (!program->HasUsableVariants())
            hasUnsupportedProgram.store(1, std::memory_order_relaxed);
    }
}

void PassState::BuildStateDescriptions(const ShaderPropertySheet* local, const ShaderPropertySheet* global,
                                       GfxBlendState& blend, GfxDepthState& depth, GfxRasterState& raster,
                                       GfxStencilState& stencil) const
{
    const ValueReader reader = MakeReader(local, global);
    // Descriptions are compared byte by byte: every byte is set before the values go in.
    memset(static_cast<void*>(&blend), 0, sizeof(blend));
    for (GfxRenderTargetBlendState& target : blend.renderTarget)
        target = GfxRenderTargetBlendState();
    blend.flags = rtSeparateBlend & 1 ? kBlendStateSeparateMRTBlend : 0;
    const int targets = rtSeparateBlend ? kMaxSupportedRenderTargets : 1;
    for (int i = 0; i < targets; ++i)
    {
        const PassBlendValues& values = rtBlend[i];
        GfxRenderTargetBlendState& target = blend.renderTarget[i];
        target.srcBlend = reader.Clamped(values.srcBlend, kMaxBlendFactor);
        target.dstBlend = reader.Clamped(values.destBlend, kMaxBlendFactor);
        target.srcBlendAlpha = reader.Clamped(values.srcBlendAlpha, kMaxBlendFactor);
        target.dstBlendAlpha = reader.Clamped(values.destBlendAlpha, kMaxBlendFactor);
        target.blendOp = reader.Clamped(values.blendOp, kMaxBlendOp);
        target.blendOpAlpha = reader.Clamped(values.blendOpAlpha, kMaxBlendOp);
        target.writeMask = reader.Clamped(values.colMask, kMaxColorMask);
    }
    // A NaN counts as on.
    if (reader.Read(alphaToMask) != 0.0f)
        blend.flags |= kBlendStateAlphaToCoverage;

    memset(static_cast<void*>(&depth), 0, sizeof(depth));
    depth.depthWrite = reader.Read(zWrite) != 0.0f ? 1 : 0;
    depth.depthFunc = reader.Clamped(zTest, kMaxCompare);

    memset(static_cast<void*>(&raster), 0, sizeof(raster));
    raster.cullMode = reader.Clamped(culling, kMaxCullMode);
    raster.depthBias = reader.Truncate(offsetUnits);
    raster.slopeScaledDepthBias = reader.Read(offsetFactor);

    memset(static_cast<void*>(&stencil), 0, sizeof(stencil));
    stencil = GfxStencilState();
    stencil.readMask = static_cast<uint8_t>(reader.Truncate(stencilReadMask) & 0xFF);
    stencil.writeMask = static_cast<uint8_t>(reader.Truncate(stencilWriteMask) & 0xFF);
    const PassStencilOpValues* front = &stencilOpFront;
    const PassStencilOpValues* back = &stencilOpBack;
    if (!IsDefaultStencilOp(stencilOp))
    {
        if (raster.cullMode == 0)
            front = back = &stencilOp;
        else if (raster.cullMode == 1)
            back = &stencilOp;
        else
            front = &stencilOp;
    }
    FillStencilFace(reader, *front, stencil.front, stencil);
    FillStencilFace(reader, *back, stencil.back, stencil);
}

void PassState::BuildStateObjects(GfxDevice& device, const ShaderPropertySheet* local,
                                  const ShaderPropertySheet* global, PassStateObjects& out) const
{
    GfxBlendState blend;
    GfxDepthState depth;
    GfxRasterState raster;
    GfxStencilState stencil;
    BuildStateDescriptions(local, global, blend, depth, raster, stencil);
    out.blend = device.CreateBlendState(blend);
    out.depth = device.CreateDepthState(depth);
    out.raster = device.CreateRasterState(raster);
    out.stencil = device.CreateStencilState(stencil);
    out.blendDescription = blend;
}

bool PassState::PrepareStateObjects(uint32_t key, const ShaderPropertySheet* local, const ShaderPropertySheet* global)
{
    if (stateObjects.Find(key) != nullptr)
        return false;
    PassStateObjects record;
    memset(static_cast<void*>(&record), 0, sizeof(record));
    record.key = key;
    if (GfxDevice* device = GetGfxDeviceForThreadOrMain())
        BuildStateObjects(*device, local, global, record);
    stateObjects.push_back(record);
    return true;
}

void PassState::SetStates(GfxDevice& device, const ShaderPassContext& context, const ShaderPropertySheet* local,
                          const PassStateObjects& record) const
{
    device.SetBlendState(record.blend);
    device.SetDepthState(record.depth);
    device.SetRasterState(record.raster);
    // A constant reference, the common case, needs no reader: every pass applied pays for this.
    int reference;
    if (stencilRef.property == kNoProperty)
        reference = TruncateToInt(stencilRef.value);
    else
    {
        const ValueReader reader{local, &context.globalProperties, GetShaderBuiltinValues(device)};
        reference = reader.Truncate(stencilRef);
    }
    if (context.stencilStateEnabled)
        device.SetStencilState(record.stencil, reference);
    else
        device.SetStencilRefWhenDisabled(reference);
}

bool PassState::IsBlendSupported() const
{
    if (hasUnsupportedProgram.load(std::memory_order_relaxed))
        return false;
    if (stateObjects.empty())
        return true;
    const GraphicsCaps& caps = *GetGraphicsCaps();
    const GfxBlendState& blend = stateObjects[0].blendDescription;
    const bool separate = (blend.flags & kBlendStateSeparateMRTBlend) != 0;
    if (separate && !caps.hasSeparateMRTBlend)
        return false;
    const int targets = separate ? kMaxSupportedRenderTargets : 1;
    for (int i = 0; i < targets; ++i)
    {
        if (!BlendTargetSupported(caps, blend.renderTarget[i]))
            return false;
    }
    return true;
}

bool Pass::IsSupported(const char* shaderName) const
{
    if (kind == kPassKindGrab)
        return GetGraphicsCaps()->npotRenderTextureSupport > 0;
    if (kind != kPassKindNormal)
        return false;
    if (state.programs[1] == nullptr)
    {
        PrintShaderSupportMessage(false, kNoVertexShaderMessage, shaderName, name.c_str());
        return false;
    }
    if (state.programs[2] == nullptr)
    {
        PrintShaderSupportMessage(false, kNoFragmentShaderMessage, shaderName, name.c_str());
        return false;
    }
    return state.IsBlendSupported();
}
