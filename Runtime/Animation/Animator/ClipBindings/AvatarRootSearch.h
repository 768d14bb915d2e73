#pragma once
// Where an avatar's skeleton sits in an Animator's hierarchy: path hashes of transforms (the
// names below a root joined by "/", the root's own name left out, hashed with CRC-32), the match
// counts of a candidate root against the skeleton, and the search for the best candidate. With the
// transform hierarchy present a candidate scores the skeleton nodes it reaches by path; once the
// hierarchy is stripped only the names of the root's direct children are left to compare. Main
// thread (the hierarchy is read without locks).

#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>
#include <string_view>

class Transform;
struct Skeleton;

// The register before any name; a path ends with Crc32Finish (~register), so the empty path gives 0.
constexpr uint32_t kPathHashStart = 0xFFFFFFFFu;
// The register after appending one name: a "/" first unless the register is still at its start.
uint32_t AppendPathHash(uint32_t pathRegister, std::string_view name);

// Appends transform, then each child's hierarchy in child order.
void CollectHierarchyPreOrder(Transform& transform, dynamic_array<Transform*>& out);
// The first direct child, searched cyclically from startIndex, whose path (parent's register
// extended by the child's name) hashes to targetHash; its register goes to childRegister. Null when
// none matches.
Transform* FindChildByPathHash(Transform& transform, uint32_t parentRegister, uint32_t targetHash,
                               uint32_t& childRegister, int32_t startIndex);
// The skeleton nodes below parentNode that transform's descendants reach by path, counted through
// every level.
int32_t CountSkeletonPathMatches(Transform& transform, const Skeleton& skeleton, uint32_t parentNode,
                                 uint32_t pathRegister);
// For each direct child and each node, one when the node's name hash is the child's.
int32_t CountSkeletonNameMatches(Transform& transform, const Skeleton& skeleton, const uint32_t* nameIds);
// The transform of root's hierarchy (root included) that scores most, the earliest in pre-order on
// ties; the search ends once no later candidate can score more. Null when nothing matches.
Transform* FindAvatarRoot(const Skeleton& skeleton, const uint32_t* nameIds, Transform& root,
                          bool hasTransformHierarchy);
