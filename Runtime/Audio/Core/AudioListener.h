#pragma once
// AudioListener (class 81): the point the scene is heard from. Enabled, it registers with the audio
// manager, keeps the kit's listener 0 at its transform's position, velocity and orientation, and
// pulls the units of the filters on its game object into the manager's FX_IgnoreVolume group, so
// that they process the whole mix. Its velocity update mode is decided at its first update: the
// fixed step when the game object or an ancestor has a Rigidbody, else every frame. Main thread only.

#include "Runtime/Audio/Core/AudioFilter.h"
#include "Runtime/Audio/Core/AudioManager.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

class AudioListener : public AudioBehaviour, public AudioManagedBehaviour
{
public:
    enum
    {
        kVelocityAutomatic = 0,
        kVelocityFixed = 1,
        kVelocityDynamic = 2,
    };

    AudioListener(MemoryLabel label, ObjectCreationMode mode);
    const ClassRecord* GetClassRecord() const override;
    // Adding any component to the game object gathers the filters again.
    static void InitializeClass();

    // The manager's per-frame and fixed-step calls: each decides the mode when it is automatic, then
    // updates when the mode is its own.
    void Update() override;
    void FixedUpdate() override;
    // The kit's listener from the transform; a low-pass filter beside it gets its fixed cutoff.
    void DoUpdate();
    // Every filter unit of the game object, in component order, into the FX_IgnoreVolume group.
    void ApplyFilters() override;
    // Releases the units of the game object's filters; the sound system's shutdown calls it.
    void ReleaseFilters();

    const Vector3f& GetVelocity() const { return m_Velocity; }
    // The position of the last update.
    const Vector3f& GetPosition() const { return m_LastPosition; }
    const Matrix4x4f& GetListenerMatrix() const { return m_ListenerMatrix; }
    int GetVelocityUpdateMode() const { return m_VelocityUpdateMode; }
    // 0 makes the next update decide again.
    void SetVelocityUpdateMode(int mode) { m_VelocityUpdateMode = mode; }

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    Vector3f m_LastPosition;
    Vector3f m_Velocity;
    int32_t m_VelocityUpdateMode;
    Matrix4x4f m_ListenerMatrix;
};

extern ClassRecord g_AudioListenerClassRecord;
