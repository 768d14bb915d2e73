#pragma once
// The texts the legacy networking logs, in one place: tools and tests match them exactly.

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
} // namespace NetworkMessages
