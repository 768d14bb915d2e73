#pragma once
// AudioReverbZone (class 167): a spherical reverb region in the world, one kit 3D reverb at the game
// object's position with an inner radius m_MinDistance and an outer one m_MaxDistance. The kit
// blends the active zones by the listener's distance into the global "SFX Reverb"; how much of each
// source reaches it is the source's reverb send. Under a built-in preset (index at most 26) the kit
// gets the preset's whole row and the fields only mirror it; otherwise (27 and above, and negative
// indices) it gets the zone's thirteen fields over row 0. The zone registers with the AudioManager,
// which runs its per-frame update. With audio disabled it registers and keeps its fields but never
// makes a reverb. Main thread only.

#include "Runtime/Audio/Core/AudioManager.h"
#include "Runtime/BaseClasses/Behaviour.h"

#include <cstdint>

namespace SoundKit
{
class Reverb;
struct ReverbProperties;
}

class AudioReverbZone : public Behaviour, public AudioManagedBehaviour
{
public:
    // The scripts' properties besides the distances and the preset. Integer properties are millibels.
    enum IntProperty
    {
        kRoom,
        kRoomHF,
        kRoomLF,
        kReflections,
        kReverb,
        kIntPropertyCount
    };
    enum FloatProperty
    {
        kDecayTime,
        kDecayHFRatio,
        kReflectionsDelay,
        kReverbDelay,
        kHFReference,
        kLFReference,
        kRoomRolloffFactor,
        kDiffusion,
        kDensity,
        kFloatPropertyCount
    };

    AudioReverbZone(MemoryLabel label, ObjectCreationMode mode);
    const ClassRecord* GetClassRecord() const override;
    // Releases the reverb, then leaves the registry.
    void PrepareForDestruction() override;
    // Behaviour's after-load, then RefreshFromPreset and UpdateReverb.
    void AfterLoad(int32_t mode) override;
    // Component's check, then LimitProperties.
    void CheckConsistency() override;
    // Distances 10 and 15, preset 1 and its properties; the reverb is not updated.
    void ResetToDefaults() override;
    // Behaviour's fields, then "m_MinDistance", "m_MaxDistance", "m_ReverbPreset", "m_Room",
    // "m_RoomHF", "m_DecayTime", "m_DecayHFRatio", "m_Reflections", "m_ReflectionsDelay", "m_Reverb",
    // "m_ReverbDelay", "m_HFReference", "m_RoomRolloffFactor", "m_Diffusion", "m_Density",
    // "m_LFReference", "m_RoomLF".
    DECLARE_OBJECT_SERIALIZE();

    // The AudioManager's per-frame update: the reverb follows the game object. Properties are not sent.
    void Update() override;
    void FixedUpdate() override {}

    // Makes the reverb when there is none (a failure is logged with the kit's text and leaves none),
    // activates it, reroutes the global reverb and sends position, radii and properties. Nothing
    // with audio disabled.
    void ActivateReverb();
    // Position, radii and properties to the reverb; nothing without one.
    void UpdateReverb();
    // The release of sound-system shutdown: the zone stays registered.
    void ReleaseReverb();
    // The built-in preset's row into the fields; the room rolloff factor returns to 0 in every case.
    void RefreshFromPreset();
    // The limits of every property, in field order (the maximum distance after the minimum).
    void LimitProperties();
    // Row 0 with the zone's thirteen fields over it.
    SoundKit::ReverbProperties MakeUserProperties() const;

    float GetMinDistance() const { return m_MinDistance; }
    float GetMaxDistance() const { return m_MaxDistance; }
    void SetMinDistance(float distance);
    void SetMaxDistance(float distance);
    int32_t GetReverbPreset() const { return m_ReverbPreset; }
    // Nothing when equal to the stored index; otherwise RefreshFromPreset and UpdateReverb.
    void SetReverbPreset(int32_t preset);
    int32_t Get(IntProperty property) const;
    float Get(FloatProperty property) const;
    // The scripts' writes: stored, limited, then UpdateReverb.
    void Set(IntProperty property, int32_t value);
    void Set(FloatProperty property, float value);

    // Null until activated, and after a failed creation.
    SoundKit::Reverb* GetReverb() const { return m_ReverbObject; }

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    int32_t* IntField(IntProperty property);
    float* FloatField(FloatProperty property);
    void SendPosition();

    float m_MinDistance;
    float m_MaxDistance;
    int32_t m_ReverbPreset;
    int32_t m_Room;
    int32_t m_RoomHF;
    int32_t m_RoomLF;
    float m_DecayTime;
    float m_DecayHFRatio;
    int32_t m_Reflections;
    float m_ReflectionsDelay;
    int32_t m_Reverb;
    float m_ReverbDelay;
    float m_HFReference;
    float m_LFReference;
    float m_RoomRolloffFactor;
    float m_Diffusion;
    float m_Density;
    SoundKit::Reverb* m_ReverbObject;
};

extern ClassRecord g_AudioReverbZoneClassRecord;
