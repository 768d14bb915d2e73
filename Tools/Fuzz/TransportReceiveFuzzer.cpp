// libFuzzer target of the ZNET transport's receiving: every datagram is a stranger's, and none may
// crash the host, hang its worker or make it read past what arrived. Each input is a host set-up
// byte and a run of datagrams (TransportFuzzInput.h), read through the engine's datagram seam by
// one receive step; the queued system packets are handled, one send step runs, and the user side
// takes every event the datagrams produced, a broadcast's sender and payload too.

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Transport/ConnectionRecord.h"
#include "Runtime/Transport/ProtocolEngine.h"
#include "Runtime/Transport/TransportHost.h"
#include "Runtime/Transport/TransportLibrary.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"
#include "Tools/Fuzz/TransportFuzzInput.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/asan_interface.h>
#define TRANSPORT_FUZZ_POISON 1
#endif
#endif

#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <vector>

namespace
{
bool TransportFuzzDropConsole(int, const char*, va_list)
{
    return false;
}

struct TransportFuzzDatagrams
{
    const uint8_t* data;
    size_t size;
    size_t at;
};

sockaddr_in TransportFuzzPeerAddress()
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(kTransportFuzzPeerPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

int TransportFuzzReceive(void* user, uint8_t* buffer, int capacity, sockaddr* address, int* addressLength)
{
    TransportFuzzDatagrams& input = *static_cast<TransportFuzzDatagrams*>(user);
    if (input.at + 2 > input.size)
        return -1;
    size_t length = (static_cast<size_t>(input.data[input.at]) << 8) | input.data[input.at + 1];
    input.at += 2;
    if (length > input.size - input.at)
        length = input.size - input.at;
    // A datagram longer than the buffer arrives cut, as recvfrom cuts it.
    size_t copied = length < static_cast<size_t>(capacity) ? length : static_cast<size_t>(capacity);
#if TRANSPORT_FUZZ_POISON
    ASAN_UNPOISON_MEMORY_REGION(buffer, static_cast<size_t>(capacity));
#endif
    memcpy(buffer, input.data + input.at, copied);
#if TRANSPORT_FUZZ_POISON
    // The room after the datagram is poisoned: a read past what arrived is reported, not hidden by
    // the buffer's size.
    ASAN_POISON_MEMORY_REGION(buffer + copied, static_cast<size_t>(capacity) - copied);
#endif
    input.at += length;
    sockaddr_in peer = TransportFuzzPeerAddress();
    memcpy(address, &peer, sizeof(peer));
    *addressLength = sizeof(peer);
    return static_cast<int>(copied);
}

int TransportFuzzSend(void*, const uint8_t*, int length, const sockaddr*, int)
{
    return length;
}

void TransportFuzzSetUpConnections(TransportHost& host)
{
    sockaddr_in peer = TransportFuzzPeerAddress();
    for (uint32_t id = 1; id <= 3; ++id)
    {
        ConnectionRecord* record = host.GetConnectionRecord(id);
        memcpy(&record->m_PeerAddress, &peer, sizeof(peer));
        record->m_PeerAddressLength = sizeof(peer);
    }
    ConnectionRecord* connected = host.GetConnectionRecord(1);
    connected->m_PeerConnectionId = 1;
    memcpy(connected->m_PeerSession, kTransportFuzzSession, 2);
    connected->m_PacketWindow.Start(0);
    StoreConnectionState(&host.GetSlot(1)->m_State, kConnectionConnected);

    ConnectionRecord* accepting = host.GetConnectionRecord(2);
    accepting->m_PeerConnectionId = kTransportFuzzAcceptingPeer;
    memcpy(accepting->m_PeerSession, kTransportFuzzAcceptingSession, 2);
    StoreConnectionState(&host.GetSlot(2)->m_State, kConnectionAccepting);

    StoreConnectionState(&host.GetSlot(3)->m_State, kConnectionConnecting);

    RelayHostRecord* relay = host.GetRelayHostRecord();
    memcpy(&relay->m_RelayAddress, &peer, sizeof(peer));
    relay->m_RelayAddressLength = sizeof(peer);
    relay->m_LastSendTime = GetTimeMs();
    relay->m_NetworkId = 0x0102030405060708ull;
    relay->m_State.store(kRelayHostRegistering);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    (void)argc;
    (void)argv;
    SetMainThreadID();
    InitializeMainThreadAllocators();
    InstallLog();
    if (getenv("ZANTH_FUZZ_VERBOSE") == nullptr)
        SetConsolePrintfOverride(TransportFuzzDropConsole);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t setup = data[0];
    GlobalConfig global;
    global.m_ReactorModel = kPollReactor;
    global.m_MaxPacketSize = kTransportFuzzMaxPacketSize;
    ConnectionConfig config = MakeTransportFuzzConfig(setup);
    HostTopology topology(config, 4);
    if (setup & kTransportFuzzSmallEventPool)
        topology.m_ReceivedPoolSize = 4;

    TransportLibrary* library = ZANTH_NEW(TransportLibrary, kMemZnet)(&global);
    TransportHost* host = ZANTH_NEW(TransportHost, kMemZnet)(library, topology, &library->GetBuses());
    if (host->Init("127.0.0.1", 0))
    {
        TransportFuzzSetUpConnections(*host);
        if (setup & kTransportFuzzBroadcastCredentials)
        {
            uint8_t error = 0;
            host->SetBroadcastCredentials(static_cast<int32_t>(kTransportFuzzBroadcastKey),
                                          static_cast<int32_t>(kTransportFuzzBroadcastVersion),
                                          static_cast<int32_t>(kTransportFuzzBroadcastSubversion), &error);
        }
        TransportFuzzDatagrams datagrams{data, size, 1};
        ProtocolEngine* engine = host->GetProtocolEngine();
        engine->SetDatagramHooksForTests(ProtocolEngineDatagramHooks{TransportFuzzSend, TransportFuzzReceive, &datagrams});
        uint16_t budget = 4096;
        engine->UpdateReceive(&budget);
        engine->UpdateSend();

        // The user side takes what arrived, once into a small buffer first.
        std::vector<uint8_t> buffer(70000);
        uint16_t connection = 0, received = 0;
        uint8_t channel = 0, error = 0;
        host->Receive(&connection, &channel, buffer.data(), 8, &received, &error);
        // A dropped combined event answers "nothing" while more may wait: the queue says when all is taken.
        for (int i = 0; i < 100000; ++i)
        {
            error = 0;
            const int event = host->Receive(&connection, &channel, buffer.data(), 0xFFFF, &received, &error);
            if (event == kBroadcastEvent)
            {
                // The announcement's sender and payload, into a small buffer first.
                char address[64];
                int port = 0, size = 0;
                host->GetBroadcastConnectionInfo(address, sizeof(address), &port, &error);
                host->GetBroadcastConnectionMessage(buffer.data(), 8, &size, &error);
                host->GetBroadcastConnectionMessage(buffer.data(), static_cast<int>(buffer.size()), &size, &error);
            }
            if (event == kNothingEvent && host->GetReceivedEvents().GetCount() == 0)
                break;
        }
    }
    ZANTH_DELETE(host, kMemZnet);
    ZANTH_DELETE(library, kMemZnet);
    return 0;
}
