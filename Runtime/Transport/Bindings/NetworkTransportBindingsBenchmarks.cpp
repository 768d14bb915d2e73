// 64-byte messages between two hosts of the process-wide library through the script interface
// (a managed loop calling NetworkTransport.Send and ReceiveFromHost) beside the same loop over the
// library's own calls.

// goal BM_NetworkTransportBindings_64ByteSendReceive <= 1.5 x BM_TransportLibrary_64ByteSendReceive

#include "Runtime/Files/FileSystem.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/MonoRuntimeFunctions.h"
#include "Runtime/Mono/MonoRuntimeLoader.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingEngineAssembly.h"
#include "Runtime/Transport/Bindings/NetworkTransportBindings.h"
#include "Runtime/Transport/Testing/TransportTestSupport.h"
#include "Runtime/Logging/Log.h"
#include "Tools/Testing/MonoTestDataFolder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdarg>
#include <string>

namespace
{
const std::string kBindingDataFolder = MonoTestDataFolder();
const int kBindingMessages = 100000;
const int kBindingWindow = 1000;
const uint16_t kBindingMessageSize = 64;

bool SilentConsole(int, const char*, va_list)
{
    return false;
}

// The runtime, the engine assembly with the transport's area and the test scripts; loaded once.
MonoImage* TransportBenchmarkScripts()
{
    static MonoImage* image = []() -> MonoImage* {
        if (!HasFileSystem())
            CreateFileSystem();
        ConsolePrintfOverride previous = GetConsolePrintfOverride();
        SetConsolePrintfOverride(&SilentConsole);
        const char* arguments[] = {"ZanthBenchmarks"};
        const bool loaded = LoadMonoRuntimeLibrary({kBindingDataFolder + "/Managed", kBindingDataFolder + "/Mono"},
                                                   kBindingDataFolder + "/Mono/etc", kBindingDataFolder + "/Mono", 1,
                                                   arguments);
        SetConsolePrintfOverride(previous);
        if (!loaded)
            return nullptr;
        MonoRuntimeFunctions& runtime = GetMonoRuntimeFunctions();
        MonoAssembly* engine = runtime.mono_domain_assembly_open(
            runtime.mono_domain_get(), (kBindingDataFolder + "/Managed/ZanthEngine.dll").c_str());
        if (engine == nullptr || !BindScriptingEngineAssembly(runtime.mono_assembly_get_image(engine)))
            return nullptr;
        InstallZNETTransportScriptingBindings();
        MonoAssembly* scripts = runtime.mono_domain_assembly_open(
            runtime.mono_domain_get(), (kBindingDataFolder + "/ZNETTransport/Managed/TransportScripts.dll").c_str());
        return scripts != nullptr ? runtime.mono_assembly_get_image(scripts) : nullptr;
    }();
    return image;
}

// Two connected hosts of the process-wide library, configured for a loopback link.
struct LibraryPair
{
    LibraryPair()
    {
        const GlobalConfig global = TransportTest::MakeLoopbackBenchmarkGlobal();
        TransportLibrary::Init(&global);
        library = TransportLibrary::Get();
        const HostTopology topology = TransportTest::MakeLoopbackBenchmarkTopology();
        a = library->AddHost(topology, "127.0.0.1", 0);
        b = library->AddHost(topology, "127.0.0.1", 0);
        const uint16_t port = static_cast<uint16_t>(library->GetHost(b)->GetProtocolEngine()->GetLocalPort());
        uint8_t error = 0;
        connection = library->Connect(a, "127.0.0.1", port, 0, &error);
        int connected = 0;
        TransportTest::WaitUntil(
            [&] {
                uint8_t buffer[16];
                uint16_t id = 0, size = 0;
                uint8_t channel = 0;
                for (int host : {a, b})
                    connected += library->ReceiveFromHost(host, &id, &channel, buffer, sizeof(buffer), &size, &error) ==
                                 kConnectEvent;
                return connected == 2;
            });
        ready = connected == 2;
    }
    ~LibraryPair() { TransportLibrary::Shutdown(); }

    TransportLibrary* library = nullptr;
    int a = -1, b = -1;
    uint16_t connection = 0;
    bool ready = false;
};

void BM_NetworkTransportBindings_64ByteSendReceive(benchmark::State& state)
{
    MonoImage* scripts = TransportBenchmarkScripts();
    LibraryPair pair;
    if (scripts == nullptr || !pair.ready)
    {
        state.SkipWithError("no scripts or no connection");
        return;
    }
    ScriptingClassPtr klass = GetMonoRuntimeFunctions().mono_class_from_name(scripts, "ZanthTests", "TransportChecks");
    ScriptingMethod pump = ScriptingFindMethod(klass, "Pump", 5);
    int64_t delivered = 0;
    for (auto _ : state)
    {
        ManagedMethodCall call;
        call.Init(pump);
        for (int argument : {pair.a, static_cast<int>(pair.connection), pair.b, kBindingMessages, kBindingWindow})
            call.arguments.AddInt(argument);
        ScriptingObjectPtr exception = nullptr;
        ScriptingObjectPtr result = call.Invoke(exception);
        if (result != nullptr)
            delivered += *static_cast<int32_t*>(GetMonoRuntimeFunctions().mono_object_unbox(result));
    }
    state.SetItemsProcessed(delivered);
    state.counters["lost"] = static_cast<double>(state.iterations() * kBindingMessages - delivered);
}
BENCHMARK(BM_NetworkTransportBindings_64ByteSendReceive)->Unit(benchmark::kMillisecond)->UseRealTime();

// The anchor: the managed loop's steps as library calls.
void BM_TransportLibrary_64ByteSendReceive(benchmark::State& state)
{
    LibraryPair pair;
    if (!pair.ready)
    {
        state.SkipWithError("no connection");
        return;
    }
    uint8_t message[kBindingMessageSize] = {};
    uint8_t buffer[kBindingMessageSize * 2];
    int64_t delivered = 0;
    for (auto _ : state)
    {
        int sent = 0, received = 0;
        auto quiet = std::chrono::steady_clock::now();
        while (received < kBindingMessages)
        {
            uint8_t error = 0;
            while (sent < kBindingMessages && sent - received < kBindingWindow &&
                   pair.library->Send(pair.a, pair.connection, 0, message, kBindingMessageSize, &error))
                ++sent;
            uint16_t from = 0, size = 0;
            uint8_t channel = 0;
            const int type = pair.library->ReceiveFromHost(pair.b, &from, &channel, buffer, sizeof(buffer), &size, &error);
            if (type == kDataEvent)
            {
                ++received;
                quiet = std::chrono::steady_clock::now();
            }
            else if (sent == kBindingMessages &&
                     std::chrono::steady_clock::now() - quiet > std::chrono::milliseconds(200))
            {
                break;
            }
        }
        delivered += received;
    }
    state.SetItemsProcessed(delivered);
    state.counters["lost"] = static_cast<double>(state.iterations() * kBindingMessages - delivered);
}
BENCHMARK(BM_TransportLibrary_64ByteSendReceive)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
