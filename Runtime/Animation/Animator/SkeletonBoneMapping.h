#pragma once
// Which avatar skeleton node each bone of a skinned mesh is, found by the bones' path hashes: the
// mapping a skinned mesh renderer asks for when the Animator it follows has stripped its transform
// hierarchy. Main thread.

#include <cstdint>

class Avatar;
struct Skeleton;

// outIndices[i] = the first node of skeleton whose identifier is boneHashes[i], as 16 bits, up to
// and including the first bone that has none (stored as 0xFFFF; the entries after it are left as
// they are). That bone logs one error naming the avatar ("NULL" when it is gone, with no context
// object then) and the answer is false; a count of 0 writes nothing and answers true.
bool MapBoneHashesToSkeleton(const Skeleton& skeleton, const uint32_t* boneHashes, int32_t count,
                             uint16_t* outIndices, const Avatar* avatar);
