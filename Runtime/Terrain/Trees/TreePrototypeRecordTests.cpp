// Tree prototype records on real prefabs: mesh trees measured from their mesh with their material
// copies, LOD trees checked level by level, each refused prefab with its one warning, instance
// matrices, the meshes a prototype is made of, and the copies' lifetime.
#include "Runtime/Terrain/Trees/TreeDatabase.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Camera/SceneCulling/LODGroup.h"
#include "Runtime/Effects/Billboard.h"
#include "Runtime/Mesh/Renderers/Testing/MeshRendererTestFixtures.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Terrain/TerrainMessages.h"
#include "Runtime/Terrain/TerrainShaderProperties.h"
#include "Runtime/Terrain/Testing/TerrainTestSupport.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace
{
const bool g_TreePrototypeTestClasses =
    (AddCoreClassHookInstallerForTests(&LODGroup::InstallClassHooks),
     AddCoreClassHookInstallerForTests(&BillboardAsset::InstallClassHooks),
     AddCoreClassHookInstallerForTests(&BillboardRenderer::InstallClassHooks), true);

std::string Warning(const char* format, const char* name)
{
    char text[512];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    snprintf(text, sizeof(text), format, name);
#pragma GCC diagnostic pop
    return text;
}

class TreePrototypeRecordTest : public MeshRendererTest
{
protected:
    void SetUp() override
    {
        (void)g_TreePrototypeTestClasses;
        MeshRendererTest::SetUp();
        InitializeTerrainShaderProperties();
        if (GetLODGroupRegistry() == nullptr)
        {
            CreateLODGroupRegistry();
            m_OwnsRegistry = true;
        }
        m_PreviousMapper = GetGlobalManagerOrNull(kScriptMapperSlot);
        m_Mapper = static_cast<ScriptMapper*>(Object::CreateByFactory(&g_ScriptMapperClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        SetGlobalManager(kScriptMapperSlot, m_Mapper);
        m_BillboardShader = TerrainTestSupport::NewOnePassShader(*m_Mapper, "Hidden/TreeBillboardForTests", {});
        m_TreeShader = TerrainTestSupport::NewOnePassShader(
            *m_Mapper, "TreeForTests", {{"_Color", kSerializedPropertyColor}, {"_Cutoff", kSerializedPropertyFloat}},
            {{"BillboardShader", "Hidden/TreeBillboardForTests"}});
        m_PlainShader = TerrainTestSupport::NewOnePassShader(*m_Mapper, "PlainForTests", {});
        m_Mapper->GetShaders().RebuildNameIndex();
    }
    void TearDown() override
    {
        m_Records.clear();
        for (Object* object : m_Objects)
            DestroyObjectNow(object);
        MeshRendererTest::TearDown();
        SetGlobalManager(kScriptMapperSlot, m_PreviousMapper);
        DestroyObjectNow(m_Mapper);
        for (Shader* shader : {m_BillboardShader, m_TreeShader, m_PlainShader})
            DestroyObjectNow(shader);
        if (m_OwnsRegistry)
            DestroyLODGroupRegistry();
    }

    Material* NewMaterial(Shader* shader)
    {
        Material* material = Material::CreateMaterial(shader, 0);
        m_Objects.push_back(material);
        return material;
    }
    // A mesh whose bounds run from min to max.
    Mesh* NewBoxMesh(const Vector3f& min, const Vector3f& max)
    {
        Mesh* mesh = NewMesh();
        const Vector3f corners[4] = {min, Vector3f(max.x, min.y, min.z), Vector3f(max.x, max.y, min.z), max};
        mesh->SetVertices(corners, 4);
        mesh->RecalculateBounds();
        return mesh;
    }
    // A mesh tree prefab: a filter with the mesh and a renderer with the materials (0 for a slot
    // whose material is missing).
    GameObject* NewMeshTree(const char* name, Mesh* mesh, const std::vector<int32_t>& materials)
    {
        GameObject* prefab = NewMeshObject(name, {g_MeshFilterClassRecord.classID, g_MeshRendererClassRecord.classID});
        FilterOf(*prefab)->SetMesh(mesh);
        MeshRenderer& renderer = *RendererOf(*prefab);
        renderer.SetMaterialCount(static_cast<int>(materials.size()));
        for (size_t i = 0; i < materials.size(); ++i)
            renderer.SetMaterialAt(materials[i], static_cast<int>(i));
        return prefab;
    }
    LODGroup* AddLODGroup(GameObject& prefab, const std::vector<std::vector<int32_t>>& levels)
    {
        std::string error;
        LODGroup* group = static_cast<LODGroup*>(AddComponent(prefab, g_LODGroupClassRecord.classID, nullptr, &error));
        EXPECT_NE(nullptr, group) << error;
        std::vector<LOD> lods;
        for (size_t i = 0; i < levels.size(); ++i)
        {
            lods.emplace_back(0.5f / float(i + 1), 0.0f);
            for (int32_t renderer : levels[i])
                lods.back().renderers.push_back(LODRenderer{renderer});
        }
        group->SetLODs(lods.data(), static_cast<int>(lods.size()));
        return group;
    }
    GameObject* NewBillboardObject()
    {
        return NewMeshObject("Billboard", {g_BillboardRendererClassRecord.classID});
    }
    int32_t RendererID(GameObject& gameObject)
    {
        return gameObject.FindComponentOfType(g_RendererClassRecord)->GetInstanceID();
    }
    TreeDatabase::Prototype& Record(GameObject* prefab, float bendFactor = 0.5f, bool unitScale = false, bool* result = nullptr)
    {
        TreePrototype prototype;
        prototype.prefab.instanceID = prefab->GetInstanceID();
        m_Records.emplace_back();
        const bool set = m_Records.back().Set(prototype, bendFactor, unitScale);
        if (result != nullptr)
            *result = set;
        return m_Records.back();
    }

    ScriptMapper* m_Mapper = nullptr;
    Object* m_PreviousMapper = nullptr;
    Shader* m_BillboardShader = nullptr;
    Shader* m_TreeShader = nullptr;
    Shader* m_PlainShader = nullptr;
    std::vector<Object*> m_Objects;
    std::vector<TreeDatabase::Prototype> m_Records;
    bool m_OwnsRegistry = false;
};

TEST_F(TreePrototypeRecordTest, AMeshTreeIsMeasuredUnscaledAndKeepsMaterialCopiesPerSlot)
{
    using namespace TerrainShaderProperties;
    Material* tree = NewMaterial(m_TreeShader);
    tree->SetFloat(cutoff.index, 0.25f);
    const float tint[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    tree->SetVector(color.index, tint);
    Material* plain = NewMaterial(m_PlainShader);
    Mesh* mesh = NewBoxMesh(Vector3f(-2, 0, -1), Vector3f(2, 10, 1));
    GameObject* prefab = NewMeshTree("Oak", mesh, {tree->GetInstanceID(), plain->GetInstanceID()});
    static_cast<Transform*>(prefab->GetTransformComponent())->SetLocalScale(Vector3f(2, 3, 4));

    LogCapture log;
    bool set = false;
    const TreeDatabase::Prototype& record = Record(prefab, 0.75f, false, &set);
    EXPECT_TRUE(set);
    EXPECT_EQ(kTreeTypeMesh, record.type);
    EXPECT_EQ(mesh->GetInstanceID(), record.mesh);
    EXPECT_FLOAT_EQ(10.0f, record.treeHeight);
    EXPECT_FLOAT_EQ(10.0f, record.treeVisibleHeight);
    EXPECT_FLOAT_EQ(3.8f, record.treeWidth);
    EXPECT_FLOAT_EQ(0.38f, record.treeAspectRatio);
    EXPECT_EQ(0.75f, record.bendFactor);
    EXPECT_EQ(Vector3f(2, 3, 4), record.scale);
    EXPECT_EQ(Vector3f(0, 15, 0), record.boundsCenter);
    EXPECT_EQ(Vector3f(4, 15, 4), record.boundsExtent);

    // The plain shader has no billboard dependency: one warning, the record still usable.
    EXPECT_EQ(1, log.Count(Warning(TerrainMessages::kTreeNeedsSoftOcclusionShader, "Oak")));
    EXPECT_EQ(1u, log.Entries().size());
    ASSERT_EQ(2u, record.materials.size());
    ASSERT_EQ(2u, record.imposterMaterials.size());
    EXPECT_EQ(2.0f, record.inverseAlphaCutoff[0]);
    EXPECT_EQ(1.0f, record.inverseAlphaCutoff[1]);
    EXPECT_EQ(0.5f, record.materialColors[0].g);
    EXPECT_EQ(1.0f, record.materialColors[1].r) << "no \"_Color\" gives white";
    for (size_t slot = 0; slot < 2; ++slot)
    {
        Material* copy = static_cast<Material*>(Object::FindByInstanceID(record.materials[slot]));
        Material* imposter = static_cast<Material*>(Object::FindByInstanceID(record.imposterMaterials[slot]));
        ASSERT_NE(nullptr, copy);
        ASSERT_NE(nullptr, imposter);
        EXPECT_NE(copy, imposter);
        EXPECT_EQ(61u, copy->GetHideFlags());
        EXPECT_EQ(61u, imposter->GetHideFlags());
    }
    Material* imposter = static_cast<Material*>(Object::FindByInstanceID(record.imposterMaterials[0]));
    EXPECT_EQ(m_BillboardShader, imposter->GetShader());
    EXPECT_EQ(m_TreeShader, static_cast<Material*>(Object::FindByInstanceID(record.materials[0]))->GetShader());
    halfOverCutoff.Init("_HalfOverCutoff");
    EXPECT_EQ(2.0f, imposter->GetFloat(halfOverCutoff.index));
    EXPECT_EQ(0.75f, imposter->GetColor(color.index).b);

    TreeDatabase::Prototype copy = record;
    EXPECT_EQ(record.materials[0], copy.materials[0]) << "a copied record shares the copies";
    copy.materials.clear();
    copy.imposterMaterials.clear();
    for (int32_t id : record.materials)
        m_Objects.push_back(Object::FindByInstanceID(id));
    for (int32_t id : record.imposterMaterials)
        m_Objects.push_back(Object::FindByInstanceID(id));

    Record(prefab, 0.75f, true);
    EXPECT_EQ(Vector3f(1, 1, 1), m_Records.back().scale) << "data before scaled prototypes";
    EXPECT_EQ(Vector3f(0, 5, 0), m_Records.back().boundsCenter);
    for (int32_t id : m_Records.back().materials)
        m_Objects.push_back(Object::FindByInstanceID(id));
    for (int32_t id : m_Records.back().imposterMaterials)
        m_Objects.push_back(Object::FindByInstanceID(id));
}

TEST_F(TreePrototypeRecordTest, AnOffCentreMeshIsAsWideAsItsFarthestSideFromThePivot)
{
    struct Case
    {
        Vector3f min, max;
        float width; // 1.9 times the farthest side on x or z
    };
    const Case cases[] = {
        {Vector3f(1, 0, -1), Vector3f(5, 10, 1), 1.9f * 5.0f},
        {Vector3f(-1, 0, -6), Vector3f(1, 10, -2), 1.9f * 6.0f},
    };
    Material* tree = NewMaterial(m_TreeShader);
    for (const Case& c : cases)
    {
        GameObject* prefab = NewMeshTree("Leaning", NewBoxMesh(c.min, c.max), {tree->GetInstanceID()});
        const TreeDatabase::Prototype& record = Record(prefab, 0.5f, true);
        EXPECT_FLOAT_EQ(c.width, record.treeWidth) << c.min.x << ", " << c.min.z;
        EXPECT_FLOAT_EQ(c.width / 10.0f, record.treeAspectRatio);
        for (int32_t id : record.materials)
            m_Objects.push_back(Object::FindByInstanceID(id));
        for (int32_t id : record.imposterMaterials)
            m_Objects.push_back(Object::FindByInstanceID(id));
    }
}

TEST_F(TreePrototypeRecordTest, EachRefusedPrefabLogsItsOneWarningAndStaysUnusable)
{
    Material* material = NewMaterial(m_PlainShader);
    const int32_t good = material->GetInstanceID();
    Mesh* mesh = NewBoxMesh(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    GameObject* leaves = NewMeshTree("Leaves", mesh, {good});
    GameObject* billboard = NewBillboardObject();

    struct Case
    {
        const char* what;
        std::function<GameObject*()> make;
        const char* warning;
    };
    const std::vector<Case> cases = {
        {"no material", [&] { return NewMeshTree("Tree", mesh, {}); }, TerrainMessages::kTreeHasNoMaterial},
        {"a missing material", [&] { return NewMeshTree("Tree", mesh, {good, 0}); }, TerrainMessages::kTreeMaterialMissing},
        {"no mesh", [&] { return NewMeshTree("Tree", nullptr, {good}); }, TerrainMessages::kTreeNoValidMeshRenderer},
        {"no renderer", [&] { return NewMeshObject("Tree", {g_MeshFilterClassRecord.classID}); },
         TerrainMessages::kTreeNoValidMeshRenderer},
        {"a missing LOD renderer",
         [&] {
             GameObject* prefab = NewMeshObject("Tree", {});
             AddLODGroup(*prefab, {{RendererID(*leaves), 0}});
             return prefab;
         },
         TerrainMessages::kTreeLODRendererType},
        {"a billboard in the first of two LODs",
         [&] {
             GameObject* prefab = NewMeshObject("Tree", {});
             AddLODGroup(*prefab, {{RendererID(*billboard)}, {RendererID(*leaves)}});
             return prefab;
         },
         TerrainMessages::kTreeBillboardNotLastLOD},
        {"an LOD mesh renderer with a missing material",
         [&] {
             GameObject* prefab = NewMeshObject("Tree", {});
             GameObject* broken = NewMeshTree("Broken", mesh, {0});
             AddLODGroup(*prefab, {{RendererID(*broken)}});
             return prefab;
         },
         TerrainMessages::kTreeMaterialMissing},
        {"an LOD group without levels",
         [&] {
             GameObject* prefab = NewMeshObject("Tree", {});
             AddLODGroup(*prefab, {});
             return prefab;
         },
         TerrainMessages::kTreeBoundsUndetermined},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        GameObject* prefab = c.make();
        LogCapture log;
        bool set = true;
        const TreeDatabase::Prototype& record = Record(prefab, 0.5f, false, &set);
        EXPECT_FALSE(set);
        EXPECT_EQ(kTreeTypeNone, record.type);
        ASSERT_EQ(1u, log.Entries().size());
        EXPECT_EQ(1, log.Count(Warning(c.warning, "Tree")));
        EXPECT_EQ(prefab->GetInstanceID(), log.Entries()[0].instanceID);
    }
}

TEST_F(TreePrototypeRecordTest, AnLODGroupWinsOverAMeshAndItsBillboardMayBeTheLastLevel)
{
    Material* material = NewMaterial(m_PlainShader);
    Mesh* trunk = NewBoxMesh(Vector3f(-1, 0, -1), Vector3f(1, 4, 1));
    Mesh* crown = NewBoxMesh(Vector3f(-2, 2, -2), Vector3f(2, 6, 2));
    GameObject* near = NewMeshTree("Near", trunk, {material->GetInstanceID()});
    GameObject* far = NewMeshTree("Far", crown, {material->GetInstanceID()});
    static_cast<Transform*>(far->GetTransformComponent())->SetLocalPosition(Vector3f(0, 1, 0));
    GameObject* billboard = NewBillboardObject();
    GameObject* prefab = NewMeshTree("Pine", trunk, {material->GetInstanceID()});
    LODGroup* group = AddLODGroup(*prefab, {{RendererID(*near)}, {RendererID(*far)}, {RendererID(*billboard)}});

    LogCapture log;
    TreeDatabase::Prototype& record = Record(prefab);
    EXPECT_EQ(0u, log.Entries().size());
    EXPECT_EQ(kTreeTypeLODGroup, record.type);
    EXPECT_EQ(group->GetInstanceID(), record.lodGroup);
    EXPECT_EQ(RendererID(*billboard), record.billboardRenderer);
    EXPECT_EQ(0.0f, record.bendFactor) << "LOD trees do not bend";
    EXPECT_TRUE(record.materials.empty());

    // The level before the billboard: the far crown with its own placement.
    dynamic_array<std::pair<Mesh*, Matrix4x4f>> meshes(kMemTempAlloc);
    record.GetMeshesAndMatrices(meshes);
    ASSERT_EQ(1u, meshes.size());
    EXPECT_EQ(crown, meshes[0].first);
    EXPECT_EQ(1.0f, meshes[0].second.m_Data[13]);

    // Mesh trees stand upright whatever the instance's rotation; LOD trees turn about +y.
    TreeInstance instance;
    instance.widthScale = 2.0f;
    instance.heightScale = 3.0f;
    instance.rotation = 3.14159265f / 2.0f;
    Matrix4x4f matrix;
    record.GetInstanceMatrix(matrix, Vector3f(5, 6, 7), instance);
    EXPECT_NEAR(0.0f, matrix.m_Data[0], 1e-6f);
    EXPECT_NEAR(-2.0f, matrix.m_Data[2], 1e-6f);
    EXPECT_EQ(3.0f, matrix.m_Data[5]);
    EXPECT_EQ(7.0f, matrix.m_Data[14]);
    record.GetInstanceMatrixNoRotation(matrix, Vector3f(5, 6, 7), instance);
    EXPECT_EQ(2.0f, matrix.m_Data[0]);
    EXPECT_EQ(0.0f, matrix.m_Data[2]);

    TreeDatabase::Prototype& meshTree = Record(near);
    for (int32_t id : meshTree.materials)
        m_Objects.push_back(Object::FindByInstanceID(id));
    for (int32_t id : meshTree.imposterMaterials)
        m_Objects.push_back(Object::FindByInstanceID(id));
    meshTree.GetInstanceMatrix(matrix, Vector3f(5, 6, 7), instance);
    EXPECT_EQ(2.0f, matrix.m_Data[0]);
    EXPECT_EQ(0.0f, matrix.m_Data[2]);
    meshes.clear();
    meshTree.GetMeshesAndMatrices(meshes);
    ASSERT_EQ(1u, meshes.size());
    EXPECT_EQ(trunk, meshes[0].first);
    EXPECT_TRUE(meshes[0].second.IsIdentity(0.0f));

    // A billboard as the only level: accepted, and no mesh level to draw.
    GameObject* lone = NewMeshObject("Lone", {});
    AddLODGroup(*lone, {{RendererID(*billboard), RendererID(*near)}});
    TreeDatabase::Prototype& loneRecord = Record(lone);
    EXPECT_EQ(kTreeTypeLODGroup, loneRecord.type);
    meshes.clear();
    loneRecord.GetMeshesAndMatrices(meshes);
    EXPECT_TRUE(meshes.empty());
}

TEST_F(TreePrototypeRecordTest, ARefreshReplacesTheCopiesOfTheRecordsItDiscards)
{
    Material* material = NewMaterial(m_TreeShader);
    GameObject* prefab = NewMeshTree("Birch", NewBoxMesh(Vector3f(0, 0, 0), Vector3f(1, 2, 1)), {material->GetInstanceID()});
    TerrainData* data = TerrainTestSupport::NewTerrainData();
    m_Objects.push_back(data);
    dynamic_array<TreePrototype> prototypes(kMemTempAlloc);
    prototypes.resize(1);
    prototypes[0].prefab.instanceID = prefab->GetInstanceID();
    TreeDatabase& trees = data->m_TreeDatabase;
    trees.SetTreePrototypes(prototypes);
    ASSERT_EQ(kTreeTypeMesh, trees.GetPrototypeRecords()[0].type);
    const int32_t first = trees.GetPrototypeRecords()[0].materials[0];
    const int32_t firstImposter = trees.GetPrototypeRecords()[0].imposterMaterials[0];
    trees.RefreshPrototypes();
    EXPECT_EQ(nullptr, Object::FindByInstanceID(first));
    EXPECT_EQ(nullptr, Object::FindByInstanceID(firstImposter));
    const int32_t second = trees.GetPrototypeRecords()[0].materials[0];
    ASSERT_NE(nullptr, Object::FindByInstanceID(second));
    trees.DestroyPrototypeMaterials();
    EXPECT_EQ(nullptr, Object::FindByInstanceID(second));
    EXPECT_EQ(nullptr, Object::FindByInstanceID(trees.GetPrototypeRecords()[0].imposterMaterials[0]));
}
} // namespace
