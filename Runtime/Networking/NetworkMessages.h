#pragma once
// The texts the legacy networking logs, in one place: tools and tests match them exactly, typos
// included ("initalization", "Unkown", "preset", "Could't").

namespace NetworkMessages
{
constexpr const char kSceneIDFormat[] = "SceneID: %u Level Prefix: %u";
constexpr const char kAllocatedIDFormat[] = "AllocatedID: %u";
// A view id outside the compact form's ranges cannot travel; the unassigned id goes in its place
// so that the reader stays in step.
constexpr const char kViewIDOutOfRangeFormat[] =
    "Network view id %s is outside the range the network can carry; the unassigned id is sent instead";
// A view-id batch past 2^29 ids, or whose ids pass 32 bits, cannot be carried by the compact form.
constexpr const char kBatchOutOfRangeFormat[] =
    "View id batch %u of size %u lies beyond the ids the network can carry; it is refused";

// Connections and the player table.
constexpr const char kCannotResolveFacilitator[] =
    "Cannot resolve facilitator address, make sure you are connected to the internet before connecting to a server "
    "with NAT punchthrough enabled";
constexpr const char kCannotResolveProxy[] =
    "Cannot resolve proxy address, make sure you are connected to the internet before connecting to a server.";
constexpr const char kServerStartFailed[] = "Failed to initialize network interface. Is the listen port already in use?";
constexpr const char kRunningAsServer[] = "Running as server. Player ID is 0.";
constexpr const char kFacilitatorConnectFailed[] = "Failed to connect to NAT facilitator\n";
constexpr const char kServerProxyConnectFailedFormat[] = "Failed to connect to proxy server at %s.";
constexpr const char kClientStartFailed[] = "Failed to initialize network connection before connecting.";
constexpr const char kClientProxyConnectFailedFormat[] = "Failed to connect to proxy server at %s\n";
constexpr const char kSentConnectToProxyFormat[] = "Sent connect request to proxy at %s\n";
constexpr const char kConnectFailed[] =
    "Failed to connect. This is caused by an incorrect parameters, internal error or too many existing connections.";
constexpr const char kRunningAsClient[] = "Running as client. No player ID set yet.";
constexpr const char kEmptyHostList[] = "Empty host IP list given in Connect\n";
constexpr const char kFacilitatorConnectToFailedFormat[] = "Failed to connect to NAT facilitator at %s\n";
constexpr const char kSentConnectToFacilitatorFormat[] = "Sent connect request to facilitator at %s\n";
constexpr const char kCloseNotConnected[] = "Couldn't close connection because the player is not connected.";
constexpr const char kSecurityWhileConnected[] = "You may not be connected when initializing security layer.";
constexpr const char kSetReceivingNotConnected[] = "SetReceivingEnabled failed because the player is not connected.";
constexpr const char kSetSendingNotConnected[] = "SetSendingEnabled failed because the player is not connected.";
constexpr const char kEnablingSendingGroupFormat[] = "Enabling sending group %d for player %d";
constexpr const char kDisablingSendingGroupFormat[] = "Disabling sending group %d for player %d";
constexpr const char kPlayerNotFoundForAddressFormat[] =
    "NetworkPlayer instance not found for address %s, probably not connected";
constexpr const char kUnknownDisconnectedClient[] =
    "A client which was not in the connected player list disconnected. ???";
constexpr const char kViewNotFoundFormat[] = "View ID %s not found during lookup. Strange behaviour may occur";

// The per-frame update and the message handler.
constexpr const char kInternalConnectTimedOut[] = "Unable to connect internally to NAT target(s), no response.";
constexpr const char kRPCErrorFormat[] = "%s";
constexpr const char kConnectionAttemptFailedFormat[] =
    "The connection request to %s failed. Are you sure the server can be connected to?";
constexpr const char kAlreadyConnectedFormat[] =
    "Failed to connect to %s because this system is already connected. This can occur when the network connection "
    "is disconnected too quickly for the remote system to receive the disconnect notification, for example when "
    "using Network.Disconnect(0).";
constexpr const char kNewConnectionFormat[] = "New connection established (%s)";
constexpr const char kIncomingButNotServer[] = "New incoming connection but not a server.";
constexpr const char kNoFreeIncomingConnections[] = "The system we attempted to connect to is not accepting new connections.";
constexpr const char kPublicKeyMismatch[] =
    "We preset an RSA public key which does not match what the system we connected to is using.";
constexpr const char kConnectionBanned[] = "We are banned from the system we attempted to connect to.";
constexpr const char kProxyInvalidPassword[] =
    "The proxy server is using a password and has refused our connection because we did not set it correctly.";
constexpr const char kInvalidPassword[] =
    "The remote system is using a password and has refused our connection because we did not set the correct password.";
constexpr const char kModifiedPacket[] = "A packet has been tampered with in transit.";
constexpr const char kReceivedPongFormat[] = "Received pong from %s";
constexpr const char kNATTargetNotConnectedFormat[] = "NAT target %s not connected to NAT facilitator %s\n";
constexpr const char kNATConnectionLostFormat[] = "Connection to target %s lost\n";
constexpr const char kNATInitiatingFailedFormat[] = "Initiating NAT punchthrough attempt to target %s failed\n";
constexpr const char kNATReceivingFailedFormat[] = "Receiving NAT punchthrough attempt from target %s failed\n";
constexpr const char kNATPunchthroughSucceededFormat[] = "Successfully performed NAT punchthrough to %s\n";
constexpr const char kNATPunchthroughAcceptedFormat[] = "Successfully accepted NAT punchthrough connection from %s\n";
constexpr const char kProxyVersionFormat[] = "Proxy version %d";
constexpr const char kRelayInitializedFormat[] =
    "Successfully initialized relay service from proxy server. Using port %u.";
constexpr const char kRelayInitializationFailed[] =
    "Failed to initialize relay service from proxy server. No available ports reported.";
constexpr const char kUnhandledMessageFormat[] = "Unhandled message %d from %s";
constexpr const char kConnectedToFacilitatorFormat[] = "Connected to facilitator at %s\n";
constexpr const char kDoingNATPunchthroughFormat[] = "Doing NAT punch through to %s using %s\n";
constexpr const char kSendingInitToProxyServerFormat[] = "Sending init req. to proxy server at %s";
constexpr const char kServerInitToProxyFailed[] = "Failed to send server init to proxy server.";
constexpr const char kProxyNotEnabled[] = "Connected to proxy server but proxy support not enabled.";
constexpr const char kSendingInitThroughProxyFormat[] = "Sending init req. to %s, relayed through proxy";
constexpr const char kClientInitFailed[] = "Failed to send client init to server.";
constexpr const char kConnectedToFormat[] = "Connected to %s\n";
constexpr const char kReconnectingToFacilitator[] = "Connection lost to NAT facilitator, reconnecting.\n";
constexpr const char kFacilitatorReconnectFailedFormat[] = "Failed to reconnect to NAT facilitator at %s\n";
constexpr const char kLostProxyConnectionFormat[] = "Lost connection to proxy server at %s";
constexpr const char kClientDisconnectedFormat[] =
    "A client has disconnected from this server. Player ID %d, IP %s";
constexpr const char kServerDisconnected[] =
    "The server has disconnected from the client. Most likely the server has shut down.";
constexpr const char kRelayedStateUpdateFormat[] = "State update from client %s, through proxy";
constexpr const char kProxyRPCErrorFormat[] = "Error receiving proxy RPC: %s";
constexpr const char kProxiedClientDisconnectedFormat[] =
    "A proxied client has disconnected from this server. Player ID %d, IP %s";
constexpr const char kUnhandledRelayedMessageFormat[] = "Unhandled relayed message %d from %s";
constexpr const char kMissingStateViewFormat[] =
    "Received state update for view id' %s' but the NetworkView doesn't exist";
constexpr const char kOwnStateReceived[] =
    "State update for an object this players owns has been received. Packet was ignored.";
constexpr const char kStateFromNonServerFormat[] =
    "State update was received from someone else than the server. Packet was ignored. Sender was %s";
constexpr const char kStateChannelDisabledFormat[] =
    "Received state update for view '%s' and ignored it because the channel %d is disabled.\n";
constexpr const char kProtocolVersionFormat[] = "Network protocol version %d connected";
constexpr const char kRegisteringProxiedClientFormat[] = "Registering new proxied client %s";
constexpr const char kAllocatedBatchesFormat[] = "Allocated %d batches of size %d for player %d";
constexpr const char kSentInitializationFormat[] = "Sent initalization to player %d";
constexpr const char kInitializationSendFailed[] = "Failed to send initialization message to new client";
constexpr const char kSetPlayerIDFormat[] = "Set player ID to %d\n";
// A server that answers with view-id batches of size 0 would make every later batch arithmetic
// divide by zero: the connection is dropped instead.
constexpr const char kZeroBatchSizeFormat[] =
    "The server at %s sent view id batches of size 0; the connection is closed";

// Remote procedure calls.
constexpr const char kPerformingProxiedRPCFormat[] = "Performing proxied RPC '%s' to server %s";
constexpr const char kProxiedRPCToProxyFailedFormat[] = "Couldn't send proxied RPC function '%s' to proxy server\n";
constexpr const char kRPCToServerFailedFormat[] = "Couldn't send RPC function '%s' to server\n";
constexpr const char kSentRPCToAllFormat[] = "Sent RPC call '%s' to all connected clients\n";
constexpr const char kRPCThroughProxyFailedFormat[] = "Couldn't send RPC function '%s' through proxy\n";
constexpr const char kRPCFailedFormat[] = "Couldn't send RPC function '%s'\n";
constexpr const char kClientTargetRPCFormat[] = "Client sending specific target RPC '%s' to %s";
constexpr const char kServerTargetRPCFormat[] = "Server sending specific target RPC '%s' to %s";
constexpr const char kRelayRPCFormat[] = "Relay RPC - name: %s - mode %d - sender %s";
constexpr const char kRelayTargetNotConnectedFormat[] = "Couldn't relay RPC call '%s' because the player %d is not connected";
constexpr const char kProxiedRelayTargetRPCFormat[] = "Server sending proxied relay specific target RPC '%s' to %s";
constexpr const char kRelayRPCFailedFormat[] = "Couldn't relay RPC call '%s'";
constexpr const char kAddedRPCToBufferFormat[] = "Added RPC '%s' to buffer.";
constexpr const char kBufferedRPCToProxiedClientFailed[] = "Couldn't send buffered RPCs to proxied client";
constexpr const char kBufferedRPCToClientFailed[] = "Couldn't send buffered RPCs to client";
constexpr const char kSentRemoveRPCs[] = "Sent remove RPCs player command to server";
constexpr const char kRemoveRPCsSendFailed[] = "Failed to send remove RPCs command to network";
constexpr const char kRPCRemovedFormat[] = "RPC %s with %s, player ID %d and group %d, removed from RPC buffer.";
constexpr const char kRPCsRemovedCountFormat[] = "%d RPC function were removed with RemoveRPC";
constexpr const char kReceivedRPCFormat[] = "Received RPC '%s'- mode %d - sender %s";
constexpr const char kRelayingRPCToPlayerFormat[] = "Relaying RPC '%s' to player %d";
constexpr const char kRPCViewMissingFormat[] = "Could't invoke RPC function '%s' because the networkView '%s' doesn't exist";
constexpr const char kRPCGroupDisabledFormat[] = "RPC %s is ignored since the group of the network view is disabled.";

// Network views.
constexpr const char kAssigningViewIDFormat[] = "Assigning a view ID: old view ID '%s', new view ID '%s'\n";
constexpr const char kGroupOutOfRange[] = "Groups must be between 0 and 31.";
constexpr const char kScopePlayerNotFoundFormat[] = "Player index %d not found when setting scope in network view %s";
constexpr const char kScopeChangedFormat[] = "Scope index %d is now %s scope for %s";
constexpr const char kNewScopeFormat[] = "New scope index %d is now %s scope for %s";
constexpr const char kInitialStateSentFormat[] = "Initial state being sent to index %d";

// State synchronisation.
constexpr const char kUnsupportedObservedFormat[] =
    "Network View synchronization of  %s is not supported. Pack the state manually from a script.";
constexpr const char kSendingStateUpdateFormat[] = "Sending generic state update, broadcast %s, view ID '%s'\n";
constexpr const char kSendingInitialStateFormat[] = "Sending generic initial state update, broadcast %s, view ID '%s'\n";
constexpr const char kStateSendFailed[] = "Failed to send state update";
constexpr const char kRelayedStateSendFailed[] = "Failed to send relayed state update";
constexpr const char kInitialSendFailed[] = "Failed to send initial update";
constexpr const char kRelayedInitialSendFailed[] = "Failed to send relayed initial update";
constexpr const char kStateRelayFormat[] = "Sending state update relay message through proxy, destination is %s";
constexpr const char kInitialStateRelayFormat[] = "Sending initial state relay message through proxy, destination is %s";
constexpr const char kNoInitialStateFormat[] =
    "Received state update for view ID %s but no initial state has ever been sent. Ignoring message.\n";
constexpr const char kObservedNotSupported[] =
    "Network View synchronization error. Received packet but the observed class is not supported as a synchronization "
    "type";
constexpr const char kObservedMissing[] =
    "Receiving state for an object whose network view exists but the observed object no longer exists";
constexpr const char kReceivedStateFormat[] = "Received state update for view ID %s\n";

// Local addresses and pings.
constexpr const char kInterfaceAddressesFailed[] = "Error getting interface addresses";
constexpr const char kInetNtopFailedFormat[] = "%s: inet_ntop failed!\n";
constexpr const char kLocalIPSocketFailed[] = "GetLocalIP: Error setting socket";
constexpr const char kLocalIPConnectFailed[] = "GetLocalIP: Error during connect";
constexpr const char kLocalIPGetsocknameFailed[] = "GetLocalIP: Error using getsockname";
constexpr const char kPipeFailedFormat[] = "Error creating pipe! (%s, %i)";
constexpr const char kNonBlockingPipeFailedFormat[] = "Unable to set non-blocking pipe! (%s, %i)";
constexpr const char kForkFailedFormat[] = "Error forking process! (%s, %i)";
constexpr const char kSpawnFailedFormat[] = "Error spawning child process '%s'! (%s, %i)";
constexpr const char kPingParseFailedFormat[] = "Error parsing ping output!\n%s";
// An address that starts with '-' would reach the ping program as one of its options.
constexpr const char kPingAddressRefusedFormat[] = "Ping address '%s' starts with '-' and is refused";
} // namespace NetworkMessages
