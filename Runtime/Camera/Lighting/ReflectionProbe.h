#pragma once
// ReflectionProbe (class 215): the component that gives a box of the scene its reflections. The
// texture it shows is baked with the scene, chosen by the author, or rendered at run time from the
// probe's position; renderers are matched against its world-space box. While its game object is
// active and the component enabled it is registered with the reflection-probe registry, which
// renders realtime probes, keeps the probes' draw records and selects probes per renderer.
//
// Main thread.

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/BitField.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

class RenderTexture;
class Texture;
class Transform;
struct ReflectionProbeRenderJob;

enum ReflectionProbeType
{
    kReflectionProbeTypeCube = 0,
    kReflectionProbeTypeFlat = 1,
};

enum ReflectionProbeMode
{
    kReflectionProbeModeBaked = 0,
    kReflectionProbeModeRealtime = 1,
    kReflectionProbeModeCustom = 2,
};

enum ReflectionProbeRefreshMode
{
    kReflectionProbeRefreshOnce = 0,
    kReflectionProbeRefreshEveryFrame = 1,
    kReflectionProbeRefreshOnRequest = 2,
};

enum ReflectionProbeTimeSlicing
{
    kReflectionProbeAllFacesAtOnce = 0,
    kReflectionProbeIndividualFaces = 1,
    kReflectionProbeNoTimeSlicing = 2,
};

// Realtime render textures are clamped to these edge lengths when they are made.
constexpr int kMinReflectionProbeResolution = 16;
constexpr int kMaxReflectionProbeResolution = 2048;

class ReflectionProbe : public Behaviour
{
public:
    ReflectionProbe(MemoryLabel label, ObjectCreationMode mode);
    ~ReflectionProbe() override;
    const ClassRecord* GetClassRecord() const override;
    static void InstallClassHooks();

    void ResetToDefaults() override;
    // Lower bounds; a NaN near, far or shadow distance is replaced too, a NaN intensity or blend
    // distance stays.
    void CheckConsistency() override;
    // Registers through the behaviour's step; then a realtime once probe asks for its render, and a
    // realtime probe loses HDR when the device cannot render HDR textures.
    void AfterLoad(int32_t mode) override;
    DECLARE_OBJECT_SERIALIZE();
    void SerializeRemap(PPtrRemapper& transfer) override;

    // The texture shown now: the target or finished realtime texture, the custom or the baked one.
    // An unknown mode logs and gives null.
    Texture* GetTexture() const;
    // Decode values of GetTexture's texture with the intensity; (1, 1, 0, 0) without one.
    Vector4f GetHDRDecodeValues() const;
    // Centre at the transform's world position plus the offset, extent |size| / 2; the transform's
    // rotation and scale do not count.
    AABB GetBounds() const;
    Vector3f GetExtents() const;
    Vector3f GetPosition() const;

    // A negative importance logs and stores 0.
    void SetImportance(int16_t importance);
    // Each stores only a change; then a realtime every-frame registered probe asks for a full
    // render, and the texture setters rewrite the probe's draw record.
    void SetMode(int32_t mode);
    void SetRefreshMode(int32_t mode);
    void SetBakedTexture(int32_t textureID);
    void SetCustomBakedTexture(int32_t textureID);
    bool IsFinishedRendering(int32_t renderID) const { return m_LastFinishedFrame >= renderID; }
    // Queues a render with the time-slicing mode into the target (an instance id, 0 for the probe's
    // own texture); returns the render id, the pending one while a render is pending.
    int32_t RenderProbe(int32_t timeSlicing, int32_t targetTextureID);

    // The texture a finished render is copied into when no target resolves; owned by the probe.
    // The edge length is clamped to 16..2048 with a warning naming the probe.
    RenderTexture* CreateRealtimeTexture(bool useMipMaps);
    // Copies the job's first texture to where the probe shows it and ends the pending render.
    void PublishRender(ReflectionProbeRenderJob& job);
    // Resolution of renders: the target's width when a target resolves, else m_Resolution.
    int GetRenderResolution() const;
    // The resolved target texture of the last request, null when it names nothing alive.
    Texture* GetTargetTexture() const;
    void DestroyRealtimeTexture();
    bool IsRealtimeEveryFrameAndRegistered() const;
    // The transform of the probe's game object; null on none.
    Transform* FindTransform() const;

    // Stored fields, in declared order.
    int32_t m_Type;
    int32_t m_Mode;
    int32_t m_RefreshMode;
    int32_t m_TimeSlicingMode;
    int32_t m_Resolution;
    int32_t m_UpdateFrequency;
    int16_t m_Importance;
    Vector3f m_BoxSize;
    Vector3f m_BoxOffset;
    float m_NearClip;
    float m_FarClip;
    float m_ShadowDistance;
    BitField m_CullingMask;
    uint32_t m_ClearFlags;
    ColorRGBA m_BackGroundColor;
    int32_t m_BakedTexture;
    int32_t m_CustomBakedTexture;
    float m_IntensityMultiplier;
    float m_BlendDistance;
    bool m_HDR;
    bool m_BoxProjection;
    bool m_RenderDynamicObjects;
    bool m_UseOcclusionCulling;

    // Run-time state of realtime renders, never stored.
    bool m_RenderPending;
    int32_t m_LastFinishedFrame;
    int32_t m_PendingRenderID;
    // Index of the probe's records in the registry's arrays of its type; -1 while it has none.
    int32_t m_SlotIndex;
    RenderTexture* m_RealtimeTexture;
    bool m_RealtimeTextureValid;
    // Borrowed from the registry's pool for one render.
    ReflectionProbeRenderJob* m_RenderJob;
    int32_t m_TargetTexture;

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    void RequestImmediateRenderWhenEveryFrame();
};

// The texts the probe component logs.
extern const char* const kNegativeProbeImportanceMessage;
extern const char* const kUnknownProbeModeMessage;
extern const char* const kProbeHDRNotSupportedMessage;
