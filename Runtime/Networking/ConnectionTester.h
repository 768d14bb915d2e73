#pragma once
// ConnectionTester: the network manager's client of the connection tester service. A run either
// tests that this machine's public address reaches the game server's port (the tester connects
// back to it) or asks the tester, through the kit's NAT type detection, what kind of NAT the
// machine sits behind. The tester speaks over a peer of its own, separate from the game's; the
// manager makes the tester on the first test or tester address and keeps it until the quit reset.
//
// Results are ConnectionTestStatus values (NetworkManager.h): -1 while a run is under way or none
// was made, -2 when the run failed (kept for 60 seconds from its start before a new run may begin).
//
// Main thread only; the tester's peer runs the kit's thread.

#include "Platform/RakNetKit/RakNetTypes.h"

#include <cstdint>

namespace RakNetKit
{
class NatTypeDetectionClient;
class RakPeerInterface;
struct Packet;
} // namespace RakNetKit
class NetworkManager;

class ConnectionTester
{
public:
    enum TestState : int32_t
    {
        kIdle = 0,
        kNATTypeTest = 1,
        kPublicAddressTest = 2,
    };
    // A failed run's -2 stands this long, and a run without an answer ends after it.
    static constexpr int64_t kRunSeconds = 60;
    // The game peer's message that asks the tester to connect back, and the tester's answer when it
    // could not.
    static constexpr uint8_t kConnectionTestRequest = 253;
    static constexpr uint8_t kConnectionTestPortBlocked = 254;

    // Resolves the manager's tester address first (its default host when the IP is 0); the peer is
    // not started here.
    ConnectionTester(NetworkManager& manager, RakNetKit::SystemAddress& testerAddress);
    ~ConnectionTester();
    ConnectionTester(const ConnectionTester&) = delete;
    ConnectionTester& operator=(const ConnectionTester&) = delete;

    // Starts a run (NAT type or public address, as the machine's address and natTest decide) or
    // answers the one under way.
    int RunTest(bool natTest);
    // Takes the tester's packets; the status.
    int Update();
    // The step after the tester accepted the connection.
    void RequestTest();
    // Back to idle with a new address and status -1; the peer is shut down.
    void Restart(const RakNetKit::SystemAddress& address);
    // The game server saw the tester connect: status 2.
    void MarkServerReached();

    int GetStatus() const { return m_Status; }
    int GetTestState() const { return m_TestState; }
    const RakNetKit::SystemAddress& GetTesterAddress() const { return m_TesterAddress; }
    RakNetKit::RakPeerInterface* GetPeer() const { return m_Peer; }

private:
    void EndRun();
    bool ConnectToTester();
    // The port the game server listens on, 0 while the game's peer is inactive.
    uint32_t GameServerPort() const;
    void HandlePacket(const RakNetKit::Packet& packet);

    NetworkManager& m_Manager;
    int32_t m_Status;
    int32_t m_TestState;
    RakNetKit::RakPeerInterface* m_Peer;
    RakNetKit::NatTypeDetectionClient* m_NatTypeDetectionClient;
    RakNetKit::SystemAddress m_TesterAddress;
    int64_t m_StartTime;
    // Set when a packet ended the run, so that the rest of the queue is only released.
    bool m_RunEnded;
};
