#pragma once
// ScriptMapper (class 94): the global game manager of slot 4 that lists the shaders scripts and
// engine code find by name ("ZanthEngine.Shader::Find", the built-in materials' shaders, fallbacks
// and dependencies): each as a reference and its name. A shader is loaded only when a lookup
// resolves it. Read with the other global managers from "globalgamemanagers"; main thread.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Utilities/InlineString.h"
#include "Runtime/Utilities/LabelledString.h"

#include <cstdint>
#include <map>
#include <string_view>

class PPtrRemapper;

// With this transfer option a ScriptMapper that does not preload its shaders stores no shader
// list: every kind skips it, and a read leaves the list as it was.
constexpr uint32_t kTransferFlagOmitUnpreloadedShaderList = 0x2000000;

// The shaders by reference, and by name. Only the first is stored; the second is rebuilt from it.
class NameToObjectMap
{
public:
    // References ordered by instance id as a signed number.
    struct ReferenceLess
    {
        bool operator()(const ShaderReference& a, const ShaderReference& b) const { return a.instanceID < b.instanceID; }
    };
    // Names ordered by their bytes, shorter first where one begins the other.
    struct NameLess
    {
        typedef void is_transparent;
        bool operator()(std::string_view a, std::string_view b) const { return a < b; }
        bool operator()(const InlineString& a, std::string_view b) const { return View(a) < b; }
        bool operator()(std::string_view a, const InlineString& b) const { return a < View(b); }
        bool operator()(const InlineString& a, const InlineString& b) const { return View(a) < View(b); }
        static std::string_view View(const InlineString& s) { return std::string_view(s.c_str(), s.size()); }
    };
    typedef std::map<ShaderReference, InlineString, ReferenceLess,
                     StlAllocator<std::pair<const ShaderReference, InlineString>, kMemShader>>
        ObjectToName;
    typedef std::multimap<InlineString, int32_t, NameLess, StlAllocator<std::pair<const InlineString, int32_t>, kMemShader>>
        NameIndex;

    // Enters the shader under its own name, or the id under the name given, replacing whatever name
    // the id had: an id has one name at most.
    void Add(const Shader& shader);
    void Add(const char* name, int32_t instanceID);
    // The name index again from the references, equal names in instance-id order.
    void RebuildNameIndex();
    // The shader of the name by the rule of Shader::FindShaderByName; null when none resolves.
    Shader* FindShader(std::string_view name) const;

    const ObjectToName& GetObjectToName() const { return m_ObjectToName; }
    const NameIndex& GetNameIndex() const { return m_NameIndex; }

    // "m_ObjectToName", a "map" of "PPtr<Shader>" and "string" pairs; a reference stored twice keeps
    // its first name. Readers rebuild the name index.
    static const char* GetTypeName() { return "NameToObjectMap"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    // Offers every reference in order; when the remapper writes back, the map takes the new ids
    // (and is ordered by them) and the name index is rebuilt.
    void Remap(PPtrRemapper& transfer);

private:
    ObjectToName m_ObjectToName;
    NameIndex m_NameIndex;
};

class ScriptMapper : public GlobalGameManager
{
public:
    // An empty list, not preloaded.
    ScriptMapper(MemoryLabel label, ObjectCreationMode mode);
    ~ScriptMapper() override;
    const ClassRecord* GetClassRecord() const override;

    // "m_Shaders" ("NameToObjectMap"), then "m_PreloadShaders" ("bool", one byte, no padding).
    // Under kTransferFlagOmitUnpreloadedShaderList without preloading, only the byte.
    DECLARE_OBJECT_SERIALIZE();
    void SerializeRemap(PPtrRemapper& transfer) override;

    // The factory of class 94, installed before the core classes register.
    static void InstallClassHooks();

    NameToObjectMap& GetShaders() { return m_Shaders; }
    const NameToObjectMap& GetShaders() const { return m_Shaders; }
    bool GetPreloadShaders() const { return m_PreloadShaders; }
    void SetPreloadShaders(bool preload) { m_PreloadShaders = preload; }

private:
    bool StoresShaderList(uint32_t transferFlags) const;

    NameToObjectMap m_Shaders;
    bool m_PreloadShaders;
};

// The manager of slot 4; the second form answers null while the slot is empty.
ScriptMapper& GetScriptMapper();
ScriptMapper* GetScriptMapperPtr();

// The current name of a shader name used by older content ("Diffuse" is "Legacy Shaders/Diffuse");
// null for a name that is not an old one. Exact and case-sensitive.
const char* FindCurrentShaderName(std::string_view oldName);
