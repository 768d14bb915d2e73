#include "Platform/VRPNKit/VRPNKit.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace
{
constexpr int64_t kRetryIntervalMs = 1000;
constexpr int kMaxIndexedItem = 1 << 20;

int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool ResolveIPv4(const std::string& host, in_addr& address)
{
    if (inet_pton(AF_INET, host.c_str(), &address) == 1)
        return true;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr)
        return false;
    address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
    return true;
}

// Splits "<device>@<host>:<port>"; false without both separators or with a port outside 1..65535.
bool SplitRemoteName(const char* name, std::string& device, std::string& host, uint16_t& port)
{
    const char* at = strrchr(name, '@');
    if (at == nullptr)
        return false;
    const char* colon = strrchr(at, ':');
    if (colon == nullptr)
        return false;
    char* end = nullptr;
    const long value = strtol(colon + 1, &end, 10);
    if (end == colon + 1 || *end != '\0' || value <= 0 || value > 65535)
        return false;
    device.assign(name, at);
    host.assign(at + 1, colon);
    port = static_cast<uint16_t>(value);
    return !device.empty() && !host.empty();
}

// Reads one integer and one space-separated token at a time from a report's arguments.
bool NextDouble(const char*& text, double& value)
{
    char* end = nullptr;
    value = strtod(text, &end);
    if (end == text)
        return false;
    text = end;
    return true;
}

bool NextInt(const char*& text, int32_t& value)
{
    char* end = nullptr;
    const long parsed = strtol(text, &end, 10);
    if (end == text || parsed < -kMaxIndexedItem || parsed > kMaxIndexedItem)
        return false;
    value = static_cast<int32_t>(parsed);
    text = end;
    return true;
}

bool AtEnd(const char* text)
{
    while (*text == ' ')
        ++text;
    return *text == '\0';
}
} // namespace

struct vrpn_Connection::Impl
{
    std::string key;
    std::string host;
    uint16_t port = 0;
    int socket = -1;
    bool connecting = false;
    bool up = false;
    int64_t lastAttemptMs = -kRetryIntervalMs;
    std::string pending;
    bool discardingLine = false;
    std::vector<vrpn_BaseRemote*> remotes;
    vrpn_Connection* owner = nullptr;

    void Close()
    {
        if (socket >= 0)
            close(socket);
        socket = -1;
        connecting = up = false;
        pending.clear();
        discardingLine = false;
    }
    void StartConnect();
    void FinishConnect();
    void Subscribe(const std::string& device);
    void Read();
    void Dispatch(const std::string& line);
};

namespace
{
std::map<std::string, vrpn_Connection::Impl*>& Connections()
{
    static std::map<std::string, vrpn_Connection::Impl*> connections;
    return connections;
}
} // namespace

struct vrpn_ConnectionDispatch
{
    static void Deliver(vrpn_BaseRemote& remote, const std::string& device, char kind, const char* arguments)
    {
        if (remote.m_Device == device)
            remote.HandleLine(kind, arguments);
    }
    static const std::string& Device(const vrpn_BaseRemote& remote) { return remote.m_Device; }
};

void vrpn_Connection::Impl::StartConnect()
{
    lastAttemptMs = NowMs();
    in_addr address{};
    if (!ResolveIPv4(host, address))
        return;
    socket = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return;
    const int noDelay = 1;
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof(noDelay));
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    target.sin_addr = address;
    if (connect(socket, reinterpret_cast<sockaddr*>(&target), sizeof(target)) == 0)
    {
        connecting = true;
        FinishConnect();
        return;
    }
    if (errno == EINPROGRESS)
    {
        connecting = true;
        return;
    }
    Close();
}

void vrpn_Connection::Impl::FinishConnect()
{
    pollfd entry{socket, POLLOUT, 0};
    if (poll(&entry, 1, 0) <= 0)
        return;
    int error = 0;
    socklen_t length = sizeof(error);
    if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
    {
        Close();
        return;
    }
    connecting = false;
    up = true;
    for (vrpn_BaseRemote* remote : remotes)
        Subscribe(vrpn_ConnectionDispatch::Device(*remote));
}

void vrpn_Connection::Impl::Subscribe(const std::string& device)
{
    const std::string line = "SUB " + device + "\n";
    if (send(socket, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size()))
        Close();
}

void vrpn_Connection::Impl::Read()
{
    char chunk[4096];
    for (;;)
    {
        const ssize_t received = recv(socket, chunk, sizeof(chunk), 0);
        if (received == 0 || (received < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
        {
            Close();
            return;
        }
        if (received < 0)
            return;
        for (ssize_t i = 0; i < received; ++i)
        {
            const char c = chunk[i];
            if (c == '\n')
            {
                if (!discardingLine)
                    Dispatch(pending);
                pending.clear();
                discardingLine = false;
            }
            else if (!discardingLine)
            {
                pending.push_back(c);
                // A line longer than the protocol allows is the server's fault: drop it whole.
                if (pending.size() > kVrpnMaxLine)
                {
                    pending.clear();
                    discardingLine = true;
                }
            }
        }
    }
}

void vrpn_Connection::Impl::Dispatch(const std::string& line)
{
    if (line.size() < 3 || line[1] != ' ')
        return;
    const size_t deviceEnd = line.find(' ', 2);
    const std::string device = line.substr(2, deviceEnd == std::string::npos ? std::string::npos : deviceEnd - 2);
    const char* arguments = deviceEnd == std::string::npos ? "" : line.c_str() + deviceEnd;
    // A handler may not remove remotes, but copying keeps the walk safe anyway.
    const std::vector<vrpn_BaseRemote*> receivers = remotes;
    for (vrpn_BaseRemote* remote : receivers)
        vrpn_ConnectionDispatch::Deliver(*remote, device, line[0], arguments);
}

int16_t vrpn_Connection::connected() const
{
    return m_Impl->up ? 1 : 0;
}

void vrpn_Connection::mainloop()
{
    Impl& impl = *m_Impl;
    if (impl.socket < 0)
    {
        if (NowMs() - impl.lastAttemptMs < kRetryIntervalMs)
            return;
        impl.StartConnect();
    }
    if (impl.connecting)
        impl.FinishConnect();
    if (impl.up)
        impl.Read();
}

// --- Remotes ---

vrpn_BaseRemote::vrpn_BaseRemote(const char* name, vrpn_Connection* connection) : m_Connection(connection)
{
    std::string host;
    uint16_t port = 0;
    if (m_Connection != nullptr || !SplitRemoteName(name, m_Device, host, port))
    {
        if (m_Connection == nullptr)
            fprintf(stderr, "vrpn: remote \"%s\" names no \"device@host:port\"; it has no connection\n", name);
        return;
    }
    const std::string key = host + ":" + std::to_string(port);
    vrpn_Connection::Impl*& impl = Connections()[key];
    if (impl == nullptr)
    {
        impl = new vrpn_Connection::Impl();
        impl->key = key;
        impl->host = host;
        impl->port = port;
        impl->owner = new vrpn_Connection(impl);
    }
    impl->remotes.push_back(this);
    if (impl->up)
        impl->Subscribe(m_Device);
    m_Connection = impl->owner;
}

vrpn_BaseRemote::~vrpn_BaseRemote()
{
    if (m_Connection == nullptr)
        return;
    vrpn_Connection::Impl* impl = m_Connection->m_Impl;
    impl->remotes.erase(std::remove(impl->remotes.begin(), impl->remotes.end(), this), impl->remotes.end());
    if (!impl->remotes.empty())
        return;
    impl->Close();
    Connections().erase(impl->key);
    delete impl->owner;
    delete impl;
}

void vrpn_BaseRemote::mainloop()
{
    if (m_Connection != nullptr)
        m_Connection->mainloop();
}

vrpn_Button_Remote::vrpn_Button_Remote(const char* name, vrpn_Connection* connection) : vrpn_BaseRemote(name, connection)
{
}

bool vrpn_Button_Remote::register_change_handler(void* userdata, vrpn_BUTTONCHANGEHANDLER handler)
{
    if (handler == nullptr)
        return false;
    m_Handler = handler;
    m_UserData = userdata;
    return true;
}

void vrpn_Button_Remote::HandleLine(char kind, const char* arguments)
{
    vrpn_BUTTONCB report{};
    if (kind != 'B' || m_Handler == nullptr || !NextInt(arguments, report.button) || !NextInt(arguments, report.state) ||
        !AtEnd(arguments))
        return;
    m_Handler(m_UserData, report);
}

vrpn_Analog_Remote::vrpn_Analog_Remote(const char* name, vrpn_Connection* connection) : vrpn_BaseRemote(name, connection)
{
}

bool vrpn_Analog_Remote::register_change_handler(void* userdata, vrpn_ANALOGCHANGEHANDLER handler)
{
    if (handler == nullptr)
        return false;
    m_Handler = handler;
    m_UserData = userdata;
    return true;
}

void vrpn_Analog_Remote::HandleLine(char kind, const char* arguments)
{
    vrpn_ANALOGCB report{};
    if (kind != 'A' || m_Handler == nullptr || !NextInt(arguments, report.num_channel) || report.num_channel < 0 ||
        report.num_channel > kVrpnMaxAnalogChannels)
        return;
    for (int32_t i = 0; i < report.num_channel; ++i)
    {
        if (!NextDouble(arguments, report.channel[i]))
            return;
    }
    if (AtEnd(arguments))
        m_Handler(m_UserData, report);
}

vrpn_Tracker_Remote::vrpn_Tracker_Remote(const char* name, vrpn_Connection* connection)
    : vrpn_BaseRemote(name, connection)
{
}

bool vrpn_Tracker_Remote::register_change_handler(void* userdata, vrpn_TRACKERCHANGEHANDLER handler, int32_t sensor)
{
    if (handler == nullptr)
        return false;
    m_Handler = handler;
    m_UserData = userdata;
    m_Sensor = sensor;
    return true;
}

void vrpn_Tracker_Remote::HandleLine(char kind, const char* arguments)
{
    vrpn_TRACKERCB report{};
    if (kind != 'T' || m_Handler == nullptr || !NextInt(arguments, report.sensor))
        return;
    for (double& value : report.pos)
    {
        if (!NextDouble(arguments, value))
            return;
    }
    for (double& value : report.quat)
    {
        if (!NextDouble(arguments, value))
            return;
    }
    if (AtEnd(arguments) && (m_Sensor == -1 || m_Sensor == report.sensor))
        m_Handler(m_UserData, report);
}
