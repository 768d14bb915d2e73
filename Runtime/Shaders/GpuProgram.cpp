#include "Runtime/Shaders/GpuProgram.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Shaders/BuiltinShaderParams.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ParameterPatches.h"
#include "Runtime/Shaders/ShaderPropertyLookup.h"
#include "Runtime/Shaders/ShaderPropertyNameSet.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>

namespace
{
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

bool IsBuiltinName(int32_t nameIndex)
{
    return nameIndex != -1 && (static_cast<uint32_t>(nameIndex) & kBuiltinPropertyKindMask) != 0;
}

// The built-in parameters are filled by the engine, not read from sheets: they are never recorded.
void RecordUsedName(int32_t nameIndex, ShaderPropertyNameSet* usedNames)
{
    if (usedNames != nullptr && !IsBuiltinName(nameIndex))
        usedNames->Insert(nameIndex);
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

bool IsMatrix(const GpuValueParameter& parameter)
{
    return (parameter.flags & kMatrixFlag) != 0;
}

// Sorts one value list and counts its runs; the list's share of the prepared size, in 64 bits so
// that no count of stored parameters can wrap it.
int64_t SortAndCount(dynamic_array<GpuValueParameter>& values, int32_t& scalars, int32_t& vectors, int32_t& matrices)
{
    std::stable_sort(values.begin(), values.end(), SortsBefore);
    scalars = 0;
    vectors = 0;
    matrices = 0;
    int64_t size = 4;
    size_t i = 0;
    for (; i < values.size() && values[i].columns == 1 && !IsMatrix(values[i]); ++i, ++scalars)
        size += 4 + 4 * static_cast<int64_t>(ElementCount(values[i]));
    for (; i < values.size() && !IsMatrix(values[i]); ++i, ++vectors)
        size += 4 + 16 * static_cast<int64_t>(ElementCount(values[i]));
    for (; i < values.size(); ++i, ++matrices)
        size += 4 + 64 * static_cast<int64_t>(ElementCount(values[i]));
    return size;
}

// Writes prepared bytes after what the array holds, into room taken once: an append is then one
// copy, not a resize of the array. Finish gives the array the size written.
class PreparedWriter
{
public:
    PreparedWriter(dynamic_array<uint8_t>& output, size_t room) : m_Output(output), m_Size(output.size())
    {
        m_Output.resize_uninitialized(m_Size + room);
    }
    PreparedWriter(const PreparedWriter&) = delete;
    PreparedWriter& operator=(const PreparedWriter&) = delete;

    size_t Position() const { return m_Size; }
    void Bytes(const void* bytes, size_t count)
    {
        if (count == 0)
            return;
        if (uint8_t* at = Take(count))
            memcpy(at, bytes, count);
    }
    void Zeros(size_t count)
    {
        if (count == 0)
            return;
        if (uint8_t* at = Take(count))
            memset(at, 0, count);
    }
    void Word(uint32_t word) { Bytes(&word, 4); }
    void Header(int16_t position, uint16_t count)
    {
        Word(static_cast<uint16_t>(position) | (static_cast<uint32_t>(count) << 16));
    }
    void ListEnd() { Header(-1, 0); }
    // Rewrites a word written earlier.
    void WordAt(size_t position, uint32_t word) { memcpy(m_Output.data() + position, &word, 4); }
    void Finish() { m_Output.resize_uninitialized(m_Size); }

private:
    // Null when the array cannot grow: the bytes are dropped rather than written past its end.
    uint8_t* Take(size_t count)
    {
        if (count > m_Output.size() - m_Size && !Grow(count))
            return nullptr;
        uint8_t* at = m_Output.data() + m_Size;
        m_Size += count;
        return at;
    }
    // Room the precomputed size did not foresee: first what the buffer holds already (a wrapped
    // buffer is left only when its room runs out), then twice as much.
    __attribute__((noinline)) bool Grow(size_t count)
    {
        const size_t needed = m_Size + count;
        size_t wanted = m_Output.capacity();
        if (wanted < needed)
            wanted = needed > m_Output.size() * 2 ? needed : m_Output.size() * 2;
        m_Output.resize_uninitialized(wanted);
        return count <= m_Output.size() - m_Size;
    }

    dynamic_array<uint8_t>& m_Output;
    size_t m_Size;
};

ShaderPropertyKind ValueKind(const GpuValueParameter& parameter)
{
    return IsMatrix(parameter) ? kShaderPropertyMatrix : parameter.columns == 1 ? kShaderPropertyFloat : kShaderPropertyVector;
}

size_t ElementBytes(ShaderPropertyKind kind)
{
    return kind == kShaderPropertyMatrix ? 64 : kind == kShaderPropertyFloat ? 4 : 16;
}

static_assert(static_cast<int>(kShaderPropertyFloat) == kGfxPatchFloat &&
                  static_cast<int>(kShaderPropertyVector) == kGfxPatchVector &&
                  static_cast<int>(kShaderPropertyMatrix) == kGfxPatchMatrix,
              "value kinds name their source lists");

// The source record of a recording: entries for the values a replay must write again. Null
// outside a recording.
struct SourceRecording
{
    const GfxPatchTarget* target;
    bool* notReplayable;

    bool Active() const { return target != nullptr; }
    void NotReplayable() const
    {
        if (notReplayable != nullptr)
            *notReplayable = true;
    }
    // A data position is a 32-bit offset among the recorded bytes.
    bool DataPosition(size_t outputPosition, int32_t& position) const
    {
        const int64_t at = target->bufferPosition + static_cast<int64_t>(outputPosition);
        if (at < 0 || at > INT32_MAX)
            return false;
        position = static_cast<int32_t>(at);
        return true;
    }
    void Add(GfxPatchKind kind, const GfxPatchEntry& entry) const
    {
        target->lists[kind].push_back(entry);
        target->totals[kind] += kind <= kGfxPatchMatrix ? entry.count : 1u;
    }
    void AddValue(GfxPatchKind kind, const PropertySource& source, int32_t name, size_t outputPosition,
                  uint32_t count) const
    {
        int32_t position = 0;
        if (!DataPosition(outputPosition, position))
        {
            NotReplayable();
            return;
        }
        const int32_t sourcePosition = source.kind == kPropertySourceMissing ? -1 : source.position;
        Add(kind, GfxPatchEntry{sourcePosition, name, position, 0, static_cast<uint16_t>(count), 0});
    }
};

// Values that can change between replays of a recording: those of the global sheet, the
// built-ins, and the missing ones (a later global sheet may hold them).
bool IsReplayedSource(int32_t kind)
{
    return kind == kPropertySourceGlobal || kind == kPropertySourceBuiltin || kind == kPropertySourceMissing;
}

void WriteValueParamList(const dynamic_array<GpuValueParameter>& values, const ShaderPropertySheet* local,
                         const ShaderPropertySheet* global, const ShaderBuiltinValues& builtins,
                         PreparedWriter& output, const SourceRecording& recording)
{
    for (size_t position = 0; position < values.size(); ++position)
    {
        const GpuValueParameter& parameter = values[position];
        const ShaderPropertyKind kind = ValueKind(parameter);
        const size_t elementBytes = ElementBytes(kind);
        const uint32_t count = ElementCount(parameter);
        PropertySource source;
        int available = 1;
        const uint8_t* value = nullptr;
        if (kind == kShaderPropertyFloat)
            value = LookupFloatProperty(local, global, builtins, parameter.nameIndex, source, &available);
        else if (kind == kShaderPropertyVector)
            value = LookupVectorProperty(local, global, builtins, parameter.nameIndex, source, &available);
        else
            value = LookupMatrixProperty(local, global, builtins, parameter.nameIndex, source, &available);
        output.Header(static_cast<int16_t>(position), static_cast<uint16_t>(count));
        if (recording.Active() && IsReplayedSource(source.kind))
            recording.AddValue(static_cast<GfxPatchKind>(kind), source, parameter.nameIndex, output.Position(), count);
        // A value shorter than the parameter is followed by zeros; nothing past it is read.
        uint32_t copied = available > 0 ? static_cast<uint32_t>(available) : 1u;
        if (copied > count)
            copied = count;
        output.Bytes(value, copied * elementBytes);
        output.Zeros((count - copied) * elementBytes);
    }
    output.ListEnd();
}

// The sparse list: only parameters the sheet holds, each with as many elements as both have.
void WriteSheetValueList(const dynamic_array<GpuValueParameter>& values, const ShaderPropertySheet& sheet,
                         PreparedWriter& output)
{
    for (size_t position = 0; position < values.size(); ++position)
    {
        const GpuValueParameter& parameter = values[position];
        const ShaderPropertyKind kind = ValueKind(parameter);
        const int index = sheet.Find(kind, parameter.nameIndex);
        if (index < 0)
            continue;
        uint32_t count = 1;
        if (parameter.arraySize > 0)
        {
            int available = 0;
            sheet.GetArrayAt(index, &available);
            count = static_cast<uint32_t>(available > 0 ? available : 1);
            if (count > static_cast<uint32_t>(parameter.arraySize))
                count = static_cast<uint32_t>(parameter.arraySize);
        }
        output.Header(static_cast<int16_t>(position), static_cast<uint16_t>(count));
        output.Bytes(sheet.GetValueAddress(index), count * ElementBytes(kind));
    }
    output.ListEnd();
}

bool IsPerDrawBufferName(const char* name)
{
    if (name == nullptr)
        return false;
    return strcmp(name, "ZanthDrawCallInfo") == 0 || strncmp(name, "ZanthInstancing", 15) == 0;
}

void DestroyConstantBuffer(GpuConstantBufferParameters* buffer, MemoryLabel label)
{
    buffer->~GpuConstantBufferParameters();
    FreeWithLabel(buffer, label);
}

GpuConstantBufferParameters* NewConstantBuffer(MemoryLabel label)
{
    void* storage = AllocateOrEndProcess(sizeof(GpuConstantBufferParameters), alignof(GpuConstantBufferParameters),
                                         label, __FILE__, __LINE__);
    return new (storage) GpuConstantBufferParameters(label);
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

// --- The parameter table ---

GpuProgramParameters::GpuProgramParameters(MemoryLabel label)
    : m_Label(label), m_Values(label), m_Textures(label), m_Buffers(label), m_ConstantBuffers(label),
      m_RandomWrites(label), m_ImageUnits(label), m_AtomicCounterBindings(label)
{
}

GpuProgramParameters::~GpuProgramParameters()
{
    ClearConstantBuffers();
}

void GpuProgramParameters::CopyFrom(const GpuProgramParameters& other)
{
    if (&other == this)
        return;
    m_ScalarCount = other.m_ScalarCount;
    m_VectorCount = other.m_VectorCount;
    m_MatrixCount = other.m_MatrixCount;
    m_PreparedSize = other.m_PreparedSize;
    m_Values.assign(other.m_Values.begin(), other.m_Values.end());
    m_Textures.assign(other.m_Textures.begin(), other.m_Textures.end());
    m_Buffers.assign(other.m_Buffers.begin(), other.m_Buffers.end());
    m_RandomWrites.assign(other.m_RandomWrites.begin(), other.m_RandomWrites.end());
    m_ImageUnits.assign(other.m_ImageUnits.begin(), other.m_ImageUnits.end());
    m_AtomicCounterBindings.assign(other.m_AtomicCounterBindings.begin(), other.m_AtomicCounterBindings.end());
    ClearConstantBuffers();
    for (const GpuConstantBufferParameters* source : other.m_ConstantBuffers)
    {
        GpuConstantBufferParameters* buffer = NewConstantBuffer(m_Label);
        buffer->nameIndex = source->nameIndex;
        buffer->values.assign(source->values.begin(), source->values.end());
        buffer->size = source->size;
        buffer->bindIndex = source->bindIndex;
        buffer->kind = source->kind;
        buffer->scalarCount = source->scalarCount;
        buffer->vectorCount = source->vectorCount;
        buffer->matrixCount = source->matrixCount;
        m_ConstantBuffers.push_back(buffer);
    }
    for (int slot = 0; slot < kGpuBuiltinMatrixSlotCount; ++slot)
        m_BuiltinMatrices[slot] = other.m_BuiltinMatrices[slot];
}

void GpuProgramParameters::ClearConstantBuffers()
{
    for (GpuConstantBufferParameters* buffer : m_ConstantBuffers)
        DestroyConstantBuffer(buffer, m_Label);
    m_ConstantBuffers.clear();
}

void GpuProgramParameters::ResizeConstantBuffers(int count)
{
    if (count < 0)
        count = 0;
    while (GetConstantBufferCount() > count)
    {
        DestroyConstantBuffer(m_ConstantBuffers.back(), m_Label);
        m_ConstantBuffers.pop_back();
    }
    m_ConstantBuffers.reserve(static_cast<size_t>(count));
    while (GetConstantBufferCount() < count)
        m_ConstantBuffers.push_back(NewConstantBuffer(m_Label));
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
                                          int dimension, int constantBuffer, ShaderPropertyNameSet* usedNames)
{
    AddVectorParam(PropertyNameIndexOf(name), index, arraySize, type, dimension, constantBuffer, usedNames);
}

void GpuProgramParameters::AddMatrixParam(const char* name, int32_t index, int32_t arraySize, int32_t type, int rows,
                                          int columns, int constantBuffer, ShaderPropertyNameSet* usedNames)
{
    if (SetBuiltinMatrix(name, index, rows, columns, constantBuffer, 0))
        return;
    AddMatrixParam(PropertyNameIndexOf(name), index, arraySize, type, rows, columns, constantBuffer, usedNames);
}

void GpuProgramParameters::AddDeviceValueParam(const char* name, int32_t index, int32_t arraySize, int32_t type,
                                               int rows, int columns, int constantBuffer, uint8_t flags,
                                               ShaderPropertyNameSet* usedNames)
{
    if (SetBuiltinMatrix(name, index, rows, columns, constantBuffer, (flags & kColumnVectorsFlag) != 0 ? 1 : 0))
        return;
    const GpuValueParameter parameter = {PropertyNameIndexOf(name),     index, arraySize, type, static_cast<uint8_t>(rows),
                                         static_cast<uint8_t>(columns), flags};
    AddValue(parameter, constantBuffer, usedNames);
}

void GpuProgramParameters::AddTextureParam(const char* name, int32_t index, int32_t samplerIndex, int32_t dimension,
                                           ShaderPropertyNameSet* usedNames)
{
    AddTextureParam(PropertyNameIndexOf(name), index, samplerIndex, dimension, usedNames);
}

void GpuProgramParameters::AddRandomWriteParam(const char* name, int32_t index, int32_t originalIndex,
                                               ShaderPropertyNameSet* usedNames)
{
    const int32_t nameIndex = PropertyNameIndexOf(name);
    m_RandomWrites.push_back(GpuRandomWriteParameter{nameIndex, index, originalIndex});
    RecordUsedName(nameIndex, usedNames);
}

void GpuProgramParameters::AddBufferParam(const char* name, int32_t index, ShaderPropertyNameSet* usedNames,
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

void GpuProgramParameters::AddValue(GpuValueParameter parameter, int constantBuffer, ShaderPropertyNameSet* usedNames)
{
    // The prepared buffer counts elements in 16 bits.
    if (parameter.arraySize > kMaxArraySize)
        parameter.arraySize = kMaxArraySize;
    if (constantBuffer < 0)
        m_Values.push_back(parameter);
    else if (constantBuffer < GetConstantBufferCount())
        m_ConstantBuffers[constantBuffer]->values.push_back(parameter);
    else
        return;
    RecordUsedName(parameter.nameIndex, usedNames);
}

void GpuProgramParameters::AddVectorParam(int32_t nameIndex, int32_t index, int32_t arraySize, int32_t type,
                                          int dimension, int constantBuffer, ShaderPropertyNameSet* usedNames)
{
    const GpuValueParameter parameter = {nameIndex, index, arraySize, type, 1, static_cast<uint8_t>(dimension), 0};
    AddValue(parameter, constantBuffer, usedNames);
}

void GpuProgramParameters::AddMatrixParam(int32_t nameIndex, int32_t index, int32_t arraySize, int32_t type, int rows,
                                          int columns, int constantBuffer, ShaderPropertyNameSet* usedNames)
{
    const GpuValueParameter parameter = {nameIndex, index, arraySize, type, static_cast<uint8_t>(rows),
                                         static_cast<uint8_t>(columns), kMatrixFlag};
    AddValue(parameter, constantBuffer, usedNames);
}

void GpuProgramParameters::AddTextureParam(int32_t nameIndex, int32_t index, int32_t samplerIndex, int32_t dimension,
                                           ShaderPropertyNameSet* usedNames)
{
    m_Textures.push_back(GpuTextureParameter{nameIndex, index, samplerIndex, dimension});
    RecordUsedName(nameIndex, usedNames);
}

void GpuProgramParameters::AddBufferParam(int32_t nameIndex, int32_t index, ShaderPropertyNameSet* usedNames,
                                          int32_t extra0, int32_t extra1)
{
    m_Buffers.push_back(GpuBufferParameter{nameIndex, index, extra0, extra1});
    RecordUsedName(nameIndex, usedNames);
}

int GpuProgramParameters::AddConstantBuffer(const char* name, int32_t nameIndex, int32_t size, int32_t bindIndex)
{
    GpuConstantBufferParameters* buffer = NewConstantBuffer(m_Label);
    buffer->nameIndex = nameIndex;
    buffer->size = size;
    buffer->bindIndex = bindIndex;
    buffer->kind = IsPerDrawBufferName(name) ? kGpuConstantBufferPerDraw : kGpuConstantBufferOrdinary;
    m_ConstantBuffers.push_back(buffer);
    return static_cast<int>(m_ConstantBuffers.size()) - 1;
}

bool GpuProgramParameters::MakeReady()
{
    bool preparable = m_Values.size() <= static_cast<size_t>(kMaxListParameters);
    int64_t size = SortAndCount(m_Values, m_ScalarCount, m_VectorCount, m_MatrixCount);
    for (GpuConstantBufferParameters* buffer : m_ConstantBuffers)
    {
        preparable = preparable && buffer->values.size() <= static_cast<size_t>(kMaxListParameters);
        size += SortAndCount(buffer->values, buffer->scalarCount, buffer->vectorCount, buffer->matrixCount);
    }
    size += 4 + 12 * static_cast<int64_t>(m_Textures.size()) + 4 + 20 * static_cast<int64_t>(m_Buffers.size());
    preparable = preparable && size <= INT32_MAX;
    m_PreparedSize = preparable ? static_cast<int32_t>(size) : 0;
    return preparable;
}

// --- Prepared values ---

void GpuProgramParameters::PrepareValues(const ShaderPropertySheet* local, const ShaderPropertySheet* global,
                                         const ShaderBuiltinValues& builtins, dynamic_array<uint8_t>& output,
                                         const GfxPatchTarget* source, bool* outNotReplayable) const
{
    const SourceRecording recording{source, outNotReplayable};
    PreparedWriter writer(output, static_cast<size_t>(m_PreparedSize));
    WriteValueParamList(m_Values, local, global, builtins, writer, recording);
    for (const GpuConstantBufferParameters* buffer : m_ConstantBuffers)
    {
        if (buffer->kind == kGpuConstantBufferOrdinary)
            WriteValueParamList(buffer->values, local, global, builtins, writer, recording);
        else
            writer.ListEnd();
    }

    const size_t countPosition = writer.Position();
    writer.Word(0u);
    for (const GpuTextureParameter& texture : m_Textures)
    {
        PropertySource found;
        const uint8_t* record =
            LookupTextureProperty(local, global, builtins, texture.nameIndex, texture.dimension, found);
        if (recording.Active())
        {
            int32_t position = 0;
            if (found.kind == kPropertySourceMissing || !recording.DataPosition(writer.Position(), position))
                recording.NotReplayable();
            else if (found.kind == kPropertySourceGlobal || found.kind == kPropertySourceBuiltin)
            {
                const int32_t name = found.kind == kPropertySourceBuiltin
                                         ? static_cast<int32_t>(static_cast<uint32_t>(found.position) | kBuiltinPropertyTexture)
                                         : texture.nameIndex;
                recording.Add(kGfxPatchTexture, GfxPatchEntry{found.position, name, position, texture.index, 1,
                                                              static_cast<uint16_t>(texture.samplerIndex)});
            }
        }
        const GpuPreparedTexture binding = MakeTextureBinding(record, builtins, texture.index, texture.samplerIndex);
        writer.Bytes(&binding, sizeof(binding));
    }
    if (!m_Textures.empty())
    {
        const uint32_t textureCount = static_cast<uint32_t>(m_Textures.size());
        writer.WordAt(countPosition, textureCount);
    }

    for (size_t i = 0; i < m_Buffers.size(); ++i)
    {
        PropertySource found;
        const uint8_t* handle = LookupBufferProperty(local, global, m_Buffers[i].nameIndex, found);
        writer.Word(static_cast<uint32_t>(i));
        if (recording.Active() && IsReplayedSource(found.kind))
            recording.AddValue(kGfxPatchWord, found, m_Buffers[i].nameIndex, writer.Position(), 1);
        writer.Bytes(handle, 4);
    }
    writer.Word(0xFFFFFFFFu);
    writer.Finish();
}

GpuPreparedTexture MakeTextureBinding(const uint8_t* textureRecord, const ShaderBuiltinValues& builtins,
                                      int32_t textureIndex, int32_t samplerIndex)
{
    const TextureRecordHead head = ReadTextureRecordHead(textureRecord);
    GpuPreparedTexture binding = {textureIndex, samplerIndex, head.textureID};
    if (binding.textureID == 0)
        binding.textureID = GetDefaultTextureHandle(builtins, head.dimension);
    return binding;
}

void GpuProgramParameters::PrepareSheetValues(const ShaderPropertySheet& sheet, dynamic_array<uint8_t>& output) const
{
    PreparedWriter writer(output, static_cast<size_t>(m_PreparedSize));
    WriteSheetValueList(m_Values, sheet, writer);
    for (const GpuConstantBufferParameters* buffer : m_ConstantBuffers)
    {
        if (buffer->kind == kGpuConstantBufferStereo)
            writer.ListEnd();
        else
            WriteSheetValueList(buffer->values, sheet, writer);
    }

    const size_t countPosition = writer.Position();
    writer.Word(0u);
    uint32_t textureCount = 0;
    for (const GpuTextureParameter& texture : m_Textures)
    {
        const int index = sheet.Find(kShaderPropertyTexture, texture.nameIndex);
        if (index < 0)
            continue;
        const TextureRecordHead head = ReadTextureRecordHead(sheet.GetValueAddress(index));
        if (head.textureID == 0 || (texture.dimension != 1 && head.dimension != texture.dimension))
            continue;
        const GpuPreparedTexture binding = {texture.index, texture.samplerIndex, head.textureID};
        writer.Bytes(&binding, sizeof(binding));
        ++textureCount;
    }
    if (textureCount != 0)
        writer.WordAt(countPosition, textureCount);

    for (size_t i = 0; i < m_Buffers.size(); ++i)
    {
        const int index = sheet.Find(kShaderPropertyBuffer, m_Buffers[i].nameIndex);
        if (index < 0)
            continue;
        writer.Word(static_cast<uint32_t>(i));
        writer.Bytes(sheet.GetValueAddress(index), 4);
    }
    writer.Word(0xFFFFFFFFu);
    writer.Finish();
}

// --- Creation output ---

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

// --- The variant ---

ShaderSubProgram* ShaderSubProgram::Create(const char* name, int programType, const uint8_t* code, size_t codeSize,
                                           ShaderPropertyNameSet* usedNames, const ShaderKeywordSet& keywords,
                                           MemoryLabel codeLabel)
{
    void* storage = AllocateOrEndProcess(sizeof(ShaderSubProgram), alignof(ShaderSubProgram), kMemShader, __FILE__,
                                         __LINE__);
    return new (storage) ShaderSubProgram(name, programType, code, codeSize, usedNames, keywords, codeLabel);
}

ShaderSubProgram* ShaderSubProgram::Create(int programType, const uint8_t* code, size_t codeSize)
{
    return Create(nullptr, programType, code, codeSize, nullptr, ShaderKeywordSet());
}

void ShaderSubProgram::Destroy(ShaderSubProgram* subProgram)
{
    if (subProgram == nullptr)
        return;
    subProgram->~ShaderSubProgram();
    FreeWithLabel(subProgram, kMemShader);
}

ShaderSubProgram::ShaderSubProgram(const char* name, int programType, const uint8_t* code, size_t codeSize,
                                   ShaderPropertyNameSet* usedNames, const ShaderKeywordSet& keywords,
                                   MemoryLabel codeLabel)
    : m_Parameters(kMemShader), m_Keywords(keywords), m_ProgramType(programType), m_Code(codeLabel),
      m_Name(name != nullptr ? name : ""), m_UsedNames(usedNames)
{
    if (code != nullptr && codeSize != 0)
        m_Code.assign(code, code + codeSize);
}

ShaderSubProgram::ShaderSubProgram(int programType, const uint8_t* code, size_t codeSize)
    : ShaderSubProgram(nullptr, programType, code, codeSize, nullptr, ShaderKeywordSet())
{
}

ShaderSubProgram::~ShaderSubProgram()
{
    GpuProgram::Destroy(m_GpuProgram.load(std::memory_order_acquire));
}

void ShaderSubProgram::SetGpuProgram(GpuProgram* program)
{
    GpuProgram* previous = m_GpuProgram.exchange(program, std::memory_order_acq_rel);
    if (previous != program)
        GpuProgram::Destroy(previous);
}

GpuProgram* ShaderSubProgram::TakeGpuProgram()
{
    return m_GpuProgram.exchange(nullptr, std::memory_order_acq_rel);
}

bool ShaderSubProgram::CopyCreationInputs(LabelledString& name, dynamic_array<uint8_t>& code) const
{
    ReadWriteSpinLock::AutoReadLock guard(m_Lock);
    if (GetGpuProgram() != nullptr)
        return false;
    name = m_Name;
    code.assign(m_Code.begin(), m_Code.end());
    return true;
}

bool ShaderSubProgram::AdoptCreatedProgram(GpuProgram* program, const GpuProgramCreateOutput& output)
{
    ReadWriteSpinLock::AutoWriteLock guard(m_Lock);
    if (GetGpuProgram() != nullptr)
        return false;
    m_GpuProgram.store(program, std::memory_order_release);
    if (m_UsedNames != nullptr && output.usedNames != nullptr && output.usedNames != m_UsedNames)
    {
        ReadWriteSpinLock::AutoReadLock reported(output.usedNames->lock);
        for (int32_t name : output.usedNames->names)
            m_UsedNames->Insert(name);
    }
    if (output.parameters != nullptr)
        m_Parameters.CopyFrom(*output.parameters);
    if (output.channelMask != nullptr)
        m_ChannelMask = *output.channelMask;
    m_Code.free_memory();
    m_Name.clear();
    m_Name.shrink_to_fit();
    return true;
}
