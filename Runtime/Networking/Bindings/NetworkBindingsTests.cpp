// The networking bindings under the real scripting runtime: scripts read and set the manager's
// settings and addresses, view ids, network views and the bit stream of "OnSerializeNetworkView",
// the master server's host list and pings; the natives of the bit stream are also driven directly
// over a packer to see the bits they write.

#include "Platform/RakNetKit/BitStream.h"
#include "Runtime/Mono/Behaviour/Testing/BehaviourTestSupport.h"
#include "Runtime/Mono/ScriptClasses/CoreManagedClasses.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingBindingPrologue.h"
#include "Runtime/Networking/Bindings/NetworkBindings.h"
#include "Runtime/Networking/MasterServerInterface.h"
#include "Runtime/Networking/NetworkManager.h"
#include "Runtime/Networking/NetworkMessages.h"
#include "Runtime/Networking/Ping.h"
#include "Runtime/Networking/ValuePacker.h"
#include "Runtime/Networking/Testing/NetworkTestSupport.h"
#include "Tools/Testing/LogCapture.h"
#include "Tools/Testing/TestEnvironments.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

void BitStream_CUSTOM_Serializeb(ScriptingObject* self, int32_t* value);
void BitStream_CUSTOM_Serializec(ScriptingObject* self, uint16_t* value);
void BitStream_CUSTOM_Serialize(ScriptingObject* self, ScriptingObject** value);

namespace
{
using namespace NetworkTestSupport;

const bool g_NetworkBindingGame = (BehaviourTestSupport::Game().folder = "Networking",
                                   BehaviourTestSupport::Game().extraAssemblies = {"NetworkBindingTests.dll"}, true);

class NetworkBindingEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        if (!ScriptingTestData::IsChildProcess())
            InstallNetworkingScriptingBindings();
    }
};

ZANTH_TEST_ENVIRONMENT(NetworkBindingEnvironment);

ScriptingClassPtr ScriptClass(const char* name)
{
    return ScriptingFindClass("NetworkBindingTests.dll", "ZanthTests", name);
}

// A static method of the scripts; "" for a null result, the exception's text when one escaped.
std::string CallScript(const char* className, const char* method, int count,
                       const BehaviourTestSupport::AddArguments& add = [](ManagedArgumentList&) {})
{
    ScriptingClassPtr klass = ScriptClass(className);
    EXPECT_NE(nullptr, klass) << className;
    if (klass == nullptr)
        return std::string();
    ScriptingObjectPtr exception = nullptr;
    ScriptingObjectPtr result = BehaviourTestSupport::CallManagedMethod(klass, nullptr, method, count, add, &exception);
    if (exception != nullptr)
    {
        ManagedExceptionInfo info;
        ExtractExceptionInfo(exception, info);
        return "exception: " + info.message;
    }
    if (result == nullptr)
        return std::string();
    if (ScriptingObjectGetClass(result) == GetMonoRuntimeFunctions().mono_get_int32_class())
        return std::to_string(*static_cast<int32_t*>(GetMonoRuntimeFunctions().mono_object_unbox(result)));
    return ScriptingStringToUtf8(result);
}

// Pings run a program that succeeds at once; the path returns to the system's once the manager (and
// with it the ping thread) is gone.
struct QuickPingProgram
{
    QuickPingProgram() { SetPingProgramPath("/bin/true"); }
    ~QuickPingProgram() { SetPingProgramPath(nullptr); }
};

class NetworkBindingsTest : public BehaviourTestSupport::BehaviourTest
{
protected:
    QuickPingProgram m_PingProgram;
    ManagerScope m_Scope;
};

TEST_F(NetworkBindingsTest, SettingsAndAddressesReadBackAsTheManagerHoldsThem)
{
    EXPECT_EQ("0", CallScript("NetworkBindingChecks", "Connections", 0)) << "an empty array, not null";
    // 70000 keeps its low 16 bits.
    EXPECT_EQ("4464", CallScript("NetworkBindingChecks", "ProxyPortAfter", 1,
                                 [](ManagedArgumentList& a) { a.AddInt(70000); }));
    EXPECT_EQ(4464, m_Scope.manager->GetProxyAddress().port);

    // The facilitator reads with its port, the tester and the proxy without; "localhost" resolves.
    EXPECT_EQ("127.0.0.1:50123 50123 127.0.0.2 10737 127.0.0.1", CallScript("NetworkBindingChecks", "AddressTexts", 0));
    EXPECT_EQ(50123, m_Scope.manager->GetFacilitatorAddress().port);
    EXPECT_EQ(10737, m_Scope.manager->GetConnectionTesterAddress().port);

    m_Scope.manager->GetProxyAddress() = RakNetKit::UNASSIGNED_SYSTEM_ADDRESS;
    EXPECT_EQ("UNASSIGNED_SYSTEM_ADDRESS", CallScript("NetworkBindingChecks", "ProxyIP", 0));
    m_Scope.manager->GetProxyAddress().address = 0;
    m_Scope.manager->GetProxyAddress().port = 1;
    EXPECT_EQ("0.0.0.0", CallScript("NetworkBindingChecks", "ProxyIP", 0));

    // A send rate is stored as it is; the minimum reaches the view-id pool too.
    EXPECT_EQ("-3.5 7 secret False Disconnected False False -1", CallScript("NetworkBindingChecks", "Settings", 0));
    EXPECT_EQ(7, m_Scope.manager->GetViewIDPool().GetMinimumAvailable());
    EXPECT_EQ("secret", std::string(m_Scope.manager->GetProxyPassword().c_str()));
    EXPECT_TRUE(m_Scope.manager->GetMessageQueueRunning());

    // A game without a network manager raises in the script.
    SetGlobalManager(kNetworkManagerSlot, nullptr);
    EXPECT_EQ("exception: NullReferenceException", CallScript("NetworkBindingChecks", "Connections", 0));
    SetGlobalManager(kNetworkManagerSlot, m_Scope.manager);
}

TEST_F(NetworkBindingsTest, AnAddressListReachesTheManagerWholeFromTheScript)
{
    // Two empty entries are passed over, so no ping starts but the call succeeds; an empty list is
    // refused.
    LogCapture log;
    EXPECT_EQ("0", CallScript("NetworkBindingChecks", "ConnectToEmptyAddresses", 1,
                              [](ManagedArgumentList& a) { a.AddInt(2); }));
    EXPECT_FALSE(log.Contains(NetworkMessages::kEmptyHostList));
    EXPECT_EQ("-4", CallScript("NetworkBindingChecks", "ConnectToEmptyAddresses", 1,
                               [](ManagedArgumentList& a) { a.AddInt(0); }));
    EXPECT_TRUE(log.Contains(NetworkMessages::kEmptyHostList));
}

TEST_F(NetworkBindingsTest, TheUnassignedViewIDIsThreeZeroWordsWithoutOwner)
{
    const std::string expected = NetworkViewID::GetUnassigned().ToString().c_str();
    EXPECT_EQ(expected + " True -1", CallScript("NetworkBindingChecks", "UnassignedViewID", 0));
}

TEST_F(NetworkBindingsTest, AGuidTextConnectsToItsLeadingDigits)
{
    struct GuidCase
    {
        const char* text;
        uint64_t guid;
    };
    const GuidCase cases[] = {{"12345", 12345u}, {"987x", 987u}, {"abc", 0u}, {"", 0u}};
    m_Scope.manager->SetFacilitatorAddress(RakNetKit::SystemAddress());
    for (const GuidCase& c : cases)
    {
        SCOPED_TRACE(c.text);
        m_Scope.manager->GetFacilitatorAddress(false).FromString("127.0.0.1:50005");
        const char* text = c.text;
        EXPECT_EQ("0", CallScript("NetworkBindingChecks", "ConnectToGuid", 1,
                                  [text](ManagedArgumentList& a) { a.AddManagedString(ScriptingStringNew(text)); }));
        EXPECT_EQ(c.guid, m_Scope.manager->GetNATTargetGUID().value);
    }
    m_Scope.manager->Disconnect(0, true);
}

TEST_F(NetworkBindingsTest, ANullPrefabOrADestroyedViewRaisesTheEmptyNullReference)
{
    EXPECT_EQ("[]", CallScript("NetworkBindingChecks", "NullPrefab", 0));

    NetworkView* view = NewNetworkView(NetworkViewID::GetUnassigned());
    ScriptingObjectPtr wrapper = GetManagedWrapper(view);
    ASSERT_NE(nullptr, wrapper);
    EXPECT_EQ("3", CallScript("NetworkBindingChecks", "SetGroup", 2, [wrapper](ManagedArgumentList& a) {
                  a.AddObject(wrapper);
                  a.AddInt(3);
              }));
    {
        LogCapture log;
        EXPECT_EQ("3", CallScript("NetworkBindingChecks", "SetGroup", 2, [wrapper](ManagedArgumentList& a) {
                      a.AddObject(wrapper);
                      a.AddInt(40);
                  }));
        EXPECT_TRUE(log.Contains("Groups must be between 0 and 31."));
    }
    DestroyObjectWithRules(view->GetGameObject(), false);
    EXPECT_EQ("[]", CallScript("NetworkBindingChecks", "SetGroup", 2, [wrapper](ManagedArgumentList& a) {
                  a.AddObject(wrapper);
                  a.AddInt(3);
              }));
}

// A managed bit stream over a packer of its own, as the engine hands one to a script.
class ManagedStream
{
public:
    explicit ManagedStream(bool reading, const RakNetKit::BitStream* source = nullptr)
    {
        if (source != nullptr)
            m_Stream.WriteBits(source->GetData(), source->GetNumberOfBitsUsed(), false);
        m_Packer.InitPlain(&m_Stream, reading);
        object = ScriptingObjectNew(GetCoreManagedClasses().bitStream);
        SetScriptingRecordPointer(object, &m_Packer);
    }
    ~ManagedStream() { SetScriptingRecordPointer(object, nullptr); }

    RakNetKit::BitStream& Stream() { return m_Stream; }
    ScriptingObjectPtr object;

private:
    RakNetKit::BitStream m_Stream;
    ValuePacker m_Packer;
};

TEST_F(NetworkBindingsTest, BitStreamNativesWriteWhatTheManagedValuesHold)
{
    ManagedStream writer(false);
    // Any non-zero managed bool is true and becomes 1; zero stays false.
    const int32_t flags[] = {5, 0, 1};
    const int32_t sentFlags[] = {1, 0, 1};
    for (size_t i = 0; i < std::size(flags); ++i)
    {
        int32_t flag = flags[i];
        BitStream_CUSTOM_Serializeb(writer.object, &flag);
        EXPECT_EQ(sentFlags[i], flag) << flags[i];
    }
    uint16_t character = 0x1241; // only the first byte travels
    BitStream_CUSTOM_Serializec(writer.object, &character);
    EXPECT_EQ(0x1241, character);
    ScriptingObjectPtr text = ScriptingStringNew("h\xC3\xA9llo");
    ScriptingObjectPtr original = text;
    BitStream_CUSTOM_Serialize(writer.object, &text);
    EXPECT_EQ(original, text) << "writing leaves the managed string alone";

    ManagedStream reader(true, &writer.Stream());
    for (int32_t sent : sentFlags)
    {
        int32_t readFlag = 7;
        BitStream_CUSTOM_Serializeb(reader.object, &readFlag);
        EXPECT_EQ(sent, readFlag);
    }
    uint16_t readCharacter = 0x7700;
    BitStream_CUSTOM_Serializec(reader.object, &readCharacter);
    EXPECT_EQ(0x7741, readCharacter);
    ScriptingObjectPtr readText = nullptr;
    BitStream_CUSTOM_Serialize(reader.object, &readText);
    ASSERT_NE(nullptr, readText);
    EXPECT_EQ("h\xC3\xA9llo", ScriptingStringToUtf8(readText));
}

TEST_F(NetworkBindingsTest, AScriptsKeptStreamRefusesUseAfterItsCall)
{
    NetworkView* view = NewNetworkView(NetworkViewID::GetUnassigned());
    GameObject* gameObject = view->GetGameObject();
    ScriptingClassPtr keeperClass = ScriptClass("StreamKeeper");
    ASSERT_NE(nullptr, keeperClass);
    if (FindMonoScriptForClass(keeperClass) == nullptr)
        CreateMonoScriptForClass(keeperClass);
    std::string error;
    Component* keeper = AddComponent(*gameObject, g_MonoBehaviourClassRecord.classID, keeperClass, &error);
    ASSERT_NE(nullptr, keeper) << error;
    view->SetObserved(keeper);

    RakNetKit::BitStream message;
    EXPECT_TRUE(view->WriteStateMessage(message, nullptr, nullptr, 0, kStateInitial));
    EXPECT_GT(message.GetNumberOfBitsUsed(), 32u + 8u * 5u) << "the int and the string were written";
    EXPECT_EQ("CHECK_PTR", CallScript("StreamKeeper", "UseKeptStream", 0));
    DestroyObjectWithRules(gameObject, false);
}

TEST_F(NetworkBindingsTest, MasterServerSettingsAndAnEmptyHostList)
{
    Object* previous = GetGlobalManagerOrNull(kMasterServerInterfaceSlot);
    SetGlobalManager(kMasterServerInterfaceSlot, nullptr);
    EXPECT_EQ("exception: NullReferenceException", CallScript("NetworkBindingChecks", "HostList", 0)) << "raised, not a crash";
    MasterServerInterface* masterServer = static_cast<MasterServerInterface*>(
        Object::CreateByFactory(&g_MasterServerInterfaceClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_NE(nullptr, masterServer);
    masterServer->ResetToDefaults();
    SetGlobalManager(kMasterServerInterfaceSlot, masterServer);

    EXPECT_EQ("127.0.0.1 23466 5 True", CallScript("NetworkBindingChecks", "MasterServerSettings", 0));
    EXPECT_EQ(23466, masterServer->GetMasterServerAddress().port);
    EXPECT_EQ("0", CallScript("NetworkBindingChecks", "HostList", 0)) << "an empty array, not null";

    SetGlobalManager(kMasterServerInterfaceSlot, previous);
    DestroyObjectNow(masterServer);
}

TEST_F(NetworkBindingsTest, APingKeepsItsAddressUntilDestroyed)
{
    EXPECT_EQ("127.0.0.1 False [GetRef] [GetRef]", CallScript("NetworkBindingChecks", "PingLifetime", 1,
                                                             [](ManagedArgumentList& a) { a.AddManagedString(ScriptingStringNew("127.0.0.1")); }));
}
} // namespace
