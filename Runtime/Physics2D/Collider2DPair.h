#pragma once
// A pair of 2D colliders as the manager's ignored pairs key it (and the contact table will): the
// collider with the smaller instance id comes first, so that (a, b) and (b, a) are one entry. The
// hash mixes the two instance ids, so the table's bucket order does not depend on where the
// colliders happen to sit in memory. Main thread only.

#include <cstdint>

class Collider2D;

struct Collider2DPair
{
    const Collider2D* low;
    const Collider2D* high;

    bool operator==(const Collider2DPair& other) const { return low == other.low && high == other.high; }
};

// The pair ordered by instance id.
Collider2DPair MakeCollider2DPair(const Collider2D& a, const Collider2D& b);
// The keys of free and of erased buckets: no collider sits at either address.
Collider2DPair EmptyCollider2DPair();
Collider2DPair DeletedCollider2DPair();

// The first four steps of the Jenkins 32-bit integer mix over the low id, the high id folded in at
// the second; unsigned 32-bit arithmetic throughout.
uint32_t HashCollider2DPairIDs(int32_t lowID, int32_t highID);

// Reads the two colliders' instance ids; never called on the empty or the deleted key.
struct Collider2DPairHash
{
    uint32_t operator()(const Collider2DPair& pair) const;
};
