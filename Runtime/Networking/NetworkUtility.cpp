#include "Runtime/Networking/NetworkUtility.h"

#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Networking/NetworkMessages.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
constexpr char kLoopbackText[] = "127.0.0.1";
constexpr char kNoAddressText[] = "0.0.0.0";
constexpr uint16_t kRouteProbePort = 80;

// Host-order ranges that are not public, the ends included.
struct PrivateRange
{
    uint32_t first;
    uint32_t last;
};
constexpr uint32_t IPv4(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    return (a << 24) | (b << 16) | (c << 8) | d;
}
constexpr PrivateRange kPrivateRanges[] = {
    {IPv4(169, 254, 0, 1), IPv4(169, 254, 255, 254)},
    {IPv4(10, 0, 0, 1), IPv4(10, 255, 255, 254)},
    {IPv4(172, 16, 0, 1), IPv4(172, 31, 255, 254)},
    {IPv4(192, 168, 0, 1), IPv4(192, 168, 255, 254)},
    {IPv4(127, 0, 0, 1), IPv4(127, 0, 0, 1)},
};

constinit InterfaceListFunction g_GetInterfaces = &getifaddrs;
constinit FreeInterfaceListFunction g_FreeInterfaces = &freeifaddrs;

void CopyAddressText(const char* text, char (&out)[kLocalAddressLength])
{
    snprintf(out, kLocalAddressLength, "%s", text);
}
} // namespace

void SetInterfaceListSource(InterfaceListFunction get, FreeInterfaceListFunction release)
{
    g_GetInterfaces = get != nullptr ? get : &getifaddrs;
    g_FreeInterfaces = release != nullptr ? release : &freeifaddrs;
}

int GetLocalIPAddresses(char (&addresses)[kLocalAddressCount][kLocalAddressLength])
{
    memset(addresses, 0, sizeof(addresses));
    ifaddrs* list = nullptr;
    if (g_GetInterfaces(&list) != 0)
    {
        perror(NetworkMessages::kInterfaceAddressesFailed);
        list = nullptr;
    }
    int count = 0;
    for (ifaddrs* entry = list; entry != nullptr && count < kLocalAddressCount; entry = entry->ifa_next)
    {
        if (entry->ifa_addr == nullptr || (entry->ifa_flags & IFF_UP) == 0 || entry->ifa_addr->sa_family != AF_INET)
            continue;
        const sockaddr_in* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        char* slot = addresses[count];
        if (inet_ntop(AF_INET, &address->sin_addr, slot, kLocalAddressLength) == nullptr)
        {
            ConsolePrintf(NetworkMessages::kInetNtopFailedFormat, entry->ifa_name);
            memset(slot, 0, kLocalAddressLength);
            continue;
        }
        // The loopback address is not counted: its entry takes the next address.
        if (strcmp(slot, kLoopbackText) == 0)
        {
            memset(slot, 0, kLocalAddressLength);
            continue;
        }
        ++count;
    }
    if (list != nullptr)
        g_FreeInterfaces(list);
    return count;
}

void GetLocalIP(char (&address)[kLocalAddressLength])
{
    CopyAddressText(kNoAddressText, address);
    const int descriptor = socket(AF_INET, SOCK_DGRAM, 0);
    if (descriptor < 0)
    {
        perror(NetworkMessages::kLocalIPSocketFailed);
        return;
    }
    // Connecting a datagram socket only chooses the route and the local address: nothing is sent.
    sockaddr_in probe;
    memset(&probe, 0, sizeof(probe));
    probe.sin_family = AF_INET;
    probe.sin_port = htons(kRouteProbePort);
    inet_pton(AF_INET, kLocalIPRouteProbeAddress, &probe.sin_addr);
    bool found = false;
    if (connect(descriptor, reinterpret_cast<const sockaddr*>(&probe), sizeof(probe)) != 0)
    {
        perror(NetworkMessages::kLocalIPConnectFailed);
    }
    else
    {
        sockaddr_in local;
        socklen_t length = sizeof(local);
        if (getsockname(descriptor, reinterpret_cast<sockaddr*>(&local), &length) != 0)
        {
            perror(NetworkMessages::kLocalIPGetsocknameFailed);
        }
        else
        {
            SocketAddressToDottedIPv4(local, address);
            found = true;
        }
    }
    close(descriptor);
    if (found)
        return;
    char addresses[kLocalAddressCount][kLocalAddressLength];
    if (GetLocalIPAddresses(addresses) > 0)
        CopyAddressText(addresses[0], address);
}

bool IsPublicIPv4Address(uint32_t address)
{
    const uint32_t host = ntohl(address);
    for (const PrivateRange& range : kPrivateRanges)
    {
        if (host >= range.first && host <= range.last)
            return false;
    }
    return true;
}

bool HavePublicAddress()
{
    char addresses[kLocalAddressCount][kLocalAddressLength];
    const int count = GetLocalIPAddresses(addresses);
    bool isPublic = false;
    for (int i = 0; i < count; ++i)
        isPublic = IsPublicIPv4Address(inet_addr(addresses[i]));
    return isPublic;
}

void SocketAddressToDottedIPv4(const sockaddr_in& address, char (&text)[kLocalAddressLength])
{
    if (inet_ntop(AF_INET, &address.sin_addr, text, kLocalAddressLength) == nullptr)
        CopyAddressText(kNoAddressText, text);
}

const char* ResolveHostName(const char* hostName)
{
    // Overwritten by the next call, as the callers expect.
    static char resolved[kLocalAddressLength];
    if (hostName == nullptr || !RakNetKit::ResolveHostToIPv4(hostName, resolved, sizeof(resolved)))
        return nullptr;
    return resolved;
}

void ResolveServiceAddress(RakNetKit::SystemAddress& address, const char* hostName, const char* message)
{
    if (address.address != 0)
        return;
    const char* text = ResolveHostName(hostName);
    RakNetKit::SystemAddress resolved = address;
    if (text != nullptr && resolved.FromStringAndPort(text, address.port))
    {
        address = resolved;
        return;
    }
    EmitLogMessage(message, 0, "", 0, kLogModeError, 0, 0, 0);
}

uint32_t InternetChecksum(const uint8_t* data, int length)
{
    uint32_t sum = 0;
    int i = 0;
    for (; i + 1 < length; i += 2)
    {
        uint16_t word;
        memcpy(&word, data + i, sizeof(word));
        sum += word;
    }
    if (i < length)
        sum += data[i];
    sum = (sum >> 16) + (sum & 0xFFFFu);
    sum += sum >> 16;
    return ~sum;
}

void BroadcastNetworkMessage(const MessageDescriptor& message, int value)
{
    MessageData data = MessageData::FromInt(value);
    BroadcastMessageToAllGameObjects(message, data);
}

void BroadcastNetworkMessage(const MessageDescriptor& message)
{
    MessageData none;
    BroadcastMessageToAllGameObjects(message, none);
}
