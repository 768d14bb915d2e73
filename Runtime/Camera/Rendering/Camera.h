#pragma once
// Camera (class 20): the component through which a game object sees the scene. It holds every
// setting that decides what is drawn (clear flags and colour, culling mask, depth order,
// projection, viewport rectangle, rendering path, target texture or explicit buffers, stereo
// settings) in one CameraState record, with the matrices derived from them; the camera adds
// itself to the render manager, which keeps it by depth, while it is enabled on an active game
// object.
//
// Matrices are caches rebuilt on first read after a change, unless a script set an explicit one
// (see CameraState.h): any change of a projection input invalidates the projection, the skybox
// projection and the world-to-clip matrix together; a transform change or a view change
// invalidates the world-to-clip matrix. The pixel viewport is the normalized rectangle over what
// the camera renders into now (its target texture, explicit colour buffer, a numbered display,
// the VR eye texture or the screen), and the aspect follows it while it is implicit.
//
// Script behaviours with OnRenderImage add themselves as image filters of the camera on their game
// object (see ImageFilters.h).
//
// A render texture that destroys a surface or goes away tells every camera through the render
// manager, and a camera whose buffers went falls back to the screen.
//
// The cull fills the cull data and runs the scene cull; the render binds the camera's target,
// loads its matrices and built-in values and clears by the clear flags (no renderer is drawn yet). The camera keeps
// one list of command buffers per camera event and its one-frame renderers.
//
// Main thread only.

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/Camera/Rendering/CameraState.h"
#include "Runtime/Camera/CommandBuffers/CommandBufferEventLists.h"
#include "Runtime/Camera/Rendering/ImageFilters.h"
#include "Runtime/Camera/Rendering/RenderLoop.h"
#include "Runtime/Camera/SceneCulling/RendererRegistry.h"
#include "Runtime/Math/Ray.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/RectInt.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/dynamic_array.h"

class Camera;
class Material;
class RenderTexture;
class Shader;
class Texture;
class ShadowMapCache;
struct CameraCullData;
struct CameraRenderingParams;
struct CullingRequest;
struct HaloAndFlareCamera;
struct Plane;
struct SceneCullingParameters;
struct SharedRenderData;
struct RenderSurfaceBase;
struct ShaderPassContext;

// Bits of the depth-texture mode.
enum DepthTextureMode : int32_t
{
    kDepthTextureDepth = 1,
    kDepthTextureDepthNormals = 2,
    kDepthTextureMotionVectors = 4,
};

// A buffer as scripts name it: the render texture owning the surface (instance id, 0 for the
// screen) and the surface (null for the back buffer's).
struct RenderBuffer
{
    int32_t textureInstanceID;
    RenderSurfaceBase* surface;
};

// Frees what a cull attached (CameraCullData::Release); the record is empty afterwards.
void ReleaseCameraCullData(CameraCullData& data);
// The global texture properties the camera's depth passes publish.
int32_t CameraDepthTextureName();
int32_t CameraDepthNormalsTextureName();
int32_t LastCameraDepthTextureName();
int32_t LastCameraDepthNormalsTextureName();

// The device and engine state a script's render saves before and puts back after: viewport,
// scissor, active render texture, sRGB writes, the current camera (its set-up applied again), the
// device matrices, and the global depth and depth-normals textures the rendering camera published,
// which the nested camera's depth passes overwrite.
struct CameraRenderState
{
    GfxRectInt viewport{0, 0, 0, 0};
    GfxRectInt scissor{0, 0, 0, 0};
    bool scissorEnabled = false;
    int32_t activeTexture = 0;
    bool sRGBWrite = false;
    int32_t currentCamera = 0;
    Matrix4x4f world = Matrix4x4f::kIdentity;
    Matrix4x4f view = Matrix4x4f::kIdentity;
    Matrix4x4f projection = Matrix4x4f::kIdentity;
    static constexpr ShaderPropertyTextureValue kEmptyTextureRecord{0, 0, 1, 0, -1, -1, -1, -1};
    // Whole records, companion indices included. A property the sheet lacked keeps the empty
    // record, so the restore adds it holding no texture.
    ShaderPropertyTextureValue depthTexture = kEmptyTextureRecord;
    ShaderPropertyTextureValue depthNormalsTexture = kEmptyTextureRecord;

    // Without a pass context the depth textures are not saved.
    void Save(const ShaderPassContext* context);
    // Without a pass context neither the current camera's set-up nor the depth textures are applied
    // again.
    void Restore(ShaderPassContext* context);
};

// The camera's matrices and their implicit flags, as a render that changes them for a moment saves
// and puts them back.
struct CameraMatrixState
{
    Matrix4x4f worldToCamera;
    Matrix4x4f projection;
    Matrix4x4f skyboxProjection;
    bool implicitWorldToCamera;
    bool implicitProjection;
    bool implicitSkyboxProjection;
};

// What a stereo render calls for each eye: a render like Camera::RenderWithParams, with the
// caller's extra value.
using CameraRenderFunction = void (*)(Camera& camera, CameraCullData& cullData, ShaderPassContext* context,
                                      const CameraRenderingParams* params, uint32_t renderFlags, void* extra);
// Camera::RenderWithParams as a stereo render's eye function.
void RenderCameraWithParams(Camera& camera, CameraCullData& cullData, ShaderPassContext* context,
                            const CameraRenderingParams* params, uint32_t renderFlags, void* extra);

// Whether the object of the id is still in memory (never loads): a camera's notifications may
// destroy it, and its caller asks this before touching it again.
bool IsCameraInMemory(int32_t instanceID);

// What the render set-up and the built-in shader parameters take of a camera.
struct CameraRenderingParams
{
    Matrix4x4f worldToCamera;
    Matrix4x4f projection;
    Vector3f worldPosition;
};

// The world position of the Transform of the component's game object; (0, 0, 0) without one.
Vector3f GetComponentWorldPosition(const Component& component);

// The size a numbered display renders at: false when there is no record of that display. The
// player shell installs it over its display list; without it every camera renders to the screen.
using CameraDisplaySizeFunction = bool (*)(int display, float& width, float& height);
void SetCameraDisplaySizeFunction(CameraDisplaySizeFunction function);

// Registers the image effect of an enabled script behaviour with the camera on its game object;
// false for a component that is not a script behaviour. Installed by the script behaviours, which
// lie above the cameras; a camera loading with image effects asks it of each of its components.
using RegisterImageEffectFunction = bool (*)(Component& component);
void SetRegisterImageEffectFunction(RegisterImageEffectFunction function);

// Draws the GUI elements of a camera's enabled GUI layer whose layers are in the mask into the
// pixel viewport. Installed by the GUI subsystem, which lies above the cameras; without it no
// camera draws a GUI layer.
using GUILayerRenderFunction = void (*)(Behaviour& layer, const Rectf& pixelViewport, uint32_t cullingMask,
                                        ShaderPassContext& context);
void SetGUILayerRenderFunction(GUILayerRenderFunction function);

// Run after every camera's scene and post-render events, for the camera on demand or enabled: the
// GI debug view installs it while it exists (it lies above the cameras).
using CameraRenderedDebugFunction = void (*)();
void SetCameraRenderedDebugFunction(CameraRenderedDebugFunction function);

// The screen's rectangle (0, 0, width, height); empty without a screen manager.
Rectf GetScreenViewport();
// The camera's pixel viewport; the screen's rectangle without a camera.
Rectf GetCameraScreenRect(Camera* camera);
// On the current device: the viewport over the whole screen, an orthographic projection over its
// pixels (0..width, 0..height, depth -1..100), identity view and world. Nothing is saved: callers
// bracket it with SaveDeviceMatrices and RestoreDeviceMatrices.
void SetupFullScreenOrthoMatrices();
// On the current device: the scissor over the pixel rectangle, the viewport cleared with depth 1 and
// stencil 0 (clear flags 1 colour, 2 depth, 4 stencil), and the scissor off afterwards.
void ClearScissoredRect(uint32_t clearFlags, const Rectf& rect, const ColorRGBA& color);
// A script's clear to the camera's sky: the device takes the camera's skybox projection and view
// (left so afterwards), clearDepth first clears depth and stencil of the viewport, then the sky is
// drawn. Nothing without a camera or without a skybox material; no camera event runs.
void ClearWithSkybox(bool clearDepth, Camera* camera);

class Camera : public Behaviour
{
public:
    Camera(MemoryLabel label, ObjectCreationMode mode);
    ~Camera() override;
    const ClassRecord* GetClassRecord() const override;

    // The factory and class initialisation of class 20: "OnTransformChanged" marks the view and
    // world-to-clip matrices stale, and the stored field "is ortho graphic" reads as "orthographic".
    static void InstallClassHooks();
    static void InitializeClass();
    static void CleanupClass() {}
    static void OnTransformChangedCallback(Object* receiver, int messageID, MessageData* data);

    // --- Object life ---
    // The reset values of the settings; matrices, masks and targets are left alone.
    void ResetToDefaults() override { m_State.Reset(); }
    // Behaviour's after-load; then, unless mode bit 1 is set, a camera in the render manager is
    // placed again by its loaded depth and target; with mode bit 4 the enabled script behaviours of
    // the game object register their image effects; the matrices are marked stale and an implicit
    // aspect is recomputed.
    void AfterLoad(int32_t mode) override;
    // Rendering path clamped to -1..3; a perspective near plane of at least 0.01; a far plane at
    // least 0.01 beyond the near one. NaN planes pass unchanged.
    void CheckConsistency() override;
    // The event lists' command buffers are released, a resolved target texture releases its device
    // resources, and the LOD registries forget the camera.
    void PrepareForDestruction() override;
    // The other camera's transform scale, position and normalized rotation, its game object's layer,
    // and its whole settings record; nothing else (enabled state, manager membership, filters).
    void CopyFrom(Camera& other);
    const CameraState& GetState() const { return m_State; }
    // The plain fields that scripts read and write without a Camera operation of their own.
    CameraState& GetState() { return m_State; }

    DECLARE_OBJECT_SERIALIZE();
    void SerializeRemap(PPtrRemapper& transfer) override;

    // --- Plain settings ---
    void SetBackgroundColor(const ColorRGBA& color) { m_State.m_BackGroundColor = color; }
    const ColorRGBA& GetBackgroundColor() const { return m_State.m_BackGroundColor; }
    void SetClearFlags(uint32_t flags) { m_State.m_ClearFlags = flags; }
    uint32_t GetClearFlags() const { return m_State.m_ClearFlags; }
    void SetCullingMask(uint32_t mask) { m_State.m_CullingMask = mask; }
    uint32_t GetCullingMask() const { return m_State.m_CullingMask; }
    void SetEventMask(uint32_t mask) { m_State.m_EventMask = mask; }
    uint32_t GetEventMask() const { return m_State.m_EventMask; }
    float GetDepth() const { return m_State.m_Depth; }
    int GetRenderingPath() const { return m_State.m_RenderingPath; }
    void SetRenderingPath(int path) { m_State.m_RenderingPath = path; }
    int GetDepthTextureMode() const { return m_State.m_DepthTextureMode; }
    int GetCameraType() const { return m_State.m_CameraType; }
    void SetCameraType(int type) { m_State.m_CameraType = type; }
    int GetTargetEye() const { return m_State.m_TargetEye; }
    // 32 per-layer far distances (0: the far plane), planar or spherical.
    void SetLayerCullDistances(const float distances[kCameraLayerCount])
    {
        for (int i = 0; i < kCameraLayerCount; ++i)
            m_State.m_LayerCullDistances[i] = distances[i];
    }
    void SetLayerCullSpherical(bool spherical) { m_State.m_LayerCullSpherical = spherical; }
    void SetOcclusionCulling(bool occlusion) { m_State.m_OcclusionCulling = occlusion; }
    void SetTargetEye(int eye) { m_State.m_TargetEye = eye; }

    // Projection inputs: each stores its value and invalidates the projection; none is checked.
    float GetFieldOfView() const { return m_State.m_FieldOfView; }
    void SetFov(float fieldOfView);
    // 60 degrees again, following the headset while stereo applies.
    void ResetFieldOfView();
    float GetNear() const { return m_State.m_NearClip; }
    void SetNear(float zNear);
    float GetFar() const { return m_State.m_FarClip; }
    void SetFar(float zFar);
    float GetOrthographicSize() const { return m_State.m_OrthographicSize; }
    void SetOrthographicSize(float size);
    bool GetOrthographic() const { return m_State.m_Orthographic; }
    void SetOrthographic(bool orthographic);
    float GetAspect() const { return m_State.m_Aspect; }
    // An explicit aspect, kept until ResetAspect.
    void SetAspect(float aspect);
    // The field of view in force: the headset's for camera types 1 (while playing) and 8 while the
    // field of view is implicit and stereo is enabled, stored as the camera's.
    float GetFov();
    // The camera renders through a stereo window or an active VR device that it targets; a camera
    // with a target texture only while a stereo render is in progress, unless its type is 8.
    bool GetStereoEnabled();
    ShadowMapCache* GetShadowMapCache() const { return m_ShadowCache; }

    // --- View and projection matrices ---
    const Matrix4x4f& GetWorldToCameraMatrix();
    // The implicit view: the transform's world-to-local without scale, z turned.
    void CalculateWorldToCameraMatrix(Matrix4x4f& out) const;
    // The general inverse of the view (a zero matrix for a singular one).
    Matrix4x4f GetCameraToWorldMatrix();
    void SetWorldToCameraMatrix(const Matrix4x4f& matrix);
    void ResetWorldToCameraMatrix();
    const Matrix4x4f& GetProjectionMatrix();
    // An explicit projection; one without an oblique near plane (elements 2 and 6 zero) becomes the
    // skybox projection too.
    void SetProjectionMatrix(const Matrix4x4f& matrix);
    void ResetProjectionMatrix();
    // The near and far distances of the projection: the stored planes unless an explicit symmetric
    // projection says otherwise.
    float GetProjectionNear();
    float GetProjectionFar();
    // The projection without sub-pixel jitter: the one set this frame, else the projection.
    const Matrix4x4f& GetNonJitteredProjectionMatrix();
    void SetNonJitteredProjectionMatrix(const Matrix4x4f& matrix);
    bool HasNonJitteredProjectionMatrix() const { return m_HasNonJitteredProjectionMatrix; }
    bool GetUseJitteredProjectionMatrixForTransparentRendering() const { return m_UseJitteredProjectionMatrixForTransparentRendering; }
    void SetUseJitteredProjectionMatrixForTransparentRendering(bool use) { m_UseJitteredProjectionMatrixForTransparentRendering = use; }
    const Matrix4x4f& GetWorldToClipMatrix();
    bool GetClipToWorldMatrix(Matrix4x4f& out);
    // The matrix culling takes its planes from: the world-to-clip matrix unless set explicitly.
    const Matrix4x4f& GetCullingMatrix();
    void SetCullingMatrix(const Matrix4x4f& matrix);
    void ResetCullingMatrix();
    // The skybox projection with its near plane moved to zNear.
    void GetSkyboxProjectionMatrix(float zNear, Matrix4x4f& out);
    // The camera's kind of projection over other planes (an orthographic camera ignores the field
    // of view and aspect given). Touches no flag.
    void CalculateProjectionMatrix(float zNear, float zFar, float fieldOfView, float aspect, Matrix4x4f& out) const;
    // The device-convention projection times the view, kept for motion vectors at the start of a
    // frame; also ends the frame's non-jittered projection.
    void UpdatePreviousViewProjection();
    const Matrix4x4f& GetPreviousViewProjectionMatrix() const { return m_PreviousViewProjectionMatrix; }
    // What the render manager calls at the start of a frame for motion vectors.
    void StorePreviousViewProjection() { UpdatePreviousViewProjection(); }
    CameraRenderingParams GetRenderingParams();
    // The six planes of the culling matrix; with an implicit view (or force) the near and far
    // planes are rebuilt from the camera's axis: near at the near clip distance, far at farDistance,
    // whose base offset goes to outFarOffset.
    void CalculateFrustumPlanes(Plane planes[6], const Matrix4x4f& cullingMatrix, float farDistance,
                                float& outFarOffset, bool force);
    // A viewport point at distance z unprojected into camera space (z kept).
    Vector3f ViewportToCameraQuadPoint(const Vector3f& point);

    // --- Stereo ---
    // Eyes 0 (left) and 1 (right); other eyes write nothing and read the identity.
    void SetStereoViewMatrix(int eye, const Matrix4x4f& matrix);
    void ResetStereoViewMatrices();
    void SetStereoProjectionMatrix(int eye, const Matrix4x4f& matrix);
    void ResetStereoProjectionMatrices();
    // While implicit and stereo is enabled, fetched from the VR device on every call.
    const Matrix4x4f& GetStereoViewMatrix(int eye);
    const Matrix4x4f& GetStereoProjectionMatrix(int eye);
    const Matrix4x4f& GetStereoWorldToClipMatrix(int eye);
    float GetStereoSeparation() const;
    bool IsStereoMirrorActive();
    int GetStereoViewportMode() const { return 0; }
    bool GetIsRenderingStereo() const { return m_IsRenderingStereo; }
    // A VR camera's render: the eyes of the target eye (bit 0 left, bit 1 right; one with a
    // mirror) culled once together (single pass) or each with its own matrices, then each eye
    // rendered through the function (may be null) between the device's BeginEye and EndEye.
    // Afterwards the camera draws to the back buffer again with its saved matrices and viewport,
    // and its aspect is implicit. Nothing without a VR interface.
    void RenderStereo(uint32_t renderFlags, uint32_t cullingFlags, CameraRenderFunction renderFunction, void* extra);
    // A copy of the matrices and implicit flags; the restore marks them all stale.
    CameraMatrixState SaveMatrixState() const;
    void RestoreMatrixState(const CameraMatrixState& state);
    void SetIsRenderingStereo(bool rendering) { m_IsRenderingStereo = rendering; }
    // The four corners (bottom-left, top-left, top-right, bottom-right) of the viewport rectangle
    // at distance z in camera space with +z forward, through the eye's projection (eye 2 and any
    // other the mono one). A corner that cannot be unprojected is (0, 0, z).
    void CalculateFrustumCorners(const Rectf& rect, float z, int eye, Vector3f corners[4]);

    // --- Viewport ---
    // The normalized rectangle over the current target, cut to the target.
    Rectf GetPixelViewport() const;
    GfxRectInt GetRoundedPixelViewport() const;
    // The same while the camera's render loop runs, as the render's set-up worked it out.
    GfxRectInt GetRoundedRenderPixelViewport() const;
    const Rectf& GetNormalizedViewportRect() const { return m_State.m_NormalizedViewPortRect; }
    void SetNormalizedViewportRect(const Rectf& rect);
    // Stores the pixels as fractions of the current target (zeros for an empty target).
    void SetPixelRect(const Rectf& pixels);
    int GetTargetDisplay() const { return m_State.m_TargetDisplay; }
    void SetTargetDisplay(int display);
    // The aspect of the pixel viewport (1 for a zero height), implicit again.
    void ResetAspect();
    void UpdateImplicitAspect();
    // Stores the depth; an enabled camera on an active game object takes its new place in the
    // render manager at once.
    void SetDepth(float depth);
    // The whole intermediate texture the camera renders into now, else the pixel viewport.
    Rectf GetCameraTargetRect() const;
    // --- One-frame renderers and command buffers ---
    IntermediateRendererList& GetIntermediateRenderers() { return m_IntermediateRenderers; }
    // Deletes the camera's one-frame renderers from the index on (all by default).
    void ClearIntermediateRenderers(size_t first = 0) { m_IntermediateRenderers.Clear(first); }
    // One list per camera event.
    CommandBufferEventLists& GetCommandBuffers() { return m_CommandBuffers; }

    // --- Culling and rendering ---
    // The viewport has an area that overlaps the target, the clip planes are ordered, and the
    // projection is not degenerate (orthographic size, or positive near plane and field of view).
    bool IsValidToRender() const;
    // The render manager's cull: shadow data wanted, occlusion when the camera asks for it. A camera
    // already culling logs "Recursive culling with the same camera is not possible."; a camera that
    // cannot render is skipped silently.
    void Cull(CameraCullData& data, uint32_t extraCullingFlags);
    // The same two tests, then PerformCulling with the caller's request.
    void CullWithRequest(const CullingRequest& request, CameraCullData& data);
    // "OnPreCull" and the managed handler, then (for an active camera, or on demand) the culling
    // parameters, culling groups, pending renderer updates, the scene lists, the replacement shader
    // and the scene cull; the record is marked culled. The camera cannot be destroyed meanwhile.
    void PerformCulling(const CullingRequest& request, CameraCullData& data);
    void PrepareCullingParameters(const CullingRequest& request, int32_t renderingPath, CameraCullData& data);
    // Planes of the culling matrix (near and far from the camera's axis with an implicit view),
    // mask, position, view, and the per-layer far distances: spherical as stored, planar offset
    // along the view with 0 meaning the far plane.
    void CalculateCullingParameters(SceneCullingParameters& parameters);
    void PrepareCullingInputs(const CullingRequest& request, CameraCullData& data);
    void PrepareLODData(CameraCullData& data);
    bool GetCulled() const { return m_Culled; }
    // RenderWithParams with the camera's own rendering parameters.
    void Render(CameraCullData& data, ShaderPassContext* passContext, uint32_t renderFlags);
    // One render of a culled, valid camera: begins the device frame when needed, makes the camera
    // current, "OnPreRender" (unless flag 64), the set-up, the render loop, "OnPostRender", the
    // behaviours that render objects. A camera rendering already logs a warning and renders nothing;
    // one made invalid by "OnPreRender" logs "After executing OnPreRender callback Camera is no
    // longer valid to render.". The camera cannot be destroyed during the render.
    void RenderWithParams(CameraCullData& data, ShaderPassContext* passContext, const CameraRenderingParams* params,
                          uint32_t renderFlags);
    void RenderScene(CameraCullData& data, SharedRenderData* shared, uint32_t renderFlags);
    // After the scene: halos, lens flares (with an enabled flare layer on the game object) and the
    // behaviours that render objects. Without a pass context only the last.
    void RenderHalosAndFlares(CameraCullData& data, ShaderPassContext* context);
    // What the halo and flare managers need of this camera as it renders.
    HaloAndFlareCamera GetHaloAndFlareCamera(bool replacementShader);
    // The enabled GUI layer of the camera's game object, through the installed function.
    void RenderGUILayer(ShaderPassContext& context);
    // A script's render: culled and rendered even when disabled, between a save and a restore of
    // the device state and the current camera (none with flag 16). With a replacement shader the
    // pre- and post-render notifications are skipped ("OnPreCull" is still sent).
    void RenderOnDemand(uint32_t renderFlags, Shader* shader, const char* tag);
    // Makes the camera the render manager's current camera and runs its render set-up (flags 5:
    // its target bound, viewport, matrices and built-in values loaded); nothing is saved or put
    // back, so the set-up stays until the next render changes it.
    void SetupCurrent(ShaderPassContext& context);
    // The depth decision (soft-particle keyword, which depth passes the camera needs, what
    // GetLastDepthPasses tells), then the passes: "Camera DepthTexture" drawn with the objects'
    // shadow-caster passes, "Camera DepthNormalsTexture" with the depth-normals shader by
    // "RenderType", each published as a global texture between its two command-buffer events.
    void RenderDepthTextures(CameraCullData& data, uint32_t renderFlags);
    int GetLastDepthPasses() const { return m_LastDepthPasses; }
    // The pass's texture from the pool, or nothing (no events, no property) when the pool has none.
    void RenderDepthTexture(CameraCullData& data, ShaderPassContext& context, uint32_t renderFlags);
    void RenderDepthNormalsTexture(CameraCullData& data, ShaderPassContext& context, uint32_t renderFlags);
    RenderTexture* GetDepthTexture() const { return m_DepthTexture; }
    RenderTexture* GetDepthNormalsTexture() const { return m_DepthNormalsTexture; }
    // Both depth textures back to the pool.
    void ReleaseDepthTextures();
    // HDR keyword, target (the target texture, explicit buffers or the back buffer) bound with the
    // viewport kept, then the viewport, projection, view and the built-in camera values.
    void SetupRenderWithParams(ShaderPassContext& context, const CameraRenderingParams& params, uint32_t renderFlags);
    void SetBuiltinCameraParams(ShaderPassContext& context, const CameraRenderingParams& params);
    // The same with the camera's pixel viewport already worked out by the caller.
    void SetBuiltinCameraParams(ShaderPassContext& context, const CameraRenderingParams& params,
                                const Rectf& pixelViewport);
    // Binds the current target texture, or the stored target (the back buffer's surfaces standing
    // in for null ones) with the viewport unchanged; true when the first colour surface bound is
    // the back buffer's.
    bool ActivateTargetBuffers();
    void ReleaseRenderResources(CameraCullData* data);
    // Clears the camera's rectangle by its clear flags (colour only: depth and stencil left). With
    // clear flags 1 and a skybox material colour goes to transparent black, and only when the
    // capabilities ask for a colour clear before the sky.
    void Clear(bool colorOnly);
    // The enabled Skybox component's material on the camera's game object; null without one.
    Material* GetSkyboxMaterial() const;
    // The render loop's sky step: with clear flags 1 and a skybox material, camera events 14 and
    // 15 around the sky.
    void RenderSkybox();
    // Prepares and executes the command buffers of one camera event, in a queue of their own or in
    // the one given (the forward loop's: its render's shadow queue).
    void RunCommandBufferEvent(int event);
    void RunCommandBufferEvent(int event, RenderNodeQueue& queue);
    bool GetUsingHDR() const { return m_UsingHDR; }

    // --- Rendering path, HDR and anti-aliasing ---
    int32_t CalculateRenderingPath();
    bool CalculateUsingHDR() { return CalculateUsingHDR(CalculateRenderingPath()); }
    // Why HDR would be refused, whatever the camera asks: up to three messages in a fixed order.
    void GetHDRWarnings(dynamic_array<const char*>& warnings);
    bool CalculateNeedsIntermediateTarget() { return CalculateNeedsIntermediateTarget(CalculateRenderingPath()); }
    bool CalculateRendersDirectlyToScreen(bool needsIntermediate);
    int CalculateAntiAliasing() { return CalculateAntiAliasing(CalculateRenderingPath()); }
    // Motion vectors need the depth texture: mode 4 without 1 gains 1 with a warning.
    void SetDepthTextureMode(int mode);
    // Velocity = (position - last position) x the inverse frame time; the position is kept.
    void UpdateVelocity();
    const Vector3f& GetVelocity() const { return m_State.m_Velocity; }

    RenderTexture* GetCurrentTargetTexture() const { return m_CurrentTargetTexture; }
    void SetCurrentTargetTexture(RenderTexture* texture) { m_CurrentTargetTexture = texture; }
    // The render texture of a command buffer's built-in target type: 1 the texture on the active
    // colour surface, 2 the current target texture, 3-15 what the render loop registered under the
    // code during the present render; null for the back buffer, for none and for other types.
    RenderTexture* GetBuiltinTarget(int type) const;
    // The shader (by instance id; null for none) and tag every later cull of the camera uses when
    // its request names no replacement shader of its own.
    void SetReplacementShader(const Shader* shader, const char* tag);
    // No replacement shader and no tag: the camera draws with each material's own shader again.
    void ResetReplacementShader()
    {
        m_State.m_ReplacementShader = 0;
        m_State.m_ReplacementTag.assign("");
    }

    // --- Conversions ---
    Vector3f ViewportToScreenPoint(const Vector3f& viewportPoint) const;
    Vector3f ScreenToViewportPoint(const Vector3f& screenPoint) const;
    // (0, 0, 0) when the point cannot be unprojected.
    Vector3f ScreenToWorldPoint(const Vector3f& screenPoint);
    Vector3f ViewportToWorldPoint(const Vector3f& viewportPoint);
    // z is the depth along the viewing direction; projected (when given) tells whether the point
    // could be projected.
    Vector3f WorldToScreenPoint(const Vector3f& worldPoint, bool* projected = nullptr);
    Vector3f WorldToViewportPoint(const Vector3f& worldPoint);
    // From the near plane through the screen point; the Transform's position along world +z when
    // the point cannot be unprojected.
    Ray ScreenPointToRay(const Vector3f& screenPoint);
    Ray ViewportPointToRay(const Vector3f& viewportPoint);
    float GetFarPlaneWorldWidth();
    float GetNearPlaneWorldWidth();

    // --- Image filters ---
    void AddImageFilter(const ImageFilter& filter) { m_ImageFilters.AddImageFilter(filter); }
    void RemoveImageFilter(const ImageFilter& filter) { m_ImageFilters.RemoveImageFilter(filter); }
    ImageFilters& GetImageFilters() { return m_ImageFilters; }
    const ImageFilters& GetImageFilters() const { return m_ImageFilters; }
    // One image-effect pass of the render into the target: the after-opaque pass grabs the back
    // buffer into the chain's source when the camera draws straight into it, and the camera then
    // draws on in the pass's output.
    void RenderImageEffects(RenderTexture* target, bool afterOpaque);
    // The filters of one step of the chain, without the step's command-buffer events.
    void RunImageFilterChain(RenderTexture* target, bool afterOpaque);

    // --- Cubemap rendering ---
    // One full render per face of the mask (bit i: +X, -X, +Y, -Y, +Z, -Z) from the camera's
    // position with a 90-degree square frustum, into a readable Cubemap of format 3, 4 or 5 (read
    // back, then uploaded with mips) or a cube RenderTexture (a copy blit per face). False, with a
    // message, for any other destination or when no temporary can be had. The camera's settings
    // come back afterwards; its view is implicit again. The callback, when given, sees each face's
    // culling result (a CameraCullData) and this camera before the face renders, and may change
    // what is visible.
    using CubemapRenderCallback = void (*)(void* userData, void* cullData, void* camera);
    bool RenderToCubemap(Texture* texture, int faceMask, CubemapRenderCallback callback, void* userData);

    // --- Target ---
    enum { kMaxTargetBuffers = kCameraMaxTargetBuffers };
    // Stores a target: the texture (null for explicit buffers or the screen; only its instance id is
    // kept), count colour surfaces (1-8) with the render texture owning each (null for the screen's),
    // and the depth surface; unused entries become null. Nothing changes when the texture is the
    // stored one, nor, without a texture, when the buffers equal the stored ones. An implicit aspect
    // follows the new target. A camera in the manager's lists is erased and inserted again, so that
    // it lands in the list its target selects; one that was current and draws into a texture
    // before and after stays current.
    void SetTarget(const Object* texture, int count, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth,
                   RenderTexture* const* textures);
    // The texture becomes the target with its colour and depth surfaces; null: the screen.
    void SetTargetBuffers(RenderTexture* texture);
    // Explicit buffers: all from render textures or all from the screen (null surfaces stand for
    // the back buffer's), all of the first colour buffer's size, each surface one that its texture
    // (or, for the screen, the back buffer) has now; otherwise an error is logged and nothing
    // changes. A count outside 1-8 changes nothing either. False when refused.
    bool SetTargetBuffersMRT(int count, const RenderBuffer* colorBuffers, const RenderBuffer& depthBuffer);
    int32_t GetTargetTextureInstanceID() const { return m_State.m_TargetTexture; }
    // The target texture when the id names a render texture (or a class derived from it); null for
    // none, an id that names nothing, and an object of another class.
    RenderTexture* ResolveTargetTexture() const;
    int GetTargetColorBufferCount() const { return m_State.m_TargetColorBufferCount; }
    RenderSurfaceBase* GetTargetColorBuffer(int index) const { return m_State.m_TargetColorBuffers[index]; }
    RenderSurfaceBase* GetTargetDepthBuffer() const { return m_State.m_TargetDepthBuffer; }
    RenderTexture* GetTargetColorTexture(int index) const { return m_State.m_TargetColorTextures[index]; }
    // A render texture destroys one of its surfaces: a camera whose target texture it is, or whose
    // buffers hold the surface, drops its buffers to the screen's; explicit buffers that held it
    // log "Releasing render texture whose render buffer is set as Camera's target buffer with
    // Camera.SetTargetBuffers!" (the camera as context).
    void OnRenderSurfaceReleased(RenderSurfaceBase* surface, const Object* texture);
    // A render texture is being destroyed: when it is the target texture the camera returns to the
    // back buffer and logs "Releasing render texture that is set as Camera.targetTexture!".
    void OnTargetTextureReleased(const Object* texture);

    // --- What target activation asks of the camera being rendered ---
    bool GetIsRendering() const { return m_IsRendering; }
    // Set and cleared around the camera's render.
    void SetIsRendering(bool rendering) { m_IsRendering = rendering; }

    // The saved projection parameters of a render that changes them for a moment.
    struct ProjectionSnapshot
    {
        int32_t renderingPath;
        float fieldOfView;
        float aspect;
        bool implicitAspect;
        bool implicitFieldOfView;
    };
    ProjectionSnapshot GetProjectionSnapshot() const;
    void SetProjectionSnapshot(const ProjectionSnapshot& snapshot);

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    void OnTransformChanged();
    void RefreshView();
    void RefreshWorldToClip();
    void InvalidateProjection();
    // The eye's view and projection as the camera's explicit ones.
    void ApplyStereoEye(int eye);
    void BuildImplicitProjection(Matrix4x4f& out);
    Rectf GetTargetRectangle() const;
    // The render set-up's choice of an intermediate: the chain's first temporary (or last target),
    // started from the target texture's picture when the clear keeps colour.
    void SetupIntermediateTarget(ShaderPassContext& context, bool needsIntermediate, uint32_t flags);
    // The decisions above for a rendering path already worked out: the render's set-up asks all
    // three with nothing in between that could change the path.
    bool CalculateUsingHDR(int32_t renderingPath);
    bool CalculateNeedsIntermediateTarget(int32_t renderingPath);
    int CalculateAntiAliasing(int32_t renderingPath);
    bool UnprojectFromScreen(const Vector3f& screenPoint, Vector3f& out);
    float GetPlaneWorldWidth(float distance);
    // The general inverse of the up-to-date view, kept with the view bits it came from and
    // computed again whenever they differ: the same bits GetCameraToWorldMatrix gives, without
    // inverting an unchanged view once per converted point.
    const Matrix4x4f& GetCameraToWorldForConversions();

    CameraState m_State;
    bool m_IsRendering = false;
    // The pixel viewport the render's set-up worked out with its target settled, kept for the
    // render loop (its rectangle, its clears) and forgotten when the loop ends: nothing that runs in
    // between changes what it depends on, and scripts run only before and after.
    Rectf m_RenderPixelViewport;
    // The same rectangle rounded, for the viewport and the render loop's rectangle.
    GfxRectInt m_RenderPixelRect{0, 0, 0, 0};
    bool m_HasRenderPixelViewport = false;
    bool m_IsRenderingStereo = false;
    // Between the device's BeginEye and EndEye: a clear then clears an eye texture.
    bool m_IsRenderingEye = false;
    bool m_IsCulling = false;
    bool m_Culled = false;
    bool m_UsingHDR = false;
    int m_LastDepthPasses = 0;
    RenderLoop m_RenderLoop;
    // The shadow maps the render loop keeps for this camera; owned.
    ShadowMapCache* m_ShadowCache = nullptr;
    bool m_HasNonJitteredProjectionMatrix = false;
    bool m_UseJitteredProjectionMatrixForTransparentRendering = true;
    RenderTexture* m_CurrentTargetTexture = nullptr;
    RenderTexture* m_DepthTexture = nullptr;
    RenderTexture* m_DepthNormalsTexture = nullptr;
    Matrix4x4f m_PreviousViewProjectionMatrix = Matrix4x4f::kIdentity;
    Matrix4x4f m_NonJitteredProjectionMatrix = Matrix4x4f::kIdentity;
    Matrix4x4f m_ConversionView;
    Matrix4x4f m_ConversionCameraToWorld;
    bool m_HasConversionCameraToWorld = false;
    // The built-in camera matrices and clip planes the last set-up worked out, with the matrices
    // they were made from (the set-up's view and projection, the device's view and projection):
    // a camera that neither moved nor changed sets them again without two inversions, two
    // products, six planes and the billboards' axes, as the same bits make the same values.
    struct BuiltinMatrices
    {
        bool valid = false;
        Matrix4x4f view;
        Matrix4x4f projection;
        Matrix4x4f worldToCamera;
        Matrix4x4f cameraToWorld;
        Matrix4x4f reflection;
        Matrix4x4f inverseProjection;
        bool planesValid = false;
        Matrix4x4f deviceView;
        Matrix4x4f deviceProjection;
        Vector4f planes[6];
        // The billboards' axes and angle, which the view alone gives.
        bool billboardValid = false;
        Matrix4x4f billboardView;
        Vector3f billboardTangent;
        Vector3f billboardNormal;
        float billboardAngle = 0.0f;
    };
    BuiltinMatrices m_BuiltinMatrices;
    ImageFilters m_ImageFilters;
    IntermediateRendererList m_IntermediateRenderers;
    CommandBufferEventLists m_CommandBuffers;
};
