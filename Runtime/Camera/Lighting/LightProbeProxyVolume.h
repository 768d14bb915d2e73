#pragma once
// LightProbeProxyVolume (class 259): a box around an object or its children, with a regular grid of
// points at which the scene's light probes are sampled into a 3D texture of SH coefficients, so
// that large renderers that ask for a proxy volume are lit per pixel rather than by one blended
// probe. ProbeVolumeManager drives every enabled volume once a frame; scripts set the box, the grid
// and the refresh mode. Main thread only; the fill jobs read copies made before they start.

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>

class Texture3D;
class Transform;
struct ProbeVolumeBinding;

enum ProbeVolumeBoundingBoxMode : int32_t
{
    kLocalFromRenderers = 0,
    kWorldFromRenderers = 1,
    kCustomBox = 2,
};

enum ProbeVolumeRefreshMode : int32_t
{
    kRefreshOnChange = 0,
    kRefreshEveryFrame = 1,
    kRefreshOnRequest = 2,
};

class LightProbeProxyVolume : public Behaviour
{
public:
    LightProbeProxyVolume(MemoryLabel label, ObjectCreationMode mode);
    ~LightProbeProxyVolume() override;
    const ClassRecord* GetClassRecord() const override;
    // The factory; class initialisation creates the proxy-volume manager, clean-up destroys it.
    static void InstallClassHooks();

    // Defaults: renderer-fitted local box, 2 x 2 x 2, 0.25 probes per unit, unset custom size,
    // dirty.
    void ResetToDefaults() override;
    // Resolutions into [1, 32], density into [0.01, 1] (NaN 0.01), and an unset custom box fitted.
    void CheckConsistency() override;
    // Destroys both coefficient textures.
    void PrepareForDestruction() override;
    DECLARE_OBJECT_SERIALIZE();

    // --- The manager's per-frame steps (main thread) ---
    void ComputeBounds();
    // After ComputeBounds: it reads the volume box.
    void ComputeResolution();
    // The box's space to world: the transform (times the custom origin) for local boxes, else the
    // identity; the result says whether the box is local.
    bool GetVolumeToWorldMatrix(Matrix4x4f& out) const;
    Matrix4x4f GetWorldToVolumeMatrix() const;
    // The box the texture spans: the volume box, widened with corner placement so the outer probes
    // lie on its faces.
    void GetTextureBox(Vector3f& center, Vector3f& extent) const;
    // 3D textures, a four-float format and shader level 40.
    static bool IsFeatureSupported();
    // Both textures of the current resolution, made or remade as needed.
    void EnsureTextures();
    // Switches texture and samples the probes into it with the job system; a texture without pixels
    // (a size that is not a power of two) is left alone.
    void FillTexture();
    void FillBinding(ProbeVolumeBinding& out) const;
    // The texture last filled, or null.
    Texture3D* GetCurrentTexture() const;
    void FitCustomBoxToRenderers();

    // --- Script properties: a setter stores and marks dirty only on change (NaN always) ---
    int32_t GetBoundingBoxMode() const { return m_BoundingBoxMode; }
    void SetBoundingBoxMode(int32_t mode);
    int32_t GetResolutionMode() const { return m_ResolutionMode; }
    void SetResolutionMode(int32_t mode);
    int32_t GetProbePositionMode() const { return m_ProbePositionMode; }
    void SetProbePositionMode(int32_t mode);
    int32_t GetRefreshMode() const { return m_RefreshMode; }
    void SetRefreshMode(int32_t mode);
    float GetProbeDensity() const { return m_ResolutionProbesPerUnit; }
    void SetProbeDensity(float density);
    // axis 0, 1, 2 = x, y, z.
    uint32_t GetGridResolution(int axis) const;
    void SetGridResolution(int axis, uint32_t resolution);
    const Vector3f& GetSizeCustom() const { return m_BoundingBoxSize; }
    void SetSizeCustom(const Vector3f& size);
    const Vector3f& GetOriginCustom() const { return m_BoundingBoxOrigin; }
    void SetOriginCustom(const Vector3f& origin);
    // A refresh request.
    void RequestUpdate() { m_Dirty = 1; }
    const Vector3f& GetWorldBoundsCenter() const { return m_WorldCenter; }
    const Vector3f& GetWorldBoundsExtent() const { return m_WorldExtent; }

    uint32_t GetEffectiveResolution(int axis) const { return m_EffectiveResolution[axis]; }
    int16_t GetBindingIndex() const { return m_BindingIndex; }
    void SetBindingIndex(int16_t index) { m_BindingIndex = index; }
    bool IsDirty() const { return m_Dirty != 0; }
    void ClearDirty() { m_Dirty = 0; }

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    Transform* GetTransform() const;

    // Stored, in declaration order (files store them in another order).
    int32_t m_BoundingBoxMode;
    int32_t m_ResolutionMode;
    int32_t m_RefreshMode;
    uint32_t m_ResolutionX;
    uint32_t m_ResolutionY;
    uint32_t m_ResolutionZ;
    float m_ResolutionProbesPerUnit;
    Vector3f m_BoundingBoxSize;
    Vector3f m_BoundingBoxOrigin;
    int32_t m_ProbePositionMode;

    // Derived each frame.
    Vector3f m_VolumeCenter;
    Vector3f m_VolumeExtent;
    Vector3f m_WorldCenter;
    Vector3f m_WorldExtent;
    uint32_t m_EffectiveResolution[3];
    int16_t m_BindingIndex;
    uint8_t m_Dirty;
    int32_t m_Textures[2];
    int32_t m_CurrentTexture;
};

// The probes' grid of one axis: size x density rounded to the nearest power of two (a tie to the
// larger), clamped to [1, 32]. Sizes are clamped to [0, 2^31] first (NaN 0), since the conversion
// to an integer is undefined past them.
uint32_t ProbeVolumeResolutionFromDensity(float size, float density);
// The fill jobs of a grid: one per 64 probes, the last one the rest.
uint32_t GetProbeVolumeFillJobCount(uint32_t probeCount);
