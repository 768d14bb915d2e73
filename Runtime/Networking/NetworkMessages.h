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

// View-id batches and network destruction.
constexpr const char kViewIDBatchRequestFailed[] = "Failed to request view id batch";
constexpr const char kNoViewIDsLeft[] =
    "Failed to allocate view id because no NetworkView's were available to allocate from. You should increase the "
    "minimum client NetworkViewID count.";
constexpr const char kAllocatingViewIDFormat[] = "Allocating view ID %s.\n";
constexpr const char kBatchRequesterUnknown[] = "Failed to send RPC batch to because he is not in the player list!";
constexpr const char kSentBatchFormat[] = "Sent batch %d of size %d to %d\n";
constexpr const char kBatchSendFailed[] = "Failed to send RPC batch to client!";
constexpr const char kBatchReceiveFailed[] = "Failed receiving RPC batch index";
constexpr const char kDestroyingViewFormat[] = "Destroying object with view ID '%s'";
constexpr const char kDestroyViewMissing[] = "Couldn't destroy object because the associate network view was not found";
constexpr const char kDestroyRemotePlayerFormat[] =
    "A client can only destroy his own player objects, %d is a remote player";
constexpr const char kDestroyingPlayerObjectsFormat[] = "Destroying objects belonging to player %d";
constexpr const char kNoPlayerObjectsFormat[] = "No objects for the given player ID were deleted %d";
constexpr const char kNetworkDestroyingFormat[] = "Network destroying view ID '%s'";
constexpr const char kRemoteDestroyMissingFormat[] =
    "Couldn't perform remote Network.Destroy because the network view '%s' could not be located.";
// A client may destroy over the network only what it owns; the server's and other players' views
// stay.
constexpr const char kRemoteDestroyNotOwnerFormat[] =
    "Player %d may not destroy the network view '%s' of player %d; the destruction is refused";

// Network instantiation.
constexpr const char kInstantiateNotConnected[] = "Failed Network.Instantiate because we are not connected.";
constexpr const char kInstantiateNotPrefabKindFormat[] = "The prefab '%s' reference must be a component or game object.";
constexpr const char kInstantiateNotPrefabFormat[] = "The object %s must be a prefab in the project view.";
constexpr const char kInstantiateGroupDisabled[] =
    "Network.Instantiate was ignored since the group of the network view is disabled.";
constexpr const char kInstantiateAssetMissing[] =
    "Network.Instantiate on the receiving client failed because the asset couldn't be found in the project";
constexpr const char kInstantiateNotAPrefab[] = "Network.Instantiate sent component but found asset is not a prefab.";
constexpr const char kInstantiateIndexOutOfBounds[] = "Network.Instantiate component index is out of bounds.";
constexpr const char kInstantiateViewCountMismatch[] =
    "Network.Instantiate received non-matching number of view id's as contained in prefab";
constexpr const char kInstantiateMissingScriptFormat[] =
    "Network instantiated object, %s, has a missing script component attached";
// The instantiation's stream is the sender's: one that ends early, or claims more view ids than it
// holds, creates nothing.
constexpr const char kInstantiateMalformed[] =
    "Network.Instantiate received an instantiation that ends early or claims more view ids than it holds; it is "
    "ignored";

// NAT traversal and the connection tester.
constexpr const char kCannotResolveConnectionTester[] =
    "Cannot resolve connection tester address, you must be connected to the internet before performing this or set "
    "the address to something accessible to you.";
constexpr const char kNATTestStartFailed[] = "Failed to initialize network connection before NAT test.";
constexpr const char kStartingPublicTest[] = "Starting public address connection test.";
constexpr const char kTesterConnectFailed[] = "Failed to connect the connection tester.";
constexpr const char kConnectingToTesterFormat[] = "Connecting to connection tester at %s";
constexpr const char kTesterConnectDuringNATFailed[] = "Failed to connect to connection tester during NAT test.";
constexpr const char kStartingNATTest[] = "Starting NAT connection test.";
constexpr const char kTesterRequestingTestFormat[] = "Connection Tester requesting test on external IP and port %d";
constexpr const char kTesterTimeout[] = "Timeout during connection test";
constexpr const char kAlreadyConnectedToTester[] =
    "Already connected to connection tester, attempting to trigger new test.";
constexpr const char kFailedToConnectToTesterFormat[] = "Failed to connect to connection tester at %s";
constexpr const char kTesterNotAccepting[] = "The connection tester is not accepting new connections, test finished.";
constexpr const char kDisconnectedFromTester[] = "Disconnected from connection tester.";
constexpr const char kLostTesterConnection[] = "Lost connection to connection tester.";
constexpr const char kTesterBanned[] = "The connection tester has banned this connection.";
constexpr const char kTesterInvalidNATType[] = "Connection Tester returned invalid NAT type.";
constexpr const char kTesterInvalidMessageFormat[] = "Received invalid message type %d from connection tester at %s";
constexpr const char kNewFacilitatorConnectFailed[] = "Internal problem connecting to new facilitator address";

// The master server interface.
constexpr const char kCannotResolveMasterServer[] =
    "Cannot resolve master server address, you must be connected to the internet before using it or set the address "
    "to something accessible to you.";
constexpr const char kEmptyGameTypeRegistration[] = "Empty game type given during host registration, aborting";
constexpr const char kEmptyGameNameRegistration[] = "Empty game name given during host registration, aborting";
constexpr const char kRegisterBeforeRunning[] = "It's not possible to register a host until it is running.";
constexpr const char kSentHostRegistrationFormat[] =
    "Sent host registration to master server, registering a %sNAT assisted game as\n \"%s\", %d, %d, %s, \"%s\"";
constexpr const char kRegistrationConnectError[] = "Internal error while attempting to connect to master server\n";
constexpr const char kAttemptingMasterServerFormat[] = "Attempting to connect to master server at %s:%d";
constexpr const char kNoInternalAddress[] = "Could not retrieve internal IP address. Host registration failed.";
constexpr const char kSentNewHostUpdate[] = "Sent new host update to master server";
constexpr const char kSentHostUpdateFormat[] = "Sent host update to master server with identifier %d";
constexpr const char kEmptyGameTypeQuery[] = "Empty game type given in QueryHostList(), aborting query.";
constexpr const char kTooManyPeers[] = "Internal error while connecting to master server. Too many connected peers.";
constexpr const char kQueryConnectError[] = "Internal error while attempting to connect to master server.";
constexpr const char kConnectedToMasterServerFormat[] = "Connected to master server at %s";
constexpr const char kMasterServerConnectFailedFormat[] = "Failed to connect to master server at %s";
constexpr const char kMasterServerAlreadyConnected[] =
    "Already connected to the master server, the server probably hasn't cleaned up because of an abrupt "
    "disconnection.";
constexpr const char kDisconnectedFromMasterServer[] = "Disconnected from master server";
constexpr const char kMasterServerLostReconnecting[] =
    "Lost connection to master server, reconnecting and resending host info";
constexpr const char kMasterServerLost[] = "Connection with master server lost";
constexpr const char kMasterServerBanned[] = "Temporarily banned from the master server";
constexpr const char kUnknownGameType[] = "Unkown game type";
constexpr const char kIncorrectMasterServerPassword[] = "Incorrect master server password";
constexpr const char kReceivedRowIDFormat[] = "Received identifier %u from master server";
constexpr const char kMasterServerTextFormat[] = "Message from master server: %s";
constexpr const char kUnknownMasterServerMessageFormat[] = "Unknown message from master server (%s) %d";
constexpr const char kHostListResponse[] = "Incoming host list query response from master server.";
constexpr const char kMalformedHostList[] = "Received malformed data in the host list from the master server\n";
constexpr const char kMalformedAddressCellFormat[] = "Malformed data inside IP information packet. Size was %f";
constexpr const char kRedirectingHostUpdatesFormat[] = "Redirecting master server host updates to %s";
constexpr const char kChangingFacilitatorFormat[] = "Changing facilitator location to %s";
constexpr const char kRedirectingQueriesFormat[] = "Redirecting master server host list queries to %s";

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
constexpr const char kRPCNotConnected[] = "Can't send RPC function since no connection was started.";
constexpr const char kRPCSendGroupDisabledFormat[] = "RPC %s is ignored since the group of its network view is disabled.";
constexpr const char kRPCTargetNotConnected[] =
    "Can't send RPC function because the target is not connected to the server.";
// "the any" and "to'%s'" are kept: tools match these texts.
constexpr const char kRPCSendMissingFunctionFormat[] =
    "RPC call failed because the function '%s' does not exist in the any script attached to'%s'";
constexpr const char kRPCInvokeMissingFunctionFormat[] =
    "RPC call failed because the function '%s' does not exist in any script attached to'%s'";
constexpr const char kRPCParameterCountFormat[] =
    "Sending RPC '%s' failed because the number of supplied parameters doesn't match the rpc declaration. Expected "
    "%d but got %zd parameters.";
constexpr const char kRPCParameterCountInfoFormat[] =
    "Sending RPC '%s' failed because the number of supplied parameters doesn't match the RPC declaration. Expected "
    "%d but got %zd parameters.";
constexpr const char kRPCParameterNullFormat[] = "Sending RPC failed because '%s' parameter %d was null";
constexpr const char kRPCParameterMismatchFormat[] =
    "Sending RPC failed because '%s' parameter %d didn't match the RPC declaration. Expected '%s' but got '%s'";
constexpr const char kRPCParameterUnsupportedFormat[] = "Sending RPC failed because '%s' parameter %d (%s) is not supported.";
constexpr const char kRPCStringTooLong[] = "Strings sent via RPC calls may not be larger than 4096 UTF8 characters";
constexpr const char kRPCNoAttributeFormat[] =
    "RPC call failed because the function '%s' in '%s' does not have the RPC attribute. You need to add the RPC "
    "attribute in front of the function declaration";
constexpr const char kRPCScriptNotLoadedFormat[] = "RPC call failed because the script couldn't be loaded. The function was '%s'.";
constexpr const char kRPCObservedNotScript[] = "RPC call failed because the observed object is not a script.";
constexpr const char kRPCArgumentsMismatchFormat[] =
    "Failed to invoke arriving RPC method because the parameters didn't match the function declaration. '%s' of '%s'.";
constexpr const char kThreadNotAttached[] = "Thread is not attached to scripting runtime";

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
