#include "Runtime/GfxDevice/opengles/GLContextDataMap.h"

#include "Runtime/GfxDevice/opengles/GLContext.h"
#include "Runtime/GfxDevice/opengles/GLStateCache.h"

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
    record.backBuffer = {0, kGLDeletedContext};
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
    return m_Current != nullptr ? m_Current->backBuffer : GLFramebufferHandle{0, kGLDeletedContext};
}

GLVertexArrayHandle GLContextDataMap::GetCurrentDefaultVertexArray() const
{
    return m_Current != nullptr ? m_Current->defaultVertexArray : GLVertexArrayHandle{0, kGLDeletedContext};
}

void GLContextDataMap::Clear(GLStateCache& cache)
{
    const uintptr_t context = GetCurrentGLXContextHandle();
    for (int i = 0; i < m_Count; ++i)
    {
        Record& record = m_Records[i];
        if (record.defaultVertexArray.name != 0 && record.context == context)
            cache.DeleteVertexArray(record.defaultVertexArray);
    }
    m_Count = 0;
    m_Current = nullptr;
}
