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
inline constexpr const char kPlayableNeverCreated[] =
    "This playable is invalid. To create a valid playable, please use the Create method for your playable type";
inline constexpr const char kPlayableNull[] =
    "This playable is null. Call IsValid() on playables to verify that they are valid before calling methods on them.";
inline constexpr const char kPlayableDeleted[] = "This playable is invalid. It may have been deleted.";
inline constexpr const char kArgumentPlayableNeverCreated[] =
    "The playable passed as an argument is invalid. To create a valid playable, please use the appropriate Create method";
inline constexpr const char kArgumentPlayableNull[] =
    "The playable passed as an argument is null. Call IsValid() on playables to verify that they are valid before you use "
    "them.";
inline constexpr const char kArgumentPlayableDeleted[] = "The playable passed as an argument is invalid. It may have been deleted.";
// The script bindings' refusals of a capability a playable withholds, logged without raising.
inline constexpr const char kCannotChangeInputs[] = "Cannot change inputs on playables where canChangeInputs is false.";
inline constexpr const char kCannotSetWeights[] = "Cannot change weights on playables where canSetWeights is false.";
inline constexpr const char kCannotDestroy[] = "Cannot destroy playables where canDestroy is false.";
inline constexpr const char kInvalidPlayableCast[] = "Invalid cast between unrelated Playable types";
inline constexpr const char kPlayInvalidPlayable[] = "the Playable you are attempting to play is invalid";
} // namespace DirectorMessages
