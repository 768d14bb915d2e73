#pragma once
// ParticleRenderer (class 26, renderer type 4): draws the particles of the ParticleEmitter on its
// game object as quads built on the CPU in world space, in one of six render modes, with optional
// texture frames. It keeps its bounds around the particles, takes a snapshot of the particles and
// the current camera when a camera adds it to a node queue, and the node's draw reads only that
// snapshot. Settings, bounds and snapshot on the main thread; the draw where the queue draws.

#include "Runtime/Camera/SceneCulling/Renderer.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>

struct Particle;

enum ParticleRenderMode : int32_t
{
    kRenderCameraFacing = 0,
    kRenderStretchedAhead = 1,
    kRenderSortedCameraFacing = 2,
    kRenderStretched = 3,
    kRenderHorizontal = 4,
    kRenderVertical = 5,
};

// The stored "UV Animation" group.
struct UVAnimation
{
    int32_t xTile;
    int32_t yTile;
    float cycles;

    static const char* GetTypeName() { return "UVAnimation"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(xTile, "x Tile");
        transfer.Transfer(yTile, "y Tile");
        transfer.Transfer(cycles, "cycles");
    }
};

// The snapshot a render node carries, in the queue's page memory; the particle copy is the node's
// ("TempJobAlloc"), freed by its clean-up.
struct ParticleRenderNodeData
{
    Matrix4x4f emitterMatrix;
    Matrix4x4f viewMatrix;
    Vector3f cameraVelocity;
    Quaternionf cameraRotation;
    float sizeLimitDepthFactor;
    float sizeLimitConstant;
    float cameraVelocityScale;
    float velocityScale;
    float lengthScale;
    int32_t renderMode;
    int32_t uvFrameCount;
    bool useWorldSpace;
    int32_t particleCount;
    Particle* particles;
    int32_t uvRectCount;
    Rectf* uvRects;
};

// Position, normal (the camera's backward axis), colour bytes, texture coordinate.
struct LegacyParticleVertex
{
    Vector3f position;
    Vector3f normal;
    uint32_t color;
    float u;
    float v;
};
static_assert(sizeof(LegacyParticleVertex) == 9 * sizeof(float), "the particle vertex is 36 bytes");

enum : uint32_t { kLegacyParticleVertexChannels = 15 };

// The most frames a renderer's sheet holds (16 MiB of rectangles); past it the whole texture is used.
constexpr int32_t kLegacyParticleMaxFrames = 1 << 20;

class ParticleRenderer : public Renderer
{
public:
    ParticleRenderer(MemoryLabel label, ObjectCreationMode mode);
    ~ParticleRenderer() override;
    static Object* Produce(MemoryLabel label, ObjectCreationMode mode);
    const ClassRecord* GetClassRecord() const override;
    // The renderer's fields, then "m_CameraVelocityScale", "m_StretchParticles", "m_LengthScale",
    // "m_VelocityScale", "m_MaxParticleSize", "UV Animation" (class version 2; older data holds
    // "m_AnimatedTextureCount" in its place).
    DECLARE_OBJECT_SERIALIZE();
    void ResetToDefaults() override;
    void CheckConsistency() override;
    void AfterLoad(int32_t mode) override;

    // The bounds around the particles when they are dirty (flags read, never cleared here).
    void UpdateTransformInfo() override;
    // Visible while the emitter holds particles; without an emitter the renderer leaves the update
    // list. The scene membership follows.
    void UpdateSceneMembership() override;
    // -1 without an emitter, without particles, without a current camera or in an unknown mode.
    int AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeRequest& request) override;

    // One rectangle a frame of the x Tile by y Tile sheet; none for a single frame, or for a sheet
    // of more than kLegacyParticleMaxFrames frames (logged).
    void RebuildUVRects();
    // At least 1; a changed count rebuilds the frame rectangles.
    void SetUVAnimationXTile(int32_t tiles);
    void SetUVAnimationYTile(int32_t tiles);
    // Negative becomes 0.
    void SetUVAnimationCycles(float cycles);
    int32_t GetUVAnimationXTile() const { return m_UVAnimation.xTile; }
    int32_t GetUVAnimationYTile() const { return m_UVAnimation.yTile; }
    float GetUVAnimationCycles() const { return m_UVAnimation.cycles; }
    // A copy of the given rectangles; the tile counts stay, so the next rebuild replaces them.
    void SetUVRects(const Rectf* rects, int32_t count);
    int32_t GetUVRectCount() const { return m_UVRectCount; }
    const Rectf* GetUVRects() const { return m_UVRects; }

    int32_t m_StretchParticles;
    float m_LengthScale;
    float m_VelocityScale;
    float m_MaxParticleSize;
    float m_CameraVelocityScale;

private:
    void FreeUVRects();

    UVAnimation m_UVAnimation;
    int32_t m_UVRectCount;
    Rectf* m_UVRects;
};

extern ClassRecord g_ParticleRendererClassRecord;

// Frame rectangle i of an xTile by yTile sheet: along a row left to right, rows from the top.
Rectf LegacyParticleFrameRect(int32_t index, int32_t xTile, int32_t yTile);
// (rectangles) x cycles in float, NaN and negatives 0, at most 2^31 - 1, truncated.
int32_t LegacyParticleFrameCount(int32_t rectCount, float cycles);
// particleCount x 4 vertices of the node's particles into out; swapRedBlue for devices that read
// BGRA vertex colours. A mode outside 0-5 writes nothing (false).
bool GenerateLegacyParticleGeometry(LegacyParticleVertex* out, const ParticleRenderNodeData& data,
                                    const Particle* particles, const Rectf* rects, bool swapRedBlue = false);
// The node callbacks.
void DrawLegacyParticleNode(RenderNodeQueue& queue, int nodeIndex, const uint32_t* channels, int subsetIndex);
void ReleaseLegacyParticleNode(RenderNodeQueue& queue, int nodeIndex);
