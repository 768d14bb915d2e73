// Meshes loaded from a serialized file by the persistent object manager: the collision meshes their
// usage flags ask for are cooked while the file is read, before the mesh is published, so that a
// mesh that is not readable still has them after it let its CPU copy go.

#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Mesh/Asset/Testing/MeshTestSupport.h"
#include "Runtime/Mesh/Asset/Testing/UploadRecordingDevice.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Serialize/Persistent/Testing/PersistentManagerTestFixtures.h"

#include <gtest/gtest.h>

using namespace PersistentManagerTestFixtures;

namespace
{
// The mesh as the value the file writer stores, its root typed "Mesh".
struct StoredMeshRoot
{
    Mesh* mesh;
    static const char* GetTypeName() { return "Mesh"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        mesh->Transfer(transfer);
    }
};

// Hands out a distinct handle per kind and notes, for each cook, whether the mesh could already
// be found by its instance id (published) and still had its CPU vertices.
class LoadRecordingPhysics : public PhysicsInterface
{
public:
    PhysicsMeshShape* CreateKitMeshFromBytes(bool, const void*, uint32_t) override { return nullptr; }
    bool CookMeshToBytes(Mesh&, bool, bool, bool, dynamic_array<uint8_t>&) override { return false; }
    PhysicsMeshShape* CreateKitMeshFromMesh(Mesh& mesh, bool convex, bool, const Matrix4x4f&, int32_t, float) override
    {
        ++(convex ? convexCooks : triangleCooks);
        publishedCooks += GetInstanceIDMap()->Find(mesh.GetInstanceID()) != nullptr ? 1 : 0;
        cooksWithoutVertices += mesh.GetVertexData().GetData() == nullptr ? 1 : 0;
        return Handle(convex);
    }
    void ReleaseKitConvexMesh(PhysicsMeshShape*) override { ++releases; }
    void ReleaseKitTriangleMesh(PhysicsMeshShape*) override { ++releases; }

    PhysicsMeshShape* Handle(bool convex) { return reinterpret_cast<PhysicsMeshShape*>(&shapes[convex ? 0 : 1]); }

    int convexCooks = 0, triangleCooks = 0, publishedCooks = 0, cooksWithoutVertices = 0, releases = 0;
    char shapes[2] = {};
};

class MeshLoadingTest : public PersistentManagerTest
{
protected:
    void SetUp() override
    {
        PersistentManagerTest::SetUp();
        SetGfxDevice(&m_Device);
        SetPhysicsInterface(&m_Physics);
    }
    void TearDown() override
    {
        // The loaded meshes go first, while the device and the physics module they hold from exist.
        PersistentManagerTest::TearDown();
        SetPhysicsInterface(nullptr);
        SetGfxDevice(nullptr);
    }

    // A file holding one quad (two triangles) that is not readable, with the usage flags.
    void WriteQuadFile(const std::string& path, int32_t usageFlags)
    {
        NewMesh quad;
        const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 0, 1), Vector3f(0, 0, 1)};
        const uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
        quad->SetName("Floor");
        quad->SetVertices(positions, 4);
        ASSERT_TRUE(quad->SetIndices(indices, 6, 0, kTopologyTriangles, 0));
        quad->SetIsReadable(false);
        quad->SetMeshUsageFlags(usageFlags);
        SerializedFileWriter writer;
        writer.SetTypeTreesEnabled(false);
        StoredMeshRoot root{&*quad};
        writer.AddObject(1, g_MeshClassRecord.classID, root);
        ASSERT_TRUE(writer.WriteToPath(path.c_str()));
    }

    UploadRecordingDevice m_Device;
    LoadRecordingPhysics m_Physics;
};

TEST_F(MeshLoadingTest, ReadingCooksWhatTheUsageFlagsAskForBeforeTheMeshIsPublished)
{
    struct Case
    {
        int32_t flags;
        bool convex;
        bool triangles;
    };
    const Case cases[] = {{0, false, false}, {2, true, false}, {4, false, true}, {6, true, true}, {1, false, false}};
    int fileNumber = 0;
    for (const Case& c : cases)
    {
        m_Physics = LoadRecordingPhysics();
        const std::string path = File("mesh" + std::to_string(fileNumber++));
        ASSERT_NO_FATAL_FAILURE(WriteQuadFile(path, c.flags));
        // What writing the file cooked (nothing: its mesh was made, not loaded) is not counted.
        m_Physics = LoadRecordingPhysics();

        const int64_t localIDs[] = {1};
        int32_t ids[1] = {};
        LoadProgress progress;
        ASSERT_EQ(kLoadFileSucceeded, m_Manager->LoadFileObjects(path, localIDs, ids, 1, true, progress));
        m_LiveIDs.push_back(ids[0]);
        EXPECT_EQ(c.convex ? 1 : 0, m_Physics.convexCooks) << "flags " << c.flags;
        EXPECT_EQ(c.triangles ? 1 : 0, m_Physics.triangleCooks) << "flags " << c.flags;
        EXPECT_EQ(0, m_Physics.publishedCooks) << "cooked while only the loader held the mesh";

        LoadedObjectQueue queue(kMemSerialization);
        m_Manager->TakePendingIntoQueue(ids, 1, queue);
        queue.RegisterAll();
        queue.SortAndAwakeAll();
        Mesh* mesh = Live<Mesh>(ids[0]);
        ASSERT_NE(nullptr, mesh);
        EXPECT_EQ(nullptr, mesh->GetVertexData().GetData()) << "the unreadable mesh let its CPU copy go";
        MeshCollisionData& collision = mesh->GetCollisionData();
        EXPECT_EQ(c.convex ? m_Physics.Handle(true) : nullptr, collision.GetCachedConvexMesh()) << "flags " << c.flags;
        EXPECT_EQ(c.triangles ? m_Physics.Handle(false) : nullptr, collision.GetCachedTriangleMesh())
            << "flags " << c.flags;
        EXPECT_EQ(0, m_Physics.cooksWithoutVertices);

        // The first use finds what the load cooked; only a shape the flags did not ask for is cooked
        // now, and then from a mesh without its CPU copy.
        const int cooksBefore = m_Physics.convexCooks + m_Physics.triangleCooks;
        EXPECT_EQ(m_Physics.Handle(false), mesh->GetTriangleCollisionMesh());
        EXPECT_EQ(m_Physics.Handle(true), mesh->GetConvexCollisionMesh());
        EXPECT_EQ(cooksBefore + (c.convex ? 0 : 1) + (c.triangles ? 0 : 1), m_Physics.convexCooks + m_Physics.triangleCooks)
            << "flags " << c.flags;
        EXPECT_EQ((c.convex ? 0 : 1) + (c.triangles ? 0 : 1), m_Physics.cooksWithoutVertices) << "flags " << c.flags;

        DestroyObjectNow(mesh);
        EXPECT_EQ(2, m_Physics.releases) << "the mesh's end gives both shapes back";
    }
}
} // namespace
