// Arriving RPCs under the real scripting runtime: the arguments are read by the receiving method's
// declaration, as many as it has and each kind followed by a message info, and an array count the
// sender made up fails the call before any managed array exists.

#include "Platform/RakNetKit/BitStream.h"
#include "Runtime/Mono/Behaviour/Testing/BehaviourTestSupport.h"
#include "Runtime/Networking/NetworkManager.h"
#include "Runtime/Networking/RPCInvocation.h"
#include "Platform/RakNetKit/RPCFacility.h"
#include "Platform/RakNetKit/StringCompressor.h"
#include "Runtime/Networking/Testing/NetworkTestSupport.h"
#include "Runtime/Networking/ValuePacker.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using namespace NetworkTestSupport;

// A sent call as the receiving facility hands its arguments over.
std::vector<uint8_t>* g_SentArguments = nullptr;
uint32_t g_SentArgumentBits = 0;

void RecordSentArguments(RakNetKit::RPCParameters* call)
{
    g_SentArguments->assign(call->input, call->input + (call->numberOfBitsOfData + 7) / 8);
    g_SentArgumentBits = call->numberOfBitsOfData;
}

void SentArguments(const FakePeer::Sent& sent, const char* name, RakNetKit::BitStream& stream)
{
    std::vector<uint8_t> arguments;
    g_SentArguments = &arguments;
    g_SentArgumentBits = 0;
    const char* error = DispatchSentCall(sent, name, &RecordSentArguments);
    EXPECT_EQ(nullptr, error) << (error != nullptr ? error : "");
    g_SentArguments = nullptr;
    stream.Reset();
    if (!arguments.empty())
        stream.WriteBits(arguments.data(), g_SentArgumentBits, false);
}

class RPCInvocationTest : public BehaviourTestSupport::BehaviourTest
{
protected:
    void SetUp() override
    {
        BehaviourTestSupport::BehaviourTest::SetUp();
        m_View = NewNetworkView(NetworkViewID::GetUnassigned());
        ScriptingClassPtr receiver = ScriptingFindClass("NetworkBindingTests.dll", "ZanthTests", "RPCReceiver");
        ASSERT_NE(nullptr, receiver);
        if (FindMonoScriptForClass(receiver) == nullptr)
            CreateMonoScriptForClass(receiver);
        std::string error;
        ASSERT_NE(nullptr, AddComponent(*m_View->GetGameObject(), g_MonoBehaviourClassRecord.classID, receiver, &error))
            << error;
        m_Receiver = receiver;
        TakeHeard();
    }
    void TearDown() override
    {
        DestroyObjectWithRules(m_View->GetGameObject(), false);
        BehaviourTestSupport::BehaviourTest::TearDown();
    }

    // What the receiver heard since the last call.
    std::string TakeHeard()
    {
        ScriptingObjectPtr heard = BehaviourTestSupport::CallManagedMethod(
            m_Receiver, nullptr, "TakeHeard", 0, [](ManagedArgumentList&) {}, nullptr);
        return heard != nullptr ? ScriptingStringToUtf8(heard) : std::string();
    }
    bool Invoke(const char* name, RakNetKit::BitStream& stream, uint64_t timestamp = 0)
    {
        RakNetKit::BitStream arrived(const_cast<uint8_t*>(stream.GetData()), stream.GetNumberOfBytesUsed(), false);
        return InvokeRPCOnGameObject(*m_View->GetGameObject(), name, arrived, Address("127.0.0.1", 25001),
                                     m_View->GetViewID(), timestamp, m_View);
    }

    // The test scripts' argument array of that name.
    ScriptingObjectPtr Arguments(const char* which)
    {
        return BehaviourTestSupport::CallManagedMethod(
            m_Receiver, nullptr, "Arguments", 1, [which](ManagedArgumentList& list) { list.AddString(which); },
            nullptr);
    }
    // The test scripts' arguments of that name, packed for the method into the stream.
    bool Pack(const char* which, const char* method, RakNetKit::BitStream& stream)
    {
        ScriptingObjectPtr arguments = Arguments(which);
        EXPECT_NE(nullptr, arguments) << which;
        return arguments != nullptr && PackRPCArguments(*m_View->GetGameObject(), method, stream, arguments, *m_View);
    }

    ManagerScope m_Scope;
    NetworkView* m_View = nullptr;
    ScriptingClassPtr m_Receiver = nullptr;
};

TEST_F(RPCInvocationTest, ArgumentsAreReadByTheReceiversDeclaration)
{
    RakNetKit::BitStream stream;
    stream.Write(static_cast<int32_t>(5));
    const float fraction = 2.5f;
    uint32_t fractionBits = 0;
    memcpy(&fractionBits, &fraction, sizeof(fractionBits));
    stream.Write(fractionBits);
    EXPECT_EQ(64u, stream.GetNumberOfBitsUsed()) << "the message info costs nothing";
    EXPECT_TRUE(Invoke("TakeThree", stream));
    EXPECT_EQ("three 5 2.5 -1;", TakeHeard()) << "a sender without a record is -1";

    // The count as an int, the elements as they lie in memory.
    RakNetKit::BitStream ints;
    ints.Write(static_cast<int32_t>(2));
    const int32_t elements[] = {7, -9};
    ints.WriteBytes(elements, sizeof(elements));
    EXPECT_TRUE(Invoke("TakeInts", ints));
    EXPECT_EQ("ints 2: 7 -9;", TakeHeard());
}

// A message info after each kind of value, wherever the one before it leaves the next free byte:
// each is filled alike (the sender has no record, -1; the call's time of 1500 ms, 1.5 s), and the
// values around them arrive as written.
TEST_F(RPCInvocationTest, AMessageInfoAfterEveryKindOfValueArrivesFilled)
{
    RakNetKit::BitStream stream;
    ValuePacker packer;
    packer.InitPlain(&stream, false);
    bool flag = true;
    int32_t player = 7;
    NetworkViewID id;
    id.SetSceneID(5);
    Vector3f place(1.5f, -2.0f, 3.25f);
    Quaternionf turn(0.5f, -0.25f, 0.125f, 1.0f);
    int32_t number = -9;
    float fraction = 2.5f;
    packer.SerializeBool(flag);
    packer.SerializeInt(player);
    packer.SerializeViewID(id);
    packer.SerializeVector3(place, -1.0f);
    packer.SerializeQuaternion(turn, -1.0f);
    packer.SerializeInt(number);
    packer.SerializeFloat(fraction, -1.0f);
    RakNetKit::StringCompressor::EncodeString("kinds", RakNetKit::StringCompressor::kDefaultLimit, stream);
    int32_t count = 1;
    packer.SerializeInt(count);
    const int32_t element = 44;
    stream.WriteBytes(&element, sizeof(element));

    LogCapture log;
    EXPECT_TRUE(Invoke("TakeEveryKindThenInfo", stream, 1500));
    EXPECT_TRUE(log.Entries().empty()) << log.Entries()[0].message;
    const std::string info = "-1@1.5";
    std::string infos;
    for (int i = 0; i < 9; ++i)
        infos += " " + info;
    EXPECT_EQ("kinds True 7 " + std::string(id.ToString().c_str()) + " 1.5,-2,3.25 0.5,-0.25,0.125,1 -9 2.5 kinds 1:44;" +
                  " infos" + infos + ";",
              TakeHeard());
}

// Seventy rotations take 1,120 bytes, more than the first kilobyte of room: every one arrives, the
// last as sent (69, -69, 69.5, 169), each 128 bits on the wire.
TEST_F(RPCInvocationTest, AHandlerOfSeventyRotationsReceivesThemAll)
{
    RakNetKit::BitStream stream;
    LogCapture log;
    ASSERT_TRUE(Pack("seventy", "TakeSeventyTurns", stream));
    EXPECT_EQ(70u * 128u, stream.GetNumberOfBitsUsed());
    EXPECT_TRUE(Invoke("TakeSeventyTurns", stream));
    EXPECT_TRUE(log.Entries().empty()) << log.Entries()[0].message;
    EXPECT_EQ("seventy 70 first 0.5 last 69,-69,69.5,169;", TakeHeard());

    // One rotation short of the declaration: the call is refused whole, nothing runs.
    RakNetKit::BitStream shorter;
    shorter.WriteBits(stream.GetData(), 69u * 128u, false);
    EXPECT_FALSE(Invoke("TakeSeventyTurns", shorter));
    EXPECT_TRUE(log.Contains("Failed to invoke arriving RPC method because the parameters didn't match the function "
                             "declaration. 'TakeSeventyTurns' of 'RPCReceiver'."));
    EXPECT_EQ("", TakeHeard());
}

TEST_F(RPCInvocationTest, AnArrayCountTheStreamCannotHoldFailsTheCall)
{
    const char* const mismatch = "Failed to invoke arriving RPC method because the parameters didn't match the function "
                                 "declaration. 'TakeInts' of 'RPCReceiver'.";
    for (int32_t count : {-1, 3, 0x40000000, INT32_MIN})
    {
        SCOPED_TRACE(count);
        RakNetKit::BitStream stream;
        stream.Write(count);
        stream.Write(static_cast<int32_t>(7));
        stream.Write(static_cast<int32_t>(8));
        LogCapture log;
        EXPECT_FALSE(Invoke("TakeInts", stream));
        EXPECT_TRUE(log.Contains(mismatch));
        EXPECT_EQ("", TakeHeard());
    }
}

TEST_F(RPCInvocationTest, SendingChecksTheArgumentCountAgainstTheDeclaration)
{
    struct Case
    {
        const char* arguments;
        const char* method;
        const char* error; // none: packed
    };
    const Case cases[] = {
        {"two", "TakeThree", nullptr},
        {"one", "TakeThree",
         "Sending RPC 'TakeThree' failed because the number of supplied parameters doesn't match the rpc declaration. "
         "Expected 3 but got 1 parameters."},
        {"four", "TakeThree",
         "Sending RPC 'TakeThree' failed because the number of supplied parameters doesn't match the rpc declaration. "
         "Expected 3 but got 4 parameters."},
        // One short of the declaration is only allowed for a last NetworkMessageInfo.
        {"none", "TakeInts",
         "Sending RPC 'TakeInts' failed because the number of supplied parameters doesn't match the RPC declaration. "
         "Expected 1 but got 0 parameters."},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(std::string(test.arguments) + " to " + test.method);
        ScriptingObjectPtr arguments = Arguments(test.arguments);
        ASSERT_NE(nullptr, arguments);
        RakNetKit::BitStream stream;
        LogCapture log;
        const bool packed = PackRPCArguments(*m_View->GetGameObject(), test.method, stream, arguments, *m_View);
        EXPECT_EQ(test.error == nullptr, packed);
        if (test.error != nullptr)
        {
            EXPECT_TRUE(log.Contains(test.error));
            continue;
        }
        EXPECT_TRUE(log.Entries().empty());
        EXPECT_EQ(64u, stream.GetNumberOfBitsUsed());
        EXPECT_TRUE(Invoke(test.method, stream));
        EXPECT_EQ("three 5 2.5 -1;", TakeHeard());
    }
}

// A call of a method without parameters is packed as nothing and runs once where it arrives, with
// nothing said; an empty stream for a method that has parameters fails it and runs nothing.
TEST_F(RPCInvocationTest, ACallOfAMethodWithoutParametersRunsOnce)
{
    RakNetKit::BitStream stream;
    LogCapture log;
    ASSERT_TRUE(Pack("none", "TakeNothing", stream));
    EXPECT_EQ(0u, stream.GetNumberOfBitsUsed());
    EXPECT_TRUE(Invoke("TakeNothing", stream));
    EXPECT_EQ("nothing;", TakeHeard());
    EXPECT_TRUE(log.Entries().empty());

    RakNetKit::BitStream empty;
    EXPECT_FALSE(Invoke("TakeThree", empty));
    EXPECT_TRUE(log.Contains("Failed to invoke arriving RPC method because the parameters didn't match the function "
                             "declaration. 'TakeThree' of 'RPCReceiver'."));
    EXPECT_EQ("", TakeHeard());
}

TEST_F(RPCInvocationTest, AStringOfFiveThousandBytesArrivesCutTo4095WithAWarning)
{
    RakNetKit::BitStream stream;
    LogCapture log;
    EXPECT_TRUE(Pack("long", "TakeText", stream));
    EXPECT_TRUE(log.Contains("Strings sent via RPC calls may not be larger than 4096 UTF8 characters"));
    EXPECT_TRUE(Invoke("TakeText", stream));
    EXPECT_EQ("text 4095;", TakeHeard());
}

// A client cannot reach another client: its call goes to the server with the relay flag and the
// target's id, and the server passes it on with the flag cleared and the arguments as they were.
TEST_F(RPCInvocationTest, AClientsCallForAnotherClientIsRelayedByTheServer)
{
    ScriptingObjectPtr arguments = Arguments("two");
    ASSERT_NE(nullptr, arguments);
    const RakNetKit::SystemAddress server = Address("127.0.0.1", 25000);
    FakePeer::Sent fromClient;
    {
        ManagerScope client;
        ASSERT_TRUE(BecomeClient(client, server));
        client.peer->sent.clear();
        m_View->SendRPCToPlayer("TakeThree", 3, arguments);
        ASSERT_EQ(1u, client.peer->sent.size());
        fromClient = client.peer->sent[0];
    }
    EXPECT_EQ(server, fromClient.target);
    RakNetKit::BitStream request;
    SentArguments(fromClient, "TakeThree", request);
    NetworkViewID id;
    uint8_t mode = 0;
    bool relay = false;
    int32_t target = 0;
    ASSERT_TRUE(id.Read(request));
    request.ReadBits(&mode, 3, true);
    request.ReadBit(relay);
    request.Read(target);
    EXPECT_EQ(kRPCOnePlayer, mode);
    EXPECT_TRUE(relay);
    EXPECT_EQ(3, target);
    EXPECT_EQ(64u, request.GetNumberOfUnreadBits());

    // The server, with the players 1, 2 and 3.
    NetworkManager& manager = *m_Scope.manager;
    ASSERT_EQ(0, manager.InitializeServer(4, 25000, false));
    const RakNetKit::SystemAddress clients[] = {Address("127.0.0.1", 31001), Address("127.0.0.1", 31002),
                                                Address("127.0.0.1", 31003)};
    for (const RakNetKit::SystemAddress& client : clients)
    {
        m_Scope.peer->Queue(MessageBytes().U8(kJoinRequest).I32(1).Done(), client);
        manager.NetworkUpdate();
    }
    ASSERT_EQ(3, manager.GetConnectionCount());
    RegisterScriptRPC("TakeThree");
    m_Scope.peer->sent.clear();
    m_Scope.peer->Queue(fromClient.bytes, clients[0]);
    manager.NetworkUpdate();
    ASSERT_EQ(1u, m_Scope.peer->sent.size());
    EXPECT_EQ(clients[2], m_Scope.peer->sent[0].target);
    RakNetKit::BitStream relayed;
    SentArguments(m_Scope.peer->sent[0], "TakeThree", relayed);
    ASSERT_TRUE(id.Read(relayed));
    relayed.ReadBits(&mode, 3, true);
    relayed.ReadBit(relay);
    EXPECT_EQ(kRPCOnePlayer, mode);
    EXPECT_FALSE(relay);
    ASSERT_EQ(64u, relayed.GetNumberOfUnreadBits());
    RakNetKit::BitStream passed;
    passed.WriteBits(relayed.GetData(), relayed.GetNumberOfBitsUsed(), false);
    passed.SetReadOffset(relayed.GetReadOffset());
    EXPECT_TRUE(InvokeRPCOnGameObject(*m_View->GetGameObject(), "TakeThree", passed, clients[0], m_View->GetViewID(), 0,
                                      m_View));
    EXPECT_EQ("three 5 2.5 1;", TakeHeard()) << "the info names the first client";
}
} // namespace
