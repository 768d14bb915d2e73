#pragma once
// Every text the ZNET transport prints or logs, in one place: tools, tests and players' log readers
// match them exactly, so the wording (its typos and its braces around arguments) is kept as it is.
//
// Console lines (ConsolePrintf) carry the "Log: ", "Warning: " or "Error: " prefix themselves; the
// other texts are log entries (EmitLogMessage) whose type each block names.

namespace TransportMessages
{
// --- Console lines of the protocol engine: per-packet and per-connection events.
constexpr const char kWrongQosType[] = "Error: wrong qos type: {%d} Unreliable will use instead";
constexpr const char kPacketShorterThanHeader[] =
    "Warning: Received packet has size less than Packet header, possible hack attack\n";
constexpr const char kWrongConnectionIdInUserPacket[] = "Warning: wrong connectionId in received user packet\n";
constexpr const char kSystemPacketTooShort[] =
    "Warning: received system packet has size less than system message header, possible hack attack\n";
constexpr const char kMalformedRelayConnectionPacket[] = "Log: malformed connection packet from relay come in\n";
constexpr const char kMalformedRelayDisconnectionPacket[] = "Log: malformed disconnection packet from relay come in\n";
constexpr const char kSystemPacketWrongConnectionId[] = "Warning: received system packet has wrong connection id\n";
constexpr const char kMalformedPing[] = "Warning: malformed ping received\n";
constexpr const char kUnknownSystemRequest[] = "Warning: received unknown type of system request\n";
constexpr const char kSystemPacketWrongSession[] = "Warning: received system packet belongs to wrong session\n";
constexpr const char kUserPacketWrongSession[] = "Warning: received user packet belongs to wrong session\n";
constexpr const char kPacketAlreadyReceived[] = "Warning: Packet has been already received, connection {%d}\n";
constexpr const char kPacketNotWellFormedWillClose[] =
    "Warning: received not well-formed packet, connection {%d} will be closed\n";
constexpr const char kAcksTooShort[] =
    "Warning: received packet too short to hold regular acks, connection {%d} will be closed\n";
constexpr const char kAckOutOfWindow[] =
    "Warning: Incoming message has out of window acknowledged id; connection {%d} ack Id {%d} out Id {%d}\n";
constexpr const char kMessageForMissingChannel[] =
    "Warning: Received packet contains message for non-existing channel. Possible hack attack, connection will be "
    "closed. Connection {%d}, channel {%d}\n";
constexpr const char kMessageNotWellFormed[] =
    "Warning: this packet is not well formed. Possible hack attack, connection will be closed. Connection {%d}\n";
constexpr const char kPacketNotWellFormed[] =
    "Warning: not well formed packet received; connection. Possible hack attack, connection will be closed. "
    "Connection {%d}\n";
constexpr const char kReliableTooFarAhead[] =
    "Warning: receive reliable message younger than window size last was {%d} incoming is {%d}\n";
constexpr const char kOldMessagesNotAcknowledged[] = "Warning: not all old messages was acknowledged\n";
constexpr const char kReliableTooOld[] = "Warning: receive reliable message older then window size\n";
constexpr const char kNoFreeSlotForIncoming[] = "Warning: no free slot for incoming connection\n";
// At most once a second: offers made since the last line less those taken up, and the answers to a
// slot on offer that proved no offer.
constexpr const char kUnansweredConnectOffers[] =
    "Log: %u connection requests were offered a slot and did not take it up, %u answers proved no offer\n";
// Once a second, for each line a stranger's datagrams can cause at will (those of the protocol
// engine's ledger, kept in `StrangerLines.h`): how many more of the line the second held back. The
// line follows, with its own prefix; a log entry's count is a log entry of the same mode.
constexpr const char kLinesHeldBack[] = "Log: %u more times in the last second: %s";
constexpr const char kEntriesHeldBack[] = "%u more times in the last second: %s";
constexpr const char kInsufficientReceiveBuffers[] = "Error: insufficient buffers number for received messages\n";
constexpr const char kCannotAllocatePacket[] = "Error: Cannot allocate new packet for sending\n";
constexpr const char kNoFreeMessagesForResend[] = "Error: no free messages for send packet\n";
constexpr const char kSendFailed[] = "Error: sent failed\n";
constexpr const char kCannotConnectAfterAttempts[] = "Log: cannot connect after %d attempt address {%s}\n";
constexpr const char kDisconnectedByTimeout[] = "Log: connection {%d} has been disconnected by timeout; address {%s}\n";
constexpr const char kDisconnectNotInProperState[] =
    "Log: call disconnect for connection which not in proper state; connection {%d}, state {%d}\n";
constexpr const char kPeerWithoutFreeResources[] = "Log: Connected peer has not got free resources\n";
constexpr const char kLibraryVersionMismatch[] = "Log: Library version mismatch\n";
constexpr const char kChannelConfigurationMismatch[] = "Log: Channel configuration mismatch\n";
constexpr const char kHackAttackInDisconnect[] = "Error: Hack attack in disconnect packet\n";

// --- Console lines of the relay handling.
constexpr const char kCannotConnectToRelay[] = "Log: cannot connect to relay server after %d attempt to address {%s}\n";
constexpr const char kRelayReplyOutOfRange[] =
    "Log: malformed connection packet from relay come in, connection id is not in the allowed range\n";
constexpr const char kRelayConnectionFailed[] =
    "Error: relay connection request for connection {%d} failed with error code {%d}\n";
constexpr const char kRelayReplyWrongState[] =
    "Error: receive relay packet for connection {%d} which in the wrong state {%d}\n";
constexpr const char kHostRelayRequestFailed[] = "Error: host connection request failed with error code {%d}\n";
constexpr const char kHostRelayNodeIdMismatch[] = "Error: host connection request failed host nodeid assignment\n";
constexpr const char kHostAlreadyDisconnected[] = "Log: host has been already disconnected\n";
constexpr const char kRelayNetworkMismatch[] =
    "Log: disconnection packet for network {%llX} doesn't match host network {%llX}\n";

// --- Log entries of the configuration records (errors).
constexpr const char kPacketSizeTooSmall[] = "Packet size {%d} is too small, min MTU {%d}";
constexpr const char kChannelLimitExceeded[] = "exceeded channel limit, maximum allowed channels is 255";
constexpr const char kChannelOutOfRange[] = "Channel num out of range max channel {%zu} requested channel {%d}";
constexpr const char kSpecialConfigLimitExceeded[] = "exceeded special config limit, maximum allowed channels is 65535";
constexpr const char kMinUpdateTimeoutZero[] = "MinUpdateTimeout should be >0. Default value 10ms will be used instead.";

// --- Log entries of the timer wheel, the worker and the slot claims (errors).
constexpr const char kPingAlreadyListed[] = "AddPing: Connection {%d} has already in the list";
constexpr const char kConnectionAlreadyListed[] = "AddConnection: Connection {%d} has already in the list";
constexpr const char kEventAlreadyListed[] = "Event has already in the list";
constexpr const char kPingTimeoutTooBig[] = "Requested timeout for ping is to big: {%d}";
constexpr const char kConnectTimeoutTooBig[] = "Requested timeout for connecting request is to big: {%d}";
constexpr const char kResendTimeoutTooBig[] = "Requested timeout for RTO timer is too big: {%d}";
constexpr const char kHostInWrongState[] = "Host is in the wrong state %d";
constexpr const char kPollReactorOnly[] = "This function should be called with kPollReactor model only";
constexpr const char kSpecialIdTooLarge[] = "connection Id {%d} greater then registered amount of connection exceptions";
// The leading space is part of the text.
constexpr const char kConnectionAlreadyInUse[] = " Connection {%d} has been already in use";

// --- Log entries of the protocol engine and the host.
constexpr const char kCannotConnectToRelayHost[] = "Cannot connect to relay server after {%d} attempt"; // warning
constexpr const char kCannotOpenSocket[] =
    "Cannot open socket on ip {%s} and port {%d}; check please your network, most probably port has been already "
    "occupied";
constexpr const char kWrongBroadcastCredentials[] = "incoming broadcast packet has wrong credentials"; // warning
constexpr const char kMaxConnectionsZero[] = "Internal error: Max connections == 0";                // error
// A host's connection ids are 16 bits: a topology of no connection, or more than 65534, is refused.
constexpr const char kConnectionCountOutOfRange[] = "Number of connections should be > 0 and < 65535"; // error
constexpr const char kWrongAddressEmpty[] = "Wrong ip address {} or port {%d}";                    // error
constexpr const char kWrongAddress[] = "Wrong ip address {%s} or port {%d}";                       // error
constexpr const char kNoFreeConnection[] = "No free connection";                                    // warning
constexpr const char kInvalidSockaddr[] = "Invalid sockaddr object";                                // error
constexpr const char kDataBufferNotInitialized[] = "Data buffer is not initialized";                // error
constexpr const char kWrongChannelId[] = "Wrong channelId {%d} for connectionId {%d}";              // error
constexpr const char kMulticastNotFinished[] = "Broadcast or group sending have not finished yet";  // error
constexpr const char kNotFragmentedChannel[] =
    "Channel {%d} for connection {%d} does not support fragmented messages; MTU: {%d}, message length: {%d}, max "
    "length {%d} "; // warning, trailing space kept
constexpr const char kNoMemoryForMessage[] = "No memory to allocate message with len {%d} ";              // error
constexpr const char kNoFreeOutgoingEvents[] = "No free outgoing events for connectionId {%d}, channelId {%d}"; // log
constexpr const char kNoMemoryForLongMessage[] = "no free memory for long message";                          // warning
constexpr const char kReceiveErrorNotClear[] = "Before call Receive function, error should be set to OK";    // warning
constexpr const char kPreviousMulticastNotFinished[] = "Previous multicast sending has not finished yet";    // error
// A fragment size that leaves no fragment room in the connection's packets (or none at all) cannot
// carry a message: refused before anything is split (error).
constexpr const char kFragmentSizeUnusable[] =
    "Fragment size {%d} of connection {%d} does not fit a fragment into a packet of {%d} bytes";

// --- Log entries of multicast sending.
constexpr const char kChannelNotExist[] = "Channel not exist"; // error
constexpr const char kMulticastTooLong[] =
    "Multicast message is too long, maximum message length should be less then {%d}"; // error
constexpr const char kMulticastOnlyDefault[] =
    "Only default connection can be used for multicast or broadcast sending";        // warning
constexpr const char kConnectionIdTooLarge[] = "Connection Id is too large";          // warning
constexpr const char kNoMulticastInitialized[] = "No multicast/brodacst messages were initialized"; // error
constexpr const char kNoMulticastInvoked[] = "No Multicast operation was invoked";                   // error

// --- Log entries of broadcast discovery.
constexpr const char kNoDiscoveryMessage[] = "No diecovery message received"; // error
constexpr const char kBroadcastParameters[] =
    "check parameters, all parameters should be > 0 and broadcastPort < 0xFFFF, key, version, subversion < "
    "0xFFFFFFFF"; // error
constexpr const char kNoBroadcastAddresses[] = "By some reason host doesn't have broadcast addreses"; // error
constexpr const char kBroadcastTooLong[] = "Broadcast message is too long to be sent";               // error
constexpr const char kCannotOpenBroadcastSocket[] = "Cannot open broadcasting socket";              // error
constexpr const char kCannotSetBroadcastOption[] = "Cannot set broadcast option for socket";        // error
constexpr const char kBroadcastAlreadyRunning[] =
    "Broadcast discovery has been already running. Stop discovery first before repeat this call"; // error
constexpr const char kBroadcastSocketMissing[] = "Broadcasting socket doesn't exist";             // error

// --- Log entries of the host's own registration at a relay server.
constexpr const char kNetworkHostExists[] = "Network host has been already existed state={%d}"; // warning
constexpr const char kHostWrongStateBraced[] = "Host in the wrong state {%d}";                   // warning

// --- Log entries of the library's host table and its forwarded operations.
constexpr const char kLibraryNotInitialized[] =
    "Before using the library you should call Init() and do not forget to call Shutdown() afterwards";
constexpr const char kWebSocketHostMissing[] = "web socket host doesn't exist";                         // error
constexpr const char kNotSupportedForWebSockets[] =
    "the function called has not been supported for web sockets communication";                          // error
constexpr const char kHostIdOutOfBound[] = "host id out of bound id {%d} max id should be greater 0 and less than {%d}";
constexpr const char kHostAlreadyDeleted[] = "host id {%d} has been already deleted";                   // error
constexpr const char kRemoveHostNoHost[] = "host id out of bound id {%d} no host exists";               // error
constexpr const char kRemoveHostOutOfBound[] = "host id out of bound id {%d} max id {%d}";              // error
constexpr const char kHostInRemovedQueue[] =
    "host id {%d} has been already in removed queue, wait for notification please";                      // warning
constexpr const char kMaximumHosts[] = "maximum hosts cannot exceed {%d}";                              // error
constexpr const char kSimulationNotAllowed[] =
    "network simulation allowed only for editor or developer build or in debug mode only";               // error
constexpr const char kMaxMessageSize[] = "Max message size cannot be greater than %d";                   // error
constexpr const char kZeroLengthMessage[] = "Cannot send message of 0 bytes length";                     // error
constexpr const char kCannotInitializeWebSocketServer[] = "Cannot initialize web socket server";      // error

// --- Log entries of the web socket host.
constexpr const char kLibwebsocketInitFailed[] = "libwebsocket init failed"; // console
constexpr const char kWebSocketSendTooLong[] =
    "Message too long; The max message length shoule be <= {%d} bytes"; // error
constexpr const char kWebSocketReceiveTooLong[] =
    "Received web socket message is too long to be handled. Max message length should be <= {%d}"; // error
constexpr const char kNoFreeIncomingEvents[] = "No free events for incoming message";      // error
constexpr const char kNoFreeDisconnectEvents[] = "No free events for disconnection events"; // error
constexpr const char kWebSocketHostExists[] = "web socket server has been already existed"; // error
constexpr const char kHostDoesNotExist[] = "Host doesn't exist";                                         // error
constexpr const char kDefaultPacketSizeTooBig[] =
    "Topology default config PacketSize {%d} is greater than global config MaxPacketSize {%d} and will be "
    "decreased to {%d}"; // warning
constexpr const char kSpecialPacketSizeTooBig[] =
    "Topology exception config {%d} PacketSize {%d} is greater than global config MaxPacketSize {%d} and will be "
    "decreased to {%d}"; // warning

// --- The managed networking layer's per-frame entry point.
constexpr const char kNetworkingAssembly[] = "ZanthEngine.Networking.dll";
constexpr const char kNetworkingNamespace[] = "ZanthEngine.Networking";
constexpr const char kNetworkIdentityClass[] = "NetworkIdentity";
constexpr const char kStaticUpdateMethod[] = "ZNetStaticUpdate";

// --- Names of the pools (memory statistics).
constexpr const char kReceivedMessagesBus[] = "ReceivedMessagesBus";
constexpr const char kSentMessagesBus[] = "SentMessagesBus";
constexpr const char kSentPacketBus[] = "SentPacketBus";
constexpr const char kReceivedEventBus[] = "ReceivedEventBus";
constexpr const char kSentEventBus[] = "SentEventBus";

constexpr const char kWorkerThreadName[] = "ZNET";
} // namespace TransportMessages
