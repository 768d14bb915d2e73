// The transport's script interface under the real scripting runtime: scripts configure hosts,
// connect two of them on 127.0.0.1, send short, long and multicast messages, announce and hear a
// broadcast, serve browser clients through the web socket host, and the per-frame static update
// calls the managed networking layer's entry.

#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ScriptClasses/ScriptClassRegistry.h"
#include "Runtime/Mono/ScriptingBindingPrologue.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/Testing/ScriptingRuntimeTestEnvironment.h"
#include "Runtime/Transport/Bindings/NetworkTransportBindings.h"
#include "Runtime/Transport/Testing/TransportTestSupport.h"
#include "Runtime/Transport/Testing/WebSocketTestClient.h"
#include "Runtime/Transport/TransportConfig.h"
#include "Runtime/Transport/TransportDiscovery.h"
#include "Runtime/Transport/TransportLibrary.h"
#include "Runtime/Transport/TransportMessages.h"
#include "Runtime/Transport/TransportStaticUpdate.h"
#include "Runtime/Modules/Hooks/PlayerLoopHooks.h"
#include "Tools/Testing/AnswerWait.h"
#include "Tools/Testing/FreeUdpPort.h"
#include "Tools/Testing/LogCapture.h"
#include "Tools/Testing/TestEnvironments.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdio>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace
{
std::string TransportAssemblyPath(const char* name)
{
    return ScriptingTestData::DataFolder() + "/ZNETTransport/Managed/" + name;
}

MonoImage* OpenTransportAssembly(const char* name)
{
    MonoRuntimeFunctions& runtime = GetMonoRuntimeFunctions();
    MonoAssembly* assembly = runtime.mono_domain_assembly_open(runtime.mono_domain_get(), TransportAssemblyPath(name).c_str());
    return assembly != nullptr ? runtime.mono_assembly_get_image(assembly) : nullptr;
}

MonoImage*& ScriptImage()
{
    static MonoImage* image = nullptr;
    return image;
}

// The runtime with the engine assembly bound, the transport's area installed and the scripts
// opened; the networking assembly is opened by the one test that needs it.
class TransportScriptingEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        if (!HasFileSystem())
            CreateFileSystem();
        QuietConsole quiet;
        ASSERT_TRUE(ScriptingTestData::LoadRuntime(ScriptingTestData::ManagedFolder(), ScriptingTestData::RuntimeFolder(),
                                                   ScriptingTestData::ConfigurationFolder()));
        MonoImage* engine = ScriptingTestData::OpenAssembly("ZanthEngine.dll");
        ASSERT_NE(nullptr, engine);
        ASSERT_TRUE(BindScriptingEngineAssembly(engine));
        InstallZNETTransportScriptingBindings();
        ScriptImage() = OpenTransportAssembly("TransportScripts.dll");
        ASSERT_NE(nullptr, ScriptImage());
    }
};

ZANTH_TEST_ENVIRONMENT(TransportScriptingEnvironment);

// A static method of ZanthTests.TransportChecks with int arguments: what it returned, or null with
// the exception's text in `thrown`.
ScriptingObjectPtr InvokeChecks(const char* method, std::initializer_list<int> arguments, std::string& thrown)
{
    ScriptingClassPtr klass = GetMonoRuntimeFunctions().mono_class_from_name(ScriptImage(), "ZanthTests", "TransportChecks");
    EXPECT_NE(nullptr, klass);
    if (klass == nullptr)
        return nullptr;
    ManagedMethodCall call;
    call.Init(ScriptingFindMethod(klass, method, static_cast<int>(arguments.size())));
    for (int argument : arguments)
        call.arguments.AddInt(argument);
    EXPECT_TRUE(call.Check()) << method;
    ScriptingObjectPtr exception = nullptr;
    ScriptingObjectPtr result = call.Invoke(exception);
    if (exception == nullptr)
        return result;
    ManagedExceptionInfo info;
    ExtractExceptionInfo(exception, info);
    thrown = "exception: " + info.message;
    return nullptr;
}

// Such a method's text, or the exception's.
std::string CallChecks(const char* method, std::initializer_list<int> arguments = {})
{
    std::string thrown;
    ScriptingObjectPtr result = InvokeChecks(method, arguments, thrown);
    return result != nullptr ? ScriptingStringToUtf8(result) : thrown;
}

// UDP ports nobody uses right now, all different.
std::vector<int> FreeUdpPorts(int count)
{
    std::vector<int> ports;
    for (int i = 0; i < count; ++i)
        ports.push_back(FreeUdpPortForTest());
    return ports;
}

int LoopbackOnly(uint32_t* addresses, int maximum)
{
    if (maximum < 1)
        return 0;
    addresses[0] = htonl(INADDR_LOOPBACK);
    return 1;
}

TEST(NetworkTransportScripts, TwoHostsConnectExchangeShortAndLongMessagesAndDisconnect)
{
    QuietConsole quiet;
    const std::vector<int> ports = FreeUdpPorts(2);
    // Connect events on both sides; a send beyond its array refused with 7; "hello" against a
    // 4-byte array whose script claims 1000 bytes: error 7, 5 bytes needed, nothing written; the
    // same against a 16-byte array claimed as 0 and as -1 bytes; then "hello" whole on channel 0
    // into a size of exactly 5; 30,000 bytes on the fragmented reliable channel; the one byte 0xA7
    // from an array of one into an array of one; the disconnect with reason 0.
    EXPECT_EQ(CallChecks("TwoHosts", {ports[0], ports[1]}),
              "0 1 0 | ConnectEvent ConnectEvent | False 7 DataEvent 5 7 untouched DataEvent 5 7 untouched "
              "DataEvent 5 7 untouched DataEvent True 0 5 hello | "
              "True DataEvent 1 30000 whole | True DataEvent 1 167 | DisconnectEvent True 0");
    EXPECT_FALSE(TransportLibrary::IsStarted());
}

TEST(NetworkTransportScripts, MulticastReachesBothConnectionsAndBlocksSendsWhilePrepared)
{
    QuietConsole quiet;
    LogCapture log;
    const std::vector<int> ports = FreeUdpPorts(3);
    EXPECT_EQ(CallChecks("Multicast", {ports[0], ports[1], ports[2]}),
              "ConnectEvent ConnectEvent ConnectEvent ConnectEvent | True True False 8 True True | "
              "DataEvent to all DataEvent to all");
}

TEST(NetworkTransportScripts, RecordsSceneIdsAndTheLibraryGuardRaiseAsScriptsExpect)
{
    QuietConsole quiet;
    LogCapture log;
    // The ids count from the process's start: this run starts there too.
    ResetSceneIdCounterForTests();
    EXPECT_EQ(CallChecks("Records"),
              std::string("False / NullReferenceException: ") + TransportMessages::kLibraryNotInitialized +
                  " / ReliableFragmented 1"
                  " / IndexOutOfRangeException: requested channel greater than channel size"
                  " / IndexOutOfRangeException: PacketSize is too small / none / NullReferenceException: GetRef"
                  " / 1 2 3 11 12 / [] / True 1400 0 -1");
    EXPECT_TRUE(log.Contains(TransportMessages::kSimulationNotAllowed));
}

// A script's choice of the platform's own protocols, on or off, is what its configuration's record
// holds: the checksum a peer compares on connect is made from it.
TEST(NetworkTransportScripts, AScriptsChoiceOfPlatformProtocolsReachesItsConfiguration)
{
    for (int on : {0, 1, 0})
    {
        std::string thrown;
        ScriptingObjectPtr config = InvokeChecks("PlatformProtocols", {on}, thrown);
        ASSERT_NE(nullptr, config) << thrown;
        EXPECT_EQ(on, NativeRecordOrRaise<ConnectionConfig>(config).m_UsePlatformSpecificProtocols);
        EXPECT_EQ("dropped", CallChecks("DropKeptConfiguration"));
    }
}

// The script's rate and bucket size factor reach the connection's send budget, the factor widening
// the bucket only above 1.
TEST(NetworkTransportScripts, AConnectionToAPeerTakesItsSendBudgetFromTheScript)
{
    QuietConsole quiet;
    struct Case
    {
        int rate;
        int factorThousandths;
        uint32_t bucketSize;
    } cases[] = {{2000, 500, 2000}, {2000, 1500, 3000}};
    for (const Case& c : cases)
    {
        const std::vector<int> ports = FreeUdpPorts(1);
        const std::string answer = CallChecks("RelayPeerStart", {ports[0], c.rate, c.factorThousandths});
        int host = -1, connection = 0, error = -1;
        const bool parsed = std::sscanf(answer.c_str(), "%d %d %d", &host, &connection, &error) == 3;
        TransportLibrary* library = TransportLibrary::Get();
        TransportHost* hostObject = parsed && library != nullptr ? library->GetHost(host) : nullptr;
        ConnectionRecord* record = hostObject != nullptr ? hostObject->GetConnectionRecord(connection) : nullptr;
        BandwidthBucket budget = {};
        if (record != nullptr)
            budget = record->m_SendBudget;
        EXPECT_EQ(CallChecks("RelayPeerStop"), "False");
        ASSERT_NE(record, nullptr) << answer;
        EXPECT_NE(connection, 0) << answer;
        EXPECT_EQ(error, 0) << answer;
        EXPECT_EQ(budget.m_Rate, static_cast<uint32_t>(c.rate)) << c.factorThousandths;
        EXPECT_EQ(budget.m_BucketSize, c.bucketSize) << c.factorThousandths;
    }
}

// A script's registration at a relay goes to the address it names; one that names none is refused
// as a wrong operation.
TEST(NetworkTransportScripts, ARegistrationAtARelayTakesTheScriptsAddressAndOneWithoutOneIsRefused)
{
    QuietConsole quiet;
    const std::vector<int> ports = FreeUdpPorts(2);
    EXPECT_EQ(CallChecks("NetworkHostRegistrations", {ports[0], ports[1]}),
              "0 " + std::to_string(static_cast<int>(kTransportWrongOperation)));
}

TEST(NetworkTransportScripts, ABroadcastIsHeardWithTheSendersPortAndPayloadOnlyWithMatchingCredentials)
{
    SetBroadcastAddressSourceForTests(&LoopbackOnly);
    QuietConsole quiet;
    LogCapture log;
    const std::vector<int> ports = FreeUdpPorts(2);
    // Port 0 and 65535 give 8 before the host check (host 99 would give 1); a payload of 10 bytes
    // against a 4-byte array gives 7 with the size.
    EXPECT_EQ(CallChecks("BroadcastStart", {ports[0], ports[1]}),
              "8 8 1 | True True | BroadcastEvent 127.0.0.1 True 10 7 zanth game");
    // Other credentials hear nothing: the listener's warning shows that it has met an announcement
    // and refused it, after which nothing of the other credentials is queued.
    EXPECT_TRUE(testwait::Until([&] { return log.Contains(TransportMessages::kWrongBroadcastCredentials); }));
    EXPECT_EQ(CallChecks("BroadcastAfterOtherCredentials"), "Nothing");
    SetBroadcastAddressSourceForTests(nullptr);
}

// Four libwebsockets clients against a script's web socket host of four connections, served by the
// library's worker; the clients are serviced here between the script's calls.
TEST(NetworkTransportScripts, AWebSocketClientsFrameReachesTheScriptAsChannelAndDataAndThreeOfFourAreServed)
{
    using namespace TransportTest;
    using namespace WebSocketTest;
    QuietConsole quiet;
    LogCapture log;
    // Before the context, which still calls back into them while it closes their connections.
    WsClient peers[4];
    WsClientContext clients;
    auto service = [&] { clients.Service(); };
    const uint16_t port = FreeTcpPort();
    ASSERT_EQ(CallChecks("WebSocketStart", {port}), "65534");
    ASSERT_TRUE(WaitUntil([&] { return Accepts(port); }));
    for (int i = 0; i < 3; ++i)
    {
        clients.Connect(peers[i], port);
        ASSERT_TRUE(WaitUntil([&] { return peers[i].established; }, service)) << i;
    }
    // At most MaxDefaultConnections - 1 are served: the fourth is closed at once.
    clients.Connect(peers[3], port);
    EXPECT_TRUE(WaitUntil([&] { return peers[3].failed || peers[3].closed; }, service));
    peers[0].Send({3, 'a', 'b'});
    ASSERT_TRUE(WaitUntil([&] { return peers[0].outgoing.empty(); }, service));

    // The fourth client's refusal is over (it saw its close), so no event of it can still come.
    EXPECT_EQ(CallChecks("WebSocketEvents", {4, 1}),
              "ConnectEvent 1 0 0 | ConnectEvent 2 0 0 | ConnectEvent 3 0 0 | DataEvent 1 3 0 ab | Nothing");

    // The script answers the first client on channel 2 and lets the second go.
    EXPECT_EQ(CallChecks("WebSocketSendAndDisconnect", {1, 2}), "True 0 True 0");
    EXPECT_TRUE(WaitUntil([&] { return !peers[0].received.empty() && peers[1].closed; }, service));
    ASSERT_FALSE(peers[0].received.empty());
    EXPECT_EQ(peers[0].received[0], (std::vector<uint8_t>{2, 'h', 'i'}));
    EXPECT_EQ(CallChecks("WebSocketEvents", {1, 0}), "DisconnectEvent 2 0 0");
    EXPECT_EQ(CallChecks("WebSocketStop"), "False");
}

int TakeStaticUpdateCalls(MonoImage* networking)
{
    ScriptingClassPtr klass = GetMonoRuntimeFunctions().mono_class_from_name(networking, "ZanthEngine.Networking",
                                                                             "NetworkIdentity");
    ManagedMethodCall call;
    call.Init(ScriptingFindMethod(klass, "TakeCalls", 0));
    ScriptingObjectPtr exception = nullptr;
    ScriptingObjectPtr result = call.Invoke(exception);
    EXPECT_EQ(nullptr, exception);
    return result != nullptr ? *static_cast<int32_t*>(GetMonoRuntimeFunctions().mono_object_unbox(result)) : -1;
}

// What a domain reload does to the scripting classes: the clean-up list, then the init list.
void ReloadScriptingClasses()
{
    QuietConsole quiet;
    LogCapture log;
    CommonScriptingClasses classes = {};
    ClearCommonScriptingClasses(classes);
    SetupCommonScriptingClasses(classes);
}

TEST(NetworkTransportScripts, TheStaticUpdateCallsTheNetworkingLayerOncePerFrameWhileTheLibraryExists)
{
    MonoImage* networking = OpenTransportAssembly(TransportMessages::kNetworkingAssembly);
    ASSERT_NE(nullptr, networking);
    TransportLibrary::Init(nullptr);
    GetPlayerLoopHook(kTransportStaticUpdatePosition)();
    // The handle found before the assembly was open (by an earlier frame) is renewed by a reload.
    ReloadScriptingClasses();
    ASSERT_TRUE(HasManagedStaticUpdate());
    TakeStaticUpdateCalls(networking);
    for (int frame = 0; frame < 3; ++frame)
        GetPlayerLoopHook(kTransportStaticUpdatePosition)();
    EXPECT_EQ(TakeStaticUpdateCalls(networking), 3);
    TransportLibrary::Shutdown();
    EXPECT_EQ(GetPlayerLoopHook(kTransportStaticUpdatePosition), nullptr);

    // A second Init installs the routine again with the handle kept.
    TransportLibrary::Init(nullptr);
    GetPlayerLoopHook(kTransportStaticUpdatePosition)();
    EXPECT_EQ(TakeStaticUpdateCalls(networking), 1);
    TransportLibrary::Shutdown();

    // The other tests of this program run without the networking layer: a clean-up forgets it.
    QuietConsole quiet;
    CommonScriptingClasses classes = {};
    ClearCommonScriptingClasses(classes);
    EXPECT_FALSE(HasManagedStaticUpdate());
}
} // namespace
