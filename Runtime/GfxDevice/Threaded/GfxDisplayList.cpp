#include "Runtime/GfxDevice/Threaded/GfxDisplayList.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"

#include <cstring>

namespace
{
const uint32_t kElementSize[kGfxPatchKindCount] = {4, 16, 64, 12, 4};
const int kBuiltinVectorCount = 110;
const int kBuiltinMatrixCount = 19;
const int kBuiltinTextureCount = 22;

bool IsBuiltinName(int32_t nameId)
{
    return nameId != -1 && static_cast<uint32_t>(nameId) >= kGfxBuiltinPatchNameFirst;
}

// Elements one entry contributes: its count for floats, vectors and matrices, one value else.
uint32_t EntryElements(int kind, const GfxPatchEntry& entry)
{
    return kind <= kGfxPatchMatrix ? entry.count : 1u;
}

// The current value of one entry, written to `out` (EntryElements x element size bytes). The
// property sheet's own values come with the sheet's layout; until it is here every property
// counts as missing, which gives the defaults (0, identity matrices, no texture).
void ComputeEntryValue(int kind, const GfxPatchEntry& entry, const GfxDevice& device, const ShaderPropertySheet*,
                       uint8_t* out)
{
    const uint32_t elements = EntryElements(kind, entry);
    memset(out, 0, elements * kElementSize[kind]);
    const bool builtin = IsBuiltinName(entry.nameId);
    const int first = builtin ? static_cast<int>(static_cast<uint32_t>(entry.nameId) - kGfxBuiltinPatchNameFirst) : 0;
    switch (kind)
    {
    case kGfxPatchFloat:
        if (builtin && first < kBuiltinVectorCount && elements > 0)
            memcpy(out, &device.GetBuiltinVector(first).x, 4);
        break;
    case kGfxPatchVector:
        if (builtin)
        {
            for (uint32_t i = 0; i < elements && first + static_cast<int>(i) < kBuiltinVectorCount; ++i)
                memcpy(out + 16 * i, &device.GetBuiltinVector(first + static_cast<int>(i)), 16);
        }
        break;
    case kGfxPatchMatrix:
        for (uint32_t i = 0; i < elements; ++i)
        {
            const Matrix4x4f& value = builtin && first + static_cast<int>(i) < kBuiltinMatrixCount
                                          ? device.GetBuiltinMatrix(first + static_cast<int>(i))
                                          : Matrix4x4f::kIdentity;
            memcpy(out + 64 * i, &value, 64);
        }
        break;
    case kGfxPatchTexture:
        if (builtin && first < kBuiltinTextureCount)
        {
            const BuiltinTextureValue& texture = device.GetBuiltinTexture(first);
            const GfxTextureBinding binding = {0, texture.dimension, texture.textureID};
            memcpy(out, &binding, sizeof(binding));
        }
        break;
    default:
        break;
    }
}
} // namespace

void GfxRecordingContext::AddPatch(GfxPatchKind kind, const GfxPatchEntry& entry)
{
    patches[kind].push_back(entry);
    patchTotals[kind] += EntryElements(kind, entry);
}

void GfxRecordingContext::Reset()
{
    for (int kind = 0; kind < kGfxPatchKindCount; ++kind)
    {
        patches[kind].clear();
        patchTotals[kind] = 0;
    }
    uncacheable = false;
    shadersSet = false;
    memset(programKinds, 0, sizeof(programKinds));
    stencilRefWhenDisabled = 0;
    for (GfxDisplayList* called : calledLists)
        called->Release();
    calledLists.clear();
}

GfxDisplayList::GfxDisplayList(const uint8_t* commands, uint32_t size, GfxRecordingContext& context)
{
    m_CalledLists.swap(context.calledLists);
    m_Commands.assign(commands, commands + size);
    for (int kind = 0; kind < kGfxPatchKindCount; ++kind)
    {
        m_Patches[kind] = context.patches[kind];
        m_PatchTotals[kind] = context.patchTotals[kind];
    }
    m_ShadersSet = context.shadersSet;
    memcpy(m_ProgramKinds, context.programKinds, sizeof(m_ProgramKinds));
    m_StencilRefWhenDisabled = context.stencilRefWhenDisabled;
}

GfxDisplayList::~GfxDisplayList()
{
    for (GfxDisplayList* called : m_CalledLists)
        called->Release();
}

void GfxDisplayList::Release()
{
    if (m_ReferenceCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        GfxDisplayList* self = this;
        ZANTH_DELETE(self, kMemGfxDevice);
    }
}

void GfxDisplayList::Call(const ShaderPropertySheet* properties)
{
    if (GfxDeviceClient* client = dynamic_cast<GfxDeviceClient*>(GetGfxDevice()))
        CallOn(*client, properties);
}

void GfxDisplayList::CallOn(GfxDeviceClient& device, const ShaderPropertySheet* properties)
{
    if (device.IsSerializing())
        device.EncodeDisplayListCall(this, properties);
    else
    {
        PatchInPlace(device, properties);
        if (GfxDeviceWorker* worker = device.GetWorker())
            worker->CallDisplayListNow(this);
    }
    // A recording that calls this list learns which stages it gives programs.
    if (m_ShadersSet)
        device.TakeProgramKinds(m_ProgramKinds);
    device.SetStencilRefWhenDisabled(m_StencilRefWhenDisabled);
}

uint32_t GfxDisplayList::GetPatchAreaSize(int kind) const
{
    if (m_Patches[kind].empty())
        return 0;
    const uint32_t elements = kind <= kGfxPatchMatrix ? m_PatchTotals[kind] : static_cast<uint32_t>(m_Patches[kind].size());
    return elements * kElementSize[kind];
}

void GfxDisplayList::FillPatchArea(int kind, uint8_t* area, const GfxDevice& device,
                                   const ShaderPropertySheet* sheet) const
{
    const uint32_t size = GetPatchAreaSize(kind);
    uint32_t used = 0;
    for (const GfxPatchEntry& entry : m_Patches[kind])
    {
        const uint32_t bytes = EntryElements(kind, entry) * kElementSize[kind];
        // The totals come with the entries; an entry beyond them is not written past the area.
        if (used + bytes > size)
            break;
        ComputeEntryValue(kind, entry, device, sheet, area + used);
        used += bytes;
    }
}

void GfxDisplayList::ApplyPatchValues(const uint8_t* const areas[kGfxPatchKindCount])
{
    for (int kind = 0; kind < kGfxPatchKindCount; ++kind)
    {
        if (areas[kind] == nullptr)
            continue;
        const uint32_t size = GetPatchAreaSize(kind);
        uint32_t used = 0;
        for (const GfxPatchEntry& entry : m_Patches[kind])
        {
            const uint32_t bytes = EntryElements(kind, entry) * kElementSize[kind];
            if (used + bytes > size || entry.commandOffset < 0 ||
                static_cast<uint64_t>(entry.commandOffset) + bytes > m_Commands.size())
                break;
            memcpy(m_Commands.data() + entry.commandOffset, areas[kind] + used, bytes);
            used += bytes;
        }
    }
}

void GfxDisplayList::PatchInPlace(const GfxDevice& device, const ShaderPropertySheet* sheet)
{
    for (int kind = 0; kind < kGfxPatchKindCount; ++kind)
    {
        for (const GfxPatchEntry& entry : m_Patches[kind])
        {
            const uint32_t bytes = EntryElements(kind, entry) * kElementSize[kind];
            if (entry.commandOffset < 0 || static_cast<uint64_t>(entry.commandOffset) + bytes > m_Commands.size())
                continue;
            ComputeEntryValue(kind, entry, device, sheet, m_Commands.data() + entry.commandOffset);
        }
    }
}
