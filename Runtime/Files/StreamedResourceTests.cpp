#include "Runtime/Files/StreamedResource.h"

#include <gtest/gtest.h>

namespace
{
StreamedResource MakeStreamedResource(const char* source, uint64_t offset, uint64_t size)
{
    StreamedResource resource;
    resource.m_Source = source;
    resource.m_Offset = offset;
    resource.m_Size = size;
    return resource;
}
} // namespace

TEST(StreamedResource, EqualityComparesTextOffsetAndSize)
{
    const StreamedResource base = MakeStreamedResource("abc", 4, 8);
    struct Case
    {
        StreamedResource other;
        bool equal;
    };
    const Case cases[] = {
        {MakeStreamedResource("abc", 4, 8), true},
        {MakeStreamedResource("ab", 4, 8), false},
        {MakeStreamedResource("abd", 4, 8), false},
        {MakeStreamedResource("abc", 5, 8), false},
        {MakeStreamedResource("abc", 4, 9), false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(base == c.other, c.equal) << c.other.m_Source.c_str() << " " << c.other.m_Offset << " " << c.other.m_Size;
        EXPECT_EQ(base != c.other, !c.equal) << c.other.m_Source.c_str() << " " << c.other.m_Offset << " " << c.other.m_Size;
    }
}
