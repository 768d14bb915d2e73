#include "Tools/Testing/VRPNServer/VRPNServer.h"

#include "Tools/Testing/AnswerWait.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace
{
// Whether the end this side sent on the connection has been acknowledged by its peer (or the
// connection is gone altogether).
bool EndAcknowledged(int socket)
{
    tcp_info info{};
    socklen_t length = sizeof(info);
    if (getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &length) != 0)
        return true;
    return info.tcpi_state != TCP_FIN_WAIT1 && info.tcpi_state != TCP_CLOSING && info.tcpi_state != TCP_LAST_ACK;
}
} // namespace

bool VRPNServer::Start()
{
    m_Listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_Listener < 0)
        return false;
    const int reuse = 1;
    setsockopt(m_Listener, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (bind(m_Listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(m_Listener, 16) != 0 ||
        getsockname(m_Listener, reinterpret_cast<sockaddr*>(&address), &length) != 0 || pipe(m_WakePipe) != 0)
    {
        close(m_Listener);
        m_Listener = -1;
        return false;
    }
    m_Port = ntohs(address.sin_port);
    m_Running = true;
    m_Thread = std::thread([this] { Run(); });
    return true;
}

void VRPNServer::Stop()
{
    if (!m_Running.exchange(false))
        return;
    const char wake = 0;
    (void)!write(m_WakePipe[1], &wake, 1);
    m_Thread.join();
    for (Client& client : m_Clients)
        shutdown(client.socket, SHUT_WR);
    testwait::Until([this] {
        for (const Client& client : m_Clients)
        {
            if (!EndAcknowledged(client.socket))
                return false;
        }
        return true;
    });
    for (Client& client : m_Clients)
        close(client.socket);
    m_Clients.clear();
    close(m_Listener);
    close(m_WakePipe[0]);
    close(m_WakePipe[1]);
    m_Listener = m_WakePipe[0] = m_WakePipe[1] = -1;
}

std::string VRPNServer::Address() const
{
    return "127.0.0.1:" + std::to_string(m_Port);
}

int VRPNServer::Subscriptions(const std::string& device)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    int count = 0;
    for (const Client& client : m_Clients)
    {
        for (const std::string& subscribed : client.devices)
            count += subscribed == device ? 1 : 0;
    }
    return count;
}

bool VRPNServer::WaitForSubscriptions(const std::string& device, int count, const std::function<bool()>& never)
{
    return testwait::Until([&] { return Subscriptions(device) >= count; }, never);
}

bool VRPNServer::Delivered()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    for (const Client& client : m_Clients)
    {
        int outstanding = 0;
        if (client.socket >= 0 && (ioctl(client.socket, SIOCOUTQ, &outstanding) != 0 || outstanding != 0))
            return false;
    }
    return true;
}

void VRPNServer::SendButton(const std::string& device, int button, int state)
{
    SendRaw(device, "B " + device + " " + std::to_string(button) + " " + std::to_string(state));
}

void VRPNServer::SendAnalog(const std::string& device, const std::vector<double>& channels)
{
    std::string line = "A " + device + " " + std::to_string(channels.size());
    char number[64];
    for (double value : channels)
    {
        snprintf(number, sizeof(number), " %.17g", value);
        line += number;
    }
    SendRaw(device, line);
}

void VRPNServer::SendTracker(const std::string& device, int sensor, const double position[3], const double rotation[4])
{
    char values[512];
    snprintf(values, sizeof(values), " %.17g %.17g %.17g %.17g %.17g %.17g %.17g", position[0], position[1], position[2],
             rotation[0], rotation[1], rotation[2], rotation[3]);
    SendRaw(device, "T " + device + " " + std::to_string(sensor) + values);
}

void VRPNServer::SendRaw(const std::string& device, const std::string& line)
{
    const std::string framed = line + "\n";
    std::lock_guard<std::mutex> lock(m_Mutex);
    for (const Client& client : m_Clients)
    {
        for (const std::string& subscribed : client.devices)
        {
            if (subscribed == device)
            {
                (void)!send(client.socket, framed.data(), framed.size(), MSG_NOSIGNAL);
                break;
            }
        }
    }
}

void VRPNServer::DropClients()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    for (Client& client : m_Clients)
        close(client.socket);
    m_Clients.clear();
}

void VRPNServer::Run()
{
    while (m_Running)
    {
        std::vector<pollfd> entries;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            entries.push_back({m_Listener, POLLIN, 0});
            entries.push_back({m_WakePipe[0], POLLIN, 0});
            for (const Client& client : m_Clients)
                entries.push_back({client.socket, POLLIN, 0});
        }
        // The bound keeps a dropped client's socket from being polled for long after DropClients.
        if (poll(entries.data(), entries.size(), 50) <= 0)
            continue;
        if (entries[0].revents & POLLIN)
        {
            const int accepted = accept4(m_Listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (accepted >= 0)
            {
                std::lock_guard<std::mutex> lock(m_Mutex);
                m_Clients.push_back(Client{accepted, {}, {}});
            }
        }
        std::lock_guard<std::mutex> lock(m_Mutex);
        for (size_t i = 2; i < entries.size(); ++i)
        {
            if ((entries[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                continue;
            for (Client& client : m_Clients)
            {
                if (client.socket == entries[i].fd)
                    ReadClient(client);
            }
        }
        std::erase_if(m_Clients, [](const Client& client) { return client.socket < 0; });
    }
}

void VRPNServer::ReadClient(Client& client)
{
    char chunk[1024];
    const ssize_t received = recv(client.socket, chunk, sizeof(chunk), MSG_DONTWAIT);
    if (received == 0)
    {
        close(client.socket);
        client.socket = -1;
        return;
    }
    if (received < 0)
        return;
    client.pending.append(chunk, static_cast<size_t>(received));
    size_t end;
    while ((end = client.pending.find('\n')) != std::string::npos)
    {
        const std::string line = client.pending.substr(0, end);
        client.pending.erase(0, end + 1);
        if (line.compare(0, 4, "SUB ") == 0)
            client.devices.push_back(line.substr(4));
    }
}
