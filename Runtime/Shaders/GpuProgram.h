#pragma once
// The device side of shader programs as the shader runtime sees it: the base every device program
// shares (GpuProgram), the parameter table of one program stage (GpuProgramParameters), the record
// through which a device hands back what it learned while creating a program
// (GpuProgramCreateOutput), the factory by program type, and the program variant that owns its
// device program (ShaderSubProgram).
//
// Device programs are made by the graphics device on the thread that owns it and destroyed there
// again; the records here are filled by one thread at a time.

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Shaders/ParameterPatches.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstddef>
#include <cstdint>

// Shader stages: vertex, fragment, hull, domain, geometry, and the sixth the pass may hold.
enum { kShaderStageCount = 6 };

class GpuProgram
{
public:
    // label: the one the creator allocated the object with, which destruction frees it with.
    explicit GpuProgram(MemoryLabel label) : m_Label(label) {}
    GpuProgram(const GpuProgram&) = delete;
    GpuProgram& operator=(const GpuProgram&) = delete;
    virtual ~GpuProgram() {}
    // True exactly while the program has not failed.
    virtual bool IsSupported() const { return !m_Failed; }

    // Runs the destructor and frees the object with its label; null is ignored.
    static void Destroy(GpuProgram* program);

    MemoryLabel GetMemoryLabel() const { return m_Label; }
    bool HasFailed() const { return m_Failed; }
    void SetFailed(bool failed) { m_Failed = failed; }

    // Read and written by device code only.
    int32_t m_DeviceWord = -1;
    bool m_DeviceFlag = false;
    int32_t m_DeviceCount = 1;

private:
    bool m_Failed = false;
    MemoryLabel m_Label;
};

class ShaderPropertySheet;
struct ShaderPropertyTextureValue;

// A value parameter: property name index, register or byte offset in its constant buffer, array
// size (0 for a plain value), component type (0 float, 1 integer, 2 boolean, 5 unsigned), rows,
// columns and flags (bit 0: a matrix).
struct GpuValueParameter
{
    int32_t nameIndex;
    int32_t index;
    int32_t arraySize;
    int32_t type;
    uint8_t rows;
    uint8_t columns;
    uint8_t flags;
};

struct GpuTextureParameter
{
    int32_t nameIndex;
    int32_t index;
    int32_t samplerIndex; // -1 none
    int32_t dimension;
};

struct GpuBufferParameter
{
    int32_t nameIndex;
    int32_t index;
    int32_t extra0;
    int32_t extra1;
};

// A random-write target: property name index, the slot it binds to, and the slot the program
// declared before the device remapped it.
struct GpuRandomWriteParameter
{
    int32_t nameIndex;
    int32_t index;
    int32_t originalIndex;
};

// An image unit the OpenGL device read back from a program: property name index and unit.
struct GpuImageUnitParameter
{
    int32_t nameIndex;
    int32_t unit;
};

// The per-draw matrices every device keeps up to date itself, in slot order; programs that read
// one record where it goes in its slot instead of in a value list.
enum GpuBuiltinMatrixSlot
{
    kGpuBuiltinMatrixMVP = 0,
    kGpuBuiltinMatrixModelView = 1,
    kGpuBuiltinMatrixObjectToWorld = 2,
    kGpuBuiltinMatrixWorldToObject = 3,
    kGpuBuiltinMatrixTransposeModelView = 4,
    kGpuBuiltinMatrixInverseTransposeModelView = 5,
    kGpuBuiltinMatrixSlotCount = 6,
};

// Where a program reads one per-draw matrix: register or location (-1: the program does not read
// it; inside a constant buffer the byte offset), its shape, the buffer it sits in (0: the global
// list, else the buffer's size << 16 | its name index) and a flag (set: declared as an array of
// column vectors and uploaded as such).
struct GpuBuiltinMatrixParameter
{
    int32_t index = -1;
    int16_t rows = 0;
    int16_t columns = 0;
    int32_t bufferKey = 0;
    uint8_t flag = 0;
};

// The slot of a per-draw matrix name ("glstate_matrix_mvp" 0 ... "glstate_matrix_invtrans_modelview0"
// 5, with the older "_Object2World" and "_World2Object" for 2 and 3); -1 for any other name.
int FindGpuBuiltinMatrixSlot(const char* name);
// The name of a slot; null outside 0 to 5.
const char* GetGpuBuiltinMatrixName(int slot);

// Kinds of a stage's constant buffers: ordinary ones carry their values in the prepared buffer;
// the per-instance kinds (the instancing buffers) are filled by the instancing code instead.
enum GpuConstantBufferKind
{
    kGpuConstantBufferOrdinary = 0,
    kGpuConstantBufferPerInstance = 1,
    kGpuConstantBufferPerInstanceAux = 2,
};

struct GpuConstantBufferParameters
{
    explicit GpuConstantBufferParameters(MemoryLabel label) : values(label) {}
    int32_t nameIndex = -1;
    dynamic_array<GpuValueParameter> values;
    int32_t size = 0;
    int32_t bindIndex = -1;
    GpuConstantBufferKind kind = kGpuConstantBufferOrdinary;
    int32_t scalarCount = 0;
    int32_t vectorCount = 0;
    int32_t matrixCount = 0;
};

// The parameters of one program stage: the properties its program reads and where each goes. Filled
// once (from the stored program or by the device that reflected it), then made ready: the value
// lists sorted scalars, vectors, matrices, and the size of one prepared buffer computed.
//
// Each add records the name in the caller's used-name list (sorted, distinct) when one is given;
// names with bit 30 or 31 set (the built-in parameters) are not recorded. One thread at a time.
class GpuProgramParameters
{
public:
    explicit GpuProgramParameters(MemoryLabel label);
    GpuProgramParameters(const GpuProgramParameters&) = delete;
    GpuProgramParameters& operator=(const GpuProgramParameters&) = delete;
    ~GpuProgramParameters();

    // constantBuffer below 0: the global list.
    void AddVectorParam(int32_t nameIndex, int32_t index, int32_t arraySize, int32_t type, int dimension,
                        int constantBuffer, dynamic_array<int32_t>* usedNames);
    void AddMatrixParam(int32_t nameIndex, int32_t index, int32_t arraySize, int32_t type, int rows, int columns,
                        int constantBuffer, dynamic_array<int32_t>* usedNames);
    void AddTextureParam(int32_t nameIndex, int32_t index, int32_t samplerIndex, int32_t dimension,
                         dynamic_array<int32_t>* usedNames);
    void AddBufferParam(int32_t nameIndex, int32_t index, dynamic_array<int32_t>* usedNames, int32_t extra0 = -1,
                        int32_t extra1 = -1);
    // Adds a constant buffer of `size` bytes; its kind follows from its name: "ZanthDrawCallInfo"
    // and names that begin with "ZanthInstancing" are per-instance. The new buffer's index.
    int AddConstantBuffer(const char* name, int32_t nameIndex, int32_t size, int32_t bindIndex);
    // Drops every constant buffer with its values (a device reflecting a program starts afresh).
    void ClearConstantBuffers();

    // The forms by name: the name index comes from FastPropertyName. A matrix whose name is one of
    // the per-draw matrices fills its built-in slot and nothing else (no value, no used name).
    void AddVectorParam(const char* name, int32_t index, int32_t arraySize, int32_t type, int dimension,
                        int constantBuffer, dynamic_array<int32_t>* usedNames);
    void AddMatrixParam(const char* name, int32_t index, int32_t arraySize, int32_t type, int rows, int columns,
                        int constantBuffer, dynamic_array<int32_t>* usedNames);
    // The device's form: flags as the device reflected them (bit 0 matrix, bit 1 declared as column
    // vectors); a per-draw matrix name takes bit 1 as its slot's flag.
    void AddDeviceValueParam(const char* name, int32_t index, int32_t arraySize, int32_t type, int rows, int columns,
                             int constantBuffer, uint8_t flags, dynamic_array<int32_t>* usedNames);
    void AddTextureParam(const char* name, int32_t index, int32_t samplerIndex, int32_t dimension,
                         dynamic_array<int32_t>* usedNames);
    void AddRandomWriteParam(const char* name, int32_t index, int32_t originalIndex,
                             dynamic_array<int32_t>* usedNames);
    void AddBufferParam(const char* name, int32_t index, dynamic_array<int32_t>* usedNames, int32_t extra0 = -1,
                        int32_t extra1 = -1);
    // Reflection results only the OpenGL device fills.
    void AddImageUnit(int32_t nameIndex, int32_t unit) { m_ImageUnits.push_back(GpuImageUnitParameter{nameIndex, unit}); }
    void ClearAtomicCounterBindings() { m_AtomicCounterBindings.clear(); }
    void AddAtomicCounterBinding(int32_t binding) { m_AtomicCounterBindings.push_back(binding); }

    // A ready-made texture parameter, without touching any used-name list.
    void PushTextureParam(const GpuTextureParameter& texture) { m_Textures.push_back(texture); }
    // The first texture parameter with both the name and the dimension; null when none.
    const GpuTextureParameter* FindTextureParam(int32_t nameIndex, int32_t dimension) const;

    // Sorts every value list by rows, columns and the matrix flag, counts scalars (one column),
    // vectors and matrices, and computes the prepared size.
    void MakeReady();

    // Appends the prepared values of this stage from the first sheet, else the second (either may be
    // null): the global list, one list per constant buffer (just its end for the per-instance kinds),
    // the texture section and the buffer section. A value missing from both is written as zeros (a
    // matrix as the identity, further array elements as zeros); a missing texture as handle 0.
    void PrepareValues(const ShaderPropertySheet* local, const ShaderPropertySheet* global,
                       dynamic_array<uint8_t>& output) const;
    // The same while a display list is recorded (patches non-null; output may wrap the recorded
    // bytes themselves, GetPreparedSize() of room): every value taken from the first sheet, or
    // from neither, also gets a patch entry that a replay fills from its one sheet. A value only
    // the second sheet holds, a built-in name, or a texture that is absent or of another
    // dimension cannot be replayed so: it gets no entry (its bytes stay as written) and
    // outNotReplayable becomes true. Without patches this is the form above.
    void PrepareValues(const ShaderPropertySheet* local, const ShaderPropertySheet* global,
                       dynamic_array<uint8_t>& output, const GfxPatchTarget* patches, bool& outNotReplayable) const;
    // Appends the sparse form from one sheet: only the values, textures (with a texture of the
    // parameter's dimension, or any for dimension 1, and a non-zero id) and buffers the sheet holds;
    // an array takes as many elements as both it and the sheet have. Every list still ends with its
    // end header; buffers of the auxiliary per-instance kind write only that.
    void PrepareSheetValues(const ShaderPropertySheet& sheet, dynamic_array<uint8_t>& output) const;

    int GetScalarCount() const { return m_ScalarCount; }
    int GetVectorCount() const { return m_VectorCount; }
    int GetMatrixCount() const { return m_MatrixCount; }
    int GetPreparedSize() const { return m_PreparedSize; }
    const dynamic_array<GpuValueParameter>& GetValueParameters() const { return m_Values; }
    const dynamic_array<GpuTextureParameter>& GetTextureParameters() const { return m_Textures; }
    const dynamic_array<GpuBufferParameter>& GetBufferParameters() const { return m_Buffers; }
    int GetConstantBufferCount() const { return static_cast<int>(m_ConstantBuffers.size()); }
    const GpuConstantBufferParameters& GetConstantBuffer(int index) const { return *m_ConstantBuffers[index]; }
    const dynamic_array<GpuRandomWriteParameter>& GetRandomWriteParameters() const { return m_RandomWrites; }
    const dynamic_array<GpuImageUnitParameter>& GetImageUnits() const { return m_ImageUnits; }
    const dynamic_array<int32_t>& GetAtomicCounterBindings() const { return m_AtomicCounterBindings; }
    const GpuBuiltinMatrixParameter& GetBuiltinMatrix(int slot) const { return m_BuiltinMatrices[slot]; }
    const GpuBuiltinMatrixParameter* GetBuiltinMatrices() const { return m_BuiltinMatrices; }

private:
    void AddValue(const GpuValueParameter& parameter, int constantBuffer, dynamic_array<int32_t>* usedNames);
    // Fills the slot when the name is a per-draw matrix; false (nothing changed) otherwise.
    bool SetBuiltinMatrix(const char* name, int32_t index, int rows, int columns, int constantBuffer, uint8_t flag);

    MemoryLabel m_Label;
    int32_t m_ScalarCount = 0;
    int32_t m_VectorCount = 0;
    int32_t m_MatrixCount = 0;
    int32_t m_PreparedSize = 0;
    dynamic_array<GpuValueParameter> m_Values;
    dynamic_array<GpuTextureParameter> m_Textures;
    dynamic_array<GpuBufferParameter> m_Buffers;
    dynamic_array<GpuConstantBufferParameters*> m_ConstantBuffers;
    dynamic_array<GpuRandomWriteParameter> m_RandomWrites;
    dynamic_array<GpuImageUnitParameter> m_ImageUnits;
    dynamic_array<int32_t> m_AtomicCounterBindings;
    GpuBuiltinMatrixParameter m_BuiltinMatrices[kGpuBuiltinMatrixSlotCount];
};

// The prepared record of one texture parameter, as the texture section holds it and devices bind
// it (SetTextures): unit, sampler index, texture id.
struct GpuPreparedTexture
{
    int32_t unit;
    int32_t samplerIndex;
    uint32_t textureID;
};
static_assert(sizeof(GpuPreparedTexture) == 12, "prepared texture records are 12 bytes");

// The record a texture value (null: none) gives a texture patch entry's parameter (its dimension
// and extra words, GfxPatchEntry): the value's id when its dimension is the one asked for (any for
// 1), else 0; the unit and sampler index always the parameter's.
GpuPreparedTexture ResolveTextureProperty(const ShaderPropertyTextureValue* value, int32_t dimensionWord,
                                          uint16_t extraWord);

// What a device hands back from creating a program. The caller points usedNames and programName
// at its own objects; the device creates the two owned parts when it has something to say, and
// Release frees them (not the caller's list or name).
struct GpuProgramCreateOutput
{
    GpuProgramParameters* parameters = nullptr;
    uint32_t* channelMask = nullptr;
    dynamic_array<int32_t>* usedNames = nullptr;
    const char* programName = nullptr;

    GpuProgramCreateOutput() = default;
    GpuProgramCreateOutput(const GpuProgramCreateOutput&) = delete;
    GpuProgramCreateOutput& operator=(const GpuProgramCreateOutput&) = delete;
    ~GpuProgramCreateOutput() { Release(); }

    // An empty parameter table and a zeroed word, owned by the record; each made once.
    GpuProgramParameters& CreateParameters();
    uint32_t& CreateScratchWord();
    void Release();
};

// Makes the device program of a type the device supports, or null: what the OpenGL device gives.
typedef GpuProgram* (*GpuProgramMaker)(int programType, const uint8_t* code, size_t codeSize,
                                       GpuProgramCreateOutput& output);

// The program factory by type: 2 to 8 go to the maker (null without one), 1 and 9 to 25 give
// null silently, every other type gives null with the warning that the program type is
// unrecognised.
GpuProgram* CreateGpuProgramOfType(int programType, const uint8_t* code, size_t codeSize,
                                   GpuProgramCreateOutput& output, GpuProgramMaker maker);

// The device a program is made for, as the default creation reads it: its renderer type (8, 11
// and 17 are the OpenGL family), the program types it listed as supported, and its maker.
struct GpuProgramDevice
{
    int renderer;
    const int32_t* supportedTypes;
    int supportedTypeCount;
    GpuProgramMaker maker;
};

// The default program creation by type: 2 to 8 reach the maker only on an OpenGL-family renderer
// that listed the type (null otherwise), 1 and 9 to 25 give null silently, every other type gives
// null with the warning that the type is unrecognised. The caller owns the result.
GpuProgram* CreateDeviceGpuProgram(int programType, const uint8_t* code, size_t codeSize,
                                   GpuProgramCreateOutput& output, const GpuProgramDevice& device);

// A program variant of a pass: its type and code, and the device program made from them on first
// use. Destroying the variant destroys its device program.
class ShaderSubProgram
{
public:
    // A new variant (label Shader) over a copy of the code.
    static ShaderSubProgram* Create(int programType, const uint8_t* code, size_t codeSize);
    // Runs the destructor and frees the variant; null is ignored.
    static void Destroy(ShaderSubProgram* subProgram);

    ShaderSubProgram(int programType, const uint8_t* code, size_t codeSize);
    ShaderSubProgram(const ShaderSubProgram&) = delete;
    ShaderSubProgram& operator=(const ShaderSubProgram&) = delete;
    ~ShaderSubProgram();

    int GetProgramType() const { return m_ProgramType; }
    const dynamic_array<uint8_t>& GetCode() const { return m_Code; }
    GpuProgram* GetGpuProgram() const { return m_GpuProgram; }
    // Adopts the device program (the previous one is destroyed).
    void SetGpuProgram(GpuProgram* program);
    // Hands the device program to the caller (a device destroying the variant destroys it itself).
    GpuProgram* TakeGpuProgram();
    // The channels the program reads (all, until a device says otherwise).
    uint32_t GetChannelMask() const { return m_ChannelMask; }
    void SetChannelMask(uint32_t mask) { m_ChannelMask = mask; }

private:
    int m_ProgramType;
    dynamic_array<uint8_t> m_Code;
    GpuProgram* m_GpuProgram = nullptr;
    uint32_t m_ChannelMask = 0xFFFFFFFFu;
};
