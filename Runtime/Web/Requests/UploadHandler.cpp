#include "Runtime/Web/Requests/UploadHandler.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <algorithm>
#include <cstring>

UploadHandler::UploadHandler() : m_RefCount(1), m_GCHandle(0)
{
}

UploadHandler::~UploadHandler()
{
    if (m_GCHandle != 0)
        ScriptingGCHandleFree(m_GCHandle);
    m_GCHandle = 0;
}

void UploadHandler::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        ZANTH_DELETE(this, kMemWebRequest);
}

void UploadHandler::BindScriptingObject(ScriptingObjectPtr managed)
{
    if (m_GCHandle != 0)
    {
        UnbindScriptingObject();
        ScriptingGCHandleFree(m_GCHandle);
    }
    m_GCHandle = managed != nullptr ? ScriptingGCHandleNew(managed) : 0;
    OnBindScriptingObject(managed);
}

void UploadHandler::ReleaseScriptingObject()
{
    if (m_GCHandle == 0)
        return;
    UnbindScriptingObject();
    ScriptingGCHandleFree(m_GCHandle);
    m_GCHandle = 0;
}

ScriptingObjectPtr UploadHandler::GetScriptingObject() const
{
    return m_GCHandle != 0 ? ScriptingGCHandleGetTarget(m_GCHandle) : nullptr;
}

UploadHandlerRaw::UploadHandlerRaw(const void* bytes, uint32_t size) : m_Payload(nullptr), m_Size(0), m_ReadPosition(0)
{
    if (bytes == nullptr || size == 0)
        return;
    m_Payload = static_cast<uint8_t*>(ZANTH_MALLOC(kMemWebRequest, size));
    if (m_Payload == nullptr)
        return;
    memcpy(m_Payload, bytes, size);
    m_Size = size;
}

UploadHandlerRaw::~UploadHandlerRaw()
{
    ZANTH_FREE(kMemWebRequest, m_Payload);
}

int32_t UploadHandlerRaw::Read(void* destination, size_t size, size_t count)
{
    if (m_Payload == nullptr || size == 0)
        return -1;
    const uint32_t position = m_ReadPosition.load(std::memory_order_relaxed);
    if (position >= m_Size)
        return 0;
    const uint64_t room = static_cast<uint64_t>(size) * count;
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(m_Size - position, room));
    memcpy(destination, m_Payload + position, n);
    m_ReadPosition.store(position + n, std::memory_order_release);
    return static_cast<int32_t>(n);
}

uint32_t UploadHandlerRaw::GetRemaining()
{
    const uint32_t position = m_ReadPosition.load(std::memory_order_acquire);
    return position >= m_Size ? 0 : m_Size - position;
}

float UploadHandlerRaw::GetProgress()
{
    if (m_Size == 0)
        return 1.0f;
    return static_cast<float>(m_ReadPosition.load(std::memory_order_acquire)) / static_cast<float>(m_Size);
}
