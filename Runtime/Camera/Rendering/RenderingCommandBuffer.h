#pragma once
// RenderingCommandBuffer, in its least form: the reference-counted command list that scripts
// record and that runs at camera and light events. Every holder of a pointer holds one reference
// (the script's wrapper, each event-list entry); the release that drops the last destroys the
// buffer through its virtual destructor and frees it. Recording and execution come with the command
// buffers' own subsystem; until then a buffer has only its name.
//
// References change atomically, from any thread; everything else on the main thread.

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Utilities/InlineString.h"

#include <cstdint>

class RenderingCommandBuffer
{
public:
    // A new empty buffer with one reference, for its creator.
    static RenderingCommandBuffer* Create(MemoryLabel label);
    // A copy of the source with one reference (the source's references unchanged).
    static RenderingCommandBuffer* CreateCopy(const RenderingCommandBuffer& source);

    RenderingCommandBuffer& operator=(const RenderingCommandBuffer&) = delete;

    void AddRef() { __atomic_add_fetch(&m_RefCount, 1, __ATOMIC_RELAXED); }
    // Drops one reference; the last destroys and frees the buffer.
    void Release();
    int GetRefCount() const { return __atomic_load_n(&m_RefCount, __ATOMIC_ACQUIRE); }

    const InlineString& GetName() const { return m_Name; }
    void SetName(const char* name) { m_Name.assign(name); }

protected:
    // Kinds derived from the buffer are allocated with NewWithLabel under the label they pass.
    explicit RenderingCommandBuffer(MemoryLabel label);
    RenderingCommandBuffer(MemoryLabel label, const RenderingCommandBuffer& source);
    virtual ~RenderingCommandBuffer();

private:
    MemoryLabel m_Label;
    int m_RefCount = 1;
    InlineString m_Name;
};
