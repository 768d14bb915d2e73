#pragma once
// The stored form of a shader: one SerializedShader with its properties, sub-shaders, passes,
// render state, compiled program variants and their parameters, as a Shader object holds it in its
// field "m_ParsedForm" inside serialized files and bundles. Every structure has one Transfer
// template, compiled for every transfer kind in SerializedShader.cpp, so that the stream layout,
// the type tree and the checked read follow one field order.
//
// Names in stored form: property-name fields (the render state's values) are FastPropertyName,
// stored as text; parameter and keyword names of a pass's sub-programs are indices into the pass's
// name table m_NameIndices, which the writer rebuilds from the names (BuildNameIndices) and every
// reader turns back into names (ResolveNameIndices). Tags are tag ids in memory, texts in files.
//
// Plain values, owned by whoever holds them; the transfers touch only the structure and the
// process-wide name, keyword and tag registries, so any thread may read one (the loading thread
// does).

#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Utilities/InlineString.h"
#include "Runtime/Utilities/LabelledString.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>
#include <map>

// The stage slots of a pass; slot 0 is never stored and stays empty.
enum SerializedShaderStage
{
    kSerializedStageVertex = 1,
    kSerializedStageFragment = 2,
    kSerializedStageGeometry = 3,
    kSerializedStageHull = 4,
    kSerializedStageDomain = 5,
    kSerializedStageSlotCount = 6,
};

// Pass kinds (m_Type).
enum SerializedPassType
{
    kSerializedPassNormal = 0,
    kSerializedPassUse = 1,
    kSerializedPassGrab = 2,
};

// Property kinds (m_Type) and the flag bits property attributes set.
enum SerializedPropertyType
{
    kSerializedPropertyColor = 0,
    kSerializedPropertyVector = 1,
    kSerializedPropertyFloat = 2,
    kSerializedPropertyRange = 3,
    kSerializedPropertyTexture = 4,
};

enum SerializedPropertyFlag : uint32_t
{
    kPropertyFlagHideInInspector = 1,
    kPropertyFlagPerRendererData = 2,
    kPropertyFlagNoScaleOffset = 4,
    kPropertyFlagNormal = 8,
    kPropertyFlagHDR = 16,
    kPropertyFlagGamma = 32,
};

class ShaderProgram;
class ShaderSubProgram;
struct ShaderPropertyNameSet;
struct ShaderVariantSource;

// Names compare by their bytes, a prefix first.
typedef std::map<InlineString, int32_t, std::less<InlineString>, StlAllocator<std::pair<const InlineString, int32_t>, kMemShader>>
    SerializedNameIndexMap;

// ---- Programs and parameters ----

// One vertex input: the mesh channel (0 position, 1 normal, 2 colour, 3-6 texture coordinates 0-3,
// 7 tangent) and the program's input slot; -1 is none. Stored as two signed bytes.
struct ShaderBindChannel
{
    int32_t source = -1;
    int32_t target = -1;

    static const char* GetTypeName() { return "ShaderBindChannel"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// The channel bindings of a sub-program, at most one per target, and the channels it reads.
struct ParserBindChannels
{
    dynamic_array<ShaderBindChannel> m_Channels{kMemShader};
    // Bit s for every source s ever bound (sources 0 to 31; others set nothing); never loses bits.
    uint32_t m_SourceMap = 0;

    // Target -1 only marks the source; otherwise the binding of that target takes the source, or a
    // binding is appended.
    void Bind(int32_t source, int32_t target);
    // Binds every binding of other whose source is not -1.
    void Merge(const ParserBindChannels& other);

    static const char* GetTypeName() { return "ParserBindChannels"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// The parameter records. Each holds its name in memory; m_NameIndex is the index in the pass's name
// table (-1 until a table assigns one), never a property name index.
struct VectorParameter
{
    InlineString m_Name{kMemShader};
    int32_t m_NameIndex = -1;
    int32_t m_Index = 0;
    int32_t m_ArraySize = 0;
    int32_t m_Type = 0;
    int32_t m_Dim = 0;

    static const char* GetTypeName() { return "VectorParameter"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct MatrixParameter
{
    InlineString m_Name{kMemShader};
    int32_t m_NameIndex = -1;
    int32_t m_Index = 0;
    int32_t m_ArraySize = 0;
    int32_t m_Type = 0;
    int32_t m_RowCount = 0;

    static const char* GetTypeName() { return "MatrixParameter"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct TextureParameter
{
    InlineString m_Name{kMemShader};
    int32_t m_NameIndex = -1;
    int32_t m_Index = 0;
    // -1: no sampler.
    int32_t m_SamplerIndex = 0;
    int32_t m_Dim = 0;

    static const char* GetTypeName() { return "TextureParameter"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct BufferBinding
{
    InlineString m_Name{kMemShader};
    int32_t m_NameIndex = -1;
    int32_t m_Index = 0;

    static const char* GetTypeName() { return "BufferBinding"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// Lists its matrices before its vectors, the reverse of a sub-program's own lists.
struct ConstantBuffer
{
    InlineString m_Name{kMemShader};
    int32_t m_NameIndex = -1;
    dynamic_array<MatrixParameter> m_MatrixParams{kMemShader};
    dynamic_array<VectorParameter> m_VectorParams{kMemShader};
    int32_t m_Size = 0;

    static const char* GetTypeName() { return "ConstantBuffer"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct UAVParameter
{
    InlineString m_Name{kMemShader};
    int32_t m_NameIndex = -1;
    int32_t m_Index = 0;
    int32_t m_OriginalIndex = 0;

    static const char* GetTypeName() { return "UAVParameter"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// One compiled variant of a stage (type-tree version 2).
struct SerializedSubProgram
{
    // Reserves room for 8 vector, 4 matrix and 4 texture parameters.
    SerializedSubProgram();

    // The variant's blob in the shader's program data; 0xFFFFFFFF for none.
    uint32_t m_BlobIndex = 0xFFFFFFFFu;
    ParserBindChannels m_Channels;
    // The keywords that select the variant, as indices of the pass's name table.
    dynamic_array<uint16_t> m_KeywordIndices{kMemShader};
    // 0, 1 or 2: only that hardware tier; 3 and above: every tier. Stored as a signed byte.
    int32_t m_ShaderHardwareTier = 3;
    // Stored as a signed byte.
    int32_t m_GpuProgramType = 0;
    dynamic_array<VectorParameter> m_VectorParams{kMemShader};
    dynamic_array<MatrixParameter> m_MatrixParams{kMemShader};
    dynamic_array<TextureParameter> m_TextureParams{kMemShader};
    dynamic_array<BufferBinding> m_BufferParams{kMemShader};
    dynamic_array<ConstantBuffer> m_ConstantBuffers{kMemShader};
    dynamic_array<BufferBinding> m_ConstantBufferBindings{kMemShader};
    dynamic_array<UAVParameter> m_UAVParams{kMemShader};

    // Memory only: the code of a variant read from a blob, and the keyword set the keyword indices
    // stand for.
    dynamic_array<uint8_t> m_Code{kMemDynamicArray};
    ShaderKeywordSet m_KeywordSet;

    // The appends of the blob reader and the writer tool: each copies the name and leaves the name
    // index -1. Vectors and matrices go into the last constant buffer when there is one.
    void AddVectorParam(const char* name, int32_t index, int32_t arraySize, int32_t type, int32_t dimension);
    void AddMatrixParam(const char* name, int32_t index, int32_t arraySize, int32_t type, int32_t rowCount);
    void AddTextureParam(const char* name, int32_t index, int32_t samplerIndex, int32_t dimension);
    void AddUAVParam(const char* name, int32_t index, int32_t originalIndex);
    void AddConstantBuffer(const char* name, int32_t size);
    void AddConstantBufferBinding(const char* name, int32_t index);
    void AddBufferParam(const char* name, int32_t index);
    // Empties the keyword indices and the set, then sets each name's keyword (registering new ones;
    // a name that gets no keyword index sets nothing).
    void SetKeywordNames(const dynamic_array<InlineString>& names);

    // The run-time variant of this sub-program on the current device (ShaderProgramVariants.cpp):
    // a new variant the caller owns, its parameters registered (their names joining usedNames) and
    // made ready, or null when the device's tier or program types exclude it or its parameters
    // exceed what the device or the prepared form can take (with a warning). A blob-backed
    // sub-program is read from the shader's program data.
    ShaderSubProgram* CreateProgramVariant(ShaderPropertyNameSet* usedNames, const ShaderVariantSource& shader) const;

    static const char* GetTypeName() { return "SerializedSubProgram"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// The variants of one stage, in stored order.
struct SerializedProgram
{
    dynamic_array<SerializedSubProgram> m_SubPrograms{kMemShader};

    // The variant set of stage slot `stage` (1 to 5) with the pass state's program id, holding one
    // reference for the caller: one variant per sub-program that gives one, the first of them with
    // its device program made at once (an unsupported one is dropped and its keywords remembered).
    ShaderProgram* CreateVariantSet(int stage, int32_t gpuProgramID, ShaderPropertyNameSet* usedNames,
                                    const ShaderVariantSource& shader) const;

    static const char* GetTypeName() { return "SerializedProgram"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// ---- Passes and render state ----

// Tag ids by key id in memory (ShaderTags.h); a map of tag texts in files.
struct SerializedTagMap
{
    typedef std::map<int32_t, int32_t, std::less<int32_t>, StlAllocator<std::pair<const int32_t, int32_t>, kMemShader>>
        TagIDMap;
    TagIDMap tags;

    static const char* GetTypeName() { return "SerializedTagMap"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// A render-state value: the constant val, or, when name is set, the property whose value replaces it.
struct SerializedShaderFloatValue
{
    SerializedShaderFloatValue() = default;
    explicit SerializedShaderFloatValue(float value) : val(value) {}

    float val = 0.0f;
    FastPropertyName name;

    static const char* GetTypeName() { return "SerializedShaderFloatValue"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct SerializedShaderVectorValue
{
    SerializedShaderFloatValue x;
    SerializedShaderFloatValue y;
    SerializedShaderFloatValue z;
    SerializedShaderFloatValue w;
    FastPropertyName name;

    static const char* GetTypeName() { return "SerializedShaderVectorValue"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// The blend state of one render target; codes as the device reads them.
struct SerializedShaderRTBlendState
{
    SerializedShaderFloatValue srcBlend{1.0f};
    SerializedShaderFloatValue destBlend{0.0f};
    SerializedShaderFloatValue srcBlendAlpha{1.0f};
    SerializedShaderFloatValue destBlendAlpha{0.0f};
    SerializedShaderFloatValue blendOp{0.0f};
    SerializedShaderFloatValue blendOpAlpha{0.0f};
    SerializedShaderFloatValue colMask{15.0f};

    static const char* GetTypeName() { return "SerializedShaderRTBlendState"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct SerializedStencilOp
{
    SerializedShaderFloatValue pass;
    SerializedShaderFloatValue fail;
    SerializedShaderFloatValue zFail;
    SerializedShaderFloatValue comp;

    static const char* GetTypeName() { return "SerializedStencilOp"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// The render state of a normal pass, with its name, tags and lighting flag (type-tree version 2;
// the checked reader converts version 1, which holds one blend state at state level).
struct SerializedShaderState
{
    enum { kRenderTargetCount = 8 };

    InlineString m_Name{kMemShader};
    SerializedShaderRTBlendState rtBlend[kRenderTargetCount];
    // False: rtBlend[0] applies to every target.
    bool rtSeparateBlend = false;
    SerializedShaderFloatValue zTest;
    SerializedShaderFloatValue zWrite;
    SerializedShaderFloatValue culling;
    SerializedShaderFloatValue offsetFactor;
    SerializedShaderFloatValue offsetUnits;
    SerializedShaderFloatValue alphaToMask;
    SerializedStencilOp stencilOp;
    SerializedStencilOp stencilOpFront;
    SerializedStencilOp stencilOpBack;
    SerializedShaderFloatValue stencilReadMask;
    SerializedShaderFloatValue stencilWriteMask;
    SerializedShaderFloatValue stencilRef;
    SerializedShaderFloatValue fogStart;
    SerializedShaderFloatValue fogEnd;
    SerializedShaderFloatValue fogDensity;
    SerializedShaderVectorValue fogColor;
    // Every streamed read sets these three; a checked read of data without them keeps 0.
    int32_t fogMode = 0;
    int32_t gpuProgramID = 0;
    SerializedTagMap m_Tags;
    int32_t m_LOD = 0;
    bool lighting = false;

    static const char* GetTypeName() { return "SerializedShaderState"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// One pass: a normal pass (state and programs), a use-pass (m_UseName) or a grab pass (m_Name,
// m_TextureName, m_Tags).
struct SerializedPass
{
    SerializedNameIndexMap m_NameIndices;
    int32_t m_Type = kSerializedPassNormal;
    SerializedShaderState m_State;
    // Bit s: stage slot s holds programs.
    uint32_t m_ProgramMask = 0;
    // By stage slot; slot 0 is never stored.
    SerializedProgram m_Programs[kSerializedStageSlotCount];
    bool m_HasInstancingVariant = false;
    InlineString m_UseName{kMemShader};
    InlineString m_Name{kMemShader};
    InlineString m_TextureName{kMemShader};
    SerializedTagMap m_Tags;

    // The name table from the names of the sub-programs' parameters and keywords, with every name
    // index and keyword index set to it; the writer runs it before writing.
    void BuildNameIndices();
    // Names and keyword sets back from the name table; every reader runs it after reading. Indices
    // without a name leave the name as it was (a keyword index is skipped).
    void ResolveNameIndices();

    static const char* GetTypeName() { return "SerializedPass"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// The index of name in the table, adding it with the next free index when missing.
int32_t NameIndexOf(SerializedNameIndexMap& table, const char* name);

// ---- The shader level ----

struct SerializedTextureProperty
{
    InlineString m_DefaultName{kMemShader};
    int32_t m_TexDim = 1;

    static const char* GetTypeName() { return "SerializedTextureProperty"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct SerializedProperty
{
    InlineString m_Name{kMemShader};
    InlineString m_Description{kMemShader};
    dynamic_array<InlineString> m_Attributes{kMemShader};
    int32_t m_Type = kSerializedPropertyColor;
    uint32_t m_Flags = 0;
    float m_DefValue[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    SerializedTextureProperty m_DefTexture;

    static const char* GetTypeName() { return "SerializedProperty"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct SerializedProperties
{
    dynamic_array<SerializedProperty> m_Props{kMemShader};

    // Each appends one property; the attributes set their flag bits (matched ignoring ASCII case) or
    // are kept, as written, in m_Attributes. Kinds 0 to 3 get an empty default texture of
    // dimension 1, a texture all four default values 0.
    void AddColorProperty(const char* name, const char* description, const dynamic_array<InlineString>& attributes,
                          float r, float g, float b, float a);
    void AddVectorProperty(const char* name, const char* description, const dynamic_array<InlineString>& attributes,
                           float x, float y, float z, float w);
    void AddFloatProperty(const char* name, const char* description, const dynamic_array<InlineString>& attributes,
                          float value);
    void AddRangeProperty(const char* name, const char* description, const dynamic_array<InlineString>& attributes,
                          float value, float minimum, float maximum);
    void AddTextureProperty(const char* name, const char* description, const dynamic_array<InlineString>& attributes,
                            const char* defaultTexture, int32_t dimension);

    static const char* GetTypeName() { return "SerializedProperties"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct SerializedSubShader
{
    dynamic_array<SerializedPass> m_Passes{kMemShader};
    SerializedTagMap m_Tags;
    int32_t m_LOD = 0;

    static const char* GetTypeName() { return "SerializedSubShader"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct SerializedShaderDependency
{
    InlineString from{kMemShader};
    InlineString to{kMemShader};

    static const char* GetTypeName() { return "SerializedShaderDependency"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct SerializedShader
{
    SerializedProperties m_PropInfo;
    dynamic_array<SerializedSubShader> m_SubShaders{kMemShader};
    InlineString m_Name{kMemShader};
    InlineString m_CustomEditorName{kMemShader};
    InlineString m_FallbackName{kMemShader};
    dynamic_array<SerializedShaderDependency> m_Dependencies{kMemShader};
    bool m_DisableNoSubshadersMessage = false;

    static const char* GetTypeName() { return "SerializedShader"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
