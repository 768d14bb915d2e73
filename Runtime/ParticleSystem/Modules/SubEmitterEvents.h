#pragma once
// The events a parent's particles queue for its sub-emitters inside the system's update job: birth
// events from the sub-emitter module's birth pass, collision events from the collision module's
// response, death events from the particles' removal. They go into the state's event buffer; the
// parent's main-thread finish emits them into the sub-emitters (ParticleSystemSubEmitters.cpp).
// Worker or main thread, on the parent's state only.

#include <cstdint>

struct EmissionState;
struct ParticleStreams;
struct ParticleSystemMainState;
struct ParticleSystemState;
struct SubEmitterTemplate;

// The event(s) particle asks of sub-emitter j of the type's list (0 birth, 1 collision, 2 death) at
// its time t after a step of dt; collision and death ones count the template's first burst, birth
// ones the template's rates over the window ending at t. Events that do not fit the buffer are
// dropped.
void QueueSubEmitterEvent(EmissionState* emission, SubEmitterTemplate* subTemplate, ParticleSystemMainState& mainState,
                          ParticleSystemState& state, ParticleStreams& streams, int32_t type, int32_t j,
                          int32_t particle, float t, float dt, float duration);
// The death events of particle index, before it is removed: the first burst of every death
// sub-emitter that has bursts.
void QueueSubEmitterDeathEvents(ParticleSystemMainState& mainState, ParticleSystemState& state, ParticleStreams& streams,
                                int32_t index);
