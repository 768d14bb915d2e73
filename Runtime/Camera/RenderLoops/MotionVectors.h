#pragma once
// The motion vectors pass of a camera render: after the opaque objects and the sky, a texture of
// the screen-space motion of every pixel since the camera's last render, which image effects read
// as "_CameraMotionVectorsTexture". One full-screen quad of the built-in motion-vector material
// gives the motion that the camera's own movement explains (from the depth buffer and the two
// view-projections); the opaque objects that moved, that bring last-frame positions or their own
// "MOTIONVECTORS" pass, or that force zero motion are drawn again over it with their previous
// model matrices, sorted, on device render jobs.
//
// RenderMotionVectors runs on the thread that renders the camera; the sort is one job, and the
// draws are render jobs that only read the set and write through their own device.

#include "Runtime/Camera/Rendering/RenderLoop.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class Camera;
class Pass;
class Shader;
class SharedMaterialData;
struct JobToken;

enum
{
    // The render loop slot that holds the motion-vector target until the frame ends.
    kRenderLoopMotionVectorSlot = 15,
    // Two half floats.
    kMotionVectorRenderTextureFormat = 13,
    // Bits 2-3 of a node's flag byte: 1 per-object motion, 2 drawn with forced zero motion.
    kMotionVectorModeCamera = 0,
    kMotionVectorModeObject = 1,
    kMotionVectorModeForceNoMotion = 2,
};

// One object draw of the pass.
struct MotionVectorEntry
{
    // The built-in material's shared data, or the object's own when its shader has the pass; the
    // set holds the references.
    SharedMaterialData* materialData;
    Shader* shader;
    Pass* pass;
    int32_t passIndex;
    // Index into the set's copy of the opaque objects.
    int32_t renderObject;
    Matrix4x4f previousViewProjection;
    Matrix4x4f previousModel;
    Matrix4x4f nonJitteredViewProjection;
};

// What the render jobs of one pass read (label TempJobAlloc, one reference for its creator): the
// render's context, a copy of its opaque objects, the entries and the built-in material's data.
class MotionVectorRenderSet : public RenderJobObject
{
public:
    // Takes over one reference to the built-in material's data; copies the context's opaque objects.
    MotionVectorRenderSet(RenderLoopContext& context, SharedMaterialData* builtinMaterial);
    ~MotionVectorRenderSet() override;

    // One render job per max(entries / workers + 1, 128) entries, at least one (possibly empty),
    // each after the dependency, on the current device.
    void ScheduleRenderJobs(const JobToken& dependency);

    RenderLoopContext* context;
    dynamic_array<RenderObject> objects{kMemTempJobAlloc};
    dynamic_array<MotionVectorEntry> entries{kMemTempJobAlloc};
    SharedMaterialData* builtinMaterial;
};

// One render job's range of entries, with its copy of the global shader state and a counted
// reference to the render's context, dropped once the device has run the job.
class MotionVectorRenderJob : public RenderJobData
{
public:
    MotionVectorRenderJob(const ShaderPassContext& globalState, RenderLoopContext& loopContext);
    ~MotionVectorRenderJob() override;
    void Complete() override { ReleaseContext(); }
    void ReleaseContext();

    ShaderPassContext shaderState;
    RenderLoopContext* context;
    int32_t firstEntry;
    int32_t endEntry;
};

// The pass; nothing happens unless the camera asks for depth and motion vectors, the built-in
// motion-vector shader (graphics setting 5) is on, resolves, runs on the device and has more than
// two passes with a "MOTIONVECTORS" one, the device renders motion vectors and the temporary pool
// gives the target.
void RenderMotionVectors(RenderLoopContext& context);

// Whether motion vectors can be rendered: graphics setting 5 is on with a shader that resolves and
// is supported, and the device capability is set. False without graphics settings.
bool MotionVectorsSupported();

// This frame's view-projection without projection jitter, in the device's convention.
Matrix4x4f ComputeNonJitteredViewProjection(Camera& camera);

// The draw order: node sorting key, queue, the distance's top eight bits ascending; batching key,
// distance, node secondary sort value descending; the object index ascending (a total order).
bool MotionVectorEntryLess(const MotionVectorRenderSet& set, const MotionVectorEntry& a, const MotionVectorEntry& b);

// Whether a node's two matrices differ anywhere by more than 1e-5.
bool MotionVectorMatricesDiffer(const Matrix4x4f& current, const Matrix4x4f& previous);

// The render job function: draws the job's entries one by one.
void DrawMotionVectorObjectsJob(RenderJobData* data, RenderJobObject* userData);

// Destroys the pass's own material (engine shutdown); the next pass makes it again.
void CleanupMotionVectorMaterial();
