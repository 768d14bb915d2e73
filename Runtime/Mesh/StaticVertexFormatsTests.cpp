#include "Runtime/Mesh/StaticVertexFormats.h"

#include <gtest/gtest.h>

namespace
{
VertexFormat* g_ParticleVertexFormat = nullptr;
VertexFormat* g_DrawingVertexFormat = nullptr;
const int g_StaticVertexFormatsBefore = [] {
    int before = GetStaticVertexFormatCount();
    RegisterStaticVertexFormat(&g_ParticleVertexFormat, 13);
    RegisterStaticVertexFormat(&g_DrawingVertexFormat, 159);
    return before;
}();

TEST(StaticVertexFormats, StaticRegistrationsAreRecordedInOrderWithTheirMasks)
{
    ASSERT_EQ(g_StaticVertexFormatsBefore + 2, GetStaticVertexFormatCount());
    const StaticVertexFormatRecord* particle = GetStaticVertexFormat(g_StaticVertexFormatsBefore);
    const StaticVertexFormatRecord* drawing = GetStaticVertexFormat(g_StaticVertexFormatsBefore + 1);
    ASSERT_NE(nullptr, particle);
    ASSERT_NE(nullptr, drawing);
    EXPECT_EQ(&g_ParticleVertexFormat, particle->handle);
    EXPECT_EQ(13u, particle->channelMask);
    EXPECT_EQ(&g_DrawingVertexFormat, drawing->handle);
    EXPECT_EQ(159u, drawing->channelMask);
    EXPECT_EQ(nullptr, GetStaticVertexFormat(-1));
    EXPECT_EQ(nullptr, GetStaticVertexFormat(GetStaticVertexFormatCount()));
}

TEST(StaticVertexFormatsDeathTest, RegistrationBeyondTheTableEndsTheProcessWithMinusOne)
{
    EXPECT_EXIT(
        {
            static VertexFormat* handle = nullptr;
            while (GetStaticVertexFormatCount() < kMaxStaticVertexFormats)
                RegisterStaticVertexFormat(&handle, 1);
            fprintf(stderr, "table full\n");
            RegisterStaticVertexFormat(&handle, 1);
            exit(0);
        },
        testing::ExitedWithCode(255), "^table full\n$");
}
}
