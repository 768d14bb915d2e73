#pragma once
// MonoScript (class 115, a TextAsset): the asset that names one managed script class by assembly,
// namespace and class name, with the script's execution order and a properties hash. When it is
// loaded or made it resolves its class through the MonoManager and takes one shared reference to
// that class's script cache (a class that cannot be found gets the cache of missing scripts, type
// -7), so a resolved MonoScript always holds exactly one cache. Every script behaviour and every
// script-backed asset refers to one.
//
// Resolving runs on the thread that reads, loads or makes the MonoScript; the cache's count changes
// atomically, the class-to-cache map is not locked.

#include "Runtime/Mono/ScriptClasses/TextAsset.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Utilities/Hash128.h"

#include <string>

class MonoScriptCache;

class MonoScript : public TextAsset
{
public:
    // Every field zero, empty or null.
    MonoScript(MemoryLabel label, ObjectCreationMode mode);
    // The strings go; the cache reference is released before, by PrepareForDestruction.
    ~MonoScript() override;

    void PrepareForDestruction() override;
    // Resolves again unless the mode has the bit of value 2 (a reload from disk).
    void AfterLoad(int32_t mode) override;
    // Right after the fields were read from the file.
    void AfterLoadThreaded() override;
    const ClassRecord* GetClassRecord() const override;
    const char* GetScriptClassName() const override { return m_ClassName.c_str(); }

    // Version 4: m_Name, then "m_ExecutionOrder", "m_PropertiesHash", "m_ClassName", "m_Namespace",
    // "m_AssemblyName" (meta flags 0x10) and "m_IsEditorScript" (meta flags 1); the text asset's text
    // is not stored. A version 1 checked read converts "m_AssemblyIdentifier".
    DECLARE_OBJECT_SERIALIZE();

    // The class from the MonoManager (null allowed), the old cache released, the class's cache
    // retained.
    void RebuildScriptCache();
    void ReleaseScriptCache();
    // The names of the class and its assembly image; the text empty, not an editor script, a zero
    // hash; then registered with the MonoManager.
    void InitFromClass(ScriptingClassPtr klass);

    // -1 while the script has no cache.
    int32_t GetScriptType() const;
    // Namespace + "." + class name, or the class name alone for the global namespace.
    std::string GetFullClassName() const;
    MonoScriptCache* GetScriptCache() const { return m_ScriptCache; }

    int32_t m_ExecutionOrder;
    Hash128 m_PropertiesHash;
    LabelledString m_ClassName;
    LabelledString m_Namespace;
    LabelledString m_AssemblyName;
    bool m_IsEditorScript;

    // The factory of class 115, installed before the core classes register, and the MonoManager's
    // script queries.
    static void InstallClassHooks();

private:
    MonoScriptCache* m_ScriptCache;
};

// The class of the script's cache; null without one.
ScriptingClassPtr MonoScriptGetClass(const MonoScript* script);
// Fills the object model's MonoScript and MonoManager services (ScriptingObjectModel.h); the
// MonoManager calls it when it is made on a running runtime.
void InstallMonoScriptObjectModelServices();
// A run-time MonoScript (label BaseObject, a run-time instance id) for the class, resolved.
MonoScript* CreateMonoScriptForClass(ScriptingClassPtr klass);
