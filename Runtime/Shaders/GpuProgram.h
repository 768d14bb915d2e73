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

// One parameter of a program stage: its property name index, array size (0 for a plain value),
// column count and whether it is a matrix.
struct GpuProgramParameter
{
    int32_t nameIndex;
    int32_t arraySize;
    int32_t columnCount;
    bool isMatrix;
};

// Kinds of a stage's constant buffers: the per-instance kind for the instancing buffers, the
// ordinary kind for the others.
enum GpuConstantBufferKind
{
    kGpuConstantBufferOrdinary = 0,
    kGpuConstantBufferPerInstance = 1,
};

struct GpuConstantBufferParameters
{
    explicit GpuConstantBufferParameters(MemoryLabel label) : parameters(label) {}
    int32_t nameIndex = -1;
    GpuConstantBufferKind kind = kGpuConstantBufferOrdinary;
    dynamic_array<GpuProgramParameter> parameters;
};

// The parameters of one program stage: its constant buffers and its loose values.
class GpuProgramParameters
{
public:
    explicit GpuProgramParameters(MemoryLabel label) : m_Label(label), m_ConstantBuffers(label), m_Values(label) {}
    GpuProgramParameters(const GpuProgramParameters&) = delete;
    GpuProgramParameters& operator=(const GpuProgramParameters&) = delete;
    ~GpuProgramParameters();

    // Adds a constant buffer; its kind follows from its name: "ZanthDrawCallInfo" and names that
    // begin with "ZanthInstancing" are per-instance. The new buffer's index.
    int AddConstantBuffer(const char* name, int32_t nameIndex);
    void AddConstantBufferParameter(int buffer, const GpuProgramParameter& parameter);
    void AddValueParameter(const GpuProgramParameter& parameter) { m_Values.push_back(parameter); }

    int GetConstantBufferCount() const { return static_cast<int>(m_ConstantBuffers.size()); }
    const GpuConstantBufferParameters& GetConstantBuffer(int index) const { return *m_ConstantBuffers[index]; }
    const dynamic_array<GpuProgramParameter>& GetValueParameters() const { return m_Values; }

private:
    MemoryLabel m_Label;
    dynamic_array<GpuConstantBufferParameters*> m_ConstantBuffers;
    dynamic_array<GpuProgramParameter> m_Values;
};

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
