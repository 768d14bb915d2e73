#pragma once
// Every text the playable graph and the director report, in one place. The wording, the typo in
// "explicitely" included, is what logs and tools match.

namespace DirectorMessages
{
inline constexpr const char kOutputPortMissing[] =
    "attempting to explicitely set an output connection to a non-existing port";
inline constexpr const char kOutputAlreadyConnectedFormat[] =
    "Cannot connect output %d, it is already connected, the tree topology will be invalid. Disconnect it first";
inline constexpr const char kDisconnectInvalidInputFormat[] = "Attempt to disconnect invalid input (%d)";
inline constexpr const char kBindNullPlayable[] = "The playable you are trying to bind is null.";
inline constexpr const char kBindNullPlayer[] = "The player you are trying to bind is null.";
inline constexpr const char kConnectionWouldCycle[] = "Cannot connect playables: the connection would create a cycle";
} // namespace DirectorMessages
