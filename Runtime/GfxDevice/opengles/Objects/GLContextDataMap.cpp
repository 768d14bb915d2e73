#include "Runtime/GfxDevice/opengles/Objects/GLContextDataMap.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/opengles/Objects/GLContext.h"
#include "Runtime/GfxDevice/opengles/Objects/GLStateCache.h"

GLContextDataMap::~GLContextDataMap()
{
    for (int i = 0; i < m_Count; ++i)
        DestroyRecord(m_Records[i]);
}

void GLContextDataMap::DestroyRecord(Record& record)
{
    if (record.manager != nullptr)
        ZANTH_DELETE(record.manager, kMemGfxDevice);
    record.manager = nullptr;
}

GLContextDataMap::Record* GLContextDataMap::GetCurrent(GLStateCache& cache)
{
    const uintptr_t context = GetCurrentGLXContextHandle();
    if (context == kGLNoContext)
        return nullptr;
    for (int i = 0; i < m_Count; ++i)
        if (m_Records[i].context == context)
            return &m_Records[i];
    if (m_Count == kMaxContexts)
        return nullptr;
    Record& record = m_Records[m_Count++];
    record.context = context;
    record.defaultVertexArray = {0, kGLDeletedContext};
    record.manager = ZANTH_NEW(GLFramebufferManager, kMemGfxDevice)(cache, m_Hooks);
    const GLDeviceCaps* caps = cache.GetDeviceCaps();
    if (caps != nullptr && caps->hasVertexArrayObject)
        record.defaultVertexArray = {cache.CreateVertexArray().name, context};
    return &record;
}

void GLContextDataMap::MakeCurrent(GLStateCache& cache)
{
    m_Current = GetCurrent(cache);
    cache.Invalidate(*this);
}

GLFramebufferHandle GLContextDataMap::GetCurrentBackBufferFramebuffer() const
{
    if (m_Current == nullptr || m_Current->manager == nullptr)
        return kGLDefaultFramebuffer;
    return m_Current->manager->GetBackBufferHandle();
}

GLVertexArrayHandle GLContextDataMap::GetCurrentDefaultVertexArray() const
{
    return m_Current != nullptr ? m_Current->defaultVertexArray : GLVertexArrayHandle{0, kGLDeletedContext};
}

void GLContextDataMap::QueueReleaseInOtherContexts(const GLRenderSurface* surface)
{
    for (int i = 0; i < m_Count; ++i)
        if (&m_Records[i] != m_Current && m_Records[i].manager != nullptr)
            m_Records[i].manager->QueueSurfaceRelease(surface);
}

void GLContextDataMap::Release(uintptr_t context)
{
    for (int i = 0; i < m_Count; ++i)
    {
        if (m_Records[i].context != context)
            continue;
        const bool wasCurrent = m_Current == &m_Records[i];
        DestroyRecord(m_Records[i]);
        const Record* currentRecord = m_Current;
        for (int j = i; j + 1 < m_Count; ++j)
            m_Records[j] = m_Records[j + 1];
        --m_Count;
        m_Records[m_Count] = Record{};
        if (wasCurrent)
            m_Current = nullptr;
        else if (currentRecord != nullptr && currentRecord > &m_Records[i])
            m_Current = const_cast<Record*>(currentRecord) - 1;
        return;
    }
}

void GLContextDataMap::ResetAll(GLStateCache& cache)
{
    for (int i = 0; i < m_Count; ++i)
    {
        if (m_Records[i].manager != nullptr)
            m_Records[i].manager->Reset();
        if (m_Records[i].context == GetCurrentGLXContextHandle())
            cache.BindVertexArray(m_Records[i].defaultVertexArray);
    }
    m_Current = nullptr;
}

void GLContextDataMap::Clear(GLStateCache& cache)
{
    const uintptr_t context = GetCurrentGLXContextHandle();
    for (int i = 0; i < m_Count; ++i)
    {
        Record& record = m_Records[i];
        if (record.defaultVertexArray.name != 0 && record.context == context)
            cache.DeleteVertexArray(record.defaultVertexArray);
        DestroyRecord(record);
    }
    m_Count = 0;
    m_Current = nullptr;
}
