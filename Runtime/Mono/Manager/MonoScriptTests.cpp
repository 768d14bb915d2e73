#include "Runtime/Mono/Manager/MonoScript.h"

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"
#include "Runtime/BaseClasses/Testing/SafeReadObject.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Mono/Manager/MonoManager.h"
#include "Runtime/Mono/ScriptClasses/MonoScriptCache.h"
#include "Runtime/Mono/ScriptClasses/Testing/ScriptClassTestSupport.h"
#include "Runtime/Mono/ScriptingObjectModel.h"
#include "Runtime/Serialize/StdSerializeTraits.h"
#include "Runtime/Serialize/Testing/SafeReadTestSupport.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"
#include "Tools/Testing/ConsoleCapture.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
const bool g_MonoScriptFactoryForTests = AddCoreClassHookInstallerForTests(&MonoScript::InstallClassHooks);

MonoScript* NewMonoScript(const char* className, const char* classNamespace, const char* assemblyName)
{
    MonoScript* script =
        static_cast<MonoScript*>(Object::CreateByFactory(&g_MonoScriptClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    script->m_ClassName = className;
    script->m_Namespace = classNamespace;
    script->m_AssemblyName = assemblyName;
    return script;
}

// A MonoManager with the game's Scripts.dll loaded, in slot 5 for each test.
class MonoScriptTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_PreviousDirectory = GetFileSystem()->GetCurrentDirectory();
        GetFileSystem()->SetCurrentDirectory((ScriptingTestData::DataFolder() + "/Game").c_str());
        m_Manager = static_cast<MonoManager*>(Object::CreateByFactory(&g_MonoManagerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        ASSERT_NE(nullptr, m_Manager);
        dynamic_array<InlineString> names(kMemTest);
        for (const char* name : {"ZanthEngine.dll", "", "Scripts.dll"})
            names.push_back(InlineString(name, kMemTest));
        m_Manager->SetAssemblyNames(names);
        QuietConsole quiet;
        ASSERT_EQ(kReloadSucceeded, m_Manager->ReloadAssembly());
    }
    void TearDown() override
    {
        DestroyObjectNow(m_Manager);
        GetFileSystem()->SetCurrentDirectory(m_PreviousDirectory.c_str());
    }
    static ScriptingClassPtr Game(const char* name) { return ScriptingFindClass("Scripts.dll", "Game", name); }

    MonoManager* m_Manager = nullptr;
    std::string m_PreviousDirectory;
};

TEST_F(MonoScriptTest, ResolvingTakesTheClassesSharedCache)
{
    MonoScript* first = NewMonoScript("Player", "Game", "Scripts.dll");
    MonoScript* second = NewMonoScript("Player", "Game", "Scripts.dll");
    EXPECT_EQ(-1, first->GetScriptType());
    EXPECT_EQ(nullptr, MonoScriptGetClass(first));
    first->AfterLoad(kAfterLoadCreatedByCode);
    second->AfterLoad(kAfterLoadChangedInPlace);
    ASSERT_NE(nullptr, first->GetScriptCache());
    EXPECT_EQ(first->GetScriptCache(), second->GetScriptCache());
    EXPECT_EQ(Game("Player"), MonoScriptGetClass(first));
    EXPECT_EQ(kScriptTypeMonoBehaviour, first->GetScriptType());

    MonoScriptCache* shared = first->GetScriptCache();
    DestroyObjectNow(first);
    EXPECT_EQ(shared, second->GetScriptCache());
    EXPECT_EQ(shared, FindScriptCacheForClass(Game("Player")));
    EXPECT_EQ(Game("Player"), MonoScriptGetClass(second));
    // Letting go of the last reference leaves the script unresolved, and its destruction has
    // nothing more to release.
    second->ReleaseScriptCache();
    EXPECT_EQ(nullptr, second->GetScriptCache());
    EXPECT_EQ(-1, second->GetScriptType());
    EXPECT_EQ(nullptr, FindScriptCacheForClass(Game("Player")));
    DestroyObjectNow(second);
    EXPECT_EQ(nullptr, FindScriptCacheForClass(Game("Player")));
}

TEST_F(MonoScriptTest, AnAbsentClassGivesTheMissingScriptCache)
{
    struct Case
    {
        const char* className;
        const char* classNamespace;
        const char* assemblyName;
    };
    const Case kCases[] = {
        {"Nobody", "Game", "Scripts.dll"},
        {"Player", "Elsewhere", "Scripts.dll"},
        {"Player", "Game", "Missing.dll"},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.className);
        MonoScript* script = NewMonoScript(c.className, c.classNamespace, c.assemblyName);
        script->AfterLoad(kAfterLoadCreatedByCode);
        EXPECT_EQ(kScriptTypeMissing, script->GetScriptType());
        EXPECT_EQ(nullptr, MonoScriptGetClass(script));
        DestroyObjectNow(script);
    }
}

TEST_F(MonoScriptTest, AnAfterLoadOfAReloadFromDiskKeepsTheCache)
{
    MonoScript* script = NewMonoScript("Player", "Game", "Scripts.dll");
    script->AfterLoad(kAfterLoadCreatedByCode);
    MonoScriptCache* before = script->GetScriptCache();
    const int32_t references = before->GetReferenceCount();
    script->m_ClassName = "Inventory";
    script->AfterLoad(kAfterLoadFromSerializedFile);
    EXPECT_EQ(before, script->GetScriptCache());
    EXPECT_EQ(references, before->GetReferenceCount());
    script->AfterLoad(kAfterLoadChangedInPlace);
    EXPECT_EQ(Game("Inventory"), MonoScriptGetClass(script));
    EXPECT_EQ(kScriptTypeScriptableObject, script->GetScriptType());
    DestroyObjectNow(script);
}

TEST_F(MonoScriptTest, ARunTimeScriptIsRegisteredAndFoundByClassAndName)
{
    MonoScript* script = CreateMonoScriptForClass(Game("Inventory"));
    ASSERT_NE(nullptr, script);
    EXPECT_LT(script->GetInstanceID(), 0);
    EXPECT_EQ("Inventory", std::string(script->m_ClassName.c_str()));
    EXPECT_EQ("Game", std::string(script->m_Namespace.c_str()));
    EXPECT_EQ("Scripts", std::string(script->m_AssemblyName.c_str()));
    EXPECT_EQ(Game("Inventory"), MonoScriptGetClass(script));
    EXPECT_EQ(1u, m_Manager->m_Scripts.size());
    EXPECT_EQ(script->GetInstanceID(), m_Manager->m_Scripts[0]);
    EXPECT_EQ(script, FindMonoScriptForClass(Game("Inventory")));
    EXPECT_EQ(script, FindMonoScriptByClassName("Inventory"));
    EXPECT_EQ(nullptr, FindMonoScriptForClass(Game("Player")));
    EXPECT_EQ(nullptr, FindMonoScriptByClassName("inventory"));
    // The object model reaches the same answers through its service table.
    ScriptingObjectModelFunctions& functions = GetScriptingObjectModelFunctions();
    ASSERT_NE(nullptr, functions.FindMonoScriptForClass);
    EXPECT_EQ(script, functions.FindMonoScriptForClass(Game("Inventory")));
    EXPECT_EQ(kScriptTypeScriptableObject, functions.MonoScriptGetScriptState(script));
    EXPECT_STREQ("Inventory", functions.MonoScriptGetClassName(script));
    DestroyObjectNow(script);
}

// The object model may hand the service table any object, or none: only a MonoScript answers as one.
TEST_F(MonoScriptTest, TheServiceTableAnswersNothingForAnObjectThatIsNoScript)
{
    MonoScript* script = CreateMonoScriptForClass(Game("Inventory"));
    ASSERT_NE(nullptr, script);
    ScriptingObjectModelFunctions& functions = GetScriptingObjectModelFunctions();
    EXPECT_EQ(Game("Inventory"), functions.MonoScriptGetClass(script));
    EXPECT_STREQ("Inventory", functions.MonoScriptGetClassName(script));
    for (Object* other : {static_cast<Object*>(nullptr), static_cast<Object*>(m_Manager)})
    {
        SCOPED_TRACE(other == nullptr ? "null" : "the manager");
        EXPECT_EQ(nullptr, functions.MonoScriptGetClass(other));
        EXPECT_EQ(kScriptStateNotCompiled, functions.MonoScriptGetScriptState(other));
        EXPECT_FALSE(functions.MonoScriptIsEditorScript(other));
        EXPECT_STREQ("", functions.MonoScriptGetClassName(other));
    }
    DestroyObjectNow(script);
}

// A script made over again from a class is a game script of that class, whatever it was before.
TEST_F(MonoScriptTest, InitialisingFromAClassReplacesAnEditorScriptsNamesAndFlag)
{
    MonoScript* script = NewMonoScript("Old", "Tools", "Editor.dll");
    script->m_IsEditorScript = true;
    script->InitFromClass(Game("Inventory"));
    EXPECT_FALSE(script->m_IsEditorScript);
    EXPECT_FALSE(GetScriptingObjectModelFunctions().MonoScriptIsEditorScript(script));
    EXPECT_EQ("Inventory", std::string(script->m_ClassName.c_str()));
    EXPECT_EQ("Game", std::string(script->m_Namespace.c_str()));
    DestroyObjectNow(script);
}

TEST_F(MonoScriptTest, ScriptsThatNoLongerExistAreSkippedAndCompactedAway)
{
    MonoScript* kept = CreateMonoScriptForClass(Game("Player"));
    MonoScript* dropped = CreateMonoScriptForClass(Game("Inventory"));
    const int32_t droppedID = dropped->GetInstanceID();
    EXPECT_EQ(2u, m_Manager->m_Scripts.size());
    DestroyObjectNow(dropped);
    dynamic_array<Object*> scripts(kMemTest);
    m_Manager->GetAllScripts(scripts);
    ASSERT_EQ(1u, scripts.size());
    EXPECT_EQ(kept, scripts[0]);
    EXPECT_EQ(nullptr, FindMonoScriptForClass(Game("Inventory")));
    EXPECT_EQ(2u, m_Manager->m_Scripts.size());
    m_Manager->CompactScripts();
    EXPECT_EQ((std::vector<int32_t>{kept->GetInstanceID()}), std::vector<int32_t>(m_Manager->m_Scripts.begin(), m_Manager->m_Scripts.end()));
    EXPECT_NE(droppedID, m_Manager->m_Scripts[0]);
    DestroyObjectNow(kept);
}

TEST_F(MonoScriptTest, AReloadWithScriptsLoadedSaysSoOnce)
{
    MonoScript* first = CreateMonoScriptForClass(Game("Player"));
    MonoScript* second = CreateMonoScriptForClass(Game("Inventory"));
    QuietConsole quiet;
    LogCapture log;
    EXPECT_EQ(kReloadSucceeded, m_Manager->ReloadAssembly());
    EXPECT_EQ(1, log.Count("Instances of MonoBehaviour or MonoScript found during assembly reload."));
    EXPECT_EQ(1, log.Count("Reload Assembly may not be called multiple times in the player"));
    DestroyObjectNow(first);
    DestroyObjectNow(second);
}

TEST_F(MonoScriptTest, MethodsAreFoundInANamedImage)
{
    ScriptingImagePtr engine = m_Manager->GetAssemblyImage(0);
    ScriptingMethodPtr init = FindMethodInImage(engine, "ZanthEngine", "ClassLibraryInitializer", "Init");
    ASSERT_NE(nullptr, init);
    EXPECT_STREQ("Init", GetMonoRuntimeFunctions().mono_method_get_name(init));
    EXPECT_EQ(nullptr, FindMethodInImage(engine, "ZanthEngine", "ClassLibraryInitializer", "Missing"));
    EXPECT_EQ(nullptr, FindMethodInImage(engine, "ZanthEngine", "Missing", "Init"));
    EXPECT_EQ(nullptr, FindMethodInImage(nullptr, "ZanthEngine", "ClassLibraryInitializer", "Init"));
}

TEST(MonoScriptNames, TheFullClassNameJoinsANamespaceWithADot)
{
    MonoScript* global = NewMonoScript("Menu", "", "Scripts.dll");
    MonoScript* nested = NewMonoScript("Menu", "Game.Ui", "Scripts.dll");
    EXPECT_EQ("Menu", global->GetFullClassName());
    EXPECT_EQ("Game.Ui.Menu", nested->GetFullClassName());
    EXPECT_STREQ("Menu", global->GetScriptClassName());
    DestroyObjectNow(global);
    DestroyObjectNow(nested);
}

struct StoredVersionOneScript
{
    InlineString name{kMemTest};
    int32_t executionOrder = 0;
    InlineString className{kMemTest};
    InlineString classNamespace{kMemTest};
    InlineString assemblyIdentifier{kMemTest};
    bool hasIdentifier = true;
    static const char* GetTypeName() { return "MonoScript"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(executionOrder, "m_ExecutionOrder");
        transfer.Transfer(className, "m_ClassName");
        transfer.Transfer(classNamespace, "m_Namespace");
        if (hasIdentifier)
            transfer.Transfer(assemblyIdentifier, "m_AssemblyIdentifier");
    }
};

struct StoredCurrentScript
{
    InlineString name{kMemTest};
    int32_t executionOrder = 0;
    Hash128 propertiesHash;
    InlineString className{kMemTest};
    InlineString classNamespace{kMemTest};
    InlineString assemblyName{kMemTest};
    bool isEditorScript = false;
    static const char* GetTypeName() { return "MonoScript"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(4);
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(executionOrder, "m_ExecutionOrder");
        transfer.Transfer(propertiesHash, "m_PropertiesHash");
        transfer.Transfer(className, "m_ClassName");
        transfer.Transfer(classNamespace, "m_Namespace");
        transfer.Transfer(assemblyName, "m_AssemblyName");
        transfer.Transfer(isEditorScript, "m_IsEditorScript");
    }
};

TEST(MonoScriptNames, AClassNameLongerThanTheDataIsRefused)
{
    StoredCurrentScript stored;
    stored.name.assign("Mover");
    stored.className.assign("Mover");
    stored.classNamespace.assign("Game");
    stored.assemblyName.assign("Scripts.dll");
    const StoredObject object = StoreLikeAFile(stored);
    {
        dynamic_array<uint8_t> bytes(object.stream.begin(), object.stream.end(), kMemTest);
        MemoryCacheReader cache(bytes);
        MonoScript* script = NewMonoScript("", "", "");
        EXPECT_TRUE(SafeReadObject(*script, object.tree.Root(), cache, object.start, object.size, 0));
        EXPECT_EQ("Game.Mover", script->GetFullClassName());
        DestroyObjectNow(script);
    }
    // The class name's count: after the name (4 + 5 + 3), the order (4) and the hash (16).
    const uint32_t countAt = object.start + 12 + 4 + 16;
    for (uint32_t count : {0x3FFFFFFDu, 0x1000u})
    {
        SCOPED_TRACE(count);
        StoredObject damaged = object;
        memcpy(&damaged.stream[countAt], &count, 4);
        dynamic_array<uint8_t> bytes(damaged.stream.begin(), damaged.stream.end(), kMemTest);
        MemoryCacheReader cache(bytes);
        MonoScript* script = NewMonoScript("", "", "");
        LogCapture log;
        EXPECT_FALSE(SafeReadObject(*script, damaged.tree.Root(), cache, damaged.start, damaged.size, 0));
        EXPECT_FALSE(log.Entries().empty());
        EXPECT_TRUE(script->m_ClassName.empty());
        DestroyObjectNow(script);
    }
}

TEST(MonoScriptNames, VersionOneAssemblyIdentifiersBecomeAssemblyNames)
{
    struct Case
    {
        const char* identifier;
        bool stored;
        const char* assemblyName;
        const char* classNamespace;
    };
    const Case kCases[] = {
        {"CSharp", true, "Assembly - CSharp.dll", "Kept"},
        {"Zanth Engine Special", true, "ZanthEngine.dll", "ZanthEngine"},
        {"Zanth Editor Special", true, "ZanthEditor.dll", "ZanthEditor"},
        {"Zanth Engine Special ", true, "Assembly - Zanth Engine Special .dll", "Kept"},
        {"", false, "Assembly - .dll", "Kept"},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.identifier);
        StoredVersionOneScript stored;
        stored.name.assign("Mover");
        stored.executionOrder = 12;
        stored.className.assign("Mover");
        stored.classNamespace.assign("Kept");
        stored.assemblyIdentifier.assign(c.identifier);
        stored.hasIdentifier = c.stored;
        const StoredObject object = StoreLikeAFile(stored);
        dynamic_array<uint8_t> bytes(object.stream.begin(), object.stream.end(), kMemTest);
        MemoryCacheReader cache(bytes);
        MonoScript* script = NewMonoScript("", "", "");
        EXPECT_TRUE(SafeReadObject(*script, object.tree.Root(), cache, object.start, object.size, 0));
        EXPECT_EQ(c.assemblyName, std::string(script->m_AssemblyName.c_str()));
        EXPECT_EQ(c.classNamespace, std::string(script->m_Namespace.c_str()));
        EXPECT_EQ("Mover", std::string(script->m_ClassName.c_str()));
        EXPECT_EQ(12, script->m_ExecutionOrder);
        DestroyObjectNow(script);
    }
}
} // namespace
