#pragma once
// Upload handlers supply a web request's body to its transfer and name its content type.
// UploadHandler is the abstract base; UploadHandlerRaw sends a copy of the bytes a script gave at
// creation. Reference counted: the managed handler holds the first reference, every request that
// uses the handler one more. Rewind, Read and GetRemaining run on the request's worker; the getters
// on the main thread (the read position is a word only the worker writes).

#include "Runtime/Mono/ScriptingTypes.h"

#include <atomic>
#include <cstdint>
#include <string>

class UploadHandler
{
public:
    UploadHandler();
    virtual ~UploadHandler();
    UploadHandler(const UploadHandler&) = delete;
    UploadHandler& operator=(const UploadHandler&) = delete;

    virtual void UnbindScriptingObject() {}
    virtual void OnBindScriptingObject(ScriptingObjectPtr managed) { (void)managed; }
    virtual void Rewind() = 0;
    // Bytes copied (size x count at most), 0 at the end of the body, -1 when it cannot be read.
    virtual int32_t Read(void* destination, size_t size, size_t count) = 0;
    virtual uint32_t GetRemaining() = 0;
    virtual const uint8_t* GetData() = 0;
    virtual uint32_t GetBytesSent() = 0;
    virtual float GetProgress() = 0;
    virtual void Reserved() {}

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // The last release destroys the handler.
    void Release();
    int32_t GetReferenceCount() const { return m_RefCount.load(std::memory_order_acquire); }

    // The managed handler: an existing handle is unbound and freed, a new one taken, then
    // OnBindScriptingObject. Main thread.
    void BindScriptingObject(ScriptingObjectPtr managed);
    // Unbinds and frees the handle.
    void ReleaseScriptingObject();
    ScriptingGCHandle GetGCHandle() const { return m_GCHandle; }
    ScriptingObjectPtr GetScriptingObject() const;

    const std::string& GetContentType() const { return m_ContentType; }
    void SetContentType(const std::string& contentType) { m_ContentType = contentType; }

private:
    std::atomic<int32_t> m_RefCount;
    ScriptingGCHandle m_GCHandle;
    std::string m_ContentType;
};

class UploadHandlerRaw final : public UploadHandler
{
public:
    // A copy of the bytes; null (or a size of 0) gives a handler without payload.
    UploadHandlerRaw(const void* bytes, uint32_t size);
    ~UploadHandlerRaw() override;

    void Rewind() override { m_ReadPosition.store(0, std::memory_order_release); }
    int32_t Read(void* destination, size_t size, size_t count) override;
    uint32_t GetRemaining() override;
    const uint8_t* GetData() override { return m_Payload; }
    uint32_t GetBytesSent() override { return m_ReadPosition.load(std::memory_order_acquire); }
    float GetProgress() override;
    uint32_t GetSize() const { return m_Size; }

private:
    uint8_t* m_Payload;
    uint32_t m_Size;
    std::atomic<uint32_t> m_ReadPosition;
};
