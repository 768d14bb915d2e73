#pragma once
// How pairs of colliders are filtered: the filter shader the kit calls for every new shape pair,
// the layer collision matrix it reads, and the collider identities that filter word 1 carries.
//
// Filter data of a collider's shape: word 0 the layer (bits 0..7) and extra pair flags (bits 8 and
// up), word 1 the collider's identity, word 2 the collision-detection bits (bit 4: never collide),
// word 3 unused.
//
// An identity is a 32-bit handle into the collider slot table (0 = none), never an address, so the
// shader maps it back without locks while a step runs: the table and the matrix change only on the
// main thread, and never while a step runs.

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class Collider;

enum
{
    kPhysicsLayerCount = 32,
    // Word 2 bit that keeps a shape out of every pair.
    kFilterNeverCollide = 1 << 4,
    // Pair flags of a trigger pair (touch found, touch lost, discrete contact) and of a solid pair
    // (solve, discrete contact), and what continuous detection adds (solve, CCD contact).
    kTriggerPairFlags = 0x414,
    kSolidPairFlags = 0x401,
    kContinuousPairFlags = 0x801,
};

// The kit's filter shader. Reads the matrix and the identities; allocates nothing unless it reports
// a layer above 31 (once per layer value, as the shader runs on job workers).
uint16_t PhysicsFilterShader(uint32_t attributes0, PhysicsKit::KitFilterData filterData0, uint32_t attributes1,
                             PhysicsKit::KitFilterData filterData1, uint16_t& pairFlags, const void* constantBlock,
                             uint32_t constantBlockSize);

// The 32 rows the shader reads (row i bit j set: layers i and j collide); the manager points it at
// its own matrix. Null: every layer pair collides.
void SetPhysicsLayerCollisionRows(const uint32_t* rows);
const uint32_t* GetPhysicsLayerCollisionRows();

// The collider slot table. A collider takes an identity when it is made and gives it back when it
// goes; the identity's ignore list goes with it, and so does every other list's entry for it.
uint32_t AllocateColliderIdentity(Collider* collider);
void ReleaseColliderIdentity(uint32_t identity);
// Null for 0, a freed identity or one past the table.
Collider* GetColliderFromIdentity(uint32_t identity);
// The collider named by word 1 of filter data; word 3 is not read.
Collider* GetColliderFromFilterIdentity(uint32_t word1, uint32_t word3);
// Whether the first identity's collider ignores the second's (its own list only).
bool IsIgnoringIdentity(uint32_t identity, uint32_t other);
// Adds or removes other in identity's list; false for identities that name no collider.
bool SetIgnoringIdentity(uint32_t identity, uint32_t other, bool ignore);
// Empties the identity's own list and hands back what it held.
dynamic_array<uint32_t> TakeIgnoredIdentities(uint32_t identity);
// Frees the table (the module's clean-up); identities handed out before are void.
void DestroyColliderIdentities();
