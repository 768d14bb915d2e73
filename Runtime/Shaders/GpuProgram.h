#pragma once
// The device side of shader programs as the shader runtime sees it: the base every device program
// shares (GpuProgram), the parameter table of one program stage (GpuProgramParameters) with the
// prepared parameter values it writes, the record through which a device hands back what it
// learned while creating a program (GpuProgramCreateOutput), and one compiled program variant
// (ShaderSubProgram).
//
// Device programs are made by the graphics device on the thread that owns it and destroyed there
// again; the records here are filled by one thread at a time.

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Threads/Primitives/ReadWriteSpinLock.h"
#include "Runtime/Utilities/LabelledString.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <atomic>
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
// the per-draw buffers (draw-call information, instancing) and the stereo buffers are filled by
// their own code instead.
enum GpuConstantBufferKind
{
    kGpuConstantBufferOrdinary = 0,
    kGpuConstantBufferPerDraw = 1,
    kGpuConstantBufferStereo = 2,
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

struct ShaderPropertyNameSet;
struct ShaderBuiltinValues;
struct GfxPatchTarget;

// The parameters of one program stage: the properties its program reads and where each goes. Filled
// once (from the stored program or by the device that reflected it), then made ready: the value
// lists sorted scalars, vectors, matrices, and the size of one prepared buffer computed.
//
// Each add records the name in the given used-name set (the pass's, under its lock) when one is
// given; names with bit 30 or 31 set (the built-in parameters) are not recorded. A table is filled
// by one thread before it is shared and only read afterwards.
class GpuProgramParameters
{
public:
    // The most elements a value parameter can have: the prepared buffer counts them in 16 bits.
    static constexpr int32_t kMaxArraySize = 65535;
    // The most value parameters one list can have: positions are signed 16-bit, and -1 ends a list.
    static constexpr int32_t kMaxListParameters = 32767;

    explicit GpuProgramParameters(MemoryLabel label);
    GpuProgramParameters(const GpuProgramParameters&) = delete;
    GpuProgramParameters& operator=(const GpuProgramParameters&) = delete;
    ~GpuProgramParameters();

    // This table equal to other (every list, the buffers, the per-draw matrix slots and the counts),
    // keeping its own label.
    void CopyFrom(const GpuProgramParameters& other);

    // constantBuffer below 0: the global list; an index past the buffers adds nothing. Array sizes
    // above kMaxArraySize are cut to it.
    void AddVectorParam(int32_t nameIndex, int32_t index, int32_t arraySize, int32_t type, int dimension,
                        int constantBuffer, ShaderPropertyNameSet* usedNames);
    void AddMatrixParam(int32_t nameIndex, int32_t index, int32_t arraySize, int32_t type, int rows, int columns,
                        int constantBuffer, ShaderPropertyNameSet* usedNames);
    void AddTextureParam(int32_t nameIndex, int32_t index, int32_t samplerIndex, int32_t dimension,
                         ShaderPropertyNameSet* usedNames);
    void AddBufferParam(int32_t nameIndex, int32_t index, ShaderPropertyNameSet* usedNames, int32_t extra0 = -1,
                        int32_t extra1 = -1);
    // Adds a constant buffer of `size` bytes; its kind follows from its name: "ZanthDrawCallInfo"
    // and names that begin with "ZanthInstancing" are per-draw. The new buffer's index.
    int AddConstantBuffer(const char* name, int32_t nameIndex, int32_t size, int32_t bindIndex);
    // Drops every constant buffer with its values (a device reflecting a program starts afresh).
    void ClearConstantBuffers();
    // Makes the buffer list `count` long: new records have name index -1, no values, all numbers 0.
    void ResizeConstantBuffers(int count);

    // The forms by name: the name index comes from FastPropertyName. A matrix whose name is one of
    // the per-draw matrices fills its built-in slot and nothing else (no value, no used name).
    void AddVectorParam(const char* name, int32_t index, int32_t arraySize, int32_t type, int dimension,
                        int constantBuffer, ShaderPropertyNameSet* usedNames);
    void AddMatrixParam(const char* name, int32_t index, int32_t arraySize, int32_t type, int rows, int columns,
                        int constantBuffer, ShaderPropertyNameSet* usedNames);
    // The device's form: flags as the device reflected them (bit 0 matrix, bit 1 declared as column
    // vectors); a per-draw matrix name takes bit 1 as its slot's flag.
    void AddDeviceValueParam(const char* name, int32_t index, int32_t arraySize, int32_t type, int rows, int columns,
                             int constantBuffer, uint8_t flags, ShaderPropertyNameSet* usedNames);
    void AddTextureParam(const char* name, int32_t index, int32_t samplerIndex, int32_t dimension,
                         ShaderPropertyNameSet* usedNames);
    void AddRandomWriteParam(const char* name, int32_t index, int32_t originalIndex, ShaderPropertyNameSet* usedNames);
    void AddBufferParam(const char* name, int32_t index, ShaderPropertyNameSet* usedNames, int32_t extra0 = -1,
                        int32_t extra1 = -1);
    // Reflection results only the OpenGL device fills.
    void AddImageUnit(int32_t nameIndex, int32_t unit) { m_ImageUnits.push_back(GpuImageUnitParameter{nameIndex, unit}); }
    void ClearAtomicCounterBindings() { m_AtomicCounterBindings.clear(); }
    void AddAtomicCounterBinding(int32_t binding) { m_AtomicCounterBindings.push_back(binding); }

    // A ready-made texture parameter, without touching any used-name set.
    void PushTextureParam(const GpuTextureParameter& texture) { m_Textures.push_back(texture); }
    // The first texture parameter with both the name and the dimension; null when none.
    const GpuTextureParameter* FindTextureParam(int32_t nameIndex, int32_t dimension) const;

    // Sorts every value list by rows, columns and the matrix flag, counts scalars (one column),
    // vectors and matrices, and computes the prepared size. False when the table cannot be
    // prepared: a list holds more than kMaxListParameters parameters, or one prepared buffer would
    // exceed INT32_MAX bytes (the prepared size is then 0). Whoever made such a table drops it.
    bool MakeReady();

    // Appends this stage's prepared values (the full form): the global list, one list per constant
    // buffer (just its end for per-draw and stereo buffers), the texture section and the buffer
    // section, each value through the property look-ups (local sheet, global sheet, built-ins,
    // defaults). Either sheet may be null.
    //
    // With a source record (a display list being recorded): every value taken from the global
    // sheet, from the built-ins or from nowhere gets an entry naming where it sits, so that a
    // replay writes it again with the values of that time (the local sheet's stay as written). The
    // record's bufferPosition is where `output` starts among the recorded bytes. outNotReplayable
    // (when given) becomes true when a source record is given and some texture parameter found no
    // value (a replay could not tell which default to bind), or an entry could not be recorded (a
    // position past what an entry can name): such a recording cannot be replayed.
    void PrepareValues(const ShaderPropertySheet* local, const ShaderPropertySheet* global,
                       const ShaderBuiltinValues& builtins, dynamic_array<uint8_t>& output,
                       const GfxPatchTarget* source = nullptr, bool* outNotReplayable = nullptr) const;
    // Appends the sparse form from one sheet: only the values, textures (with a texture of the
    // parameter's dimension, or any for dimension 1, and a non-zero id) and buffers the sheet holds;
    // an array takes as many elements as both it and the sheet have. Every list still ends with its
    // end header; stereo buffers write only that.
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
    GpuConstantBufferParameters& GetConstantBuffer(int index) { return *m_ConstantBuffers[index]; }
    const dynamic_array<GpuRandomWriteParameter>& GetRandomWriteParameters() const { return m_RandomWrites; }
    const dynamic_array<GpuImageUnitParameter>& GetImageUnits() const { return m_ImageUnits; }
    const dynamic_array<int32_t>& GetAtomicCounterBindings() const { return m_AtomicCounterBindings; }
    const GpuBuiltinMatrixParameter& GetBuiltinMatrix(int slot) const { return m_BuiltinMatrices[slot]; }
    const GpuBuiltinMatrixParameter* GetBuiltinMatrices() const { return m_BuiltinMatrices; }

private:
    void AddValue(GpuValueParameter parameter, int constantBuffer, ShaderPropertyNameSet* usedNames);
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
// it (SetTextures): texture index (unit), sampler index, texture handle.
struct GpuPreparedTexture
{
    int32_t textureIndex;
    int32_t samplerIndex;
    uint32_t textureID;
};
static_assert(sizeof(GpuPreparedTexture) == 12, "prepared texture records are 12 bytes");

// The record of the texture section for a texture record (its first words TextureRecordHead): the
// texture index and sampler index given, and the record's texture, or when it holds none the default
// texture handle of the record's dimension (GetDefaultTextureHandle).
GpuPreparedTexture MakeTextureBinding(const uint8_t* textureRecord, const ShaderBuiltinValues& builtins,
                                      int32_t textureIndex, int32_t samplerIndex);

// What a device hands back from creating a program. The caller points usedNames and programName
// at its own objects; the device creates the two owned parts when it has something to say, and
// Release frees them (not the caller's set or name).
struct GpuProgramCreateOutput
{
    GpuProgramParameters* parameters = nullptr;
    uint32_t* channelMask = nullptr;
    ShaderPropertyNameSet* usedNames = nullptr;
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

// One compiled variant of a pass's program stage: its code, keywords and parameter table, and the
// device program made from the code on first use (EnsureGpuProgram, Runtime/Shaders/GraphicsHelper),
// after which the code and the name are dropped. The variants of a pass share its used-name set.
//
// The parameter table and channel mask are filled by the creator before the variant is shared and
// replaced once, under the variant's lock, by what the device reports when it makes the program;
// the lock also guards the device program, the code and the name. A variant is destroyed through
// the device (GfxDevice::DestroySubProgram), which releases its device program first.
class ShaderSubProgram
{
public:
    // A new variant (label Shader) over copies of the name and code (the code under codeLabel).
    static ShaderSubProgram* Create(const char* name, int programType, const uint8_t* code, size_t codeSize,
                                    ShaderPropertyNameSet* usedNames, const ShaderKeywordSet& keywords,
                                    MemoryLabel codeLabel = kMemShader);
    // Without a name, used names or keywords.
    static ShaderSubProgram* Create(int programType, const uint8_t* code, size_t codeSize);
    // Runs the destructor and frees the variant; null is ignored.
    static void Destroy(ShaderSubProgram* subProgram);

    ShaderSubProgram(const char* name, int programType, const uint8_t* code, size_t codeSize,
                     ShaderPropertyNameSet* usedNames, const ShaderKeywordSet& keywords,
                     MemoryLabel codeLabel = kMemShader);
    ShaderSubProgram(int programType, const uint8_t* code, size_t codeSize);
    ShaderSubProgram(const ShaderSubProgram&) = delete;
    ShaderSubProgram& operator=(const ShaderSubProgram&) = delete;
    // Destroys a device program still held (devices take it first, to release it themselves).
    ~ShaderSubProgram();

    GpuProgramParameters& GetParameters() { return m_Parameters; }
    const GpuProgramParameters& GetParameters() const { return m_Parameters; }
    // The mesh channels the program reads (bit per channel); 0 until the creator or the device sets it.
    uint32_t GetChannelMask() const { return m_ChannelMask; }
    // Where the mask lives, for callers that hand it on without copying.
    const uint32_t* GetChannelMaskAddress() const { return &m_ChannelMask; }
    void SetChannelMask(uint32_t mask) { m_ChannelMask = mask; }
    const ShaderKeywordSet& GetKeywords() const { return m_Keywords; }
    int GetProgramType() const { return m_ProgramType; }
    ShaderPropertyNameSet* GetUsedNames() const { return m_UsedNames; }
    // Emptied once the device program exists; read them under the lock while it may be made.
    const dynamic_array<uint8_t>& GetCode() const { return m_Code; }
    const LabelledString& GetName() const { return m_Name; }

    GpuProgram* GetGpuProgram() const { return m_GpuProgram.load(std::memory_order_acquire); }
    // Adopts the device program (the previous one is destroyed).
    void SetGpuProgram(GpuProgram* program);
    // Hands the device program to the caller (a device destroying the variant releases it itself).
    GpuProgram* TakeGpuProgram();

    // The two halves of making the device program, around the device call that runs without a
    // lock. CopyCreationInputs: false when the program exists; else the name and code copied under
    // the read side. AdoptCreatedProgram: under the write side, when no program was stored
    // meanwhile, stores this one, adds the names the device reported to the used-name set, takes
    // the device's parameter table and channel mask when it reported them, and drops the code and
    // name; false (nothing changed) when another thread stored a program first: the caller releases
    // its own.
    bool CopyCreationInputs(LabelledString& name, dynamic_array<uint8_t>& code) const;
    bool AdoptCreatedProgram(GpuProgram* program, const GpuProgramCreateOutput& output);

private:
    GpuProgramParameters m_Parameters;
    uint32_t m_ChannelMask = 0;
    std::atomic<GpuProgram*> m_GpuProgram{nullptr};
    ShaderKeywordSet m_Keywords;
    int32_t m_ProgramType;
    dynamic_array<uint8_t> m_Code;
    LabelledString m_Name;
    ShaderPropertyNameSet* m_UsedNames;
    mutable ReadWriteSpinLock m_Lock;
};
