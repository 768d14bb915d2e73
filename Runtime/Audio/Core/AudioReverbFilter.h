#pragma once
// AudioReverbFilter (class 164): the kit's "SFX Reverb" unit in the chain of the source or listener
// on its game object. Besides the fourteen unit parameters it holds a preset index: while a
// built-in preset (at most 26) is selected, every ApplyFilterParameters first copies twelve of the
// preset's properties into the fields, so script changes of those are overwritten in the same call;
// the dry level, room rolloff and reflections delay keep what scripts give them. Negative preset
// indices count as user. Main thread only.

#include "Runtime/Audio/Core/AudioFilter.h"

class AudioReverbFilter : public AudioFilter
{
public:
    // The properties, in memory order. kRoomRolloff is stored but never sent.
    enum Property
    {
        kDryLevel,
        kRoom,
        kRoomHF,
        kRoomRolloff,
        kDecayTime,
        kDecayHFRatio,
        kReflectionsLevel,
        kReflectionsDelay,
        kReverbLevel,
        kReverbDelay,
        kDiffusion,
        kDensity,
        kHFReference,
        kRoomLF,
        kLFReference,
        kPropertyCount
    };

    AudioReverbFilter(MemoryLabel label, ObjectCreationMode mode);
    const ClassRecord* GetClassRecord() const override;
    // Behaviour's fields, the fifteen floats with "m_ReflectionsDelay" after "m_LFReference", then
    // "m_ReverbPreset". A stored preset reaches the fields at the after-load's ApplyFilterParameters.
    DECLARE_OBJECT_SERIALIZE();
    // The limits of each property; the preset is left alone. A NaN passes.
    void CheckConsistency() override;
    // The defaults and preset 27; the unit is not updated.
    void ResetToDefaults() override;
    // The preset's row into the fields (with or without a unit), then parameters 0-13 to the unit.
    void ApplyFilterParameters() override;

    float Get(Property property) const;
    // The scripts' write: stored unclamped, then ApplyFilterParameters.
    void Set(Property property, float value);
    int32_t GetReverbPreset() const { return m_ReverbPreset; }
    // Stores the index, copies a built-in preset's row into the fields, then ApplyFilterParameters.
    void SetReverbPreset(int32_t preset);

private:
    // The property table names the fields.
    friend struct AudioReverbFilterTable;
    void CopyPresetIntoFields();

    float m_DryLevel;
    float m_Room;
    float m_RoomHF;
    float m_RoomRolloff;
    float m_DecayTime;
    float m_DecayHFRatio;
    float m_ReflectionsLevel;
    float m_ReflectionsDelay;
    float m_ReverbLevel;
    float m_ReverbDelay;
    float m_Diffusion;
    float m_Density;
    float m_HFReference;
    float m_RoomLF;
    float m_LFReference;
    int32_t m_ReverbPreset;
};

extern ClassRecord g_AudioReverbFilterClassRecord;
