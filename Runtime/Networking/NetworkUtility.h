#pragma once
// Small services of the legacy networking: this machine's IPv4 addresses and whether one of them
// is public, the service host names resolved into kit addresses, the Internet checksum, and the
// network messages every active game object hears.
//
// The address functions keep no state and run on the calling thread; ResolveHostName's buffer and
// the messages belong to the main thread.

#include "Platform/RakNetKit/RakNetTypes.h"

#include <cstddef>
#include <cstdint>

struct MessageDescriptor;
struct ifaddrs;
struct sockaddr_in;

constexpr int kLocalAddressCount = 10;
constexpr int kLocalAddressLength = 16;

// The addresses of the interfaces that are up, dotted, in the order the system lists them, without
// 127.0.0.1; at most 10. The count.
int GetLocalIPAddresses(char (&addresses)[kLocalAddressCount][kLocalAddressLength]);
// The address this machine sends from, found by connecting a datagram socket to a fixed public
// address (nothing is sent); the first local address when that fails; "0.0.0.0" without one.
void GetLocalIP(char (&address)[kLocalAddressLength]);
// The address (network order) lies outside the link-local and private ranges and is not 127.0.0.1.
bool IsPublicIPv4Address(uint32_t address);
// The classification of the last local address; false without one.
bool HavePublicAddress();
// inet_ntoa of the address into the buffer.
void SocketAddressToDottedIPv4(const sockaddr_in& address, char (&text)[kLocalAddressLength]);
// The first IPv4 address of the host as dotted text, in a buffer the next call overwrites; null
// when it does not resolve.
const char* ResolveHostName(const char* hostName);
// An address whose IP is 0 takes the host's address; a failure logs the message and leaves it.
void ResolveServiceAddress(RakNetKit::SystemAddress& address, const char* hostName, const char* message);
// RFC 1071: 16-bit words in native order summed into 32 bits, an odd last byte added as it is,
// the carries folded twice, the result complemented.
uint32_t InternetChecksum(const uint8_t* data, int length);

// The message to every active game object, with the int as its parameter, or none.
void BroadcastNetworkMessage(const MessageDescriptor& message, int value);
void BroadcastNetworkMessage(const MessageDescriptor& message);

// Where the interface list comes from: getifaddrs and freeifaddrs unless tests hand in a list of
// their own; null for both restores them.
typedef int (*InterfaceListFunction)(ifaddrs** list);
typedef void (*FreeInterfaceListFunction)(ifaddrs* list);
void SetInterfaceListSource(InterfaceListFunction get, FreeInterfaceListFunction release);

// The public address GetLocalIP routes towards; any routable address serves.
constexpr const char kLocalIPRouteProbeAddress[] = "198.41.0.4";
