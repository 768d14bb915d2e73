#include "Runtime/Sprites/SpriteBatching.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Math/ColorSpaceConversion.h"
#include "Runtime/Mesh/BatchVertices.h"

#include <cstring>
#include <new>

namespace
{
const size_t kSpritePlanPrefetchDistance = 8;

uint8_t SpriteColorByte(float value)
{
    const float clamped = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
    return static_cast<uint8_t>(clamped * 255.0f + 0.5f);
}

// Both arrays lie behind the header in the same block.
size_t SpriteBatchJobDataSize(uint32_t chunkCapacity)
{
    return sizeof(SpriteBatchJobData) + sizeof(GeometryJobRecord) * chunkCapacity +
           sizeof(SpriteBatchChunk) * chunkCapacity;
}

void CloseSpriteChunk(SpriteBatchJobData& job, uint32_t chunkIndex, uint32_t vertices, uint32_t indices, uint32_t stride)
{
    job.chunkInfos[chunkIndex] = GeometryJobRecord{nullptr, nullptr, vertices, indices, stride};
}
} // namespace

static_assert(alignof(SpriteBatchChunk) <= 16 && alignof(GeometryJobRecord) <= 16,
              "the job data's arrays follow its header in one 16-byte aligned block");

uint32_t SpriteBatchChunksFor(size_t remaining)
{
    const size_t chunks = (remaining + kSpriteBatchChunkSprites - 1) / kSpriteBatchChunkSprites;
    return chunks < 1 ? 1u : (chunks > kSpriteBatchMaxChunks ? kSpriteBatchMaxChunks : static_cast<uint32_t>(chunks));
}

SpriteBatchJobData* AllocateSpriteBatchJobData(uint32_t chunkCapacity)
{
    const uint32_t capacity =
        chunkCapacity < 1 ? 1u : (chunkCapacity > kSpriteBatchMaxChunks ? uint32_t(kSpriteBatchMaxChunks) : chunkCapacity);
    void* storage = MallocWithLabel(SpriteBatchJobDataSize(capacity), 16, kMemTempJobAlloc, 0, __FILE__, __LINE__);
    if (storage == nullptr)
        return nullptr;
    uint8_t* bytes = static_cast<uint8_t*>(storage);
    SpriteBatchJobData* job = new (storage) SpriteBatchJobData();
    job->chunkInfos = reinterpret_cast<GeometryJobRecord*>(bytes + sizeof(SpriteBatchJobData));
    job->chunks = reinterpret_cast<SpriteBatchChunk*>(bytes + sizeof(SpriteBatchJobData) +
                                                      sizeof(GeometryJobRecord) * capacity);
    job->jobHandle = 0;
    job->chunkCapacity = capacity;
    job->linearColors = false;
    job->blueFirstColors = false;
    return job;
}

void FreeSpriteBatchJobData(void* jobData)
{
    if (jobData != nullptr)
        FreeWithLabel(jobData, kMemTempJobAlloc);
}

uint32_t PackSpriteVertexColor(const ColorRGBA& color, bool linear, bool blueFirst)
{
    ColorRGBA value = color;
    if (linear)
        GammaToLinearColor(color, value);
    const uint8_t r = SpriteColorByte(value.r);
    const uint8_t g = SpriteColorByte(value.g);
    const uint8_t b = SpriteColorByte(value.b);
    const uint8_t a = SpriteColorByte(value.a);
    const uint8_t bytes[4] = {blueFirst ? b : r, g, blueFirst ? r : b, a};
    uint32_t packed;
    memcpy(&packed, bytes, sizeof(packed));
    return packed;
}

size_t PlanSpriteBatchSubmission(const SpriteBatchEntry* entries, size_t count, size_t start, uint32_t channelMask,
                                 uint32_t stride, SpriteBatchJobData& job, SpriteBatchSubmission& submission)
{
    submission = SpriteBatchSubmission{0, 0, 0};
    uint32_t closed = 0;
    uint32_t opened = 0;
    bool chunkOpen = false;
    uint32_t chunkVertices = 0;
    uint32_t chunkIndices = 0;
    size_t p = start;
    while (p < count)
    {
        // The node matrices and payloads lie apart from each other: asked for a few sprites ahead,
        // they arrive while the sprites before them are planned.
        if (p + kSpritePlanPrefetchDistance < count)
        {
            const SpriteBatchEntry& ahead = entries[p + kSpritePlanPrefetchDistance];
            __builtin_prefetch(ahead.worldMatrix);
            __builtin_prefetch(reinterpret_cast<const uint8_t*>(ahead.worldMatrix) + sizeof(Matrix4x4f) - 1);
            __builtin_prefetch(ahead.payload);
        }
        const SpriteBatchEntry& entry = entries[p];
        SharedSpriteMeshData* mesh = entry.payload != nullptr ? entry.payload->mesh : nullptr;
        if (mesh != nullptr)
        {
            const uint32_t v = static_cast<uint32_t>(mesh->vertices.size());
            const uint32_t i = static_cast<uint32_t>(mesh->indices.size());
            if (chunkOpen && submission.indexCount + i > kSpriteBatchMaxIndices)
                break;
            // The index limit alone lets 64 quads and then a 65535-vertex sprite share one
            // numbering that 16-bit indices cannot address.
            if (submission.vertexCount != 0 && submission.vertexCount + v > kSpriteBatchMaxVertices)
                break;
            // Job data sized for fewer entries than the list holds ends its submission when full.
            if (!chunkOpen && closed == job.chunkCapacity)
                break;
            if (!chunkOpen)
            {
                SpriteBatchChunk& chunk = job.chunks[closed];
                chunk.firstVertex = submission.vertexCount;
                chunk.count = 0;
                chunkVertices = 0;
                chunkIndices = 0;
                chunkOpen = true;
                ++opened;
            }
            SpriteBatchChunk& chunk = job.chunks[closed];
            const uint32_t k = chunk.count++;
            chunk.meshes[k] = mesh;
            chunk.colors[k] = entry.payload->color;
            chunk.channelMasks[k] = channelMask;
            // Straight into the chunk: scaling by 1 changes no bit, so only a flip rewrites it.
            chunk.matrices[k] = *entry.worldMatrix;
            if (entry.payload->flipX || entry.payload->flipY)
                chunk.matrices[k].ScaleBasis(
                    Vector3f(entry.payload->flipX ? -1.0f : 1.0f, entry.payload->flipY ? -1.0f : 1.0f, 1.0f));
            chunkVertices += v;
            chunkIndices += i;
            submission.vertexCount += v;
            submission.indexCount += i;
            if (chunk.count == kSpriteBatchChunkSprites)
            {
                CloseSpriteChunk(job, closed, chunkVertices, chunkIndices, stride);
                ++closed;
                chunkOpen = false;
            }
        }
        ++p;
        if (opened > kSpriteBatchMaxChunks - 1)
            break;
    }
    if (chunkOpen && job.chunks[closed].count != 0)
    {
        CloseSpriteChunk(job, closed, chunkVertices, chunkIndices, stride);
        ++closed;
    }
    submission.chunkCount = closed;
    return p;
}

void SpriteBatchGeometryJob(void* jobData, unsigned chunkIndex)
{
    SpriteBatchJobData& job = *static_cast<SpriteBatchJobData*>(jobData);
    const GeometryJobRecord& record = job.chunkInfos[chunkIndex];
    if (record.vertices == nullptr || record.indices == nullptr)
        return;
    const SpriteBatchChunk& chunk = job.chunks[chunkIndex];
    uint8_t* vertices = static_cast<uint8_t*>(record.vertices);
    uint16_t* indices = static_cast<uint16_t*>(record.indices);
    uint32_t base = chunk.firstVertex;
    for (uint32_t k = 0; k < chunk.count; ++k)
    {
        const SharedSpriteMeshData& mesh = *chunk.meshes[k];
        const uint32_t color = PackSpriteVertexColor(chunk.colors[k], job.linearColors, job.blueFirstColors);
        TransformSpriteVertices(vertices, indices, chunk.channelMasks[k], chunk.matrices[k], mesh.vertices.data(),
                                static_cast<uint32_t>(mesh.vertices.size()), mesh.indices.data(),
                                static_cast<uint32_t>(mesh.indices.size()), color, base);
        base += static_cast<uint32_t>(mesh.vertices.size());
    }
}
