#pragma once
// Test support for the legacy networking: the object module with the network classes' hooks, the
// script messages a script behaviour would hear (recorded through the message table's script
// fallback on one active game object), a manager in slot 13 for one test, a peer that tests drive
// by hand (it hands out packets the test queued and records what the manager sends), and the
// tests' waits, which take no deadline of their own: each waits up to the kit tests' answer time.

#include "Platform/RakNetKit/BitStream.h"
#include "Platform/RakNetKit/MessageIdentifiers.h"
#include "Platform/RakNetKit/Testing/PeerTestSupport.h"
#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/MessageDescriptors.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/Testing/GameObjectTestFixtures.h"
#include "Runtime/Networking/MasterServerInterface.h"
#include "Runtime/Networking/NetworkManager.h"
#include "Runtime/Networking/NetworkView.h"
#include "Runtime/Networking/Testing/FakePeer.h"
#include "Runtime/Transform/Testing/TransformTestFixtures.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace NetworkTestSupport
{
using RakNetKitTesting::kAnswerMs;
using RakNetKitTesting::WaitUntil;

// Runs `step` (a frame of the code under test) and asks `done` after each, until it holds (true)
// or the answer time has passed (false).
inline bool StepUntil(const std::function<void()>& step, const std::function<bool()>& done)
{
    return WaitUntil([&] {
        step();
        return done();
    });
}

// The pause between the frames of a player that a test runs by hand, so that the threads and
// processes on the other side get to run: a pace, not a wait for anything.
inline void PauseBetweenFrames()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

inline void AddNetworkClassesForTests()
{
    AddCoreClassHookInstallerForTests(&NetworkManager::InstallClassHooks);
    AddCoreClassHookInstallerForTests(&NetworkView::InstallClassHooks);
    AddCoreClassHookInstallerForTests(&MasterServerInterface::InstallClassHooks);
}

// One script message as the scripts heard it.
struct HeardMessage
{
    std::string name;
    bool hasValue;
    int value;

    bool operator==(const HeardMessage& other) const
    {
        return name == other.name && hasValue == other.hasValue && (!hasValue || value == other.value);
    }
};

inline std::ostream& operator<<(std::ostream& stream, const HeardMessage& message)
{
    return stream << message.name << (message.hasValue ? " " + std::to_string(message.value) : std::string());
}

inline HeardMessage Heard(const char* name, int value)
{
    return HeardMessage{name, true, value};
}

inline HeardMessage HeardWithoutValue(const char* name)
{
    return HeardMessage{name, false, 0};
}

inline std::vector<HeardMessage>& HeardMessages()
{
    static std::vector<HeardMessage> heard;
    return heard;
}

inline const MessageDescriptor* const kNetworkScriptMessages[] = {
    &kOnServerInitialized, &kOnPlayerConnected,     &kOnConnectedToServer,
    &kOnPlayerDisconnected, &kOnDisconnectedFromServer, &kOnFailedToConnect,
};

inline void RecordScriptMessage(Object*, int messageID, MessageData* data)
{
    for (const MessageDescriptor* message : kNetworkScriptMessages)
    {
        if (message->messageIndex != messageID)
            continue;
        HeardMessages().push_back(HeardMessage{message->name, data->type != nullptr, data->GetInt()});
        return;
    }
}

inline bool AnswerCanHandle(Object*, int, MessageData*)
{
    return true;
}

// The message table with the script fallback on MonoBehaviour, and one active game object with a
// behaviour that hears every network message.
class ScriptMessageScope
{
public:
    ScriptMessageScope()
    {
        HeardMessages().clear();
        MessageTable& table = GetMessageTable();
        table.Initialize(GetTypeRegistry(), &g_ObjectClassRecord);
        table.SetFallbackHandler(g_MonoBehaviourClassRecord, &RecordScriptMessage, &AnswerCanHandle);
        table.ResolveHandlers();
        m_Listener = GameObjectTestFixtures::NewGameObject("Listener", true);
        m_Behaviour = GameObjectTestFixtures::NewRegisteredObject<GameObjectTestFixtures::MonoBehaviourProbe>();
        m_Listener->AppendComponentPair(*m_Behaviour);
    }
    ~ScriptMessageScope()
    {
        DestroyObjectNow(m_Listener);
        DestroyObjectNow(m_Behaviour);
        GetMessageTable().Cleanup();
        HeardMessages().clear();
    }
    ScriptMessageScope(const ScriptMessageScope&) = delete;
    ScriptMessageScope& operator=(const ScriptMessageScope&) = delete;

private:
    GameObject* m_Listener;
    Component* m_Behaviour;
};

// Whether the capture holds the line with that mode (and that context object, when one is named).
inline bool LoggedAs(const LogCapture& log, const std::string& text, uint32_t mode, int instanceID = 0)
{
    for (const CapturedLogEntry& entry : log.Entries())
    {
        if (entry.message == text && entry.mode == mode && (instanceID == 0 || entry.instanceID == instanceID))
            return true;
    }
    return false;
}

// A view woken on a new active game object at the origin, observing its transform; the game object
// goes with DestroyObjectWithRules.
inline NetworkView* NewNetworkView(const NetworkViewID& id, int32_t mode = kSyncReliableDelta, int32_t group = 0)
{
    Transform* transform = TransformTestFixtures::NewTransform();
    GameObject* gameObject = TransformTestFixtures::Attach(*transform, "Networked");
    NetworkView* view = static_cast<NetworkView*>(
        Object::CreateByFactory(&g_NetworkViewClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    gameObject->AppendComponentPair(*view);
    view->ResetToDefaults();
    view->SetStateSynchronization(mode);
    view->SetGroup(group);
    view->SetViewID(id);
    transform->AfterLoad(kAfterLoadFromSerializedFile);
    view->AfterLoad(kAfterLoadFromSerializedFile);
    return view;
}

// Message bytes as the kit's bit stream writes them.
class MessageBytes
{
public:
    MessageBytes& U8(uint8_t value)
    {
        m_Stream.Write(value);
        return *this;
    }
    MessageBytes& U16(uint16_t value)
    {
        m_Stream.Write(value);
        return *this;
    }
    MessageBytes& U32(uint32_t value)
    {
        m_Stream.Write(value);
        return *this;
    }
    MessageBytes& I32(int32_t value)
    {
        m_Stream.Write(value);
        return *this;
    }
    MessageBytes& U64(uint64_t value)
    {
        m_Stream.Write(value);
        return *this;
    }
    MessageBytes& Bit(bool value)
    {
        m_Stream.WriteBit(value);
        return *this;
    }
    MessageBytes& Packed(const RakNetKit::SystemAddress& address)
    {
        m_Stream.Write(address);
        return *this;
    }
    MessageBytes& ViewID(const NetworkViewID& id)
    {
        id.Write(m_Stream);
        return *this;
    }
    MessageBytes& Bytes(const std::vector<uint8_t>& bytes)
    {
        m_Stream.WriteBytes(bytes.data(), static_cast<uint32_t>(bytes.size()));
        return *this;
    }
    std::vector<uint8_t> Done() const
    {
        return std::vector<uint8_t>(m_Stream.GetData(), m_Stream.GetData() + m_Stream.GetNumberOfBytesUsed());
    }

private:
    RakNetKit::BitStream m_Stream;
};

// A sent call handed to a receiving facility that runs the handler under the name, after the prefix
// bytes (1 for 133, 7 for 134 and an address); the facility's error, null when the call ran.
inline const char* DispatchSentCall(const FakePeer::Sent& sent, const char* name, RakNetKit::RPCHandler handler,
                                    uint32_t prefixBytes = 0)
{
    FakePeer receiver;
    receiver.GetRPCFacility().Register(name, handler);
    return receiver.GetRPCFacility().Dispatch(sent.bytes.data() + prefixBytes,
                                              static_cast<uint32_t>(sent.bytes.size()) - prefixBytes,
                                              RakNetKit::UNASSIGNED_SYSTEM_ADDRESS);
}

// The scope's manager becomes a client of the server at the address: player `ownID` with the one
// batch given, in batches of 50.
inline bool BecomeClient(ManagerScope& scope, const RakNetKit::SystemAddress& server, uint32_t ownID = 1,
                         uint32_t batch = 1)
{
    if (scope.manager->ConnectToSingleIP("127.0.0.1", server.port, 0, "") != 0)
        return false;
    scope.peer->Queue({RakNetKit::ID_CONNECTION_REQUEST_ACCEPTED}, server);
    scope.peer->Queue(
        MessageBytes().U8(kPlayerInitialization).U32(1).U32(0).U32(ownID).U32(50).U32(1).U32(batch).Done(), server);
    scope.manager->NetworkUpdate();
    scope.manager->NetworkUpdate();
    return scope.manager->IsClient();
}
} // namespace NetworkTestSupport
