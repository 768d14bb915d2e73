#pragma once
// The OpenGL device's per-context records: for each GLX context the device draws with, the objects
// GL does not share between contexts: its default vertex array and its framebuffer manager (which
// holds the context's back-buffer framebuffer). The state cache reads the current record when it
// re-synchronises with GL; every device operation on render targets asks for the current manager.
//
// Device thread; no locks.

#include "Runtime/GfxDevice/opengles/Objects/GLFramebufferManager.h"
#include "Runtime/GfxDevice/opengles/Objects/GLHandles.h"

#include <cstdint>

class GLStateCache;

class GLContextDataMap
{
public:
    enum
    {
        kMaxContexts = 16
    };
    struct Record
    {
        uintptr_t context;
        GLVertexArrayHandle defaultVertexArray;
        GLFramebufferManager* manager;
    };

    GLContextDataMap() = default;
    // Frees the managers still held (without GL calls).
    ~GLContextDataMap();
    GLContextDataMap(const GLContextDataMap&) = delete;
    GLContextDataMap& operator=(const GLContextDataMap&) = delete;

    // What the managers made from now on reach of the device.
    void SetFramebufferHooks(const GLFramebufferHooks& hooks) { m_Hooks = hooks; }

    // The record of the current GLX context, created on first use: on a device with vertex arrays
    // its default vertex array is made then, and its framebuffer manager over the cache. Null when
    // no context is current or all records are taken.
    Record* GetCurrent(GLStateCache& cache);
    // Makes the current context's record current and re-synchronises the cache with GL.
    void MakeCurrent(GLStateCache& cache);

    GLFramebufferHandle GetCurrentBackBufferFramebuffer() const;
    GLVertexArrayHandle GetCurrentDefaultVertexArray() const;
    int GetRecordCount() const { return m_Count; }
    // Null when no record is current.
    GLFramebufferManager* GetCurrentManager() const { return m_Current != nullptr ? m_Current->manager : nullptr; }
    // Every manager but the current one queues the surface's release for its next activation.
    void QueueReleaseInOtherContexts(const GLRenderSurface* surface);
    // The record of the context goes (its objects went with the context); none: nothing.
    void Release(uintptr_t context);
    // Device objects re-made: every manager forgets its framebuffers; the next MakeCurrent selects
    // the record again.
    void ResetAll(GLStateCache& cache);

    // Deletes the default vertex arrays of the records whose context is current and forgets all
    // records (device destruction).
    void Clear(GLStateCache& cache);

private:
    void DestroyRecord(Record& record);

    Record m_Records[kMaxContexts] = {};
    int m_Count = 0;
    Record* m_Current = nullptr;
    GLFramebufferHooks m_Hooks = {};
};
