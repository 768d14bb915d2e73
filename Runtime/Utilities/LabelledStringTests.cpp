#include "Runtime/Utilities/LabelledString.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

namespace
{
// An allocator that records the block sizes the standard string asks for, to pin down the
// library's string layout that LabelledString inherits.
std::vector<size_t>& RecordedSizes()
{
    static std::vector<size_t> sizes;
    return sizes;
}

template<class T>
struct RecordingAllocator
{
    typedef T value_type;
    RecordingAllocator() {}
    template<class U>
    RecordingAllocator(const RecordingAllocator<U>&) {}
    T* allocate(size_t n)
    {
        RecordedSizes().push_back(n * sizeof(T));
        return static_cast<T*>(::operator new(n * sizeof(T)));
    }
    void deallocate(T* p, size_t) { ::operator delete(p); }
    bool operator==(const RecordingAllocator&) const { return true; }
    bool operator!=(const RecordingAllocator&) const { return false; }
};
}

TEST(LabelledString, HeapBlockIsCapacityPlusTerminatorAndShortTextsDoNotAllocate)
{
    typedef std::basic_string<char, std::char_traits<char>, RecordingAllocator<char>> RecordedString;
    RecordedSizes().clear();
    RecordedString empty;
    RecordedString shortText("fifteen chars!!");
    EXPECT_TRUE(RecordedSizes().empty()) << "short texts live inside the string object";
    RecordedString longText("a text longer than the in-place buffer");
    ASSERT_EQ(1u, RecordedSizes().size());
    EXPECT_EQ(longText.capacity() + 1, RecordedSizes()[0]);
    RecordedString copy(longText);
    EXPECT_EQ(2u, RecordedSizes().size()) << "copies own their text: no copy-on-write";
}

TEST(LabelledString, AllocatorServesAlignedBlocksAndRebinds)
{
    StlAllocator<char, kMemString> allocator;
    char* block = allocator.allocate(3);
    ASSERT_NE(nullptr, block);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(block) % 16);
    allocator.deallocate(block, 3);
    EXPECT_EQ(nullptr, allocator.allocate(size_t(-1)));

    StlAllocator<int, kMemString>::rebind<double>::other rebound(allocator);
    EXPECT_TRUE(rebound == allocator);
    EXPECT_EQ(kMemString, decltype(rebound)::kLabel);

    std::map<int, int, std::less<int>, StlAllocator<std::pair<const int, int>, kMemUtility>> map;
    for (int i = 0; i < 100; ++i)
        map[i] = i * i;
    EXPECT_EQ(81, map[9]);

    LabelledString text("labelled text that needs a heap block");
    text += " and more";
    EXPECT_EQ("labelled text that needs a heap block and more", text);
    TempLabelledString temp("temporary text that needs a heap block");
    EXPECT_EQ(38u, temp.size());
}
