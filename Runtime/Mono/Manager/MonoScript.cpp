#include "Runtime/Mono/Manager/MonoScript.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Mono/Manager/MonoManager.h"
#include "Runtime/Mono/ScriptClasses/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingObjectModel.h"
#include "Runtime/Serialize/StdSerializeTraits.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"

#include <type_traits>

namespace
{
constexpr const char kEngineSpecial[] = "Zanth Engine Special";
constexpr const char kEditorSpecial[] = "Zanth Editor Special";

ScriptingClassPtr ScriptClassOf(Object& script)
{
    return MonoScriptGetClass(static_cast<MonoScript*>(&script));
}

const char* ScriptClassNameOf(Object& script)
{
    return static_cast<MonoScript&>(script).m_ClassName.c_str();
}

// The object model's view of a MonoScript.
ScriptingClassPtr ObjectModelScriptClass(Object* script)
{
    return script != nullptr && script->IsDerivedFrom(g_MonoScriptClassRecord) ? MonoScriptGetClass(static_cast<MonoScript*>(script))
                                                                               : nullptr;
}

int32_t ObjectModelScriptState(Object* script)
{
    return script != nullptr && script->IsDerivedFrom(g_MonoScriptClassRecord) ? static_cast<MonoScript*>(script)->GetScriptType()
                                                                                : kScriptStateNotCompiled;
}

bool ObjectModelIsEditorScript(Object* script)
{
    return script != nullptr && script->IsDerivedFrom(g_MonoScriptClassRecord) && static_cast<MonoScript*>(script)->m_IsEditorScript;
}

const char* ObjectModelScriptClassName(Object* script)
{
    return script != nullptr && script->IsDerivedFrom(g_MonoScriptClassRecord) ? static_cast<MonoScript*>(script)->m_ClassName.c_str()
                                                                                : "";
}

Object* ObjectModelCreateScript(ScriptingClassPtr klass)
{
    return CreateMonoScriptForClass(klass);
}
} // namespace

MonoScript::MonoScript(MemoryLabel label, ObjectCreationMode mode)
    : TextAsset(label, mode), m_ExecutionOrder(0), m_PropertiesHash(), m_IsEditorScript(false), m_ScriptCache(nullptr)
{
}

MonoScript::~MonoScript() = default;

void MonoScript::PrepareForDestruction()
{
    ReleaseScriptCache();
    TextAsset::PrepareForDestruction();
}

void MonoScript::AfterLoad(int32_t mode)
{
    TextAsset::AfterLoad(mode);
    if ((mode & 2) == 0)
        RebuildScriptCache();
}

void MonoScript::AfterLoadThreaded()
{
    RebuildScriptCache();
}

const ClassRecord* MonoScript::GetClassRecord() const
{
    return &g_MonoScriptClassRecord;
}

void MonoScript::InstallClassHooks()
{
    InstallCoreClassHooks(g_MonoScriptClassRecord, CoreClassHooks{&ObjectFactory<MonoScript>, nullptr, nullptr, nullptr});
    SetMonoScriptQueries(&ScriptClassOf, &ScriptClassNameOf);
}

void InstallMonoScriptObjectModelServices()
{
    ScriptingObjectModelFunctions& functions = GetScriptingObjectModelFunctions();
    functions.FindMonoScriptForClass = FindMonoScriptForClass;
    functions.FindMonoScriptByClassName = FindMonoScriptByClassName;
    functions.CreateMonoScriptForClass = ObjectModelCreateScript;
    functions.MonoScriptGetClass = ObjectModelScriptClass;
    functions.MonoScriptGetScriptState = ObjectModelScriptState;
    functions.MonoScriptIsEditorScript = ObjectModelIsEditorScript;
    functions.MonoScriptGetClassName = ObjectModelScriptClassName;
}

template<class TransferFunction>
void MonoScript::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    transfer.SetVersion(4);
    transfer.Transfer(m_ExecutionOrder, "m_ExecutionOrder", kMetaFlagDescriptive);
    transfer.Transfer(m_PropertiesHash, "m_PropertiesHash", kMetaFlagDescriptive);
    transfer.Transfer(m_ClassName, "m_ClassName", kMetaFlagDescriptive);
    transfer.Transfer(m_Namespace, "m_Namespace", kMetaFlagDescriptive);
    transfer.Transfer(m_AssemblyName, "m_AssemblyName", kMetaFlagDescriptive);
    transfer.Transfer(m_IsEditorScript, "m_IsEditorScript", kMetaFlagHidden);

    if constexpr (std::is_same<TransferFunction, SafeBinaryReader>::value)
    {
        if (!transfer.IsStoredVersionAtMost(1))
            return;
        // The old field named the assembly by identifier; the conversion runs also without it.
        transfer.Transfer(m_AssemblyName, "m_AssemblyIdentifier");
        if (m_AssemblyName == kEngineSpecial)
        {
            m_AssemblyName = "ZanthEngine.dll";
            m_Namespace = "ZanthEngine";
        }
        else if (m_AssemblyName == kEditorSpecial)
        {
            m_AssemblyName = "ZanthEditor.dll";
            m_Namespace = "ZanthEditor";
        }
        else
            m_AssemblyName = "Assembly - " + m_AssemblyName + ".dll";
    }
}

IMPLEMENT_OBJECT_SERIALIZE(MonoScript);

void MonoScript::RebuildScriptCache()
{
    const LabelledString assemblyName = m_AssemblyName;
    const LabelledString classNamespace = m_Namespace;
    const LabelledString className = GetScriptClassName();
    const MonoManager* manager = GetMonoManagerIfExists();
    ScriptingClassPtr klass =
        manager != nullptr ? manager->FindClassInAssembly(className.c_str(), classNamespace.c_str(), assemblyName.c_str()) : nullptr;
    ReleaseScriptCache();
    m_ScriptCache = GetOrCreateScriptCache(klass, m_IsEditorScript, this, m_ExecutionOrder);
    if (m_ScriptCache != nullptr)
        m_ScriptCache->Retain();
}

void MonoScript::ReleaseScriptCache()
{
    MonoScriptCache* cache = m_ScriptCache;
    m_ScriptCache = nullptr;
    if (cache != nullptr)
        cache->Release();
}

void MonoScript::InitFromClass(ScriptingClassPtr klass)
{
    const char* className = klass != nullptr ? ScriptingClassGetName(klass) : "";
    const char* classNamespace = klass != nullptr ? ScriptingClassGetNamespace(klass) : "";
    const char* assemblyName = klass != nullptr ? ScriptingClassGetAssemblyName(klass) : "";
    SetScriptText(LabelledString(), true);
    m_ClassName = className != nullptr ? className : "";
    m_Namespace = classNamespace != nullptr ? classNamespace : "";
    m_AssemblyName = assemblyName != nullptr ? assemblyName : "";
    m_IsEditorScript = false;
    m_PropertiesHash = Hash128();
    if (MonoManager* manager = GetMonoManagerIfExists())
        manager->RegisterScript(GetInstanceID());
}

int32_t MonoScript::GetScriptType() const
{
    return m_ScriptCache != nullptr ? m_ScriptCache->scriptType : kScriptTypeNotInitialized;
}

std::string MonoScript::GetFullClassName() const
{
    if (m_Namespace.empty())
        return std::string(m_ClassName.c_str());
    return std::string(m_Namespace.c_str()) + "." + m_ClassName.c_str();
}

ScriptingClassPtr MonoScriptGetClass(const MonoScript* script)
{
    return script != nullptr && script->GetScriptCache() != nullptr ? script->GetScriptCache()->klass : nullptr;
}

MonoScript* CreateMonoScriptForClass(ScriptingClassPtr klass)
{
    MonoScript* script = static_cast<MonoScript*>(ObjectFactory<MonoScript>(kMemBaseObject, kCreateAndRegister));
    if (script == nullptr)
        return nullptr;
    Object::AssignInstanceID(script);
    script->ResetToDefaults();
    script->InitFromClass(klass);
    script->AfterLoad(kAfterLoadCreatedByCode);
    return script;
}
