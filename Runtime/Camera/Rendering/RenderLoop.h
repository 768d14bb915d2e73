#pragma once
// A camera's render loop: what one render of the camera draws, in order. BeginFrame makes the
// render's context over the frame's shared render data (its node queues), Render splits the main
// queue's nodes into opaque and transparent objects at queue 2500 and runs the passes of the
// rendering path (the forward loop, the deferred loops, the skybox, the opaque image effects and
// the transparent objects); RenderImageEffects runs the final image effects and EndFrame hands the
// render's textures back and drops the context. The passes lie above the camera: the render loops
// install them (SetRenderPathFunction), and until then a render draws nothing, not even its clear,
// which the passes make.
//
// Main thread; the context is counted so that render jobs still drawing keep it alive.

#include "Runtime/Camera/Culling/ShadowCasterCulling.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/RectInt.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class Camera;
class RenderNodeQueue;
class RenderTexture;
class Shader;
class SharedMaterialData;
class ShadowMapCache;
struct ShaderPassContext;
struct CameraCullData;
struct SharedRenderData;
class RenderLoop;

enum
{
    kRenderLoopBuiltinTargetCount = 16,
    // Queues up to this one are opaque.
    kRenderQueueLastOpaque = 2500,
};

// One visible material slot of a renderer node.
struct RenderObject
{
    Shader* shader;
    // Identifies the shared material data.
    uint32_t materialSortKey;
    uint32_t nodeIndex;
    int16_t renderQueue;
    uint16_t subMeshIndex;
    // -1: the shader's own choice; the forward loop fills it in.
    int16_t subShaderIndex;
    int16_t materialIndex;
    // The camera value (view depth, or minus the squared distance) minus the node's sorting bias.
    float sortingDistance;
    float negatedViewDepth;
    // The sub-mesh in the low 16 bits, the node's batching key in the high 16.
    uint32_t batchingKey;
};

// One camera render's shared state (16-byte aligned). A render loop keeps its context from one
// render to the next while no render job holds it, so that a render starts over in it rather
// than allocating and zeroing one: the loop's contexts and their object arrays take label Renderer,
// since job memory (TempJobAlloc, the default here) is expected back within four frames.
class RenderLoopContext : public GfxSharedObject
{
public:
    explicit RenderLoopContext(MemoryLabel label = kMemTempJobAlloc);
    // Drops the shared render data; the object arrays go with the context.
    ~RenderLoopContext() override;
    // The state of a fresh context, the arrays emptied with their memory kept; the shared render
    // data's reference is dropped.
    void Reset();

    Camera* camera;
    // The culling output's camera record, as the shadow code reads it.
    CameraCullingParameters cullingParameters;
    ShadowMapCache* shadowCache;
    Matrix4x4f worldToCamera;
    GfxRectInt pixelRect;
    Vector3f cameraPosition;
    bool orthographicSort;
    bool stereo;
    bool hasReplacementShader;
    SharedRenderData* sharedRenderData;
    RenderNodeQueue* mainQueue;
    RenderNodeQueue* shadowQueue;
    dynamic_array<RenderObject> opaqueObjects;
    dynamic_array<RenderObject> transparentObjects;
    void* depthPassState;
    int32_t depthPassIndex;
    RenderLoop* loop;
};

class RenderLoop
{
public:
    RenderLoop() = default;
    ~RenderLoop();
    RenderLoop(const RenderLoop&) = delete;
    RenderLoop& operator=(const RenderLoop&) = delete;

    // A fresh context with one reference on the shared render data (a previous one is dropped):
    // the last render's, reset, where no render job held it when that render ended.
    void BeginFrame(Camera& camera, SharedRenderData* shared);
    // The render of the path (-1 to 3) through the installed passes.
    void Render(int32_t renderingPath, CameraCullData& cullData, ShadowMapCache* shadowCache, bool stereo);
    // The final (or after-opaque) image-effect step into the target.
    void RenderImageEffects(RenderTexture* target, bool opaque);
    void RenderOpaqueImageEffects(RenderTexture* target) { RenderImageEffects(target, true); }
    // The slot textures go back, the frame's grab textures too, and the context is released (kept
    // for the next render, its frame's references dropped, where nothing else holds it).
    void EndFrame();

    // The render's textures by slot (depth, G-buffer and the like); null where none is made. A slot
    // texture comes from the temporary pool and goes back to it at EndFrame; slots 1 and 2 (the
    // active target, the camera's target) are never stored.
    void SetRenderTexture(int slot, RenderTexture* texture);
    RenderTexture* GetRenderTexture(int slot) const;
    RenderLoopContext* GetContext() const { return m_Context; }
    // The forward loop's opaque passes as its last sort left them, each the place the pass had
    // among the selected ones: kept from frame to frame, so that a frame whose order has not changed
    // is checked rather than sorted. Written by the sort job, which its render waits for.
    dynamic_array<uint32_t>& GetKeptOpaqueOrder() { return m_KeptOpaqueOrder; }
    // Room for the forward loop's opaque orders of a frame, in words (six a selected pass). They are
    // made and sorted within one render, which waits for its sort, so one buffer serves every frame:
    // a frame writes them where the frame before left them in the cache, not into job memory that
    // the frames before have moved on from.
    dynamic_array<uint64_t>& GetOpaqueOrderRoom() { return m_OpaqueOrderRoom; }

private:
    void PrepareCamera(Camera& camera, CameraCullData& cullData, bool stereo);
    void BuildRenderObjects(CameraCullData& cullData);

    RenderLoopContext* m_Context = nullptr;
    // The last render's context, held by nothing else when that render ended.
    RenderLoopContext* m_KeptContext = nullptr;
    RenderTexture* m_Textures[kRenderLoopBuiltinTargetCount] = {};
    // Bit s set while slot s holds a texture: most renders fill none, and clearing and handing back
    // all sixteen at each begin, prepare and end was a few percent of a camera's frame.
    uint32_t m_FilledSlots = 0;
    static_assert(kRenderLoopBuiltinTargetCount <= 32, "a bit a slot");
    dynamic_array<uint32_t> m_KeptOpaqueOrder{kMemRenderer};
    dynamic_array<uint64_t> m_OpaqueOrderRoom{kMemRenderer};
};

// The replacement sub-shader for one material slot of an object drawn with `shader`: the first one
// without a tag (-1), else the first whose tag value is the material's override or the shader's
// own; -1 when the slot is not drawn.
int FindReplacementSubShader(const Shader& replacement, int32_t tag, const SharedMaterialData* material,
                             const Shader* shader);

// The device's view matrix from the camera, and its projection: the camera's own with the flag set,
// else its non-jittered projection when it holds one, else its projection.
void ApplyCameraMatricesToDevice(Camera& camera, bool fullProjection);

// The passes of a render's path over the prepared context: the render loops' entry, which they
// install at start-up; null takes them out.
typedef void (*RenderPathFunction)(RenderLoopContext& context, int32_t renderingPath, CameraCullData& cullData);
void SetRenderPathFunction(RenderPathFunction function);
