// Arriving RPCs under the real scripting runtime: the arguments are read by the receiving method's
// declaration, and an array count the sender made up fails the call before any managed array exists.

#include "Platform/RakNetKit/BitStream.h"
#include "Runtime/Mono/Behaviour/Testing/BehaviourTestSupport.h"
#include "Runtime/Networking/NetworkManager.h"
#include "Runtime/Networking/RPCInvocation.h"
#include "Runtime/Networking/Testing/NetworkTestSupport.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

namespace
{
using namespace NetworkTestSupport;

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
    bool Invoke(const char* name, RakNetKit::BitStream& stream)
    {
        RakNetKit::BitStream arrived(const_cast<uint8_t*>(stream.GetData()), stream.GetNumberOfBytesUsed(), false);
        return InvokeRPCOnGameObject(*m_View->GetGameObject(), name, arrived, Address("127.0.0.1", 25001),
                                     m_View->GetViewID(), 0, m_View);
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
} // namespace
