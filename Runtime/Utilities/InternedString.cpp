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

// Every lookup hashes its text, so the hash is written for a short dependency chain. While the sum
// stays below 2^28 nothing folds: six bytes of 1..127 come to at most 0x877776F, so when the first
// six are all positive their hash is a plain sum of shifted bytes, added as a tree instead of one
// byte after another. After them the state is kept one nibble up, where one shift and one masked
// shift fold it. Inlined so that the length stays in a register.
[[gnu::always_inline]] inline uint32_t CommonStringHashAndLength(const char* text, size_t& length)
{
    int32_t head[6];
    int headLength = 0;
#pragma GCC unroll 6
    for (; headLength < 6; ++headLength)
    {
        head[headLength] = static_cast<signed char>(text[headLength]);
        if (head[headLength] <= 0)
            break;
    }
    uint32_t hash;
    if (headLength == 6)
    {
        uint32_t pair01 = (static_cast<uint32_t>(head[0]) << 4) + static_cast<uint32_t>(head[1]);
        uint32_t pair23 = (static_cast<uint32_t>(head[2]) << 4) + static_cast<uint32_t>(head[3]);
        uint32_t pair45 = (static_cast<uint32_t>(head[4]) << 4) + static_cast<uint32_t>(head[5]);
        hash = (pair01 << 16) + (pair23 << 8) + pair45;
    }
    else
    {
        hash = 0;
#pragma GCC unroll 5
        for (int i = 0; i < headLength; ++i)
            hash = (hash << 4) + static_cast<uint32_t>(head[i]);
    }
    const char* p = text + headLength;
    uint32_t shifted = hash << 4;
    for (; *p != '\0'; ++p)
    {
        uint32_t sum = shifted + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)));
        shifted = (sum << 4) ^ ((sum >> 20) & 0xF00u);
    }
    length = static_cast<size_t>(p - text);
    return shifted >> 4;
}

template<class Word>
Word CommonStringWordAt(const char* bytes)
{
    Word word;
    memcpy(&word, bytes, sizeof(word));
    return word;
}

// Names are short and a matching hash almost always means a match, so a few overlapping word loads
// beat a call into the C library. Both ranges must be readable for count bytes.
[[gnu::always_inline]] inline bool CommonStringBytesEqual(const char* a, const char* b, size_t count)
{
    if (count >= 8)
    {
        for (size_t i = 0; i + 8 < count; i += 8)
            if (CommonStringWordAt<uint64_t>(a + i) != CommonStringWordAt<uint64_t>(b + i))
                return false;
        return CommonStringWordAt<uint64_t>(a + count - 8) == CommonStringWordAt<uint64_t>(b + count - 8);
    }
    if (count >= 4)
        return CommonStringWordAt<uint32_t>(a) == CommonStringWordAt<uint32_t>(b) &&
               CommonStringWordAt<uint32_t>(a + count - 4) == CommonStringWordAt<uint32_t>(b + count - 4);
    if (count >= 2)
        return CommonStringWordAt<uint16_t>(a) == CommonStringWordAt<uint16_t>(b) &&
               CommonStringWordAt<uint16_t>(a + count - 2) == CommonStringWordAt<uint16_t>(b + count - 2);
    return count == 0 || *a == *b;
}

// The lookup of a text that is not in the block, inlined into Set so that a name which is not common
// is copied with the length the hash already counted.
[[gnu::always_inline]] inline const char* FindCommonStringOutsideBlock(const CommonStringIndex& index, const char* text,
                                                                       size_t& length)
{
    uint32_t hash = CommonStringHashAndLength(text, length);
    // Comparing the text's NUL as well makes equal bytes mean equal strings; the entry's bytes are
    // only read while they lie inside the block.
    const char* end = GetSerializedFileCommonStringsEnd();
    for (const CommonStringEntry& entry : index.buckets[hash % kCommonStringIndexBucketCount])
        if (entry.hash == hash && static_cast<size_t>(end - entry.text) > length &&
            CommonStringBytesEqual(entry.text, text, length + 1))
            return entry.text;
    return nullptr;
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
    size_t length;
    return CommonStringHashAndLength(text, length);
}

const CommonStringIndex* GetCommonStringIndex()
{
    return g_CommonStringIndex;
}

const char* FindCommonString(const CommonStringIndex& index, const char* text)
{
    if (text == nullptr || IsSerializedFileCommonString(text))
        return text;
    size_t length;
    return FindCommonStringOutsideBlock(index, text, length);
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

    const char* value = text;
    if (!IsSerializedFileCommonString(text))
    {
        size_t length;
        const CommonStringIndex* index = g_CommonStringIndex;
        if (index != nullptr)
            value = FindCommonStringOutsideBlock(*index, text, length);
        else
        {
            value = nullptr;
            length = strlen(text);
        }
        if (value == nullptr)
        {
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
