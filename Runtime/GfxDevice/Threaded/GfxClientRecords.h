#pragma once
// The records by which the device client names objects that only the render thread can create
// (surfaces, buffers, skinning records, state objects, vertex declarations), and the fixed records
// that travel inside its commands. A client record is allocated at once by the client; the
// creating command carries its address and the render thread stores the real object into it, so
// creation never waits: the render thread replays in order, and the real object exists before any
// later command that names the record is replayed.

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"
#include "Runtime/Shaders/ComputeShaderData.h"

#include <cstdint>

// A surface of the client: the description, then the real device's surface (null until created),
// a reserved word and the load state (0 nothing known, 1 cleared, 2 drawn into, 3 replaced by
// another binding; kept only while surface tracking is on).
struct ClientRenderSurface : RenderSurfaceBase
{
    RenderSurfaceBase* realSurface;
    uint32_t reserved;
    uint32_t loadState;
};

enum
{
    kClientSurfaceLoadNothing = 0,
    kClientSurfaceLoadCleared = 1,
    kClientSurfaceLoadDrawn = 2,
    kClientSurfaceLoadReplaced = 3,
};

// A buffer of the client: the common buffer part, the staging block of an open buffer write, the
// real device's buffer, and the link of the records that threads other than the client's own have
// deleted and that wait for the client's thread.
class ClientGfxBuffer : public GfxBuffer
{
public:
    explicit ClientGfxBuffer(GfxBufferKind kind) : GfxBuffer(kind) {}
    uint8_t* m_Staging = nullptr;
    uint32_t m_WriteOffset = 0;
    uint32_t m_WriteSize = 0;
    GfxBuffer* m_RealBuffer = nullptr;
    ClientGfxBuffer* m_NextLetGo = nullptr;
};

// A skinning record of the client: the bone count of the last pose update and the real record.
class ClientGPUSkinningInfo
{
public:
    virtual ~ClientGPUSkinningInfo() {}
    int32_t m_BoneCount = 0;
    GPUSkinningInfo* m_RealInfo = nullptr;
};

// One entry of a state cache: a copy of the description and the real device's state object.
template<class Description, class RealState>
struct ClientStateRecord
{
    Description description;
    RealState* realState;
};

typedef ClientStateRecord<GfxBlendState, DeviceBlendState> ClientBlendState;
typedef ClientStateRecord<GfxDepthState, DeviceDepthState> ClientDepthState;
typedef ClientStateRecord<GfxStencilState, DeviceStencilState> ClientStencilState;
typedef ClientStateRecord<GfxRasterState, DeviceRasterState> ClientRasterState;

// A vertex declaration of the client: the real device's declaration (null until the render thread,
// or a client without thread, first needs it) and the layout it describes.
class ClientVertexDeclaration
{
public:
    virtual ~ClientVertexDeclaration() {}
    VertexDeclaration* m_RealDeclaration = nullptr;
    // The 32-byte channel layout it describes: stream, offset, format and dimension of each of
    // the eight shader channels.
    VertexDeclarationCache::Key m_Layout;
};

// --- Fixed records inside commands (host layout: pointers take the host's size) ---

struct GfxClearRecord
{
    uint32_t clearFlags;
    float color[4];
    float depth;
    int32_t stencil;
};

struct GfxSetTexturesRecord
{
    int32_t shaderStage;
    uint32_t count;
};

struct GfxTextureParamsRecord
{
    TextureID texture;
    int32_t dimension;
    int32_t filter;
    int32_t wrap;
    int32_t anisoLevel;
    float mipBias;
    uint32_t hasMipMaps; // low byte
    int32_t colorSpace;
    int32_t compareMode;
};

struct GfxConstantBufferRecord
{
    int32_t nameId;
    uint32_t size;
    uint8_t hasData;
    uint8_t padding[3];
};

struct GfxUpdateBufferRecord
{
    ClientGfxBuffer* buffer;
    int32_t usage;
    int32_t mode;
    uint32_t size;
    uint32_t uploadFlags;
    uint32_t hasData;
};

struct GfxEndBufferWriteRecord
{
    ClientGfxBuffer* buffer;
    uint32_t offset;
    uint32_t size;
};

struct GfxDrawBuffersRecord
{
    ClientGfxBuffer* indexBuffer;
    uint32_t streamCount;
    uint32_t rangeCount;
    ClientVertexDeclaration* declaration;
    uint32_t channels;
    // 0 when the caller gave no channel word: the device then takes its bound program's channels.
    uint32_t hasChannels;
};

struct GfxClientStream
{
    ClientGfxBuffer* buffer;
    uint32_t stride;
};

struct GfxSkinOnGPURecord
{
    ClientGfxBuffer* sourceStreamBuffer;
    uint32_t sourceStride;
    ClientGfxBuffer* sourceBuffer;
    ClientGPUSkinningInfo* info;
    ClientGfxBuffer* destination;
    int32_t vertexCount;
    int32_t bonesPerVertex;
    int32_t channelMask;
    uint8_t lastThisFrame;
    uint8_t padding[3];
};

struct GfxSurfacePairRecord
{
    ClientRenderSurface* first;
    ClientRenderSurface* second;
};

struct GfxSurfaceFlagsRecord
{
    ClientRenderSurface* surface;
    uint32_t flagsToSet;
    uint32_t flagsToClear;
};

struct GfxGrabRecord
{
    ClientRenderSurface* color;
    ClientRenderSurface* depth;
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};

struct GfxUploadTexture2DRecord
{
    TextureID texture;
    int32_t dimension;
    uint32_t dataSize;
    int32_t width;
    int32_t height;
    int32_t format;
    int32_t mipCount;
    uint32_t uploadFlags;
    int32_t textureWord;
    int32_t colorSpace;
};

struct GfxUploadTextureSubData2DRecord
{
    TextureID texture;
    uint32_t dataSize;
    int32_t mipLevel;
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
    int32_t format;
    int32_t colorSpace;
};

struct GfxUploadTextureCubeRecord
{
    TextureID texture;
    uint32_t dataSize;
    int32_t faceDataSize;
    int32_t size;
    int32_t format;
    int32_t mipCount;
    uint32_t uploadFlags;
    int32_t colorSpace;
};

struct GfxUploadTexture3DRecord
{
    TextureID texture;
    uint32_t dataSize;
    int32_t width;
    int32_t height;
    int32_t depth;
    int32_t format;
    int32_t mipCount;
    uint32_t uploadFlags;
};

struct GfxUploadTexture2DArrayRecord
{
    TextureID texture;
    uint32_t elementSize;
    int32_t width;
    int32_t height;
    uint32_t elementCount;
    int32_t format;
    int32_t mipCount;
    uint32_t uploadFlags;
    int32_t colorSpace;
};

struct GfxUploadTextureCubeArrayRecord
{
    TextureID texture;
    uint32_t faceDataSize;
    int32_t size;
    uint32_t cubeCount;
    int32_t format;
    int32_t mipCount;
    uint32_t uploadFlags;
    int32_t colorSpace;
};

struct GfxCopyTextureRecord
{
    TextureID source;
    TextureID destination;
};

struct GfxCopyTextureElementRecord
{
    TextureID source;
    int32_t sourceElement;
    int32_t sourceMip;
    TextureID destination;
    int32_t destinationElement;
    int32_t destinationMip;
};

struct GfxCopyTextureRegionRecord
{
    TextureID source;
    int32_t sourceElement;
    int32_t sourceMip;
    int32_t sourceX;
    int32_t sourceY;
    int32_t width;
    int32_t height;
    TextureID destination;
    int32_t destinationElement;
    int32_t destinationMip;
    int32_t destinationX;
    int32_t destinationY;
};

struct GfxSparseTextureRecord
{
    TextureID texture;
    int32_t width;
    int32_t height;
    int32_t format;
    int32_t mipCount;
    int32_t colorSpace;
    int32_t* tileSize; // two words: width, height
};

struct GfxSparseTileRecord
{
    TextureID texture;
    int32_t tileX;
    int32_t tileY;
    int32_t mip;
    uint32_t dataSize;
    int32_t rowPitch;
    // The bytes follow only when the caller gave data (a size without data sends none).
    uint32_t hasData;
};

// The native object travels at the host's pointer size.
struct GfxNativeTextureRecord
{
    TextureID texture;
    intptr_t nativeTexture;
    int32_t dimension;
};

// Compute objects only the render thread can make (label GfxThread). A program's handle is the
// record's address; a constant buffer is named to the caller by a compute buffer id of the client,
// which the client maps to the record. The real handle is null (0) until the render thread, or the
// client itself on its direct path, has stored it.
enum
{
    // Constant buffers of one call.
    kMaxComputeConstantBuffers = 16,
};
struct ClientComputeProgram
{
    ComputeProgramHandle real;
};
struct ClientComputeConstantBuffer
{
    ComputeBufferID real;
    uint32_t size;
};
// One constant buffer of UpdateComputeConstantBuffers with its entries of the three word arrays.
struct GfxComputeConstantBufferEntry
{
    ClientComputeConstantBuffer* buffer;
    uint32_t size;
    uint32_t offset;
    int32_t bindPoint;
};
// The caller's kernel and lists, which the render thread rewrites while the caller waits.
struct GfxComputeResolveRecord
{
    ClientComputeProgram* program;
    ComputeShaderKernel* kernel;
    dynamic_array<ComputeShaderCB>* constantBuffers;
    dynamic_array<ComputeShaderParam>* looseParams;
    uint32_t resourcesResolved;
};
// A loose compute parameter as SetComputeUniform carries it.
struct GfxComputeUniformRecord
{
    int32_t name;
    int32_t type;
    int32_t offset;
    int32_t arraySize;
    int32_t rowCount;
    int32_t colCount;
};
// One entry of each of the four resource sections of SetComputeResources, copied by value.
struct GfxComputeTextureEntry
{
    TextureID texture;
    int32_t dimension;
    int32_t bindPoint;
};
struct GfxComputeInBufferEntry
{
    ComputeBufferID buffer;
    int32_t bindPoint;
    ComputeBufferCounter counter;
};
struct GfxComputeOutEntry
{
    ComputeBufferID buffer;
    TextureID texture;
    int32_t dimension;
    uint32_t bindPoint;
    ComputeBufferCounter counter;
};
struct GfxComputeDispatchRecord
{
    ClientComputeProgram* program;
    int32_t x;
    int32_t y;
    int32_t z;
};

// A pass's programs as the render thread binds them: per stage the device program and its
// parameter table (null for unused stages). Each stage with a program follows with its prepared
// values (GfxCommandItems::StageValues).
struct GfxSetShadersRecord
{
    GpuProgram* programs[6];
    const GpuProgramParameters* layouts[6];
};

// What the client prepares the stage values from: the pass's two property sheets.
struct GfxStageValuesSource
{
    const ShaderPropertySheet* properties;
    const ShaderPropertySheet* globalProperties;
};

// The stage values as read: each stage's prepared block in the stream (null for a stage without
// program or parameter table) and its size word.
struct GfxStageValues
{
    const uint8_t* values[6];
    uint32_t sizes[6];
};

// A staged dynamic-geometry chunk: its vertices, then (at indexOffset) its 16-bit indices, in one
// streamed block of byteCount bytes; chunkId is the client geometry's handle id.
struct GfxDynamicGeometryWriteRecord
{
    uint32_t stride;
    uint32_t vertexCount;
    uint32_t indexCount;
    int32_t topology;
    int32_t chunkId;
    uint32_t frame;
    uint32_t indexOffset;
    uint32_t byteCount;
};

// Geometry jobs scheduled on the render thread's device: the jobs write straight into its transient
// geometry, for the client's chunk handle (chunkId, frame); jobHandle is the client's handle, which
// the end of the jobs names.
struct GfxScheduleGeometryJobsRecord
{
    JobForEachFunction function;
    JobFunction cleanup;
    void* jobData;
    GeometryJobRecord* records;
    int32_t count;
    int32_t topology;
    int32_t chunkId;
    uint32_t frame;
    uint32_t jobHandle;
};

// One draw of a chunk written in the same client frame: the whole chunk, or the one range given.
struct GfxDynamicGeometryDrawRecord
{
    ClientVertexDeclaration* declaration;
    int32_t chunkId;
    uint32_t frame;
    uint32_t channels;
    uint32_t hasChannels;
    uint32_t channelMask;
    uint32_t hasRange;
    DynamicGeometryRange range;
};

struct GfxVRDeviceEventRecord
{
    int32_t event;
    int32_t data;
};

struct GfxPresentRecord
{
    uint8_t signal;
    uint8_t hasRegion;
    uint8_t reserved[2];
    int32_t frameNumber;
};

struct GfxImmediateBeginRecord
{
    int32_t primitiveType;
    uint8_t hasChannels;
    uint8_t padding[3];
};

struct GfxVector3Record
{
    float x;
    float y;
    float z;
};

struct GfxVector4Record
{
    float x;
    float y;
    float z;
    float w;
};

struct GfxTexCoordRecord
{
    int32_t unit;
    float x;
    float y;
    float z;
};

struct GfxScreenshotRecord
{
    int32_t left;
    int32_t bottom;
    int32_t width;
    int32_t height;
    uint8_t* destination;
    uint8_t* result;
};

struct GfxReadbackRecord
{
    ImageReference* image;
    int32_t left;
    int32_t bottom;
    int32_t width;
    int32_t height;
    int32_t destX;
    int32_t destY;
    uint8_t* result;
};

struct GfxDepthBiasRecord
{
    float bias;
    float slopeBias;
};

// A debug name: its target and the text length including the terminating zero.
template<class Target>
struct GfxNameRecord
{
    Target target;
    uint32_t length;
};
