#pragma once
// Test support of the ZNET transport: a library with one host bound on 127.0.0.1 at a port the
// system picks, handed to its worker the way the library's host table hands hosts over; a plain
// UDP socket that plays a stranger or a silent peer and hears only its peer; waiting for events up
// to an answer time, the host's steps and a driven clock for what must not come; and a seam over a
// host's datagrams that drops, captures or holds them.

#include "Runtime/Networking/Sockets/Socket.h"
#include "Runtime/Networking/Sockets/UdpSocket.h"
#include "Runtime/Transport/ConnectionRecord.h"
#include "Runtime/Transport/ProtocolEngine.h"
#include "Runtime/Transport/TransportHost.h"
#include "Runtime/Transport/TransportLibrary.h"
#include "Runtime/Transport/TransportWorker.h"
#include "Runtime/Transport/WireFormat.h"
#include "Tools/Testing/AnswerWait.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace TransportTest
{
// The bound of a wait for an answer that should come (the tree's answer time): it only ends a hang,
// with room for a machine many times busier than its cores. No wait of these tests takes a shorter
// one: a case that shows that nothing comes counts the host's own steps or drives the transport
// clock (`DrivenClock`). As the tree's answer wait, these waits give up at once in a case that has
// run out its answer time already, and mark the case when they run it out.
constexpr int kAnswerMs = testwait::kAnswerMs;

// Paces a loop that sends at a rate; never a wait for an answer.
inline void SleepMs(int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// Polls until the condition holds, running `step` (the engines of hosts without a worker thread)
// before each look; false when a whole answer time passed, and at once when `never` holds after a
// look: the sign that the answer can no longer come (the step has been run over all there is to
// read without it).
inline bool WaitUntil(const std::function<bool()>& condition, const std::function<void()>& step = {},
                      const std::function<bool()>& never = {})
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerMs);
    for (;;)
    {
        if (step)
            step();
        if (condition())
            return true;
        if ((never && never()) || testwait::CaseRanOutItsAnswerTime())
            return condition();
        if (std::chrono::steady_clock::now() > end)
            return testwait::LastLook(condition, true);
        if (step)
            std::this_thread::yield();
        else
            SleepMs(1);
    }
}

// Runs `step` the given number of times: what a polled host does with the datagrams already in its
// socket (a datagram sent on the loopback is there when its send returns) and with its timers at
// the clock's present time.
inline void RunSteps(const std::function<void()>& step, int steps = 3)
{
    for (int i = 0; i < steps; ++i)
        step();
}

// The transport clock, driven by the test while it lives: it starts at `start` and moves only by
// `Advance`, for every host of the process. Make it before the hosts, so that they are made on it.
class DrivenClock
{
public:
    explicit DrivenClock(uint32_t start = 100000)
    {
        Now().store(start);
        SetTransportClockForTests(&DrivenClock::Read);
    }
    ~DrivenClock() { SetTransportClockForTests(nullptr); }
    DrivenClock(const DrivenClock&) = delete;
    DrivenClock& operator=(const DrivenClock&) = delete;

    void Advance(uint32_t milliseconds) { Now().fetch_add(milliseconds); }
    uint32_t Time() const { return Now().load(); }

private:
    static std::atomic<uint32_t>& Now()
    {
        static std::atomic<uint32_t> now{0};
        return now;
    }
    static uint32_t Read() { return Now().load(); }
};

inline ConnectionConfig MakeConfig(std::initializer_list<uint8_t> channels)
{
    ConnectionConfig config;
    for (uint8_t qos : channels)
        config.AddChannel(qos);
    return config;
}

inline GlobalConfig MakeGlobalConfig(uint8_t reactorModel = kSelectReactor, uint32_t awakeTimeout = 1)
{
    GlobalConfig config;
    config.m_ReactorModel = reactorModel;
    config.m_ThreadAwakeTimeout = awakeTimeout;
    return config;
}

// The benchmarks' configuration for a loopback link: packets of 60000 bytes (under its MTU, so a
// packet is one datagram) sent at the 1 ms tick, and pools that hold what one tick queues.
inline GlobalConfig MakeLoopbackBenchmarkGlobal()
{
    GlobalConfig global = MakeGlobalConfig(kSelectReactor, 1);
    global.m_MaxPacketSize = 60000;
    global.m_ReactorMaximumReceivedMessages = 1024;
    global.m_ReactorMaximumSentMessages = 4096;
    return global;
}

inline HostTopology MakeLoopbackBenchmarkTopology()
{
    ConnectionConfig config = MakeConfig({0});
    config.m_PacketSize = 60000;
    config.m_MinUpdateTimeout = 1;
    config.m_MaxSentMessageQueueSize = 4096;
    HostTopology topology(config, 1);
    topology.m_ReceivedPoolSize = 65535;
    topology.m_SentMessagePoolSize = 4096;
    return topology;
}

// Hands a host to the worker (state 1) or takes it back (state 2) as the library's table does, and
// waits for the worker's answer.
inline bool AskWorker(TransportLibrary& library, TransportHost& host, int32_t state)
{
    TransportWorker* worker = library.GetWorker();
    host.SetLifecycleState(state);
    if (!worker->PushHostRequest(&host))
        return false;
    worker->Wake();
    TransportHost* answered = nullptr;
    std::function<void()> step;
    if (!worker->IsThreadRunning())
        step = [worker] { worker->Step(); };
    return WaitUntil([&] { return (answered = worker->PopHostNotification()) != nullptr; }, step) && answered == &host;
}

inline bool HandHostToWorker(TransportLibrary& library, TransportHost& host)
{
    if (!AskWorker(library, host, kHostAdding))
        return false;
    host.SetLifecycleState(kHostActive);
    return true;
}

inline bool TakeHostFromWorker(TransportLibrary& library, TransportHost& host)
{
    return AskWorker(library, host, kHostRemoving);
}

class DatagramSeam;

// A library of its own with one host on 127.0.0.1, served by the library's worker. A host made with
// a seam has it over its datagrams before the worker sees the host, and loses it only after the
// worker has let go of it.
class TestHost
{
public:
    TestHost(const GlobalConfig& global, const HostTopology& topology, bool withSeam = false);
    ~TestHost();
    TestHost(const TestHost&) = delete;
    TestHost& operator=(const TestHost&) = delete;

    bool IsReady() const { return m_Started && m_Served; }
    DatagramSeam& Seam() { return *m_Seam; }
    TransportHost& Host() { return *m_Host; }
    TransportLibrary& Library() { return *m_Library; }
    ProtocolEngine& Engine() { return *m_Host->GetProtocolEngine(); }
    uint16_t Port() { return static_cast<uint16_t>(m_Host->GetProtocolEngine()->GetLocalPort()); }
    ConnectionRecord& Record(uint32_t id) { return *m_Host->GetConnectionRecord(id); }
    int32_t State(uint32_t id) { return LoadConnectionState(&m_Host->GetSlot(id)->m_State); }
    bool Polled() { return !m_Library->GetWorker()->IsThreadRunning(); }
    // One receive and one send half of the engine, on this thread: only for hosts whose library
    // runs no worker thread.
    void Step()
    {
        uint16_t budget = m_Library->GetConfig().m_ReactorMaximumReceivedMessages;
        m_Host->GetProtocolEngine()->UpdateReceive(&budget);
        m_Host->GetProtocolEngine()->UpdateSend();
    }

private:
    TransportLibrary* m_Library = nullptr;
    TransportHost* m_Host = nullptr;
    DatagramSeam* m_Seam = nullptr;
    bool m_Started = false;
    bool m_Served = false;
};

struct ReceivedEvent
{
    int type = kNothingEvent;
    uint16_t connection = 0;
    uint8_t channel = 0;
    uint8_t error = 0;
    std::vector<uint8_t> bytes;
};

// Steps every polled host of the list.
inline std::function<void()> StepAll(std::initializer_list<TestHost*> hosts)
{
    std::vector<TestHost*> polled;
    for (TestHost* host : hosts)
    {
        if (host->Polled())
            polled.push_back(host);
    }
    if (polled.empty())
        return {};
    return [polled] {
        for (TestHost* host : polled)
            host->Step();
    };
}

// The event the host has now, or type 3 when it has none.
inline ReceivedEvent EventNow(TransportHost& host, uint16_t bufferSize = 0xFFFF)
{
    ReceivedEvent event;
    std::vector<uint8_t> buffer(bufferSize);
    uint16_t size = 0;
    uint8_t error = 0;
    event.type = host.Receive(&event.connection, &event.channel, buffer.data(), bufferSize, &size, &error);
    event.error = error;
    if (event.type == kDataEvent)
        event.bytes.assign(buffer.begin(), buffer.begin() + (error == 0 ? size : 0));
    return event;
}

// The next event other than "nothing", or type 3 when none came within an answer time.
inline ReceivedEvent NextEvent(TransportHost& host, const std::function<void()>& step = {}, uint16_t bufferSize = 0xFFFF)
{
    ReceivedEvent event;
    WaitUntil(
        [&] {
            event = EventNow(host, bufferSize);
            return event.type != kNothingEvent;
        },
        step);
    return event;
}

// The event a polled host has after running its steps over what it already received: type 3 shows
// that nothing came of it.
inline ReceivedEvent EventAfterSteps(TransportHost& host, const std::function<void()>& step, int steps = 3)
{
    RunSteps(step, steps);
    return EventNow(host);
}

// Connects `from` to `to` and waits for the connect event on both sides; the connection ids.
struct ConnectedPair
{
    uint16_t fromId = 0;
    uint16_t toId = 0;
};
inline ConnectedPair ConnectHosts(TestHost& from, TestHost& to)
{
    ConnectedPair pair;
    std::function<void()> step = StepAll({&from, &to});
    uint8_t error = 0;
    pair.fromId = from.Host().Connect("127.0.0.1", to.Port(), 0, &error);
    if (pair.fromId == 0)
        return pair;
    ReceivedEvent accepted = NextEvent(to.Host(), step);
    ReceivedEvent connected = NextEvent(from.Host(), step);
    if (accepted.type != kConnectEvent || connected.type != kConnectEvent)
        return ConnectedPair{};
    pair.toId = accepted.connection;
    return pair;
}

// A plain datagram socket on 127.0.0.1, or on another loopback address (host order) for a test
// that plays requesters from many addresses. It reads only what the peer it talks to sends: the
// port it last sent to on 127.0.0.1, or the one `TalkTo` names; anything else that arrives (another
// program may send to any port of the loopback) is dropped and counted.
class RawPeer
{
public:
    explicit RawPeer(uint32_t loopbackAddress = INADDR_LOOPBACK)
    {
        m_Descriptor = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address = Address(0);
        address.sin_addr.s_addr = htonl(loopbackAddress);
        bind(m_Descriptor, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        m_Port = static_cast<uint16_t>(GetSocketLocalPort(m_Descriptor));
    }
    ~RawPeer() { close(m_Descriptor); }
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    static sockaddr_in Address(uint16_t port)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return address;
    }
    uint16_t Port() const { return m_Port; }
    // The peer whose datagrams it reads, on 127.0.0.1.
    void TalkTo(uint16_t port) { m_PeerPort = port; }
    uint16_t PeerPort() const { return m_PeerPort; }
    // To 127.0.0.1, or to another loopback address (host order).
    void SendTo(uint16_t port, const std::vector<uint8_t>& bytes, uint32_t loopbackAddress = INADDR_LOOPBACK)
    {
        m_PeerPort = port;
        sockaddr_in address = Address(port);
        address.sin_addr.s_addr = htonl(loopbackAddress);
        sendto(m_Descriptor, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    }
    // The next datagram of the peer, empty when none came within an answer time (or at once in a
    // case that has run out its answer time already), and as soon as `never` holds with nothing come:
    // the sign that nothing will (it is then asked every millisecond).
    std::vector<uint8_t> Receive(const std::function<bool()>& never = {})
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerMs);
        for (;;)
        {
            std::vector<uint8_t> bytes = ReceiveNow();
            if (!bytes.empty())
                return bytes;
            if (never && never())
                return ReceiveNow();
            if (testwait::CaseRanOutItsAnswerTime())
                return {};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0)
            {
                testwait::CaseRanOutItsAnswerTime() = true;
                return {};
            }
            pollfd descriptor{m_Descriptor, POLLIN, 0};
            poll(&descriptor, 1, never ? 1 : static_cast<int>(left.count()));
        }
    }
    // A datagram of the peer's that is already here, or empty: after a polled host's steps, what it
    // sent is here (the loopback delivers within the send).
    std::vector<uint8_t> ReceiveNow()
    {
        for (;;)
        {
            std::vector<uint8_t> bytes(70000);
            sockaddr_in source{};
            socklen_t sourceLength = sizeof(source);
            ssize_t length = recvfrom(m_Descriptor, bytes.data(), bytes.size(), MSG_DONTWAIT,
                                      reinterpret_cast<sockaddr*>(&source), &sourceLength);
            if (length < 0)
                return {};
            if (source.sin_family != AF_INET || source.sin_addr.s_addr != htonl(INADDR_LOOPBACK) ||
                ntohs(source.sin_port) != m_PeerPort || m_PeerPort == 0)
            {
                ++m_Strays;
                continue;
            }
            bytes.resize(static_cast<size_t>(length));
            return bytes;
        }
    }
    // Drops every datagram already here.
    void Drain()
    {
        while (!ReceiveNow().empty())
        {
        }
    }
    // Datagrams from others than the peer, dropped unread.
    uint32_t Strays() const { return m_Strays; }

private:
    int m_Descriptor = -1;
    uint16_t m_Port = 0;
    uint16_t m_PeerPort = 0;
    uint32_t m_Strays = 0;
};

// What a host's send seam does with each datagram it is asked to send.
enum class SeamMode
{
    Pass,    // send it
    Drop,    // lose it
    Capture, // keep a copy for the test, do not send it
};

// A seam over one host's outgoing datagrams: passes, drops (all, or one in `dropEvery` by a fixed
// sequence), or captures them. Thread-safe: the worker sends while the test reads.
class DatagramSeam
{
public:
    explicit DatagramSeam(TestHost& host) : m_Host(host)
    {
        m_Descriptor = socket(AF_INET, SOCK_DGRAM, 0);
        ProtocolEngineDatagramHooks hooks{&DatagramSeam::Send, nullptr, this};
        host.Engine().SetDatagramHooksForTests(hooks);
    }
    ~DatagramSeam() { close(m_Descriptor); }

    void SetMode(SeamMode mode)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Mode = mode;
    }
    // Loses a fraction of the datagrams it passes, chosen by a fixed generator.
    void SetDropRate(double rate)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_DropRate = rate;
    }
    std::vector<std::vector<uint8_t>> Captured()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Captured;
    }
    std::vector<std::vector<uint8_t>> Sent()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Sent;
    }
    size_t CapturedCount()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Captured.size();
    }
    int Dropped()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Dropped;
    }
    // Sends a captured datagram to the port on 127.0.0.1 from a socket of the test.
    void Forward(const std::vector<uint8_t>& bytes, uint16_t port)
    {
        sockaddr_in address = RawPeer::Address(port);
        sendto(m_Descriptor, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    }

private:
    static int Send(void* user, const uint8_t* bytes, int length, const sockaddr* address, int addressLength)
    {
        DatagramSeam* seam = static_cast<DatagramSeam*>(user);
        std::lock_guard<std::mutex> lock(seam->m_Mutex);
        std::vector<uint8_t> copy(bytes, bytes + length);
        if (seam->m_Mode == SeamMode::Capture)
        {
            seam->m_Captured.push_back(copy);
            return length;
        }
        if (seam->m_Mode == SeamMode::Drop)
        {
            ++seam->m_Dropped;
            return length;
        }
        // xorshift with a fixed seed: the same datagrams are lost on every run of one schedule.
        seam->m_Random ^= seam->m_Random << 13;
        seam->m_Random ^= seam->m_Random >> 17;
        seam->m_Random ^= seam->m_Random << 5;
        if (seam->m_DropRate > 0 && (seam->m_Random % 1000) < seam->m_DropRate * 1000)
        {
            ++seam->m_Dropped;
            return length;
        }
        seam->m_Sent.push_back(copy);
        const UdpSocket* socket = seam->m_Host.Engine().GetSocket();
        return static_cast<int>(sendto(socket->GetDescriptor(), bytes, static_cast<size_t>(length), 0, address,
                                       static_cast<socklen_t>(addressLength)));
    }

    TestHost& m_Host;
    std::mutex m_Mutex;
    SeamMode m_Mode = SeamMode::Pass;
    double m_DropRate = 0;
    uint32_t m_Random = 2463534242u;
    int m_Dropped = 0;
    int m_Descriptor = -1;
    std::vector<std::vector<uint8_t>> m_Captured;
    std::vector<std::vector<uint8_t>> m_Sent;
};

inline TestHost::TestHost(const GlobalConfig& global, const HostTopology& topology, bool withSeam)
{
    m_Library = new TransportLibrary(&global);
    m_Host = ZANTH_NEW(TransportHost, kMemZnet)(m_Library, topology, &m_Library->GetBuses());
    m_Started = m_Host->Init("127.0.0.1", 0);
    if (!m_Started)
        return;
    if (withSeam)
        m_Seam = new DatagramSeam(*this);
    m_Served = HandHostToWorker(*m_Library, *m_Host);
}

inline TestHost::~TestHost()
{
    if (m_Served)
        TakeHostFromWorker(*m_Library, *m_Host);
    delete m_Seam;
    ZANTH_DELETE(m_Host, kMemZnet);
    delete m_Library;
}

// The datagrams of a capture that carry messages (data packets longer than their header).
inline std::vector<std::vector<uint8_t>> DataPackets(const std::vector<std::vector<uint8_t>>& datagrams,
                                                    uint32_t headerSize)
{
    std::vector<std::vector<uint8_t>> packets;
    for (const std::vector<uint8_t>& datagram : datagrams)
    {
        if (datagram.size() > headerSize && ReadBigEndian16(datagram.data()) != 0)
            packets.push_back(datagram);
    }
    return packets;
}
// Datagrams written byte by byte, for a test that plays the peer.
inline std::vector<uint8_t> SystemPacket(uint8_t type, uint16_t packetId, const uint8_t session[2], uint16_t senderId,
                                         uint16_t receiverId, size_t size)
{
    std::vector<uint8_t> bytes(size, 0);
    if (size >= 3)
        bytes[2] = type;
    uint8_t header[kSystemHeaderSize];
    WriteSystemHeader(header, type, packetId, session, senderId, receiverId);
    for (size_t i = 0; i < size && i < kSystemHeaderSize; ++i)
        bytes[i] = header[i];
    return bytes;
}

inline std::vector<uint8_t> ConnectRequest(uint16_t packetId, const uint8_t session[2], uint16_t senderId,
                                           uint32_t version, uint32_t crcField)
{
    std::vector<uint8_t> bytes = SystemPacket(kConnectRequestPacket, packetId, session, senderId, 0, kConnectRequestSize);
    WriteBigEndian32(bytes.data() + kRequestVersionOffset, version);
    WriteBigEndian32(bytes.data() + kRequestCrcOffset, crcField);
    return bytes;
}

// A connect request through a relay, as the relay passes it on: its slots towards the host first,
// then the network.
inline std::vector<uint8_t> RelayedConnectRequest(uint16_t packetId, const uint8_t session[2], uint16_t senderId,
                                                  uint32_t crcField, const uint16_t slots[2], uint64_t network)
{
    std::vector<uint8_t> bytes =
        SystemPacket(kRelayConnectRequestPacket, packetId, session, senderId, 0, kRelayConnectRequestSize);
    WriteBigEndian32(bytes.data() + kRequestVersionOffset, kTransportProtocolVersion);
    WriteBigEndian32(bytes.data() + kRequestCrcOffset, crcField);
    WriteBigEndian16(bytes.data() + kRelayRequestSlotsOffset, slots[0]);
    WriteBigEndian16(bytes.data() + kRelayRequestSlotsOffset + 2, slots[1]);
    WriteLittleEndian64(bytes.data() + kRelayRequestNetworkIdOffset, network);
    return bytes;
}

// A ping answering `received` (a ping of the host): echoes its send time and its session.
inline std::vector<uint8_t> PingAnswering(const std::vector<uint8_t>& received, uint16_t packetId,
                                          const uint8_t session[2], uint16_t senderId, uint32_t now)
{
    uint16_t hostId = ReadBigEndian16(received.data() + kSystemSenderIdOffset);
    std::vector<uint8_t> bytes = SystemPacket(kPingPacket, packetId, session, senderId, hostId, kPingSize);
    WriteBigEndian32(bytes.data() + kPingSendTimeOffset, now);
    WriteBigEndian32(bytes.data() + kPingEchoOffset, ReadBigEndian32(received.data() + kPingSendTimeOffset));
    WriteBigEndian32(bytes.data() + kPingHoldOffset, 0);
    bytes[kPingEchoSessionOffset] = received[kSystemSessionOffset + 1];
    bytes[kPingEchoSessionOffset + 1] = received[kSystemSessionOffset];
    return bytes;
}

// A data packet to the host's connection `receiverId`; the messages follow the header as given.
inline std::vector<uint8_t> DataPacket(uint16_t receiverId, uint16_t packetId, const uint8_t session[2],
                                       const std::vector<uint8_t>& afterHeader)
{
    std::vector<uint8_t> bytes(kDataHeaderSize);
    WriteBigEndian16(bytes.data(), receiverId);
    WriteBigEndian16(bytes.data() + 2, packetId);
    bytes[4] = session[0];
    bytes[5] = session[1];
    bytes.insert(bytes.end(), afterHeader.begin(), afterHeader.end());
    return bytes;
}

// One message: channel id, the length word (header and payload), the QoS fields, the payload.
inline std::vector<uint8_t> Message(uint8_t channelId, const std::vector<uint8_t>& qosFields,
                                    const std::vector<uint8_t>& payload, uint16_t flagBits = 0)
{
    std::vector<uint8_t> bytes(3);
    bytes[0] = channelId;
    WriteBigEndian16(bytes.data() + 1, static_cast<uint16_t>((3 + qosFields.size() + payload.size()) | flagBits));
    bytes.insert(bytes.end(), qosFields.begin(), qosFields.end());
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

inline std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> bytes;
    for (const std::vector<uint8_t>& part : parts)
        bytes.insert(bytes.end(), part.begin(), part.end());
    return bytes;
}

// A polled host with one connection accepted from a raw peer that knows its own session; the
// test then writes the peer's datagrams itself.
struct RawConnection
{
    uint8_t session[2] = {0x12, 0x35};
    uint16_t peerId = 7;   // the raw peer's own id for the connection
    uint16_t hostId = 0;   // the host's id for it
    uint16_t nextPacketId = 100;
    uint8_t hostSession[2] = {0, 0};
};

// Runs the handshake from the raw side: request, the host's ping, the answer, the connect event.
inline bool AcceptRawConnection(TestHost& host, RawPeer& peer, RawConnection& connection)
{
    const uint32_t crc = host.Host().GetTopology().m_DefaultConfig.m_ConfigCrc;
    // Datagrams of an earlier connection must not be taken for the answer.
    peer.TalkTo(host.Port());
    peer.Drain();
    peer.SendTo(host.Port(), ConnectRequest(connection.nextPacketId++, connection.session, connection.peerId,
                                            kTransportProtocolVersion, crc));
    std::vector<uint8_t> ping;
    if (!WaitUntil(
            [&] {
                ping = peer.ReceiveNow();
                return ping.size() == kPingSize;
            },
            [&] { host.Step(); }))
        return false;
    connection.hostId = ReadBigEndian16(ping.data() + kSystemSenderIdOffset);
    connection.hostSession[0] = ping[kSystemSessionOffset];
    connection.hostSession[1] = ping[kSystemSessionOffset + 1];
    peer.SendTo(host.Port(), PingAnswering(ping, connection.nextPacketId++, connection.session, connection.peerId, 1));
    ReceivedEvent event = NextEvent(host.Host(), [&] { host.Step(); });
    return event.type == kConnectEvent && event.connection == connection.hostId;
}
} // namespace TransportTest
