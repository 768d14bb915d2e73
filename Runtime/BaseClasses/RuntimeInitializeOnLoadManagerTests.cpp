#include "Runtime/BaseClasses/RuntimeInitializeOnLoadManager.h"

#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/Testing/DeliveredLogCapture.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/MemorySerialization.h"
#include "Runtime/Serialize/Testing/ByteOrderRoundTrip.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace ObjectTestFixtures;

// The managed runtime as these tests see it: a few classes with methods, reached only through the
// runtime function table.
struct MonoImage
{
    const char* assemblyName;
};
struct MonoAssembly
{
    MonoImage* image;
};
struct MonoMethod
{
    const char* name;
    uint32_t parameterCount;
    bool isGenericDefinition;
    bool throws;
};
struct MonoClass
{
    MonoImage* image;
    const char* classNamespace;
    const char* name;
    MonoClass* parent;
    std::vector<MonoMethod*> methods;
};
struct MonoMethodSignature
{
    MonoMethod* method;
};
struct ScriptingObject
{
    int unused;
};

namespace
{
MonoImage g_CoreLibrary{"mscorlib.dll"};
MonoImage g_GameAssembly{"Game.dll"};
MonoAssembly g_GameAssemblyLoaded{&g_GameAssembly};

MonoMethod g_Setup{"Setup", 0, false, false};
MonoMethod g_Boot{"Boot", 0, false, false};
MonoMethod g_Fails{"Fails", 0, false, true};
MonoMethod g_InheritedInit{"InheritedInit", 0, false, false};
MonoMethod g_OpenGenericLate{"Late", 0, true, false};
MonoMethod g_BaseLate{"Late", 0, false, false};

MonoClass g_BaseClass{&g_GameAssembly, "Game", "Base", nullptr, {&g_InheritedInit, &g_BaseLate}};
MonoClass g_DerivedClass{&g_GameAssembly, "Game", "Derived", &g_BaseClass, {&g_Setup, &g_Fails, &g_OpenGenericLate}};
MonoClass g_GlobalClass{&g_GameAssembly, "", "Startup", nullptr, {&g_Boot}};
MonoClass g_CoreClass{&g_CoreLibrary, "System", "Object", nullptr, {&g_Setup}};
MonoClass* const g_Classes[] = {&g_BaseClass, &g_DerivedClass, &g_GlobalClass, &g_CoreClass};

ScriptingObject g_ThrownException{0};
std::vector<std::string> g_Invoked;

MonoImage* TestGetCorlib()
{
    return &g_CoreLibrary;
}
// The runtime has loaded one assembly besides the core library; images are named without ".dll".
void TestAssemblyForeach(MonoAssemblyForeachFunction function, void* userData)
{
    function(&g_GameAssemblyLoaded, userData);
}
const char* TestImageGetName(MonoImage* image)
{
    return image == &g_GameAssembly ? "Game" : "mscorlib";
}
MonoImage* TestAssemblyGetImage(MonoAssembly* assembly)
{
    return assembly->image;
}
MonoClass* TestClassFromName(MonoImage* image, const char* classNamespace, const char* name)
{
    for (MonoClass* klass : g_Classes)
    {
        if (klass->image == image && strcmp(klass->classNamespace, classNamespace) == 0 && strcmp(klass->name, name) == 0)
            return klass;
    }
    return nullptr;
}
MonoClass* TestClassGetParent(MonoClass* klass)
{
    return klass->parent;
}
MonoMethod* TestClassGetMethods(MonoClass* klass, void** iterator)
{
    size_t next = reinterpret_cast<size_t>(*iterator);
    if (next >= klass->methods.size())
        return nullptr;
    *iterator = reinterpret_cast<void*>(next + 1);
    return klass->methods[next];
}
const char* TestMethodGetName(MonoMethod* method)
{
    return method->name;
}
MonoMethodSignature* TestMethodSignature(MonoMethod* method)
{
    static MonoMethodSignature signature;
    signature.method = method;
    return &signature;
}
uint32_t TestSignatureParamCount(MonoMethodSignature* signature)
{
    return signature->method->parameterCount;
}
int32_t TestSignatureIsInstance(MonoMethodSignature*)
{
    return 0;
}
int32_t TestMethodIsGeneric(MonoMethod* method)
{
    return method->isGenericDefinition ? 1 : 0;
}
int32_t TestMethodIsInflated(MonoMethod*)
{
    return 0;
}
ScriptingObjectPtr TestRuntimeInvoke(MonoMethod* method, void* object, void**, ScriptingObjectPtr* exception)
{
    g_Invoked.push_back(std::string(method->name) + (object != nullptr ? "(on object)" : ""));
    if (method->throws)
        *exception = &g_ThrownException;
    return nullptr;
}

class RuntimeInitializeOnLoadTest : public testing::Test
{
protected:
    void SetUp() override
    {
        g_Invoked.clear();
        m_SavedRuntime = GetMonoRuntimeFunctions();
        MonoRuntimeFunctions& runtime = GetMonoRuntimeFunctions();
        runtime = MonoRuntimeFunctions{};
        runtime.mono_get_corlib = &TestGetCorlib;
        runtime.mono_assembly_foreach = &TestAssemblyForeach;
        runtime.mono_image_get_name = &TestImageGetName;
        runtime.mono_assembly_get_image = &TestAssemblyGetImage;
        runtime.mono_class_from_name = &TestClassFromName;
        runtime.mono_class_get_parent = &TestClassGetParent;
        runtime.mono_class_get_methods = &TestClassGetMethods;
        runtime.mono_method_get_name = &TestMethodGetName;
        runtime.mono_method_signature = &TestMethodSignature;
        runtime.mono_signature_get_param_count = &TestSignatureParamCount;
        runtime.mono_signature_is_instance = &TestSignatureIsInstance;
        runtime.zanth_mono_method_is_generic = &TestMethodIsGeneric;
        runtime.zanth_mono_method_is_inflated = &TestMethodIsInflated;
        runtime.mono_runtime_invoke = &TestRuntimeInvoke;

        m_Previous = GetGlobalManager(kRuntimeInitializeOnLoadManagerSlot);
        m_Manager = NewManager();
        ASSERT_NE(nullptr, m_Manager);
        SetGlobalManager(kRuntimeInitializeOnLoadManagerSlot, m_Manager);

        // Assemblies 0 and 1, namespaces 0 and 1; classes 0 Derived, 1 Startup, 2 an unloaded
        // assembly's class, 3 a class the assembly does not have.
        m_Manager->m_AssemblyNames = Strings({"Game.dll", "Missing.dll"});
        m_Manager->m_NamespaceNames = Strings({"Game", ""});
        m_Manager->m_ClassInfos.push_back(ClassInfo(0, 0, "Derived"));
        m_Manager->m_ClassInfos.push_back(ClassInfo(0, 1, "Startup"));
        m_Manager->m_ClassInfos.push_back(ClassInfo(1, 0, "Derived"));
        m_Manager->m_ClassInfos.push_back(ClassInfo(0, 0, "Nowhere"));
        // Methods 0 Setup, 1 Boot, 2 InheritedInit (on the base), 3 Fails, 4 Late (generic here, plain
        // on the base), 5 on the unloaded assembly, 6 on the missing class, 7 missing method.
        AddMethod(0, "Setup");
        AddMethod(1, "Boot");
        AddMethod(0, "InheritedInit");
        AddMethod(0, "Fails");
        AddMethod(0, "Late");
        AddMethod(2, "Setup");
        AddMethod(3, "Setup");
        AddMethod(0, "NoSuchMethod");
    }

    void TearDown() override
    {
        DestroyObjectNow(m_Manager);
        SetGlobalManager(kRuntimeInitializeOnLoadManagerSlot, m_Previous);
        GetMonoRuntimeFunctions() = m_SavedRuntime;
    }

    static RuntimeInitializeOnLoadManager* NewManager()
    {
        return static_cast<RuntimeInitializeOnLoadManager*>(Object::CreateByFactory(
            &g_RuntimeInitializeOnLoadManagerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    }

    static dynamic_array<InlineString> Strings(std::initializer_list<const char*> texts)
    {
        dynamic_array<InlineString> result(kMemManager);
        for (const char* text : texts)
            result.push_back(InlineString(text, kMemString));
        return result;
    }
    static dynamic_array<int32_t> Order(std::initializer_list<int32_t> indices)
    {
        return dynamic_array<int32_t>(indices, kMemManager);
    }
    static RuntimeInitializeClassInfo ClassInfo(int32_t assembly, int32_t classNamespace, const char* name)
    {
        RuntimeInitializeClassInfo info;
        info.m_AssemblyNameIndex = assembly;
        info.m_NamespaceIndex = classNamespace;
        info.m_ClassName = name;
        return info;
    }
    void AddMethod(int32_t classIndex, const char* name)
    {
        RuntimeInitializeClassMethodInfo info;
        info.m_ClassIndex = classIndex;
        info.m_MethodName = name;
        info.m_OrderNumber = static_cast<int32_t>(m_Manager->m_ClassMethodInfos.size());
        m_Manager->m_ClassMethodInfos.push_back(info);
    }

    typedef std::vector<std::string> Calls;

    MonoRuntimeFunctions m_SavedRuntime;
    Object* m_Previous = nullptr;
    RuntimeInitializeOnLoadManager* m_Manager = nullptr;
};

TEST_F(RuntimeInitializeOnLoadTest, EachPhaseRunsTheEngineListThenTheOtherInStoredOrder)
{
    m_Manager->m_BeforeZanthMethodExecutionOrders = Order({1, 0});
    m_Manager->m_BeforeMethodExecutionOrders = Order({0, 2});
    m_Manager->m_AfterZanthMethodExecutionOrders = Order({2});
    m_Manager->m_AfterMethodExecutionOrders = Order({1, 1});

    SilencedConsole silenced;
    LogCapture log;
    m_Manager->ExecuteInitializeOnLoad(true);
    // An index listed in both lists runs twice, first from the engine's list.
    EXPECT_EQ((Calls{"Boot", "Setup", "Setup", "InheritedInit"}), g_Invoked);
    g_Invoked.clear();
    m_Manager->ExecuteInitializeOnLoad(false);
    EXPECT_EQ((Calls{"InheritedInit", "Boot", "Boot"}), g_Invoked);
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(RuntimeInitializeOnLoadTest, MethodsAreFoundOnBaseClassesPastOpenGenericDefinitions)
{
    m_Manager->ExecuteMethods(Order({2, 4}));
    ASSERT_EQ(2u, g_Invoked.size());
    EXPECT_EQ("InheritedInit", g_Invoked[0]);
    EXPECT_EQ("Late", g_Invoked[1]);
    EXPECT_EQ(&g_BaseLate, ScriptingFindMethod(&g_DerivedClass, "Late", -1).method);
    EXPECT_EQ(&g_BaseLate, ScriptingFindMethod(&g_DerivedClass, "Late", 0).method);
    EXPECT_TRUE(ScriptingFindMethod(&g_DerivedClass, "Late", 2).IsNull());
    EXPECT_EQ(&g_CoreClass, ScriptingFindClass("mscorlib.dll", "System", "Object"));
    EXPECT_EQ(&g_GlobalClass, ScriptingFindClass("Game.dll", "", "Startup"));
    EXPECT_EQ(nullptr, ScriptingFindClass("Missing.dll", "Game", "Derived"));
}

TEST_F(RuntimeInitializeOnLoadTest, AThrowingMethodIsLoggedAndTheNextOneStillRuns)
{
    SilencedConsole silenced;
    // Exceptions reach the log with their texts filled, past its entry point.
    DeliveredLogCapture log;
    m_Manager->ExecuteMethods(Order({3, 1}));
    EXPECT_EQ((Calls{"Fails", "Boot"}), g_Invoked);
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ(0x20104u, log.Entries()[0].mode);
}

TEST_F(RuntimeInitializeOnLoadTest, EntriesThatCannotBeResolvedAreSkippedSilently)
{
    // An unloaded assembly, a missing class, a missing method.
    SilencedConsole silenced;
    LogCapture log;
    m_Manager->ExecuteMethods(Order({5, 6, 7, 1}));
    EXPECT_EQ((Calls{"Boot"}), g_Invoked);
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(RuntimeInitializeOnLoadTest, StoredIndicesOutsideTheirTablesSkipTheEntry)
{
    m_Manager->m_ClassInfos.push_back(ClassInfo(7, 0, "Derived"));   // class 4: assembly out of range
    m_Manager->m_ClassInfos.push_back(ClassInfo(0, -3, "Derived"));  // class 5: namespace out of range
    AddMethod(4, "Setup");   // method 8
    AddMethod(5, "Setup");   // method 9
    AddMethod(99, "Setup");  // method 10
    AddMethod(-1, "Setup");  // method 11
    SilencedConsole silenced;
    LogCapture log;
    m_Manager->ExecuteMethods(Order({-1, 12, 2147483647, 8, 9, 10, 11, 1}));
    EXPECT_EQ((Calls{"Boot"}), g_Invoked);
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(RuntimeInitializeOnLoadTest, NothingRunsWithoutARuntimeOrWithEmptyLists)
{
    m_Manager->ExecuteInitializeOnLoad(true);
    m_Manager->ExecuteInitializeOnLoad(false);
    EXPECT_TRUE(g_Invoked.empty());

    m_Manager->m_BeforeZanthMethodExecutionOrders = Order({0, 1});
    GetMonoRuntimeFunctions() = MonoRuntimeFunctions{};
    m_Manager->ExecuteInitializeOnLoad(true);
    EXPECT_TRUE(g_Invoked.empty());
}

TEST_F(RuntimeInitializeOnLoadTest, OnlyTheStartupLoadingModesRunMethodsThroughTheSceneLoadLists)
{
    m_Manager->m_BeforeZanthMethodExecutionOrders = Order({0});
    m_Manager->m_AfterMethodExecutionOrders = Order({1});
    EngineCallbackLists& lists = GetEngineCallbackLists();
    const uint32_t beforeCount = lists.sceneLoadedBeforeIntegrate.GetCount();
    const uint32_t afterCount = lists.sceneLoaded.GetCount();

    RuntimeInitializeOnLoadManager::InitializeClass();
    EXPECT_EQ(beforeCount + 1, lists.sceneLoadedBeforeIntegrate.GetCount());
    EXPECT_EQ(afterCount + 1, lists.sceneLoaded.GetCount());
    for (int mode : {0, 1, 3, 5})
    {
        lists.sceneLoadedBeforeIntegrate.Invoke(0, nullptr, mode);
        lists.sceneLoaded.Invoke(0, nullptr, mode);
    }
    EXPECT_TRUE(g_Invoked.empty());
    for (int mode : {2, 4})
    {
        lists.sceneLoadedBeforeIntegrate.Invoke(0, nullptr, mode);
        lists.sceneLoaded.Invoke(0, nullptr, mode);
    }
    EXPECT_EQ((Calls{"Setup", "Boot", "Setup", "Boot"}), g_Invoked);

    // Without a manager in slot 19 the callbacks do nothing.
    SetGlobalManager(kRuntimeInitializeOnLoadManagerSlot, nullptr);
    lists.sceneLoadedBeforeIntegrate.Invoke(0, nullptr, 2);
    EXPECT_EQ(4u, g_Invoked.size());

    RuntimeInitializeOnLoadManager::CleanupClass();
    EXPECT_EQ(beforeCount, lists.sceneLoadedBeforeIntegrate.GetCount());
    EXPECT_EQ(afterCount, lists.sceneLoaded.GetCount());
    EXPECT_FALSE(lists.sceneLoadedBeforeIntegrate.IsRegistered(&RuntimeInitializeOnLoadManager::OnBeforeLoadedSceneAwake));
    EXPECT_FALSE(lists.sceneLoaded.IsRegistered(&RuntimeInitializeOnLoadManager::OnAfterLoadedSceneAwake));
}

// Appends little-endian words and strings as the stream lays them out.
class StreamBytes
{
public:
    StreamBytes& Int(int32_t value)
    {
        Append(&value, 4);
        return *this;
    }
    StreamBytes& Byte(uint8_t value)
    {
        Append(&value, 1);
        return *this;
    }
    StreamBytes& String(const char* text)
    {
        Int(static_cast<int32_t>(strlen(text)));
        Append(text, strlen(text));
        return Pad();
    }
    StreamBytes& Pad()
    {
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
        return *this;
    }
    void Append(const void* data, size_t size)
    {
        const uint8_t* first = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), first, first + size);
    }
    std::vector<uint8_t> bytes;
};

TEST_F(RuntimeInitializeOnLoadTest, StreamedFormPadsWhereTheLayoutSays)
{
    m_Manager->m_AssemblyNames = Strings({"A.dll"});
    m_Manager->m_NamespaceNames = Strings({""});
    m_Manager->m_ClassInfos.clear();
    RuntimeInitializeClassInfo info = ClassInfo(0, 0, "Foo");
    info.m_NumOfMethods = 2;
    info.m_MethodIndex = 5;
    info.m_IsZanthClass = true;
    m_Manager->m_ClassInfos.push_back(info);
    m_Manager->m_ClassMethodInfos.clear();
    AddMethod(0, "Init");
    m_Manager->m_BeforeZanthMethodExecutionOrders = Order({0});

    StreamBytes expected;
    expected.Int(1).String("A.dll");
    expected.Int(1).String("");
    expected.Int(1).Int(0).Int(0).String("Foo").Int(2).Int(5).Byte(1).Pad();
    expected.Int(1).Int(0).String("Init").Int(0);
    expected.Int(1).Int(0).Int(0).Int(0).Int(0);

    dynamic_array<uint8_t> written(kMemTest);
    ASSERT_TRUE(WriteSerializedDataToVector(
        m_Manager,
        [](StreamedBinaryWriter& writer, void* object) { static_cast<RuntimeInitializeOnLoadManager*>(object)->SerializeWrite(writer); },
        written, 0));
    ASSERT_EQ(expected.bytes.size(), written.size());
    EXPECT_EQ(0, memcmp(expected.bytes.data(), written.data(), written.size()));
}

TEST_F(RuntimeInitializeOnLoadTest, AllEightListsSurviveAWriteAndReadInBothByteOrders)
{
    m_Manager->m_AssemblyNames = Strings({"Game.dll", "", "Other.dll"});
    m_Manager->m_NamespaceNames = Strings({"", "Game"});
    m_Manager->m_BeforeZanthMethodExecutionOrders = Order({3, 1});
    m_Manager->m_AfterZanthMethodExecutionOrders = Order({});
    m_Manager->m_BeforeMethodExecutionOrders = Order({0, 0, 7});
    m_Manager->m_AfterMethodExecutionOrders = Order({-5});
    m_Manager->m_ClassInfos[1].m_IsZanthClass = true;

    for (bool swapped : {false, true})
    {
        dynamic_array<uint8_t> bytes(kMemTest);
        ASSERT_TRUE(WriteInByteOrder(*m_Manager, swapped, bytes));
        RuntimeInitializeOnLoadManager* copy = NewManager();
        ASSERT_NE(nullptr, copy);
        EXPECT_EQ(bytes.size(), ReadInByteOrder(*copy, swapped, bytes, kMemManager));

        ASSERT_EQ(3u, copy->m_AssemblyNames.size());
        EXPECT_EQ("Other.dll", copy->m_AssemblyNames[2]);
        EXPECT_TRUE(copy->m_AssemblyNames[1].empty());
        ASSERT_EQ(2u, copy->m_NamespaceNames.size());
        EXPECT_EQ("Game", copy->m_NamespaceNames[1]);
        ASSERT_EQ(m_Manager->m_ClassInfos.size(), copy->m_ClassInfos.size());
        for (size_t i = 0; i < copy->m_ClassInfos.size(); ++i)
        {
            EXPECT_EQ(m_Manager->m_ClassInfos[i].m_AssemblyNameIndex, copy->m_ClassInfos[i].m_AssemblyNameIndex);
            EXPECT_EQ(m_Manager->m_ClassInfos[i].m_NamespaceIndex, copy->m_ClassInfos[i].m_NamespaceIndex);
            EXPECT_EQ(m_Manager->m_ClassInfos[i].m_ClassName, copy->m_ClassInfos[i].m_ClassName);
            EXPECT_EQ(m_Manager->m_ClassInfos[i].m_IsZanthClass, copy->m_ClassInfos[i].m_IsZanthClass);
        }
        ASSERT_EQ(m_Manager->m_ClassMethodInfos.size(), copy->m_ClassMethodInfos.size());
        for (size_t i = 0; i < copy->m_ClassMethodInfos.size(); ++i)
        {
            EXPECT_EQ(m_Manager->m_ClassMethodInfos[i].m_ClassIndex, copy->m_ClassMethodInfos[i].m_ClassIndex);
            EXPECT_EQ(m_Manager->m_ClassMethodInfos[i].m_MethodName, copy->m_ClassMethodInfos[i].m_MethodName);
            EXPECT_EQ(m_Manager->m_ClassMethodInfos[i].m_OrderNumber, copy->m_ClassMethodInfos[i].m_OrderNumber);
        }
        EXPECT_EQ((std::vector<int32_t>{3, 1}), std::vector<int32_t>(copy->m_BeforeZanthMethodExecutionOrders.begin(),
                                                                      copy->m_BeforeZanthMethodExecutionOrders.end()));
        EXPECT_TRUE(copy->m_AfterZanthMethodExecutionOrders.empty());
        EXPECT_EQ((std::vector<int32_t>{0, 0, 7}), std::vector<int32_t>(copy->m_BeforeMethodExecutionOrders.begin(),
                                                                         copy->m_BeforeMethodExecutionOrders.end()));
        EXPECT_EQ((std::vector<int32_t>{-5}), std::vector<int32_t>(copy->m_AfterMethodExecutionOrders.begin(),
                                                                    copy->m_AfterMethodExecutionOrders.end()));
        DestroyObjectNow(copy);
    }
}

TEST_F(RuntimeInitializeOnLoadTest, TheTypeTreeMarksTheAlignedFieldsOfTheLayout)
{
    TypeTree tree(kMemTypeTree);
    tree.Reset();
    {
        TypeTreeGenerator generator(tree, 0, m_Manager, sizeof(RuntimeInitializeOnLoadManager));
        m_Manager->SerializeTypeTree(generator);
    }
    TypeTreeIterator root = tree.Root();
    EXPECT_STREQ("RuntimeInitializeOnLoadManager", root.Type());
    EXPECT_EQ(1, root.GetNode().m_Version);
    struct AlignedCase
    {
        const char* path;
        bool aligned;
    };
    const AlignedCase cases[] = {
        {"m_AssemblyNames", false},
        {"m_NamespaceNames", true},
        {"m_ClassInfos", true},
        {"m_ClassMethodInfos", true},
        {"m_BeforeZanthMethodExecutionOrders", false},
        {"m_BeforeMethodExecutionOrders", false},
        {"m_AfterMethodExecutionOrders", true},
        {"m_ClassInfos.Array.data.m_AssemblyNameIndex", false},
        {"m_ClassInfos.Array.data.m_NamespaceIndex", true},
        {"m_ClassInfos.Array.data.m_ClassName", true},
        {"m_ClassInfos.Array.data.m_NumOfMethods", false},
        {"m_ClassInfos.Array.data.m_MethodIndex", true},
        {"m_ClassInfos.Array.data.m_IsZanthClass", true},
        {"m_ClassMethodInfos.Array.data.m_MethodName", true},
        {"m_ClassMethodInfos.Array.data.m_OrderNumber", true},
    };
    for (const AlignedCase& c : cases)
    {
        TypeTreeIterator node = root.FindChildByPath(c.path);
        ASSERT_FALSE(node.IsNull()) << c.path;
        EXPECT_EQ(c.aligned, (node.GetNode().m_MetaFlag & kMetaFlagAlignAfter) != 0) << c.path;
    }
    EXPECT_STREQ("ClassInfo", root.FindChildByPath("m_ClassInfos.Array.data").Type());
    EXPECT_STREQ("bool", root.FindChildByPath("m_ClassInfos.Array.data.m_IsZanthClass").Type());
}

TEST_F(RuntimeInitializeOnLoadTest, AStoredCountBeyondTheDataReadsAsEmptyLists)
{
    const int32_t words[] = {0x7FFFFFFF, 3, 1};
    dynamic_array<uint8_t> bytes(kMemTest);
    bytes.resize_uninitialized(sizeof(words));
    memcpy(bytes.data(), words, sizeof(words));
    SilencedConsole quiet;
    EXPECT_FALSE(ReadSerializedDataFromVector(
        m_Manager,
        [](StreamedBinaryReader& reader, void* object) { static_cast<RuntimeInitializeOnLoadManager*>(object)->SerializeRead(reader); },
        bytes, 0, kMemManager));
    EXPECT_TRUE(m_Manager->m_AssemblyNames.empty());
    m_Manager->ExecuteInitializeOnLoad(true);
    EXPECT_TRUE(g_Invoked.empty());
}
}
