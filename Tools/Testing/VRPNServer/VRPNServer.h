#pragma once
// A tracker server for tests, speaking the tracker-client layer's own protocol (Platform/VRPNKit)
// on 127.0.0.1 at a port the system picks, on its own thread. It records which devices each
// client subscribed to and sends reports to the subscribers of a device; a report line can also be
// sent raw, to test what the client does with damaged ones.
//
// Threads: Start, Stop and the sends on the test's thread; the server thread accepts and reads.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class VRPNServer
{
public:
    VRPNServer() = default;
    ~VRPNServer() { Stop(); }
    VRPNServer(const VRPNServer&) = delete;
    VRPNServer& operator=(const VRPNServer&) = delete;

    bool Start();
    // Ends every client connection, and returns once each client's side has acknowledged the end:
    // a client's next read then finds its connection closed.
    void Stop();
    uint16_t Port() const { return m_Port; }
    // "127.0.0.1:<port>", the server address inputs name.
    std::string Address() const;

    // How many subscriptions to the device the server has seen so far.
    int Subscriptions(const std::string& device);
    // Waits until the device has count subscriptions, up to the tree's answer time (false then), or
    // until `never` holds (false at once: the sign that no client will subscribe).
    bool WaitForSubscriptions(const std::string& device, int count, const std::function<bool()>& never = [] { return false; });
    // Whether every report sent so far lies at its client: no byte of any client's connection is
    // still unsent or unacknowledged, so the client's side holds it for the client's next read.
    bool Delivered();

    void SendButton(const std::string& device, int button, int state);
    void SendAnalog(const std::string& device, const std::vector<double>& channels);
    void SendTracker(const std::string& device, int sensor, const double position[3], const double rotation[4]);
    // The line as given (a '\n' is appended) to the device's subscribers.
    void SendRaw(const std::string& device, const std::string& line);
    // Closes every client connection; the clients reconnect on their own.
    void DropClients();

private:
    struct Client
    {
        int socket;
        std::string pending;
        std::vector<std::string> devices;
    };
    void Run();
    void ReadClient(Client& client);

    std::thread m_Thread;
    std::atomic<bool> m_Running{false};
    int m_Listener = -1;
    int m_WakePipe[2] = {-1, -1};
    uint16_t m_Port = 0;
    std::mutex m_Mutex;
    std::vector<Client> m_Clients;
};
