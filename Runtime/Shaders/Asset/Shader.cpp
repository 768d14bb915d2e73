#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Asset/ShaderVariantCollection.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Compression/Compression.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/SceneManager/Resources/BuiltinResources.h"
#include "Runtime/SceneManager/Settings/GraphicsSettings.h"
#include "Runtime/Shaders/Asset/CGProgram.h"
#include "Runtime/Shaders/Asset/ComputeShader.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/ParsedShader.h"
#include "Runtime/Shaders/Asset/ScriptMapper.h"
#include "Runtime/Shaders/Asset/ShaderConversion.h"
#include "Runtime/Shaders/Asset/ShaderMessages.h"
#include "Runtime/Shaders/Asset/ShaderWarmup.h"
#include "Runtime/Shaders/MaterialShaderRelease.h"
#include "Runtime/Shaders/Serialized/SerializedShader.h"
#include "Runtime/Shaders/Serialized/ShaderProgramData.h"

#include <cstring>

namespace
{
// Written on the main thread only.
constinit Shader* g_ErrorShader = nullptr;
constinit ParsedShader* g_ErrorParsedForm = nullptr;
constinit Shader* g_ClearShader = nullptr;
// The error shader stands in wherever a material has no shader, so built-in resources that cannot
// give it would be asked (and the miss logged) several times a frame: the miss stands for as long
// as the table it came from.
constinit bool g_ErrorShaderMissing = false;
constinit uint32_t g_ErrorShaderMissingTable = 0;

Shader* LoadBuiltinShader(const char* name)
{
    BuiltinResourceManager* resources = GetBuiltinResourceManager();
    Object* object = resources != nullptr ? resources->GetResource(&g_ShaderClassRecord, name) : nullptr;
    return static_cast<Shader*>(object);
}

// "compressedBlob": a list of bytes whose padding belongs to the list itself (the align flag sits on
// its "Array").
struct CompressedShaderBlob
{
    dynamic_array<uint8_t> bytes{kMemTempAlloc};
};

// One transfer's view of the compiled programs of every platform; only the running device's part
// outlives it, in the shader's program data.
struct ShaderPlatformLists
{
    dynamic_array<uint32_t> platforms{kMemTempAlloc};
    dynamic_array<uint32_t> offsets{kMemTempAlloc};
    dynamic_array<uint32_t> compressedLengths{kMemTempAlloc};
    dynamic_array<uint32_t> decompressedLengths{kMemTempAlloc};
    CompressedShaderBlob compressedBlob;
};

void DecompressRunningPlatformPart(const ShaderPlatformLists& lists, dynamic_array<uint8_t>& programData)
{
    if (lists.platforms.empty())
        return;
    Decompressor* decompressor = MakeDecompressorForType(kCompressionLZ4HC, kMemTempAlloc);
    const uint32_t part = FindShaderPlatformIndex(lists.platforms, GetShaderReadingDeviceType());
    // Lists of unequal length: a part one of them lacks is missing.
    if (part < lists.decompressedLengths.size() && part < lists.offsets.size() &&
        part < lists.compressedLengths.size())
        DecompressShaderPlatformData(decompressor, lists.compressedBlob.bytes, programData,
                                     lists.decompressedLengths[part], lists.compressedLengths[part],
                                     lists.offsets[part]);
    ZANTH_DELETE(decompressor, kMemTempAlloc);
}
} // namespace

template<>
struct SerializeTraits<CompressedShaderBlob>
{
    static const char* GetTypeName() { return "vector"; }
    static constexpr bool kIsBasicType = false;
    // Array traits: this file holds no array of the type, but one would read them.
    [[maybe_unused]] static constexpr bool kIsBlockCopyable = false;
    [[maybe_unused]] static constexpr uint32_t kMinimumStoredSize = 4;

    template<class TransferFunction>
    static void Transfer(CompressedShaderBlob& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data.bytes);
        transfer.Align();
    }
};

Shader::Shader(MemoryLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_ParsedForm(nullptr), m_ShadowCasterPass(nullptr), m_ShadowCasterPassIndex(0),
      m_ProgramData(kMemDynamicArray), m_Dependencies(kMemShader), m_ShaderIsBaked(false), m_NeedsParsing(false),
      m_Parsing(false), m_StoredForm(nullptr)
{
    if (g_ErrorParsedForm == nullptr)
        ResetGlobalMaximumLOD();
    m_ParsedForm = g_ErrorParsedForm;
    m_StoredForm = ZANTH_NEW(SerializedShader, kMemShader)();
    // A shader made on the loading thread touches no parsed form.
    if (mode != kCreateUnregistered && m_ParsedForm != nullptr)
        ResolveAfterParse();
}

Shader::~Shader()
{
    if (g_ErrorShader == this)
        g_ErrorShader = nullptr;
    if (g_ClearShader == this)
        g_ClearShader = nullptr;
    ReleaseParsedForm();
    ReleaseStoredForm();
}

const ClassRecord* Shader::GetClassRecord() const
{
    return &g_ShaderClassRecord;
}

void Shader::InstallClassHooks()
{
    InstallCoreClassHooks(g_ShaderClassRecord, CoreClassHooks{&ObjectFactory<Shader>, nullptr, nullptr, nullptr});
}

void Shader::PrepareForDestruction()
{
    ReleaseParsedForm();
    ReleaseStoredForm();
    ReleaseShaderFromMaterials(this);
}

void Shader::AfterLoadThreaded()
{
    if (m_ParsedForm == g_ErrorParsedForm)
    {
        m_ParsedForm = nullptr;
        m_ShadowCasterPass = nullptr;
        m_ShadowCasterPassIndex = 0;
        m_NeedsParsing = true;
    }
}

void Shader::AfterLoad(int32_t mode)
{
    (void)mode;
    ParseIfNeeded();
}

void Shader::ParseIfNeeded()
{
    if (m_Parsing || (!m_NeedsParsing && m_ParsedForm != nullptr))
        return;
    CreateParsedForm();
    if (m_ParsedForm != nullptr)
        ResolveAfterParse();
    else
    {
        m_ShadowCasterPass = nullptr;
        m_ShadowCasterPassIndex = 0;
    }
}

void Shader::CreateParsedForm()
{
    m_NeedsParsing = false;
    ReleaseParsedForm();
    if (m_StoredForm != nullptr && !m_StoredForm->m_Name.empty())
        m_ShaderName.assign(m_StoredForm->m_Name.c_str(), m_StoredForm->m_Name.size());
    m_Parsing = true;
    ParsedShader* parsed =
        m_StoredForm != nullptr ? ::CreateParsedShader(*m_StoredForm, m_Dependencies, m_ShaderIsBaked, this) : nullptr;
    m_Parsing = false;
    ReleaseStoredForm();
    m_ProgramData.free_memory();
    m_ShadowCasterPass = nullptr;
    m_ShadowCasterPassIndex = 0;
    if (parsed == nullptr)
    {
        PrintShaderSupportMessage(false, kSettingToDefaultShaderMessage, GetName());
        parsed = g_ErrorParsedForm;
    }
    m_ParsedForm = parsed;
}

void Shader::ReleaseParsedForm()
{
    if (m_ParsedForm != nullptr && m_ParsedForm != g_ErrorParsedForm)
    {
        ForgetLastSetPassOfShader(GetInstanceID());
        DestroyParsedShader(m_ParsedForm);
    }
    m_ParsedForm = nullptr;
    m_ShadowCasterPass = nullptr;
    m_ShadowCasterPassIndex = 0;
}

void Shader::ResolveAfterParse()
{
    m_ParsedForm->ResolveActiveSubShader(this);
    FindShaderWideShadowCaster();
}

void Shader::FindShaderWideShadowCaster()
{
    m_ShadowCasterPass = nullptr;
    m_ShadowCasterPassIndex = 0;
    if (m_ParsedForm == nullptr)
        return;
    for (const SubShader* subShader : m_ParsedForm->subShaders)
    {
        const int index = subShader->FindShadowCasterPass();
        if (index >= 0)
        {
            m_ShadowCasterPass = subShader->passes[index];
            m_ShadowCasterPassIndex = index;
            return;
        }
    }
}

bool Shader::IsSupported() const
{
    return m_ParsedForm != g_ErrorParsedForm;
}

bool Shader::UsesErrorParsedForm() const
{
    return m_ParsedForm == g_ErrorParsedForm;
}

int Shader::GetActiveSubShaderIndex() const
{
    return m_ParsedForm != nullptr ? m_ParsedForm->activeSubShader : 0;
}

Pass* Shader::GetShadowCasterPass(int subShaderIndex, int* outPassIndex) const
{
    if (outPassIndex != nullptr)
        *outPassIndex = 0;
    if (m_ParsedForm == nullptr || subShaderIndex < 0 || subShaderIndex >= m_ParsedForm->GetSubShaderCount())
        return nullptr;
    const SubShader& subShader = m_ParsedForm->GetSubShader(subShaderIndex);
    if (!subShader.castsShadows)
        return nullptr;
    if (subShader.shadowCasterPass >= 0 && subShader.shadowCasterPass < subShader.passCount)
    {
        if (outPassIndex != nullptr)
            *outPassIndex = subShader.shadowCasterPass;
        return subShader.passes[subShader.shadowCasterPass];
    }
    if (outPassIndex != nullptr)
        *outPassIndex = m_ShadowCasterPassIndex;
    return m_ShadowCasterPass;
}

int Shader::FindSubShaderWithTag(int32_t tagKey, int32_t tagValue) const
{
    if (m_ParsedForm == nullptr)
        return -1;
    for (int index = 0; index < m_ParsedForm->GetSubShaderCount(); ++index)
    {
        if (m_ParsedForm->GetSubShader(index).tags.Find(tagKey) == tagValue)
            return index;
    }
    return -1;
}

int Shader::FindPassWithTagValue(int32_t tagKey, int32_t tagValue) const
{
    const SubShader* active = m_ParsedForm != nullptr ? m_ParsedForm->GetActiveSubShader() : nullptr;
    if (active == nullptr)
        return -1;
    for (int index = 0; index < active->passCount; ++index)
    {
        if (active->passes[index]->tags.Find(tagKey) == tagValue)
            return index;
    }
    return -1;
}

Shader* Shader::GetDependency(const char* dependencyName)
{
    if (m_ParsedForm == nullptr || dependencyName == nullptr)
        return nullptr;
    const LabelledString* shaderName = m_ParsedForm->FindDependency(dependencyName);
    if (shaderName == nullptr || shaderName->empty())
        return nullptr;
    return FindReferencedShader(shaderName->c_str(), m_Dependencies, m_ShaderIsBaked);
}

ShaderPropertySheet* Shader::CreateDefaultPropertySheet(MemoryLabel label) const
{
    return m_ParsedForm != nullptr ? m_ParsedForm->CopyDefaultProperties(label) : nullptr;
}

void Shader::SetMaximumLOD(int32_t lod)
{
    if (m_ParsedForm != nullptr)
        m_ParsedForm->SetMaximumLOD(this, lod);
}

int32_t Shader::GetMaximumLOD() const
{
    return m_ParsedForm != nullptr ? m_ParsedForm->maximumLOD : -1;
}

void Shader::SetGlobalMaximumLOD(int32_t lod)
{
    if (lod == ::GetGlobalMaximumLOD())
        return;
    SetGlobalMaximumLODValue(lod);
    dynamic_array<Object*> shaders(kMemTempAlloc);
    CollectObjectsOfType(&g_ShaderClassRecord, shaders, false);
    for (Object* object : shaders)
    {
        if (ParsedShader* parsed = static_cast<Shader*>(object)->m_ParsedForm)
            parsed->ResolveActiveSubShader(nullptr);
    }
}

int32_t Shader::GetGlobalMaximumLOD()
{
    return ::GetGlobalMaximumLOD();
}

bool Shader::RemoveUnsupportedSubShaders()
{
    if (m_ParsedForm == nullptr || m_ParsedForm == g_ErrorParsedForm)
        return true;
    m_ParsedForm->SetAsideUnsupportedSubShaders();
    if (m_ShadowCasterPass != nullptr)
        FindShaderWideShadowCaster();
    return !m_ParsedForm->subShaders.empty();
}

void Shader::SwitchToErrorShader()
{
    if (m_ParsedForm == g_ErrorParsedForm)
        return;
    ReleaseParsedForm();
    m_ParsedForm = g_ErrorParsedForm;
}

Shader* GetErrorShader()
{
    if (g_ErrorShader != nullptr)
        return g_ErrorShader;
    const BuiltinResourceManager* resources = GetBuiltinResourceManager();
    if (resources == nullptr)
        return nullptr;
    if (g_ErrorShaderMissing && g_ErrorShaderMissingTable == resources->GetTableGeneration())
        return nullptr;
    g_ErrorShader = LoadBuiltinShader(kErrorShaderResourceName);
    if (g_ErrorShader != nullptr)
        g_ErrorParsedForm = g_ErrorShader->GetParsedShader();
    // Before the table is filled in every request is answered null silently: such an answer does
    // not count as a miss.
    g_ErrorShaderMissing = g_ErrorShader == nullptr && resources->AreLookupsAllowed();
    g_ErrorShaderMissingTable = resources->GetTableGeneration();
    return g_ErrorShader;
}

void LoadErrorShader()
{
    GetErrorShader();
}

Shader* GetLoadedErrorShader()
{
    return g_ErrorShader;
}

ParsedShader* GetErrorParsedShader()
{
    return g_ErrorParsedForm;
}

Shader* GetClearShader()
{
    if (g_ClearShader == nullptr)
        g_ClearShader = LoadBuiltinShader(kClearShaderResourceName);
    return g_ClearShader;
}

void CleanupErrorShader()
{
    ParsedShader* parsed = g_ErrorParsedForm;
    // The error shader's pointer goes first (it does not own the form), so that it never frees it.
    if (g_ErrorShader != nullptr && g_ErrorShader->GetParsedShader() == parsed)
        g_ErrorShader->ReleaseParsedForm();
    g_ErrorParsedForm = nullptr;
    DestroyParsedShader(parsed);
    RearmGlobalMaximumLOD();
}

void Shader::SetName(const char* name)
{
    m_ShaderName = name != nullptr ? name : "";
}

void Shader::ReleaseStoredForm()
{
    ZANTH_DELETE(m_StoredForm, kMemShader);
    m_StoredForm = nullptr;
}

bool Shader::GetSubProgramBlob(uint32_t index, const uint8_t** start, uint32_t* length) const
{
    return FindSubProgramBlob(m_ProgramData, index, start, length);
}

template<class TransferFunction>
void Shader::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    // A shader read again after parsing gets a new stored form.
    if (m_StoredForm == nullptr)
        m_StoredForm = ZANTH_NEW(SerializedShader, kMemShader)();
    transfer.Transfer(*m_StoredForm, "m_ParsedForm");

    // The writer never reproduces the compiled programs: a shader keeps only its own device's part.
    ShaderPlatformLists lists;
    transfer.Transfer(lists.platforms, "platforms");
    transfer.Transfer(lists.offsets, "offsets");
    transfer.Transfer(lists.compressedLengths, "compressedLengths");
    transfer.Transfer(lists.decompressedLengths, "decompressedLengths");
    transfer.Transfer(lists.compressedBlob, "compressedBlob");
    if constexpr (TransferFunction::kIsReading)
        DecompressRunningPlatformPart(lists, m_ProgramData);

    transfer.Transfer(m_Dependencies, "m_Dependencies");
    if constexpr (TransferFunction::kIsWriting)
    {
        // What a writer stores is complete by construction.
        bool baked = true;
        transfer.Transfer(baked, "m_ShaderIsBaked");
    }
    else
        transfer.Transfer(m_ShaderIsBaked, "m_ShaderIsBaked");
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(Shader);

void Shader::SerializeRemap(PPtrRemapper& transfer)
{
    transfer.Transfer(m_Dependencies, "m_Dependencies");
}

void InstallShaderAssetClassHooks()
{
    Shader::InstallClassHooks();
    CGProgram::InstallClassHooks();
    ScriptMapper::InstallClassHooks();
    Material::InstallClassHooks();
    ComputeShader::InstallClassHooks();
    ShaderVariantCollection::InstallClassHooks();
    SetPreloadedShaderWarmupFunction(&WarmUpShaderVariantCollections);
}
