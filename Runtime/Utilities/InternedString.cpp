#include "Runtime/Utilities/InternedString.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Utilities/SerializedFileCommonStrings.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <atomic>
#include <cstring>

struct CommonStringEntry
{
    uint32_t hash;
    const char* text;
};

struct CommonStringIndex
{
    dynamic_array<CommonStringEntry> buckets[kCommonStringIndexBucketCount];
};

// The index is one block of the buckets and nothing else.
static_assert(sizeof(CommonStringIndex) == kCommonStringIndexBucketCount * sizeof(dynamic_array<CommonStringEntry>),
              "the bucket array is the whole index");

namespace
{
// A heap copy starts with this header; the handle points at the text right after it, so that
// whoever releases the last reference finds the label in the block.
struct InternedStringHeader
{
    int32_t referenceCount;
    MemoryLabel label;
};
const size_t kInternedTextOffset = sizeof(InternedStringHeader);
static_assert(kInternedTextOffset == 8, "two 32-bit words precede the text");
static_assert(sizeof(InternedString) == sizeof(void*), "a handle is one pointer wide");

CommonStringIndex* g_CommonStringIndex;

RuntimeInitCleanupRegistrar g_CommonStringIndexRegistrar(&InitializeCommonStringIndex, &CleanupCommonStringIndex, 0,
                                                         nullptr);

const char* InternedBuiltInEmptyString()
{
    return GetSerializedFileCommonStringsEnd() - 1;
}

InternedStringHeader* InternedHeaderOfText(const char* text)
{
    return reinterpret_cast<InternedStringHeader*>(const_cast<char*>(text) - kInternedTextOffset);
}

bool InternedIsHeapCopy(const char* text)
{
    return text != nullptr && !IsSerializedFileCommonString(text);
}

void InternedRetainText(const char* text)
{
    if (InternedIsHeapCopy(text))
        std::atomic_ref<int32_t>(InternedHeaderOfText(text)->referenceCount).fetch_add(1, std::memory_order_relaxed);
}

void InternedReleaseText(const char* text)
{
    if (!InternedIsHeapCopy(text))
        return;
    InternedStringHeader* header = InternedHeaderOfText(text);
    if (std::atomic_ref<int32_t>(header->referenceCount).fetch_sub(1, std::memory_order_acq_rel) == 1)
        FreeWithLabel(header, header->label);
}

void BuildCommonStringIndex(CommonStringIndex& index)
{
    for (dynamic_array<CommonStringEntry>& bucket : index.buckets)
        bucket.set_memory_label(kMemString);

    const char* end = GetSerializedFileCommonStringsEnd();
    for (const char* text = GetSerializedFileCommonStringsBegin(); text < end; text += strlen(text) + 1)
    {
        CommonStringEntry entry = {CommonStringHash(text), text};
        index.buckets[entry.hash % kCommonStringIndexBucketCount].push_back(entry);
    }

    // Pushing doubled the capacities; lookups only ever read, so each bucket is cut to its size.
    for (dynamic_array<CommonStringEntry>& bucket : index.buckets)
    {
        if (!bucket.owns_data() || bucket.capacity() == bucket.size())
            continue;
        dynamic_array<CommonStringEntry> fitted(bucket.begin(), bucket.end(), bucket.get_memory_label());
        bucket.swap(fitted);
    }
}
} // namespace

uint32_t CommonStringHash(const char* text)
{
    uint32_t hash = 0;
    for (; *text != '\0'; ++text)
    {
        hash = (hash << 4) + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*text)));
        uint32_t high = hash & 0xF0000000u;
        hash = hash ^ high ^ (high >> 24);
    }
    return hash;
}

const CommonStringIndex* GetCommonStringIndex()
{
    return g_CommonStringIndex;
}

const char* FindCommonString(const CommonStringIndex& index, const char* text)
{
    if (text == nullptr || IsSerializedFileCommonString(text))
        return text;
    uint32_t hash = CommonStringHash(text);
    for (const CommonStringEntry& entry : index.buckets[hash % kCommonStringIndexBucketCount])
        if (entry.hash == hash && strcmp(entry.text, text) == 0)
            return entry.text;
    return nullptr;
}

const char* FindCommonString(const char* text)
{
    if (text == nullptr || IsSerializedFileCommonString(text))
        return text;
    if (g_CommonStringIndex == nullptr)
        return nullptr;
    return FindCommonString(*g_CommonStringIndex, text);
}

void InitializeCommonStringIndex(void* userData)
{
    (void)userData;
    if (g_CommonStringIndex != nullptr)
        return;
    void* storage = NewWithLabel(sizeof(CommonStringIndex), kMemString, 16, __FILE__, __LINE__);
    if (storage == nullptr)
        return;
    CommonStringIndex* index = new (storage) CommonStringIndex();
    BuildCommonStringIndex(*index);
    g_CommonStringIndex = index;
}

void CleanupCommonStringIndex(void* userData)
{
    (void)userData;
    if (g_CommonStringIndex == nullptr)
        return;
    CommonStringIndex* index = g_CommonStringIndex;
    g_CommonStringIndex = nullptr;
    index->~CommonStringIndex();
    FreeWithLabel(index, kMemString);
}

InternedString::InternedString() : m_Text(nullptr)
{
    Clear();
}

InternedString::InternedString(const InternedString& other) : m_Text(nullptr)
{
    Assign(other);
}

void InternedString::Set(const char* text, MemoryLabel label)
{
    if (text == nullptr)
        text = InternedBuiltInEmptyString();
    // Setting a handle from its own text would otherwise free that text before it is copied.
    if (text == m_Text)
        return;

    const char* value = FindCommonString(text);
    if (value == nullptr)
    {
        size_t length = strlen(text);
        void* block = MallocWithLabel(length + kInternedTextOffset + 1, 16, label, 0, __FILE__, __LINE__);
        if (block == nullptr)
            return;
        InternedStringHeader* header = static_cast<InternedStringHeader*>(block);
        header->referenceCount = 1;
        header->label = label;
        char* copy = static_cast<char*>(block) + kInternedTextOffset;
        memcpy(copy, text, length + 1);
        value = copy;
    }
    InternedReleaseText(m_Text);
    m_Text = value;
}

void InternedString::Set(const char* text)
{
    Set(text, kMemString);
}

void InternedString::Assign(const InternedString& other)
{
    // Retained before the old value goes, so assigning a handle to itself keeps the text alive.
    const char* value = other.m_Text;
    InternedRetainText(value);
    InternedReleaseText(m_Text);
    m_Text = value;
}

void InternedString::Release()
{
    InternedReleaseText(m_Text);
    m_Text = nullptr;
}

void InternedString::Clear()
{
    InternedReleaseText(m_Text);
    m_Text = InternedBuiltInEmptyString();
}
