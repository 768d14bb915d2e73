#pragma once
// Every text the socket layer prints or logs, in one place: tools and tests match them exactly.

namespace SocketMessages
{
// Log entries (through ReportSocketError or as plain error entries).
constexpr const char kReportFormat[] = "Socket: %s, error: %s(%d)";
constexpr const char kUnableToCreateSocket[] = "unable to create socket";
constexpr const char kFailedToSetBlockingMode[] = "failed to set blocking mode";
constexpr const char kSetReusableAddrFailed[] = "set reusable addr failed";
constexpr const char kFailedToCreateSocket[] = "failed to create socket";
constexpr const char kUnableToSetBlockingMode[] = "unable to set blocking mode";
constexpr const char kConnectFailed[] = "connect failed";
constexpr const char kSocketDoesntExist[] = "Socket doesn't exist";
constexpr const char kWrongIpAddressFormat[] = "Wrong ip address {%s}";
constexpr const char kCannotSwitchToUnblock[] = "Cannot switch socket to unblock mode";
constexpr const char kFailedToShutdownStream[] = "failed to shutdown stream";
constexpr const char kStreamModeFailure[] = "Unable to set blocking mode for socket stream, shutting down socket!";
constexpr const char kAlreadyListening[] = "already listening";
constexpr const char kBindFailed[] = "bind failed";
constexpr const char kListenFailed[] = "listen failed";
constexpr const char kAcceptFailed[] = "accept failed";
constexpr const char kJoinMulticastFailed[] = "unable to join multicast group";
constexpr const char kLeaveMulticastFailed[] = "unable to disband multicast group";
constexpr const char kSetTTLFailed[] = "failed to set TTL";
constexpr const char kSetLoopFailed[] = "failed to set loop mode";
constexpr const char kSetBroadcastFailed[] = "failed to set broadcast mode";

// Console lines.
constexpr const char kCannotSetNonBlockFormat[] = "Error: cannot set socket in non block mode\n";
constexpr const char kGetAddrInfoFormat[] = "getaddrinfo: %s\n";
constexpr const char kCannotSwitchDualMode[] = "Cannot switch socket in dual mode";
constexpr const char kCannotBindSocket[] = "Error: cannot bind socket\n";
constexpr const char kBindFailedInUse[] =
    "Socket: bind failed, error: Only one usage of each socket address (protocol/network address/port) is normally "
    "permitted.\n";
constexpr const char kInvalidAddressFormat[] = "invalid address {%s} or port {%d}\n";
constexpr const char kGetNameInfoFormat[] = "getnameinfo: %s\n";
constexpr const char kUnconvertibleAddress[] = "xxxx:xx";
} // namespace SocketMessages
