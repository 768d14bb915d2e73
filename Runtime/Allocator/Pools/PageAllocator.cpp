#include "Runtime/Allocator/Pools/PageAllocator.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Utilities/InlineString.h"
#include "Runtime/Utilities/StringUtilities.h"

#include <cstdio>

namespace
{
const char* const kPageAllocatorOutOfMemoryFormat = "%s Page Allocator out of memory. Maximum allowed memory: %s";
const uint32_t kPageAllocatorOutOfMemoryMode = 0x11;
}

void PageAllocator::Init(const char* name, MemoryLabel label)
{
    m_Name = name;
    m_Label = label;
    m_PageCount.store(0);
}

void* PageAllocator::AllocatePage()
{
    return AllocateBlock(kPageSize);
}

void* PageAllocator::AllocateBlock(size_t size)
{
    size_t index = m_PageCount.fetch_add(1);
    if (index < static_cast<size_t>(kMaxPages))
    {
        void* page = MallocWithLabel(size, kPageAlignment, m_Label, 0, __FILE__, __LINE__);
        m_Pages[index] = page;
        return page;
    }

    InlineString limit = FormatBytes(static_cast<int64_t>(kMaxPages) * kPageSize);
    char message[512];
    snprintf(message, sizeof(message), kPageAllocatorOutOfMemoryFormat, m_Name != nullptr ? m_Name : "",
             limit.c_str());
    EmitLogMessage(message, 0, __FILE__, __LINE__, kPageAllocatorOutOfMemoryMode, 0, 0, 0);
    return nullptr;
}

void PageAllocator::ReleaseAll()
{
    size_t count = m_PageCount.load();
    if (count > static_cast<size_t>(kMaxPages))
        count = kMaxPages;
    for (size_t i = 0; i < count; ++i)
        FreeWithLabel(m_Pages[i], m_Label);
    m_PageCount.store(0);
}

void PageBlockWriter::Clear()
{
    m_Data = nullptr;
    m_Used = 0;
    m_Capacity = 0;
    m_PageAllocator = nullptr;
}

void PageBlockWriter::PageAllocatorBeginBlock(PageAllocator* pageAllocator)
{
    m_PageAllocator = pageAllocator;
    m_Used = 0;
    m_Data = pageAllocator != nullptr ? static_cast<char*>(pageAllocator->AllocatePage()) : nullptr;
    m_Capacity = m_Data != nullptr ? PageAllocator::kPageSize : 0;
}

void PageBlockWriter::PageAllocatorReset(size_t size)
{
    m_Used = 0;
    m_Data = m_PageAllocator != nullptr ? static_cast<char*>(m_PageAllocator->AllocateBlock(size)) : nullptr;
    m_Capacity = m_Data != nullptr ? size : 0;
}
