#pragma once
// Batched sprite drawing: a run of sprite render nodes becomes submissions of up to 128 chunks of up
// to 64 sprites, whose vertices jobs transform to world space, one job per chunk, so that each
// submission is one draw. Planning runs on the drawing thread; the chunk jobs on workers, each
// writing only its own chunk's slice of the mapped buffers.

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Sprites/SpriteRenderData.h"

#include <cstddef>
#include <cstdint>

// The payload of one sprite render node: the mesh (one reference held; null when the sprite had no
// geometry to draw), and the renderer's flips and colour when the node was filled.
struct SpriteNodeData
{
    SharedSpriteMeshData* mesh;
    bool flipX;
    bool flipY;
    ColorRGBA color;
};

enum : uint32_t
{
    kSpriteBatchChunkSprites = 64,
    kSpriteBatchMaxChunks = 128,
    // The index total past which a sprite joining an open chunk starts the next submission.
    kSpriteBatchMaxIndices = 31999,
    // 16-bit indices address this many vertices of one submission.
    kSpriteBatchMaxVertices = 65536,
};

// Up to 64 sprites whose vertices one job writes.
struct SpriteBatchChunk
{
    // Borrowed from the nodes, which hold the references.
    SharedSpriteMeshData* meshes[kSpriteBatchChunkSprites];
    ColorRGBA colors[kSpriteBatchChunkSprites];
    uint32_t channelMasks[kSpriteBatchChunkSprites];
    // Each node's world matrix with the flips applied.
    Matrix4x4f matrices[kSpriteBatchChunkSprites];
    // The chunk's first vertex among all vertices of its submission.
    uint32_t firstVertex;
    uint32_t count;
};

// One submission, allocated as one block (TempJobAlloc) by AllocateSpriteBatchJobData and freed by
// FreeSpriteBatchJobData.
struct SpriteBatchJobData
{
    GeometryJobRecord* chunkInfos;
    SpriteBatchChunk* chunks;
    uint32_t jobHandle;
    // Records and chunks the block has room for, 1 to 128.
    uint32_t chunkCapacity;
    // How vertex colours are written: converted from gamma to linear, and blue first.
    bool linearColors;
    bool blueFirstColors;
};

// What one planned submission holds.
struct SpriteBatchSubmission
{
    uint32_t chunkCount;
    uint32_t vertexCount;
    uint32_t indexCount;
};

// One sprite of a batch list: its node's payload and world matrix.
struct SpriteBatchEntry
{
    const SpriteNodeData* payload;
    const Matrix4x4f* worldMatrix;
};

// Room for chunkCapacity chunks and their records (taken into 1 to 128): a submission of n sprites
// never needs more than n / 64 rounded up, and a full block is some 750 KB. Null when the memory
// cannot be had.
SpriteBatchJobData* AllocateSpriteBatchJobData(uint32_t chunkCapacity = kSpriteBatchMaxChunks);
// The chunks a submission planned from `remaining` list entries can need at most.
uint32_t SpriteBatchChunksFor(size_t remaining);
// The device's clean-up after a submission's jobs: void* for the job system.
void FreeSpriteBatchJobData(void* jobData);

// The vertex colour of a payload colour: r, g and b taken from gamma to linear when linear, each
// channel clamped to [0, 1], scaled to 255 and rounded, stored R, G, B, A in memory (B, G, R, A
// when blueFirst).
uint32_t PackSpriteVertexColor(const ColorRGBA& color, bool linear, bool blueFirst);

// Plans the submission that starts at entry start: entries without a mesh are skipped; a sprite
// that would join an open chunk past the index limit, or take the submission past what 16-bit
// indices address, starts the next submission; a full chunk closes; the submission ends after the
// entry that opened its 128th chunk, or before the entry that would open a chunk past the job
// data's room. Fills the job data's chunks and chunk records (write pointers
// null, for the device) and answers the position of the first entry it did not consider.
size_t PlanSpriteBatchSubmission(const SpriteBatchEntry* entries, size_t count, size_t start, uint32_t channelMask,
                                 uint32_t stride, SpriteBatchJobData& job, SpriteBatchSubmission& submission);

// Writes the chunk's sprites into its record's destinations (nothing when the device gave none):
// void* and the chunk index, for the job system.
void SpriteBatchGeometryJob(void* jobData, unsigned chunkIndex);
