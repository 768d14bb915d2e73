#pragma once
// The draw callbacks sprite render nodes carry: one node drawn alone through transient geometry
// with the node's world matrix on the device, or a run of nodes drawn as batched submissions whose
// vertices chunk jobs write in world space, one draw per submission; and the release of a node's
// payload. They run on the thread that owns the current device.

#include <cstdint>

class RenderNodeQueue;
struct RenderNodeBatch;
struct SpriteNodeData;

// The node's data kind word holds its SpriteNodeData. A node without a mesh draws nothing.
void DrawSpriteNode(RenderNodeQueue& nodes, int nodeIndex, const uint32_t* channels, int subMeshIndex);
// Nodes without a mesh are skipped; the first node's property sheet stands for the batch.
void DrawSpriteNodeBatch(RenderNodeQueue& nodes, const RenderNodeBatch& batch, const uint32_t* channels);
// Gives back the payload's mesh reference.
void ReleaseSpriteNodeData(RenderNodeQueue& nodes, int nodeIndex);
// The sprite vertex format for a pass's channel request: position, colour and uv, with the normal
// and the tangent when asked; its stride.
uint32_t SpriteVertexChannels(uint32_t request);
uint32_t SpriteVertexStride(uint32_t channels);
