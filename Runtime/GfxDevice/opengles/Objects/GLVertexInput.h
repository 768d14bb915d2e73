#pragma once
// Vertex input of a draw: the channels of the geometry's layout become consecutive attribute
// indices (the order in which programs are linked), channels without a stream of their own read
// the device's default-value buffers, each attribute goes through the state cache so that an
// unchanged attribute costs no GL call, and attributes the previous draw left enabled are disabled.
// The current context's default vertex array stays bound; attribute state is rewritten inside it.
//
// Device thread; no allocation.

#include "Runtime/GfxDevice/opengles/Objects/GLStateCache.h"
#include "Runtime/Mesh/BatchVertices.h"

#include <cstdint>
#include <cstring>

enum
{
    kGLVertexChannelCount = 8,
};

// One vertex stream of a draw: the GL buffer name (0 none) and its stride in bytes.
struct GLVertexStream
{
    uint32_t buffer;
    uint32_t stride;
};

// The device's default-value buffer of a kind (0 for every channel but normal and tangent, 1 for
// those two) holding at least vertexCount elements of 8 bytes.
typedef GLVertexStream (*GLDefaultVertexBufferFunction)(void* user, int kind, uint32_t vertexCount);

// Kind (0 float, 1 normalised, 2 integer) and component count of a vertex channel format 0..4.
void GetVertexAttributeSetup(int channelFormat, int dimension, int& kind, int& components);

// Binds the attributes of one draw. The mask holds the channels the bound program reads; the layout
// has eight entries; vertexCount is the largest vertex count of the draw's ranges (0: channels
// without a stream are skipped). Channels past the attribute count are dropped with a warning.
// Every call runs it; it remembers its arguments in the cache's memo when its outcome depends on
// nothing else (no default buffers, no warning, at most kGLVertexInputMemoStreams streams).
void BindVertexInputChannels(GLStateCache& cache, uint32_t channelMask, const VertexChannelLayout* layout,
                             const GLVertexStream* streams, int baseVertex, int streamCount, uint32_t vertexCount,
                             GLDefaultVertexBufferFunction defaultBuffers, void* user);

// Whether the call repeats the memo's and the attribute shadow, valid, was not written since: then
// binding again would reach no GL call and change nothing. Compared as words, before every draw.
inline bool RepeatsVertexInputMemo(const GLStateCache& cache, const GLVertexInputMemo& memo, uint32_t channelMask,
                                   const VertexChannelLayout* layout, const GLVertexStream* streams, int baseVertex,
                                   int streamCount)
{
    static_assert(sizeof(VertexChannelLayout) * kGLVertexChannelCount == sizeof(memo.layout),
                  "the memo holds the layout's bytes");
    static_assert(sizeof(GLVertexStream) == 2 * sizeof(uint32_t), "the memo holds streams as two words");
    if (!memo.valid || !cache.IsValid() || memo.streamCount != streamCount)
        return false;
    // One branch for the rest: the draw path runs this for every draw.
    uint64_t difference = (memo.channelMask ^ channelMask) | (memo.baseVertex ^ static_cast<uint32_t>(baseVertex)) |
                          (memo.attributeWrites ^ cache.GetVertexAttributeWrites()) |
                          (memo.enabledAttributes ^ cache.GetEnabledVertexAttributes());
    for (int i = 0; i < 4; ++i)
    {
        uint64_t remembered;
        uint64_t given;
        memcpy(&remembered, memo.layout + 2 * i, sizeof(remembered));
        memcpy(&given, layout + 2 * i, sizeof(given));
        difference |= remembered ^ given;
    }
    for (int i = 0; i < streamCount; ++i)
    {
        uint64_t remembered;
        uint64_t given;
        memcpy(&remembered, memo.streams + 2 * i, sizeof(remembered));
        memcpy(&given, streams + i, sizeof(given));
        difference |= remembered ^ given;
    }
    return difference == 0;
}

// The draw's entry: nothing when the call repeats the last remembered one, else the full binding.
inline void SetVertexInputChannels(GLStateCache& cache, uint32_t channelMask, const VertexChannelLayout* layout,
                                   const GLVertexStream* streams, int baseVertex, int streamCount,
                                   uint32_t vertexCount, GLDefaultVertexBufferFunction defaultBuffers, void* user)
{
    if (RepeatsVertexInputMemo(cache, cache.GetVertexInputMemo(), channelMask, layout, streams, baseVertex,
                               streamCount))
        return;
    BindVertexInputChannels(cache, channelMask, layout, streams, baseVertex, streamCount, vertexCount, defaultBuffers,
                            user);
}
