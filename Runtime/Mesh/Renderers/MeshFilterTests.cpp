#include "Runtime/Mesh/Renderers/MeshFilter.h"

#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/Testing/SafeReadObject.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Mesh/Renderers/MeshReference.h"
#include "Runtime/Mesh/Renderers/Testing/MeshRendererTestFixtures.h"
#include "Runtime/Serialize/Testing/SafeReadTestSupport.h"

#include <gtest/gtest.h>

namespace
{
TEST_F(MeshRendererTest, SettingTheSameMeshTwiceTellsTheRendererAndTheGameObjectTwice)
{
    Mesh* mesh = NewMesh();
    Mesh* other = NewMesh();
    GameObject* object = NewMeshObject("filtered", {g_MeshFilterClassRecord.classID, g_MeshRendererClassRecord.classID});
    MeshFilter& filter = *FilterOf(*object);
    MeshRenderer& renderer = *RendererOf(*object);
    FilterChanges() = 0;
    filter.SetSharedMesh(mesh->GetInstanceID());
    EXPECT_EQ(1, FilterChanges());
    EXPECT_EQ(mesh, renderer.GetMesh());
    // Someone else points the renderer elsewhere; the same mesh set again still reaches it.
    renderer.SetCachedMesh(other->GetInstanceID());
    filter.SetSharedMesh(mesh->GetInstanceID());
    EXPECT_EQ(2, FilterChanges());
    EXPECT_EQ(mesh, renderer.GetMesh());

    filter.SetMesh(nullptr);
    EXPECT_EQ(0, filter.GetMeshReference());
    EXPECT_EQ(nullptr, renderer.GetMesh());
    EXPECT_EQ(3, FilterChanges());
}

TEST_F(MeshRendererTest, ARendererAddedLaterShowsTheFiltersMesh)
{
    Mesh* mesh = NewMesh();
    GameObject* object = NewMeshObject("later", {g_MeshFilterClassRecord.classID});
    FilterOf(*object)->SetSharedMesh(mesh->GetInstanceID());
    FilterChanges() = 0;
    std::string error;
    ASSERT_NE(nullptr, AddComponent(*object, g_MeshRendererClassRecord.classID, nullptr, &error)) << error;
    ASSERT_NE(nullptr, RendererOf(*object));
    EXPECT_EQ(mesh, RendererOf(*object)->GetMesh());
    EXPECT_EQ(1, FilterChanges());
}

TEST_F(MeshRendererTest, AfterLoadTouchesOnlyARendererShowingAnotherMesh)
{
    Mesh* mesh = NewMesh();
    GameObject* object = NewMeshObject("loaded", {g_MeshFilterClassRecord.classID, g_MeshRendererClassRecord.classID});
    MeshFilter& filter = *FilterOf(*object);
    MeshRenderer& renderer = *RendererOf(*object);
    filter.SetSharedMesh(mesh->GetInstanceID());
    renderer.SetStaticBatchInfo(0, 1);
    FilterChanges() = 0;
    filter.AfterLoad(kAfterLoadFromSerializedFile);
    EXPECT_EQ(1, FilterChanges()) << "the message goes whether or not the renderer changed";
    EXPECT_EQ(mesh, renderer.GetMesh());
}

TEST_F(MeshRendererTest, DestroyingTheFilterClearsTheRenderersMesh)
{
    Mesh* mesh = NewMesh();
    GameObject* object = NewMeshObject("doomed", {g_MeshFilterClassRecord.classID, g_MeshRendererClassRecord.classID});
    MeshFilter* filter = FilterOf(*object);
    filter->SetSharedMesh(mesh->GetInstanceID());
    FilterChanges() = 0;
    DestroyObjectWithRules(filter, false);
    EXPECT_EQ(nullptr, FilterOf(*object));
    EXPECT_EQ(nullptr, RendererOf(*object)->GetMesh());
    EXPECT_EQ(0, RendererOf(*object)->GetCachedMeshReference());

    // A filter without a renderer beside it goes as quietly.
    GameObject* lone = NewMeshObject("lone", {g_MeshFilterClassRecord.classID});
    MeshFilter* loneFilter = FilterOf(*lone);
    loneFilter->SetSharedMesh(mesh->GetInstanceID());
    DestroyObjectWithRules(loneFilter, false);
    EXPECT_EQ(nullptr, FilterOf(*lone));
}

TEST_F(MeshRendererTest, TheInstantiatedMeshIsMadeOnceAndShownByTheRenderer)
{
    Mesh* mesh = NewMesh();
    GameObject* object = NewMeshObject("owner", {g_MeshFilterClassRecord.classID, g_MeshRendererClassRecord.classID});
    MeshFilter& filter = *FilterOf(*object);
    filter.SetSharedMesh(mesh->GetInstanceID());
    FilterChanges() = 0;
    Mesh* instance = filter.GetInstantiatedMesh();
    ASSERT_NE(nullptr, instance);
    m_Meshes.push_back(instance);
    EXPECT_NE(mesh, instance);
    EXPECT_EQ(instance->GetInstanceID(), filter.GetMeshReference());
    EXPECT_EQ(instance, RendererOf(*object)->GetMesh());
    EXPECT_EQ(1, FilterChanges());
    EXPECT_EQ(instance, filter.GetInstantiatedMesh());
    EXPECT_EQ(1, FilterChanges()) << "the second use is silent";
}

// Without a mesh, or naming an object of another class, the filter's instance is a new empty mesh.
TEST_F(MeshRendererTest, AFilterWithoutAMeshOfItsOwnInstantiatesAnEmptyOne)
{
    GameObject* object = NewMeshObject("unmeshed", {g_MeshFilterClassRecord.classID, g_MeshRendererClassRecord.classID});
    MeshFilter& filter = *FilterOf(*object);
    for (const int32_t named : {0, object->GetInstanceID()})
    {
        filter.SetSharedMesh(named);
        Mesh* instance = filter.GetInstantiatedMesh();
        ASSERT_NE(nullptr, instance) << named;
        m_Meshes.push_back(instance);
        EXPECT_NE(named, instance->GetInstanceID());
        EXPECT_EQ(0u, instance->GetVertexCount()) << named;
        EXPECT_EQ(instance->GetInstanceID(), filter.GetMeshReference()) << named;
        EXPECT_EQ(instance, RendererOf(*object)->GetMesh()) << named;
    }
}

// A filter stored by an old build, its mesh under the old name.
struct OldStoredFilter
{
    int32_t gameObject = 0;
    MeshReference mesh{0};
    static const char* GetTypeName() { return "MeshFilter"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        MeshReference link{gameObject};
        transfer.Transfer(link, "m_GameObject");
        transfer.Transfer(mesh, "m_LodMesh");
    }
};

TEST_F(MeshRendererTest, AnOldStoredLodMeshReadsAsTheMesh)
{
    Mesh* mesh = NewMesh();
    OldStoredFilter old;
    old.mesh.instanceID = mesh->GetInstanceID();
    const StoredObject stored = StoreLikeAFile(old, false, kTransferFlagCopyInMemory);
    MeshFilter* filter = TransformTestFixtures::NewObject<MeshFilter>();
    dynamic_array<uint8_t> bytes(stored.stream.begin(), stored.stream.end(), kMemTest);
    MemoryCacheReader cache(bytes);
    EXPECT_TRUE(SafeReadObject(*filter, stored.tree.Root(), cache, stored.start, stored.size, kTransferFlagCopyInMemory));
    EXPECT_EQ(mesh->GetInstanceID(), filter->GetMeshReference());
    DestroyObjectNow(filter);
}
} // namespace
