#include "Runtime/Shaders/ShaderPropertyLookup.h"

#include "Runtime/Shaders/BuiltinShaderParams.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <cstring>

namespace
{
const float kZeros[16] = {};
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// A default texture record without a table: no texture, no dimension, accepting any, no fallback.
const int32_t kNoTextureRecord[5] = {0, 0, 1, 0, -1};

// Words of a sheet's texture entry read here; by position, since the entry's layout is shared
// with the devices and the stored texture code.
constexpr size_t kTextureEntryDefaultNameWord = 4;

constexpr int kDimensionCount = 7;

bool NamesBuiltinParameter(int32_t name)
{
    return name != -1 && (static_cast<uint32_t>(name) & kBuiltinPropertyKindMask) != 0;
}

int BuiltinNumber(int32_t name)
{
    return static_cast<int>(static_cast<uint32_t>(name) & ~kBuiltinPropertyKindMask);
}

void SetSource(PropertySource& out, int32_t position, int32_t kind)
{
    out.position = position;
    out.kind = kind;
}

// The element count of a sheet entry: its array size, or 1 for a plain value.
int EntryCount(const ShaderPropertySheet& sheet, int index)
{
    const uint32_t arraySize =
        (sheet.GetDescriptorAt(index) >> ShaderPropertySheet::kArraySizeShift) & ShaderPropertySheet::kArraySizeMask;
    return arraySize == 0 ? 1 : static_cast<int>(arraySize);
}

// A built-in vector or matrix with its array size, never reaching past the table's end (an array
// that the tables say runs past it is cut there).
const uint8_t* BuiltinValue(const float* table, int number, int tableSize, int floatsPerValue, int arraySize,
                            int* outCount)
{
    int count = arraySize < 1 ? 1 : arraySize;
    if (count > tableSize - number)
        count = tableSize - number;
    *outCount = count;
    return reinterpret_cast<const uint8_t*>(table + static_cast<size_t>(number) * floatsPerValue);
}

// Steps 2 to 5 of the value look-ups: a built-in (when the view has the table), the local sheet,
// the global sheet, the default.
const uint8_t* LookupValue(const ShaderPropertySheet* local, const ShaderPropertySheet* global,
                           const ShaderBuiltinValues& builtins, int32_t name, ShaderPropertyKind kind,
                           PropertySource& out, int* outCount)
{
    int count = 1;
    const uint8_t* value = nullptr;
    const float* defaults = kind == kShaderPropertyMatrix ? kIdentity : kZeros;
    if (name == -1)
    {
        SetSource(out, -1, kPropertySourceNoName);
        value = reinterpret_cast<const uint8_t*>(defaults);
    }
    else if (NamesBuiltinParameter(name))
    {
        const int number = BuiltinNumber(name);
        const bool matrix = (static_cast<uint32_t>(name) & kBuiltinPropertyKindMask) == kBuiltinPropertyMatrix;
        const bool vector = (static_cast<uint32_t>(name) & kBuiltinPropertyKindMask) == kBuiltinPropertyVector;
        // A float or vector names a built-in vector, a matrix a built-in matrix; any other pairing
        // (or a number past the tables) has no built-in value.
        if (kind != kShaderPropertyMatrix && vector && number < kBuiltinVectorCount && builtins.vectors != nullptr)
        {
            value = BuiltinValue(builtins.vectors, number, kBuiltinVectorCount, 4, GetBuiltinVectorArraySize(number),
                                 &count);
            if (kind == kShaderPropertyFloat)
                count = 1;
        }
        else if (kind == kShaderPropertyMatrix && matrix && number < kBuiltinMatrixCount && builtins.matrices != nullptr)
            value = BuiltinValue(builtins.matrices, number, kBuiltinMatrixCount, 16, GetBuiltinMatrixArraySize(number),
                                 &count);
        if (value != nullptr)
            SetSource(out, number, kPropertySourceBuiltin);
        else
        {
            SetSource(out, -1, kPropertySourceMissing);
            value = reinterpret_cast<const uint8_t*>(defaults);
            count = 1;
        }
    }
    else
    {
        const ShaderPropertySheet* sheets[2] = {local, global};
        for (int i = 0; i < 2 && value == nullptr; ++i)
        {
            const ShaderPropertySheet* sheet = sheets[i];
            const int index = sheet != nullptr ? sheet->Find(kind, name) : -1;
            if (index < 0)
                continue;
            SetSource(out, index - sheet->GetKindBegin(kind), i == 0 ? kPropertySourceLocal : kPropertySourceGlobal);
            value = sheet->GetValueAddress(index);
            count = EntryCount(*sheet, index);
        }
        if (value == nullptr)
        {
            SetSource(out, -1, kPropertySourceMissing);
            value = reinterpret_cast<const uint8_t*>(defaults);
        }
    }
    if (outCount != nullptr)
        *outCount = count;
    return value;
}

bool Matches(const uint8_t* record, int dimension)
{
    const TextureRecordHead head = ReadTextureRecordHead(record);
    return head.textureID != 0 && (dimension == 1 || head.dimension == dimension);
}

// The built-in texture a name gives when it matches; null otherwise.
const uint8_t* MatchingBuiltinTexture(const ShaderBuiltinValues& builtins, int32_t name, int dimension)
{
    if (!NamesBuiltinParameter(name) || (static_cast<uint32_t>(name) & kBuiltinPropertyKindMask) != kBuiltinPropertyTexture ||
        builtins.textures == nullptr)
        return nullptr;
    const int number = BuiltinNumber(name);
    if (number >= kBuiltinTextureCount)
        return nullptr;
    const uint8_t* record = builtins.textures + static_cast<size_t>(number) * builtins.textureStride;
    return Matches(record, dimension) ? record : nullptr;
}
} // namespace

TextureRecordHead ReadTextureRecordHead(const uint8_t* record)
{
    TextureRecordHead head;
    memcpy(&head, record, sizeof(head));
    return head;
}

const uint8_t* GetDefaultTextureRecord(const ShaderBuiltinValues& builtins, int dimension)
{
    if (builtins.defaultTextures == nullptr || dimension < 0 || dimension >= kDimensionCount)
        return reinterpret_cast<const uint8_t*>(kNoTextureRecord);
    return builtins.defaultTextures + static_cast<size_t>(dimension) * builtins.textureStride;
}

uint32_t GetDefaultTextureHandle(const ShaderBuiltinValues& builtins, int dimension)
{
    if (builtins.defaultTextureIDs != nullptr && dimension >= 0 && dimension < kDimensionCount)
        return builtins.defaultTextureIDs[dimension];
    return ReadTextureRecordHead(GetDefaultTextureRecord(builtins, dimension)).textureID;
}

const uint8_t* LookupFloatProperty(const ShaderPropertySheet* local, const ShaderPropertySheet* global,
                                   const ShaderBuiltinValues& builtins, int32_t name, PropertySource& out,
                                   int* outCount)
{
    return LookupValue(local, global, builtins, name, kShaderPropertyFloat, out, outCount);
}

const uint8_t* LookupVectorProperty(const ShaderPropertySheet* local, const ShaderPropertySheet* global,
                                    const ShaderBuiltinValues& builtins, int32_t name, PropertySource& out,
                                    int* outCount)
{
    return LookupValue(local, global, builtins, name, kShaderPropertyVector, out, outCount);
}

const uint8_t* LookupMatrixProperty(const ShaderPropertySheet* local, const ShaderPropertySheet* global,
                                    const ShaderBuiltinValues& builtins, int32_t name, PropertySource& out,
                                    int* outCount)
{
    return LookupValue(local, global, builtins, name, kShaderPropertyMatrix, out, outCount);
}

const uint8_t* LookupBufferProperty(const ShaderPropertySheet* local, const ShaderPropertySheet* global,
                                    int32_t name, PropertySource& out)
{
    const uint8_t* noHandle = reinterpret_cast<const uint8_t*>(kZeros);
    if (name == -1)
    {
        SetSource(out, -1, kPropertySourceNoName);
        return noHandle;
    }
    const ShaderPropertySheet* sheets[2] = {local, global};
    for (int i = 0; i < 2; ++i)
    {
        const ShaderPropertySheet* sheet = sheets[i];
        const int index = sheet != nullptr ? sheet->Find(kShaderPropertyBuffer, name) : -1;
        if (index < 0)
            continue;
        int32_t handle;
        memcpy(&handle, sheet->GetValueAddress(index), 4);
        if (handle == 0)
            continue;
        SetSource(out, index - sheet->GetKindBegin(kShaderPropertyBuffer),
                  i == 0 ? kPropertySourceLocal : kPropertySourceGlobal);
        return sheet->GetValueAddress(index);
    }
    SetSource(out, -1, kPropertySourceMissing);
    return noHandle;
}

const uint8_t* LookupTextureProperty(const ShaderPropertySheet* local, const ShaderPropertySheet* global,
                                     const ShaderBuiltinValues& builtins, int32_t name, int dimension,
                                     PropertySource& out)
{
    if (name != -1)
    {
        if (const uint8_t* builtin = MatchingBuiltinTexture(builtins, name, dimension))
        {
            SetSource(out, BuiltinNumber(name), kPropertySourceBuiltin);
            return builtin;
        }
        const ShaderPropertySheet* sheets[2] = {local, global};
        for (int i = 0; i < 2; ++i)
        {
            const ShaderPropertySheet* sheet = sheets[i];
            const int index = sheet != nullptr ? sheet->Find(kShaderPropertyTexture, name) : -1;
            if (index < 0)
                continue;
            const uint8_t* entry = sheet->GetValueAddress(index);
            if (Matches(entry, dimension))
            {
                SetSource(out, static_cast<int32_t>(sheet->GetDescriptorAt(index) & ShaderPropertySheet::kValueOffsetMask),
                          i == 0 ? kPropertySourceLocal : kPropertySourceGlobal);
                return entry;
            }
            int32_t defaultName;
            memcpy(&defaultName, entry + 4 * kTextureEntryDefaultNameWord, 4);
            if (const uint8_t* builtin = MatchingBuiltinTexture(builtins, defaultName, dimension))
            {
                SetSource(out, BuiltinNumber(defaultName), kPropertySourceBuiltin);
                return builtin;
            }
        }
    }
    SetSource(out, -1, kPropertySourceMissing);
    return GetDefaultTextureRecord(builtins, dimension);
}
