// One server update handling 1,000 queued 20-byte state packets for existing views whose group the
// sending player's mask excludes (dropped without a line at debug level 0), beside a loop that reads
// the same ids from the same buffers, looks them up in a std::unordered_map and tests the same group
// bit.

#include "Platform/RakNetKit/BitStream.h"
#include "Platform/RakNetKit/MessageIdentifiers.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Networking/NetworkManager.h"
#include "Runtime/Networking/NetworkView.h"
#include "Runtime/Networking/Testing/FakePeer.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

using namespace NetworkTestSupport;

namespace
{
constexpr int kPacketCount = 1000;
constexpr uint32_t kFirstViewID = 1000;
constexpr int kExcludedGroup = 1;

void EnsureNetworkBenchmarkModule()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    ExecuteRuntimeInitializations();
    CreatePersistentObjectManager();
    Transform::InstallClassHooks();
    RectTransform::InstallClassHooks();
    NetworkManager::InstallClassHooks();
    NetworkView::InstallClassHooks();
    RegisterCoreClasses();
    GetTypeRegistry()->InitializeAllTypes();
    MessageTable& table = GetMessageTable();
    table.Initialize(GetTypeRegistry(), &g_ObjectClassRecord);
    GetTypeRegistry()->CallInitializeClassCallbacks();
    table.ResolveHandlers();
}

// 27, the 8-byte time, 127, the view id (16 bits), 8 bytes of state: 20 bytes.
std::vector<uint8_t> StatePacket(uint32_t viewID)
{
    NetworkViewID id;
    id.SetAllocatedID(viewID);
    RakNetKit::BitStream stream;
    stream.Write(static_cast<uint8_t>(RakNetKit::ID_TIMESTAMP));
    stream.Write(static_cast<uint64_t>(123456));
    stream.Write(static_cast<uint8_t>(kStateUpdate));
    id.Write(stream);
    stream.Write(static_cast<uint64_t>(0x0102030405060708ull));
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
}

// A server with one client whose group-1 traffic it does not receive, 1,000 views of group 1 and
// the client's 1,000 state packets for them, handed out again at every update.
struct StateDropScene
{
    ManagerScope* scope;
    NetworkManager* manager;
    FakePeer* peer;
    RakNetKit::SystemAddress client = Address("127.0.0.1", 31001);
    std::vector<std::vector<uint8_t>> buffers;

    StateDropScene()
        : scope((EnsureNetworkBenchmarkModule(), new ManagerScope())), manager(scope->manager), peer(scope->peer)
    {
        peer->recordSends = false;
        manager->InitializeServer(4, 25000, false);
        RakNetKit::BitStream join;
        join.Write(static_cast<uint8_t>(kJoinRequest));
        join.Write(static_cast<int32_t>(1));
        peer->Queue(std::vector<uint8_t>(join.GetData(), join.GetData() + join.GetNumberOfBytesUsed()), client);
        manager->NetworkUpdate();
        manager->SetReceivingEnabled(1, kExcludedGroup, false);
        // The views' own sends are not what is measured.
        manager->SetSendingGlobal(kExcludedGroup, false);

        for (int i = 0; i < kPacketCount; ++i)
        {
            GameObject* gameObject = CreateGameObjectWithComponents("Networked", "Transform", "NetworkView", nullptr);
            NetworkView* view = static_cast<NetworkView*>(
                gameObject->FindComponentOfType(g_NetworkViewClassRecord));
            NetworkViewID id;
            id.SetAllocatedID(kFirstViewID + static_cast<uint32_t>(i));
            view->SetGroup(kExcludedGroup);
            view->SetViewID(id);
            buffers.push_back(StatePacket(kFirstViewID + static_cast<uint32_t>(i)));
            peer->replay.push_back(FakePeer::MakePacket(buffers.back(), client, 77, true));
        }
    }
};

StateDropScene& Scene()
{
    static StateDropScene* scene = new StateDropScene();
    return *scene;
}

void BM_NetworkUpdate_StatePacketsOfExcludedGroup(benchmark::State& state)
{
    StateDropScene& scene = Scene();
    uint64_t checksum = 0;
    for (auto _ : state)
    {
        scene.peer->replayNext = 0;
        scene.manager->NetworkUpdate();
        checksum += scene.peer->replayNext;
    }
    if (checksum != static_cast<uint64_t>(state.iterations()) * kPacketCount)
        state.SkipWithError("the update did not take every packet");
    state.SetItemsProcessed(state.iterations() * kPacketCount);
}
BENCHMARK(BM_NetworkUpdate_StatePacketsOfExcludedGroup);

struct ViewIDKeyHash
{
    size_t operator()(uint64_t key) const { return std::hash<uint64_t>()(key); }
};

// The anchor: the same reads of the same buffers, a hash map from id to group, the same bit test.
void BM_StdUnorderedMap_StatePacketsOfExcludedGroup(benchmark::State& state)
{
    StateDropScene& scene = Scene();
    std::unordered_map<uint64_t, int32_t, ViewIDKeyHash> groups;
    for (int i = 0; i < kPacketCount; ++i)
        groups[kFirstViewID + static_cast<uint32_t>(i)] = kExcludedGroup;
    const uint32_t receiving = ~(1u << kExcludedGroup);
    uint64_t checksum = 0;
    for (auto _ : state)
    {
        for (const std::vector<uint8_t>& buffer : scene.buffers)
        {
            RakNetKit::BitStream stream(buffer.data(), static_cast<uint32_t>(buffer.size()), false);
            uint8_t identifier = 0;
            uint64_t time = 0;
            stream.Read(identifier);
            stream.Read(time);
            stream.Read(identifier);
            NetworkViewID id;
            id.Read(stream);
            const auto found = groups.find((static_cast<uint64_t>(id.m_Type) << 32) | id.m_ID);
            const bool accepted = found != groups.end() && (receiving & (1u << found->second)) != 0;
            checksum += accepted ? 1u : identifier + (time & 1u);
        }
    }
    if (checksum == 0)
        state.SkipWithError("nothing was read");
    state.SetItemsProcessed(state.iterations() * kPacketCount);
}
BENCHMARK(BM_StdUnorderedMap_StatePacketsOfExcludedGroup);
} // namespace
