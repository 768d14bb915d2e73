#pragma once
// Every text the cluster library prints: the frame synchronisation's steps and time-outs, the
// address parser, the command line and the cluster input manager's refusals. Tools that watch a
// cluster's logs match these texts, so they stay as they are, typos included.

namespace ClusterMessages
{
// "%s ZNET Error code: %d" with one of the step texts below.
inline constexpr char kZnetErrorFormat[] = "%s ZNET Error code: %d";
inline constexpr char kFailedToPublish[] = "Failed to publish.";
inline constexpr char kFailedToSendStart[] = "Failed to send start message.";
inline constexpr char kFailedToSubscribe[] = "Failed to subscribe.";
// The typo is kept: cluster tools match this text.
inline constexpr char kFailedToUnsubscribe[] = "Failed to unsubscibe.";
inline constexpr char kFailedToSendAck[] = "Failed to send ack.";
inline constexpr char kFailedToListenToStart[] = "Failed to listen to start.";
inline constexpr char kFailedToWaitForSubscriber[] = "Failed to wait for subscriber.";
inline constexpr char kFailedToReadAck[] = "Failed to read ack.";
inline constexpr char kFailedToGetSyncData[] = "Failed to get sync data.";

inline constexpr char kInvalidIpFormat[] = "Invalid IP format";
inline constexpr char kInvalidIpOrPort[] = "Invalid IP or Port";
inline constexpr char kMasterOpenFailed[] = "Master : Failed to open socket.";
inline constexpr char kSlaveOpenFailed[] = "Slave : Failed to open socket.";
inline constexpr char kClientDisconnected[] = "Server gets a disconnection signal from client %d.";
inline constexpr char kAckTimeout[] =
    "Server timed out waiting for client's acknowledgement. Waited : %d milliseconds and left : %d clients";
inline constexpr char kSyncDataTimeout[] = "Client timed out waiting for server's data. Waited : %d milliseconds.";

inline constexpr char kArgumentListHeader[] = "Cluster Renderer Log : ARG list\n";
inline constexpr char kClusterReady[] = "ClusterReady";
// Our own text: the command line names a role but leaves out values the role needs.
inline constexpr char kMissingSwitchValues[] = "Cluster : the switch -%s needs at least %d values; no cluster node is made.";

inline constexpr char kInputExistsSerialized[] =
    "Cluster Input : Cannot add input %s. It existed in serialized Cluster Input. Check Project Settings > Cluster Input.\n";
inline constexpr char kInputAddedBefore[] =
    "Cluster Input : Cannot add input %s. It was added before. Use EditInput if you like to edit added input.\n";
inline constexpr char kInputEditSerialized[] =
    "Cluster Input : Cannot Edit input %s. It existed in serialized Cluster Input. Edit at Project Settings > Cluster Input.\n";
inline constexpr char kInputNotFound[] =
    "Cluster Input : Cannot find input %s. Use AddInput if you like to add a new input entry.\n";
} // namespace ClusterMessages
