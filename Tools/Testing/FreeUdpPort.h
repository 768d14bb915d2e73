#pragma once
// Test support: a UDP port of the system's choosing that nothing held on any address when asked
// (0 when none could be had). Players open theirs on every address, and a fixed port would be
// wanted by every run of a test on the machine at once; a test that must name a port on a command
// line before its player starts asks here.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

inline int FreeUdpPortForTest()
{
    const int descriptor = socket(AF_INET, SOCK_DGRAM, 0);
    if (descriptor < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t length = sizeof(address);
    const bool named = bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
                       getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    close(descriptor);
    return named ? ntohs(address.sin_port) : 0;
}
