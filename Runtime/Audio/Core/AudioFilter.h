#pragma once
// The two abstract families of the audio components. AudioBehaviour (class 180) is the base of the
// components that take part in positional sound (the source and the listener); it adds nothing to
// Behaviour and is never made on its own. AudioFilter (class 181) is the base of the built-in filter
// components: each owns one built-in kit unit of its type, made the first time the filter is enabled
// or a source or listener asks for it, bypassed while the behaviour is not effectively enabled, and
// released when the filter goes. With audio disabled no unit is ever made. Main thread only.

#include "Runtime/BaseClasses/Behaviour.h"

#include <cstdint>

namespace SoundKit
{
class DSP;
}

class AudioBehaviour : public Behaviour
{
public:
    AudioBehaviour(MemoryLabel label, ObjectCreationMode mode);
    const ClassRecord* GetClassRecord() const override;
};

class AudioFilter : public Behaviour
{
public:
    // The unit type that means "no unit".
    static constexpr int32_t kNoDSPType = 0x10000;

    AudioFilter(MemoryLabel label, ObjectCreationMode mode, int32_t dspType);
    const ClassRecord* GetClassRecord() const override;
    // Releases the unit.
    void PrepareForDestruction() override;
    // Behaviour's after-load, then the parameters reach the unit.
    void AfterLoad(int32_t mode) override;

    // The unit, made on the audio manager's system when there is none; it starts bypassed unless the
    // behaviour is enabled. Null with audio disabled, without a running system or without a type.
    SoundKit::DSP* GetOrCreateDSP();
    SoundKit::DSP* GetDSP() const { return m_DSP; }
    void ReleaseDSP();
    int32_t GetDSPType() const { return m_DSPType; }
    // Each filter pushes its own parameters to the unit, when it has one.
    virtual void ApplyFilterParameters() {}

protected:
    // Makes the unit where needed, pushes the parameters and clears the bypass.
    void AddToManager() override;
    // Sets the bypass.
    void RemoveFromManager() override;

    int32_t m_DSPType;
    SoundKit::DSP* m_DSP;
};

extern ClassRecord g_AudioBehaviourClassRecord;
extern ClassRecord g_AudioFilterClassRecord;
