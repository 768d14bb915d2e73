#include "Runtime/Utilities/dynamic_array.h"

#include "Runtime/Utilities/InlineString.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <vector>

namespace
{
template<class T>
std::vector<T> Elements(const dynamic_array<T>& array)
{
    return std::vector<T>(array.begin(), array.end());
}

// Counts live objects so that tests can see every element constructed is destroyed once.
struct Tracked
{
    static int s_Live;
    int value;
    std::string payload;
    Tracked(int v = 0) : value(v), payload(40, static_cast<char>('a' + v % 26)) { ++s_Live; }
    Tracked(const Tracked& other) : value(other.value), payload(other.payload) { ++s_Live; }
    Tracked(Tracked&& other) noexcept : value(other.value), payload(std::move(other.payload)) { ++s_Live; }
    Tracked& operator=(const Tracked&) = default;
    Tracked& operator=(Tracked&&) = default;
    ~Tracked() { --s_Live; }
};
int Tracked::s_Live = 0;

struct TreeNode
{
    int id;
    dynamic_array<TreeNode> children;
};

// Braces around a label name the label: no element type takes a label as its value, so the list
// constructor is never a candidate for it.
template<class T>
constexpr bool kBracedLabelIsAnElement = requires { std::initializer_list<T>{kMemTempAlloc}; };
static_assert(!kBracedLabelIsAnElement<float> && !kBracedLabelIsAnElement<int32_t> &&
                  !kBracedLabelIsAnElement<uint8_t> && !kBracedLabelIsAnElement<int16_t>,
              "a braced label is no element");
static_assert(std::is_constructible_v<dynamic_array<float>, MemoryLabel> &&
                  !std::is_convertible_v<MemoryLabel, dynamic_array<float>>,
              "a label makes an empty array only when asked for explicitly");
}

TEST(DynamicArray, BracedLabelMakesAnEmptyArrayWithThatLabel)
{
    dynamic_array<float> floats{kMemTempAlloc};
    EXPECT_TRUE(floats.empty());
    EXPECT_EQ(0u, floats.capacity());
    EXPECT_EQ(kMemTempAlloc, floats.get_memory_label());
    dynamic_array<uint8_t> bytes{kMemFile};
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(kMemFile, bytes.get_memory_label());
    dynamic_array<int32_t> numbers{kMemTest};
    EXPECT_TRUE(numbers.empty());
    EXPECT_EQ(kMemTest, numbers.get_memory_label());
}

TEST(DynamicArray, LayoutIsDataLabelSizeCapacity)
{
    typedef dynamic_array<int> Array;
    // Four fields in order: pointer, 32-bit label, then the two counts, each one word wide.
    EXPECT_EQ(sizeof(void*) == 4 ? 16u : 32u, sizeof(Array));
    EXPECT_EQ(size_t(1) << (sizeof(size_t) * 8 - 1), Array::kExternalBufferBit);
}

TEST(DynamicArray, PushBackDoublesFromOne)
{
    dynamic_array<int> array;
    const size_t expected[] = {1, 2, 4, 4, 8, 8, 8, 8, 16};
    for (size_t i = 0; i < sizeof(expected) / sizeof(expected[0]); ++i)
    {
        array.push_back(static_cast<int>(i));
        EXPECT_EQ(expected[i], array.capacity()) << "after " << i + 1 << " elements";
    }
    EXPECT_EQ(9u, array.size());
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}), Elements(array));
    EXPECT_EQ(kMemDynamicArray, array.get_memory_label());
}

TEST(DynamicArray, WrappedBufferIsCopiedOnFirstGrowthAndNeverFreed)
{
    int external[3] = {10, 20, 30};
    dynamic_array<int> array(kMemTempAlloc);
    array.assign_external(external, 3, 3);
    EXPECT_FALSE(array.owns_data());
    EXPECT_EQ(external, array.data());

    array[1] = 21;
    EXPECT_EQ(21, external[1]) << "a wrapped buffer is the caller's memory";

    array.push_back(40);
    EXPECT_TRUE(array.owns_data());
    EXPECT_NE(external, array.data());
    EXPECT_EQ(6u, array.capacity());
    EXPECT_EQ((std::vector<int>{10, 21, 30, 40}), Elements(array));
    EXPECT_EQ(kMemTempAlloc, array.get_memory_label());
    EXPECT_EQ(10, external[0]);
    EXPECT_EQ(30, external[2]);
    // Freeing afterwards releases only the owned copy; the sanitizer build catches a free of the
    // stack array.
    array.free_memory();
    EXPECT_EQ(0u, array.capacity());

    dynamic_array<int> spare;
    spare.assign_external(external, external + 3);
    spare.reserve(2);
    EXPECT_FALSE(spare.owns_data()) << "a reserve within the wrapped capacity keeps the wrap";
    spare.resize(1);
    EXPECT_FALSE(spare.owns_data());
}

TEST(DynamicArray, AppendsIntoAWrappedBufferWithRoomStayInTheCallersMemory)
{
    int external[4] = {1, 2, 0, 0};
    dynamic_array<int> array(kMemTempAlloc);
    array.assign_external(external, 2, 4);
    array.push_back(3);
    array.emplace_back(4);
    EXPECT_FALSE(array.owns_data());
    EXPECT_EQ(external, array.data());
    EXPECT_EQ(4u, array.capacity());
    EXPECT_EQ(3, external[2]);
    EXPECT_EQ(4, external[3]);

    array.push_back(5);
    EXPECT_TRUE(array.owns_data());
    EXPECT_EQ(8u, array.capacity());
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 5}), Elements(array));
}

TEST(DynamicArray, ResizeAndReserveGrowToExactlyTheSize)
{
    dynamic_array<int> array(5, kMemDefault);
    EXPECT_EQ(5u, array.capacity());
    EXPECT_EQ((std::vector<int>{0, 0, 0, 0, 0}), Elements(array));

    array.resize(7, 9);
    EXPECT_EQ(7u, array.capacity());
    EXPECT_EQ((std::vector<int>{0, 0, 0, 0, 0, 9, 9}), Elements(array));

    array.resize(2);
    EXPECT_EQ(7u, array.capacity());
    EXPECT_EQ(2u, array.size());

    EXPECT_TRUE(array.reserve(100));
    EXPECT_EQ(100u, array.capacity());
    array.reserve(3);
    EXPECT_EQ(100u, array.capacity());

    array.resize_uninitialized(150);
    EXPECT_EQ(150u, array.size());
    EXPECT_EQ(150u, array.capacity());
    EXPECT_EQ(0, array[0]);

    // A resize from an element of the array itself survives the reallocation.
    dynamic_array<int> self(kMemDefault);
    self.push_back(42);
    self.resize(10, self[0]);
    EXPECT_EQ((std::vector<int>(10, 42)), Elements(self));
}

TEST(DynamicArray, InsertAndErase)
{
    dynamic_array<int> array{1, 2, 5};
    array.insert(array.begin() + 2, 4);
    array.insert(array.begin() + 2, 3);
    array.insert(array.begin(), 2, 0);
    EXPECT_EQ((std::vector<int>{0, 0, 1, 2, 3, 4, 5}), Elements(array));

    const int more[] = {6, 7};
    int* first = array.insert(array.end(), more, more + 2);
    EXPECT_EQ(7, first - array.begin());
    EXPECT_EQ((std::vector<int>{0, 0, 1, 2, 3, 4, 5, 6, 7}), Elements(array));

    // Inserting a range of the array into itself copies it first.
    array.insert(array.begin(), array.begin() + 7, array.end());
    EXPECT_EQ((std::vector<int>{6, 7, 0, 0, 1, 2, 3, 4, 5, 6, 7}), Elements(array));

    int* next = array.erase(array.begin(), array.begin() + 4);
    EXPECT_EQ(1, *next);
    array.erase(array.end() - 1);
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 5, 6}), Elements(array));

    array.pop_back();
    EXPECT_EQ(5, array.back());
    EXPECT_EQ(1, array.front());

    array.insert(array.begin() + 1, array[0]);
    EXPECT_EQ((std::vector<int>{1, 1, 2, 3, 4, 5}), Elements(array));
}

TEST(DynamicArray, CopiesTakeTheSourceLabelAndAssignmentsKeepTheirOwn)
{
    dynamic_array<int> source{1, 2, 3};
    source.set_memory_label(kMemTempAlloc);
    EXPECT_EQ(kMemTempAlloc, source.get_memory_label());
    EXPECT_EQ((std::vector<int>{1, 2, 3}), Elements(source));

    dynamic_array<int> copy(source);
    EXPECT_EQ(kMemTempAlloc, copy.get_memory_label());
    EXPECT_EQ(3u, copy.capacity());

    dynamic_array<int> assigned(kMemDefault);
    assigned = source;
    EXPECT_EQ(kMemDefault, assigned.get_memory_label());
    EXPECT_EQ((std::vector<int>{1, 2, 3}), Elements(assigned));

    dynamic_array<int> relabelled(source, kMemUtility);
    EXPECT_EQ(kMemUtility, relabelled.get_memory_label());

    const int* buffer = source.data();
    dynamic_array<int> moved(std::move(source));
    EXPECT_EQ(buffer, moved.data());
    EXPECT_EQ(kMemTempAlloc, moved.get_memory_label());
    EXPECT_TRUE(source.empty());
    EXPECT_EQ(nullptr, source.data());

    dynamic_array<int> target(kMemDefault);
    target = std::move(moved);
    EXPECT_EQ(buffer, target.data());
    EXPECT_EQ(kMemTempAlloc, target.get_memory_label()) << "the block keeps the label it was allocated with";

    int external[2] = {8, 9};
    dynamic_array<int> wrapped;
    wrapped.assign_external(external, external + 2);
    dynamic_array<int> copyOfWrapped(wrapped);
    EXPECT_TRUE(copyOfWrapped.owns_data());
    EXPECT_NE(external, copyOfWrapped.data());
    EXPECT_EQ((std::vector<int>{8, 9}), Elements(copyOfWrapped));

    dynamic_array<int> a{1};
    dynamic_array<int> b(kMemTempAlloc);
    b.push_back(2);
    b.push_back(3);
    a.swap(b);
    EXPECT_EQ((std::vector<int>{2, 3}), Elements(a));
    EXPECT_EQ(kMemTempAlloc, a.get_memory_label());
    EXPECT_EQ(kMemDynamicArray, b.get_memory_label());

    a.assign(4, 7);
    EXPECT_EQ((std::vector<int>{7, 7, 7, 7}), Elements(a));
    a.assign(a.begin() + 1, a.begin() + 3);
    EXPECT_EQ((std::vector<int>{7, 7}), Elements(a));
    EXPECT_EQ(kMemTempAlloc, a.get_memory_label());
}

TEST(DynamicArray, NonTrivialElementsAreMovedAndDestroyedOnce)
{
    Tracked::s_Live = 0;
    {
        dynamic_array<Tracked> array;
        for (int i = 0; i < 20; ++i)
            array.push_back(Tracked(i));
        array.emplace_back(20);
        EXPECT_EQ(21, Tracked::s_Live);
        array.insert(array.begin() + 3, Tracked(99));
        array.erase(array.begin(), array.begin() + 2);
        array.push_back(array[0]);
        array.resize(30);
        array.resize(25);
        EXPECT_EQ(25, Tracked::s_Live);
        EXPECT_EQ(2, array[0].value);
        EXPECT_EQ(99, array[1].value);
        EXPECT_EQ(std::string(40, 'c'), array[0].payload);
        EXPECT_EQ(2, array[20].value);
        EXPECT_EQ(0, array[21].value);

        dynamic_array<Tracked> copy(array);
        EXPECT_EQ(50, Tracked::s_Live);
        copy.clear();
        EXPECT_EQ(25, Tracked::s_Live);
        copy.set_memory_label(kMemUtility);
        copy = array;
        copy.set_memory_label(kMemDefault);
        EXPECT_EQ(std::string(40, 'c'), copy[0].payload);
    }
    EXPECT_EQ(0, Tracked::s_Live);

    dynamic_array<InlineString> names;
    for (int i = 0; i < 10; ++i)
        names.push_back(InlineString(i % 2 ? "a name long enough for the heap" : "short"));
    EXPECT_EQ("a name long enough for the heap", names[9]);
    EXPECT_EQ("short", names[8]);
}

TEST(DynamicArray, ElementsMayHoldArraysOfTheirOwnType)
{
    TreeNode root{0, {}};
    for (int i = 1; i <= 3; ++i)
    {
        root.children.push_back(TreeNode{i, {}});
        root.children.back().children.push_back(TreeNode{i * 10, {}});
    }
    ASSERT_EQ(3u, root.children.size());
    EXPECT_EQ(20, root.children[1].children[0].id);
}

TEST(DynamicArray, ClearKeepsTheBufferAndFreeMemoryReleasesIt)
{
    dynamic_array<int> array{1, 2, 3, 4};
    array.clear();
    EXPECT_TRUE(array.empty());
    EXPECT_EQ(4u, array.capacity());
    array.free_memory();
    EXPECT_EQ(0u, array.capacity());
    EXPECT_EQ(nullptr, array.data());
    array.push_back(5);
    EXPECT_EQ(1u, array.capacity());
}

// The shared growth step refuses any byte count past the wrapped-buffer bit, including products
// that wrap around, and leaves the buffer and its capacity word untouched.
TEST(DynamicArray, SharedGrowthRefusesCountsPastTheCapacityWord)
{
    const size_t limit = dynamic_array<char>::kExternalBufferBit - 1;
    struct Case
    {
        size_t count;
        size_t elementSize;
    };
    const Case refused[] = {
        {limit / 3 + 1, 3}, {limit / 24 + 1, 24}, {limit + 1, 1}, {SIZE_MAX, 2}, {SIZE_MAX / 4 + 1, 8},
    };
    int block[4] = {1, 2, 3, 4};
    for (const Case& c : refused)
    {
        void* data = block;
        size_t capacityWord = 4;
        EXPECT_FALSE(DynamicArrayReserve(data, 4, capacityWord, c.count, c.elementSize, 4, kMemDefault))
            << c.count << " x " << c.elementSize;
        EXPECT_EQ(static_cast<void*>(block), data);
        EXPECT_EQ(4u, capacityWord);
    }

    // A count that fits grows as usual.
    void* data = nullptr;
    size_t capacityWord = 0;
    ASSERT_TRUE(DynamicArrayReserve(data, 0, capacityWord, 8, 4, 4, kMemDefault));
    EXPECT_NE(nullptr, data);
    EXPECT_EQ(8u, capacityWord);
    FreeWithLabel(data, kMemDefault);
}
