#include "Runtime/GfxDevice/Threaded/GfxDisplayList.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Shaders/ShaderPropertyLookup.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <cstring>
#include <typeinfo>

namespace
{
const uint32_t kElementSize[kGfxPatchKindCount] = {4, 16, 64, 12, 4};

// Elements one entry contributes: its count for floats, vectors and matrices, one value else.
uint32_t EntryElements(int kind, const GfxPatchEntry& entry)
{
    return kind <= kGfxPatchMatrix ? entry.count : 1u;
}

// The current value of one entry, written to `out` (EntryElements x element size bytes). Entries
// name what the recording took from outside its own sheet (the global sheet, the built-ins, or
// nowhere), so the value is what the prepared-value writer gives with the call's sheet in the
// global place and nothing local: the replay writes what binding with that sheet writes.
void ComputeEntryValue(int kind, const GfxPatchEntry& entry, const ShaderBuiltinValues& builtins,
                       const ShaderPropertySheet* sheet, uint8_t* out)
{
    PropertySource source;
    int available = 1;
    switch (kind)
    {
    case kGfxPatchFloat:
    case kGfxPatchVector:
    case kGfxPatchMatrix:
    {
        const uint8_t* value =
            kind == kGfxPatchFloat    ? LookupFloatProperty(nullptr, sheet, builtins, entry.nameId, source, &available)
            : kind == kGfxPatchVector ? LookupVectorProperty(nullptr, sheet, builtins, entry.nameId, source, &available)
                                      : LookupMatrixProperty(nullptr, sheet, builtins, entry.nameId, source, &available);
        const uint32_t elements = entry.count;
        uint32_t copied = available > 0 ? static_cast<uint32_t>(available) : 1u;
        if (copied > elements)
            copied = elements;
        memcpy(out, value, copied * kElementSize[kind]);
        memset(out + copied * kElementSize[kind], 0, (elements - copied) * kElementSize[kind]);
        break;
    }
    case kGfxPatchTexture:
    {
        // Any dimension: the entry was made for a texture that matched, and the record found now is
        // bound as it is (its dimension's default when it holds none).
        const uint8_t* record = LookupTextureProperty(nullptr, sheet, builtins, entry.nameId, 1, source);
        const GpuPreparedTexture binding = MakeTextureBinding(record, builtins, entry.textureDimension,
                                                              static_cast<int16_t>(entry.textureExtra));
        memcpy(out, &binding, sizeof(binding));
        break;
    }
    case kGfxPatchWord:
        memcpy(out, LookupBufferProperty(nullptr, sheet, entry.nameId, source), 4);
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
    m_HasPatches = false;
    for (int kind = 0; kind < kGfxPatchKindCount; ++kind)
        m_HasPatches = m_HasPatches || !m_Patches[kind].empty();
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
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    // Every cached pass comes here: the exact-type test is a compare of two type records, where
    // the general cast walks the class hierarchy and costs about a third of a cache hit.
    if (typeid(*device) == typeid(GfxDeviceClient))
        CallOn(*static_cast<GfxDeviceClient*>(device), properties);
    else if (GfxDeviceClient* client = dynamic_cast<GfxDeviceClient*>(device))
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
    const ShaderBuiltinValues builtins = GetShaderBuiltinValues(device);
    uint32_t used = 0;
    for (const GfxPatchEntry& entry : m_Patches[kind])
    {
        const uint32_t bytes = EntryElements(kind, entry) * kElementSize[kind];
        // The totals come with the entries; an entry beyond them is not written past the area.
        if (used + bytes > size)
            break;
        ComputeEntryValue(kind, entry, builtins, sheet, area + used);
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
    // Most recorded passes take every value from their own sheet: nothing to look up.
    if (!m_HasPatches)
        return;
    const ShaderBuiltinValues builtins = GetShaderBuiltinValues(device);
    for (int kind = 0; kind < kGfxPatchKindCount; ++kind)
    {
        for (const GfxPatchEntry& entry : m_Patches[kind])
        {
            const uint32_t bytes = EntryElements(kind, entry) * kElementSize[kind];
            if (entry.commandOffset < 0 || static_cast<uint64_t>(entry.commandOffset) + bytes > m_Commands.size())
                continue;
            ComputeEntryValue(kind, entry, builtins, sheet, m_Commands.data() + entry.commandOffset);
        }
    }
}
