#pragma once
// The per-step work of a CollisionModule: CollisionModule::Update gathers the step's hits from the
// planes or the world, and CollisionModule::ApplyCollisions answers them (CollisionResponse.cpp).
// Runs in the system's update job; the module's random state advances only here.

#include <cstddef>
#include <cstdint>

struct MinMaxCurve;
struct SimdRandom;

// The three factors of each of hitCount hits, four hits at a time: one random step per curve in
// the order bounce, lifetime loss, dampen, each curve taken at time 0. B receives 1 - bounce,
// L the lifetime loss and D 1 - dampen; each array holds hitCount rounded up to a multiple of 4.
void DrawCollisionFactors(const MinMaxCurve& bounce, const MinMaxCurve& lifetimeLoss, const MinMaxCurve& dampen,
                          SimdRandom& random, size_t hitCount, float* B, float* L, float* D);

// The age a collision kill leaves: the smallest float above 100, so the core sees the particle dead.
inline constexpr float kCollisionKillAge = 100.00001f;
