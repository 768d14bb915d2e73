#include "Runtime/Camera/Rendering/RenderingCommandBuffer.h"

#include "Runtime/Allocator/MemoryManager.h"

RenderingCommandBuffer* RenderingCommandBuffer::Create(MemoryLabel label)
{
    return ZANTH_NEW(RenderingCommandBuffer, label)(label);
}

RenderingCommandBuffer* RenderingCommandBuffer::CreateCopy(const RenderingCommandBuffer& source)
{
    return ZANTH_NEW(RenderingCommandBuffer, source.m_Label)(source.m_Label, source);
}

RenderingCommandBuffer::RenderingCommandBuffer(MemoryLabel label) : m_Label(label), m_Name(label) {}

RenderingCommandBuffer::RenderingCommandBuffer(MemoryLabel label, const RenderingCommandBuffer& source)
    : m_Label(label), m_Name(label)
{
    m_Name.assign(source.m_Name.c_str());
}

RenderingCommandBuffer::~RenderingCommandBuffer() {}

void RenderingCommandBuffer::Release()
{
    if (__atomic_sub_fetch(&m_RefCount, 1, __ATOMIC_ACQ_REL) != 0)
        return;
    const MemoryLabel label = m_Label;
    this->~RenderingCommandBuffer();
    FreeWithLabel(this, label);
}
