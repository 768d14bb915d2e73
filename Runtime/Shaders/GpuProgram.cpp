#include "Runtime/Shaders/GpuProgram.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/Core/LogCore.h"

#include <cstring>
#include <new>

namespace
{
const char* const kUnrecognisedTypeMessage =
    "GpuProgram creation error: shader program type is unrecognised. You might have a precompiled shader asset from "
    "an old Zanth version.";

bool IsPerInstanceBufferName(const char* name)
{
    if (name == nullptr)
        return false;
    return strcmp(name, "ZanthDrawCallInfo") == 0 || strncmp(name, "ZanthInstancing", 15) == 0;
}
} // namespace

void GpuProgram::Destroy(GpuProgram* program)
{
    if (program == nullptr)
        return;
    const MemoryLabel label = program->m_Label;
    program->~GpuProgram();
    FreeWithLabel(program, label);
}

GpuProgramParameters::~GpuProgramParameters()
{
    for (GpuConstantBufferParameters* buffer : m_ConstantBuffers)
    {
        buffer->~GpuConstantBufferParameters();
        FreeWithLabel(buffer, m_Label);
    }
}

int GpuProgramParameters::AddConstantBuffer(const char* name, int32_t nameIndex)
{
    void* storage =
        AllocateOrEndProcess(sizeof(GpuConstantBufferParameters), alignof(GpuConstantBufferParameters), m_Label,
                             __FILE__, __LINE__);
    GpuConstantBufferParameters* buffer = new (storage) GpuConstantBufferParameters(m_Label);
    buffer->nameIndex = nameIndex;
    buffer->kind = IsPerInstanceBufferName(name) ? kGpuConstantBufferPerInstance : kGpuConstantBufferOrdinary;
    m_ConstantBuffers.push_back(buffer);
    return static_cast<int>(m_ConstantBuffers.size()) - 1;
}

void GpuProgramParameters::AddConstantBufferParameter(int buffer, const GpuProgramParameter& parameter)
{
    if (buffer < 0 || buffer >= GetConstantBufferCount())
        return;
    m_ConstantBuffers[buffer]->parameters.push_back(parameter);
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
