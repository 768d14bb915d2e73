#include "Runtime/Shaders/Asset/ScriptMapper.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/StdSerializeTraits.h"

#include <cstring>
#include <type_traits>

namespace
{
// Hide and don't save: a shader carrying all of these never replaces one found before it.
constexpr uint32_t kHideAndDontSave = 0x3D;

// Shader names of older content and the names their shaders carry now. Every old name occurs once
// and no current name is an old one, so one look-up suffices and the order does not matter.
struct LegacyShaderName
{
    const char* oldName;
    const char* currentName;
};
constexpr LegacyShaderName kLegacyShaderNames[] = {
    {"Diffuse", "Legacy Shaders/Diffuse"},
    {"Bumped Specular", "Legacy Shaders/Bumped Specular"},
    {"Bumped Diffuse", "Legacy Shaders/Bumped Diffuse"},
    {"VertexLit", "Legacy Shaders/VertexLit"},
    {"Parallax Specular", "Legacy Shaders/Parallax Specular"},
    {"Parallax Diffuse", "Legacy Shaders/Parallax Diffuse"},
    {"Specular", "Legacy Shaders/Specular"},
    {"Diffuse Detail", "Legacy Shaders/Diffuse Detail"},
    {"Decal", "Legacy Shaders/Decal"},
    {"Reflective/Bumped Diffuse", "Legacy Shaders/Reflective/Bumped Diffuse"},
    {"Reflective/VertexLit", "Legacy Shaders/Reflective/VertexLit"},
    {"Reflective/Parallax Specular", "Legacy Shaders/Reflective/Parallax Specular"},
    {"Reflective/Parallax Diffuse", "Legacy Shaders/Reflective/Parallax Diffuse"},
    {"Reflective/Specular", "Legacy Shaders/Reflective/Specular"},
    {"Reflective/Diffuse", "Legacy Shaders/Reflective/Diffuse"},
    {"Reflective/Bumped VertexLit", "Legacy Shaders/Reflective/Bumped VertexLit"},
    {"Reflective/Bumped Specular", "Legacy Shaders/Reflective/Bumped Specular"},
    {"Reflective/Bumped Unlit", "Legacy Shaders/Reflective/Bumped Unlit"},
    {"Self-Illumin/Bumped Diffuse", "Legacy Shaders/Self-Illumin/Bumped Diffuse"},
    {"Self-Illumin/Parallax Specular", "Legacy Shaders/Self-Illumin/Parallax Specular"},
    {"Self-Illumin/Parallax Diffuse", "Legacy Shaders/Self-Illumin/Parallax Diffuse"},
    {"Self-Illumin/Specular", "Legacy Shaders/Self-Illumin/Specular"},
    {"Self-Illumin/Diffuse", "Legacy Shaders/Self-Illumin/Diffuse"},
    {"Self-Illumin/Bumped Specular", "Legacy Shaders/Self-Illumin/Bumped Specular"},
    {"Self-Illumin/VertexLit", "Legacy Shaders/Self-Illumin/VertexLit"},
    {"Transparent/Bumped Diffuse", "Legacy Shaders/Transparent/Bumped Diffuse"},
    {"Transparent/VertexLit", "Legacy Shaders/Transparent/VertexLit"},
    {"Transparent/Parallax Specular", "Legacy Shaders/Transparent/Parallax Specular"},
    {"Transparent/Parallax Diffuse", "Legacy Shaders/Transparent/Parallax Diffuse"},
    {"Transparent/Specular", "Legacy Shaders/Transparent/Specular"},
    {"Transparent/Diffuse", "Legacy Shaders/Transparent/Diffuse"},
    {"Transparent/Bumped Specular", "Legacy Shaders/Transparent/Bumped Specular"},
    {"Transparent/Cutout/VertexLit", "Legacy Shaders/Transparent/Cutout/VertexLit"},
    {"Transparent/Cutout/Soft Edge Unlit", "Legacy Shaders/Transparent/Cutout/Soft Edge Unlit"},
    {"Transparent/Cutout/Specular", "Legacy Shaders/Transparent/Cutout/Specular"},
    {"Transparent/Cutout/Diffuse", "Legacy Shaders/Transparent/Cutout/Diffuse"},
    {"Transparent/Cutout/Bumped Specular", "Legacy Shaders/Transparent/Cutout/Bumped Specular"},
    {"Transparent/Cutout/Bumped Diffuse", "Legacy Shaders/Transparent/Cutout/Bumped Diffuse"},
    {"Lightmapped/VertexLit", "Legacy Shaders/Lightmapped/VertexLit"},
    {"Lightmapped/Diffuse", "Legacy Shaders/Lightmapped/Diffuse"},
    {"Lightmapped/Specular", "Legacy Shaders/Lightmapped/Specular"},
    {"Lightmapped/Bumped Diffuse", "Legacy Shaders/Lightmapped/Bumped Diffuse"},
    {"Lightmapped/Bumped Specular", "Legacy Shaders/Lightmapped/Bumped Specular"},
    {"Diffuse Fast", "Legacy Shaders/Diffuse Fast"},
    {"RenderFX/Skybox Cubed", "Skybox/Cubemap"},
    {"RenderFX/Skybox", "Skybox/6 Sided"},
    {" VertexLit", "Legacy Shaders/VertexLit"},
    {" Diffuse", "Legacy Shaders/Diffuse"},
    {" Glossy", "Legacy Shaders/Specular"},
    {" Bumped", "Legacy Shaders/Bumped Diffuse"},
    {" BumpedSpecular", "Legacy Shaders/Bumped Specular"},
    {"ParallaxBump/Diffuse", "Legacy Shaders/Parallax Diffuse"},
    {"ParallaxBump/Specular", "Legacy Shaders/Parallax Specular"},
    {"Alpha/VertexLit", "Legacy Shaders/Transparent/VertexLit"},
    {"Alpha/Diffuse", "Legacy Shaders/Transparent/Diffuse"},
    {"Alpha/Glossy", "Legacy Shaders/Transparent/Specular"},
    {"Alpha/Bumped", "Legacy Shaders/Transparent/Bumped Diffuse"},
    {"Alpha/BumpedSpecular", "Legacy Shaders/Transparent/Bumped Specular"},
    {"ParallaxBump/AlphaDiffuse", "Legacy Shaders/Transparent/Parallax Diffuse"},
    {"ParallaxBump/AlphaSpecular", "Legacy Shaders/Transparent/Parallax Specular"},
    {"Reflective/Glossy", "Legacy Shaders/Reflective/Specular"},
    {"Reflective/Bumped", "Legacy Shaders/Reflective/Bumped Diffuse"},
    {"Reflective/BumpedSpecular", "Legacy Shaders/Reflective/Bumped Specular"},
    {"ParallaxBump/ReflectDiffuse", "Legacy Shaders/Reflective/Parallax Diffuse"},
    {"ParallaxBump/ReflectSpecular", "Legacy Shaders/Reflective/Parallax Specular"},
    {"Lightmapped/Glossy", "Legacy Shaders/Lightmapped/Specular"},
    {"Lightmapped/Bumped", "Legacy Shaders/Lightmapped/Bumped Diffuse"},
    {"Lightmapped/BumpedSpecular", "Legacy Shaders/Lightmapped/Bumped Specular"},
    {"Self-Illumin/Glossy", "Legacy Shaders/Self-Illumin/Specular"},
    {"Self-Illumin/Bumped", "Legacy Shaders/Self-Illumin/Bumped Diffuse"},
    {"Self-Illumin/BumpedSpecular", "Legacy Shaders/Self-Illumin/Bumped Specular"},
    {"ParallaxBump/IlluminDiffuse", "Legacy Shaders/Self-Illumin/Parallax Diffuse"},
    {"ParallaxBump/IlluminSpecular", "Legacy Shaders/Self-Illumin/Parallax Specular"},
    {" DiffuseDetail", "Legacy Shaders/Diffuse Detail"},
    {" Diffuse (fast)", "Legacy Shaders/Diffuse Fast"},
    {" Decal", "Legacy Shaders/Decal"},
    {"Hidden/TerrainEngine/Splatmap/Lightmap-FirstPass", "Nature/Terrain/Diffuse"},
    {"Hidden/TerrainEngine/Splatmap/Lightmap-AddPass", "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass"},
};
static_assert(sizeof(kLegacyShaderNames) / sizeof(kLegacyShaderNames[0]) == 78, "the legacy table has 78 rows");

// The object of the id when it is a shader: from memory, else loaded through its file reference.
Shader* ResolveShader(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = Object::FindByInstanceID(instanceID);
    return object != nullptr && object->IsDerivedFrom(g_ShaderClassRecord) ? static_cast<Shader*>(object) : nullptr;
}

// The stored shader list: the map of "m_ObjectToName" without its name index.
struct StoredObjectToName
{
    NameToObjectMap::ObjectToName& map;
};
} // namespace

template<>
struct SerializeTraits<StoredObjectToName>
{
    static const char* GetTypeName() { return "map"; }
    static constexpr bool kIsBasicType = false;
    // Array traits: this file holds no array of the type, but one would read them.
    [[maybe_unused]] static constexpr bool kIsBlockCopyable = false;
    [[maybe_unused]] static constexpr uint32_t kMinimumStoredSize = 4;

    template<class TransferFunction>
    static void Transfer(StoredObjectToName& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleMap(data.map);
    }
};

// ---- NameToObjectMap ----

void NameToObjectMap::Add(const Shader& shader)
{
    Add(shader.GetName(), shader.GetInstanceID());
}

void NameToObjectMap::Add(const char* name, int32_t instanceID)
{
    for (NameIndex::iterator it = m_NameIndex.begin(); it != m_NameIndex.end();)
    {
        if (it->second == instanceID)
            it = m_NameIndex.erase(it);
        else
            ++it;
    }
    const ShaderReference reference{instanceID};
    m_ObjectToName.erase(reference);
    const InlineString text(name != nullptr ? name : "", kMemShader);
    m_ObjectToName.emplace(reference, text);
    m_NameIndex.emplace(text, instanceID);
}

void NameToObjectMap::RebuildNameIndex()
{
    m_NameIndex.clear();
    // An insertion goes after the equal names already there, so equal names keep the map's order.
    for (const ObjectToName::value_type& entry : m_ObjectToName)
        m_NameIndex.emplace(entry.second, entry.first.instanceID);
}

Shader* NameToObjectMap::FindShader(std::string_view name) const
{
    Shader* found = nullptr;
    const std::pair<NameIndex::const_iterator, NameIndex::const_iterator> range = m_NameIndex.equal_range(name);
    for (NameIndex::const_iterator it = range.first; it != range.second; ++it)
    {
        Shader* shader = ResolveShader(it->second);
        if (shader == nullptr)
            continue;
        if (found == nullptr || (shader->GetHideFlags() & kHideAndDontSave) != kHideAndDontSave)
            found = shader;
    }
    return found;
}

template<class TransferFunction>
void NameToObjectMap::Transfer(TransferFunction& transfer)
{
    StoredObjectToName stored{m_ObjectToName};
    transfer.Transfer(stored, "m_ObjectToName");
    if constexpr (TransferFunction::kIsReading)
        RebuildNameIndex();
}

void NameToObjectMap::Remap(PPtrRemapper& transfer)
{
    if (!transfer.IsWritingBack())
    {
        for (const ObjectToName::value_type& entry : m_ObjectToName)
        {
            ShaderReference offered = entry.first;
            transfer.Transfer(offered, "first");
        }
        return;
    }
    // Keys cannot change in place: the entries move into a map ordered by their new ids (of two
    // entries given one id, the first keeps its name), and the names follow.
    ObjectToName remapped;
    bool changed = false;
    for (const ObjectToName::value_type& entry : m_ObjectToName)
    {
        ShaderReference reference = entry.first;
        transfer.Transfer(reference, "first");
        changed = changed || reference.instanceID != entry.first.instanceID;
        remapped.emplace(reference, entry.second);
    }
    if (!changed)
        return;
    m_ObjectToName.swap(remapped);
    RebuildNameIndex();
}

// ---- ScriptMapper ----

ScriptMapper::ScriptMapper(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode), m_PreloadShaders(false)
{
}

ScriptMapper::~ScriptMapper()
{
}

const ClassRecord* ScriptMapper::GetClassRecord() const
{
    return &g_ScriptMapperClassRecord;
}

void ScriptMapper::InstallClassHooks()
{
    InstallCoreClassHooks(g_ScriptMapperClassRecord, CoreClassHooks{&ObjectFactory<ScriptMapper>, nullptr, nullptr, nullptr});
}

bool ScriptMapper::StoresShaderList(uint32_t transferFlags) const
{
    return (transferFlags & kTransferFlagOmitUnpreloadedShaderList) == 0 || m_PreloadShaders;
}

template<class TransferFunction>
void ScriptMapper::Transfer(TransferFunction& transfer)
{
    GlobalGameManager::Transfer(transfer);
    if (StoresShaderList(transfer.GetFlags()))
        transfer.Transfer(m_Shaders, "m_Shaders");
    transfer.Transfer(m_PreloadShaders, "m_PreloadShaders");
}

IMPLEMENT_OBJECT_SERIALIZE(ScriptMapper);

void ScriptMapper::SerializeRemap(PPtrRemapper& transfer)
{
    GlobalGameManager::SerializeRemap(transfer);
    if (StoresShaderList(transfer.GetFlags()))
        m_Shaders.Remap(transfer);
}

ScriptMapper& GetScriptMapper()
{
    return *static_cast<ScriptMapper*>(GetGlobalManager(kScriptMapperSlot));
}

ScriptMapper* GetScriptMapperPtr()
{
    return static_cast<ScriptMapper*>(GetGlobalManagerOrNull(kScriptMapperSlot));
}

const char* FindCurrentShaderName(std::string_view oldName)
{
    for (const LegacyShaderName& row : kLegacyShaderNames)
    {
        if (oldName == row.oldName)
            return row.currentName;
    }
    return nullptr;
}

// ---- Look-ups by name ----

Shader* Shader::FindShaderByName(const ScriptMapper& mapper, const char* name)
{
    if (name == nullptr)
        return nullptr;
    if (Shader* shader = mapper.GetShaders().FindShader(name))
        return shader;
    const char* current = FindCurrentShaderName(name);
    return current != nullptr ? mapper.GetShaders().FindShader(current) : nullptr;
}

Shader* FindReferencedShader(const char* name, dynamic_array<ShaderReference>& list, bool listOnly)
{
    if (name == nullptr)
        return nullptr;
    if (listOnly)
    {
        const char* current = FindCurrentShaderName(name);
        for (const ShaderReference& reference : list)
        {
            Shader* shader = ResolveShader(reference.instanceID);
            if (shader == nullptr)
                continue;
            shader->ParseIfNeeded();
            const char* own = shader->GetName();
            if (strcmp(own, name) == 0 || (current != nullptr && strcmp(own, current) == 0))
                return shader;
        }
        return nullptr;
    }
    ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* shader = mapper != nullptr ? Shader::FindShaderByName(*mapper, name) : nullptr;
    if (shader == nullptr)
        return nullptr;
    shader->ParseIfNeeded();
    const int32_t instanceID = shader->GetInstanceID();
    for (const ShaderReference& reference : list)
    {
        if (reference.instanceID == instanceID)
            return shader;
    }
    list.push_back(ShaderReference{instanceID});
    return shader;
}
