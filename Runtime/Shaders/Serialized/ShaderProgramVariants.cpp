#include "Runtime/Shaders/Serialized/ShaderProgramVariants.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Shaders/GraphicsHelper/ShaderProgram.h"
#include "Runtime/Shaders/Serialized/SerializedShader.h"
#include "Runtime/Shaders/Serialized/ShaderProgramData.h"
#include "Runtime/Shaders/Serialized/SubProgramBlob.h"
#include "Runtime/Utilities/LogMessageOnce.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
// The warnings of the conversion; the two limit messages go out once per shader.
const char* const kBlobUnreadableFormat = "Failed to load GpuProgram from binary shader data in '%s'.";
const char* const kBlobMissingFormat = "Failed to find expected binary shader data in '%s'.";
const char* const kStereoBufferSizeFormat =
    "Expected size of %s constant buffer is %i, but found %i in shader '%s'. Stereo rendering may not work.";
const char* const kTooManyTexturesFormat =
    "Shader '%s' uses %d texture parameters, more than the %d supported by the current graphics device.";
const char* const kTooManyRandomWritesFormat =
    "Shader '%s' uses %d random write textures, more than the %d supported by the current graphics device.";
const char* const kBadConstantBufferSizeFormat =
    "Constant buffer '%s' of shader '%s' has the size %d, which no buffer can have; the program variant is dropped.";
const char* const kUnpreparableFormat =
    "A program variant of shader '%s' has more parameters than its values can be prepared for; it is dropped.";
const char* const kUnknownShaderName = "<unknown shader>";

// The buffers the stereo and draw-call code fill, and the sizes they must have.
struct FilledBuffer
{
    const char* name;
    int32_t expectedSize;
};
const FilledBuffer kFilledBuffers[] = {
    {"ZanthStereoGlobals", 1088}, {"ZanthStereoEyeIndex", 16}, {"ZanthDrawCallInfo", 16}};

// The device types whose stereo code fills the stereo buffers itself.
bool TakesStereoBuffers(int renderer)
{
    return renderer == kGfxRendererD3D11 || renderer == 13;
}

// The device that really renders decides (the recording proxy of a threaded device has the same type).
int CurrentRendererType()
{
    const GfxDevice* device = GetRealGfxDeviceOrMain();
    if (device == nullptr)
        device = GetGfxDeviceForThreadOrMain();
    return device != nullptr ? device->GetRenderer() : kGfxRendererNull;
}

const char* ShaderName(const ShaderVariantSource& shader)
{
    return shader.shaderName != nullptr ? shader.shaderName : kUnknownShaderName;
}

template<class... Arguments>
std::string Format(const char* format, Arguments... arguments)
{
    char text[1024];
    snprintf(text, sizeof(text), format, arguments...);
    return text;
}

void Warn(const std::string& message, const ShaderVariantSource& shader)
{
    EmitLogMessage(message.c_str(), 0, "", 0, kLogModeWarning, shader.instanceID, 0, 0);
}

bool SameName(const InlineString& a, const InlineString& b)
{
    return a.size() == b.size() && memcmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// The kind of a constant buffer of the given (rounded) size; warns of a filled buffer of another
// size, which is then treated by the general rule.
GpuConstantBufferKind ConstantBufferKind(const InlineString& name, int32_t size, int renderer,
                                         const ShaderVariantSource& shader)
{
    for (const FilledBuffer& filled : kFilledBuffers)
    {
        if (strcmp(name.c_str(), filled.name) != 0)
            continue;
        if (size == filled.expectedSize)
            return TakesStereoBuffers(renderer) ? kGpuConstantBufferStereo : kGpuConstantBufferOrdinary;
        Warn(Format(kStereoBufferSizeFormat, filled.name, filled.expectedSize, size, ShaderName(shader)), shader);
        break;
    }
    if (strcmp(name.c_str(), "ZanthDrawCallInfo") == 0 || strncmp(name.c_str(), "ZanthInstancing", 15) == 0)
        return kGpuConstantBufferPerDraw;
    return kGpuConstantBufferOrdinary;
}

// Constant buffers: sizes rounded up to 16 bytes, bind points from the bindings (the last match
// wins), kinds, declarations to the device. False (the variant dropped) for a size that is negative
// or would wrap when rounded.
bool RegisterConstantBuffers(const SerializedSubProgram& stored, GpuProgramParameters& parameters,
                             ShaderPropertyNameSet* usedNames, int renderer, const ShaderVariantSource& shader)
{
    parameters.ResizeConstantBuffers(static_cast<int>(stored.m_ConstantBuffers.size()));
    GfxDevice* device = GetGfxDeviceForThreadOrMain();
    for (size_t e = 0; e < stored.m_ConstantBuffers.size(); ++e)
    {
        const ConstantBuffer& source = stored.m_ConstantBuffers[e];
        if (source.m_Size < 0 || source.m_Size > INT32_MAX - 15)
        {
            Warn(Format(kBadConstantBufferSizeFormat, source.m_Name.c_str(), ShaderName(shader), source.m_Size), shader);
            return false;
        }
        GpuConstantBufferParameters& buffer = parameters.GetConstantBuffer(static_cast<int>(e));
        buffer.nameIndex = PropertyNameToIndex(source.m_Name.c_str());
        buffer.bindIndex = -1;
        buffer.size = (source.m_Size + 15) & ~15;
        for (const BufferBinding& binding : stored.m_ConstantBufferBindings)
            if (SameName(binding.m_Name, source.m_Name))
                buffer.bindIndex = binding.m_Index;
        buffer.kind = ConstantBufferKind(source.m_Name, buffer.size, renderer, shader);
        if (device != nullptr)
            device->UpdateConstantBuffer(buffer.nameIndex, buffer.size, nullptr);
        RegisterValueParameters(parameters, source.m_VectorParams, source.m_MatrixParams, static_cast<int>(e),
                                usedNames);
    }
    return true;
}

// False, with the warning once per shader, when the variant uses more of a device resource than
// the device has.
bool WithinDeviceLimit(const char* format, size_t used, int limit, const ShaderVariantSource& shader)
{
    const int count = static_cast<int>(used);
    if (count <= limit)
        return true;
    LogMessageOnce(Format(format, ShaderName(shader), count, limit).c_str(), kLogModeWarning, shader.instanceID);
    return false;
}

// The variant of a sub-program whose code is at hand.
ShaderSubProgram* CreateFromStoredData(const SerializedSubProgram& stored, ShaderPropertyNameSet* usedNames,
                                       const ShaderVariantSource& shader)
{
    if (CheckGpuProgramType(stored.m_GpuProgramType) == kGpuProgramTypeSkip)
        return nullptr;
    const int renderer = CurrentRendererType();
    ShaderSubProgram* variant =
        ShaderSubProgram::Create(ShaderName(shader), stored.m_GpuProgramType, stored.m_Code.data(), stored.m_Code.size(),
                                 usedNames, stored.m_KeywordSet, kMemShader);
    // A device type for which no parameters are registered.
    if (renderer == 15)
        return variant;
    variant->SetChannelMask(stored.m_Channels.m_SourceMap != 0 ? stored.m_Channels.m_SourceMap : 1u);
    GpuProgramParameters& parameters = variant->GetParameters();
    RegisterValueParameters(parameters, stored.m_VectorParams, stored.m_MatrixParams, -1, usedNames);
    if (!RegisterConstantBuffers(stored, parameters, usedNames, renderer, shader))
    {
        ShaderSubProgram::Destroy(variant);
        return nullptr;
    }

    const GraphicsCaps* caps = GetGraphicsCaps();
    for (const TextureParameter& texture : stored.m_TextureParams)
        parameters.AddTextureParam(texture.m_Name.c_str(), texture.m_Index, texture.m_SamplerIndex, texture.m_Dim,
                                   usedNames);
    if (!WithinDeviceLimit(kTooManyTexturesFormat, parameters.GetTextureParameters().size(),
                           caps != nullptr ? caps->maxTexImageUnits : 0, shader))
    {
        ShaderSubProgram::Destroy(variant);
        return nullptr;
    }
    for (const UAVParameter& target : stored.m_UAVParams)
        parameters.AddRandomWriteParam(target.m_Name.c_str(), target.m_Index, target.m_OriginalIndex, usedNames);
    if (!WithinDeviceLimit(kTooManyRandomWritesFormat, parameters.GetRandomWriteParameters().size(),
                           caps != nullptr ? caps->maxRandomWriteTargets : 0, shader))
    {
        ShaderSubProgram::Destroy(variant);
        return nullptr;
    }
    for (const BufferBinding& buffer : stored.m_BufferParams)
        parameters.AddBufferParam(buffer.m_Name.c_str(), buffer.m_Index, usedNames, -1, -1);
    if (!parameters.MakeReady())
    {
        Warn(Format(kUnpreparableFormat, ShaderName(shader)), shader);
        ShaderSubProgram::Destroy(variant);
        return nullptr;
    }
    return variant;
}
} // namespace

GpuProgramTypeCheck CheckGpuProgramType(int programType)
{
    const int renderer = CurrentRendererType();
    if (renderer == kGfxRendererNull)
        return kGpuProgramTypeCreate;
    if (programType == 1 || (programType >= 9 && programType <= 25))
        return kGpuProgramTypeSkip;
    if (programType < 2 || programType > 8)
        return kGpuProgramTypeCreate;
    return OpenGLProgramTypeSupported(renderer, programType) ? kGpuProgramTypeCreate : kGpuProgramTypeSkip;
}

void RegisterValueParameters(GpuProgramParameters& parameters, const dynamic_array<VectorParameter>& vectors,
                             const dynamic_array<MatrixParameter>& matrices, int constantBuffer,
                             ShaderPropertyNameSet* usedNames)
{
    for (const VectorParameter& vector : vectors)
        parameters.AddVectorParam(vector.m_Name.c_str(), vector.m_Index, vector.m_ArraySize, vector.m_Type, vector.m_Dim,
                                  constantBuffer, usedNames);
    for (const MatrixParameter& matrix : matrices)
        parameters.AddMatrixParam(matrix.m_Name.c_str(), matrix.m_Index, matrix.m_ArraySize, matrix.m_Type,
                                  matrix.m_RowCount, 4, constantBuffer, usedNames);
}

ShaderSubProgram* SerializedSubProgram::CreateProgramVariant(ShaderPropertyNameSet* usedNames,
                                                             const ShaderVariantSource& shader) const
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    if (m_ShaderHardwareTier <= 2 && (caps == nullptr || m_ShaderHardwareTier != caps->activeTier))
        return nullptr;
    if (m_BlobIndex == 0xFFFFFFFFu)
        return CreateFromStoredData(*this, usedNames, shader);

    if (m_GpuProgramType != 0 && CheckGpuProgramType(m_GpuProgramType) == kGpuProgramTypeSkip)
        return nullptr;
    const uint8_t* start = nullptr;
    uint32_t length = 0;
    if (shader.programData != nullptr && FindSubProgramBlob(*shader.programData, m_BlobIndex, &start, &length))
    {
        const int blobType = static_cast<int>(PeekSubProgramBlobType(start, start + length));
        if (blobType != 0 && CheckGpuProgramType(blobType) == kGpuProgramTypeSkip)
            return nullptr;
        if (SerializedSubProgram* read = ReadSubProgramBlob(start, start + length))
        {
            // The blob's sub-program holds its code itself and serves every tier.
            ShaderSubProgram* variant = read->CreateProgramVariant(usedNames, shader);
            ZANTH_DELETE(read, kMemShader);
            return variant;
        }
        Warn(Format(kBlobUnreadableFormat, ShaderName(shader)), shader);
    }
    else
    {
        const GfxDevice* real = GetRealGfxDeviceOrMain();
        if (real == nullptr || real->GetRenderer() != kGfxRendererNull)
            Warn(Format(kBlobMissingFormat, ShaderName(shader)), shader);
    }
    return CreateFromStoredData(*this, usedNames, shader);
}

ShaderProgram* SerializedProgram::CreateVariantSet(int stage, int32_t gpuProgramID, ShaderPropertyNameSet* usedNames,
                                                   const ShaderVariantSource& shader) const
{
    ShaderProgram* program = ShaderProgram::Create(static_cast<int>(m_SubPrograms.size()), stage);
    program->SetGpuProgramID(gpuProgramID);
    bool first = true;
    for (const SerializedSubProgram& stored : m_SubPrograms)
    {
        ShaderSubProgram* variant = stored.CreateProgramVariant(usedNames, shader);
        if (variant == nullptr)
            continue;
        // An unsupported program is noticed before the pass installs the set.
        if (first)
            EnsureGpuProgram(*variant);
        first = false;
        program->AddVariant(variant);
    }
    return program;
}
