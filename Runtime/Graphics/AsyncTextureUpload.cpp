#include "Runtime/Graphics/AsyncTextureUpload.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/GLTextureSettings.h"
#include "Runtime/Graphics/Image/CrunchUnpacking.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"

#include <ctime>

namespace
{
const char* const kAsyncUploadFailedMessage = "AsyncResourceUpload failed.";
const char* const kDecrunchJobFailedMessage = "DoDeCruncherJob failed.";
const char* const kAsyncReadFailedFormat = "async texture load: failed to load %s from %s\n";

constexpr int kDefaultAsyncUploadBufferSizeMB = 4;
constexpr uint64_t kLargestStagingBlock = 0x7FFFFFFF;

constinit AsyncTextureUploadQueue* g_AsyncTextureUploadQueue = nullptr;
constinit std::atomic<AsyncUploadBufferSizeQuery> g_AsyncUploadBufferSizeQuery{nullptr};

int64_t AsyncUploadWallClockNs()
{
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + static_cast<int64_t>(now.tv_nsec / 1000) * 1000;
}

uint32_t StagingMargin(int format)
{
    return TextureFormatIsCompressed(format) ? 0u : static_cast<uint32_t>(GetBytesPerPixel(format));
}

bool IsPowerOfTwoUploadSide(int side)
{
    return side > 0 && (side & (side - 1)) == 0;
}

// The device layer's view of the queue while it lives.
void AsyncUploadManagerTimeSlice(GfxDevice&, int timeSliceMs, int bufferSizeMB, int resourceID)
{
    if (g_AsyncTextureUploadQueue != nullptr)
        g_AsyncTextureUploadQueue->ProcessUploads(GetRealTextureDevice(), timeSliceMs, bufferSizeMB,
                                                  static_cast<TextureID>(resourceID));
}

bool AsyncUploadManagerIsDone(const void* record, uint32_t recordWord)
{
    return IsAsyncUploadComplete(static_cast<const AsyncUploadRequest*>(record), recordWord);
}

void AsyncUploadManagerWaitForProgress()
{
    if (g_AsyncTextureUploadQueue != nullptr)
        g_AsyncTextureUploadQueue->WaitForOldestRead();
}

constexpr AsyncUploadManagerFunctions kAsyncTextureUploadManager = {
    &AsyncUploadManagerTimeSlice, &AsyncUploadManagerIsDone, &AsyncUploadManagerWaitForProgress};

void CreateAsyncTextureUploadQueueEntry(void*)
{
    CreateAsyncTextureUploadQueue();
}

void DestroyAsyncTextureUploadQueueEntry(void*)
{
    DestroyAsyncTextureUploadQueue();
}

RuntimeInitCleanupRegistrar g_AsyncTextureUploadRegistrar(&CreateAsyncTextureUploadQueueEntry,
                                                          &DestroyAsyncTextureUploadQueueEntry, 0, nullptr);

// Queue nodes change places with the queues' own dummies as they pass through (a dequeue hands
// back the old dummy), so they carry the queues' label and are freed as any pooled node.
LockFreeQueueNode* NewUploadNode()
{
    void* storage = MallocWithLabel(sizeof(LockFreeQueueNode), alignof(LockFreeQueueNode), kMemThread,
                                    kAllocateOptionNone, __FILE__, __LINE__);
    if (storage == nullptr)
        return nullptr;
    LockFreeQueueNode* node = new (storage) LockFreeQueueNode();
    node->SetNext(nullptr);
    for (int i = 0; i < LockFreeQueueNode::kPayloadWords; ++i)
        node->SetPayload(i, 0);
    return node;
}

void DeleteUploadNode(LockFreeNode* node)
{
    FreeLockFreeNode(node);
}

AsyncUploadRequest* RequestOf(const LockFreeQueueNode* node)
{
    return reinterpret_cast<AsyncUploadRequest*>(node->GetPayload(0));
}

// A request dropped with the queue: its job finishes first, its unpacked data goes with it.
void DeleteRequest(AsyncUploadRequest* request)
{
    if (request->jobToken.HasGroup())
        WaitJobToken(request->jobToken);
    if (request->decrunchedData != nullptr)
        ZANTH_FREE(kMemTempJobAlloc, request->decrunchedData);
    ZANTH_DELETE(request, kMemGfxDevice);
}

void RunDecrunchJob(void* request)
{
    DoDeCruncherJob(*static_cast<AsyncUploadRequest*>(request));
}

void RunConvertUploadImagesJob(void* request)
{
    ConvertUploadImagesJob(*static_cast<AsyncUploadRequest*>(request));
}
} // namespace

AsyncUploadRequest::AsyncUploadRequest() : generation(1), path(kMemGfxDevice), name(kMemGfxDevice)
{
    SetNext(nullptr);
    ResetDescription();
}

void AsyncUploadRequest::ResetDescription()
{
    textureID = 0;
    secondaryTextureID = 0;
    dataSize = 0;
    faceDataSize = 0;
    imageCount = 0;
    width = 0;
    height = 0;
    dataWidth = 0;
    dataHeight = 0;
    uploadFlags = 0;
    mipBias = 0.0f;
    format = 0;
    sourceMipCount = 0;
    mipCount = 0;
    anisoLevel = 0;
    dimension = 0;
    lightmapFormat = 0;
    filterMode = 0;
    wrapMode = 0;
    colorSpace = 0;
    converted = 0;
    secondary = 0;
    hasMips = 0;
    data = nullptr;
    paddedImage = AsyncUploadImage();
    convertedImage = AsyncUploadImage();
    fileOffset = 0;
    stagingSize = 0;
    readFailed = false;
    jobState = 0;
    decrunchedData = nullptr;
    jobToken.Clear();
    path.clear();
    name.clear();
}

uint8_t* StagingRing::Allocate(uint32_t byteCount)
{
    uint32_t at = 0;
    if (wrapped)
    {
        const uint32_t space = writeOffset < readOffset ? readOffset - 1 - writeOffset : 0;
        if (byteCount > space)
            return nullptr;
        at = writeOffset;
    }
    else if (writeOffset < readOffset)
    {
        return nullptr;
    }
    else
    {
        const uint32_t head = writeOffset == readOffset ? size : readOffset;
        if (byteCount <= size - writeOffset)
            at = writeOffset;
        else if (byteCount <= head)
            at = 0;
        else
            return nullptr;
    }
    if (at == 0 && writeOffset != 0)
    {
        endOffset = writeOffset;
        writeOffset = 0;
        wrapped = 1;
    }
    writeOffset += byteCount;
    return data + at;
}

void StagingRing::Release(uint32_t byteCount)
{
    if (wrapped && readOffset == endOffset)
    {
        readOffset = 0;
        wrapped = 0;
    }
    const uint32_t available = wrapped ? endOffset - readOffset : writeOffset - readOffset;
    readOffset += byteCount < available ? byteCount : available;
}

AsyncTextureUploadQueue::AsyncTextureUploadQueue()
    : m_ReadsIssued(0), m_RequestsFinished(0), m_RequestsQueued(0), m_StagingCapacity(0), m_StagingRequired(0),
      m_ReadIndex(0), m_WriteIndex(0), m_IncomingQueue(LockFreeQueue::Create()), m_ReadyQueue(LockFreeQueue::Create()),
      m_PendingNode(nullptr), m_StagingRing(nullptr), m_FreeIncomingNodes(LockFreeStack::Create()),
      m_FreeReadyNodes(LockFreeStack::Create()), m_FreeRequests(LockFreeStack::Create())
{
    for (AsyncUploadRequest*& request : m_SlotRequests)
        request = nullptr;
    for (int i = 0; i < kPreallocatedRecords; ++i)
    {
        for (LockFreeStack* nodes : {m_FreeIncomingNodes, m_FreeReadyNodes})
            if (LockFreeQueueNode* node = NewUploadNode())
                nodes->Push(node);
        m_FreeRequests->Push(ZANTH_NEW(AsyncUploadRequest, kMemGfxDevice)());
    }
}

AsyncTextureUploadQueue::~AsyncTextureUploadQueue()
{
    // Reads in flight still write into the ring: they finish first.
    AsyncReadManager* reader = GetAsyncReadManager();
    for (AsyncReadCommand& slot : m_ReadSlots)
        if (reader != nullptr)
            reader->WaitDone(slot);
    auto drain = [](LockFreeQueue* queue) {
        while (LockFreeQueueNode* node = queue->Dequeue())
        {
            DeleteRequest(RequestOf(node));
            DeleteUploadNode(node);
        }
        LockFreeQueue::Destroy(queue);
    };
    if (m_PendingNode != nullptr)
    {
        ZANTH_DELETE(RequestOf(m_PendingNode), kMemGfxDevice);
        DeleteUploadNode(m_PendingNode);
    }
    drain(m_IncomingQueue);
    drain(m_ReadyQueue);
    // A request whose read was issued sits only in its slot until the slot is polled.
    for (AsyncUploadRequest* request : m_SlotRequests)
        if (request != nullptr)
            DeleteRequest(request);
    while (LockFreeNode* request = m_FreeRequests->Pop())
        ZANTH_DELETE(static_cast<AsyncUploadRequest*>(request), kMemGfxDevice);
    for (LockFreeStack* nodes : {m_FreeIncomingNodes, m_FreeReadyNodes})
        while (LockFreeNode* node = nodes->Pop())
            DeleteUploadNode(node);
    FreeLockFreeNode(m_FreeIncomingNodes);
    FreeLockFreeNode(m_FreeReadyNodes);
    FreeLockFreeNode(m_FreeRequests);
    FreeStagingRing();
}

AsyncUploadRequest* AsyncTextureUploadQueue::AcquireRequest()
{
    AsyncUploadRequest* request = static_cast<AsyncUploadRequest*>(m_FreeRequests->Pop());
    if (request == nullptr)
        return ZANTH_NEW(AsyncUploadRequest, kMemGfxDevice)();
    // A reused record starts over as constructed, keeping its generation (so old handles stay
    // complete) and its link, which a stale pop on another thread may still read.
    request->ResetDescription();
    if (request->generation.load(std::memory_order_relaxed) == 0)
        request->generation.store(1, std::memory_order_relaxed);
    return request;
}

LockFreeQueueNode* AsyncTextureUploadQueue::TakeNode(LockFreeStack* freeNodes)
{
    LockFreeQueueNode* node = static_cast<LockFreeQueueNode*>(freeNodes->Pop());
    return node != nullptr ? node : NewUploadNode();
}

AsyncUploadHandle AsyncTextureUploadQueue::QueueRequest(AsyncUploadRequest* request)
{
    AsyncUploadHandle handle;
    handle.request = request;
    handle.generation = request->generation.load(std::memory_order_acquire);
    LockFreeQueueNode* node = TakeNode(m_FreeIncomingNodes);
    if (node == nullptr)
    {
        // Out of memory for the node: the request completes at once, without an upload.
        request->generation.fetch_add(1, std::memory_order_acq_rel);
        m_FreeRequests->Push(request);
        return handle;
    }
    node->SetPayload(0, reinterpret_cast<uintptr_t>(request));
    m_IncomingQueue->Enqueue(node);
    m_RequestsQueued.fetch_add(1, std::memory_order_acq_rel);
    return handle;
}

void AsyncTextureUploadQueue::ProcessUploads(TextureDevice& device, int timeSliceMs, int stagingSizeMB,
                                             TextureID stopAfter)
{
    const float budget = static_cast<float>(timeSliceMs / 1000.0);
    const int64_t start = AsyncUploadWallClockNs();
    PollReads();
    for (;;)
    {
        const float elapsed = static_cast<float>(static_cast<double>(AsyncUploadWallClockNs() - start) * 1e-9);
        if (!(budget > elapsed))
            break;
        LockFreeQueueNode* node = m_ReadyQueue->Dequeue();
        if (node == nullptr)
            break;
        AsyncUploadRequest* request = RequestOf(node);
        const TextureID textureID = static_cast<TextureID>(request->textureID);
        if (!request->readFailed)
        {
            if (!UploadRequest(device, *request))
                EmitLogMessage(kAsyncUploadFailedMessage, 0, "", 0, kLogModeError, 0, 0, 0);
            if (!request->name.empty())
                device.SetTextureName(textureID, request->name.c_str());
        }
        ++m_RequestsFinished;
        CompleteRequest(*request);
        m_FreeReadyNodes->Push(node);
        if (textureID == stopAfter)
            break;
    }
    UpdateStagingBuffer(stagingSizeMB);
    if (m_StagingRing != nullptr)
        IssueReads();
}

void AsyncTextureUploadQueue::WaitForOldestRead()
{
    if (m_RequestsQueued.load(std::memory_order_acquire) == 0)
        return;
    AsyncReadManager* reader = GetAsyncReadManager();
    if (reader != nullptr)
        reader->WaitDone(m_ReadSlots[m_ReadIndex]);
}

void AsyncTextureUploadQueue::PollReads()
{
    for (int visited = 0; visited < kReadSlotCount; ++visited)
    {
        AsyncReadCommand& slot = m_ReadSlots[m_ReadIndex];
        const uint32_t status = slot.status.load(std::memory_order_acquire);
        if (status == kAsyncReadQueued || status == kAsyncReadNotQueued)
            break;
        AsyncUploadRequest* request = m_SlotRequests[m_ReadIndex];
        // A request whose job has not finished holds back every later read.
        if (request != nullptr && status == kAsyncReadDone && !RunRequestJob(*request))
            break;
        // Without a node for the ready queue the slot stays as it is for the next pass.
        LockFreeQueueNode* node = request != nullptr ? TakeNode(m_FreeReadyNodes) : nullptr;
        if (request != nullptr && node == nullptr)
            break;
        if (request != nullptr && status == kAsyncReadDone)
        {
            node->SetPayload(0, reinterpret_cast<uintptr_t>(request));
            m_ReadyQueue->Enqueue(node);
        }
        else if (request != nullptr && status == kAsyncReadFailed)
        {
            ConsolePrintf(kAsyncReadFailedFormat, request->name.c_str(), request->path.c_str());
            request->readFailed = true;
            // Staging blocks go back in the order they were handed out: with earlier requests still
            // waiting to upload, the failed one completes behind them.
            if (m_ReadyQueue->IsEmpty())
            {
                ++m_RequestsFinished;
                CompleteRequest(*request);
                m_FreeReadyNodes->Push(node);
            }
            else
            {
                node->SetPayload(0, reinterpret_cast<uintptr_t>(request));
                m_ReadyQueue->Enqueue(node);
            }
        }
        else if (node != nullptr)
        {
            m_FreeReadyNodes->Push(node);
        }
        ResetSlot(slot);
        m_SlotRequests[m_ReadIndex] = nullptr;
        m_ReadIndex = (m_ReadIndex + 1) % kReadSlotCount;
    }
}

void AsyncTextureUploadQueue::ResetSlot(AsyncReadCommand& slot)
{
    slot.status.store(kAsyncReadNotQueued, std::memory_order_release);
    slot.kind = kAsyncReadKindRead;
    slot.waiting = 0;
    slot.buffer = nullptr;
    slot.size = 0;
}

void AsyncTextureUploadQueue::CompleteRequest(AsyncUploadRequest& request)
{
    // The job has finished: waiting only empties the token.
    if (request.jobToken.HasGroup())
        WaitJobToken(request.jobToken);
    if (request.decrunchedData != nullptr)
        ZANTH_FREE(kMemTempJobAlloc, request.decrunchedData);
    request.decrunchedData = nullptr;
    if (m_StagingRing != nullptr && request.stagingSize != 0)
        m_StagingRing->Release(request.stagingSize);
    request.stagingSize = 0;
    request.data = nullptr;
    request.generation.fetch_add(1, std::memory_order_acq_rel);
    // The generation never returns to 0, so a handle once complete stays complete.
    if (request.generation.load(std::memory_order_relaxed) == 0)
        request.generation.store(1, std::memory_order_release);
    m_FreeRequests->Push(&request);
}

void AsyncTextureUploadQueue::UpdateStagingBuffer(int stagingSizeMB)
{
    if (m_ReadsIssued != m_RequestsFinished)
        return;
    uint32_t expected = m_ReadsIssued;
    if (m_RequestsQueued.compare_exchange_strong(expected, 0, std::memory_order_acq_rel))
    {
        if (m_StagingRing != nullptr)
        {
            m_StagingRequired = 0;
            m_StagingCapacity = 0;
            FreeStagingRing();
        }
        m_ReadsIssued = 0;
        m_RequestsFinished = 0;
        return;
    }
    // A loaded setting of 0 or less would never make a ring, and waits on the device would spin.
    if (stagingSizeMB <= 0)
        stagingSizeMB = 1;
    const int64_t configured = static_cast<int64_t>(stagingSizeMB) << 20;
    const int64_t required = configured > m_StagingRequired ? configured : m_StagingRequired;
    m_StagingRequired = static_cast<int32_t>(required < static_cast<int64_t>(kLargestStagingBlock) ? required : kLargestStagingBlock);
    if (m_StagingRequired <= m_StagingCapacity)
        return;
    FreeStagingRing();
    m_StagingCapacity = m_StagingRequired;
    uint64_t size = 1;
    while (size < static_cast<uint64_t>(m_StagingCapacity))
        size <<= 1;
    uint8_t* data = static_cast<uint8_t*>(ZANTH_MALLOC_ALIGNED(kMemGfxDevice, static_cast<size_t>(size), 16));
    if (data == nullptr)
    {
        // Tried again on the next pass.
        m_StagingCapacity = 0;
        return;
    }
    m_StagingRing = ZANTH_NEW(StagingRing, kMemGfxDevice)();
    *m_StagingRing = StagingRing{data, true, static_cast<uint32_t>(size), 0, 0, 0, 0};
}

void AsyncTextureUploadQueue::FreeStagingRing()
{
    if (m_StagingRing == nullptr)
        return;
    if (m_StagingRing->ownsData)
        ZANTH_FREE(kMemGfxDevice, m_StagingRing->data);
    ZANTH_DELETE(m_StagingRing, kMemGfxDevice);
    m_StagingRing = nullptr;
}

void AsyncTextureUploadQueue::IssueReads()
{
    LockFreeQueueNode* node = m_PendingNode != nullptr ? m_PendingNode : m_IncomingQueue->Dequeue();
    while (node != nullptr)
    {
        AsyncReadCommand& slot = m_ReadSlots[m_WriteIndex];
        AsyncReadCommand* candidate = slot.status.load(std::memory_order_acquire) == kAsyncReadNotQueued ? &slot : nullptr;
        if (!TryIssueRead(*RequestOf(node), candidate))
        {
            m_PendingNode = node;
            return;
        }
        m_FreeIncomingNodes->Push(node);
        m_PendingNode = nullptr;
        m_WriteIndex = (m_WriteIndex + 1) % kReadSlotCount;
        node = m_IncomingQueue->Dequeue();
    }
}

bool AsyncTextureUploadQueue::TryIssueRead(AsyncUploadRequest& request, AsyncReadCommand* slot)
{
    if (slot == nullptr)
        return false;
    const uint64_t readSize = static_cast<uint64_t>(request.imageCount > 0 ? request.imageCount : 0) * request.dataSize;
    uint64_t total = readSize + StagingMargin(request.format);
    if (request.converted)
    {
        total += static_cast<uint64_t>(request.convertedImage.imageCount > 0 ? request.convertedImage.imageCount : 0) *
                     request.convertedImage.imageSize +
                 StagingMargin(request.convertedImage.format);
        total += static_cast<uint64_t>(request.paddedImage.imageCount > 0 ? request.paddedImage.imageCount : 0) *
                     request.paddedImage.imageSize +
                 StagingMargin(request.paddedImage.format);
    }
    total = (total + 3) & ~uint64_t(3);
    // A block no ring of 32-bit offsets can hold would wait for ever: it fails like a read.
    if (total > kLargestStagingBlock || readSize > UINT32_MAX)
    {
        request.readFailed = true;
        ConsolePrintf(kAsyncReadFailedFormat, request.name.c_str(), request.path.c_str());
        ++m_ReadsIssued;
        ++m_RequestsFinished;
        CompleteRequest(request);
        return true;
    }
    if (total >= static_cast<uint64_t>(m_StagingCapacity))
        m_StagingRequired = static_cast<int32_t>(total);
    uint8_t* block = m_StagingRing->Allocate(static_cast<uint32_t>(total));
    if (block == nullptr)
        return false;
    request.stagingSize = static_cast<uint32_t>(total);
    request.data = block;
    if (request.converted)
    {
        request.convertedImage.data = block + readSize + StagingMargin(request.format);
        request.paddedImage.data = request.convertedImage.data +
                                   static_cast<uint64_t>(request.convertedImage.imageCount) * request.convertedImage.imageSize +
                                   StagingMargin(request.convertedImage.format);
    }
    slot->buffer = block;
    slot->size = static_cast<uint32_t>(readSize);
    slot->offset = request.fileOffset;
    slot->path = request.path;
    m_SlotRequests[m_WriteIndex] = &request;
    ++m_ReadsIssued;
    AsyncReadManager* reader = GetAsyncReadManager();
    if (reader != nullptr)
        reader->Request(*slot);
    else
        slot->status.store(kAsyncReadFailed, std::memory_order_release);
    return true;
}

bool AsyncTextureUploadQueue::RunRequestJob(AsyncUploadRequest& request)
{
    // Once the job runs it owns the request (the decrunch rewrites its format): until the job is
    // done only the job token is looked at here.
    if (request.jobState == 0)
    {
        const bool crunched = request.format == kTexFormatDXT1Crunched || request.format == kTexFormatDXT5Crunched;
        if (!request.converted && !crunched)
            return true;
        // The converted flag wins: the conversion unpacks crunched levels itself.
        request.jobState = request.converted ? 1 : 2;
        const JobFunction job = request.converted ? &RunConvertUploadImagesJob : &RunDecrunchJob;
        if (!HasJobWorkerPool() || GetJobWorkerCount() == 0)
            job(&request);
        else
            EnqueueJob(request.jobToken, job, &request);
    }
    return IsJobTokenDone(request.jobToken);
}

void DoDeCruncherJob(AsyncUploadRequest& request)
{
    const int faces = request.dimension == kTexDim2D ? 1 : Cubemap::kFaceCount;
    uint32_t size = request.dataSize;
    int format = request.format;
    void* unpacked = DecompressCrunchedData(request.data, size, format, static_cast<int>(request.mipCount), request.width,
                                            request.height, faces, kMemTempJobAlloc);
    if (unpacked == nullptr)
    {
        EmitLogMessage(kDecrunchJobFailedMessage, 0, "", 0, kLogModeError, 0, 0, 0);
        return;
    }
    request.decrunchedData = static_cast<uint8_t*>(unpacked);
    request.dataSize = size;
    request.format = format;
    if (request.dimension == kTexDimCube)
        request.faceDataSize = size / Cubemap::kFaceCount;
}

void ConvertUploadImagesJob(AsyncUploadRequest& request)
{
    SharedTextureData* source = SharedTextureData::WrapExternal(kMemTempAlloc, request.dataWidth, request.dataHeight,
                                                                request.format, static_cast<int>(request.dataSize),
                                                                request.imageCount, request.sourceMipCount, request.data);
    auto wrap = [](AsyncUploadImage& image) {
        return SharedTextureData::WrapExternal(kMemTempAlloc, image.width, image.height, image.format,
                                               static_cast<int>(image.imageSize), image.imageCount, image.mipCount,
                                               image.data);
    };
    SharedTextureData* converted = wrap(request.convertedImage);
    SharedTextureData* padded = wrap(request.paddedImage);
    if (source != nullptr && converted != nullptr && padded != nullptr)
    {
        for (int image = 0; image < request.imageCount; ++image)
        {
            for (int level = 0; level < request.sourceMipCount; ++level)
            {
                if (request.lightmapFormat != kTexUsageLightmapPadded)
                    source->CopyMipInto(*converted, image, level, false, true);
                source->CopyMipInto(*padded, image, level, true, false);
            }
        }
    }
    for (SharedTextureData* record : {source, converted, padded})
        if (record != nullptr)
            record->Release();
}

bool AsyncTextureUploadQueue::UploadRequest(TextureDevice& device, AsyncUploadRequest& request)
{
    GLTextureSettings settings;
    settings.Reset();
    settings.m_FilterMode = static_cast<int>(request.filterMode);
    settings.m_Aniso = static_cast<int>(request.anisoLevel);
    settings.m_MipBias = request.mipBias;
    settings.m_WrapMode = static_cast<int>(request.wrapMode);
    settings.ClampFilterForTextureFormat(request.format);
    const int colorSpace = static_cast<int>(request.colorSpace);
    // What the decrunch job unpacked replaces the read bytes.
    const uint8_t* pixels = request.decrunchedData != nullptr ? request.decrunchedData : request.data;
    if (request.dimension == kTexDimCube)
    {
        const bool uploaded = Cubemap::UploadFromAsyncData(
            static_cast<TextureID>(request.textureID), pixels, request.dataSize, request.faceDataSize, request.width,
            request.height, static_cast<int>(request.mipCount), request.format, request.uploadFlags, colorSpace, device);
        ApplyTextureSettingsToGfxDevice(settings, device, static_cast<TextureID>(request.textureID), kTexDimCube,
                                        request.hasMips != 0, colorSpace, kTexCompareLeaveAlone, false);
        return uploaded;
    }
    if (request.dimension != kTexDim2D)
        return false;

    const int masterLimit = Texture::GetMasterTextureLimit();
    auto upload = [&](int32_t textureID, const uint8_t* data, uint32_t size, int width, int height, int mipCount,
                      int format, bool nonPowerOfTwo) {
        const Texture2DUploadParams params = {static_cast<TextureID>(textureID), data, size, width, height, mipCount,
                                              format, request.uploadFlags, static_cast<int>(request.lightmapFormat),
                                              colorSpace, masterLimit, &device};
        const bool uploaded = UploadTexture2DData(params);
        ApplyTextureSettingsToGfxDevice(settings, device, static_cast<TextureID>(textureID), kTexDim2D, request.hasMips != 0,
                                        colorSpace, kTexCompareLeaveAlone, nonPowerOfTwo);
        return uploaded;
    };
    const int mipCount = static_cast<int>(request.mipCount);
    if (!request.converted)
    {
        const bool nonPowerOfTwo = !IsPowerOfTwoUploadSide(request.width) || !IsPowerOfTwoUploadSide(request.height);
        bool uploaded = upload(request.textureID, pixels, request.dataSize, request.width, request.height, mipCount,
                               request.format, nonPowerOfTwo);
        if (request.secondary)
            uploaded = upload(request.secondaryTextureID, pixels, request.dataSize, request.width, request.height,
                              mipCount, request.format, nonPowerOfTwo);
        return uploaded;
    }
    const AsyncUploadImage& padded = request.paddedImage;
    if (request.lightmapFormat == kTexUsageLightmapPadded)
        return upload(request.textureID, padded.data, padded.imageSize, padded.width, padded.height, mipCount,
                      request.format, false);
    const AsyncUploadImage& converted = request.convertedImage;
    bool uploaded = upload(request.textureID, converted.data, converted.imageSize, converted.width, converted.height,
                           converted.mipCount, converted.format, false);
    if (request.secondary)
        uploaded = upload(request.secondaryTextureID, padded.data, padded.imageSize, padded.width, padded.height, mipCount,
                          request.format, false);
    return uploaded;
}

void CreateAsyncTextureUploadQueue()
{
    if (g_AsyncTextureUploadQueue != nullptr)
        return;
    g_AsyncTextureUploadQueue = ZANTH_NEW(AsyncTextureUploadQueue, kMemDefault)();
    SetAsyncUploadManager(&kAsyncTextureUploadManager);
}

void DestroyAsyncTextureUploadQueue()
{
    if (g_AsyncTextureUploadQueue == nullptr)
        return;
    SetAsyncUploadManager(nullptr);
    ZANTH_DELETE(g_AsyncTextureUploadQueue, kMemDefault);
    g_AsyncTextureUploadQueue = nullptr;
}

AsyncTextureUploadQueue* GetAsyncTextureUploadQueue()
{
    return g_AsyncTextureUploadQueue;
}

bool IsAsyncUploadComplete(const AsyncUploadRequest* request, uint32_t generation)
{
    return request->generation.load(std::memory_order_acquire) != generation;
}

AsyncUploadHandle GetAsyncUploadHandle(const Object* object)
{
    if (object == nullptr || !object->IsDerivedFrom(g_Texture2DClassRecord))
        return AsyncUploadHandle();
    return static_cast<const Texture2D*>(object)->GetAsyncUploadHandle();
}

void UpdateAsyncTextureUploads(int timeSliceMs, int bufferSizeMB)
{
    GfxDevice* device = GetGfxDevice();
    if (device != nullptr)
        device->AsyncUploadTimeSlice(timeSliceMs, bufferSizeMB, 0);
}

void SetAsyncUploadBufferSizeQuery(AsyncUploadBufferSizeQuery query)
{
    g_AsyncUploadBufferSizeQuery.store(query, std::memory_order_release);
}

int GetAsyncUploadBufferSizeMB()
{
    const AsyncUploadBufferSizeQuery query = g_AsyncUploadBufferSizeQuery.load(std::memory_order_acquire);
    return query != nullptr ? query() : kDefaultAsyncUploadBufferSizeMB;
}
