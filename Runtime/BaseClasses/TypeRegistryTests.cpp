#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"

#include "Runtime/Utilities/InlineString.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace ObjectTestFixtures;

namespace
{
ClassRegistration Registration(ClassRecord& record, const ClassRecord* base, const char* name, int32_t classID,
                               bool isAbstract = false, ClassCallback initialize = nullptr,
                               ClassCallback postInitialize = nullptr, ClassCallback cleanup = nullptr)
{
    return ClassRegistration{base, nullptr, name, "", classID, 32, kClassRecordUnnumbered, 0, isAbstract, false,
                             false, false, false, &record, initialize, postInitialize, cleanup};
}

// A small tree registered children first, so that numbering must place base chains itself:
//   Root(0) -> Alpha(3), Beta(4) -> {Another(8), BetaChild(6)}, Zeta(5), alpha(7); pseudo type int.
struct SmallTree
{
    ClassRecord root{}, alphaUpper{}, beta{}, another{}, betaChild{}, zeta{}, alphaLower{}, integer{};
    TypeRegistry registry;

    SmallTree()
    {
        registry.RegisterClass(Registration(betaChild, &beta, "BetaChild", 6));
        registry.RegisterClass(Registration(alphaLower, &root, "alpha", 7));
        registry.RegisterClass(Registration(zeta, &root, "Zeta", 5));
        registry.RegisterPseudoType(100000, integer, "int", "");
        registry.RegisterClass(Registration(another, &beta, "Another", 8));
        registry.RegisterClass(Registration(beta, &root, "Beta", 4, true));
        registry.RegisterClass(Registration(alphaUpper, &root, "Alpha", 3));
        registry.RegisterClass(Registration(root, nullptr, "Root", 0, true));
        registry.InitializeAllTypes();
    }
};

TEST(TypeRegistry, NumberingIsDepthFirstWithSiblingsInByteOrderOfTheirNames)
{
    SmallTree tree;
    struct Case
    {
        const ClassRecord* record;
        uint32_t index;
        uint32_t count;
    };
    // strcmp order puts upper-case names before lower-case ones: Alpha, Beta, Zeta, alpha.
    const Case cases[] = {
        {&tree.root, 0, 7},      {&tree.alphaUpper, 1, 1}, {&tree.beta, 2, 3}, {&tree.another, 3, 1},
        {&tree.betaChild, 4, 1}, {&tree.zeta, 5, 1},       {&tree.alphaLower, 6, 1}, {&tree.integer, 7, 1},
    };
    const RuntimeTypeTable& table = tree.registry.GetRuntimeTypeTable();
    ASSERT_EQ(8u, table.count);
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.index, c.record->runtimeTypeIndex) << c.record->className;
        EXPECT_EQ(c.count, c.record->descendantCount) << c.record->className;
        EXPECT_EQ(c.record, table.types[c.index]) << c.record->className;
    }
}

TEST(TypeRegistry, RangeTestsByRecordAndByClassID)
{
    SmallTree tree;
    EXPECT_TRUE(tree.betaChild.IsDerivedFrom(tree.beta));
    EXPECT_TRUE(tree.another.IsDerivedFrom(tree.beta));
    EXPECT_TRUE(tree.beta.IsDerivedFrom(tree.beta));
    EXPECT_TRUE(tree.zeta.IsDerivedFrom(tree.root));
    EXPECT_FALSE(tree.zeta.IsDerivedFrom(tree.beta));
    // Below the base's index the unsigned difference is huge.
    EXPECT_FALSE(tree.root.IsDerivedFrom(tree.beta));
    EXPECT_FALSE(tree.alphaUpper.IsDerivedFrom(tree.beta));
    EXPECT_FALSE(tree.integer.IsDerivedFrom(tree.root));

    struct Case
    {
        int32_t classID;
        int32_t baseClassID;
        bool derived;
    };
    const Case cases[] = {
        {6, 4, true}, {8, 4, true}, {4, 6, false}, {6, 0, true}, {0, 0, true}, {100000, 0, false},
        {100000, 100000, true}, {50, 0, false}, {0, 50, false}, {50, 50, false}, {-3, 0, false}, {200000, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.derived, tree.registry.IsDerivedFromClassID(c.classID, c.baseClassID)) << c.classID << " " << c.baseClassID;

    dynamic_array<const ClassRecord*> all(kMemTempAlloc);
    tree.registry.CollectDerivedClasses(&tree.beta, all, false);
    EXPECT_EQ((std::vector<const ClassRecord*>{&tree.beta, &tree.another, &tree.betaChild}),
              std::vector<const ClassRecord*>(all.begin(), all.end()));
    dynamic_array<const ClassRecord*> concrete(kMemTempAlloc);
    tree.registry.CollectDerivedClasses(&tree.beta, concrete, true);
    EXPECT_EQ((std::vector<const ClassRecord*>{&tree.another, &tree.betaChild}),
              std::vector<const ClassRecord*>(concrete.begin(), concrete.end()));
    dynamic_array<const ClassRecord*> none(kMemTempAlloc);
    tree.registry.CollectDerivedClasses(nullptr, none, false);
    EXPECT_TRUE(none.empty());
}

TEST(TypeRegistry, LookupsByIdAndName)
{
    SmallTree tree;
    EXPECT_EQ(&tree.beta, tree.registry.FindByID(4));
    EXPECT_EQ(nullptr, tree.registry.FindByID(50));
    EXPECT_EQ(&tree.alphaLower, tree.registry.FindByName("alpha", false));
    EXPECT_EQ(&tree.alphaUpper, tree.registry.FindByName("Alpha", false));
    EXPECT_EQ(nullptr, tree.registry.FindByName("betachild", false));
    EXPECT_EQ(&tree.betaChild, tree.registry.FindByName("betachild", true));
    EXPECT_EQ(&tree.betaChild, tree.registry.FindByName("BETACHILD", true));
    EXPECT_EQ(nullptr, tree.registry.FindByName("Gamma", true));
    EXPECT_EQ(nullptr, tree.registry.FindByName(nullptr, false));
}

TEST(TypeRegistry, HiddenClassIsFoundByIdOnlyAndNeverNumbered)
{
    SmallTree tree;
    ClassRecord stripped{};
    tree.registry.RegisterStrippedClass(9, stripped);
    tree.registry.InitializeAllTypes();
    EXPECT_EQ(&stripped, tree.registry.FindByID(9));
    EXPECT_TRUE(stripped.isHidden);
    EXPECT_EQ(-1, stripped.size);
    EXPECT_EQ(kClassRecordUnnumbered, stripped.runtimeTypeIndex);
    EXPECT_EQ(nullptr, tree.registry.FindByName(stripped.className, false));
    EXPECT_EQ(8u, tree.registry.GetRuntimeTypeTable().count);
    EXPECT_FALSE(tree.registry.IsDerivedFromClassID(9, 0));
}

TEST(TypeRegistry, DuplicateClassIdIsReportedOnceAndTheLaterRegistrationWins)
{
    TypeRegistry registry;
    ClassRecord first{}, second{};
    SilencedConsole quiet;
    LogCapture capture;
    registry.RegisterClass(Registration(first, nullptr, "First", 11));
    EXPECT_TRUE(capture.Entries().empty());
    registry.RegisterClass(Registration(second, nullptr, "Second", 11));

    const std::string message = "ClassID 11 (Second) conflicts with that of another class (First). Please resolve the conflict.";
    EXPECT_EQ(1, capture.Count(message));
    ASSERT_EQ(1u, capture.Entries().size());
    EXPECT_EQ(0x8011u, capture.Entries()[0].mode);
    EXPECT_EQ(&second, registry.FindByID(11));
    EXPECT_EQ(&first, registry.FindByName("First", false));
    EXPECT_EQ(&second, registry.FindByName("Second", false));
}

std::vector<int32_t>* g_CallbackOrder = nullptr;
TypeRegistry* g_CallbackRegistry = nullptr;
ClassRecord g_LateRecord{};
void CallbackOf10() { g_CallbackOrder->push_back(10); }
void CallbackOf20() { g_CallbackOrder->push_back(20); }
void CallbackOf50() { g_CallbackOrder->push_back(50); }
// Registers a class with a larger id while the pass runs: the pass reads the count again.
void CallbackOf30()
{
    g_CallbackOrder->push_back(30);
    if (g_LateRecord.className == nullptr)
        g_CallbackRegistry->RegisterClass(Registration(g_LateRecord, nullptr, "Late", 50, false, &CallbackOf50,
                                                       &CallbackOf50, &CallbackOf50));
}

TEST(TypeRegistry, ClassCallbacksRunInAscendingClassIdOrder)
{
    TypeRegistry registry;
    std::vector<int32_t> order;
    g_CallbackOrder = &order;
    g_CallbackRegistry = &registry;
    g_LateRecord = ClassRecord{};
    ClassRecord a{}, b{}, c{}, plain{};
    registry.RegisterClass(Registration(c, nullptr, "C", 30, false, &CallbackOf30, &CallbackOf30, &CallbackOf30));
    registry.RegisterClass(Registration(plain, nullptr, "Plain", 40));
    registry.RegisterClass(Registration(a, nullptr, "A", 10, false, &CallbackOf10, nullptr, &CallbackOf10));
    registry.RegisterClass(Registration(b, nullptr, "B", 20, false, nullptr, &CallbackOf20, &CallbackOf20));
    EXPECT_EQ(31u, registry.GetClassCallbackCount());

    registry.CallInitializeClassCallbacks();
    EXPECT_EQ((std::vector<int32_t>{10, 30, 50}), order);
    EXPECT_EQ(51u, registry.GetClassCallbackCount());
    order.clear();
    registry.CallPostInitializeClassCallbacks();
    EXPECT_EQ((std::vector<int32_t>{20, 30, 50}), order);
    order.clear();
    registry.CallCleanupClassCallbacks();
    EXPECT_EQ((std::vector<int32_t>{10, 20, 30, 50}), order);
    EXPECT_EQ(50u, registry.GetLargestClassID());

    registry.SetThirdClassFlag(20);
    EXPECT_TRUE(b.thirdFlag);
    EXPECT_FALSE(a.thirdFlag);
    g_CallbackOrder = nullptr;
    g_CallbackRegistry = nullptr;
}

TEST(TypeRegistry, TwoThreadsAskingForOnePlaceholderGetTheSameRecord)
{
    TypeRegistry registry;
    const int32_t kIDs[] = {777, 778, 9999, -5, -1};
    const size_t kIDCount = sizeof(kIDs) / sizeof(kIDs[0]);
    std::atomic<int> ready{0};
    std::vector<const ClassRecord*> seen[2];
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
    {
        threads.emplace_back([&, t]() {
            ready.fetch_add(1);
            while (ready.load() < 2)
            {
            }
            for (int round = 0; round < 500; ++round)
            {
                for (int32_t id : kIDs)
                    seen[t].push_back(registry.FindByIDOrPlaceholder(id));
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    for (size_t i = 0; i < kIDCount; ++i)
    {
        const ClassRecord* record = seen[0][i];
        ASSERT_NE(nullptr, record);
        for (int t = 0; t < 2; ++t)
        {
            for (size_t k = i; k < seen[t].size(); k += kIDCount)
                ASSERT_EQ(record, seen[t][k]) << kIDs[i];
        }
        EXPECT_STREQ("[UNREGISTERED]", record->className);
        EXPECT_STREQ("", record->classNamespace);
        EXPECT_EQ(kIDs[i], record->classID);
        EXPECT_EQ(-1, record->size);
        EXPECT_EQ(nullptr, record->base);
        EXPECT_EQ(nullptr, record->factory);
        EXPECT_EQ(kClassRecordUnnumbered, record->runtimeTypeIndex);
        EXPECT_EQ(0u, record->descendantCount);
        EXPECT_FALSE(record->isAbstract || record->secondFlag || record->thirdFlag || record->fourthFlag ||
                     record->isHidden);
        // A placeholder is no class.
        EXPECT_EQ(nullptr, registry.FindByID(kIDs[i]));
    }
}

// What the core pass registers, by id and name (plus Object, registered by the object module).
struct CoreClass
{
    int32_t classID;
    const char* name;
};
const CoreClass kCoreClasses[] = {
    {142, "AssetBundle"}, {290, "AssetBundleManifest"}, {8, "Behaviour"}, {226, "BillboardAsset"},
    {227, "BillboardRenderer"}, {141, "BuildSettings"}, {20, "Camera"}, {72, "ComputeShader"}, {89, "Cubemap"},
    {188, "CubemapArray"}, {109, "CGProgram"}, {98, "DelayedCallManager"}, {320, "DirectorPlayer"},
    {18, "EditorExtension"}, {121, "Flare"}, {124, "FlareLayer"}, {1, "GameObject"}, {9, "GameManager"},
    {6, "GlobalGameManager"}, {30, "GraphicsSettings"}, {133, "GUIElement"}, {92, "GUILayer"}, {131, "GUITexture"},
    {122, "Halo"}, {125, "HaloLayer"}, {13, "InputManager"}, {123, "LensFlare"}, {3, "LevelGameManager"},
    {108, "Light"}, {220, "LightProbeGroup"}, {259, "LightProbeProxyVolume"}, {258, "LightProbes"},
    {157, "LightmapSettings"}, {120, "LineRenderer"}, {205, "LODGroup"}, {21, "Material"}, {43, "Mesh"},
    {33, "MeshFilter"}, {23, "MeshRenderer"}, {130, "NamedObject"}, {192, "OcclusionArea"},
    {363, "OcclusionCullingData"}, {41, "OcclusionPortal"}, {129, "PlayerSettings"}, {150, "PreloadData"},
    {185, "ProceduralMaterial"}, {186, "ProceduralTexture"}, {119, "Projector"}, {215, "ReflectionProbe"},
    {25, "Renderer"}, {104, "RenderSettings"}, {84, "RenderTexture"}, {147, "ResourceManager"},
    {300, "RuntimeInitializeOnLoadManager"}, {94, "ScriptMapper"}, {48, "Shader"}, {200, "ShaderVariantCollection"},
    {137, "SkinnedMeshRenderer"}, {45, "Skybox"}, {171, "SparseTexture"}, {228, "SpeedTreeWindAsset"},
    {212, "SpriteRenderer"}, {213, "Sprite"}, {184, "SubstanceArchive"}, {78, "TagManager"}, {5, "TimeManager"},
    {49, "TextAsset"}, {27, "Texture"}, {28, "Texture2D"}, {187, "Texture2DArray"}, {117, "Texture3D"},
    {96, "TrailRenderer"}, {4, "Transform"}, {47, "QualitySettings"}, {182, "WindZone"}, {2, "Component"},
    {224, "RectTransform"}, {114, "MonoBehaviour"}, {116, "MonoManager"}, {115, "MonoScript"},
    {155, "MasterServerInterface"}, {149, "NetworkManager"}, {148, "NetworkView"}, {238, "NavMeshData"},
};

bool DerivedByBaseChain(const ClassRecord* record, const ClassRecord* base)
{
    for (const ClassRecord* current = record; current != nullptr; current = current->base)
    {
        if (current == base)
            return true;
    }
    return false;
}

// The rows the environment registers itself: Object, the core classes, the environment's three test
// classes and the twelve pseudo types. Other suites of the same program register classes of their
// own, so the checks below count these rows wherever they sit among the others.
std::vector<int32_t> EnvironmentClassIDs()
{
    std::vector<int32_t> ids{0, kTestObjectClassID, kTestDerivedObjectClassID, kTestAssetClassID};
    for (const CoreClass& c : kCoreClasses)
        ids.push_back(c.classID);
    for (int32_t id = 100000; id <= 100011; ++id)
        ids.push_back(id);
    return ids;
}

// How many entries of the numbered table carry the id.
size_t CountTableEntriesWithID(const RuntimeTypeTable& table, int32_t classID)
{
    size_t count = 0;
    for (uint32_t i = 0; i < table.count; ++i)
    {
        if (table.types[i] != nullptr && table.types[i]->classID == classID)
            ++count;
    }
    return count;
}

TEST(CoreClassRegistration, EveryCoreClassIsFoundByIdAndByName)
{
    static_assert(sizeof(kCoreClasses) / sizeof(kCoreClasses[0]) == kCoreClassCount, "84 core classes");
    for (const CoreClass& c : kCoreClasses)
    {
        const ClassRecord* record = FindClassByID(c.classID);
        ASSERT_NE(nullptr, record) << c.name;
        EXPECT_STREQ(c.name, record->className);
        EXPECT_EQ(record, FindClassByName(c.name, false)) << c.name;
        EXPECT_EQ(c.classID, FindClassIDByName(c.name));
        EXPECT_STREQ(c.name, ClassIDToName(c.classID));
        EXPECT_NE(kClassRecordUnnumbered, record->runtimeTypeIndex) << c.name;
    }
    for (int32_t id = 100000; id <= 100011; ++id)
        EXPECT_NE(nullptr, FindClassByID(id)) << id;

    // Object came from the object module, before the pass.
    EXPECT_EQ(&g_ObjectClassRecord, FindClassByID(0));
    EXPECT_STREQ("Object", g_ObjectClassRecord.className);
    EXPECT_EQ(24, g_ObjectClassRecord.size);
    EXPECT_TRUE(g_ObjectClassRecord.isAbstract);
    // Each of the environment's rows is registered exactly once, and every registered class is numbered.
    const RuntimeTypeTable& table = GetTypeRegistry()->GetRuntimeTypeTable();
    const std::vector<int32_t> environmentIDs = EnvironmentClassIDs();
    EXPECT_EQ(static_cast<size_t>(kRegisteredEngineClassCount + 12), environmentIDs.size());
    for (int32_t id : environmentIDs)
        EXPECT_EQ(1u, CountTableEntriesWithID(table, id)) << id;
    EXPECT_GE(GetTypeRegistry()->GetRegisteredClassCount(), environmentIDs.size());
    EXPECT_EQ(GetTypeRegistry()->GetRegisteredClassCount(), static_cast<size_t>(table.count));

    EXPECT_STREQ("Zanth", ClassIDToNamespace(2));
    EXPECT_STREQ("UI", ClassIDToNamespace(224));
    EXPECT_STREQ("", ClassIDToNamespace(1));
    EXPECT_EQ(nullptr, ClassIDToNamespace(7));
    EXPECT_STREQ("", ClassIDToName(7));
    EXPECT_EQ(2, GetBaseClassID(4));
    EXPECT_EQ(0, GetBaseClassID(18));
    EXPECT_EQ(0, GetBaseClassID(0));
    EXPECT_EQ(0, GetBaseClassID(7));
    EXPECT_EQ(-1, FindClassIDByName("NoSuchClass"));
    EXPECT_EQ(1, FindClassIDByNameString(InlineString("GameObject")));
    EXPECT_EQ(-1, FindClassIDByNameString(InlineString("gameobject")));
    EXPECT_EQ(1, FindClassIDByNameNoCase(InlineString("gameobject")));
    EXPECT_EQ(&g_GameObjectClassRecord, FindClassByName("gameobject", true));
    EXPECT_EQ(nullptr, FindClassByName("gameobject", false));
}

TEST(CoreClassRegistration, TheNumberedTreeGivesEveryClassOneContiguousRange)
{
    const RuntimeTypeTable& table = GetTypeRegistry()->GetRuntimeTypeTable();
    // Every environment row is numbered once; Object's range holds exactly the classes whose base
    // chain reaches it, the environment's 87 among them.
    for (int32_t id : EnvironmentClassIDs())
        EXPECT_EQ(1u, CountTableEntriesWithID(table, id)) << id;
    EXPECT_EQ(0u, g_ObjectClassRecord.runtimeTypeIndex);
    uint32_t derivedFromObject = 0;
    uint32_t environmentDerivedFromObject = 0;
    const std::vector<int32_t> environmentIDs = EnvironmentClassIDs();
    for (uint32_t i = 0; i < table.count; ++i)
    {
        if (table.types[i] == nullptr || !DerivedByBaseChain(table.types[i], &g_ObjectClassRecord))
            continue;
        ++derivedFromObject;
        if (std::find(environmentIDs.begin(), environmentIDs.end(), table.types[i]->classID) != environmentIDs.end())
            ++environmentDerivedFromObject;
    }
    EXPECT_EQ(derivedFromObject, g_ObjectClassRecord.descendantCount);
    EXPECT_EQ(static_cast<uint32_t>(kRegisteredEngineClassCount), environmentDerivedFromObject);

    // The range test agrees with a walk up the base chain for every pair of types.
    for (uint32_t i = 0; i < table.count; ++i)
    {
        const ClassRecord* base = table.types[i];
        ASSERT_NE(nullptr, base) << i;
        EXPECT_EQ(i, base->runtimeTypeIndex);
        for (uint32_t j = 0; j < table.count; ++j)
        {
            const ClassRecord* record = table.types[j];
            ASSERT_EQ(DerivedByBaseChain(record, base), record->IsDerivedFrom(*base))
                << record->className << " / " << base->className;
        }
        // Children follow their parent in byte order of their names.
        const char* previousChild = nullptr;
        for (uint32_t j = i + 1; j < i + base->descendantCount; ++j)
        {
            if (table.types[j]->base != base)
                continue;
            if (previousChild != nullptr)
            {
                EXPECT_LT(strcmp(previousChild, table.types[j]->className), 0) << base->className;
            }
            previousChild = table.types[j]->className;
        }
    }

    const ClassRecord* component = FindClassByID(2);
    for (int32_t id : {4, 8, 224, 114, 25, 23, 137, 212, 120, 96, 227, 33, 205})
        EXPECT_TRUE(FindClassByID(id)->IsDerivedFrom(*component)) << id;
    EXPECT_FALSE(g_GameObjectClassRecord.IsDerivedFrom(*component));
    EXPECT_FALSE(FindClassByID(130)->IsDerivedFrom(*component));

    // The class-id arrays give the same answers without the records.
    for (const CoreClass& derived : kCoreClasses)
    {
        for (const CoreClass& base : kCoreClasses)
        {
            ASSERT_EQ(DerivedByBaseChain(FindClassByID(derived.classID), FindClassByID(base.classID)),
                      IsDerivedFromClassID(derived.classID, base.classID))
                << derived.name << " / " << base.name;
        }
        // Id 7 belongs to no class.
        EXPECT_FALSE(IsDerivedFromClassID(7, derived.classID));
        EXPECT_FALSE(IsDerivedFromClassID(derived.classID, 7));
    }

    dynamic_array<const ClassRecord*> textures(kMemTempAlloc);
    CollectDerivedClassesOfID(27, textures, true);
    std::vector<std::string> names;
    for (const ClassRecord* record : textures)
        names.push_back(record->className);
    // Texture is abstract; its subtree in numbering order: Cubemap sits under Texture2D.
    EXPECT_EQ((std::vector<std::string>{"CubemapArray", "ProceduralTexture", "RenderTexture", "SparseTexture",
                                        "Texture2D", "Cubemap", "Texture2DArray", "Texture3D"}),
              names);
    dynamic_array<const ClassRecord*> nothing(kMemTempAlloc);
    CollectDerivedClassesOfID(7, nothing, false);
    EXPECT_TRUE(nothing.empty());
}
}
