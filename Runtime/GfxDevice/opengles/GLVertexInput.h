#pragma once
// Vertex input of a draw: the channels of the geometry's layout become consecutive attribute
// indices (the order in which programs are linked), channels without a stream of their own read
// the device's default-value buffers, each attribute goes through the state cache so that an
// unchanged attribute costs no GL call, and attributes the previous draw left enabled are disabled.
// The current context's default vertex array stays bound; attribute state is rewritten inside it.
//
// Device thread; no allocation.

#include "Runtime/Mesh/BatchVertices.h"

#include <cstdint>

class GLStateCache;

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
void SetVertexInputChannels(GLStateCache& cache, uint32_t channelMask, const VertexChannelLayout* layout,
                            const GLVertexStream* streams, int baseVertex, int streamCount, uint32_t vertexCount,
                            GLDefaultVertexBufferFunction defaultBuffers, void* user);
