// The renderer, property block, sorting layer, mesh component and static batching bindings under
// the managed runtime, driven by the scripts of Testing/RenderingBindingScripts.cs: the registered
// names, destroyed selves and sheetless blocks, and each class's cases on the engine's side.
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Camera/SceneCulling/Renderer.h"
#include "Runtime/Camera/SceneCulling/RendererRegistry.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Mesh/Asset/MeshAssetClasses.h"
#include "Runtime/Mesh/Renderers/MeshFilter.h"
#include "Runtime/Mesh/Renderers/MeshRenderer.h"
#include "Runtime/Mesh/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Camera/Bindings/Testing/CameraBindingsTestSupport.h"
#include "Runtime/Graphics/Bindings/Testing/TextureBindingsTestSupport.h"
#include "Runtime/Mono/ObjectBindings/Testing/TransformBindingTestSupport.h"
#include "Runtime/Mono/ScriptingBindingPrologue.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Serialize/MemorySerialization.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ObjectBindingTestSupport;
using namespace TransformBindingTestSupport;

// Defined by the bindings; called here on a block made in the test.
void MaterialPropertyBlock_CUSTOM_INTERNAL_CALL_GetVector(ScriptingObject* self, int32_t nameID, float* value);
namespace
{
const bool g_RenderingBindingClasses =
    (AddCoreClassHookInstallerForTests(&InstallShaderAssetClassHooks),
     AddCoreClassHookInstallerForTests(&InstallMeshAssetClassHooks),
     AddCoreClassHookInstallerForTests(&InstallMeshRendererClassHooks),
     AddCoreClassHookInstallerForTests(&InstallSkinnedMeshRendererClassHooks), true);

// The stored form of a tag manager's sorting layers, as a data file holds them.
struct StoredSortingLayers
{
    static const char* GetTypeName() { return "TagManager"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(tags, "tags");
        transfer.Transfer(layers, "layers");
        transfer.Transfer(sortingLayers, "m_SortingLayers");
    }

    dynamic_array<InlineString> tags{kMemTest};
    dynamic_array<InlineString> layers{kMemTest};
    dynamic_array<SortingLayerEntry> sortingLayers{kMemTest};
};

SortingLayerEntry Layer(const char* name, uint32_t uniqueID)
{
    SortingLayerEntry entry;
    entry.name = name;
    entry.uniqueID = uniqueID;
    return entry;
}

class RenderingBindingsTest : public TransformBindingTest
{
protected:
    void SetUp() override
    {
        (void)g_RenderingBindingClasses;
        TransformBindingTest::SetUp();
        m_SavedDevice = GetGfxDevice();
        SetGfxDevice(&m_Device);
        if (GetRendererRegistry() == nullptr)
        {
            Renderer::InitializeClass();
            m_OwnsRendererClass = true;
        }
        m_SavedTags = GetGlobalManager(kTagManagerSlot);
        m_Tags = static_cast<TagManager*>(Object::CreateByFactory(&g_TagManagerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        // The default layer third: the first layer's value is -2.
        StoredSortingLayers stored;
        stored.sortingLayers.push_back(Layer("Back", 11));
        stored.sortingLayers.push_back(Layer("Middle", 22));
        stored.sortingLayers.push_back(Layer("Default", 0));
        stored.sortingLayers.push_back(Layer("Front", 33));
        dynamic_array<uint8_t> bytes(kMemTest);
        ASSERT_TRUE(WriteValueToVector(stored, bytes, 0));
        ASSERT_TRUE(ReadSerializedDataFromVector(
            m_Tags, [](StreamedBinaryReader& reader, void* object) { static_cast<TagManager*>(object)->SerializeRead(reader); },
            bytes, 0, kMemTest));
        SetGlobalManager(kTagManagerSlot, m_Tags);
    }
    void TearDown() override
    {
        TransformBindingTest::TearDown();
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            if (Object::FindByInstanceID(it->second) == it->first)
                DestroyObjectNow(it->first);
        Renderer::ProcessUpdateList(true);
        if (m_OwnsRendererClass)
            Renderer::CleanupClass();
        SetGlobalManager(kTagManagerSlot, m_SavedTags);
        DestroyObjectNow(m_Tags);
        SetGfxDevice(m_SavedDevice);
    }

    template<class T>
    T* Keep(T* object)
    {
        m_Objects.push_back({object, object->GetInstanceID()});
        return object;
    }

    // A game object with a transform and the components of the classes, in order.
    GameObject* MakeObject(const char* name, std::initializer_list<const ClassRecord*> components)
    {
        Transform* transform = MakeTransform(name);
        GameObject* gameObject = transform->GetGameObject();
        for (const ClassRecord* record : components)
        {
            std::string error;
            EXPECT_NE(nullptr, AddComponent(*gameObject, record->classID, nullptr, &error)) << error;
        }
        return gameObject;
    }
    template<class T>
    static T* Find(GameObject& gameObject, const ClassRecord& record)
    {
        return static_cast<T*>(gameObject.FindComponentOfType(record));
    }

    // A mesh of `quads` quads (4 vertices each), one submesh.
    Mesh* MakeMesh(const char* name, int quads = 1)
    {
        Mesh* mesh = Keep(static_cast<Mesh*>(Object::CreateByFactory(&g_MeshClassRecord, 0, kMemBaseObject, kCreateAndRegister)));
        mesh->SetName(name);
        std::vector<Vector3f> positions;
        std::vector<uint32_t> indices;
        for (int q = 0; q < quads; ++q)
        {
            const uint32_t first = static_cast<uint32_t>(positions.size());
            const float x = 2.0f * float(q);
            positions.insert(positions.end(), {Vector3f(x, 0, 0), Vector3f(x + 1, 0, 0), Vector3f(x + 1, 1, 0), Vector3f(x, 1, 0)});
            indices.insert(indices.end(), {first, first + 1, first + 2, first, first + 2, first + 3});
        }
        mesh->SetVertices(positions.data(), static_cast<uint32_t>(positions.size()));
        mesh->SetSubMeshCount(1, false);
        EXPECT_TRUE(mesh->SetIndices(indices.data(), static_cast<uint32_t>(indices.size()), 0, kTopologyTriangles, 0));
        mesh->RecalculateBounds();
        return mesh;
    }

    Material* MakeMaterial(const char* name)
    {
        Material* material = Keep(Material::CreateMaterial(nullptr, 0));
        material->SetName(name);
        return material;
    }

    template<class... Arguments>
    static std::string Call(const char* method, Arguments... values)
    {
        return StringOf(CallScript("RenderingBindingChecks", method, values...));
    }

    NullGfxDevice m_Device;
    GfxDevice* m_SavedDevice = nullptr;
    Object* m_SavedTags = nullptr;
    TagManager* m_Tags = nullptr;
    bool m_OwnsRendererClass = false;
    std::vector<std::pair<Object*, int32_t>> m_Objects;
};

std::vector<std::string> Prefixed(const char* prefix, std::initializer_list<const char*> members)
{
    std::vector<std::string> names;
    for (const char* member : members)
        names.push_back(std::string(prefix) + member);
    return names;
}

std::vector<std::string> AreaNames(int number, int first, int count)
{
    std::vector<std::string> names;
    const ScriptingBindingArea* area = FindInstalledScriptingBindingArea(number);
    EXPECT_NE(nullptr, area) << number;
    if (area == nullptr)
        return names;
    for (int i = first; area->names[i] != nullptr && i < first + count; ++i)
    {
        EXPECT_NE(nullptr, area->functions[i]) << area->names[i];
        names.push_back(area->names[i]);
    }
    return names;
}

TEST_F(RenderingBindingsTest, TheNewClassesRegisterInTableOrderAndEveryExternFindsItsNative)
{
    std::vector<std::string> expected = Prefixed("ZanthEngine.MeshFilter::", {"get_mesh", "set_mesh", "get_sharedMesh", "set_sharedMesh"});
    expected.push_back("ZanthEngine.CombineInstance::InternalGetMesh");
    for (const std::string& name : Prefixed("ZanthEngine.SkinnedMeshRenderer::",
             {"get_bones", "set_bones", "get_rootBone", "set_rootBone", "get_quality", "set_quality", "get_sharedMesh",
              "set_sharedMesh", "get_updateWhenOffscreen", "set_updateWhenOffscreen", "get_skinnedMotionVectors",
              "set_skinnedMotionVectors", "INTERNAL_get_localBounds", "INTERNAL_set_localBounds", "BakeMesh",
              "GetBlendShapeWeight", "SetBlendShapeWeight"}))
        expected.push_back(name);
    const size_t renderer = expected.size();
    for (const std::string& name : Prefixed("ZanthEngine.Renderer::",
             {"get_enabled", "set_enabled", "get_shadowCastingMode", "set_shadowCastingMode", "get_castShadows",
              "set_castShadows", "get_receiveShadows", "set_receiveShadows", "get_motionVectorGenerationMode",
              "set_motionVectorGenerationMode", "get_lightProbeUsage", "set_lightProbeUsage", "get_useLightProbes",
              "set_useLightProbes", "get_reflectionProbeUsage", "set_reflectionProbeUsage", "get_isVisible",
              "get_material", "get_materials", "get_sharedMaterial", "get_sharedMaterials", "set_material",
              "set_sharedMaterial", "set_materials", "set_sharedMaterials", "INTERNAL_get_bounds",
              "INTERNAL_get_worldToLocalMatrix", "INTERNAL_get_localToWorldMatrix", "get_lightmapIndex",
              "set_lightmapIndex", "get_realtimeLightmapIndex", "set_realtimeLightmapIndex",
              "INTERNAL_get_lightmapScaleOffset", "INTERNAL_set_lightmapScaleOffset",
              "INTERNAL_get_realtimeLightmapScaleOffset", "INTERNAL_set_realtimeLightmapScaleOffset",
              "get_staticBatchRootTransform", "set_staticBatchRootTransform", "SetStaticBatchInfo",
              "get_staticBatchIndex", "get_isPartOfStaticBatch", "get_lightProbeProxyVolumeOverride",
              "set_lightProbeProxyVolumeOverride", "get_probeAnchor", "set_probeAnchor", "SetPropertyBlock",
              "GetPropertyBlock", "get_sortingLayerID", "set_sortingLayerID", "get_sortingLayerName",
              "set_sortingLayerName", "get_sortingOrder", "set_sortingOrder", "GetClosestReflectionProbesInternal"}))
        expected.push_back(name);
    const size_t block = expected.size();
    for (const std::string& name : Prefixed("ZanthEngine.MaterialPropertyBlock::",
             {"InitBlock", "DestroyBlock", "get_isEmpty", "Clear", "SetFloat", "INTERNAL_CALL_SetVector",
              "INTERNAL_CALL_SetColor", "INTERNAL_CALL_SetMatrix", "SetTexture", "SetBuffer", "GetFloat",
              "INTERNAL_CALL_GetVector", "INTERNAL_CALL_GetMatrix", "GetTexture", "SetFloatArrayImpl",
              "SetVectorArrayImpl", "SetMatrixArrayImpl", "SetFloatArrayImplList", "SetVectorArrayImplList",
              "SetMatrixArrayImplList", "GetFloatArray", "GetVectorArray", "GetMatrixArray", "GetFloatArrayImplList",
              "GetVectorArrayImplList", "GetMatrixArrayImplList"}))
        expected.push_back(name);
    ASSERT_EQ(102u, expected.size());
    // The occlusion area and portal (6), the render settings (48) and the quality settings (57) open
    // the area. The lens flare (8) precedes the renderer; the projector (16), the skybox (2), the
    // trail renderer (27) and the line renderer (28) sit between the renderer and the block.
    const int first = 6 + 48 + 57;
    const auto slice = [&](size_t from, size_t to) {
        return std::vector<std::string>(expected.begin() + static_cast<std::ptrdiff_t>(from),
                                        expected.begin() + static_cast<std::ptrdiff_t>(to));
    };
    EXPECT_EQ(slice(0, renderer), AreaNames(11, first, static_cast<int>(renderer)));
    const int rendererAt = first + static_cast<int>(renderer) + 8;
    EXPECT_EQ(slice(renderer, block), AreaNames(11, rendererAt, static_cast<int>(block - renderer)));
    const int blockAt = rendererAt + static_cast<int>(block - renderer) + 16 + 2 + 27 + 28;
    EXPECT_EQ(slice(block, expected.size()), AreaNames(11, blockAt, static_cast<int>(expected.size() - block)));
    // RenderBufferHelper (5), Graphics (28), LightProbes (6), LightmapSettings (9), GeometryUtility (3),
    // Screen (20) and GL (37) follow; the mesh renderer and batching close the area.
    const std::vector<std::string> tail =
        AreaNames(11, blockAt + static_cast<int>(expected.size() - block) + 5 + 28 + 6 + 9 + 3 + 20 + 37, 10);
    EXPECT_EQ((std::vector<std::string>{"ZanthEngine.MeshRenderer::get_additionalVertexStreams",
                                        "ZanthEngine.MeshRenderer::set_additionalVertexStreams",
                                        "ZanthEngine.StaticBatchingUtility::InternalCombineVertices",
                                        "ZanthEngine.StaticBatchingUtility::InternalCombineIndices"}),
              tail);
    EXPECT_EQ(Prefixed("ZanthEngine.SortingLayer::", {"GetSortingLayerIDsInternal", "IsValid", "GetLayerValueFromID",
                                                      "IDToName", "NameToID", "GetLayerValueFromName"}),
              AreaNames(3, 0, 10));
    EXPECT_STREQ("Rendering", FindInstalledScriptingBindingArea(11)->name);
    EXPECT_STREQ("Compute", GetEngineScriptingBindingArea(25).name);

    GameObject* plain = MakeObject("Plain", {&g_MeshFilterClassRecord, &g_MeshRendererClassRecord});
    GameObject* skinned = MakeObject("Skinned", {&g_SkinnedMeshRendererClassRecord});
    LogCapture log;
    EXPECT_EQ(":112", Call("MissingNatives", Find<Object>(*plain, g_MeshFilterClassRecord),
                           Find<Object>(*skinned, g_SkinnedMeshRendererClassRecord),
                           Find<Object>(*plain, g_MeshRendererClassRecord)));
}

// Every instance member of the components refuses a destroyed self with an empty
// NullReferenceException, GetPropertyBlock and BakeMesh after their own argument tests.
TEST_F(RenderingBindingsTest, ADestroyedComponentRaisesTheEmptyNullReferenceExceptionForEveryMember)
{
    GameObject* plain = MakeObject("Plain", {&g_MeshFilterClassRecord, &g_MeshRendererClassRecord});
    GameObject* skinned = MakeObject("Skinned", {&g_SkinnedMeshRendererClassRecord});
    ScriptingObjectPtr filter = GetManagedWrapper(Find<Object>(*plain, g_MeshFilterClassRecord));
    ScriptingObjectPtr renderer = GetManagedWrapper(Find<Object>(*plain, g_MeshRendererClassRecord));
    ScriptingObjectPtr skin = GetManagedWrapper(Find<Object>(*skinned, g_SkinnedMeshRendererClassRecord));
    DestroyObjectWithRules(plain, false);
    DestroyObjectWithRules(skinned, false);
    LogCapture log;
    EXPECT_EQ(":77", Call("AcceptingDestroyed", filter, skin, renderer));
    EXPECT_EQ(0u, log.Entries().size());
}

// A block whose sheet is gone (Dispose twice) raises "GetRef" from all 24 other members, the 13
// that read the sheet without a test included.
TEST_F(RenderingBindingsTest, ABlockWithoutItsSheetRaisesGetRefFromEveryMember)
{
    Texture2D* texture = Keep(static_cast<Texture2D*>(Object::CreateByFactory(&g_Texture2DClassRecord, 0, kMemBaseObject, kCreateAndRegister)));
    texture->ResetToDefaults();
    EXPECT_EQ(":24", Call("BlockWithoutSheet", static_cast<Object*>(texture)));
}

TEST_F(RenderingBindingsTest, MaterialSettersKeepTheOtherSlotsAndInstancesAreMadeOnce)
{
    MeshRenderer* renderer = Find<MeshRenderer>(*MakeObject("R", {&g_MeshRendererClassRecord}), g_MeshRendererClassRecord);
    Material* a = MakeMaterial("A");
    Material* b = MakeMaterial("B");
    Material* c = MakeMaterial("C");
    Material* d = MakeMaterial("D");
    LogCapture log;
    EXPECT_EQ("3 D B C | D (Instance) same:True shared:True d:D | 2 null A | 0 True 0 | NullReferenceException:material array is null",
              Call("Materials", static_cast<Object*>(renderer), static_cast<Object*>(a), static_cast<Object*>(b),
                   static_cast<Object*>(c), static_cast<Object*>(d)));
    EXPECT_EQ(0, renderer->GetMaterialCount());
}

TEST_F(RenderingBindingsTest, TheMaterialOfARendererWithoutMaterialsIsAnInstanceOfTheBuiltInOne)
{
    MeshRenderer* renderer = Find<MeshRenderer>(*MakeObject("R", {&g_MeshRendererClassRecord}), g_MeshRendererClassRecord);
    LogCapture log;
    const std::string answer = Call("InstanceOfNoMaterial", static_cast<Object*>(renderer));
    Material* builtin = GetBuiltinStandardMaterial();
    ASSERT_NE(nullptr, builtin);
    EXPECT_EQ(std::string(builtin->GetName()) + " (Instance) 1", answer);
    ASSERT_EQ(1, renderer->GetMaterialCount());
    Keep(static_cast<Material*>(Object::FindByInstanceID(renderer->GetMaterial(0))));
}

TEST_F(RenderingBindingsTest, SettersKeepTheirBitsSortingOrderWrapsAndBadLightmapIndicesLog)
{
    MeshRenderer* renderer = Find<MeshRenderer>(*MakeObject("R", {&g_MeshRendererClassRecord}), g_MeshRendererClassRecord);
    LogCapture log;
    EXPECT_EQ("1 1 True | 1 True 2 3 | -25536 | -1 -1 12 -1 -1 7 | False True",
              Call("Settings", static_cast<Object*>(renderer)));
    EXPECT_EQ(2, log.Count("Lightmap index must be less than 65535"));
    EXPECT_EQ(ComputeSortingKey(0, -25536), renderer->GetRendererData().sortingKey);
}

TEST_F(RenderingBindingsTest, SortingLayersByIDAndByNameAnUnknownIDIsRefusedAndTheEmptyNameIsTheDefault)
{
    MeshRenderer* renderer = Find<MeshRenderer>(*MakeObject("R", {&g_MeshRendererClassRecord}), g_MeshRendererClassRecord);
    LogCapture log;
    EXPECT_EQ("22 Middle | 22 | 0 Default", Call("Sorting", static_cast<Object*>(renderer), 22));
    EXPECT_EQ(1, log.Count("Invalid layer id. Please use the unique id of the layer (which is not the same as its index in the list)."));
    EXPECT_EQ(0, renderer->GetSortingLayerIndex());
}

TEST_F(RenderingBindingsTest, TheSortingLayerListCountsValuesFromTheDefaultLayer)
{
    EXPECT_EQ("4: 11=Back@-2 22=Middle@-1 0=Default@0 33=Front@1 | True False <unknown layer> 33 0 0 1 0 0",
              Call("Layers", "Front"));
}

// A batched renderer's scale-offset cannot reach its batch: each set warns, with the renderer as
// context; an unbatched one stores silently.
TEST_F(RenderingBindingsTest, ABatchedRendererWarnsAtEveryBakedScaleOffsetSet)
{
    MeshRenderer* renderer = Find<MeshRenderer>(*MakeObject("Rock", {&g_MeshRendererClassRecord}), g_MeshRendererClassRecord);
    LogCapture log;
    EXPECT_EQ("False 2,5 7 | True", Call("ScaleOffset", static_cast<Object*>(renderer)));
    const std::string warning =
        "The renderer Rock is a part of a static batch. Setting the lightmap scale and offset will not affect the "
        "rendering. The scale and offset is already burnt into the lightmapping UVs in the static batch.";
    ASSERT_EQ(2, log.Count(warning));
    for (const CapturedLogEntry& entry : log.Entries())
        EXPECT_EQ(renderer->GetInstanceID(), entry.instanceID);
    // The low 16 bits of each.
    EXPECT_EQ(3, renderer->GetRendererData().staticBatchFirstSubMesh);
    EXPECT_EQ(Vector4f(1, 1, 0, 0), renderer->GetLightmapST(0));
}

TEST_F(RenderingBindingsTest, StoredReferencesResolveOnGetAndNullStoresNone)
{
    GameObject* object = MakeObject("R", {&g_MeshRendererClassRecord});
    Transform* anchor = MakeTransform("Anchor");
    GameObject* volume = MakeGameObject("Volume");
    EXPECT_EQ("Anchor Volume Anchor | null",
              Call("References", Find<Object>(*object, g_MeshRendererClassRecord), static_cast<Object*>(anchor),
                   static_cast<Object*>(volume)));
}

// An unchanged block is copied once; GetPropertyBlock tests dest first and empties it without a
// renderer block.
TEST_F(RenderingBindingsTest, PropertyBlocksAreCopiedOnSetAndBackIntoDest)
{
    MeshRenderer* renderer = Find<MeshRenderer>(*MakeObject("R", {&g_MeshRendererClassRecord}), g_MeshRendererClassRecord);
    const int name = PropertyNameToIndex("_RenderingBindingValue");
    EXPECT_EQ("True 2 | NullReferenceException:dest property block is null NullReferenceException:dest property block is null | True",
              Call("Blocks", static_cast<Object*>(renderer), name));
    EXPECT_EQ(nullptr, renderer->GetCustomProperties());
}

TEST_F(RenderingBindingsTest, ClosestProbesFillTheListAndRefuseANullOne)
{
    MeshRenderer* renderer = Find<MeshRenderer>(*MakeObject("R", {&g_MeshRendererClassRecord}), g_MeshRendererClassRecord);
    EXPECT_EQ("0 0 | ArgumentNullException:Value cannot be null.\nParameter name: result",
              Call("ClosestProbes", static_cast<Object*>(renderer)));
}

TEST_F(RenderingBindingsTest, BoundsAndMatricesFollowTheGameObject)
{
    GameObject* object = MakeObject("R", {&g_MeshFilterClassRecord, &g_MeshRendererClassRecord});
    static_cast<Transform*>(object->GetTransformComponent())->SetPosition(Vector3f(3, 4, 5));
    Find<MeshFilter>(*object, g_MeshFilterClassRecord)->SetSharedMesh(MakeMesh("Quad")->GetInstanceID());
    EXPECT_EQ("3.5,4.5,0.5 | 3 -3", Call("BoundsAndMatrices", Find<Object>(*object, g_MeshRendererClassRecord)));
}

TEST_F(RenderingBindingsTest, BlockValuesArraysCapsListsAndNulls)
{
    // The texture class's id table, so that a block's texture id finds its texture again. It stays
    // set up: later tests of the program read textures back through it as the runtime's start left it.
    Texture::InitializeClass();
    Texture2D* texture = static_cast<Texture2D*>(Object::CreateByFactory(&g_Texture2DClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    texture->ResetToDefaults();
    EXPECT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, 1, 1, -1, 0));
    texture->AfterLoad(kAfterLoadCreatedByCode);
    const int a = PropertyNameToIndex("_BlockA");
    const int b = PropertyNameToIndex("_BlockB");
    LogCapture log;
    EXPECT_EQ("True 0 0 1 | False 2 0.5 | 2 True | True | 4:11,12,7,8 | 4:8 | True | "
              "ArgumentNullException:Value cannot be null.\nParameter name: values "
              "ArgumentNullException:Value cannot be null.\nParameter name: values "
              "ArgumentException:texture is null | True False",
              Call("BlockValues", a, b, static_cast<Object*>(texture)));
    EXPECT_EQ(1, log.Count("Property (_BlockB) exceeds previous array size (6 vs 4). Cap to previous size."));
    EXPECT_EQ(1, log.Count("Property (_BlockA) exceeds previous array size (2 vs 0). Cap to previous size."));
    DestroyObjectNow(texture);
}

TEST_F(RenderingBindingsTest, AListIsReadNoFurtherThanItsBackingArray)
{
    EXPECT_EQ("2:4,5", Call("OverstatedList", PropertyNameToIndex("_Overstated")));
}

// A probe and its weight: a reference and a float, padded to two words on a 64-bit runtime.
TEST_F(RenderingBindingsTest, BlendInfoElementsAreAReferenceAndAFloatInTwoWords)
{
    ScriptingClassPtr klass = ScriptingFindClass("ZanthEngine.dll", "ZanthEngine.Rendering", "ReflectionProbeBlendInfo");
    ASSERT_NE(nullptr, klass);
    EXPECT_EQ(static_cast<int32_t>(2 * sizeof(void*)), ScriptingClassArrayElementSize(klass));
}

// SetTexture on an empty block adds the texture and its "_TexelSize" and "_HDR" vectors.
TEST_F(RenderingBindingsTest, SetTextureAddsTheTextureAndTwoVectors)
{
    Texture2D* texture = Keep(static_cast<Texture2D*>(Object::CreateByFactory(&g_Texture2DClassRecord, 0, kMemBaseObject, kCreateAndRegister)));
    texture->ResetToDefaults();
    ShaderPropertySheet* sheet = ShaderPropertySheet::Create(kMemTest);
    const int name = PropertyNameToIndex("_BlockTexture");
    ScriptingObjectPtr block = ScriptingObjectNew(ScriptingFindClass("ZanthEngine.dll", "ZanthEngine", "MaterialPropertyBlock"));
    ASSERT_NE(nullptr, block);
    SetScriptingRecordPointer(block, sheet);
    EXPECT_EQ("", Call("SetTextureOn", block, name, static_cast<Object*>(texture)));
    EXPECT_EQ(3, sheet->GetPropertyCount());
    EXPECT_GE(sheet->Find(kShaderPropertyTexture, name), 0);
    EXPECT_GE(sheet->Find(kShaderPropertyVector, PropertyNameToIndex("_BlockTexture_TexelSize")), 0);
    EXPECT_GE(sheet->Find(kShaderPropertyVector, PropertyNameToIndex("_BlockTexture_HDR")), 0);
    SetScriptingRecordPointer(block, nullptr);
    sheet->Release();
}

// A block's value is read back wherever it sits in the sheet, the first entry too; a name the
// block lacks reads zero.
TEST_F(RenderingBindingsTest, ABlocksOnlyVectorIsReadBackAndAMissingOneIsZero)
{
    ShaderPropertySheet* sheet = ShaderPropertySheet::Create(kMemTest);
    const float stored[4] = {1, 2, 3, 4};
    sheet->SetVector(PropertyNameToIndex("_BlockOnly"), stored);
    ScriptingObjectPtr block = ScriptingObjectNew(ScriptingFindClass("ZanthEngine.dll", "ZanthEngine", "MaterialPropertyBlock"));
    ASSERT_NE(nullptr, block);
    SetScriptingRecordPointer(block, sheet);
    ASSERT_EQ(0, sheet->Find(kShaderPropertyVector, PropertyNameToIndex("_BlockOnly")));
    float read[4] = {9, 9, 9, 9};
    MaterialPropertyBlock_CUSTOM_INTERNAL_CALL_GetVector(block, PropertyNameToIndex("_BlockOnly"), read);
    EXPECT_EQ(Vector4f(1, 2, 3, 4), Vector4f(read[0], read[1], read[2], read[3]));
    MaterialPropertyBlock_CUSTOM_INTERNAL_CALL_GetVector(block, PropertyNameToIndex("_BlockMissing"), read);
    EXPECT_EQ(Vector4f(0, 0, 0, 0), Vector4f(read[0], read[1], read[2], read[3]));
    SetScriptingRecordPointer(block, nullptr);
    sheet->Release();
}

TEST_F(RenderingBindingsTest, FilterMeshesAreTheFiltersOwnInstance)
{
    GameObject* object = MakeObject("Holder", {&g_MeshFilterClassRecord, &g_MeshRendererClassRecord});
    Mesh* shared = MakeMesh("Rock");
    MeshFilter* filter = Find<MeshFilter>(*object, g_MeshFilterClassRecord);
    EXPECT_EQ("Rock Instance same:True shared:True source:Rock | null Holder 0 | Rock",
              Call("Filters", static_cast<Object*>(filter), static_cast<Object*>(shared)));
    EXPECT_EQ(4u, shared->GetVertexCount());
    EXPECT_EQ("Rock null", Call("Streams", Find<Object>(*object, g_MeshRendererClassRecord), static_cast<Object*>(shared)));
}

TEST_F(RenderingBindingsTest, SkinnedBonesBoundsQualityAndBlendShapeErrors)
{
    SkinnedMeshRenderer* renderer =
        Find<SkinnedMeshRenderer>(*MakeObject("Skin", {&g_SkinnedMeshRendererClassRecord}), g_SkinnedMeshRendererClassRecord);
    Transform* a = MakeTransform("BoneA");
    Transform* b = MakeTransform("BoneB");
    Mesh* mesh = MakeMesh("Body");
    LogCapture log;
    EXPECT_EQ("3 BoneA null BoneB | BoneB -7 Body 3,8 True | 0 | NullReferenceException:",
              Call("Skinned", static_cast<Object*>(renderer), static_cast<Object*>(a), static_cast<Object*>(b),
                   static_cast<Object*>(mesh)));
    EXPECT_EQ(1, log.Count("Array index (-1) is out of bounds (size=0)"));
    // A destroyed bone reads null at its place.
    DestroyObjectWithRules(a->GetGameObject(), false);
    EXPECT_EQ("3 null null BoneB | 0", Call("BonesAfter", static_cast<Object*>(renderer)));
}

TEST_F(RenderingBindingsTest, CombinedIndicesGiveOneSubmeshPerInstanceInOrder)
{
    Mesh* a = MakeMesh("A", 1);
    Mesh* b = MakeMesh("B", 2);
    Mesh* c = MakeMesh("C", 3);
    LogCapture log;
    EXPECT_EQ("Batch 24 3 False 0:6 6:12 18:18 | 0 | [] 0 | null A | NullReferenceException:",
              Call("CombineIndices", static_cast<Object*>(a), static_cast<Object*>(b), static_cast<Object*>(c)));
}

TEST_F(RenderingBindingsTest, StaticBatchingCombinesRenderersUnderTheRoot)
{
    Transform* root = MakeTransform("Root");
    Mesh* mesh = MakeMesh("Quad");
    Material* material = MakeMaterial("M");
    std::vector<Object*> renderers;
    for (const char* name : {"First", "Second"})
    {
        GameObject* object = MakeObject(name, {&g_MeshFilterClassRecord, &g_MeshRendererClassRecord});
        EXPECT_TRUE(static_cast<Transform*>(object->GetTransformComponent())->SetParent(root, KeepLocalPose));
        Find<MeshFilter>(*object, g_MeshFilterClassRecord)->SetSharedMesh(mesh->GetInstanceID());
        MeshRenderer* renderer = Find<MeshRenderer>(*object, g_MeshRendererClassRecord);
        renderer->SetMaterialAt(material->GetInstanceID(), 0);
        renderers.push_back(renderer);
    }
    EXPECT_EQ("Combined Mesh (root: Root) 2 True True Root 8",
              Call("Combine", static_cast<Object*>(root->GetGameObject()), renderers[0], renderers[1]));
    MeshRenderer& second = *static_cast<MeshRenderer*>(renderers[1]);
    EXPECT_EQ(1, second.GetRendererData().staticBatchFirstSubMesh);
    EXPECT_EQ(1, second.GetRendererData().staticBatchSubMeshCount);
    Keep(second.GetMesh());
}
} // namespace
