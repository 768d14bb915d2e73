#include "Runtime/Mono/Manager/MonoManager.h"

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"
#include "Runtime/BaseClasses/Testing/SafeReadObject.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Mono/ScriptClasses/CoreManagedClasses.h"
#include "Runtime/Mono/ScriptingRuntimeHost.h"
#include "Runtime/Mono/ScriptClasses/Testing/ScriptClassTestSupport.h"
#include "Runtime/Mono/Testing/DeliveredLogCapture.h"
#include "Runtime/Serialize/Testing/ByteOrderRoundTrip.h"
#include "Runtime/Serialize/Testing/SafeReadTestSupport.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Tools/Testing/AddressSpaceLimit.h"
#include "Tools/Testing/ChildProcessTestSupport.h"
#include "Tools/Testing/ConsoleCapture.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
const bool g_MonoManagerFactoryForTests = AddCoreClassHookInstallerForTests(&MonoManager::InstallClassHooks);

std::string GameFolder(const char* name)
{
    return ScriptingTestData::DataFolder() + "/" + name;
}

dynamic_array<InlineString> Names(std::initializer_list<const char*> names)
{
    dynamic_array<InlineString> result(kMemTest);
    for (const char* name : names)
        result.push_back(InlineString(name, kMemTest));
    return result;
}

std::vector<std::string> NamesOf(const MonoManager& manager)
{
    std::vector<std::string> names;
    for (const InlineString& name : manager.GetAssemblyNames())
        names.emplace_back(name.c_str());
    return names;
}

// Positions of the texts in the output, in order; npos for the first one missing or out of order.
bool AppearInOrder(const std::string& output, const std::vector<std::string>& texts)
{
    size_t from = 0;
    for (const std::string& text : texts)
    {
        const size_t at = output.find(text, from);
        if (at == std::string::npos)
            return false;
        from = at + text.size();
    }
    return true;
}

int Occurrences(const std::string& output, const std::string& text)
{
    int count = 0;
    for (size_t at = output.find(text); at != std::string::npos; at = output.find(text, at + 1))
        ++count;
    return count;
}

// What the start's fatal-error handler was told; the test's handler returns, as none in a player does.
std::vector<std::string> g_FatalErrors;
void RecordFatalError(const char* message)
{
    g_FatalErrors.emplace_back(message);
}

int g_ReloadCallbackCalls = 0;
void CountReloadCallback()
{
    ++g_ReloadCallbackCalls;
}

class MonoManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_PreviousDirectory = GetFileSystem()->GetCurrentDirectory();
        m_Manager = static_cast<MonoManager*>(Object::CreateByFactory(&g_MonoManagerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        ASSERT_NE(nullptr, m_Manager);
    }
    void TearDown() override
    {
        DestroyObjectNow(m_Manager);
        GetFileSystem()->SetCurrentDirectory(m_PreviousDirectory.c_str());
    }
    void UseDataFolder(const std::string& folder) { GetFileSystem()->SetCurrentDirectory(folder.c_str()); }
    ScriptingImagePtr Image(int index) const { return m_Manager->GetAssemblyImage(index); }

    MonoManager* m_Manager = nullptr;
    std::string m_PreviousDirectory;
};

TEST_F(MonoManagerTest, ReloadLoadsTheEngineAndTheAvailableScriptAssemblies)
{
    UseDataFolder(GameFolder("Game"));
    m_Manager->SetAssemblyNames(Names({"ZanthEngine.dll", "", "Scripts.dll", "Missing.dll"}));
    const AssemblyMask mask = m_Manager->GetAvailableAssemblyMask();
    ASSERT_EQ(4u, mask.bitCount);
    EXPECT_TRUE(mask.Get(0));
    EXPECT_FALSE(mask.Get(1));
    EXPECT_TRUE(mask.Get(2));
    EXPECT_FALSE(mask.Get(3));

    GetEngineCallbackLists().scriptAssembliesLoaded.Register(&CountReloadCallback);
    g_ReloadCallbackCalls = 0;
    ConsoleCapture console;
    DeliveredLogCapture log;
    const ReloadAssemblyStatus status = m_Manager->ReloadAssembly();
    const std::string output = console.Output();
    GetEngineCallbackLists().scriptAssembliesLoaded.Unregister(&CountReloadCallback);

    EXPECT_EQ(kReloadSucceeded, status);
    const std::string managed = GameFolder("Game") + "/Managed/";
    EXPECT_TRUE(AppearInOrder(output, {"Begin MonoManager ReloadAssembly\n",
                                       "Loading " + managed + "ZanthEngine.dll into Zanth Child Domain\n",
                                       "Loading " + managed + "Scripts.dll into Zanth Child Domain\n",
                                       "- Completed reload, in "}))
        << output;
    EXPECT_EQ(std::string::npos, output.find("Missing")) << output;
    EXPECT_EQ(std::string::npos, output.find("Failed")) << output;
    for (const DeliveredLogEntry& entry : DeliveredLogCapture::Entries())
        ADD_FAILURE() << entry.messageAndStackTrace;
    EXPECT_EQ(1, g_ReloadCallbackCalls);

    ASSERT_NE(nullptr, Image(0));
    ASSERT_NE(nullptr, Image(2));
    EXPECT_EQ(nullptr, Image(1));
    EXPECT_EQ(nullptr, Image(3));
    EXPECT_EQ(2, m_Manager->GetAssemblyIndexFromImage(Image(2)));
    EXPECT_EQ(0, m_Manager->GetAssemblyIndexFromImage(Image(0)));
    EXPECT_EQ(-1, m_Manager->GetAssemblyIndexFromImage(ScriptingGetCorlib()));
    EXPECT_EQ(-1, m_Manager->GetAssemblyIndexFromImage(nullptr));
    // The first slot's image is named like any other; an image of no slot has no name.
    EXPECT_EQ("ZanthEngine.dll", m_Manager->GetAssemblyNameOfImage(Image(0)));
    EXPECT_EQ("Scripts.dll", m_Manager->GetAssemblyNameOfImage(Image(2)));
    EXPECT_EQ("", m_Manager->GetAssemblyNameOfImage(ScriptingGetCorlib()));
    EXPECT_EQ("Scripts.dll", m_Manager->GetAssemblyName(2));
    EXPECT_EQ("", m_Manager->GetAssemblyName(3));
    EXPECT_EQ("Managed/Missing.dll", m_Manager->GetAssemblyPath(3));

    // The script classes resolve through the manager's own list, and the tables were built.
    ScriptingClassPtr player = ScriptingFindClass("Scripts.dll", "Game", "Player");
    ASSERT_NE(nullptr, player);
    EXPECT_EQ(Image(2), ScriptingClassGetImage(player));
    EXPECT_EQ(nullptr, ScriptingFindClass("Missing.dll", "Game", "Player"));
    EXPECT_TRUE(HasCoreManagedClasses());
    EXPECT_FALSE(m_Manager->m_NativeTypeClasses.empty());
    EXPECT_EQ(&g_IntClassRecord, FindNativeClassForManagedClass(*m_Manager, m_Manager->m_CommonClasses.int32));
    EXPECT_TRUE(m_Manager->IsScriptAssemblyFile(managed + "Scripts.dll"));
    EXPECT_FALSE(m_Manager->IsScriptAssemblyFile(managed + "ZanthEngine.dll"));

    // A second reload is reported and carried out.
    ConsoleCapture again;
    LogCapture errors;
    EXPECT_EQ(kReloadSucceeded, m_Manager->ReloadAssembly());
    EXPECT_EQ(1, errors.Count("Reload Assembly may not be called multiple times in the player"));
    EXPECT_NE(nullptr, Image(2));
}

TEST_F(MonoManagerTest, ABrokenScriptAssemblyFailsOnlyItsOwnIndex)
{
    UseDataFolder(GameFolder("BrokenScripts"));
    m_Manager->SetAssemblyNames(Names({"ZanthEngine.dll", "", "Scripts.dll"}));
    ConsoleCapture console;
    DeliveredLogCapture log;
    g_FatalErrors.clear();
    SetScriptingRuntimeFatalErrorHandler(&RecordFatalError);
    EXPECT_EQ(kReloadScriptAssemblyFailed, m_Manager->ReloadAssembly());
    SetScriptingRuntimeFatalErrorHandler(nullptr);
    // The runtime's own words follow its refusal; a broken image is no want of memory, and the reload
    // goes on.
    EXPECT_TRUE(g_FatalErrors.empty());
    EXPECT_NE(std::string::npos, console.Output().find("Failed loading assembly Managed/Scripts.dll\n"
                                                       "The scripting runtime's reason: File does not contain a valid CIL image\n"))
        << console.Output();
    EXPECT_NE(std::string::npos, console.Output().find("- Completed reload, in "));

    std::vector<DeliveredLogEntry> failures;
    for (const DeliveredLogEntry& entry : DeliveredLogCapture::Entries())
    {
        if (entry.messageAndStackTrace.find("Loading script assembly") != std::string::npos)
            failures.push_back(entry);
    }
    ASSERT_EQ(1u, failures.size());
    EXPECT_EQ(0u, failures[0].messageAndStackTrace.find("Loading script assembly \"Managed/Scripts.dll\" failed!"));
    EXPECT_EQ("Runtime/Mono/MonoManager", failures[0].file);
    EXPECT_EQ(0x44u, failures[0].mode);
    EXPECT_EQ(m_Manager->GetInstanceID(), failures[0].instanceID);

    EXPECT_NE(nullptr, Image(0));
    EXPECT_EQ(nullptr, Image(2));
    EXPECT_TRUE(HasCoreManagedClasses());
    EXPECT_FALSE(m_Manager->m_NativeTypeClasses.empty());
}

TEST_F(MonoManagerTest, AMissingEngineAssemblyEndsTheReloadAfterItsFirstHalf)
{
    UseDataFolder(GameFolder("NoSuchGame"));
    m_Manager->SetAssemblyNames(Names({"ZanthEngine.dll", "", "Scripts.dll"}));
    GetEngineCallbackLists().scriptAssembliesLoaded.Register(&CountReloadCallback);
    g_ReloadCallbackCalls = 0;
    ConsoleCapture console;
    LogCapture log;
    const ReloadAssemblyStatus status = m_Manager->ReloadAssembly();
    GetEngineCallbackLists().scriptAssembliesLoaded.Unregister(&CountReloadCallback);
    EXPECT_EQ(kReloadEngineAssemblyFailed, status);
    EXPECT_EQ(1, log.Count("Loading script assembly \"Managed/ZanthEngine.dll\" failed!"));
    // The file could not be read: no console line of its own, and no second half.
    EXPECT_EQ(std::string::npos, console.Output().find("Failed loading")) << console.Output();
    EXPECT_EQ(std::string::npos, console.Output().find("Completed reload")) << console.Output();
    EXPECT_EQ(0, g_ReloadCallbackCalls);
    EXPECT_EQ(nullptr, Image(0));
    EXPECT_TRUE(m_Manager->m_NativeTypeClasses.empty());
    EXPECT_FALSE(HasCoreManagedClasses());
    const CommonScriptingClasses zero = {};
    EXPECT_EQ(0, memcmp(&zero, &m_Manager->m_CommonClasses, sizeof(zero)));

    // The engine assembly back for the tests that follow.
    UseDataFolder(GameFolder("Game"));
    QuietConsole quiet;
    EXPECT_EQ(kReloadSucceeded, m_Manager->ReloadAssembly());
}

TEST_F(MonoManagerTest, AnEngineOnlyListStillBuildsTheTablesAndTellsTheProjectFolder)
{
    UseDataFolder(GameFolder("Game"));
    m_Manager->SetAssemblyNames(Names({"ZanthEngine.dll"}));
    GetEngineCallbackLists().scriptAssembliesLoaded.Register(&CountReloadCallback);
    g_ReloadCallbackCalls = 0;
    QuietConsole quiet;
    const ReloadAssemblyStatus status = m_Manager->ReloadAssembly();
    GetEngineCallbackLists().scriptAssembliesLoaded.Unregister(&CountReloadCallback);
    EXPECT_EQ(kReloadSucceeded, status);
    EXPECT_EQ(1, g_ReloadCallbackCalls);
    EXPECT_TRUE(HasCoreManagedClasses());

    MonoRuntimeFunctions& runtime = GetMonoRuntimeFunctions();
    ScriptingClassPtr utility = GetCoreManagedClasses().stackTraceUtility_SetProjectFolder.IsNull()
                                    ? nullptr
                                    : ScriptingMethodGetClass(GetCoreManagedClasses().stackTraceUtility_SetProjectFolder);
    ASSERT_NE(nullptr, utility);
    MonoClassField* field = runtime.mono_class_get_field_from_name(utility, "projectFolder");
    ASSERT_NE(nullptr, field);
    ScriptingStringPtr folder = nullptr;
    runtime.mono_field_static_get_value(runtime.mono_class_vtable(runtime.mono_domain_get(), utility), field, &folder);
    EXPECT_EQ(GameFolder("Game") + "/", ScriptingStringToUtf8(folder));
}

TEST_F(MonoManagerTest, AMaskShorterThanTheListStopsLoadingAtItsEnd)
{
    UseDataFolder(GameFolder("Game"));
    m_Manager->SetAssemblyNames(Names({"ZanthEngine.dll", "", "Scripts.dll"}));
    AssemblyMask mask(2);
    mask.Set(0, true);
    mask.Set(2, true);
    EXPECT_FALSE(mask.Get(2));
    ConsoleCapture console;
    EXPECT_EQ(kAssemblyLoadSucceeded, m_Manager->LoadAssemblies(mask));
    EXPECT_NE(nullptr, Image(0));
    EXPECT_EQ(nullptr, Image(2));
    // Only the set bit grew the image array.
    EXPECT_EQ(1u, m_Manager->GetImageCount());
    // Index 0 is loaded once and kept: the second request loads nothing.
    EXPECT_EQ(kAssemblyLoadSucceeded, m_Manager->LoadAssemblies(mask));
    EXPECT_EQ(1, Occurrences(console.Output(), "ZanthEngine.dll into Zanth Child Domain"));
    // An empty request loads nothing and succeeds.
    EXPECT_EQ(kAssemblyLoadSucceeded, m_Manager->LoadAssemblies(AssemblyMask(3)));
    // A clear bit drops the index's image.
    EXPECT_EQ(kAssemblyLoadSucceeded, m_Manager->LoadAssemblies([] {
        AssemblyMask other(3);
        other.Set(2, true);
        return other;
    }()));
    EXPECT_EQ(nullptr, Image(0));
    EXPECT_NE(nullptr, Image(2));
    EXPECT_EQ(3u, m_Manager->GetImageCount());
}

TEST_F(MonoManagerTest, ClassesAreFoundByAssemblyName)
{
    UseDataFolder(GameFolder("Game"));
    m_Manager->SetAssemblyNames(Names({"ZanthEngine.dll", "", "Scripts.dll", "Missing.dll"}));
    QuietConsole quiet;
    ASSERT_EQ(kReloadSucceeded, m_Manager->ReloadAssembly());

    ScriptingClassPtr systemObject = m_Manager->FindClassInAssembly("Object", "System", "mscorlib.dll");
    ASSERT_NE(nullptr, systemObject);
    EXPECT_EQ(ScriptingGetCorlib(), ScriptingClassGetImage(systemObject));
    EXPECT_EQ(Image(0), ScriptingClassGetImage(m_Manager->FindClassInAssembly("Object", "ZanthEngine", "ZanthEngine.dll")));
    // Not listed, but loaded by the runtime (the test environment opened it): found by its name.
    ScriptingClassPtr outer = m_Manager->FindClassInAssembly("Outer", "ZanthTests", "ScriptClassTests.dll");
    ASSERT_NE(nullptr, outer);
    EXPECT_STREQ("Outer", ScriptingClassGetName(outer));
    EXPECT_EQ(nullptr, m_Manager->FindClassInAssembly("Player", "Game", "Missing.dll"));
    EXPECT_EQ(nullptr, m_Manager->FindClassInAssembly("Player", "Game", "Unloaded.dll"));
    EXPECT_NE(nullptr, m_Manager->FindClassCaseInsensitive("game", "PLAYER"));

    LogCapture log;
    EXPECT_EQ(nullptr, m_Manager->GetEngineClass("NoSuchClass", true));
    EXPECT_TRUE(log.Entries().empty());
    EXPECT_EQ(nullptr, m_Manager->GetEngineClass("NoSuchClass", false));
    EXPECT_EQ(1, log.Count("Mono Class NoSuchClass couldn't be found! This might lead to random crashes later on!"));
    EXPECT_NE(nullptr, m_Manager->GetEngineClass("Camera", false));
}

TEST_F(MonoManagerTest, RegisteredScriptsStaySortedAndUnique)
{
    for (int32_t id : {7, 3, 7, 5})
        m_Manager->RegisterScript(id);
    EXPECT_EQ((std::vector<int32_t>{3, 5, 7}), std::vector<int32_t>(m_Manager->m_Scripts.begin(), m_Manager->m_Scripts.end()));
}

// Stored forms written by the tests' own layouts.
struct StoredScriptReference
{
    int32_t instanceID = 0;
    static const char* GetTypeName() { return "PPtr<MonoScript>"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferReference(instanceID);
    }
};
template<class Element>
struct StoredTestSet : dynamic_array<Element>
{
    StoredTestSet() : dynamic_array<Element>(kMemTest) {}
};
} // namespace

template<class Element>
struct SerializeTraits<StoredTestSet<Element>>
{
    static const char* GetTypeName() { return "set"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 4;
    template<class TransferFunction>
    static void Transfer(StoredTestSet<Element>& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(static_cast<dynamic_array<Element>&>(data));
    }
};

namespace
{
struct StoredMonoManager
{
    int version = 2;
    StoredTestSet<StoredScriptReference> scripts;
    dynamic_array<InlineString> assemblyNames{kMemTest};
    StoredTestSet<InlineString> customDlls;

    static const char* GetTypeName() { return "MonoManager"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(scripts, "m_Scripts");
        transfer.Transfer(assemblyNames, "m_AssemblyNames");
        transfer.Transfer(customDlls, "m_CustomDlls");
    }
};

StoredMonoManager MakeStored(int version, std::initializer_list<const char*> names, std::initializer_list<const char*> custom)
{
    StoredMonoManager stored;
    stored.version = version;
    for (int32_t id : {9, 4})
        stored.scripts.push_back(StoredScriptReference{id});
    for (const char* name : names)
        stored.assemblyNames.push_back(InlineString(name, kMemTest));
    for (const char* name : custom)
        stored.customDlls.push_back(InlineString(name, kMemTest));
    return stored;
}

bool CheckedRead(Object& object, const StoredObject& stored)
{
    dynamic_array<uint8_t> bytes(stored.stream.begin(), stored.stream.end(), kMemTest);
    MemoryCacheReader cache(bytes);
    return SafeReadObject(object, stored.tree.Root(), cache, stored.start, stored.size, 0);
}

TEST_F(MonoManagerTest, VersionOneListsBecomeTheEngineTheReservedSlotAndTheCustomAssemblies)
{
    StoredMonoManager stored = MakeStored(1, {"A.dll", "B.dll", "C.dll"}, {"Z.dll", "C.dll", "D.dll"});
    EXPECT_TRUE(CheckedRead(*m_Manager, StoreLikeAFile(stored)));
    EXPECT_EQ((std::vector<std::string>{"ZanthEngine.dll", "", "C.dll", "D.dll", "Z.dll"}), NamesOf(*m_Manager));
    EXPECT_EQ((std::vector<int32_t>{4, 9}), std::vector<int32_t>(m_Manager->m_Scripts.begin(), m_Manager->m_Scripts.end()));
}

TEST_F(MonoManagerTest, VersionTwoListsIgnoreStoredCustomAssemblies)
{
    StoredMonoManager stored = MakeStored(2, {"ZanthEngine.dll", "", "Scripts.dll"}, {"Z.dll"});
    EXPECT_TRUE(CheckedRead(*m_Manager, StoreLikeAFile(stored)));
    EXPECT_EQ((std::vector<std::string>{"ZanthEngine.dll", "", "Scripts.dll"}), NamesOf(*m_Manager));
}

TEST_F(MonoManagerTest, AStoredNameLongerThanTheDataIsRefusedAndLeavesTheListEmpty)
{
    StoredMonoManager stored = MakeStored(2, {"ZanthEngine.dll", "Scripts.dll"}, {});
    StoredObject object = StoreLikeAFile(stored);
    // The first name's length: after the script set (count, two references) and the name count.
    const uint32_t lengthAt = object.start + 4 + 2 * 12 + 4;
    for (uint32_t length : {0x3FFFFFFDu, 0x100u})
    {
        SCOPED_TRACE(length);
        StoredObject damaged = object;
        memcpy(&damaged.stream[lengthAt], &length, 4);
        LogCapture log;
        EXPECT_FALSE(CheckedRead(*m_Manager, damaged));
        EXPECT_FALSE(log.Entries().empty());
        for (const InlineString& name : m_Manager->GetAssemblyNames())
            EXPECT_STREQ("", name.c_str());
    }
}

TEST_F(MonoManagerTest, TheStreamedFormsCarryBothListsInEitherByteOrder)
{
    m_Manager->SetAssemblyNames(Names({"ZanthEngine.dll", "", "Scripts.dll"}));
    for (int32_t id : {6, 2})
        m_Manager->RegisterScript(id);
    for (bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped);
        dynamic_array<uint8_t> bytes(kMemTest);
        ASSERT_TRUE(WriteInByteOrder(*m_Manager, swapped, bytes));
        // Two references (file id = instance id, path id 0 without file references), three names.
        EXPECT_EQ(4u + 2 * 12 + 4 + (4 + 16) + 4 + (4 + 12), bytes.size());
        const uint32_t firstCount = swapped ? 0x02000000u : 2u;
        EXPECT_EQ(0, memcmp(bytes.data(), &firstCount, 4));

        MonoManager* copy = static_cast<MonoManager*>(Object::CreateByFactory(&g_MonoManagerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        EXPECT_EQ(bytes.size(), ReadInByteOrder(*copy, swapped, bytes, kMemTest));
        EXPECT_EQ(NamesOf(*m_Manager), NamesOf(*copy));
        EXPECT_EQ((std::vector<int32_t>{2, 6}), std::vector<int32_t>(copy->m_Scripts.begin(), copy->m_Scripts.end()));
        DestroyObjectNow(copy);
        // The copy took slot 5 from the fixture's manager; it is given back.
        SetGlobalManager(kMonoManagerSlot, m_Manager);
    }
}

TEST_F(MonoManagerTest, TheTypeTreeIsASetOfScriptReferencesAndAVectorOfNames)
{
    struct Node
    {
        int depth;
        const char* name;
        const char* type;
        int size;
        bool isArray;
    };
    const Node expected[] = {
        {0, "Base", "MonoManager", -1, false},
        {1, "m_Scripts", "set", -1, false},
        {2, "Array", "Array", -1, true},
        {3, "size", "int", 4, false},
        {3, "data", "PPtr<MonoScript>", 12, false},
        {4, "m_FileID", "int", 4, false},
        {4, "m_PathID", "SInt64", 8, false},
        {1, "m_AssemblyNames", "vector", -1, false},
        {2, "Array", "Array", -1, true},
        {3, "size", "int", 4, false},
        {3, "data", "string", -1, false},
        {4, "Array", "Array", -1, true},
        {5, "size", "int", 4, false},
        {5, "data", "char", 1, false},
    };
    TypeTree tree(kMemTypeTree);
    TypeTreeGenerator generator(tree, kTransferFlagFileReferences);
    m_Manager->SerializeTypeTree(generator);
    ASSERT_EQ(static_cast<int>(sizeof(expected) / sizeof(expected[0])), tree.GetNodeCount());
    for (int i = 0; i < tree.GetNodeCount(); ++i)
    {
        SCOPED_TRACE(i);
        TypeTreeIterator node(&tree, i);
        const TypeTreeNode& record = tree.GetNode(i);
        EXPECT_EQ(expected[i].depth, record.m_Depth);
        EXPECT_STREQ(expected[i].name, node.Name());
        EXPECT_STREQ(expected[i].type, node.Type());
        EXPECT_EQ(expected[i].size, record.m_ByteSize);
        EXPECT_EQ(expected[i].isArray, record.m_IsArray != 0);
    }
    EXPECT_EQ(2, tree.GetNode(0).m_Version);
}

// In a process that never loaded the runtime.
TEST(MonoManagerWithoutRuntime, Child_AManagerKeepsItsListsAndLoadsNothing)
{
    SKIP_UNLESS_SCRIPTING_CHILD();
    MonoManager* manager = static_cast<MonoManager*>(Object::CreateByFactory(&g_MonoManagerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_NE(nullptr, manager);
    manager->SetAssemblyNames(Names({"ZanthEngine.dll", "", "Scripts.dll"}));
    ConsoleCapture console;
    manager->AfterLoad(kAfterLoadFromSerializedFile);
    EXPECT_EQ("", console.Output());
    AssemblyMask all(3);
    all.Set(0, true);
    all.Set(2, true);
    EXPECT_EQ(kAssemblyLoadSucceeded, manager->LoadAssemblies(all));
    EXPECT_EQ(nullptr, manager->GetAssemblyImage(0));
    EXPECT_EQ(nullptr, manager->FindClassInAssembly("Object", "System", "mscorlib.dll"));
    EXPECT_EQ(3u, manager->GetAssemblyNames().size());
    DestroyObjectNow(manager);
}

// The runtime copies an assembly's bytes before it reads them, and says so by its status when it
// cannot have the copy. Under a cap of the address space mapped now plus 576 MiB, a sparse file of
// 384 MiB is read whole by the engine and refused its copy by the runtime (384 + 384 > 576): the
// manager says why, and tells the start's fatal-error handler, which a player ends its start with.
constexpr size_t kCopiedAssemblyBytes = size_t(384) << 20;

TEST(MonoManagerMemory, Child_AnAssemblyTheRuntimeCannotCopyIsReportedAsMemoryToTheStart)
{
    SKIP_UNLESS_SCRIPTING_CHILD();
    {
        QuietConsole quiet;
        ASSERT_TRUE(ScriptingTestData::LoadRuntime(ScriptingTestData::ManagedFolder(), ScriptingTestData::RuntimeFolder(),
                                                   ScriptingTestData::ConfigurationFolder()));
    }
    const std::string folder = MakeTemporaryFolderForTest();
    ASSERT_EQ(0, mkdir((folder + "/Managed").c_str(), 0755));
    FILE* big = fopen((folder + "/Managed/Big.dll").c_str(), "wb");
    ASSERT_NE(nullptr, big);
    ASSERT_EQ(0, ftruncate(fileno(big), static_cast<off_t>(kCopiedAssemblyBytes)));
    fclose(big);
    GetFileSystem()->SetCurrentDirectory(folder.c_str());
    MonoManager* manager = static_cast<MonoManager*>(Object::CreateByFactory(&g_MonoManagerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_NE(nullptr, manager);
    manager->SetAssemblyNames(Names({"ZanthEngine.dll", "", "Big.dll"}));
    AssemblyMask onlyBig(3);
    onlyBig.Set(2, true);
    SetScriptingRuntimeFatalErrorHandler(&RecordFatalError);
    ConsoleCapture console;
    ASSERT_TRUE(LimitAddressSpaceToMappedPlus(kCopiedAssemblyBytes + kCopiedAssemblyBytes / 2));
    EXPECT_EQ(kAssemblyLoadFailed, manager->LoadAssemblies(onlyBig));
    SetScriptingRuntimeFatalErrorHandler(nullptr);
    EXPECT_NE(std::string::npos, console.Output().find("Failed loading assembly Managed/Big.dll\n"
                                                       "The scripting runtime's reason: Cannot allocate memory\n"))
        << console.Output();
    ASSERT_EQ(1u, g_FatalErrors.size());
    EXPECT_EQ("Failed loading assembly Managed/Big.dll: Cannot allocate memory", g_FatalErrors[0]);
}

TEST(MonoManagerMemory, AnAssemblyTheRuntimeCannotCopyIsReportedAsMemoryToTheStart)
{
    if (!AddressSpaceCanBeLimitedForTest())
        GTEST_SKIP() << "the sanitizer's shadow memory is address space of its own";
    ScriptingTestData::ChildResult child = ScriptingTestData::RunChildCase(
        "MonoManagerMemory.Child_AnAssemblyTheRuntimeCannotCopyIsReportedAsMemoryToTheStart");
    EXPECT_TRUE(ScriptingTestData::ChildPassed(child));
}

TEST(MonoManagerWithoutRuntime, AManagerInAProgramWithoutScriptingLoadsNothing)
{
    ScriptingTestData::ChildResult child =
        ScriptingTestData::RunChildCase("MonoManagerWithoutRuntime.Child_AManagerKeepsItsListsAndLoadsNothing");
    EXPECT_TRUE(ScriptingTestData::ChildPassed(child));
}

TEST_F(MonoManagerTest, TheManagerIsSlotFiveAndTheClassFinderWhileItLives)
{
    EXPECT_EQ(m_Manager, GetMonoManagerIfExists());
    EXPECT_EQ(m_Manager, &GetMonoManager());
    EXPECT_EQ(m_Manager, GetScriptClassRegistry());
    EXPECT_FALSE(m_Manager->IsEditorRegistry());
}
} // namespace
