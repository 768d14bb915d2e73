#pragma once
// ParticleAnimator (class 12): makes the particles of the emitter on its game object live and move.
// It has no frame hook of its own: the emitter's update hands it the particle array, the info record
// and the frame's delta. It ages particles and removes the dead, walks the colour through five keys,
// damps, pushes and turns the velocities, moves, grows and spins the particles and regathers the
// bounds. With autodestruct it destroys its game object once the particles are gone. It derives
// from Component: no enabled switch. Main thread only.

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>

class ParticleArray;
struct ParticleEmitterInfo;

class ParticleAnimator : public Component
{
public:
    ParticleAnimator(MemoryLabel label, ObjectCreationMode mode);
    ~ParticleAnimator() override;
    static Object* Produce(MemoryLabel label, ObjectCreationMode mode);
    // The generator's re-seed joins the after-scene-load list; the clean-up takes it out.
    static void InitializeClass();
    static void CleanupClass();
    const ClassRecord* GetClassRecord() const override;
    // "Does Animate Color?", the five "colorAnimation[i]" keys, the axes, "sizeGrow", "rndForce",
    // "force", "damping" (clamped to [0, 1] by every kind), "stopSimulation", "autodestruct".
    DECLARE_OBJECT_SERIALIZE();

    void UpdateAnimator(ParticleArray& particles, ParticleEmitterInfo& info, float deltaTime);
    // Whether the game object is due for destruction once the array is empty.
    bool WillAutodestruct(const ParticleEmitterInfo& info) const;

    // Five ColorRGBA values, channel bytes over 255.
    void GetColorAnimation(ColorRGBA* colors) const;
    // Each channel clamped to [0, 1], times 255, plus 0.5, truncated.
    void SetColorAnimation(const ColorRGBA* colors);
    bool GetAutodestruct() const { return m_Autodestruct != 0; }
    // True arms it anew (1), false turns it off.
    void SetAutodestruct(bool on) { m_Autodestruct = on ? 1 : 0; }
    int32_t GetAutodestructState() const { return m_Autodestruct; }

    Vector3f worldRotationAxis;
    Vector3f localRotationAxis;
    Vector3f rndForce;
    Vector3f force;
    // Share of the velocity kept after one second; a script may store any value.
    float damping;
    float sizeGrow;
    ColorRGBA32 colorAnimation[5];
    bool doesAnimateColor;
    bool stopSimulation;

private:
    // 0 off; 1 armed, no particle seen yet; 2 armed, particles have existed.
    int32_t m_Autodestruct;
};

extern ClassRecord g_ParticleAnimatorClassRecord;

// The colour of a particle at t = energy * 4 / startEnergy between reversed keys (NaN and negative
// t take the last span), 1/256 steps between two keys.
ColorRGBA32 LegacyParticleColorAt(const uint32_t reversedKeys[5], float energy, float startEnergy);
