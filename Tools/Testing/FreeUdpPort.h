#pragma once
// Test support: a UDP port that nothing held on any address when asked (0 when none could be
// had). Players open theirs on every address, and a fixed port would be wanted by every run of a
// test on the machine at once; a test that must name a port on a command line before its player
// starts asks here.
//
// The port comes from below the range the system hands to sockets that ask for any port: between
// this choice and the player's own open, the request floods of the networking tests open thousands
// of such sockets on loopback addresses, and one of them taking the port on any address made the
// player's open fail. A lock file per port, held until the test process ends, keeps two test
// processes of the machine from choosing the same one.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace freeudpport
{
// The first port of the system's range for any-port requests; the usual one when it cannot be read.
inline int AnyPortRangeStart()
{
    int first = 32768;
    if (FILE* range = std::fopen("/proc/sys/net/ipv4/ip_local_port_range", "r"))
    {
        int low = 0, high = 0;
        if (std::fscanf(range, "%d %d", &low, &high) == 2 && low > 0 && low <= high)
            first = low;
        std::fclose(range);
    }
    return first;
}

// A UDP socket bound on every address at the port (0: one of the system's choosing); -1 when the
// port is held or no socket can be had.
inline int BoundUdpSocket(int port)
{
    const int descriptor = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
    {
        close(descriptor);
        return -1;
    }
    return descriptor;
}

inline bool UdpPortIsFree(int port)
{
    const int descriptor = BoundUdpSocket(port);
    if (descriptor < 0)
        return false;
    close(descriptor);
    return true;
}

// Takes the machine-wide lock of the port for the rest of the process (the descriptor stays open
// on purpose, and is not handed to the players the test starts). True when nobody else holds it,
// and when no lock can be made at all: then only the port's own check remains.
inline bool LockPortForProcess(int port)
{
    const char* const folder = "/tmp/zanth-test-udp-ports";
    mkdir(folder, 0777);
    const std::string path = std::string(folder) + "/" + std::to_string(port);
    const int descriptor = open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
    if (descriptor < 0)
        return true;
    if (flock(descriptor, LOCK_EX | LOCK_NB) == 0)
        return true;
    close(descriptor);
    return false;
}

// The first port from `start` on, wrapping within [first, end), that no process has locked and no
// socket holds; 0 when none is.
inline int ChoosePort(int first, int end, int start)
{
    const int count = end - first;
    for (int step = 0; step < count; ++step)
    {
        const int port = first + (start - first + step) % count;
        if (!LockPortForProcess(port))
            continue;
        if (UdpPortIsFree(port))
            return port;
    }
    return 0;
}

// The system's own choice of a free port, where no range lies below its any-port range.
inline int SystemChosenPort()
{
    const int descriptor = BoundUdpSocket(0);
    if (descriptor < 0)
        return 0;
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    const bool named = getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    close(descriptor);
    return named ? ntohs(address.sin_port) : 0;
}

constexpr int kLowestPort = 10000;
} // namespace freeudpport

inline int FreeUdpPortForTest()
{
    const int anyFirst = freeudpport::AnyPortRangeStart();
    const int first = freeudpport::kLowestPort;
    if (anyFirst - first < 64)
        return freeudpport::SystemChosenPort();
    // Processes starting together begin apart, so they seldom try each other's locks.
    const int start = first + static_cast<int>((static_cast<unsigned>(getpid()) * 2654435761u) % (anyFirst - first));
    return freeudpport::ChoosePort(first, anyFirst, start);
}
