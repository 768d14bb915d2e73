#pragma once
// The OpenGL device's per-context records: for each GLX context the device draws with, the objects
// GL does not share between contexts (its default vertex array, its back-buffer framebuffer). The
// state cache reads the current record when it re-synchronises with GL. The framebuffer manager of
// each context joins the record later.
//
// Device thread; no locks.

#include "Runtime/GfxDevice/opengles/GLHandles.h"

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
        GLFramebufferHandle backBuffer;
    };

    // The record of the current GLX context, created on first use: on a device with vertex arrays
    // its default vertex array is made then; the back buffer is the window's framebuffer {0, -1}.
    // Null when no context is current or all records are taken.
    Record* GetCurrent(GLStateCache& cache);
    // Makes the current context's record current and re-synchronises the cache with GL.
    void MakeCurrent(GLStateCache& cache);

    GLFramebufferHandle GetCurrentBackBufferFramebuffer() const;
    GLVertexArrayHandle GetCurrentDefaultVertexArray() const;

    // Deletes the default vertex arrays of the records whose context is current and forgets all
    // records (device destruction).
    void Clear(GLStateCache& cache);

private:
    Record m_Records[kMaxContexts] = {};
    int m_Count = 0;
    Record* m_Current = nullptr;
};
