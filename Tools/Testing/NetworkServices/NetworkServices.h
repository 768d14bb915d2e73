#pragma once
// Test tools: the outside services of the legacy networking, written from the messages the game
// speaks with them, each on a kit peer of its own on 127.0.0.1 at a port the system picks. They are
// not part of the player; tests start them and point the game's service addresses at them.
//
//   NatFacilitator        introduces a peer to another one it knows by GUID (the punch-through
//                         plug-in's requests), or answers that the target is not connected.
//   RelayProxy            carries a client's traffic to a server that connected to it and announced
//                         itself (136, answered with the relay port: the proxy's own), and back:
//                         a client's join (132) reaches its server as a relayed join (135 with 131),
//                         a client's messages (133) as relayed messages (135), a server's messages
//                         for a client (134) reach that client unwrapped; a client that leaves
//                         reaches its server as a relayed 19.
//   ConnectionTester      answers a connection test request (253, the port) by connecting back to
//                         the requester's IP at that port from its own address, or with 254 when
//                         that fails; answers NAT type detection (107) with 108 and the type: 0 when
//                         the requester is bound at the address and port it is seen at, else 4
//                         (it has one address, so it cannot tell the cone kinds apart). A test may
//                         fix the answer or silence the tester.
//   MasterServer          keeps one table of hosts per game type: row updates (76) add a row (the
//                         new row id goes back as 200) or update the row they name, queries (75)
//                         answer the table (78) or 79 for an unknown game type, removals (77) drop a
//                         row. Columns 0-3 are the tool's own (row, address, GUID number, last
//                         update), 4-11 the registered cells by name, 12 the host's GUID text. A
//                         host's rows go when it disconnects. Tests may send redirects (201) and
//                         texts (202) to a connected system.
//
// Threads: each service's calls on one thread at a time; ServiceThread runs Update of its services
// on an engine thread until it is stopped, and tests then touch the services only through the
// calls marked as safe alongside it.

#include "Platform/RakNetKit/LightweightDatabase.h"
#include "Platform/RakNetKit/RakNetTypes.h"
#include "Runtime/Threads/Primitives/Mutex.h"
#include "Runtime/Threads/Thread.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace RakNetKit
{
class BitStream;
class RakPeerInterface;
struct Packet;
} // namespace RakNetKit

namespace NetworkServices
{
class Service
{
public:
    Service();
    virtual ~Service();
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    // Starts the peer on 127.0.0.1 at a port the system picks (or the one given), accepting up to
    // `connections` systems. False when the port cannot be bound.
    bool Start(uint16_t connections = 16, uint16_t port = 0, const char* password = nullptr);
    void Stop();
    // Takes every waiting packet and handles it.
    void Update();

    RakNetKit::SystemAddress GetAddress() const { return m_Address; }
    uint16_t GetPort() const { return m_Address.port; }
    RakNetKit::RakPeerInterface* GetPeer() const { return m_Peer; }
    // Packets handled so far, by identifier; safe beside a running ServiceThread.
    uint32_t CountHandled(uint8_t identifier) const;

protected:
    virtual void Handle(const RakNetKit::Packet& packet) = 0;
    bool SendTo(const RakNetKit::BitStream& stream, const RakNetKit::SystemAddress& target);
    bool SendTo(const uint8_t* data, uint32_t length, const RakNetKit::SystemAddress& target);

    RakNetKit::RakPeerInterface* m_Peer;
    RakNetKit::SystemAddress m_Address;
    mutable Mutex m_Lock;

private:
    uint32_t m_Handled[256];
};

class NatFacilitator final : public Service
{
protected:
    void Handle(const RakNetKit::Packet& packet) override;
};

class RelayProxy final : public Service
{
public:
    // The servers that announced themselves; safe beside a running ServiceThread.
    uint32_t GetServerCount() const;
    uint32_t GetClientCount() const;

protected:
    void Handle(const RakNetKit::Packet& packet) override;

private:
    void HandleServerInit(const RakNetKit::Packet& packet);
    void HandleJoin(const RakNetKit::Packet& packet);
    void ForwardFromClient(const RakNetKit::Packet& packet);
    void ForwardToClient(const RakNetKit::Packet& packet);
    void HandleDeparture(const RakNetKit::Packet& packet);
    // A message of the client for its server, wrapped as relayed (135, the client's packed address).
    bool RelayToServer(const RakNetKit::SystemAddress& client, const uint8_t* data, uint32_t length);

    std::vector<RakNetKit::SystemAddress> m_Servers;
    // Client address to the server it joined.
    std::vector<std::pair<RakNetKit::SystemAddress, RakNetKit::SystemAddress>> m_Clients;
};

class ConnectionTester final : public Service
{
public:
    enum AnswerMode
    {
        // Decide as described above.
        kAnswerByTest,
        // Every request, of either kind, gets 254.
        kAnswerPortBlocked,
        // Every request gets 108 with the fixed byte, whatever it is.
        kAnswerNatType,
        // No answer at all.
        kAnswerNothing,
    };
    // Safe beside a running ServiceThread.
    void SetAnswer(AnswerMode mode, uint8_t natType = 0);

protected:
    void Handle(const RakNetKit::Packet& packet) override;

private:
    void HandleTestRequest(const RakNetKit::Packet& packet);
    void HandleDetectionRequest(const RakNetKit::Packet& packet);

    AnswerMode m_Mode = kAnswerByTest;
    uint8_t m_NatType = 0;
    // Test connections under way: the address connected to and the requester to tell of a failure.
    std::vector<std::pair<RakNetKit::SystemAddress, RakNetKit::SystemAddress>> m_PendingTests;
};

class MasterServer final : public Service
{
public:
    static constexpr uint8_t kRowIDMessage = 200;
    static constexpr uint8_t kRedirectMessage = 201;
    static constexpr uint8_t kTextMessage = 202;

    // The host rows of a game type, copied; empty for an unknown one. Safe beside a ServiceThread.
    RakNetKit::DatabaseTable GetTable(const std::string& gameType) const;
    uint32_t CountRows(const std::string& gameType) const;
    // Messages to a connected system (safe beside a ServiceThread): a redirect to another master
    // server and facilitator; a text whose stated length may differ from the bytes that follow.
    bool SendRedirect(const RakNetKit::SystemAddress& target, const RakNetKit::SystemAddress& masterServer,
                      const RakNetKit::SystemAddress& facilitator);
    bool SendText(const RakNetKit::SystemAddress& target, const std::string& text, uint32_t statedLength);

protected:
    void Handle(const RakNetKit::Packet& packet) override;

private:
    void HandleUpdate(const RakNetKit::Packet& packet);
    void HandleQuery(const RakNetKit::Packet& packet);
    void HandleRemove(const RakNetKit::Packet& packet);
    void DropRowsOf(const RakNetKit::SystemAddress& host);
    RakNetKit::DatabaseTable& TableFor(const std::string& gameType);

    std::map<std::string, RakNetKit::DatabaseTable> m_Tables;
    uint32_t m_NextRowID = 1;
};

// Runs Update of the services every millisecond on an engine thread.
class ServiceThread
{
public:
    ServiceThread() = default;
    ~ServiceThread() { Stop(); }
    ServiceThread(const ServiceThread&) = delete;
    ServiceThread& operator=(const ServiceThread&) = delete;

    void Add(Service& service) { m_Services.push_back(&service); }
    bool Start();
    void Stop();

private:
    static void* Run(void* self);

    std::vector<Service*> m_Services;
    Thread m_Thread;
};
} // namespace NetworkServices
