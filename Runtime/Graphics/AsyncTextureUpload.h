#pragma once
// The asynchronous texture upload: textures whose pixels stream from a resource file do not read
// them on the loading thread. The texture fills a request and queues it on the one process-wide
// AsyncTextureUploadQueue; the queue reads the bytes through the asynchronous read manager into a
// staging ring it owns, converts what the device cannot take as stored, and uploads in small time
// slices, one pass per frame, on the thread that owns the real device. An AsyncUploadHandle
// {request, generation} names each upload: it is complete once the request's generation moved on,
// which stays true after the request record has been reused.
//
// Threads: producers (any thread, normally the loading thread) touch only the free request list,
// the free incoming nodes, the incoming queue and the atomic queued counter, all lock-free. Every
// pass runs on the device's thread; the ring, the read slots, the counters and the pending node are
// touched only there. The generation word is read from any thread.
//
// The queue lives from runtime initialisation (order 0) to its clean-up; it installs itself as the
// device layer's upload manager while it lives, so that the device's time-slice and wait
// operations reach it.

#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Graphics/AsyncUploadHandle.h"
#include "Runtime/Graphics/TextureDevice.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Threads/LockFreeQueue.h"
#include "Runtime/Threads/LockFreeStack.h"
#include "Runtime/Utilities/InlineString.h"

#include <atomic>
#include <cstdint>

class Object;

// One image of a converted request: levels largest first inside an image, images one after another.
struct AsyncUploadImage
{
    AsyncUploadImage() : data(nullptr), imageSize(0), width(0), height(0), imageCount(0), format(0), mipCount(0) {}

    uint8_t* data;
    // All mips of one image.
    uint32_t imageSize;
    int32_t width;
    int32_t height;
    int32_t imageCount;
    int32_t format;
    int32_t mipCount;
};

// One upload. The producer fills the description between AcquireRequest and QueueRequest; the
// queue owns the record from then on. The first word is the free-list link.
struct AsyncUploadRequest : LockFreeNode
{
    AsyncUploadRequest();
    // Every field as constructed except the link and the generation.
    void ResetDescription();

    // Receives the main upload.
    int32_t textureID;
    // Receives the padded image when `secondary` is set.
    int32_t secondaryTextureID;
    // One stored image with all its mips.
    uint32_t dataSize;
    // 0 for 2D requests.
    uint32_t faceDataSize;
    // The read covers imageCount x dataSize bytes.
    int32_t imageCount;
    // The stored data at mip 0.
    int32_t width;
    int32_t height;
    int32_t dataWidth;
    int32_t dataHeight;
    uint32_t uploadFlags;
    float mipBias;
    int32_t format;
    // The stored data's level count (the request's mipCount counts the levels at the device size).
    int32_t sourceMipCount;
    uint32_t mipCount : 8;
    uint32_t anisoLevel : 6;
    uint32_t dimension : 4;
    uint32_t lightmapFormat : 4;
    uint32_t filterMode : 3;
    uint32_t wrapMode : 2;
    uint32_t colorSpace : 2;
    // The device cannot take the data at its stored size or format.
    uint32_t converted : 1;
    uint32_t secondary : 1;
    uint32_t hasMips : 1;
    // Where the read bytes lie in the staging ring.
    uint8_t* data;
    AsyncUploadImage paddedImage;
    AsyncUploadImage convertedImage;
    uint32_t fileOffset;
    // Starts at 1, moves on by one at each completion, never 0.
    std::atomic<uint32_t> generation;
    // Bytes taken from the staging ring.
    uint32_t stagingSize;
    // The read failed: the request completes without an upload when it reaches the front.
    bool readFailed;
    // 0 no job started, 1 the conversion job, 2 the decrunch job: at most one job per request.
    uint8_t jobState;
    // The unpacked data of the decrunch job (label TempJobAlloc), freed when the request completes.
    uint8_t* decrunchedData;
    JobToken jobToken;
    InlineString path;
    InlineString name;
};

// A byte FIFO of blocks: blocks are handed out at the write end and given back, by count and in
// the order they were handed out, at the read end. One byte always separates the two ends.
struct StagingRing
{
    uint8_t* data;
    bool ownsData;
    // A power of two.
    uint32_t size;
    uint32_t readOffset;
    uint32_t writeOffset;
    uint8_t wrapped;
    // Where the data before a wrap ends.
    uint32_t endOffset;

    // Null when the block does not fit now.
    uint8_t* Allocate(uint32_t byteCount);
    void Release(uint32_t byteCount);
};

class AsyncTextureUploadQueue
{
public:
    enum
    {
        kReadSlotCount = 32,
        kPreallocatedRecords = 32,
    };

    AsyncTextureUploadQueue();
    ~AsyncTextureUploadQueue();
    AsyncTextureUploadQueue(const AsyncTextureUploadQueue&) = delete;
    AsyncTextureUploadQueue& operator=(const AsyncTextureUploadQueue&) = delete;

    // A free request, or a new one; its description as constructed (generation kept).
    AsyncUploadRequest* AcquireRequest();
    // Appends the filled request; the handle carries its current generation.
    AsyncUploadHandle QueueRequest(AsyncUploadRequest* request);
    // One pass on the device's thread: completed reads move on (converted when needed), ready
    // requests upload while the time slice lasts (a slice of 0 uploads nothing) or until the
    // request for stopAfter uploaded, the staging ring is sized (freed when idle), new reads issued.
    void ProcessUploads(TextureDevice& device, int timeSliceMs, int stagingSizeMB, TextureID stopAfter);
    // Blocks on the oldest read in flight, when any request is queued.
    void WaitForOldestRead();

    // Introspection for tests and diagnostics (device thread).
    uint32_t GetStagingCapacity() const { return static_cast<uint32_t>(m_StagingCapacity); }
    uint32_t GetStagingRingSize() const { return m_StagingRing != nullptr ? m_StagingRing->size : 0; }
    bool HasPendingNode() const { return m_PendingNode != nullptr; }
    uint32_t GetReadsIssued() const { return m_ReadsIssued; }

private:
    void PollReads();
    void UpdateStagingBuffer(int stagingSizeMB);
    void IssueReads();
    bool TryIssueRead(AsyncUploadRequest& request, AsyncReadCommand* slot);
    // Uploads one ready request; false when the device upload failed.
    bool UploadRequest(TextureDevice& device, AsyncUploadRequest& request);
    // Starts the request's decrunch or conversion job once (on a worker, or here without workers);
    // true once it has finished.
    bool RunRequestJob(AsyncUploadRequest& request);
    void CompleteRequest(AsyncUploadRequest& request);
    void ResetSlot(AsyncReadCommand& slot);
    void FreeStagingRing();
    LockFreeQueueNode* TakeNode(LockFreeStack* freeNodes);

    uint32_t m_ReadsIssued;
    uint32_t m_RequestsFinished;
    std::atomic<uint32_t> m_RequestsQueued;
    int32_t m_StagingCapacity;
    int32_t m_StagingRequired;
    int32_t m_ReadIndex;
    int32_t m_WriteIndex;
    LockFreeQueue* m_IncomingQueue;
    LockFreeQueue* m_ReadyQueue;
    LockFreeQueueNode* m_PendingNode;
    AsyncReadCommand m_ReadSlots[kReadSlotCount];
    AsyncUploadRequest* m_SlotRequests[kReadSlotCount];
    StagingRing* m_StagingRing;
    LockFreeStack* m_FreeIncomingNodes;
    LockFreeStack* m_FreeReadyNodes;
    LockFreeStack* m_FreeRequests;
};

// The jobs of read requests; each touches only its request and the request's staging block.
//
// Crunched data (formats 28 and 29) unpacked for the upload: one face for 2D requests, six for cube
// requests (the bytes per face then become a sixth of the unpacked size); the request's data size
// and format become the unpacked ones. On failure the request is left as it was, still crunched,
// and "DoDeCruncherJob failed." is logged: the uploaders unpack it themselves.
void DoDeCruncherJob(AsyncUploadRequest& request);
// The converted image (the format the device takes, at the device size) and then the padded image
// (the stored format, at the device size) of a converted request, level by level from its read
// bytes; a padded lightmap request (usage 6) only gets its padded image.
void ConvertUploadImagesJob(AsyncUploadRequest& request);

// Made and destroyed by the runtime initialisation table (order 0); tests may call them directly.
// Creation installs the queue as the device layer's upload manager, destruction removes it.
void CreateAsyncTextureUploadQueue();
void DestroyAsyncTextureUploadQueue();
// Null outside its lifetime.
AsyncTextureUploadQueue* GetAsyncTextureUploadQueue();

// True once the request's generation differs from the handle's; only for non-null handles.
bool IsAsyncUploadComplete(const AsyncUploadRequest* request, uint32_t generation);
// The pending upload of a Texture2D (or derived) object, else the null handle.
AsyncUploadHandle GetAsyncUploadHandle(const Object* object);
// The per-frame pass: the device's time-slice operation on the calling thread's device, with the
// current quality level's slice (ms) and buffer size (MB) and no stop id.
void UpdateAsyncTextureUploads(int timeSliceMs, int bufferSizeMB);

// The buffer size (MB) that waits of the texture after-load step pass: the current quality level's
// "asyncUploadBufferSize", asked through a query the quality settings install (4 without one).
typedef int (*AsyncUploadBufferSizeQuery)();
void SetAsyncUploadBufferSizeQuery(AsyncUploadBufferSizeQuery query);
int GetAsyncUploadBufferSizeMB();
