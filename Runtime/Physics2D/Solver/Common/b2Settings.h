#pragma once
// What every part of the 2D solver stands on: its fixed constants, the two hooks through which all
// of its heap memory flows, the dump output routine and the process-wide tuning record.
//
// The solver runs on the main thread only and takes no locks; so do these.

#include <cstdint>

// Fixed constants of the solver; none of them comes from the run-time settings.
constexpr float b2_epsilon = 1.1920929e-7f;
constexpr float b2_epsilonSquared = 1.4210855e-14f;
constexpr float b2_maxFloat = 3.4028235e38f;
constexpr float b2_pi = 3.1415927f;
constexpr float b2_twoPi = 6.2831855f;
constexpr float b2_degreesToRadians = 0.017453292f;
constexpr int32_t b2_maxPolygonVertices = 8;
constexpr int32_t b2_maxManifoldPoints = 2;
// The true linear slop, the collision tolerance of the solver. The run-time setting that shapes
// take as their skin radius is `minPenetrationForPenalty`, a different value.
constexpr float b2_linearSlop = 0.005f;
// Two degrees.
constexpr float b2_angularSlop = 0.03490659f;
// The fat margin on every side of a broad-phase box, and the multiplier of a moving box's
// displacement by which its fat box is stretched ahead of it.
constexpr float b2_aabbExtension = 0.1f;
constexpr float b2_aabbMultiplier = 2.0f;

// Every heap block of the solver, directly or through its block and stack allocators. Memory label
// `Physics2D`, alignment 16. Never null: when the engine allocator has no block, the process ends
// through the memory manager's out-of-memory report, as the solver has no way to go on without it.
void* b2Alloc(int32_t size);
void b2Free(void* memory);

// printf-style output to standard output with nothing added (no prefix, no line end); the world and
// joint dumps print only through it.
void b2Log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The run-time tuning values of the solver, read at the moment of use wherever a solver would
// otherwise have a compile-time constant. One record for the whole process; the 2D physics settings
// write it as a whole whenever one of their values is loaded, reset or set. Angles in radians.
struct b2SolverSettings
{
    // Angular speed (radians per second) at or below which a body counts as resting.
    float angularSleepTolerance;
    // Linear speed at or below which a body counts as resting.
    float linearSleepTolerance;
    // Seconds every body of an island must have rested before the island sleeps.
    float timeToSleep;
    // Fraction of the penetration removed per position iteration of a time-of-impact sub-step.
    float baumgarteTimeOfImpactScale;
    // The same fraction for the discrete step.
    float baumgarteScale;
    // Largest rotation (radians) a body may make in one step.
    float maxRotationSpeed;
    // Largest distance a body may travel in one step.
    float maxTranslationSpeed;
    // Largest angular position correction (radians) per iteration.
    float maxAngularCorrection;
    // Largest linear position correction per iteration.
    float maxLinearCorrection;
    // Relative normal approach speed below which restitution is not applied.
    float velocityThreshold;
    // The skin radius polygon, edge, chain and capsule shapes take when they are made.
    float minPenetrationForPenalty;
};

// The values the record holds before any settings object has been applied.
constexpr b2SolverSettings b2_initialSolverSettings = {
    0.03490659f, 0.01f, 0.5f, 0.75f, 0.2f, 157.07964f, 100.0f, 0.13962635f, 0.2f, 1.0f, 0.01f,
};

// The one writer of the record: stores all eleven fields and both companion squares, so that the
// companions always equal the squares of the two speed limits. A field that is not finite (a
// script's NaN passes the settings' clamps) keeps its previous value.
void b2SetSolverSettings(const b2SolverSettings& settings);

// Readers of the record and of its two companions, which live beside it.
class b2SolverSettingsStore
{
public:
    static const b2SolverSettings& Get() { return s_Record; }
    static float GetMaxRotationSpeedSquared() { return s_MaxRotationSpeedSquared; }
    static float GetMaxTranslationSpeedSquared() { return s_MaxTranslationSpeedSquared; }

private:
    friend void b2SetSolverSettings(const b2SolverSettings& settings);
    static b2SolverSettings s_Record;
    static float s_MaxRotationSpeedSquared;
    static float s_MaxTranslationSpeedSquared;
};

inline const b2SolverSettings& b2GetSolverSettings()
{
    return b2SolverSettingsStore::Get();
}
inline float b2GetMaxRotationSpeedSquared()
{
    return b2SolverSettingsStore::GetMaxRotationSpeedSquared();
}
inline float b2GetMaxTranslationSpeedSquared()
{
    return b2SolverSettingsStore::GetMaxTranslationSpeedSquared();
}
// The skin radius of shapes; polygons and chains with a larger radius count as rounded.
inline float b2GetSkinRadius()
{
    return b2SolverSettingsStore::Get().minPenetrationForPenalty;
}
