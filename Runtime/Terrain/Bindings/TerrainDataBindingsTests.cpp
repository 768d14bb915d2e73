// TerrainData's script interface under the real scripting runtime: the eight limits, a new asset
// made by a script (bound to its wrapper, 33 x 33 zero heights, no users), the user list as
// scripts keep it, the grid's size, resolution and thickness, and a binding on an asset whose
// native object is gone.

#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/Testing/ScriptingRuntimeTestEnvironment.h"
#include "Runtime/Mono/Wrappers/ScriptingWrappers.h"
#include "Runtime/Terrain/Bindings/TerrainDataBindings.h"
#include "Runtime/Terrain/Testing/TerrainTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace terrain_data_binding_tests
{
// The runtime with the engine assembly bound, area 74 installed and the tests' scripts opened,
// loaded by the first test that asks and kept until the program ends; null when it cannot be.
MonoImage* TerrainScriptsImage()
{
    static bool tried = false;
    static MonoImage* image = nullptr;
    if (tried)
        return image;
    tried = true;
    if (!HasFileSystem())
        CreateFileSystem();
    QuietConsole quiet;
    if (!ScriptingTestData::LoadRuntime(ScriptingTestData::ManagedFolder(), ScriptingTestData::RuntimeFolder(),
                                        ScriptingTestData::ConfigurationFolder()))
        return nullptr;
    MonoImage* engine = ScriptingTestData::OpenAssembly("ZanthEngine.dll");
    if (engine == nullptr || !BindScriptingEngineAssembly(engine))
        return nullptr;
    InstallTerrainScriptingBindings();
    image = ScriptingTestData::OpenAssembly("TerrainBindingScripts.dll");
    return image;
}

class TerrainDataBindingsTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_NE(nullptr, TerrainScriptsImage()); }
    void TearDown() override
    {
        for (Object* object : m_Objects)
            DestroyObjectNow(object);
    }

    // A static method of ZanthTests.TerrainDataChecks with object arguments; an exception fails.
    static ScriptingObjectPtr Call(const char* method, std::initializer_list<ScriptingObjectPtr> arguments = {})
    {
        ScriptingClassPtr klass =
            GetMonoRuntimeFunctions().mono_class_from_name(TerrainScriptsImage(), "ZanthTests", "TerrainDataChecks");
        EXPECT_NE(nullptr, klass);
        if (klass == nullptr)
            return nullptr;
        ManagedMethodCall call;
        call.Init(ScriptingFindMethod(klass, method, static_cast<int>(arguments.size())));
        for (ScriptingObjectPtr argument : arguments)
        {
            if (argument == nullptr)
                call.arguments.AddNull();
            else
                call.arguments.AddManagedObject(argument);
        }
        EXPECT_TRUE(call.Check()) << method;
        ScriptingObjectPtr exception = nullptr;
        ScriptingObjectPtr result = call.Invoke(exception);
        if (exception != nullptr)
        {
            ManagedExceptionInfo info;
            ExtractExceptionInfo(exception, info);
            ADD_FAILURE() << method << ": " << info.message;
        }
        return result;
    }
    static std::string Text(ScriptingObjectPtr result) { return result != nullptr ? ScriptingStringToUtf8(result) : "(null)"; }

    // A new asset made by the script; the test destroys it at the end.
    TerrainData* CreateByScript(ScriptingObjectPtr& wrapper)
    {
        wrapper = Call("Create");
        TerrainData* data = wrapper != nullptr ? static_cast<TerrainData*>(GetScriptingObjectNativePointer(wrapper)) : nullptr;
        if (data != nullptr)
            m_Objects.push_back(data);
        return data;
    }

    ScriptingObjectPtr GameObjectWrapper(int32_t id)
    {
        GameObject* gameObject =
            static_cast<GameObject*>(Object::CreateByFactory(&g_GameObjectClassRecord, id, kMemBaseObject, kCreateAndRegister));
        EXPECT_NE(nullptr, gameObject);
        m_Objects.push_back(gameObject);
        return CreateScriptingWrapperForObject(GameObjectClass(), gameObject);
    }
    static ScriptingClassPtr GameObjectClass() { return ScriptingFindClass("ZanthEngine.dll", "ZanthEngine", "GameObject"); }

    std::vector<Object*> m_Objects;
};

TEST_F(TerrainDataBindingsTest, TheLimitGettersAnswerTheirConstantsInTableOrder)
{
    EXPECT_EQ("34816 8 1000 10000 16 2048 16 2048", Text(Call("Limits")));
}

TEST_F(TerrainDataBindingsTest, AScriptMadeAssetIsSizedRegisteredAndBoundToItsWrapper)
{
    ScriptingObjectPtr wrapper = nullptr;
    TerrainData* data = CreateByScript(wrapper);
    ASSERT_NE(nullptr, data);
    EXPECT_EQ(wrapper, data->GetCachedScriptingObject());
    EXPECT_LT(data->GetInstanceID(), 0);
    EXPECT_EQ(data, Object::FindByInstanceID(data->GetInstanceID()));
    EXPECT_EQ(&g_TerrainDataClassRecord, data->GetClassRecord());
    const Heightmap& heightmap = data->m_Heightmap;
    EXPECT_EQ(33, heightmap.m_Width);
    EXPECT_EQ(33, heightmap.m_Height);
    EXPECT_EQ(1, heightmap.m_Levels);
    ASSERT_EQ(33u * 33u, heightmap.m_Heights.size());
    EXPECT_TRUE(std::all_of(heightmap.m_Heights.begin(), heightmap.m_Heights.end(), [](int16_t h) { return h == 0; }));
    EXPECT_EQ(0u, data->m_Users.size());
}

TEST_F(TerrainDataBindingsTest, UsersStaySortedWithoutDuplicatesAndNullOrAGoneObjectIsIdZero)
{
    ScriptingObjectPtr wrapper = nullptr;
    TerrainData* data = CreateByScript(wrapper);
    ASSERT_NE(nullptr, data);
    ScriptingObjectPtr first = GameObjectWrapper(40);
    ScriptingObjectPtr second = GameObjectWrapper(-60);
    // A wrapper that no game object backs.
    ScriptingObjectPtr gone = ScriptingObjectNew(GameObjectClass());
    ASSERT_NE(nullptr, gone);
    EXPECT_EQ("0 110 01 11 0", Text(Call("Users", {wrapper, first, second, gone})));
    EXPECT_EQ((std::vector<int32_t>{-60, 40}), std::vector<int32_t>(data->m_Users.begin(), data->m_Users.end()));
}

TEST_F(TerrainDataBindingsTest, ScriptsReadAndSetTheGridsSizeAndResolutionAndTheTerrainHearsEachChange)
{
    ScriptingObjectPtr wrapper = nullptr;
    TerrainData* data = CreateByScript(wrapper);
    ASSERT_NE(nullptr, data);
    GameObject* user = static_cast<GameObject*>(Object::CreateByFactory(&g_GameObjectClassRecord, 70, kMemBaseObject, kCreateAndRegister));
    m_Objects.push_back(user);
    Terrain* terrain = static_cast<Terrain*>(Object::CreateByFactory(&g_TerrainClassRecord, 72, kMemBaseObject, kCreateAndRegister));
    ASSERT_TRUE(user != nullptr && terrain != nullptr);
    user->AddComponentInternal(*terrain);
    TerrainDataAddUser(*data, user);
    EXPECT_EQ("33x33 33 (1, 1, 1) (32, 1, 32) 1 (16, 0, 16) (16, 0.0001, 16) | (31.25, 600, 31.25) (1000, 600, 1000) | "
              "513 (16000, 600, 16000)",
              Text(Call("Grid", {wrapper})));
    EXPECT_EQ(kTerrainChangedHeightmap, terrain->m_PendingChangeFlags);
    EXPECT_EQ(513u * 513u, data->m_Heightmap.m_Heights.size());

    // Requests beyond the reported maximum are held to it; nothing is resized.
    EXPECT_EQ("33 33 65 513 513 1025 32769 32769 32769 32769 513", Text(Call("AdjustedSizes", {wrapper})));
    terrain->m_PendingChangeFlags = 0;
    EXPECT_EQ("2.5 NaN", Text(Call("Thickness", {wrapper})));
    EXPECT_EQ(0, terrain->m_PendingChangeFlags) << "thickness changes tell nobody";
}

TEST_F(TerrainDataBindingsTest, ABindingOnADestroyedAssetRaisesAnEmptyNullReferenceException)
{
    ScriptingObjectPtr wrapper = nullptr;
    TerrainData* data = CreateByScript(wrapper);
    ASSERT_NE(nullptr, data);
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), data));
    DestroyObjectNow(data);
    EXPECT_EQ(nullptr, GetScriptingObjectNativePointer(wrapper));
    EXPECT_EQ("NullReferenceException ''", Text(Call("UseDestroyed", {wrapper})));
}
} // namespace terrain_data_binding_tests
