#pragma once
// The render-state block the OpenGL device owns and the compute state below it keeps its
// random-write targets and barrier stamps in.

#include <cstdint>

class GLStateCache;

enum
{
    kGLRandomWriteTargetCount = 8,
    kGLBarrierStampCount = 13,
    kGLBuiltinSamplerCount = 4,
    kGLCounterSlotCount = 256,
};

// Above the transform bits of matrixDirtyFlags: a barrier made pending raises it, so that the one
// word the device's draws test tells them that the barriers need a flush.
constexpr uint32_t kGLDirtyPendingBarriers = 1u << 31;
// Beside it: the buffer pool's frame step raises it in the word its device gave the pool, so that
// the repeated draws find in that word that their buffers' use is not recorded in the new frame.
constexpr uint32_t kGLDirtyNewBufferFrame = 1u << 28;
// And the state cache's: a tessellated program made current raises it, so that the draws, which
// then draw patches whatever their topology, prepare in full and leave the repeated draw's path.
constexpr uint32_t kGLDirtyTessellatedProgram = 1u << 27;
// And the state cache's again: every write of its vertex-attribute shadow and every change of its
// element-array shadow (an invalidation's among them) raise it, so that the repeated draw finds in
// the word that GL's vertex input may no longer be the one its memo bound.
constexpr uint32_t kGLDirtyVertexInput = 1u << 26;

// The device's render-state block: the state cache it draws through, the transform dirty bits
// the index-buffer binds raise (with the pending-barrier bit and the device's own bits above
// them), and the compute bookkeeping the barriers read. The state-object
// caches, viewport and scissor join it with the render-state layer.
struct GLRenderStateBlock
{
    GLStateCache* stateCache;
    uint32_t matrixDirtyFlags;
    uint32_t samplers[kGLBuiltinSamplerCount];
    int32_t highestRandomWriteIndex;
    uint32_t randomWriteTextures[kGLRandomWriteTargetCount];
    uint32_t randomWriteBuffers[kGLRandomWriteTargetCount];
    uint64_t barrierStamps[kGLBarrierStampCount];
    uint64_t barrierCounter;
    uint32_t pendingBarriers;
};
