#include "Runtime/Shaders/Asset/Material.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/Threaded/GfxDisplayList.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"
#include "Runtime/Shaders/Asset/ParsedShader.h"
#include "Runtime/Shaders/Asset/ScriptMapper.h"
#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Shaders/MaterialShaderRelease.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Runtime/Utilities/Crc32.h"
#include "Runtime/Utilities/MurmurHash.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <type_traits>

namespace
{
// The messages of materials, together.
constexpr const char* kPassIndexOutOfRangeMessage = "Trying to access pass %d, but material '%s' has only %d passes.";
constexpr const char* kPassIndexWithoutShaderMessage = "Trying to access pass %d, but material '%s' has no shader.";
constexpr const char* kFindPassWithoutShaderMessage = "Trying to find pass %s, but material '%s' has no shader.";
constexpr const char* kInstantiateInEditModeMessage =
    "Instantiating material due to calling renderer.material during edit mode. This will leak materials into the "
    "scene. You most likely want to use renderer.sharedMaterial instead.";
constexpr const char* kStencilWriteShaderName = "Hidden/Internal-StencilWrite";
constexpr const char* kStandardShaderName = "Standard";
constexpr const char* kInstanceSuffix = " (Instance)";
constexpr uint32_t kBuiltinMaterialHideFlags = 61;
// What the sheet of a built material costs beyond the sheet itself.
constexpr uint32_t kBuiltSheetOverhead = 96;

// The built-in materials; forgotten, not destroyed, at class cleanup.
Material* g_DefaultMaterial = nullptr;
Material* g_StencilWriteMaterial = nullptr;
Material* g_StandardMaterial = nullptr;
// The seed of both state hashes, as the property sheets hash.
constexpr uint32_t kStateHashSeed = 0x9747b28c;

void LogMaterialError(const char* message, int32_t instanceID)
{
    EmitLogMessage(message, 0, "", 0, kLogModeError, instanceID, 0, 0);
}

Shader* ResolveMaterialShader(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = Object::FindByInstanceID(instanceID);
    return object != nullptr && object->IsDerivedFrom(g_ShaderClassRecord) ? static_cast<Shader*>(object) : nullptr;
}

Texture* ResolveMaterialTexture(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = Object::FindByInstanceID(instanceID);
    return object != nullptr && object->IsDerivedFrom(g_TextureClassRecord) ? static_cast<Texture*>(object) : nullptr;
}

// The error shader; loaded when asked and not loaded yet.
Shader* FindErrorShader(bool load)
{
    return load ? GetErrorShader() : GetLoadedErrorShader();
}

const ParsedShader* FindParsedForm(const Shader* shader)
{
    return shader != nullptr ? shader->GetParsedShader() : nullptr;
}

// The sub-shader a material draws with.
const SubShader* FindActiveSubShader(const Shader* shader)
{
    const ParsedShader* parsed = FindParsedForm(shader);
    return parsed != nullptr ? parsed->GetActiveSubShader() : nullptr;
}

// The value of a property the render state reads: the material's, else the global one.
uint32_t StateValueWord(const ShaderPropertySheet& local, const ShaderPropertySheet* global, int32_t name)
{
    for (const ShaderPropertySheet* sheet : {&local, global})
    {
        if (sheet == nullptr)
            continue;
        for (ShaderPropertyKind kind : {kShaderPropertyFloat, kShaderPropertyVector})
        {
            const int index = sheet->Find(kind, name);
            if (index >= 0)
            {
                uint32_t word;
                memcpy(&word, sheet->GetValueAddress(index), sizeof(word));
                return word;
            }
        }
    }
    return 0;
}

int32_t ScaleOffsetIndex(const ShaderPropertySheet& sheet, int32_t textureName)
{
    FastPropertyName texture;
    texture.index = textureName;
    char companion[256];
    const int written = snprintf(companion, sizeof(companion), "%s_ST", texture.GetName());
    if (written < 0 || written >= int(sizeof(companion)))
        return -1;
    return sheet.Find(kShaderPropertyVector, PropertyNameToIndex(companion));
}

Material* NewMaterialFromCode()
{
    Object* object = Object::CreateByFactory(&g_MaterialClassRecord, 0, kMemBaseObject, kCreateAndRegister);
    if (object == nullptr)
        return nullptr;
    object->ResetToDefaults();
    object->AfterLoad(kAfterLoadCreatedByCode);
    return static_cast<Material*>(object);
}

// Override tags by name, ordered byte-wise, for the stored form. An insert of a present name keeps
// the value there.
struct StringTagMap
{
    typedef InlineString key_type;
    typedef InlineString mapped_type;
    typedef std::pair<InlineString, InlineString> value_type;

    dynamic_array<value_type> entries{kMemTempAlloc};

    size_t size() const { return entries.size(); }
    void clear() { entries.clear(); }
    value_type* begin() { return entries.begin(); }
    value_type* end() { return entries.end(); }
    void insert(const value_type& element)
    {
        size_t position = 0;
        while (position < entries.size() && strcmp(entries[position].first.c_str(), element.first.c_str()) < 0)
            ++position;
        if (position < entries.size() && strcmp(entries[position].first.c_str(), element.first.c_str()) == 0)
            return;
        entries.insert(entries.begin() + position, element);
    }
};

// Process-wide clone of class 185, installed by the procedural materials.
ProceduralMaterialCloneFunction g_ProceduralMaterialClone = nullptr;
} // namespace

template<>
struct SerializeTraits<StringTagMap> : SavedMapSerializeTraits<StringTagMap>
{
};

void SetProceduralMaterialCloneFunction(ProceduralMaterialCloneFunction function)
{
    g_ProceduralMaterialClone = function;
}

// ---- PassCache ----

PassCache::PassCache() : m_Passes(kMemDynamicArray), m_Records(kMemDynamicArray)
{
}

PassCache::~PassCache()
{
    Clear();
}

void PassCache::Clear()
{
    for (PassCacheRecord& record : m_Records)
    {
        for (PassCacheEntry& slot : record.slots)
        {
            if (slot.captured != nullptr)
                slot.captured->Release();
            slot = PassCacheEntry();
        }
        record = PassCacheRecord();
    }
    m_Passes.resize_uninitialized(0);
    m_Records.resize_uninitialized(0);
}

PassCacheRecord& PassCache::FindOrAddRecord(const Pass* pass)
{
    for (size_t i = 0; i < m_Passes.size(); ++i)
    {
        if (m_Passes[i] == pass)
            return m_Records[i];
    }
    m_Passes.push_back(pass);
    m_Records.push_back(PassCacheRecord());
    return m_Records.back();
}

PassCacheEntry* PassCacheRecord::FindAndTouch(const ShaderKeywordSet& key)
{
    for (int position = 0; position < 4 && (order[position] & kValidSlot) != 0; ++position)
    {
        const uint8_t named = order[position];
        PassCacheEntry& slot = slots[named & 0x7F];
        // All words at once, without a branch per word: a hit compares every word anyway.
        uint32_t differs = 0;
        for (size_t i = 0; i < sizeof(key.words) / sizeof(key.words[0]); ++i)
            differs |= slot.key.words[i] ^ key.words[i];
        if (differs != 0)
            continue;
        for (int i = position; i > 0; --i)
            order[i] = order[i - 1];
        order[0] = named;
        return &slot;
    }
    return nullptr;
}

void PassCacheRecord::Store(const ShaderKeywordSet& key, ShaderSubProgram* const output[6], GfxDisplayList* recording)
{
    const uint8_t index = order[3] & 0x7F;
    PassCacheEntry& slot = slots[index];
    if (slot.captured != nullptr)
        slot.captured->Release();
    slot.captured = recording;
    slot.key = key;
    memcpy(slot.output, output, sizeof(slot.output));
    order[3] = order[2];
    order[2] = order[1];
    order[1] = order[0];
    order[0] = uint8_t(index | kValidSlot);
}

// ---- SharedMaterialData ----

const uint32_t* SharedMaterialData::ApplyPass(ShaderPassContext& context, Shader* shader, Pass& pass, int passIndex,
                                              bool useCache, void* extra, ShaderSubProgram** output)
{
    if (!useCache || context.graphicsJobs != 0)
    {
        ShaderSubProgram* selected[kPassStageSlotCount] = {};
        const uint32_t* channels =
            Pass::ApplyPass(pass, stateHash, &properties, context, shader, passIndex, extra, selected);
        if (output != nullptr)
            memcpy(output, selected, sizeof(selected));
        return channels;
    }

    PassCacheRecord& record = passCache.FindOrAddRecord(&pass);
    if (PassCacheEntry* hit = record.FindAndTouch(context.globalKeywords))
    {
        hit->captured->Call(&context.globalProperties);
        if (output != nullptr)
            memcpy(output, hit->output, sizeof(hit->output));
        return hit->output[1] != nullptr ? hit->output[1]->GetChannelMaskAddress() : nullptr;
    }

    // Grab passes fill their texture at every application, and states that follow every draw
    // cannot be frozen: neither is recorded.
    ShaderSubProgram* selected[kPassStageSlotCount] = {};
    GfxDevice* device = GetGfxDevice();
    const bool capturing =
        pass.kind != kPassKindGrab && pass.state.perDrawStates == 0 && device != nullptr && device->BeginRecording();
    const uint32_t* channels = Pass::ApplyPass(pass, stateHash, &properties, context, shader, passIndex, extra, selected);
    if (output != nullptr)
        memcpy(output, selected, sizeof(selected));
    if (capturing)
    {
        GfxDisplayList* recording = nullptr;
        if (device->EndRecording(&recording, &context.globalProperties) && recording != nullptr)
            record.Store(context.globalKeywords, selected, recording);
    }
    return channels;
}

const uint32_t* SharedMaterialData::ApplyPassWithMaterialKeywords(ShaderPassContext& context, Shader* shader,
                                                                  Pass& pass, int passIndex, bool useCache,
                                                                  void* extra, ShaderSubProgram** output)
{
    const ShaderKeywordSet saved = context.globalKeywords;
    for (size_t i = 0; i < sizeof(saved.words) / sizeof(saved.words[0]); ++i)
        context.globalKeywords.words[i] |= keywords.words[i];
    const uint32_t* channels = ApplyPass(context, shader, pass, passIndex, useCache, extra, output);
    context.globalKeywords = saved;
    return channels;
}

SharedMaterialData::SharedMaterialData()
    : m_RefCount(1), shader(nullptr), properties(kMemMaterial), shadowCasterHash(0), stateHash(0), flags(0),
      builderInstanceID(0), tagMap(kMemMaterial)
{
}

SharedMaterialData::SharedMaterialData(const SharedMaterialData& source)
    : m_RefCount(1), shader(source.shader), properties(kMemMaterial, source.properties), keywords(source.keywords),
      shadowCasterHash(source.shadowCasterHash), stateHash(source.stateHash),
      flags(uint8_t(source.flags & (kPropertiesBuilt | kStateHashesDirty))),
      builderInstanceID(source.builderInstanceID), tagMap(source.tagMap, kMemMaterial)
{
}

SharedMaterialData::~SharedMaterialData()
{
    passCache.Clear();
}

SharedMaterialData* SharedMaterialData::Create()
{
    void* storage =
        AllocateOrEndProcess(sizeof(SharedMaterialData), alignof(SharedMaterialData), kMemMaterial, __FILE__, __LINE__);
    return new (storage) SharedMaterialData();
}

SharedMaterialData* SharedMaterialData::Copy(const SharedMaterialData& source)
{
    void* storage =
        AllocateOrEndProcess(sizeof(SharedMaterialData), alignof(SharedMaterialData), kMemMaterial, __FILE__, __LINE__);
    return new (storage) SharedMaterialData(source);
}

void SharedMaterialData::Destroy()
{
    this->~SharedMaterialData();
    FreeWithLabel(this, kMemMaterial);
}

int32_t SharedMaterialData::FindOverrideTag(int32_t tag) const
{
    size_t low = 0;
    size_t high = tagMap.size();
    while (low < high)
    {
        const size_t middle = (low + high) / 2;
        if (tagMap[middle].tag < tag)
            low = middle + 1;
        else
            high = middle;
    }
    return low < tagMap.size() && tagMap[low].tag == tag ? tagMap[low].value : -1;
}

void SharedMaterialData::SetOverrideTag(int32_t tag, int32_t value)
{
    size_t position = 0;
    while (position < tagMap.size() && tagMap[position].tag < tag)
        ++position;
    const bool present = position < tagMap.size() && tagMap[position].tag == tag;
    if (value < 0)
    {
        if (present)
            tagMap.erase(tagMap.begin() + position);
        return;
    }
    if (present)
        tagMap[position].value = value;
    else
        tagMap.insert(tagMap.begin() + position, MaterialTag{tag, value});
}

// ---- Material: object life ----

Material::Material(MemoryLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_CustomRenderQueue(-1), m_InstanceOwnerID(0), m_ShaderKeywords(kMemMaterial),
      m_LightmapFlags(5), m_SharedMaterialData(nullptr)
{
}

Material::~Material()
{
    if (m_SharedMaterialData != nullptr)
        m_SharedMaterialData->Release();
}

const ClassRecord* Material::GetClassRecord() const
{
    return &g_MaterialClassRecord;
}

void Material::InstallClassHooks()
{
    InstallCoreClassHooks(g_MaterialClassRecord,
                          CoreClassHooks{&ObjectFactory<Material>, &RegisterDefaultMaterialCallback, nullptr,
                                         &ClearBuiltinMaterialCaches});
}

void Material::PrepareForDestruction()
{
    if (m_SharedMaterialData == nullptr)
        return;
    // Other holders see the flag and rebuild on their next use.
    m_SharedMaterialData->SetPropertiesBuilt(false);
    ReleaseSharedMaterialData();
}

void Material::AfterLoad(int32_t mode)
{
    (void)mode;
    CreateSharedDataIfNeeded();
    UnshareMaterialData();
    ParseKeywordText();
    m_SharedMaterialData->properties.Clear(true);
    m_SharedMaterialData->InvalidatePassCache();
    m_SharedMaterialData->SetPropertiesBuilt(false);
    BuildProperties();
}

void Material::ResetToDefaults()
{
    CreateSharedDataIfNeeded();
    UnshareMaterialData();
    m_SharedMaterialData->properties.Clear(true);
    m_SharedMaterialData->InvalidatePassCache();
    m_SharedMaterialData->SetPropertiesBuilt(false);
    m_SavedProperties.Clear();
    m_SharedMaterialData->shader = GetShader();
    if (GetShaderOrErrorShader() != nullptr)
        ApplyShaderChange();
}

uint32_t Material::GetDataMemorySize() const
{
    if (m_SharedMaterialData == nullptr || !m_SharedMaterialData->ArePropertiesBuilt())
        return 0;
    return m_SharedMaterialData->properties.GetMemorySize() + kBuiltSheetOverhead;
}

void Material::CreateSharedDataIfNeeded()
{
    if (m_SharedMaterialData == nullptr)
        m_SharedMaterialData = SharedMaterialData::Create();
}

// ---- Stored form ----

template<class TransferFunction>
void Material::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(6);
    if constexpr (TransferFunction::kIsWriting)
    {
        // A material never built is stored with its shader's full property set.
        Shader* shader = GetShader();
        const ParsedShader* parsed = FindParsedForm(shader);
        if ((m_SharedMaterialData == nullptr || !m_SharedMaterialData->ArePropertiesBuilt()) && parsed != nullptr &&
            parsed->defaultProperties != nullptr)
            AddMissingSavedPropertiesFromSheet(m_SavedProperties, *parsed->defaultProperties);
    }
    // The name holds no reference: the remap starts after it.
    if constexpr (!std::is_same_v<TransferFunction, PPtrRemapper>)
        NamedObject::Transfer(transfer);
    transfer.Transfer(m_Shader, "m_Shader");
    transfer.Transfer(m_ShaderKeywords, "m_ShaderKeywords");
    transfer.Transfer(m_LightmapFlags, "m_LightmapFlags");
    transfer.Transfer(m_CustomRenderQueue, "m_CustomRenderQueue");

    if constexpr (TransferFunction::kIsWriting || TransferFunction::kGeneratesTypeTree)
    {
        StringTagMap tags;
        if (m_SharedMaterialData != nullptr)
        {
            for (const MaterialTag& tag : m_SharedMaterialData->GetTagMap())
                tags.insert(StringTagMap::value_type(ShaderTagIDToName(tag.tag), ShaderTagIDToName(tag.value)));
        }
        transfer.Transfer(tags, "stringTagMap");
    }
    else if constexpr (TransferFunction::kIsReading)
    {
        // A reader that finds no tags clears the overrides all the same.
        StringTagMap tags;
        transfer.Transfer(tags, "stringTagMap");
        CreateSharedDataIfNeeded();
        UnshareMaterialData();
        m_SharedMaterialData->ClearTags();
        for (const StringTagMap::value_type& tag : tags)
            m_SharedMaterialData->SetOverrideTag(ShaderTagNameToID(tag.first.c_str()),
                                                 ShaderTagNameToID(tag.second.c_str()));
    }

    if constexpr (TransferFunction::kIsReading)
        m_SavedProperties.Clear();
    transfer.Transfer(m_SavedProperties, "m_SavedProperties");
}

IMPLEMENT_OBJECT_SERIALIZE(Material);

void Material::SerializeRemap(PPtrRemapper& transfer)
{
    Transfer(transfer);
}

// ---- Shared data ----

SharedMaterialData* Material::AcquireAfterBuilding()
{
    CreateSharedDataIfNeeded();
    EnsurePropertiesBuilt();
    if (m_SharedMaterialData->AreStateHashesDirty())
        UpdateStateHashes();
    m_SharedMaterialData->AddRef();
    return m_SharedMaterialData;
}

SharedMaterialData* Material::TryAcquireBuiltSharedData()
{
    SharedMaterialData* data = GetBuiltSharedData();
    if (data != nullptr)
        data->AddRef();
    return data;
}

void Material::UnshareMaterialData()
{
    if (m_SharedMaterialData == nullptr || m_SharedMaterialData->GetRefCount() == 1)
        return;
    SharedMaterialData* copy = SharedMaterialData::Copy(*m_SharedMaterialData);
    m_SharedMaterialData->Release();
    m_SharedMaterialData = copy;
}

void Material::ReleaseSharedMaterialData()
{
    if (m_SharedMaterialData != nullptr)
        m_SharedMaterialData->Release();
    m_SharedMaterialData = nullptr;
}

const ShaderPropertySheet& Material::GetProperties()
{
    CreateSharedDataIfNeeded();
    EnsurePropertiesBuilt();
    return m_SharedMaterialData->properties;
}

// ---- Building ----

void Material::BuildProperties()
{
    Shader* shader = GetShaderOrErrorShader();
    const ParsedShader* parsed = FindParsedForm(shader);
    if (parsed == nullptr)
        return;
    CreateSharedDataIfNeeded();
    UnshareMaterialData();
    ShaderPropertySheet& sheet = m_SharedMaterialData->properties;
    if (parsed->defaultProperties != nullptr)
        sheet.CopyFrom(*parsed->defaultProperties);
    else
        sheet.Clear(true);
    AddMissingSavedPropertiesFromSheet(m_SavedProperties, sheet);
    ApplySavedPropertiesToSheet(m_SavedProperties, sheet);
    m_SharedMaterialData->SetPropertiesBuilt(true);
    m_SharedMaterialData->shader = shader;
    m_SharedMaterialData->builderInstanceID = GetInstanceID();
    UpdateStateHashes();
}

void Material::EnsurePropertiesBuilt()
{
    if (m_SharedMaterialData == nullptr || !m_SharedMaterialData->ArePropertiesBuilt() ||
        m_SharedMaterialData->shader == nullptr)
        BuildProperties();
}

void Material::UpdateStateHashes()
{
    CreateSharedDataIfNeeded();
    UnshareMaterialData();
    m_SharedMaterialData->SetStateHashesDirty(false);
    m_SharedMaterialData->shadowCasterHash = 0;
    m_SharedMaterialData->stateHash = 0;
    Shader* shader = GetShader();
    ParsedShader* parsed = shader != nullptr ? shader->GetParsedShader() : nullptr;
    if (parsed == nullptr || !m_SharedMaterialData->ArePropertiesBuilt())
        return;
    ShaderPassContext* context = GetDefaultShaderPassContext();
    const ShaderPropertySheet& local = m_SharedMaterialData->properties;
    const ShaderPropertySheet* global = context != nullptr ? &context->globalProperties : nullptr;
    int casterIndex = 0;
    const Pass* caster = shader->GetShadowCasterPass(shader->GetActiveSubShaderIndex(), &casterIndex);
    if (caster != nullptr && context != nullptr)
        m_SharedMaterialData->shadowCasterHash =
            Pass::ComputeValuesHash(*caster, m_SharedMaterialData->keywords, &local, *context);
    dynamic_array<uint32_t> words(kMemTempAlloc);
    words.reserve(parsed->stateProperties.size());
    for (int32_t name : parsed->stateProperties)
        words.push_back(StateValueWord(local, global, name));
    m_SharedMaterialData->stateHash =
        MurmurHash2A(words.data(), int(words.size() * sizeof(uint32_t)), kStateHashSeed);
    parsed->PrepareStateObjects(m_SharedMaterialData->stateHash, &local, global);
}

void Material::InvalidateStateIfPropertyUsed(int32_t name)
{
    Shader* shader = GetShader();
    if (shader == nullptr || m_SharedMaterialData == nullptr || !m_SharedMaterialData->ArePropertiesBuilt())
        return;
    UnshareMaterialData();
    m_SharedMaterialData->shader = shader;
    int casterIndex = 0;
    if (const Pass* caster = shader->GetShadowCasterPass(shader->GetActiveSubShaderIndex(), &casterIndex))
    {
        ReadWriteSpinLock::AutoReadLock lock(caster->usedNames.lock);
        if (caster->usedNames.Contains(name))
        {
            m_SharedMaterialData->SetStateHashesDirty();
            return;
        }
    }
    const ParsedShader* parsed = shader->GetParsedShader();
    if (parsed == nullptr)
        return;
    for (int32_t stateName : parsed->stateProperties)
    {
        if (stateName == name)
        {
            m_SharedMaterialData->SetStateHashesDirty();
            return;
        }
    }
}

void Material::ClearBuiltProperties()
{
    if (m_SharedMaterialData == nullptr)
        return;
    UnshareMaterialData();
    m_SharedMaterialData->properties.Clear(false);
    m_SharedMaterialData->InvalidatePassCache();
    m_SharedMaterialData->SetPropertiesBuilt(false);
}

// ---- Shader ----

void Material::SetShader(Shader* shader)
{
    m_Shader.instanceID = shader != nullptr ? shader->GetInstanceID() : 0;
    ApplyShaderChange();
}

void Material::ApplyShaderChange()
{
    m_CustomRenderQueue = -1;
    CreateSharedDataIfNeeded();
    SetOverrideTagByID(ShaderTagNameToID("RenderType"), -1);
    UnshareMaterialData();
    ParseKeywordText();
    BuildProperties();
}

Shader* Material::GetShader() const
{
    return ResolveMaterialShader(m_Shader.instanceID);
}

Shader* Material::GetShaderOrErrorShader() const
{
    Shader* shader = GetShader();
    return shader != nullptr ? shader : FindErrorShader(true);
}

// ---- Values ----

float Material::GetFloat(int32_t name)
{
    const ShaderPropertySheet& sheet = GetProperties();
    const int index = sheet.Find(kShaderPropertyFloat, name);
    return index >= 0 ? sheet.GetFloatAt(index) : 0.0f;
}

ColorRGBA Material::GetColor(int32_t name)
{
    const ShaderPropertySheet& sheet = GetProperties();
    const int index = sheet.Find(kShaderPropertyVector, name);
    if (index < 0)
        return ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f);
    float value[4];
    sheet.GetVectorAt(index, value);
    return ColorRGBA(value[0], value[1], value[2], value[3]);
}

const float* Material::GetMatrix(int32_t name)
{
    static constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const ShaderPropertySheet& sheet = GetProperties();
    const int index = sheet.Find(kShaderPropertyMatrix, name);
    return index >= 0 ? reinterpret_cast<const float*>(sheet.GetValueAddress(index)) : kIdentity;
}

bool Material::PropertySheetLookup(int32_t name)
{
    return GetProperties().HasProperty(name);
}

Texture* Material::GetTexture(int32_t name)
{
    EnsurePropertiesBuilt();
    const ZanthTexEnv* texEnv = m_SavedProperties.m_TexEnvs.Find(name);
    return texEnv != nullptr ? ResolveMaterialTexture(texEnv->m_Texture.instanceID) : nullptr;
}

void Material::GetTextureScaleAndOffset(int32_t name, float out[4])
{
    const ShaderPropertySheet& sheet = GetProperties();
    out[0] = 1.0f;
    out[1] = 1.0f;
    out[2] = 0.0f;
    out[3] = 0.0f;
    if (sheet.Find(kShaderPropertyTexture, name) >= 0)
    {
        const int scaleOffset = ScaleOffsetIndex(sheet, name);
        if (scaleOffset >= 0)
            memcpy(out, sheet.GetValueAddress(scaleOffset), 4 * sizeof(float));
        return;
    }
    if (const ZanthTexEnv* texEnv = m_SavedProperties.m_TexEnvs.Find(name))
    {
        out[0] = texEnv->m_Scale.x;
        out[1] = texEnv->m_Scale.y;
        out[2] = texEnv->m_Offset.x;
        out[3] = texEnv->m_Offset.y;
    }
}

ShaderPropertySheet& Material::PrepareSheetForWrite()
{
    CreateSharedDataIfNeeded();
    EnsurePropertiesBuilt();
    UnshareMaterialData();
    m_SharedMaterialData->InvalidatePassCache();
    return m_SharedMaterialData->properties;
}

void Material::SetFloat(int32_t name, float value)
{
    if (float* saved = m_SavedProperties.m_Floats.Find(name))
        *saved = value;
    PrepareSheetForWrite().SetFloat(name, value, 0);
    InvalidateStateIfPropertyUsed(name);
}

void Material::SetVector(int32_t name, const float value[4])
{
    if (ColorRGBA* saved = m_SavedProperties.m_Colors.Find(name))
        *saved = ColorRGBA(value[0], value[1], value[2], value[3]);
    PrepareSheetForWrite().SetVector(name, value, 0);
    InvalidateStateIfPropertyUsed(name);
}

void Material::SetColor(int32_t name, const ColorRGBA& color)
{
    const float value[4] = {color.r, color.g, color.b, color.a};
    SetVector(name, value);
}

void Material::SetColorComponent(int32_t name, int component, float value)
{
    if (component < 0 || component > 3)
        return;
    if (ColorRGBA* saved = m_SavedProperties.m_Colors.Find(name))
        (&saved->r)[component] = value;
    static constexpr float kZero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    PrepareSheetForWrite().SetVectorComponent(name, component, value, kZero, 0);
    InvalidateStateIfPropertyUsed(name);
}

void Material::SetTextureScaleOffset(int32_t name, const float scale[2], const float offset[2])
{
    if (ZanthTexEnv* saved = m_SavedProperties.m_TexEnvs.Find(name))
    {
        saved->m_Scale = Vector2f(scale[0], scale[1]);
        saved->m_Offset = Vector2f(offset[0], offset[1]);
    }
    PrepareSheetForWrite().SetTextureScaleOffset(name, scale, offset);
    InvalidateStateIfPropertyUsed(name);
}

void Material::SetTextureScaleOffsetComponent(int32_t name, int component, float value)
{
    if (component < 0 || component > 3)
        return;
    if (ZanthTexEnv* saved = m_SavedProperties.m_TexEnvs.Find(name))
    {
        float* target = component < 2 ? &saved->m_Scale.x : &saved->m_Offset.x;
        target[component & 1] = value;
    }
    PrepareSheetForWrite().SetTextureScaleOffsetComponent(name, component, value);
    InvalidateStateIfPropertyUsed(name);
}

void Material::SetTexture(int32_t name, Texture* texture)
{
    if (ZanthTexEnv* saved = m_SavedProperties.m_TexEnvs.Find(name))
        saved->m_Texture.instanceID = texture != nullptr ? texture->GetInstanceID() : 0;
    // Without a shader of its own the material keeps the texture only in its saved properties.
    if (FindParsedForm(GetShader()) != nullptr)
        PrepareSheetForWrite().SetTexture(name, texture);
    InvalidateStateIfPropertyUsed(name);
}

void Material::SetMatrix(int32_t name, const float value[16])
{
    PrepareSheetForWrite().SetMatrix(name, value, 0);
    InvalidateStateIfPropertyUsed(name);
}

void Material::SetBuffer(int32_t name, int32_t bufferHandle)
{
    PrepareSheetForWrite().SetBuffer(name, bufferHandle, 0);
    InvalidateStateIfPropertyUsed(name);
}

void Material::SetFloatArray(int32_t name, const float* values, size_t count)
{
    PrepareSheetForWrite().SetArrayProperty(name, kShaderPropertyFloat, values, sizeof(float), count);
    InvalidateStateIfPropertyUsed(name);
}

void Material::SetVectorArray(int32_t name, const float* values, size_t count)
{
    PrepareSheetForWrite().SetArrayProperty(name, kShaderPropertyVector, values, 4 * sizeof(float), count);
    InvalidateStateIfPropertyUsed(name);
}

void Material::SetMatrixArray(int32_t name, const float* values, size_t count)
{
    PrepareSheetForWrite().SetArrayProperty(name, kShaderPropertyMatrix, values, 16 * sizeof(float), count);
    InvalidateStateIfPropertyUsed(name);
}

// ---- Keywords ----

void Material::ParseKeywordText()
{
    CreateSharedDataIfNeeded();
    UnshareMaterialData();
    ParseKeywordString(m_ShaderKeywords.c_str(), m_SharedMaterialData->keywords);
}

void Material::KeywordSetChanged()
{
    KeywordSetToString(m_SharedMaterialData->keywords, m_ShaderKeywords);
    UnshareMaterialData();
    m_SharedMaterialData->InvalidatePassCache();
    m_SharedMaterialData->SetStateHashesDirty();
}

void Material::EnableKeyword(const char* name)
{
    CreateSharedDataIfNeeded();
    UnshareMaterialData();
    int keyword;
    if (!ShaderKeyword::TryCreate(name, &keyword) || m_SharedMaterialData->keywords.IsEnabled(keyword))
        return;
    m_SharedMaterialData->keywords.Enable(keyword);
    KeywordSetChanged();
}

void Material::DisableKeyword(const char* name)
{
    CreateSharedDataIfNeeded();
    UnshareMaterialData();
    int keyword;
    if (!ShaderKeyword::TryCreate(name, &keyword) || !m_SharedMaterialData->keywords.IsEnabled(keyword))
        return;
    m_SharedMaterialData->keywords.Disable(keyword);
    KeywordSetChanged();
}

bool Material::IsKeywordEnabled(const char* name)
{
    CreateSharedDataIfNeeded();
    int keyword;
    return ShaderKeyword::TryCreate(name, &keyword) && m_SharedMaterialData->keywords.IsEnabled(keyword);
}

void Material::SetShaderKeywordSet(const ShaderKeywordSet& keywords)
{
    CreateSharedDataIfNeeded();
    UnshareMaterialData();
    if (m_SharedMaterialData->keywords == keywords)
        return;
    m_SharedMaterialData->keywords = keywords;
    KeywordSetChanged();
}

void Material::SetShaderKeywords(const dynamic_array<InlineString>& names)
{
    InlineString text(kMemTempAlloc);
    JoinKeywordNames(names, text);
    SetShaderKeywordString(text.c_str());
}

void Material::SetShaderKeywordString(const char* text)
{
    ShaderKeywordSet keywords;
    ParseKeywordString(text != nullptr ? text : "", keywords);
    SetShaderKeywordSet(keywords);
}

void Material::GetShaderKeywords(dynamic_array<InlineString>& out) const
{
    ShaderKeywordSet none;
    KeywordSetToNames(m_SharedMaterialData != nullptr ? m_SharedMaterialData->keywords : none, out);
}

const ShaderKeywordSet& Material::GetShaderKeywordSet()
{
    CreateSharedDataIfNeeded();
    return m_SharedMaterialData->keywords;
}

// ---- Tags ----

int32_t Material::FindOverrideTag(int32_t tag) const
{
    return m_SharedMaterialData != nullptr ? m_SharedMaterialData->FindOverrideTag(tag) : -1;
}

InlineString Material::GetTag(const char* tag, bool searchFallbacks, const char* defaultValue)
{
    const int32_t value = GetTagByID(ShaderTagNameToID(tag), searchFallbacks);
    if (value >= 0)
        return ShaderTagIDToName(value);
    return InlineString(defaultValue != nullptr ? defaultValue : "");
}

int32_t Material::GetTagByID(int32_t tag, bool searchFallbacks)
{
    const int32_t value = FindOverrideTag(tag);
    if (value >= 0)
        return value;
    const ParsedShader* parsed = FindParsedForm(GetShader());
    return parsed != nullptr ? parsed->GetTag(tag, !searchFallbacks) : -1;
}

void Material::SetOverrideTag(const char* tag, const char* value)
{
    const int32_t tagID = ShaderTagNameToID(tag);
    if (value == nullptr || value[0] == '\0')
        SetOverrideTagByID(tagID, -1);
    else
        SetOverrideTagByID(tagID, ShaderTagNameToID(value));
}

void Material::SetOverrideTagByID(int32_t tag, int32_t value)
{
    CreateSharedDataIfNeeded();
    UnshareMaterialData();
    m_SharedMaterialData->SetOverrideTag(tag, value);
}

// ---- Queue and flags ----

int32_t Material::GetActualRenderQueue() const
{
    if (m_CustomRenderQueue >= 0)
        return m_CustomRenderQueue;
    const ParsedShader* parsed = FindParsedForm(GetShaderOrErrorShader());
    return parsed != nullptr ? parsed->queue : 0;
}

void Material::SetCustomRenderQueue(int32_t queue)
{
    if (m_CustomRenderQueue != queue)
        m_CustomRenderQueue = queue;
}

void Material::SetLightmapFlags(uint32_t flags)
{
    if (m_LightmapFlags != flags)
        m_LightmapFlags = flags;
}

// ---- Passes ----

int32_t Material::GetPassCount()
{
    const SubShader* subShader = FindActiveSubShader(GetShaderOrErrorShader());
    return subShader != nullptr ? int32_t(subShader->passes.size()) : 0;
}

int32_t Material::FindPass(const char* name)
{
    const SubShader* subShader = FindActiveSubShader(GetShaderOrErrorShader());
    if (subShader == nullptr)
    {
        char message[512];
        snprintf(message, sizeof(message), kFindPassWithoutShaderMessage, name, GetName());
        LogMaterialError(message, GetInstanceID());
        return -1;
    }
    const size_t length = strlen(name);
    for (size_t i = 0; i < subShader->passes.size(); ++i)
    {
        const LabelledString& passName = subShader->passes[i]->name;
        if (passName.size() == length && memcmp(passName.c_str(), name, length) == 0)
            return int32_t(i);
    }
    return -1;
}

InlineString Material::GetPassName(int32_t index)
{
    const SubShader* subShader = FindActiveSubShader(GetShaderOrErrorShader());
    char message[512];
    if (subShader == nullptr)
    {
        snprintf(message, sizeof(message), kPassIndexWithoutShaderMessage, index, GetName());
        LogMaterialError(message, GetInstanceID());
        return InlineString();
    }
    const int32_t count = int32_t(subShader->passes.size());
    if (index < 0 || index >= count)
    {
        snprintf(message, sizeof(message), kPassIndexOutOfRangeMessage, index, GetName(), count);
        LogMaterialError(message, GetInstanceID());
        return InlineString();
    }
    return InlineString(subShader->passes[index]->name.c_str());
}

const uint32_t* Material::SetPassWithShader(int passIndex, ShaderPassContext& context, int subShaderIndex,
                                           bool allowRecordedState)
{
    Shader* shader = GetShaderOrErrorShader();
    const ParsedShader* parsed = FindParsedForm(shader);
    if (parsed == nullptr || subShaderIndex < 0 || subShaderIndex >= parsed->GetSubShaderCount())
        return nullptr;
    const SubShader& subShader = parsed->GetSubShader(subShaderIndex);
    if (passIndex < 0 || passIndex >= int(subShader.passes.size()))
        return nullptr;
    return SetPassWithContext(*subShader.GetPass(passIndex), context, shader, passIndex, allowRecordedState);
}

const uint32_t* Material::SetPassWithContext(Pass& pass, ShaderPassContext& context, Shader* shader, int passIndex,
                                             bool allowRecordedState)
{
    const ShaderKeywordSet saved = context.globalKeywords;
    CreateSharedDataIfNeeded();
    EnsurePropertiesBuilt();
    if (m_SharedMaterialData->AreStateHashesDirty())
        UpdateStateHashes();
    const ShaderKeywordSet& own = m_SharedMaterialData->keywords;
    for (size_t i = 0; i < sizeof(own.words) / sizeof(own.words[0]); ++i)
        context.globalKeywords.words[i] |= own.words[i];
    const uint32_t* channels =
        m_SharedMaterialData->ApplyPass(context, shader, pass, passIndex, allowRecordedState, nullptr, nullptr);
    context.globalKeywords = saved;
    return channels;
}

// ---- Content ----

uint32_t Material::ComputeContentCRC()
{
    CreateSharedDataIfNeeded();
    uint32_t crc = Crc32Init();
    crc = Crc32Update(crc, &m_Shader.instanceID, 4);
    crc = Crc32Update(crc, m_SharedMaterialData->keywords.words, sizeof(m_SharedMaterialData->keywords.words));
    for (const auto& entry : m_SavedProperties.m_TexEnvs)
    {
        crc = Crc32Update(crc, &entry.first.index, 4);
        crc = Crc32Update(crc, &entry.second.m_Scale, 8);
        crc = Crc32Update(crc, &entry.second.m_Offset, 8);
        crc = Crc32Update(crc, &entry.second.m_Texture.instanceID, 4);
    }
    for (const auto& entry : m_SavedProperties.m_Floats)
    {
        crc = Crc32Update(crc, &entry.first.index, 4);
        crc = Crc32Update(crc, &entry.second, 4);
    }
    for (const auto& entry : m_SavedProperties.m_Colors)
    {
        crc = Crc32Update(crc, &entry.first.index, 4);
        crc = Crc32Update(crc, &entry.second, 16);
    }
    return Crc32Finish(crc);
}

// ---- Creation ----

Material* Material::CreateMaterial(Shader* shader, uint32_t hideFlags)
{
    if (shader == nullptr)
        shader = FindErrorShader(true);
    Material* material = NewMaterialFromCode();
    if (material == nullptr)
        return nullptr;
    material->SetHideFlags(hideFlags);
    material->SetName(shader != nullptr ? shader->GetName() : "");
    material->CreateSharedDataIfNeeded();
    material->UnshareMaterialData();
    material->m_Shader.instanceID = shader != nullptr ? shader->GetInstanceID() : 0;
    material->m_SharedMaterialData->shader = shader;
    material->BuildProperties();
    return material;
}

Material* Material::CreateMaterialCopy(Material& source, uint32_t hideFlags)
{
    Material* material = NewMaterialFromCode();
    if (material == nullptr)
        return nullptr;
    material->SetHideFlags(hideFlags);
    material->SetName(source.GetName());
    material->CreateSharedDataIfNeeded();
    material->UnshareMaterialData();
    material->m_Shader = source.m_Shader;
    material->m_SharedMaterialData->shader = source.GetShader();
    MergeMissingSavedProperties(material->m_SavedProperties, source.m_SavedProperties);
    material->BuildProperties();
    CopySettingsFromOther(*material, source);
    // The hashes were computed before the keywords were taken over.
    material->UnshareMaterialData();
    material->m_SharedMaterialData->SetStateHashesDirty();
    return material;
}

void Material::CopySettingsFromOther(Material& target, Material& source)
{
    target.EnsurePropertiesBuilt();
    target.m_ShaderKeywords = source.m_ShaderKeywords;
    target.m_CustomRenderQueue = source.m_CustomRenderQueue;
    target.m_LightmapFlags = source.m_LightmapFlags;
    target.CreateSharedDataIfNeeded();
    source.CreateSharedDataIfNeeded();
    target.UnshareMaterialData();
    target.m_SharedMaterialData->keywords = source.m_SharedMaterialData->keywords;
    target.m_SharedMaterialData->tagMap = source.m_SharedMaterialData->tagMap;
}

void Material::CopyPropertiesFromMaterial(Material& target, Material& source)
{
    target.m_SavedProperties = source.m_SavedProperties;
    target.CreateSharedDataIfNeeded();
    target.UnshareMaterialData();
    source.CreateSharedDataIfNeeded();
    source.EnsurePropertiesBuilt();
    target.m_SharedMaterialData->properties.CopyFrom(source.m_SharedMaterialData->properties);
    target.m_SharedMaterialData->InvalidatePassCache();
    target.m_SharedMaterialData->SetPropertiesBuilt(true);
    CopySettingsFromOther(target, source);
    target.UnshareMaterialData();
    target.m_SharedMaterialData->SetStateHashesDirty();
}

Material* Material::GetInstantiatedMaterial(Material* material, Object* owner, bool allowOutsidePlay)
{
    if (material == nullptr)
        material = GetBuiltinStandardMaterial();
    if (material == nullptr)
        return nullptr;
    const int32_t ownerID = owner != nullptr ? owner->GetInstanceID() : 0;
    if (material->m_InstanceOwnerID == ownerID)
        return material;
    if (!allowOutsidePlay && !GetPlayingFlag())
        LogMaterialError(kInstantiateInEditModeMessage, ownerID);
    material->EnsurePropertiesBuilt();

    Material* instance = nullptr;
    if (material->GetClassRecord() == &g_ProceduralMaterialClassRecord && g_ProceduralMaterialClone != nullptr)
        instance = g_ProceduralMaterialClone(*material);
    else
        instance = NewMaterialFromCode();
    if (instance == nullptr)
        return nullptr;

    InlineString name(material->GetName(), kMemTempAlloc);
    name.append(kInstanceSuffix);
    instance->SetName(name.c_str());
    instance->m_Shader = material->m_Shader;
    instance->m_InstanceOwnerID = ownerID;
    instance->ReleaseSharedMaterialData();
    material->CreateSharedDataIfNeeded();
    instance->m_SharedMaterialData = SharedMaterialData::Copy(*material->m_SharedMaterialData);
    instance->m_SharedMaterialData->builderInstanceID = instance->GetInstanceID();
    CopySettingsFromOther(*instance, *material);
    instance->m_SavedProperties = material->m_SavedProperties;
    return instance;
}

// ---- Shader departure ----

void ReleaseShaderFromMaterials(Shader* shader)
{
    dynamic_array<Object*> materials(kMemTempAlloc);
    CollectObjectsOfType(&g_MaterialClassRecord, materials, false);
    Shader* errorShader = FindErrorShader(false);
    if (errorShader == shader)
        errorShader = nullptr;
    for (Object* object : materials)
    {
        Material* material = static_cast<Material*>(object);
        material->UnshareMaterialData();
        SharedMaterialData* data = material->GetSharedMaterialData();
        if (data == nullptr)
            continue;
        if (shader != nullptr && data->shader == shader)
            data->shader = errorShader;
        data->InvalidatePassCache();
    }
    CountMaterialPassCachesCleared();
}

// ---- Built-in materials ----

Material* GetDefaultMaterial()
{
    return g_DefaultMaterial;
}

void CreateDefaultMaterial()
{
    if (g_DefaultMaterial != nullptr)
        return;
    g_DefaultMaterial = NewMaterialFromCode();
    if (g_DefaultMaterial != nullptr)
        g_DefaultMaterial->SetHideFlags(kBuiltinMaterialHideFlags);
}

namespace
{
Material* CreateBuiltinMaterial(const char* shaderName)
{
    Shader* shader = nullptr;
    if (ScriptMapper* mapper = GetScriptMapperPtr())
        shader = Shader::FindShaderByName(*mapper, shaderName);
    return Material::CreateMaterial(shader != nullptr ? shader : FindErrorShader(true), kBuiltinMaterialHideFlags);
}
} // namespace

Material* GetStencilWriteMaterial()
{
    if (g_StencilWriteMaterial == nullptr)
        g_StencilWriteMaterial = CreateBuiltinMaterial(kStencilWriteShaderName);
    return g_StencilWriteMaterial;
}

Material* GetBuiltinStandardMaterial()
{
    if (g_StandardMaterial == nullptr)
        g_StandardMaterial = CreateBuiltinMaterial(kStandardShaderName);
    return g_StandardMaterial;
}

void RegisterDefaultMaterialCallback()
{
    GetEngineCallbackLists().initializedEngineGraphics.Register(&CreateDefaultMaterial);
}

void ClearBuiltinMaterialCaches()
{
    g_DefaultMaterial = nullptr;
    g_StencilWriteMaterial = nullptr;
    g_StandardMaterial = nullptr;
}
