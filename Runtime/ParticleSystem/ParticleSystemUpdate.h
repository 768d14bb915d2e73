#pragma once
// The update step of one system: the frame's time cut into sub-steps, ageing, motion and removal
// of the dead, the module steps after motion and the bounds. It runs in the system's update job or,
// for Simulate, on the main thread; either way it touches only its own system.

#include <cstdint>

class ParticleSystem;
struct ParticleSystemMainState;
struct ParticleSystemState;
struct ParticleStreams;

// Mode bit 0: sub-steps of the fixed time step instead of the scaled frame time.
inline constexpr uint32_t kParticleUpdateFixedStep = 1u;
// Mode bit 1: fast-forward, no module updates or integration.
inline constexpr uint32_t kParticleUpdateFastForward = 2u;

// The time manager's current time; 0 without one.
double ParticleTimeNow();
// The step's time values: the fixed time step and the longest sub-step, from the time manager when
// there is one, else its defaults (0.02 and 0.03).
float ParticleFixedTimestep();
float ParticleMaximumSubStep();

// The job body: dt seconds of frame time in the given mode with a collision budget.
void UpdateSystem(ParticleSystem& system, ParticleStreams& streams, float dt, uint32_t mode, int32_t budget);
// Fast-forward: queues the emission of a sub-step (emitting seconds of it) as one batch, as much
// of it as the particle limit leaves room for.
void QueueEmissionBatch(ParticleSystem& system, ParticleSystemState& state, float emitting, int32_t rateCount,
                        int32_t count);
// Steps while the accepted time lasts; long catch-ups take coarser steps.
void SubStepLoop(ParticleSystem& system, ParticleSystemMainState& mainState, ParticleSystemState& state,
                 ParticleStreams& streams, float step, uint32_t mode);
// Ages, moves and turns the particles from first (a multiple of 4) on, removing the dead; counter,
// when given, drops by one per removal and never below 0.
void Integrate(ParticleSystem& system, ParticleSystemMainState& mainState, ParticleSystemState& state,
               ParticleStreams& streams, uint32_t first, const float step[4], int32_t* counter);
// Removes the dead particles from first (a multiple of 4) on, those whose trail still shows kept.
void RemoveDeadParticles(ParticleSystem& system, ParticleSystemMainState& mainState, ParticleSystemState& state,
                         ParticleStreams& streams, uint32_t first, int32_t* counter);
