// Who hears of a mesh's changes: the components using it by engine messages, the listeners by their
// calls, each list in the order it was linked, and both told of the mesh's end.
#include "Runtime/Mesh/Asset/Mesh.h"

#include "Runtime/BaseClasses/MessageDescriptors.h"
#include "Runtime/BaseClasses/Testing/GameObjectTestFixtures.h"
#include "Runtime/Mesh/Asset/Testing/MeshTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using namespace GameObjectTestFixtures;

// The message table with the mesh messages handled by MeshFilter (the probes answer its record).
class MeshMessagesScope
{
public:
    MeshMessagesScope()
    {
        ReceivedMessages().clear();
        MessageTable& table = GetMessageTable();
        table.Initialize(GetTypeRegistry(), &g_ObjectClassRecord);
        table.RegisterCallback(g_MeshFilterClassRecord, kOnDidModifyMesh, &RecordMessage, nullptr);
        table.RegisterCallback(g_MeshFilterClassRecord, kOnDidModifyMeshBounds, &RecordMessage, nullptr);
        table.RegisterCallback(g_MeshFilterClassRecord, kOnDidModifyMeshDelete, &RecordMessage, &g_MeshClassRecord);
        table.ResolveHandlers();
    }
    ~MeshMessagesScope()
    {
        GetMessageTable().Cleanup();
        ReceivedMessages().clear();
    }
};

class RecordingListener : public MeshListener
{
public:
    RecordingListener(std::vector<std::string>& calls, const char* name) : m_Calls(calls), m_Name(name) {}
    void OnMeshDestroyed(Mesh&) override { m_Calls.push_back(m_Name + " destroyed"); }
    void OnMeshChanged(Mesh&) override { m_Calls.push_back(m_Name + " changed"); }

private:
    std::vector<std::string>& m_Calls;
    std::string m_Name;
};

TEST(MeshUsers, DirtyMarksAndBoundsReachUsersInLinkOrderAndListenersOnlyForBounds)
{
    MeshMessagesScope messages;
    NewMesh made;
    Mesh& mesh = *made;
    MeshFilterProbe* first = NewRegisteredObject<MeshFilterProbe>();
    MeshFilterProbe* second = NewRegisteredObject<MeshFilterProbe>();
    MeshUserNode firstNode, secondNode;
    firstNode.object = first;
    secondNode.object = second;
    mesh.AddUser(firstNode);
    mesh.AddUser(secondNode);
    std::vector<std::string> calls;
    RecordingListener listener(calls, "listener");
    MeshListenerNode listenerNode;
    listenerNode.object = &listener;
    mesh.AddListener(listenerNode);

    const uint8_t flags = mesh.GetFlags();
    mesh.MarkDataDirty(0, false);
    EXPECT_EQ((std::vector<ProbeComponent*>{first, second}), ReceiversOf(kOnDidModifyMesh)) << "sent with no change too";
    EXPECT_EQ(flags, mesh.GetFlags());
    EXPECT_TRUE(calls.empty()) << "listeners hear of bounds only";

    mesh.SetBounds(AABB(Vector3f(1, 2, 3), Vector3f(1, 1, 1)));
    EXPECT_EQ((std::vector<ProbeComponent*>{first, second}), ReceiversOf(kOnDidModifyMeshBounds));
    EXPECT_EQ((std::vector<std::string>{"listener changed"}), calls);
    EXPECT_EQ(Vector3f(1, 2, 3), mesh.GetLocalAABB().m_Center) << "stored, not recomputed";

    // A user that leaves is not told again.
    firstNode.Unlink();
    mesh.NotifyUsers();
    EXPECT_EQ((std::vector<ProbeComponent*>{first, second, second}), ReceiversOf(kOnDidModifyMeshBounds));
    EXPECT_EQ(Vector3f(0, 0, 0), mesh.GetLocalAABB().m_Center) << "recomputed for no vertices";
    secondNode.Unlink();
    listenerNode.Unlink();
    DestroyObjectNow(first);
    DestroyObjectNow(second);
}

TEST(MeshUsers, TheMeshsEndReachesEveryUserEvenOneThatUnlinksItselfAndEmptiesBothLists)
{
    MeshMessagesScope messages;
    std::vector<std::string> calls;
    RecordingListener early(calls, "early"), late(calls, "late");
    MeshListenerNode earlyNode, lateNode;
    earlyNode.object = &early;
    lateNode.object = &late;
    MeshFilterProbe* leaving = NewRegisteredObject<MeshFilterProbe>();
    MeshFilterProbe* staying = NewRegisteredObject<MeshFilterProbe>();
    MeshUserNode leavingNode, stayingNode;
    leavingNode.object = leaving;
    stayingNode.object = staying;
    {
        NewMesh made;
        made->AddUser(leavingNode);
        made->AddUser(stayingNode);
        made->AddListener(earlyNode);
        made->AddListener(lateNode);
        Mesh* mesh = &*made;
        leaving->onMessage = [&, mesh](ProbeComponent&) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(mesh), ReceivedMessages().back().data) << "the mesh is the parameter";
            leavingNode.Unlink();
        };
    }
    EXPECT_EQ((std::vector<ProbeComponent*>{leaving, staying}), ReceiversOf(kOnDidModifyMeshDelete));
    EXPECT_EQ((std::vector<std::string>{"early destroyed", "late destroyed"}), calls);
    EXPECT_FALSE(stayingNode.IsLinked());
    EXPECT_FALSE(earlyNode.IsLinked());
    EXPECT_FALSE(lateNode.IsLinked());
    DestroyObjectNow(leaving);
    DestroyObjectNow(staying);
}
} // namespace
