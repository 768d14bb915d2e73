#include "Runtime/Shaders/Serialized/SerializedShader.h"

#include "Runtime/Serialize/StdSerializeTraits.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Utilities/StringUtilities.h"

#include <type_traits>

namespace
{
const char* const kRenderTargetBlendNames[SerializedShaderState::kRenderTargetCount] = {
    "rtBlend0", "rtBlend1", "rtBlend2", "rtBlend3", "rtBlend4", "rtBlend5", "rtBlend6", "rtBlend7",
};
// The stored stage slots 1 to 5, by slot.
const char* const kProgramFieldNames[kSerializedStageSlotCount] = {
    nullptr, "progVertex", "progFragment", "progGeometry", "progHull", "progDomain",
};

typedef std::map<InlineString, InlineString, std::less<InlineString>,
                 StlAllocator<std::pair<const InlineString, InlineString>, kMemShader>>
    TagTextMap;

// False only for a checked read of a field that was not stored.
template<class TransferFunction>
bool LastFieldWasRead(TransferFunction& transfer)
{
    if constexpr (requires { transfer.DidReadLastField(); })
        return transfer.DidReadLastField();
    else
    {
        (void)transfer;
        return true;
    }
}

// An int field stored as one signed byte: written truncated, read back sign-extended; a checked
// read of data without it keeps the value.
template<class TransferFunction>
void TransferHeldSInt8(TransferFunction& transfer, int32_t& value, const char* name)
{
    int8_t stored = static_cast<int8_t>(value);
    transfer.Transfer(stored, name);
    if constexpr (TransferFunction::kIsReading)
    {
        if (LastFieldWasRead(transfer))
            value = stored;
    }
}

template<class Parameter, class Visit>
void VisitParameterList(dynamic_array<Parameter>& list, Visit& visit)
{
    for (Parameter& parameter : list)
        visit(parameter.m_Name, parameter.m_NameIndex);
}

// Every named record of a sub-program in the fixed order that fixes the indices a writer hands out:
// vectors, matrices, textures, random-write textures, the constant buffers' names, then buffer by
// buffer its vectors and matrices, the constant-buffer bindings, the buffers.
template<class Visit>
void VisitNamedRecords(SerializedSubProgram& program, Visit& visit)
{
    VisitParameterList(program.m_VectorParams, visit);
    VisitParameterList(program.m_MatrixParams, visit);
    VisitParameterList(program.m_TextureParams, visit);
    VisitParameterList(program.m_UAVParams, visit);
    for (ConstantBuffer& buffer : program.m_ConstantBuffers)
        visit(buffer.m_Name, buffer.m_NameIndex);
    for (ConstantBuffer& buffer : program.m_ConstantBuffers)
    {
        VisitParameterList(buffer.m_VectorParams, visit);
        VisitParameterList(buffer.m_MatrixParams, visit);
    }
    VisitParameterList(program.m_ConstantBufferBindings, visit);
    VisitParameterList(program.m_BufferParams, visit);
}

// The sub-programs of the slots the mask names, in slot order.
template<class Visit>
void ForEachMaskedSubProgram(SerializedPass& pass, Visit visit)
{
    for (int slot = 0; slot < kSerializedStageSlotCount; ++slot)
    {
        if ((pass.m_ProgramMask & (1u << slot)) == 0)
            continue;
        for (SerializedSubProgram& program : pass.m_Programs[slot].m_SubPrograms)
            visit(program);
    }
}

template<class Parameter>
Parameter& AppendNamed(dynamic_array<Parameter>& list, const char* name)
{
    Parameter& parameter = list.emplace_back();
    parameter.m_Name.assign(name != nullptr ? name : "");
    parameter.m_NameIndex = -1;
    return parameter;
}

struct AttributeFlag
{
    const char* name;
    uint32_t flag;
};

const AttributeFlag kAttributeFlags[] = {
    {"HideInInspector", kPropertyFlagHideInInspector},
    {"PerRendererData", kPropertyFlagPerRendererData},
    {"NoScaleOffset", kPropertyFlagNoScaleOffset},
    {"Normal", kPropertyFlagNormal},
    {"HDR", kPropertyFlagHDR},
    {"Gamma", kPropertyFlagGamma},
    {"sRGB", kPropertyFlagGamma},
};

SerializedProperty& AppendProperty(SerializedProperties& properties, const char* name, const char* description,
                                   const dynamic_array<InlineString>& attributes, int32_t type)
{
    SerializedProperty& property = properties.m_Props.emplace_back();
    property.m_Name.assign(name);
    property.m_Description.assign(description);
    property.m_Type = type;
    property.m_Flags = 0;
    for (const InlineString& attribute : attributes)
    {
        uint32_t flag = 0;
        for (const AttributeFlag& known : kAttributeFlags)
            if (StrICmp(attribute.c_str(), known.name) == 0)
                flag = known.flag;
        if (flag != 0)
            property.m_Flags |= flag;
        else
            property.m_Attributes.push_back(attribute);
    }
    return property;
}

void SetDefaultValues(SerializedProperty& property, float a, float b, float c, float d)
{
    property.m_DefValue[0] = a;
    property.m_DefValue[1] = b;
    property.m_DefValue[2] = c;
    property.m_DefValue[3] = d;
}
} // namespace

// ---- Channels and parameters ----

void ParserBindChannels::Bind(int32_t source, int32_t target)
{
    if (target != -1)
    {
        ShaderBindChannel* existing = nullptr;
        for (ShaderBindChannel& channel : m_Channels)
            if (channel.target == target)
                existing = &channel;
        if (existing != nullptr)
            existing->source = source;
        else
            m_Channels.push_back(ShaderBindChannel{source, target});
    }
    // A source outside the mask's 32 bits (-1 from a blob among them) names no channel.
    if (source >= 0 && source < 32)
        m_SourceMap |= 1u << source;
}

void ParserBindChannels::Merge(const ParserBindChannels& other)
{
    for (const ShaderBindChannel& channel : other.m_Channels)
        if (channel.source != -1)
            Bind(channel.source, channel.target);
}

SerializedSubProgram::SerializedSubProgram()
{
    m_VectorParams.reserve(8);
    m_MatrixParams.reserve(4);
    m_TextureParams.reserve(4);
}

void SerializedSubProgram::AddVectorParam(const char* name, int32_t index, int32_t arraySize, int32_t type,
                                          int32_t dimension)
{
    dynamic_array<VectorParameter>& list =
        m_ConstantBuffers.empty() ? m_VectorParams : m_ConstantBuffers.back().m_VectorParams;
    VectorParameter& parameter = AppendNamed(list, name);
    parameter.m_Index = index;
    parameter.m_ArraySize = arraySize;
    parameter.m_Type = type;
    parameter.m_Dim = dimension;
}

void SerializedSubProgram::AddMatrixParam(const char* name, int32_t index, int32_t arraySize, int32_t type,
                                          int32_t rowCount)
{
    dynamic_array<MatrixParameter>& list =
        m_ConstantBuffers.empty() ? m_MatrixParams : m_ConstantBuffers.back().m_MatrixParams;
    MatrixParameter& parameter = AppendNamed(list, name);
    parameter.m_Index = index;
    parameter.m_ArraySize = arraySize;
    parameter.m_Type = type;
    parameter.m_RowCount = rowCount;
}

void SerializedSubProgram::AddTextureParam(const char* name, int32_t index, int32_t samplerIndex, int32_t dimension)
{
    TextureParameter& parameter = AppendNamed(m_TextureParams, name);
    parameter.m_Index = index;
    parameter.m_SamplerIndex = samplerIndex;
    parameter.m_Dim = dimension;
}

void SerializedSubProgram::AddUAVParam(const char* name, int32_t index, int32_t originalIndex)
{
    UAVParameter& parameter = AppendNamed(m_UAVParams, name);
    parameter.m_Index = index;
    parameter.m_OriginalIndex = originalIndex;
}

void SerializedSubProgram::AddConstantBuffer(const char* name, int32_t size)
{
    ConstantBuffer& buffer = AppendNamed(m_ConstantBuffers, name);
    buffer.m_Size = size;
}

void SerializedSubProgram::AddConstantBufferBinding(const char* name, int32_t index)
{
    AppendNamed(m_ConstantBufferBindings, name).m_Index = index;
}

void SerializedSubProgram::AddBufferParam(const char* name, int32_t index)
{
    AppendNamed(m_BufferParams, name).m_Index = index;
}

void SerializedSubProgram::SetKeywordNames(const dynamic_array<InlineString>& names)
{
    m_KeywordIndices.clear();
    m_KeywordSet.Reset();
    for (const InlineString& name : names)
    {
        int keyword;
        if (ShaderKeyword::TryCreate(name.c_str(), &keyword))
            m_KeywordSet.Enable(keyword);
    }
}

// ---- Name tables ----

int32_t NameIndexOf(SerializedNameIndexMap& table, const char* name)
{
    InlineString key(name, kMemShader);
    SerializedNameIndexMap::iterator found = table.find(key);
    if (found != table.end())
        return found->second;
    const int32_t index = static_cast<int32_t>(table.size());
    table.emplace(std::move(key), index);
    return index;
}

void SerializedPass::BuildNameIndices()
{
    m_NameIndices.clear();
    SerializedNameIndexMap& table = m_NameIndices;
    auto assign = [&table](InlineString& name, int32_t& nameIndex) { nameIndex = NameIndexOf(table, name.c_str()); };
    ForEachMaskedSubProgram(*this, [&](SerializedSubProgram& program) {
        VisitNamedRecords(program, assign);
        program.m_KeywordIndices.clear();
        for (int keyword = 0; keyword < kMaxShaderKeywords; ++keyword)
            if (program.m_KeywordSet.IsEnabled(keyword))
                program.m_KeywordIndices.push_back(
                    static_cast<uint16_t>(NameIndexOf(table, GetShaderKeywordName(keyword))));
    });
}

void SerializedPass::ResolveNameIndices()
{
    // Index to name; of two names with one index, the one that sorts first.
    std::map<int32_t, const InlineString*, std::less<int32_t>, StlAllocator<std::pair<const int32_t, const InlineString*>, kMemTempAlloc>>
        names;
    for (const auto& entry : m_NameIndices)
        names.emplace(entry.second, &entry.first);
    auto resolve = [&names](InlineString& name, int32_t& nameIndex) {
        if (nameIndex == -1)
            return;
        auto found = names.find(nameIndex);
        if (found != names.end())
            name = *found->second;
    };
    ForEachMaskedSubProgram(*this, [&](SerializedSubProgram& program) {
        VisitNamedRecords(program, resolve);
        program.m_KeywordSet.Reset();
        for (uint16_t index : program.m_KeywordIndices)
        {
            auto found = names.find(index);
            int keyword;
            if (found != names.end() && ShaderKeyword::TryCreate(found->second->c_str(), &keyword))
                program.m_KeywordSet.Enable(keyword);
        }
    });
}

// ---- Properties ----

void SerializedProperties::AddColorProperty(const char* name, const char* description,
                                            const dynamic_array<InlineString>& attributes, float r, float g, float b,
                                            float a)
{
    SetDefaultValues(AppendProperty(*this, name, description, attributes, kSerializedPropertyColor), r, g, b, a);
}

void SerializedProperties::AddVectorProperty(const char* name, const char* description,
                                             const dynamic_array<InlineString>& attributes, float x, float y, float z,
                                             float w)
{
    SetDefaultValues(AppendProperty(*this, name, description, attributes, kSerializedPropertyVector), x, y, z, w);
}

void SerializedProperties::AddFloatProperty(const char* name, const char* description,
                                            const dynamic_array<InlineString>& attributes, float value)
{
    SetDefaultValues(AppendProperty(*this, name, description, attributes, kSerializedPropertyFloat), value, 0, 0, 0);
}

void SerializedProperties::AddRangeProperty(const char* name, const char* description,
                                            const dynamic_array<InlineString>& attributes, float value, float minimum,
                                            float maximum)
{
    SetDefaultValues(AppendProperty(*this, name, description, attributes, kSerializedPropertyRange), value, minimum,
                     maximum, 0);
}

void SerializedProperties::AddTextureProperty(const char* name, const char* description,
                                              const dynamic_array<InlineString>& attributes,
                                              const char* defaultTexture, int32_t dimension)
{
    SerializedProperty& property = AppendProperty(*this, name, description, attributes, kSerializedPropertyTexture);
    property.m_DefTexture.m_DefaultName.assign(defaultTexture);
    property.m_DefTexture.m_TexDim = dimension;
}

// ---- Transfers ----

template<class TransferFunction>
void ShaderBindChannel::Transfer(TransferFunction& transfer)
{
    TransferHeldSInt8(transfer, source, "source");
    TransferHeldSInt8(transfer, target, "target");
}

template<class TransferFunction>
void ParserBindChannels::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Channels, "m_Channels");
    transfer.Align();
    transfer.Transfer(m_SourceMap, "m_SourceMap");
}

// Every kind of parameter stores its property's name index and its slot first.
template<class TransferFunction>
void TransferParameterSlot(TransferFunction& transfer, int32_t& nameIndex, int32_t& index)
{
    transfer.Transfer(nameIndex, "m_NameIndex");
    transfer.Transfer(index, "m_Index");
}

// Vector and matrix parameters store the same fields; the last byte is a vector's dimension and a
// matrix's row count.
template<class TransferFunction>
void TransferValueParameter(TransferFunction& transfer, int32_t& nameIndex, int32_t& index, int32_t& arraySize,
                            int32_t& type, int32_t& shape, const char* shapeName)
{
    TransferParameterSlot(transfer, nameIndex, index);
    transfer.Transfer(arraySize, "m_ArraySize");
    TransferHeldSInt8(transfer, type, "m_Type");
    TransferHeldSInt8(transfer, shape, shapeName);
    transfer.Align();
}

template<class TransferFunction>
void VectorParameter::Transfer(TransferFunction& transfer)
{
    TransferValueParameter(transfer, m_NameIndex, m_Index, m_ArraySize, m_Type, m_Dim, "m_Dim");
}

template<class TransferFunction>
void MatrixParameter::Transfer(TransferFunction& transfer)
{
    TransferValueParameter(transfer, m_NameIndex, m_Index, m_ArraySize, m_Type, m_RowCount, "m_RowCount");
}

template<class TransferFunction>
void TextureParameter::Transfer(TransferFunction& transfer)
{
    TransferParameterSlot(transfer, m_NameIndex, m_Index);
    transfer.Transfer(m_SamplerIndex, "m_SamplerIndex");
    TransferHeldSInt8(transfer, m_Dim, "m_Dim");
    transfer.Align();
}

template<class TransferFunction>
void BufferBinding::Transfer(TransferFunction& transfer)
{
    TransferParameterSlot(transfer, m_NameIndex, m_Index);
}

template<class TransferFunction>
void ConstantBuffer::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_NameIndex, "m_NameIndex");
    transfer.Transfer(m_MatrixParams, "m_MatrixParams");
    transfer.Transfer(m_VectorParams, "m_VectorParams");
    transfer.Transfer(m_Size, "m_Size");
}

template<class TransferFunction>
void UAVParameter::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_NameIndex, "m_NameIndex");
    transfer.Transfer(m_Index, "m_Index");
    transfer.Transfer(m_OriginalIndex, "m_OriginalIndex");
}

template<class TransferFunction>
void SerializedSubProgram::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(m_BlobIndex, "m_BlobIndex");
    transfer.Transfer(m_Channels, "m_Channels");
    transfer.Transfer(m_KeywordIndices, "m_KeywordIndices");
    TransferHeldSInt8(transfer, m_ShaderHardwareTier, "m_ShaderHardwareTier");
    TransferHeldSInt8(transfer, m_GpuProgramType, "m_GpuProgramType");
    transfer.Align();
    transfer.Transfer(m_VectorParams, "m_VectorParams");
    transfer.Transfer(m_MatrixParams, "m_MatrixParams");
    transfer.Transfer(m_TextureParams, "m_TextureParams");
    transfer.Transfer(m_BufferParams, "m_BufferParams");
    transfer.Transfer(m_ConstantBuffers, "m_ConstantBuffers");
    transfer.Transfer(m_ConstantBufferBindings, "m_ConstantBufferBindings");
    transfer.Transfer(m_UAVParams, "m_UAVParams");
}

template<class TransferFunction>
void SerializedProgram::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_SubPrograms, "m_SubPrograms");
}

template<class TransferFunction>
void SerializedTagMap::Transfer(TransferFunction& transfer)
{
    TagTextMap texts;
    if constexpr (TransferFunction::kIsWriting)
    {
        // Ids the registry does not know all become "<unknown tag>": a later key replaces the value.
        for (const auto& entry : tags)
            texts.insert_or_assign(ShaderTagIDToName(entry.first), ShaderTagIDToName(entry.second));
        transfer.Transfer(texts, "tags");
    }
    else if constexpr (TransferFunction::kIsReading)
    {
        transfer.Transfer(texts, "tags");
        if (!LastFieldWasRead(transfer))
            return;
        // Entries for ids the stored map does not name stay as they were.
        for (const auto& entry : texts)
            tags[ShaderTagNameToID(entry.first.c_str())] = ShaderTagNameToID(entry.second.c_str());
    }
    else
        transfer.Transfer(texts, "tags");
}

template<class TransferFunction>
void SerializedShaderFloatValue::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(val, "val");
    transfer.Transfer(name, "name");
}

template<class TransferFunction>
void SerializedShaderVectorValue::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(z, "z");
    transfer.Transfer(w, "w");
    transfer.Transfer(name, "name");
}

template<class TransferFunction>
void SerializedShaderRTBlendState::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(srcBlend, "srcBlend");
    transfer.Transfer(destBlend, "destBlend");
    transfer.Transfer(srcBlendAlpha, "srcBlendAlpha");
    transfer.Transfer(destBlendAlpha, "destBlendAlpha");
    transfer.Transfer(blendOp, "blendOp");
    transfer.Transfer(blendOpAlpha, "blendOpAlpha");
    transfer.Transfer(colMask, "colMask");
}

template<class TransferFunction>
void SerializedStencilOp::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(pass, "pass");
    transfer.Transfer(fail, "fail");
    transfer.Transfer(zFail, "zFail");
    transfer.Transfer(comp, "comp");
}

template<class TransferFunction>
void SerializedShaderState::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(m_Name, "m_Name");
    for (int i = 0; i < kRenderTargetCount; ++i)
        transfer.Transfer(rtBlend[i], kRenderTargetBlendNames[i]);
    transfer.Transfer(rtSeparateBlend, "rtSeparateBlend");
    transfer.Align();
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryReader>)
    {
        // Version 1 held one blend state at state level and no per-target blocks.
        if (transfer.IsStoredVersion(1))
        {
            rtBlend[0].Transfer(transfer);
            rtSeparateBlend = false;
        }
    }
    transfer.Transfer(zTest, "zTest");
    transfer.Transfer(zWrite, "zWrite");
    transfer.Transfer(culling, "culling");
    transfer.Transfer(offsetFactor, "offsetFactor");
    transfer.Transfer(offsetUnits, "offsetUnits");
    transfer.Transfer(alphaToMask, "alphaToMask");
    transfer.Transfer(stencilOp, "stencilOp");
    transfer.Transfer(stencilOpFront, "stencilOpFront");
    transfer.Transfer(stencilOpBack, "stencilOpBack");
    transfer.Transfer(stencilReadMask, "stencilReadMask");
    transfer.Transfer(stencilWriteMask, "stencilWriteMask");
    transfer.Transfer(stencilRef, "stencilRef");
    transfer.Transfer(fogStart, "fogStart");
    transfer.Transfer(fogEnd, "fogEnd");
    transfer.Transfer(fogDensity, "fogDensity");
    transfer.Transfer(fogColor, "fogColor");
    transfer.Transfer(fogMode, "fogMode");
    transfer.Transfer(gpuProgramID, "gpuProgramID");
    transfer.Transfer(m_Tags, "m_Tags");
    transfer.Transfer(m_LOD, "m_LOD");
    transfer.Transfer(lighting, "lighting");
    transfer.Align();
}

template<class TransferFunction>
void SerializedPass::Transfer(TransferFunction& transfer)
{
    if constexpr (TransferFunction::kIsWriting)
        BuildNameIndices();
    transfer.Transfer(m_NameIndices, "m_NameIndices");
    transfer.Transfer(m_Type, "m_Type");
    transfer.Transfer(m_State, "m_State");
    transfer.Transfer(m_ProgramMask, "m_ProgramMask");
    for (int slot = kSerializedStageVertex; slot < kSerializedStageSlotCount; ++slot)
        transfer.Transfer(m_Programs[slot], kProgramFieldNames[slot]);
    transfer.Transfer(m_HasInstancingVariant, "m_HasInstancingVariant");
    transfer.Align();
    transfer.Transfer(m_UseName, "m_UseName");
    transfer.Transfer(m_Name, "m_Name");
    transfer.Transfer(m_TextureName, "m_TextureName");
    transfer.Transfer(m_Tags, "m_Tags");
    if constexpr (TransferFunction::kIsReading)
        ResolveNameIndices();
}

template<class TransferFunction>
void SerializedTextureProperty::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_DefaultName, "m_DefaultName");
    transfer.Transfer(m_TexDim, "m_TexDim");
}

template<class TransferFunction>
void SerializedProperty::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Name, "m_Name");
    transfer.Transfer(m_Description, "m_Description");
    transfer.Transfer(m_Attributes, "m_Attributes");
    transfer.Transfer(m_Type, "m_Type");
    transfer.Transfer(m_Flags, "m_Flags");
    transfer.Transfer(m_DefValue[0], "m_DefValue[0]");
    transfer.Transfer(m_DefValue[1], "m_DefValue[1]");
    transfer.Transfer(m_DefValue[2], "m_DefValue[2]");
    transfer.Transfer(m_DefValue[3], "m_DefValue[3]");
    transfer.Transfer(m_DefTexture, "m_DefTexture");
}

template<class TransferFunction>
void SerializedProperties::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Props, "m_Props");
}

template<class TransferFunction>
void SerializedSubShader::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Passes, "m_Passes");
    transfer.Transfer(m_Tags, "m_Tags");
    transfer.Transfer(m_LOD, "m_LOD");
}

template<class TransferFunction>
void SerializedShaderDependency::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(from, "from");
    transfer.Transfer(to, "to");
}

template<class TransferFunction>
void SerializedShader::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_PropInfo, "m_PropInfo");
    transfer.Transfer(m_SubShaders, "m_SubShaders");
    transfer.Transfer(m_Name, "m_Name");
    transfer.Transfer(m_CustomEditorName, "m_CustomEditorName");
    transfer.Transfer(m_FallbackName, "m_FallbackName");
    transfer.Transfer(m_Dependencies, "m_Dependencies");
    transfer.Transfer(m_DisableNoSubshadersMessage, "m_DisableNoSubshadersMessage");
    transfer.Align();
}

ZANTH_INSTANTIATE_TRANSFER(SerializedShader);
// The parts tests and tools transfer on their own.
ZANTH_INSTANTIATE_TRANSFER(SerializedPass);
ZANTH_INSTANTIATE_TRANSFER(SerializedShaderState);
ZANTH_INSTANTIATE_TRANSFER(SerializedSubProgram);
ZANTH_INSTANTIATE_TRANSFER(SerializedProperty);
ZANTH_INSTANTIATE_TRANSFER(SerializedTagMap);
ZANTH_INSTANTIATE_TRANSFER(SerializedShaderFloatValue);
ZANTH_INSTANTIATE_TRANSFER(VectorParameter);
ZANTH_INSTANTIATE_TRANSFER(SerializedTextureProperty);
ZANTH_INSTANTIATE_TRANSFER(ShaderBindChannel);
