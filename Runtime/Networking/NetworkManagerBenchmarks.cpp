// One server update handling 1,000 queued 20-byte state packets for existing views whose group the
// sending player's mask excludes (dropped without a line at debug level 0), beside a loop that reads
// the same ids from the same buffers, looks them up in a std::unordered_map and tests the same group
// bit. And the state of 1,000 unreliably synchronised transforms sent to 8 players, beside a loop
// that writes each view's same 40-byte state once and makes the same 8,000 sends of it directly.

// goal BM_NetworkUpdate_StatePacketsOfExcludedGroup <= 1.5 x BM_StdUnorderedMap_StatePacketsOfExcludedGroup
// goal BM_NetworkView_SendStateOfTransformsToEightPlayers <= 1.5 x BM_PlainLoop_SendStateOfTransformsToEightPlayers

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

// Each scene made its manager the current one, and the views send and receive through the current
// manager: a row takes its own scene's back before it runs, since the rows of the other scene may
// run between its repetitions.
StateDropScene& Scene()
{
    static StateDropScene* scene = new StateDropScene();
    SetGlobalManager(kNetworkManagerSlot, scene->manager);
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

constexpr int kStateViewCount = 1000;
constexpr int kStatePlayerCount = 8;

// A server with 8 joined players and 1,000 views of its own, each observing the transform of its
// game object and sending unreliably; every player has had its initial state.
struct StateSendScene
{
    ManagerScope* scope;
    NetworkManager* manager;
    FakePeer* peer;
    std::vector<NetworkView*> views;
    std::vector<RakNetKit::SystemAddress> players;

    StateSendScene()
        : scope((EnsureNetworkBenchmarkModule(), new ManagerScope())), manager(scope->manager), peer(scope->peer)
    {
        peer->recordSends = false;
        manager->InitializeServer(kStatePlayerCount, 25000, false);
        for (int i = 0; i < kStatePlayerCount; ++i)
        {
            players.push_back(Address("127.0.0.1", static_cast<uint16_t>(32001 + i)));
            RakNetKit::BitStream join;
            join.Write(static_cast<uint8_t>(kJoinRequest));
            join.Write(static_cast<int32_t>(1));
            peer->Queue(std::vector<uint8_t>(join.GetData(), join.GetData() + join.GetNumberOfBytesUsed()),
                        players.back());
            manager->NetworkUpdate();
        }
        for (int i = 0; i < kStateViewCount; ++i)
        {
            GameObject* gameObject = CreateGameObjectWithComponents("Networked", "Transform", "NetworkView", nullptr);
            NetworkView* view = static_cast<NetworkView*>(gameObject->FindComponentOfType(g_NetworkViewClassRecord));
            view->SetStateSynchronization(kSyncUnreliable);
            view->SetViewID(manager->AllocateViewID());
            Transform* transform = static_cast<Transform*>(gameObject->FindComponentOfType(g_TransformClassRecord));
            transform->SetPosition(Vector3f(static_cast<float>(i), 1.0f, 2.0f));
            views.push_back(view);
            view->BroadcastState();
        }
    }
};

StateSendScene& SendScene()
{
    static StateSendScene* scene = new StateSendScene();
    SetGlobalManager(kNetworkManagerSlot, scene->manager);
    return *scene;
}

void BM_NetworkView_SendStateOfTransformsToEightPlayers(benchmark::State& state)
{
    StateSendScene& scene = SendScene();
    const uint64_t before = scene.peer->sendCount;
    for (auto _ : state)
    {
        for (NetworkView* view : scene.views)
            view->BroadcastState();
    }
    const uint64_t expected = static_cast<uint64_t>(state.iterations()) * kStateViewCount * kStatePlayerCount;
    if (scene.peer->sendCount - before != expected)
        state.SkipWithError("not every view reached every player");
    state.SetItemsProcessed(state.iterations() * kStateViewCount * kStatePlayerCount);
}
BENCHMARK(BM_NetworkView_SendStateOfTransformsToEightPlayers);

// The anchor: each view's state message (its id, the transform's position, rotation and scale in
// 40 bytes) written once, then the same 8,000 sends through the same peer.
void BM_PlainLoop_SendStateOfTransformsToEightPlayers(benchmark::State& state)
{
    StateSendScene& scene = SendScene();
    RakNetKit::BitStream stream;
    const uint64_t before = scene.peer->sendCount;
    for (auto _ : state)
    {
        for (NetworkView* view : scene.views)
        {
            const Transform* transform =
                static_cast<const Transform*>(view->GetGameObject()->FindComponentOfType(g_TransformClassRecord));
            const Vector3f position = transform->GetLocalPosition();
            const Quaternionf rotation = transform->GetLocalRotation();
            const Vector3f scale = transform->GetLocalScale();
            stream.Reset();
            stream.Write(static_cast<uint8_t>(kStateUpdate));
            view->GetViewID().Write(stream);
            stream.WriteBytes(&position, sizeof(position));
            stream.WriteBytes(&rotation, sizeof(rotation));
            stream.WriteBytes(&scale, sizeof(scale));
            for (const RakNetKit::SystemAddress& player : scene.players)
                scene.peer->Send(stream, RakNetKit::HIGH_PRIORITY, RakNetKit::UNRELIABLE_SEQUENCED, 0, player, false);
        }
    }
    const uint64_t expected = static_cast<uint64_t>(state.iterations()) * kStateViewCount * kStatePlayerCount;
    if (scene.peer->sendCount - before != expected)
        state.SkipWithError("not every send was taken");
    state.SetItemsProcessed(state.iterations() * kStateViewCount * kStatePlayerCount);
}
BENCHMARK(BM_PlainLoop_SendStateOfTransformsToEightPlayers);
} // namespace
