#include "Runtime/Shaders/GpuProgram.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>

namespace
{
const char* const kUnrecognisedTypeMessage =
    "GpuProgram creation error: shader program type is unrecognised. You might have a precompiled shader asset from "
    "an old Zanth version.";

constexpr uint8_t kMatrixFlag = 1;
constexpr uint8_t kColumnVectorsFlag = 2;

const char* const kBuiltinMatrixNames[kGpuBuiltinMatrixSlotCount] = {
    "glstate_matrix_mvp",  "glstate_matrix_modelview0",           "zanth_ObjectToWorld",
    "zanth_WorldToObject", "glstate_matrix_transpose_modelview0", "glstate_matrix_invtrans_modelview0",
};

// Older spellings of slots 2 and 3 that shaders still use.
struct BuiltinMatrixAlias
{
    const char* name;
    int slot;
};
const BuiltinMatrixAlias kBuiltinMatrixAliases[] = {{"_Object2World", 2}, {"_World2Object", 3}};

// Before the registry starts, Init would queue the address of this local: such names stay -1.
int32_t PropertyNameIndexOf(const char* name)
{
    if (!IsFastPropertyNameRegistryLive())
        return -1;
    FastPropertyName property;
    property.Init(name);
    return property.index;
}

// The used-name list stays sorted and distinct; built-in names (bit 30 or 31) are not recorded.
void RecordUsedName(int32_t nameIndex, dynamic_array<int32_t>* usedNames)
{
    if (usedNames == nullptr)
        return;
    if (nameIndex != -1 && (static_cast<uint32_t>(nameIndex) & 0xC0000000u) != 0)
        return;
    int32_t* position = std::lower_bound(usedNames->begin(), usedNames->end(), nameIndex);
    if (position != usedNames->end() && *position == nameIndex)
        return;
    usedNames->insert(position, nameIndex);
}

bool SortsBefore(const GpuValueParameter& a, const GpuValueParameter& b)
{
    if (a.rows != b.rows)
        return a.rows < b.rows;
    if (a.columns != b.columns)
        return a.columns < b.columns;
    return (a.flags & kMatrixFlag) < (b.flags & kMatrixFlag);
}

uint32_t ElementCount(const GpuValueParameter& parameter)
{
    return parameter.arraySize > 0 ? static_cast<uint32_t>(parameter.arraySize) : 1u;
}

// Sorts one value list and counts its runs; the list's share of the prepared size.
int32_t SortAndCount(dynamic_array<GpuValueParameter>& values, int32_t& scalars, int32_t& vectors, int32_t& matrices)
{
    std::stable_sort(values.begin(), values.end(), SortsBefore);
    scalars = 0;
    vectors = 0;
    matrices = 0;
    int32_t size = 4;
    size_t i = 0;
    for (; i < values.size() && values[i].columns == 1 && (values[i].flags & kMatrixFlag) == 0; ++i, ++scalars)
        size += 4 + 4 * static_cast<int32_t>(ElementCount(values[i]));
    for (; i < values.size() && (values[i].flags & kMatrixFlag) == 0; ++i, ++vectors)
        size += 4 + 16 * static_cast<int32_t>(ElementCount(values[i]));
    for (; i < values.size(); ++i, ++matrices)
        size += 4 + 64 * static_cast<int32_t>(ElementCount(values[i]));
    return size;
}

void AppendBytes(dynamic_array<uint8_t>& output, const void* bytes, size_t count)
{
    const size_t start = output.size();
    output.resize_uninitialized(start + count);
    if (count != 0)
        memcpy(output.data() + start, bytes, count);
}

void AppendWord(dynamic_array<uint8_t>& output, uint32_t word)
{
    AppendBytes(output, &word, 4);
}

void AppendHeader(dynamic_array<uint8_t>& output, int16_t position, uint16_t count)
{
    AppendBytes(output, &position, 2);
    AppendBytes(output, &count, 2);
}

void AppendListEnd(dynamic_array<uint8_t>& output)
{
    AppendHeader(output, -1, 0);
}

// The first sheet's entry of the kind, else the second's; null when neither has one.
const ShaderPropertySheet* FindIn(const ShaderPropertySheet* local, const ShaderPropertySheet* global,
                                  ShaderPropertyKind kind, int32_t name, int& index)
{
    for (const ShaderPropertySheet* sheet : {local, global})
    {
        if (sheet == nullptr)
            continue;
        index = sheet->Find(kind, name);
        if (index >= 0)
            return sheet;
    }
    return nullptr;
}

// Where the writer reports what a replay must write again; null outside a recording.
struct PatchRecording
{
    const GfxPatchTarget* target;
    bool* notReplayable;

    bool Active() const { return target != nullptr; }
    void NotReplayable() const { *notReplayable = true; }
    // Positions past what a 32-bit entry can name cannot be patched.
    bool CommandOffset(size_t outputPosition, int32_t& offset) const
    {
        const int64_t position = target->bufferPosition + static_cast<int64_t>(outputPosition);
        if (position < 0 || position > INT32_MAX)
            return false;
        offset = static_cast<int32_t>(position);
        return true;
    }
    void Add(GfxPatchKind kind, const GfxPatchEntry& entry) const
    {
        target->lists[kind].push_back(entry);
        target->totals[kind] += kind <= kGfxPatchMatrix ? entry.count : 1u;
    }
};

static_assert(static_cast<int>(kShaderPropertyFloat) == kGfxPatchFloat &&
                  static_cast<int>(kShaderPropertyVector) == kGfxPatchVector &&
                  static_cast<int>(kShaderPropertyMatrix) == kGfxPatchMatrix,
              "value kinds name their patch lists");

bool IsBuiltinName(int32_t nameIndex)
{
    return nameIndex != -1 && (static_cast<uint32_t>(nameIndex) & 0xC0000000u) != 0;
}

// A value of the list, as written at outputPosition: an entry naming it in the first sheet (or by
// name alone when neither sheet has it); taken from the second sheet, or a built-in, it cannot be.
void RecordValuePatch(const PatchRecording& recording, const GpuValueParameter& parameter, ShaderPropertyKind kind,
                      const ShaderPropertySheet* local, const ShaderPropertySheet* found, int index,
                      uint32_t count, size_t outputPosition)
{
    int32_t offset = 0;
    if (IsBuiltinName(parameter.nameIndex) || (found != nullptr && found != local) || count > 0xFFFFu ||
        !recording.CommandOffset(outputPosition, offset))
    {
        recording.NotReplayable();
        return;
    }
    const int32_t kindIndex = found != nullptr ? index - found->GetKindBegin(kind) : -1;
    const GfxPatchKind patchKind = static_cast<GfxPatchKind>(kind);
    recording.Add(patchKind, GfxPatchEntry{kindIndex, parameter.nameIndex, offset, 0, static_cast<uint16_t>(count), 0});
}

void WriteValueList(const dynamic_array<GpuValueParameter>& values, const ShaderPropertySheet* local,
                    const ShaderPropertySheet* global, dynamic_array<uint8_t>& output,
                    const PatchRecording& recording)
{
    for (size_t position = 0; position < values.size(); ++position)
    {
        const GpuValueParameter& parameter = values[position];
        const bool matrix = (parameter.flags & kMatrixFlag) != 0;
        const ShaderPropertyKind kind =
            matrix ? kShaderPropertyMatrix : parameter.columns == 1 ? kShaderPropertyFloat : kShaderPropertyVector;
        const size_t elementBytes = matrix ? 64 : parameter.columns == 1 ? 4 : 16;
        const uint32_t count = ElementCount(parameter);
        AppendHeader(output, static_cast<int16_t>(position), static_cast<uint16_t>(count));
        int index = -1;
        const ShaderPropertySheet* sheet = FindIn(local, global, kind, parameter.nameIndex, index);
        if (recording.Active())
            RecordValuePatch(recording, parameter, kind, local, sheet, index, count, output.size());
        uint32_t copied = 0;
        if (sheet != nullptr)
        {
            int available = 0;
            sheet->GetArrayAt(index, &available);
            copied = static_cast<uint32_t>(available > 0 ? available : 1);
            if (copied > count)
                copied = count;
            AppendBytes(output, sheet->GetValueAddress(index), copied * elementBytes);
        }
        else if (matrix)
        {
            static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
            AppendBytes(output, kIdentity, sizeof(kIdentity));
            copied = 1;
        }
        const size_t zeroBytes = (count - copied) * elementBytes;
        const size_t start = output.size();
        output.resize_uninitialized(start + zeroBytes);
        if (zeroBytes != 0)
            memset(output.data() + start, 0, zeroBytes);
    }
    AppendListEnd(output);
}

// The sparse list: only parameters the sheet holds, each with as many elements as both have.
void WriteSheetValueList(const dynamic_array<GpuValueParameter>& values, const ShaderPropertySheet& sheet,
                         dynamic_array<uint8_t>& output)
{
    for (size_t position = 0; position < values.size(); ++position)
    {
        const GpuValueParameter& parameter = values[position];
        const bool matrix = (parameter.flags & kMatrixFlag) != 0;
        const ShaderPropertyKind kind =
            matrix ? kShaderPropertyMatrix : parameter.columns == 1 ? kShaderPropertyFloat : kShaderPropertyVector;
        const int index = sheet.Find(kind, parameter.nameIndex);
        if (index < 0)
            continue;
        const size_t elementBytes = matrix ? 64 : parameter.columns == 1 ? 4 : 16;
        uint32_t count = 1;
        if (parameter.arraySize > 0)
        {
            int available = 0;
            sheet.GetArrayAt(index, &available);
            count = static_cast<uint32_t>(available > 0 ? available : 1);
            if (count > static_cast<uint32_t>(parameter.arraySize))
                count = static_cast<uint32_t>(parameter.arraySize);
        }
        AppendHeader(output, static_cast<int16_t>(position), static_cast<uint16_t>(count));
        AppendBytes(output, sheet.GetValueAddress(index), count * elementBytes);
    }
    AppendListEnd(output);
}

// A texture value of the parameter's dimension (any, when it asks for dimension 1), and the sheet
// and index it was found at.
const uint8_t* LookupTexture(const GpuTextureParameter& texture, const ShaderPropertySheet* local,
                             const ShaderPropertySheet* global, const ShaderPropertySheet** outSheet = nullptr,
                             int* outIndex = nullptr)
{
    for (const ShaderPropertySheet* sheet : {local, global})
    {
        if (sheet == nullptr)
            continue;
        const int index = sheet->Find(kShaderPropertyTexture, texture.nameIndex);
        if (index < 0)
            continue;
        ShaderPropertyTextureValue value;
        memcpy(&value, sheet->GetValueAddress(index), sizeof(value));
        if (texture.dimension == 1 || value.textureDimension == texture.dimension)
        {
            if (outSheet != nullptr)
                *outSheet = sheet;
            if (outIndex != nullptr)
                *outIndex = index;
            return sheet->GetValueAddress(index);
        }
    }
    return nullptr;
}

// The texture record written at outputPosition: replayable only when the first sheet gave it,
// since a replay resolves it from one sheet and keeps no unit of its own for a missing texture.
void RecordTexturePatch(const PatchRecording& recording, const GpuTextureParameter& texture,
                        const ShaderPropertySheet* local, const ShaderPropertySheet* found, int index,
                        size_t outputPosition)
{
    int32_t offset = 0;
    if (found == nullptr || found != local || texture.index < 0 || texture.index > 0xFFFF ||
        texture.samplerIndex < INT16_MIN || texture.samplerIndex > INT16_MAX ||
        !recording.CommandOffset(outputPosition, offset))
    {
        recording.NotReplayable();
        return;
    }
    const int32_t valueOffset = static_cast<int32_t>(found->GetDescriptorAt(index) & ShaderPropertySheet::kValueOffsetMask);
    recording.Add(kGfxPatchTexture, GfxPatchEntry{valueOffset, texture.nameIndex, offset,
                                                  PackTexturePatchDimension(texture.dimension, texture.samplerIndex),
                                                  1, static_cast<uint16_t>(texture.index)});
}

int32_t LookupBufferHandle(const ShaderPropertySheet* sheet, int32_t name)
{
    if (sheet == nullptr)
        return 0;
    const int index = sheet->Find(kShaderPropertyBuffer, name);
    if (index < 0)
        return 0;
    int32_t handle;
    memcpy(&handle, sheet->GetValueAddress(index), 4);
    return handle;
}

bool IsPerInstanceBufferName(const char* name)
{
    if (name == nullptr)
        return false;
    return strcmp(name, "ZanthDrawCallInfo") == 0 || strncmp(name, "ZanthInstancing", 15) == 0;
}
} // namespace

int FindGpuBuiltinMatrixSlot(const char* name)
{
    if (name == nullptr)
        return -1;
    for (int slot = 0; slot < kGpuBuiltinMatrixSlotCount; ++slot)
        if (strcmp(name, kBuiltinMatrixNames[slot]) == 0)
            return slot;
    for (const BuiltinMatrixAlias& alias : kBuiltinMatrixAliases)
        if (strcmp(name, alias.name) == 0)
            return alias.slot;
    return -1;
}

const char* GetGpuBuiltinMatrixName(int slot)
{
    return slot >= 0 && slot < kGpuBuiltinMatrixSlotCount ? kBuiltinMatrixNames[slot] : nullptr;
}

void GpuProgram::Destroy(GpuProgram* program)
{
    if (program == nullptr)
        return;
    const MemoryLabel label = program->m_Label;
    program->~GpuProgram();
    FreeWithLabel(program, label);
}

GpuProgramParameters::GpuProgramParameters(MemoryLabel label)
    : m_Label(label), m_Values(label), m_Textures(label), m_Buffers(label), m_ConstantBuffers(label),
      m_RandomWrites(label), m_ImageUnits(label), m_AtomicCounterBindings(label)
{
}

GpuProgramParameters::~GpuProgramParameters()
{
    ClearConstantBuffers();
}

void GpuProgramParameters::ClearConstantBuffers()
{
    for (GpuConstantBufferParameters* buffer : m_ConstantBuffers)
    {
        buffer->~GpuConstantBufferParameters();
        FreeWithLabel(buffer, m_Label);
    }
    m_ConstantBuffers.clear();
}

bool GpuProgramParameters::SetBuiltinMatrix(const char* name, int32_t index, int rows, int columns, int constantBuffer,
                                            uint8_t flag)
{
    const int slot = FindGpuBuiltinMatrixSlot(name);
    if (slot < 0)
        return false;
    GpuBuiltinMatrixParameter& builtin = m_BuiltinMatrices[slot];
    builtin.index = index;
    builtin.rows = static_cast<int16_t>(rows);
    builtin.columns = static_cast<int16_t>(columns);
    builtin.bufferKey = 0;
    if (constantBuffer >= 0 && constantBuffer < GetConstantBufferCount())
    {
        // The key stays the 32-bit form the devices compare against: size above, name below.
        const GpuConstantBufferParameters& buffer = *m_ConstantBuffers[constantBuffer];
        builtin.bufferKey = static_cast<int32_t>((static_cast<uint32_t>(buffer.size) << 16) |
                                                 static_cast<uint32_t>(buffer.nameIndex));
    }
    builtin.flag = flag;
    return true;
}

void GpuProgramParameters::AddVectorParam(const char* name, int32_t index, int32_t arraySize, int32_t type,
                                          int dimension, int constantBuffer, dynamic_array<int32_t>* usedNames)
{
    AddVectorParam(PropertyNameIndexOf(name), index, arraySize, type, dimension, constantBuffer, usedNames);
}

void GpuProgramParameters::AddMatrixParam(const char* name, int32_t index, int32_t arraySize, int32_t type, int rows,
                                          int columns, int constantBuffer, dynamic_array<int32_t>* usedNames)
{
    if (SetBuiltinMatrix(name, index, rows, columns, constantBuffer, 0))
        return;
    AddMatrixParam(PropertyNameIndexOf(name), index, arraySize, type, rows, columns, constantBuffer, usedNames);
}

void GpuProgramParameters::AddDeviceValueParam(const char* name, int32_t index, int32_t arraySize, int32_t type,
                                               int rows, int columns, int constantBuffer, uint8_t flags,
                                               dynamic_array<int32_t>* usedNames)
{
    if (SetBuiltinMatrix(name, index, rows, columns, constantBuffer, (flags & kColumnVectorsFlag) != 0 ? 1 : 0))
        return;
    const GpuValueParameter parameter = {PropertyNameIndexOf(name),         index, arraySize, type, static_cast<uint8_t>(rows),
                                         static_cast<uint8_t>(columns), flags};
    AddValue(parameter, constantBuffer, usedNames);
}

void GpuProgramParameters::AddTextureParam(const char* name, int32_t index, int32_t samplerIndex, int32_t dimension,
                                           dynamic_array<int32_t>* usedNames)
{
    AddTextureParam(PropertyNameIndexOf(name), index, samplerIndex, dimension, usedNames);
}

void GpuProgramParameters::AddRandomWriteParam(const char* name, int32_t index, int32_t originalIndex,
                                               dynamic_array<int32_t>* usedNames)
{
    const int32_t nameIndex = PropertyNameIndexOf(name);
    m_RandomWrites.push_back(GpuRandomWriteParameter{nameIndex, index, originalIndex});
    RecordUsedName(nameIndex, usedNames);
}

void GpuProgramParameters::AddBufferParam(const char* name, int32_t index, dynamic_array<int32_t>* usedNames,
                                          int32_t extra0, int32_t extra1)
{
    AddBufferParam(PropertyNameIndexOf(name), index, usedNames, extra0, extra1);
}

const GpuTextureParameter* GpuProgramParameters::FindTextureParam(int32_t nameIndex, int32_t dimension) const
{
    for (const GpuTextureParameter& texture : m_Textures)
        if (texture.nameIndex == nameIndex && texture.dimension == dimension)
            return &texture;
    return nullptr;
}

void GpuProgramParameters::AddValue(const GpuValueParameter& parameter, int constantBuffer,
                                    dynamic_array<int32_t>* usedNames)
{
    if (constantBuffer < 0)
        m_Values.push_back(parameter);
    else if (constantBuffer < GetConstantBufferCount())
        m_ConstantBuffers[constantBuffer]->values.push_back(parameter);
    else
        return;
    RecordUsedName(parameter.nameIndex, usedNames);
}

void GpuProgramParameters::AddVectorParam(int32_t nameIndex, int32_t index, int32_t arraySize, int32_t type,
                                          int dimension, int constantBuffer, dynamic_array<int32_t>* usedNames)
{
    const GpuValueParameter parameter = {nameIndex, index, arraySize, type, 1, static_cast<uint8_t>(dimension), 0};
    AddValue(parameter, constantBuffer, usedNames);
}

void GpuProgramParameters::AddMatrixParam(int32_t nameIndex, int32_t index, int32_t arraySize, int32_t type, int rows,
                                          int columns, int constantBuffer, dynamic_array<int32_t>* usedNames)
{
    const GpuValueParameter parameter = {nameIndex, index, arraySize, type, static_cast<uint8_t>(rows),
                                         static_cast<uint8_t>(columns), kMatrixFlag};
    AddValue(parameter, constantBuffer, usedNames);
}

void GpuProgramParameters::AddTextureParam(int32_t nameIndex, int32_t index, int32_t samplerIndex, int32_t dimension,
                                           dynamic_array<int32_t>* usedNames)
{
    m_Textures.push_back(GpuTextureParameter{nameIndex, index, samplerIndex, dimension});
    RecordUsedName(nameIndex, usedNames);
}

void GpuProgramParameters::AddBufferParam(int32_t nameIndex, int32_t index, dynamic_array<int32_t>* usedNames,
                                          int32_t extra0, int32_t extra1)
{
    m_Buffers.push_back(GpuBufferParameter{nameIndex, index, extra0, extra1});
    RecordUsedName(nameIndex, usedNames);
}

int GpuProgramParameters::AddConstantBuffer(const char* name, int32_t nameIndex, int32_t size, int32_t bindIndex)
{
    void* storage =
        AllocateOrEndProcess(sizeof(GpuConstantBufferParameters), alignof(GpuConstantBufferParameters), m_Label,
                             __FILE__, __LINE__);
    GpuConstantBufferParameters* buffer = new (storage) GpuConstantBufferParameters(m_Label);
    buffer->nameIndex = nameIndex;
    buffer->size = size;
    buffer->bindIndex = bindIndex;
    buffer->kind = IsPerInstanceBufferName(name) ? kGpuConstantBufferPerInstance : kGpuConstantBufferOrdinary;
    m_ConstantBuffers.push_back(buffer);
    return static_cast<int>(m_ConstantBuffers.size()) - 1;
}

void GpuProgramParameters::MakeReady()
{
    int32_t size = SortAndCount(m_Values, m_ScalarCount, m_VectorCount, m_MatrixCount);
    for (GpuConstantBufferParameters* buffer : m_ConstantBuffers)
        size += SortAndCount(buffer->values, buffer->scalarCount, buffer->vectorCount, buffer->matrixCount);
    size += 4 + 12 * static_cast<int32_t>(m_Textures.size()) + 4 + 20 * static_cast<int32_t>(m_Buffers.size());
    m_PreparedSize = size;
}

void GpuProgramParameters::PrepareValues(const ShaderPropertySheet* local, const ShaderPropertySheet* global,
                                         dynamic_array<uint8_t>& output) const
{
    bool notReplayable = false;
    PrepareValues(local, global, output, nullptr, notReplayable);
}

void GpuProgramParameters::PrepareValues(const ShaderPropertySheet* local, const ShaderPropertySheet* global,
                                         dynamic_array<uint8_t>& output, const GfxPatchTarget* patches,
                                         bool& outNotReplayable) const
{
    const PatchRecording recording{patches, &outNotReplayable};
    output.reserve(output.size() + static_cast<size_t>(m_PreparedSize));
    WriteValueList(m_Values, local, global, output, recording);
    for (const GpuConstantBufferParameters* buffer : m_ConstantBuffers)
    {
        if (buffer->kind == kGpuConstantBufferOrdinary)
            WriteValueList(buffer->values, local, global, output, recording);
        else
            AppendListEnd(output);
    }

    const size_t countPosition = output.size();
    AppendWord(output, 0u);
    for (const GpuTextureParameter& texture : m_Textures)
    {
        const ShaderPropertySheet* found = nullptr;
        int index = -1;
        uint32_t handle = 0;
        if (const uint8_t* value = LookupTexture(texture, local, global, &found, &index))
        {
            ShaderPropertyTextureValue record;
            memcpy(&record, value, sizeof(record));
            handle = record.textureID;
        }
        if (recording.Active())
            RecordTexturePatch(recording, texture, local, found, index, output.size());
        AppendWord(output, static_cast<uint32_t>(texture.index));
        AppendWord(output, static_cast<uint32_t>(texture.samplerIndex));
        AppendWord(output, handle);
    }
    const uint32_t textureCount = static_cast<uint32_t>(m_Textures.size());
    memcpy(output.data() + countPosition, &textureCount, 4);

    for (size_t i = 0; i < m_Buffers.size(); ++i)
    {
        const int32_t name = m_Buffers[i].nameIndex;
        const int32_t localHandle = LookupBufferHandle(local, name);
        const int32_t globalHandle = localHandle == 0 ? LookupBufferHandle(global, name) : 0;
        AppendWord(output, static_cast<uint32_t>(i));
        if (recording.Active())
        {
            // The second sheet's handle cannot come back from the one sheet of a replay.
            int32_t offset = 0;
            if (globalHandle != 0 || !recording.CommandOffset(output.size(), offset))
                recording.NotReplayable();
            else
            {
                const int index = local != nullptr ? local->Find(kShaderPropertyBuffer, name) : -1;
                const int32_t valueOffset =
                    index >= 0 ? static_cast<int32_t>(local->GetDescriptorAt(index) & ShaderPropertySheet::kValueOffsetMask)
                               : -1;
                recording.Add(kGfxPatchWord, GfxPatchEntry{valueOffset, name, offset, 0, 1, 0});
            }
        }
        AppendWord(output, static_cast<uint32_t>(localHandle != 0 ? localHandle : globalHandle));
    }
    AppendWord(output, 0xFFFFFFFFu);
}

GpuPreparedTexture ResolveTextureProperty(const ShaderPropertyTextureValue* value, int32_t dimensionWord,
                                          uint16_t extraWord)
{
    const int32_t dimension = TexturePatchDimension(dimensionWord);
    GpuPreparedTexture record = {static_cast<int32_t>(extraWord), TexturePatchSamplerIndex(dimensionWord), 0u};
    if (value != nullptr && (dimension == 1 || value->textureDimension == dimension))
        record.textureID = value->textureID;
    return record;
}

void GpuProgramParameters::PrepareSheetValues(const ShaderPropertySheet& sheet, dynamic_array<uint8_t>& output) const
{
    WriteSheetValueList(m_Values, sheet, output);
    for (const GpuConstantBufferParameters* buffer : m_ConstantBuffers)
    {
        if (buffer->kind == kGpuConstantBufferPerInstanceAux)
            AppendListEnd(output);
        else
            WriteSheetValueList(buffer->values, sheet, output);
    }

    const size_t countPosition = output.size();
    AppendWord(output, 0u);
    uint32_t textureCount = 0;
    for (const GpuTextureParameter& texture : m_Textures)
    {
        const uint8_t* value = LookupTexture(texture, &sheet, nullptr);
        if (value == nullptr)
            continue;
        ShaderPropertyTextureValue record;
        memcpy(&record, value, sizeof(record));
        if (record.textureID == 0)
            continue;
        AppendWord(output, static_cast<uint32_t>(texture.index));
        AppendWord(output, static_cast<uint32_t>(texture.samplerIndex));
        AppendWord(output, record.textureID);
        ++textureCount;
    }
    if (textureCount != 0)
        memcpy(output.data() + countPosition, &textureCount, 4);

    for (size_t i = 0; i < m_Buffers.size(); ++i)
    {
        const int index = sheet.Find(kShaderPropertyBuffer, m_Buffers[i].nameIndex);
        if (index < 0)
            continue;
        int32_t handle;
        memcpy(&handle, sheet.GetValueAddress(index), 4);
        AppendWord(output, static_cast<uint32_t>(i));
        AppendWord(output, static_cast<uint32_t>(handle));
    }
    AppendWord(output, 0xFFFFFFFFu);
}

GpuProgramParameters& GpuProgramCreateOutput::CreateParameters()
{
    if (parameters == nullptr)
    {
        void* storage = AllocateOrEndProcess(sizeof(GpuProgramParameters), alignof(GpuProgramParameters), kMemShader,
                                             __FILE__, __LINE__);
        parameters = new (storage) GpuProgramParameters(kMemShader);
    }
    return *parameters;
}

uint32_t& GpuProgramCreateOutput::CreateScratchWord()
{
    if (channelMask == nullptr)
    {
        channelMask = static_cast<uint32_t*>(AllocateOrEndProcess(sizeof(uint32_t), 16, kMemShader, __FILE__, __LINE__));
        *channelMask = 0;
    }
    return *channelMask;
}

void GpuProgramCreateOutput::Release()
{
    if (parameters != nullptr)
    {
        parameters->~GpuProgramParameters();
        FreeWithLabel(parameters, kMemShader);
        parameters = nullptr;
    }
    if (channelMask != nullptr)
    {
        FreeWithLabel(channelMask, kMemShader);
        channelMask = nullptr;
    }
}

GpuProgram* CreateGpuProgramOfType(int programType, const uint8_t* code, size_t codeSize,
                                   GpuProgramCreateOutput& output, GpuProgramMaker maker)
{
    if (programType >= 2 && programType <= 8)
        return maker != nullptr ? maker(programType, code, codeSize, output) : nullptr;
    if (programType == 1 || (programType >= 9 && programType <= 25))
        return nullptr;
    EmitLogMessage(kUnrecognisedTypeMessage, 0, __FILE__, __LINE__, kLogModeWarning, 0, 0, 0);
    return nullptr;
}

GpuProgram* CreateDeviceGpuProgram(int programType, const uint8_t* code, size_t codeSize,
                                   GpuProgramCreateOutput& output, const GpuProgramDevice& device)
{
    if (programType >= 2 && programType <= 8)
    {
        const bool openGL = device.renderer == 8 || device.renderer == 11 || device.renderer == 17;
        if (!openGL || device.maker == nullptr)
            return nullptr;
        for (int i = 0; i < device.supportedTypeCount; ++i)
            if (device.supportedTypes[i] == programType)
                return device.maker(programType, code, codeSize, output);
        return nullptr;
    }
    return CreateGpuProgramOfType(programType, code, codeSize, output, nullptr);
}

ShaderSubProgram* ShaderSubProgram::Create(int programType, const uint8_t* code, size_t codeSize)
{
    void* storage = AllocateOrEndProcess(sizeof(ShaderSubProgram), alignof(ShaderSubProgram), kMemShader, __FILE__,
                                         __LINE__);
    return new (storage) ShaderSubProgram(programType, code, codeSize);
}

void ShaderSubProgram::Destroy(ShaderSubProgram* subProgram)
{
    if (subProgram == nullptr)
        return;
    subProgram->~ShaderSubProgram();
    FreeWithLabel(subProgram, kMemShader);
}

ShaderSubProgram::ShaderSubProgram(int programType, const uint8_t* code, size_t codeSize)
    : m_ProgramType(programType), m_Code(kMemShader)
{
    if (code != nullptr && codeSize != 0)
        m_Code.assign(code, code + codeSize);
}

ShaderSubProgram::~ShaderSubProgram()
{
    GpuProgram::Destroy(m_GpuProgram);
}

void ShaderSubProgram::SetGpuProgram(GpuProgram* program)
{
    if (program == m_GpuProgram)
        return;
    GpuProgram::Destroy(m_GpuProgram);
    m_GpuProgram = program;
}

GpuProgram* ShaderSubProgram::TakeGpuProgram()
{
    GpuProgram* program = m_GpuProgram;
    m_GpuProgram = nullptr;
    return program;
}
