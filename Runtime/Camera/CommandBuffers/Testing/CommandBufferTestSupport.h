#pragma once
// Test support for command buffers: the targets scripts name, plug-in event callbacks that count
// and record what they are called with, and a holder that drops a buffer's creation reference.

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/CommandBuffers/RenderingCommandBuffer.h"

#include <vector>

namespace CommandBufferTestSupport
{
inline RenderTargetSpec NamedTarget(int nameID)
{
    return RenderTargetSpec{16, nameID, 0};
}

inline RenderTargetSpec BuiltinTarget(int type)
{
    return RenderTargetSpec{type, -1, 0};
}

inline RenderTargetSpec TextureTarget(const Object& texture)
{
    return RenderTargetSpec{16, -1, texture.GetInstanceID()};
}

inline int g_PluginEvents = 0;
inline void CountPluginEvent(int)
{
    ++g_PluginEvents;
}

inline std::vector<int> g_PluginEventIds;
inline void RecordPluginEvent(int eventId)
{
    g_PluginEventIds.push_back(eventId);
}

struct BufferReference
{
    explicit BufferReference(RenderingCommandBuffer* buffer) : buffer(buffer) {}
    ~BufferReference() { buffer->Release(); }
    BufferReference(const BufferReference&) = delete;
    BufferReference& operator=(const BufferReference&) = delete;
    RenderingCommandBuffer* operator->() const { return buffer; }
    RenderingCommandBuffer& operator*() const { return *buffer; }
    RenderingCommandBuffer* buffer;
};
} // namespace CommandBufferTestSupport
