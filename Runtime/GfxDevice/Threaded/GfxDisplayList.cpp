#include "Runtime/GfxDevice/Threaded/GfxDisplayList.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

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

// The sheet's property of a value kind for an entry: its index among that kind when it still
// names the entry's property (a list may be called with another sheet than it was recorded with),
// else found by name; -1 when the sheet has none.
int FindValueProperty(const ShaderPropertySheet& sheet, ShaderPropertyKind kind, const GfxPatchEntry& entry)
{
    if (entry.index >= 0)
    {
        const int index = sheet.GetKindBegin(kind) + entry.index;
        if (index < sheet.GetKindEnd(kind) && sheet.GetNameAt(index) == entry.nameId)
            return index;
    }
    return sheet.Find(kind, entry.nameId);
}

// Floats, vectors and matrices from the sheet: as many elements as both the entry and the stored
// property have, the rest defaults (zeros, identity matrices). `out` is zeroed already.
void CopySheetValues(int kind, const GfxPatchEntry& entry, const ShaderPropertySheet* sheet, uint8_t* out)
{
    const uint32_t elements = entry.count;
    uint32_t copied = 0;
    if (sheet != nullptr)
    {
        const int index = FindValueProperty(*sheet, static_cast<ShaderPropertyKind>(kind), entry);
        if (index >= 0)
        {
            int stored = 0;
            sheet->GetArrayAt(index, &stored);
            copied = static_cast<uint32_t>(stored > 0 ? stored : 1);
            if (copied > elements)
                copied = elements;
            memcpy(out, sheet->GetValueAddress(index), copied * kElementSize[kind]);
        }
    }
    if (kind == kGfxPatchMatrix)
    {
        for (uint32_t i = copied; i < elements; ++i)
            memcpy(out + 64 * i, &Matrix4x4f::kIdentity, 64);
    }
}

// Textures and words are looked up by name: a byte offset into the value buffer says nothing
// about another sheet's layout.
const uint8_t* FindSheetValue(const ShaderPropertySheet* sheet, ShaderPropertyKind kind, const GfxPatchEntry& entry)
{
    if (sheet == nullptr)
        return nullptr;
    const int index = sheet->Find(kind, entry.nameId);
    return index >= 0 ? sheet->GetValueAddress(index) : nullptr;
}

// The current value of one entry, written to `out` (EntryElements x element size bytes): a
// built-in name from the device's built-in values, any other from the sheet.
void ComputeEntryValue(int kind, const GfxPatchEntry& entry, const GfxDevice& device, const ShaderPropertySheet* sheet,
                       uint8_t* out)
{
    const uint32_t elements = EntryElements(kind, entry);
    memset(out, 0, elements * kElementSize[kind]);
    const bool builtin = IsBuiltinName(entry.nameId);
    const int first = builtin ? static_cast<int>(static_cast<uint32_t>(entry.nameId) - kGfxBuiltinPatchNameFirst) : 0;
    switch (kind)
    {
    case kGfxPatchFloat:
        if (!builtin)
            CopySheetValues(kind, entry, sheet, out);
        else if (first < kBuiltinVectorCount && elements > 0)
            memcpy(out, &device.GetBuiltinVector(first).x, 4);
        break;
    case kGfxPatchVector:
        if (!builtin)
            CopySheetValues(kind, entry, sheet, out);
        else
        {
            for (uint32_t i = 0; i < elements && first + static_cast<int>(i) < kBuiltinVectorCount; ++i)
                memcpy(out + 16 * i, &device.GetBuiltinVector(first + static_cast<int>(i)), 16);
        }
        break;
    case kGfxPatchMatrix:
        if (!builtin)
            CopySheetValues(kind, entry, sheet, out);
        else
        {
            for (uint32_t i = 0; i < elements; ++i)
            {
                const Matrix4x4f& value = first + static_cast<int>(i) < kBuiltinMatrixCount
                                              ? device.GetBuiltinMatrix(first + static_cast<int>(i))
                                              : Matrix4x4f::kIdentity;
                memcpy(out + 64 * i, &value, 64);
            }
        }
        break;
    case kGfxPatchTexture:
    {
        ShaderPropertyTextureValue value = {};
        const ShaderPropertyTextureValue* found = nullptr;
        if (builtin)
        {
            if (first < kBuiltinTextureCount)
            {
                // The built-in records share the first words of a sheet's texture values.
                const BuiltinTextureValue& builtinValue = device.GetBuiltinTexture(first);
                value.textureID = builtinValue.textureID;
                value.textureDimension = builtinValue.dimension;
                found = &value;
            }
        }
        else if (const uint8_t* bytes = FindSheetValue(sheet, kShaderPropertyTexture, entry))
        {
            memcpy(&value, bytes, sizeof(value));
            found = &value;
        }
        const GpuPreparedTexture record = ResolveTextureProperty(found, entry.textureDimension, entry.textureExtra);
        memcpy(out, &record, sizeof(record));
        break;
    }
    case kGfxPatchWord:
        if (const uint8_t* bytes = FindSheetValue(sheet, kShaderPropertyBuffer, entry))
            memcpy(out, bytes, 4);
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
