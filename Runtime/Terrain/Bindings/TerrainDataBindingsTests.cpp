// The terrain binding area under the real scripting runtime: its 140 names in order. TerrainData's
// script interface: the eight limits, a new asset made by a script (bound to its wrapper, 33 x 33
// zero heights, no users), the user list as scripts keep it, the grid's size, resolution and
// thickness, a binding on an asset whose native object is gone, and the splat, detail and tree
// prototypes converted to and from their managed records. The Terrain component's: its settings
// with their clamps, references, heights, a missing terrain, the active terrains, new terrain
// game objects and the probe list.

#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/Testing/ScriptingRuntimeTestEnvironment.h"
#include "Runtime/Mono/Wrappers/ScriptingWrappers.h"
#include "Runtime/Terrain/Bindings/TerrainDataBindings.h"
#include "Runtime/Terrain/ActiveTerrainList.h"
#include "Runtime/Terrain/Bindings/TerrainPrototypeConversions.h"
#include "Runtime/Terrain/Bindings/TerrainScriptingClasses.h"
#include "Runtime/Mono/ScriptClasses/ScriptClassRegistry.h"
#include "Runtime/Terrain/Heightmap.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/Testing/TerrainTestSupport.h"

#include "Tools/Testing/LogCapture.h"

#include "Runtime/Terrain/Testing/WindTestSupport.h"
#include "Runtime/Terrain/Trees/Tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

const ScriptingBindingArea& GetTerrainNativesArea();
// Natives called straight from the tests, as the generated tables declare them.
ScriptingObjectPtr TerrainData_CUSTOM_GetAlphamapTexture(TerrainData& self, int32_t index);
void TerrainData_CUSTOM_SetBasemapDirty(TerrainData& self, uint8_t dirty);
void Terrain_Set_Custom_PropCastShadows(Terrain& self, uint8_t value);

namespace terrain_data_binding_tests
{
// The runtime with the engine assembly bound, area 74 installed and the tests' scripts opened,
// loaded by the first test that asks and kept until the program ends; null when it cannot be.
MonoImage* TerrainScriptsImage()
{
    static MonoImage* const image = ScriptingTestData::LoadRuntimeWithScripts("TerrainBindingScripts.dll", &InstallTerrainScriptingBindings);
    return image;
}

class TerrainDataBindingsTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_NE(nullptr, TerrainScriptsImage()); }
    // Game objects go with their components: a terrain left behind would keep its id, which the
    // persistent manager may hand to a file object of a later test.
    void TearDown() override
    {
        for (Object* object : m_Objects)
        {
            if (object->IsDerivedFrom(g_GameObjectClassRecord))
                DestroyObjectWithRules(object, false);
            else
                DestroyObjectNow(object);
        }
    }

    // A static method of ZanthTests.TerrainDataChecks (or of the named checks) with object
    // arguments; an exception fails.
    static ScriptingObjectPtr Call(const char* method, std::initializer_list<ScriptingObjectPtr> arguments = {},
                                   const char* checks = "TerrainDataChecks")
    {
        ScriptingClassPtr klass = GetMonoRuntimeFunctions().mono_class_from_name(TerrainScriptsImage(), "ZanthTests", checks);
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
    // The detail atlas and the base maps upload through it.
    RecordingTextureDevice m_TextureDevice;
};

TEST(TerrainBindingArea, HoldsTerrainsSixtyThreeAndTreesThreeBindingsThenTerrainDatasSeventySevenInRegistrationOrder)
{
    const ScriptingBindingArea& area = GetTerrainNativesArea();
    EXPECT_EQ(74, area.number);
    EXPECT_STREQ("Terrain", area.name);
    std::vector<std::string> names;
    for (int i = 0; area.names[i] != nullptr; ++i)
    {
        names.push_back(area.names[i]);
        EXPECT_NE(nullptr, area.functions[i]) << area.names[i];
    }
    ASSERT_EQ(63u + 3u + 77u, names.size());
    // Positions counted from 1 within each class, as the registration list counts them.
    const std::vector<std::pair<size_t, const char*>> terrain = {
        {1, "get_terrainData"}, {10, "set_treeMaximumFullLODCount"}, {21, "get_lightmapIndex"},
        {25, "INTERNAL_get_lightmapScaleOffset"}, {33, "GetClosestReflectionProbesInternal"}, {38, "INTERNAL_get_legacySpecular"},
        {46, "INTERNAL_CALL_SampleHeight"}, {49, "SetNeighbors"}, {50, "get_treeLODBiasMultiplier"}, {56, "INTERNAL_CALL_GetPosition"},
        {58, "INTERNAL_CALL_RemoveTrees"}, {60, "Internal_GetSplatMaterialPropertyBlock"}, {62, "get_activeTerrains"},
        {63, "CreateTerrainGameObject"},
    };
    for (const auto& [position, name] : terrain)
        EXPECT_EQ(std::string("ZanthEngine.Terrain::") + name, names[position - 1]) << position;
    EXPECT_EQ("ZanthEngine.Tree::get_data", names[63]);
    EXPECT_EQ("ZanthEngine.Tree::set_data", names[64]);
    EXPECT_EQ("ZanthEngine.Tree::get_hasSpeedTreeWind", names[65]);
    const std::vector<std::pair<size_t, const char*>> terrainData = {
        {1, "Internal_GetMaximumResolution"}, {9, "Internal_Create"}, {12, "RemoveUser"}, {13, "get_heightmapWidth"},
        {22, "set_thickness"}, {23, "GetHeight"}, {29, "INTERNAL_CALL_GetInterpolatedNormal"}, {30, "GetAdjustedSize"},
        {31, "get_wavingGrassStrength"}, {44, "ResetDirtyDetails"}, {45, "RefreshPrototypes"}, {47, "set_detailPrototypes"},
        {50, "Internal_SetDetailLayer"}, {51, "get_treeInstances"}, {52, "set_treeInstances"}, {55, "get_treeInstanceCount"},
        {58, "RemoveTreePrototype"}, {59, "RecalculateTreePositions"}, {60, "RemoveDetailPrototype"},
        {62, "UpgradeScaledTreePrototype"}, {63, "get_alphamapLayers"}, {69, "Internal_SetAlphamaps"},
        {73, "get_alphamapTextureCount"}, {75, "set_splatPrototypes"}, {76, "AddTree"}, {77, "INTERNAL_CALL_RemoveTrees"},
    };
    for (const auto& [position, name] : terrainData)
        EXPECT_EQ(std::string("ZanthEngine.TerrainData::") + name, names[66 + position - 1]) << position;
}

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
// Blocks outside the grid, negative lengths and arrays shorter than the block are refused before
// anything is read or written; a written value reads back exactly; the plane's normal and slopes.
TEST_F(TerrainDataBindingsTest, ScriptsReadAndWriteHeightBlocksWithinTheGridOnly)
{
    ScriptingObjectPtr wrapper = nullptr;
    TerrainData* data = CreateByScript(wrapper);
    ASSERT_NE(nullptr, data);
    GameObject* user = static_cast<GameObject*>(Object::CreateByFactory(&g_GameObjectClassRecord, 90, kMemBaseObject, kCreateAndRegister));
    m_Objects.push_back(user);
    Terrain* terrain = static_cast<Terrain*>(Object::CreateByFactory(&g_TerrainClassRecord, 92, kMemBaseObject, kCreateAndRegister));
    ASSERT_TRUE(user != nullptr && terrain != nullptr);
    user->AddComponentInternal(*terrain);
    // A script behaviour's stand-in that records every message the game object gets.
    GameObjectTestFixtures::MessageTableScope messages;
    auto* probe = GameObjectTestFixtures::NewRegisteredObject<GameObjectTestFixtures::MonoBehaviourProbe>();
    user->AddComponentInternal(*probe);
    TerrainDataAddUser(*data, user);
    GameObjectTestFixtures::ReceivedMessages().clear();

    const std::string refused = "'Trying to access out-of-bounds terrain height information.'";
    EXPECT_EQ("33x33 0 0x0 |" + std::to_string(refused.size()) + " True True True True True | 0.5 300 |" + refused + refused +
                  refused + " ArgumentException 300 0",
              Text(Call("HeightBlocks", {wrapper})));
    EXPECT_EQ(16383, data->m_Heightmap.m_Heights[0]);
    EXPECT_EQ(1 | 2, terrain->m_PendingChangeFlags) << "heights, then the trees set onto them";
    std::vector<int> delivered;
    for (const GameObjectTestFixtures::ReceivedMessage& message : GameObjectTestFixtures::ReceivedMessages())
        if (message.messageID == kOnTerrainChanged.messageIndex)
            delivered.push_back(int(message.data));
    EXPECT_EQ((std::vector<int>{1, 2, 1}), delivered)
        << "\"OnTerrainChanged\" from SetHeights with the heights, then the trees; then from the new size";

    terrain->m_PendingChangeFlags = 0;
    EXPECT_EQ("-0.7071 0.7071 0.0000 45.0 26.6 0.750", Text(Call("Slope", {wrapper})));
    EXPECT_EQ(kTerrainChangedHeightmap | kTerrainChangedDelayedHeightmapUpdate, terrain->m_PendingChangeFlags)
        << "the size, then the delayed heights";
}

TEST_F(TerrainDataBindingsTest, WavingGrassIsStoredAsGivenAndTheDetailGridStaysWithinTheLimits)
{
    ScriptingObjectPtr wrapper = nullptr;
    TerrainData* data = CreateByScript(wrapper);
    ASSERT_NE(nullptr, data);
    EXPECT_EQ("0 0 0 8 0.7,0.6,0.5,0 0.5 0.5 0.5 | 2,-1,0.5,3 -1 100 NaN | 1024 16 | 0 8 2000 1000",
              Text(Call("Details", {wrapper})));
    EXPECT_EQ(4u, data->m_DetailDatabase.m_Patches.size());
}

// Densities are held to bytes, a layer leaves a patch with its last count, a write whose array
// is shorter than its rectangle or that starts past the map changes nothing.
TEST_F(TerrainDataBindingsTest, ScriptsSetDetailPrototypesAndLayers)
{
    ScriptingObjectPtr wrapper = nullptr;
    TerrainData* data = CreateByScript(wrapper);
    ASSERT_NE(nullptr, data);
    Texture2D* texture = TerrainTestSupport::NewSolidTexture(4, ColorRGBA32(255, 255, 255, 255));
    ASSERT_NE(nullptr, texture);
    m_Objects.push_back(texture);
    ScriptingObjectPtr textureWrapper =
        CreateScriptingWrapperForObject(ScriptingFindClass("ZanthEngine.dll", "ZanthEngine", "Texture2D"), texture);
    ScriptingObjectPtr mesh = GameObjectWrapper(100);

    LogCapture log;
    EXPECT_EQ("0 [] | NullReferenceException 'Element 1 is null' 2 expected 3 expected VertexLit True | "
              "255 0 7 9 0 [1][1][1] [] | ArgumentException 'Detail layer data does not cover its rectangle' "
              "ArgumentException 'Detail layer data does not cover its rectangle' [] 0 2",
              Text(Call("DetailLayers", {wrapper, mesh, textureWrapper})));
    EXPECT_EQ(2, log.Count("Terrain has zero detail resolution"));
    EXPECT_EQ(1, log.Count("Detail index out of bounds in DetailDatabase.SetLayers"));
    EXPECT_EQ(1, log.Count("only implemented in editor"));
    ASSERT_EQ(2u, data->m_DetailDatabase.m_DetailPrototypes.size());
    EXPECT_EQ(texture->GetInstanceID(), data->m_DetailDatabase.m_DetailPrototypes[0].prototypeTexture.instanceID);
    EXPECT_EQ(100, data->m_DetailDatabase.m_DetailPrototypes[1].prototype.instanceID);
    EXPECT_EQ(4u, data->m_DetailDatabase.m_Patches.size());
    for (const DetailPatch& patch : data->m_DetailDatabase.m_Patches)
        EXPECT_TRUE(patch.layerIndices.empty());
}

// Trees added and removed through the store's rules, one changed in place only where its
// prototype and position stay, the list replaced as a block of 40-byte records.
TEST_F(TerrainDataBindingsTest, ScriptsPlaceChangeAndRemoveTrees)
{
    ScriptingObjectPtr wrapper = nullptr;
    TerrainData* data = CreateByScript(wrapper);
    ASSERT_NE(nullptr, data);
    ScriptingObjectPtr prefab = GameObjectWrapper(110);
    GameObject* user = static_cast<GameObject*>(Object::CreateByFactory(&g_GameObjectClassRecord, 112, kMemBaseObject, kCreateAndRegister));
    m_Objects.push_back(user);
    Terrain* terrain = static_cast<Terrain*>(Object::CreateByFactory(&g_TerrainClassRecord, 114, kMemBaseObject, kCreateAndRegister));
    ASSERT_TRUE(user != nullptr && terrain != nullptr);
    user->AddComponentInternal(*terrain);
    TerrainDataAddUser(*data, user);

    LogCapture log;
    EXPECT_EQ("0 NullReferenceException 'Element 0 is null' 2 expected 0.5 null | TrueTrueFalse 2 [0.5,0,0.5:0 1,0,0.25:1] 4 | "
              "IndexOutOfRangeException 'index' IndexOutOfRangeException 'index' ArgumentException 'Cannot change the tree prototype.' "
              "ArgumentException 'Cannot change the tree position.' | 01 [1,0,0.25:1] [0.25,0,0.75:1 0,0,1:0 1,0,0.5:0] "
              "NullReferenceException '(null)' False | 0 0",
              Text(Call("TreeEdits", {wrapper, prefab})));
    EXPECT_EQ(1, log.Count("Cannot add tree instance: invalid prototype index 2"));
    EXPECT_EQ(1, log.Count("Tree removed: invalid prototype 5"));
    EXPECT_EQ(1, log.Count("only implemented in editor"));
    EXPECT_EQ(kTerrainChangedTreeInstances, terrain->m_PendingChangeFlags) << "the prototypes' 8 is taken at once, not kept";
    EXPECT_EQ(1, log.Count("Tree removed: invalid prototype 1")) << "clearing the prototypes drops the trees";

    ScriptingObjectPtr instances = nullptr;
    {
        ScriptingClassPtr klass = ScriptingFindClass("ZanthEngine.dll", "ZanthEngine", "TreeInstance");
        ASSERT_NE(nullptr, klass);
        instances = CreateScriptingArray(klass, sizeof(TreeInstance), 1);
    }
    ASSERT_NE(nullptr, instances);
    MonoRuntimeFunctions& runtime = GetMonoRuntimeFunctions();
    EXPECT_EQ(int32_t(sizeof(TreeInstance)), runtime.mono_array_element_size(runtime.mono_object_get_class(instances)));
}

// Reading, removing and adding on an empty store: the index raises, a removal of nothing tells no
// user, a bad prototype index is logged and refused, and prototypes cannot be removed here.
TEST_F(TerrainDataBindingsTest, AnEmptyTreeStoreRaisesOnReadsAndTellsNoUserOfARemovalOfNothing)
{
    ScriptingObjectPtr wrapper = nullptr;
    TerrainData* data = CreateByScript(wrapper);
    ASSERT_NE(nullptr, data);
    GameObject* user = static_cast<GameObject*>(Object::CreateByFactory(&g_GameObjectClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    m_Objects.push_back(user);
    Terrain* terrain = static_cast<Terrain*>(Object::CreateByFactory(&g_TerrainClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_TRUE(user != nullptr && terrain != nullptr);
    user->AddComponentInternal(*terrain);
    TerrainDataAddUser(*data, user);
    terrain->m_PendingChangeFlags = 0;

    LogCapture log;
    EXPECT_EQ("0 0 IndexOutOfRangeException 'index' 0 False 0", Text(Call("EmptyTreeStore", {wrapper})));
    EXPECT_EQ(0, terrain->m_PendingChangeFlags) << "nothing removed, nobody told";
    EXPECT_EQ(1, log.Count("Cannot add tree instance: invalid prototype index 3"));
    EXPECT_EQ(1, log.Count("only implemented in editor"));
    EXPECT_EQ(2u, log.Entries().size());
    // Re-seating an empty store still tells its users.
    data->m_TreeDatabase.RecalculateTreePositions();
    EXPECT_EQ(kTerrainChangedTreeInstances, terrain->m_PendingChangeFlags);
}

// A layer's alphamap reads as floats and takes writes only from an array that covers the
// rectangle; bad rectangles and short or missing arrays raise.
TEST_F(TerrainDataBindingsTest, ScriptsSetSplatLayersAndReadAndWriteAlphamaps)
{
    ScriptingObjectPtr wrapper = nullptr;
    TerrainData* data = CreateByScript(wrapper);
    ASSERT_NE(nullptr, data);
    ScriptingClassPtr textureClass = ScriptingFindClass("ZanthEngine.dll", "ZanthEngine", "Texture2D");
    Texture2D* red = TerrainTestSupport::NewSolidTexture(4, ColorRGBA32(255, 0, 0, 255));
    Texture2D* green = TerrainTestSupport::NewSolidTexture(4, ColorRGBA32(0, 255, 0, 255));
    ASSERT_TRUE(red != nullptr && green != nullptr);
    m_Objects.push_back(red);
    m_Objects.push_back(green);
    ScriptingObjectPtr redWrapper = CreateScriptingWrapperForObject(textureClass, red);
    ScriptingObjectPtr greenWrapper = CreateScriptingWrapperForObject(textureClass, green);

    EXPECT_EQ("0 0 NullReferenceException 'Element 0 is null' NullReferenceException 'Element 2 is null' 2 1 16 16", Text(Call("SplatSetup", {wrapper, redWrapper, greenWrapper})));
    Texture2D* alpha = SplatDatabaseGetAlphaTexture(data->m_SplatDatabase, 0);
    ASSERT_NE(nullptr, alpha);
    ScriptingObjectPtr alphaWrapper = CreateScriptingWrapperForObject(textureClass, alpha);
    const std::string invalidGet = "ArgumentException 'Invalid argument for GetAlphaMaps'";
    const std::string invalidSet = "ArgumentException 'Invalid argument for SetAlphaMaps'";
    EXPECT_EQ("2 expected other expected | 1x2x2 101 1001 0x0x2 | " + invalidGet + " " + invalidGet + " " + invalidSet + " " + invalidSet,
              Text(Call("SplatChecks", {wrapper, redWrapper, alphaWrapper})));
    EXPECT_EQ(nullptr, TerrainData_CUSTOM_GetAlphamapTexture(*data, 1));
    EXPECT_EQ(nullptr, TerrainData_CUSTOM_GetAlphamapTexture(*data, -1));
    TerrainData_CUSTOM_SetBasemapDirty(*data, 2);
    EXPECT_TRUE(data->m_SplatDatabase.m_BaseMapDirty);
}

// References cross as the objects' wrappers one way and instance ids the other: a wrapper without
// a native object is id 0, an id that resolves to nothing is null. Everything else is copied, and a
// detail prototype keeps what scripts do not see.
TEST_F(TerrainDataBindingsTest, PrototypesCrossToAndFromTheirManagedRecords)
{
    Texture2D* texture = TerrainTestSupport::NewSolidTexture(4, ColorRGBA32(1, 2, 3, 4));
    ASSERT_NE(nullptr, texture);
    m_Objects.push_back(texture);
    ScriptingObjectPtr textureWrapper =
        CreateScriptingWrapperForObject(ScriptingFindClass("ZanthEngine.dll", "ZanthEngine", "Texture2D"), texture);
    ScriptingObjectPtr unbound = ScriptingObjectNew(ScriptingFindClass("ZanthEngine.dll", "ZanthEngine", "Texture2D"));
    ScriptingObjectPtr prefab = GameObjectWrapper(80);
    ASSERT_TRUE(textureWrapper != nullptr && unbound != nullptr && prefab != nullptr);
    const int32_t nothingThere = 987650;

    SplatPrototype splat;
    splat.texture.instanceID = texture->GetInstanceID();
    splat.normalMap.instanceID = nothingThere;
    splat.tileSize = Vector2f(3.0f, 4.5f);
    splat.tileOffset = Vector2f(0.5f, 0.25f);
    splat.specularMetallic = ColorRGBA(0.125f, 0.25f, 0.375f, 0.5f);
    splat.smoothness = 0.75f;
    ScriptingObjectPtr splatRecord = Call("NewSplat");
    SplatPrototypeToScript(splat, splatRecord);
    EXPECT_EQ("expected null 3 4.5 0.5 0.25 0.125 0.25 0.375 0.5 0.75", Text(Call("DescribeSplat", {splatRecord, textureWrapper})));
    SplatPrototype back;
    SplatPrototypeFromScript(Call("MakeSplat", {textureWrapper, unbound}), back);
    EXPECT_EQ(0, back.texture.instanceID);
    EXPECT_EQ(texture->GetInstanceID(), back.normalMap.instanceID);
    EXPECT_EQ(Vector2f(15.0f, 15.0f), back.tileSize);
    EXPECT_EQ(Vector2f(-2.0f, 0.125f), back.tileOffset);
    EXPECT_EQ(ColorRGBA(0.5f, 0.25f, 1.0f, 0.75f), back.specularMetallic);
    EXPECT_EQ(0.375f, back.smoothness);

    DetailPrototype detail;
    detail.prototype.instanceID = 80;
    detail.prototypeTexture.instanceID = texture->GetInstanceID();
    detail.healthyColor = ColorRGBA(0.0f, 0.5f, 0.0f, 1.0f);
    detail.dryColor = ColorRGBA(1.0f, 1.0f, 0.0f, 0.25f);
    detail.minWidth = 0.5f;
    detail.maxWidth = 3.0f;
    detail.minHeight = 0.25f;
    detail.maxHeight = 4.0f;
    detail.noiseSpread = 2.0f;
    detail.bendFactor = 0.0625f;
    detail.renderMode = 0;
    detail.usePrototypeMesh = 1;
    ScriptingObjectPtr detailRecord = Call("NewDetail");
    DetailPrototypeToManaged(detail, detailRecord);
    EXPECT_EQ("expected expected 0.5 0.25 0.5 3 0.25 4 2 0.0625 GrassBillboard True",
              Text(Call("DescribeDetail", {detailRecord, prefab, textureWrapper})));
    DetailPrototype kept;
    kept.lightmapFactor = 0.5f;
    kept.vertices.push_back(Vector3f(1.0f, 2.0f, 3.0f));
    kept.prototypeTexture.instanceID = texture->GetInstanceID();
    DetailPrototypeFromManaged(Call("MakeDetail", {prefab}), kept);
    EXPECT_EQ(80, kept.prototype.instanceID);
    EXPECT_EQ(0, kept.prototypeTexture.instanceID);
    EXPECT_EQ(7.0f, kept.maxHeight);
    EXPECT_EQ(0.5f, kept.noiseSpread);
    EXPECT_EQ(1, kept.renderMode);
    EXPECT_EQ(1, kept.usePrototypeMesh);
    EXPECT_EQ(ColorRGBA(67.0f / 255.0f, 249.0f / 255.0f, 42.0f / 255.0f, 1.0f), kept.healthyColor);
    EXPECT_EQ(0.5f, kept.lightmapFactor);
    EXPECT_EQ(1u, kept.vertices.size());

    TreePrototype tree;
    tree.prefab.instanceID = 80;
    tree.bendFactor = 0.25f;
    ScriptingObjectPtr treeRecord = Call("NewTree");
    TreePrototypeToManaged(tree, treeRecord);
    EXPECT_EQ("expected 0.25", Text(Call("DescribeTree", {treeRecord, prefab})));
    tree.prefab.instanceID = nothingThere;
    TreePrototypeToManaged(tree, treeRecord);
    EXPECT_EQ("null 0.25", Text(Call("DescribeTree", {treeRecord, prefab})));
    TreePrototype treeBack;
    TreePrototypeToNative(Call("MakeTree", {prefab}), treeBack);
    EXPECT_EQ(80, treeBack.prefab.instanceID);
    EXPECT_EQ(0.625f, treeBack.bendFactor);
    TreePrototypeToNative(Call("MakeTree", {nullptr}), treeBack);
    EXPECT_EQ(0, treeBack.prefab.instanceID);
}
// ---- The Terrain component's bindings --------------------------------------------------------

class TerrainBindingsTest : public TerrainDataBindingsTest
{
protected:
    void SetUp() override
    {
        TerrainDataBindingsTest::SetUp();
        SetTerrainInterface(&m_List);
    }
    void TearDown() override
    {
        TerrainDataBindingsTest::TearDown();
        SetTerrainInterface(nullptr);
    }
    static std::string Check(const char* method, std::initializer_list<ScriptingObjectPtr> arguments = {})
    {
        return Text(Call(method, arguments, "TerrainChecks"));
    }
    static ScriptingClassPtr TerrainClass() { return ScriptingFindClass("ZanthEngine.dll", "ZanthEngine", "Terrain"); }
    // An active terrain game object at the position; its wrapper comes first, as a script's would.
    Terrain* NewTerrain(TerrainData* data, const Vector3f& position, ScriptingObjectPtr& wrapper)
    {
        GameObject* gameObject = m_List.CreateTerrainGameObject(data);
        EXPECT_NE(nullptr, gameObject);
        if (gameObject == nullptr)
            return nullptr;
        m_Objects.push_back(gameObject);
        static_cast<Transform*>(gameObject->FindComponentOfType(g_TransformClassRecord))->SetPosition(position);
        Terrain* terrain = FindTerrainComponent(*gameObject);
        wrapper = CreateScriptingWrapperForObject(TerrainClass(), terrain);
        return terrain;
    }
    // Flat data at half height of an 8-unit-high box.
    TerrainData* FlatData()
    {
        TerrainData* data = NewTerrainData();
        m_Objects.push_back(data);
        HeightmapSetResolution(data->m_Heightmap, 33);
        data->m_Heightmap.m_Scale = Vector3f(10.0f / 32.0f, 8.0f, 20.0f / 32.0f);
        std::vector<float> heights(33 * 33, 0.5f);
        HeightmapSetHeights(data->m_Heightmap, 0, 0, 33, 33, heights.data(), false);
        return data;
    }
    ScriptingObjectPtr DataWrapper(TerrainData* data)
    {
        return CreateScriptingWrapperForObject(ScriptingFindClass("ZanthEngine.dll", "ZanthEngine", "TerrainData"), data);
    }

    ActiveTerrainList m_List;
};

TEST_F(TerrainBindingsTest, SettingsReadBackAsTheComponentKeepsThem)
{
    ScriptingObjectPtr wrapper = nullptr;
    Terrain* terrain = NewTerrain(nullptr, Vector3f(0, 0, 0), wrapper);
    ASSERT_NE(nullptr, terrain);
    {
        LogCapture log;
        EXPECT_EQ("-1/-1 -1/-1 -1/-1 12/12", Check("LightmapIndices", {wrapper}));
        EXPECT_EQ(2, log.Count("Lightmap index must be less than 65535")) << "70000, baked and realtime";
    }
    {
        LogCapture log;
        // Density clamps to 0..1; a bias of 0 or below is 0.001 after a warning; the specular
        // colour is clamped and rounded to bytes.
        EXPECT_EQ("1 0 0.001 0.001 0.5 123.5 3 True 1 128 0 64", Check("Settings", {wrapper}));
        EXPECT_EQ(2, log.Count("treeLODBiasMultiplier must be greater than 0. Clamp to 0.001."));
    }
    const ColorRGBA32 specular = terrain->m_LegacySpecular;
    EXPECT_EQ((std::vector<int>{255, 128, 0, 64}), (std::vector<int>{specular.r, specular.g, specular.b, specular.a}));
    Terrain_Set_Custom_PropCastShadows(*terrain, 0);
    Terrain_Set_Custom_PropCastShadows(*terrain, 2);
    EXPECT_TRUE(terrain->m_CastShadows) << "any byte but 0 is true";

    TerrainData* data = FlatData();
    EXPECT_EQ("null null same null", Check("References", {wrapper, DataWrapper(data)}));
    EXPECT_EQ(0, terrain->m_TerrainData);
}

TEST_F(TerrainBindingsTest, HeightsComeFromTheDataUnderTheTerrainsPositionAndLeaveTheScriptsPositionAlone)
{
    ScriptingObjectPtr wrapper = nullptr;
    NewTerrain(FlatData(), Vector3f(1, 2, 3), wrapper);
    EXPECT_EQ("4 100 1,2,3", Check("SampleHeight", {wrapper}));

    ScriptingObjectPtr bare = nullptr;
    NewTerrain(nullptr, Vector3f(0, 0, 0), bare);
    LogCapture log;
    EXPECT_EQ("0 100 0,0,0", Check("SampleHeight", {bare}));
    EXPECT_EQ(1, log.Count("Terrain has no valid TerrainData!"));
}

TEST_F(TerrainBindingsTest, AMissingTerrainRaisesTheEmptyMessageAfterTheClampWarningAndAfterTheDestinationTest)
{
    // A wrapper without native side; a null one never reaches a binding, the call itself raises.
    ScriptingObjectPtr unbound = ScriptingObjectNew(TerrainClass());
    LogCapture log;
    EXPECT_EQ("NullReferenceException '' | NullReferenceException '' | NullReferenceException 'GetRef'", Check("Missing", {unbound}));
    EXPECT_EQ(1, log.Count("treeLODBiasMultiplier must be greater than 0. Clamp to 0.001."));
}

TEST_F(TerrainBindingsTest, ATreeHasSpeedTreeWindOnceItsAssetResolvesAndNeverKeepsTreeData)
{
    GameObject* gameObject =
        static_cast<GameObject*>(Object::CreateByFactory(&g_GameObjectClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    m_Objects.push_back(gameObject);
    Tree* tree = static_cast<Tree*>(Object::CreateByFactory(&g_TreeClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_NE(nullptr, tree);
    gameObject->AppendComponentPair(*tree);
    ScriptingObjectPtr wrapper =
        CreateScriptingWrapperForObject(ScriptingFindClass("ZanthEngine.dll", "ZanthEngine", "Tree"), tree);
    ASSERT_NE(nullptr, wrapper);
    EXPECT_EQ("False null", Check("TreeWind", {wrapper}));
    Object* asset = Object::CreateByFactory(&g_SpeedTreeWindAssetClassRecord, 0, kMemBaseObject, kCreateAndRegister);
    ASSERT_NE(nullptr, asset);
    m_Objects.push_back(asset);
    tree->m_SpeedTreeWindAsset = asset->GetInstanceID();
    EXPECT_EQ("True null", Check("TreeWind", {wrapper}));
}

TEST_F(TerrainBindingsTest, TheActiveTerrainsAreListedInTheListsOrder)
{
    EXPECT_EQ("Terrain 0 null", Check("Active", {nullptr, nullptr, nullptr}));
    ScriptingObjectPtr wrappers[3] = {};
    for (ScriptingObjectPtr& wrapper : wrappers)
        ASSERT_NE(nullptr, NewTerrain(nullptr, Vector3f(0, 0, 0), wrapper));
    EXPECT_EQ("Terrain 3 a a b c", Check("Active", {wrappers[0], wrappers[1], wrappers[2]}));
    EXPECT_EQ("Terrain 3 b b c a", Check("Active", {wrappers[2], wrappers[0], wrappers[1]})) << "not the argument order";
    // Without the terrain module's interface there is no list to read, whatever terrains exist.
    SetTerrainInterface(nullptr);
    EXPECT_EQ("Terrain 0 null", Check("Active", {wrappers[0], wrappers[1], wrappers[2]}));
    SetTerrainInterface(&m_List);
}

TEST_F(TerrainBindingsTest, ANewTerrainGameObjectShowsTheGivenDataOrNone)
{
    TerrainData* data = FlatData();
    size_t calls = 0;
    for (TerrainData* given : {data, static_cast<TerrainData*>(nullptr)})
    {
        // The new game object has no wrapper here; it is found as the last active terrain.
        Call("Create", {given != nullptr ? DataWrapper(given) : nullptr}, "TerrainChecks");
        dynamic_array<Object*> active(kMemTempAlloc);
        m_List.GetActiveTerrains(active);
        ASSERT_EQ(++calls, active.size()) << "one game object a call";
        Terrain* terrain = static_cast<Terrain*>(active.back());
        GameObject* gameObject = terrain->GetGameObject();
        ASSERT_NE(nullptr, gameObject);
        m_Objects.push_back(gameObject);
        EXPECT_STREQ("Terrain", gameObject->GetName());
        EXPECT_EQ(given != nullptr ? given->GetInstanceID() : 0, terrain->m_TerrainData);
    }
}

// A record class the engine assembly lacks makes its getter raise instead of making an array of no
// class; the cache is emptied by hand to stand for such an assembly.
TEST_F(TerrainBindingsTest, AnArrayGetterWhoseRecordClassIsMissingRaisesTheNullMessage)
{
    ScriptingObjectPtr wrapper = nullptr;
    ASSERT_NE(nullptr, CreateByScript(wrapper));
    EXPECT_EQ("none none none none none", Check("RecordArrays", {wrapper}));
    TerrainScriptingClasses& classes = const_cast<TerrainScriptingClasses&>(GetTerrainScriptingClasses());
    const TerrainScriptingClasses kept = classes;
    classes = TerrainScriptingClasses{};
    const std::string raised = "NullReferenceException '(null)'";
    EXPECT_EQ(raised + " " + raised + " " + raised + " " + raised + " " + raised, Check("RecordArrays", {wrapper}));
    classes = kept;
    EXPECT_EQ("none none none none none", Check("RecordArrays", {wrapper}));
}

TEST_F(TerrainBindingsTest, TheClassCacheIsBuiltOnceAndFollowsTheDomainsCleanupAndInit)
{
    const TerrainScriptingClasses& classes = GetTerrainScriptingClasses();
    EXPECT_EQ(&classes, &GetTerrainScriptingClasses());
    EXPECT_EQ(TerrainClass(), classes.terrain);
    for (ScriptingClassPtr klass : {classes.detailPrototype, classes.splatPrototype, classes.treeInstance, classes.treePrototype})
        EXPECT_NE(nullptr, klass);
    const int initCallbacks = GetScriptingInitCallbackCount();
    CommonScriptingClasses common{};
    ClearCommonScriptingClasses(common);
    EXPECT_EQ(nullptr, FindTerrainScriptingClasses());
    // Asked for between the domains: built again, but its callbacks stay on the lists once, so the
    // next domain's set-up builds one record, not two.
    EXPECT_EQ(TerrainClass(), GetTerrainScriptingClasses().terrain);
    EXPECT_EQ(initCallbacks, GetScriptingInitCallbackCount());
    SetupCommonScriptingClasses(common);
    ASSERT_NE(nullptr, FindTerrainScriptingClasses());
    EXPECT_EQ(TerrainClass(), FindTerrainScriptingClasses()->terrain);
}

TEST_F(TerrainBindingsTest, ProbesFillTheScriptsListInPlace)
{
    ScriptingObjectPtr wrapper = nullptr;
    Terrain* terrain = NewTerrain(nullptr, Vector3f(0, 0, 0), wrapper);
    ASSERT_NE(nullptr, terrain);
    // Usage 0 finds no probe: the count drops to 0 in the same array, and the version still moves.
    terrain->m_ReflectionProbeUsage = 0;
    EXPECT_EQ("0 same 1 | NullReferenceException ''", Check("Probes", {wrapper}));
}

} // namespace terrain_data_binding_tests
