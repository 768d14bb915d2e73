#include "Runtime/Camera/RenderQueue/RenderItemSort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace
{
// A sort record with a key that repeats and an identity that tells whether records were lost or
// duplicated on the way.
struct KeyedRecord
{
    uint64_t key;
    uint32_t identity;
};

bool KeyLess(const KeyedRecord& a, const KeyedRecord& b)
{
    return a.key < b.key;
}

enum class InputOrder
{
    Random,
    Sorted,
    Reversed,
    FewDistinct,
};

std::vector<KeyedRecord> MakeRecords(InputOrder order, size_t count)
{
    std::mt19937_64 random(86);
    std::vector<KeyedRecord> records(count);
    for (size_t i = 0; i < count; ++i)
    {
        uint64_t key = 0;
        switch (order)
        {
        case InputOrder::Random: key = random(); break;
        case InputOrder::Sorted: key = i * 3; break;
        case InputOrder::Reversed: key = (count - i) * 3; break;
        case InputOrder::FewDistinct: key = random() % 5; break;
        }
        records[i] = {key, static_cast<uint32_t>(i)};
    }
    return records;
}

TEST(RenderItemSort, GivesAnOrderedPermutationOfEveryInputOrder)
{
    const InputOrder orders[] = {InputOrder::Random, InputOrder::Sorted, InputOrder::Reversed, InputOrder::FewDistinct};
    // Sizes around the insertion-sort and median-of-medians limits as well as a large range.
    const size_t sizes[] = {0, 1, 2, 31, 32, 33, 65, 66, 67, 10000};
    for (InputOrder order : orders)
    {
        for (size_t size : sizes)
        {
            SCOPED_TRACE(testing::Message() << "order " << static_cast<int>(order) << ", size " << size);
            std::vector<KeyedRecord> records = MakeRecords(order, size);
            std::vector<KeyedRecord> expected = records;
            SortRenderItems(records.data(), records.data() + records.size(), static_cast<std::ptrdiff_t>(records.size()), KeyLess);

            EXPECT_TRUE(std::is_sorted(records.begin(), records.end(), KeyLess));
            std::vector<uint32_t> identities;
            for (const KeyedRecord& record : records)
                identities.push_back(record.identity);
            std::sort(identities.begin(), identities.end());
            std::vector<uint32_t> allIdentities(size);
            for (size_t i = 0; i < size; ++i)
                allIdentities[i] = static_cast<uint32_t>(i);
            EXPECT_EQ(identities, allIdentities);
            // Every record keeps its own key.
            std::sort(expected.begin(), expected.end(), KeyLess);
            for (size_t i = 0; i < size; ++i)
                EXPECT_EQ(records[i].key, expected[i].key);
        }
    }
}

TEST(RenderItemSort, HeapSortOrdersARangeByItself)
{
    std::vector<KeyedRecord> records = MakeRecords(InputOrder::FewDistinct, 1000);
    auto less = KeyLess;
    RenderItemSort::HeapSort(records.data(), records.data() + records.size(), less);
    EXPECT_TRUE(std::is_sorted(records.begin(), records.end(), KeyLess));
}

// An adversary that decides the values of the records only as the sort compares them, so that the
// pivot candidates always turn out small: against a quicksort whose pivot takes a bounded number of
// comparisons it forces quadratic work, and the values it settled on are an input that does the same
// to a second, ordinary sort.
class MedianKillerAdversary
{
public:
    explicit MedianKillerAdversary(int count) : m_Values(count, count), m_Gas(count) {}

    bool Less(int a, int b)
    {
        ++m_Comparisons;
        if (m_Values[a] == m_Gas && m_Values[b] == m_Gas)
            Freeze(a == m_Candidate ? a : b);
        if (m_Values[a] == m_Gas)
            m_Candidate = a;
        else if (m_Values[b] == m_Gas)
            m_Candidate = b;
        return m_Values[a] < m_Values[b];
    }

    long long Comparisons() const { return m_Comparisons; }
    const std::vector<int>& Values() const { return m_Values; }

private:
    void Freeze(int record) { m_Values[record] = m_Solid++; }

    std::vector<int> m_Values;
    int m_Gas;
    int m_Solid = 0;
    int m_Candidate = -1;
    long long m_Comparisons = 0;
};

TEST(RenderItemSort, MedianKillerOrderEndsInTheHeapSortWithinLogLinearWork)
{
    const int count = 10000;
    const double logLinearBound = 20.0 * count * std::log2(static_cast<double>(count));

    MedianKillerAdversary adversary(count);
    std::vector<int> records(count);
    for (int i = 0; i < count; ++i)
        records[i] = i;
    SortRenderItems(records.data(), records.data() + count, count, [&adversary](int a, int b) { return adversary.Less(a, b); });
    // Without the budget's heap sort the adversary drives the partitions to peel off a few records
    // each, some count * count / 4 comparisons.
    EXPECT_LT(static_cast<double>(adversary.Comparisons()), logLinearBound) << adversary.Comparisons();
    for (int i = 1; i < count; ++i)
        ASSERT_LT(adversary.Values()[records[i - 1]], adversary.Values()[records[i]]);

    // The settled values replayed as plain input take the same path.
    std::vector<int> killer = adversary.Values();
    long long comparisons = 0;
    SortRenderItems(killer.data(), killer.data() + count, count, [&comparisons](int a, int b) {
        ++comparisons;
        return a < b;
    });
    EXPECT_LT(static_cast<double>(comparisons), logLinearBound);
    EXPECT_TRUE(std::is_sorted(killer.begin(), killer.end()));
}
} // namespace
