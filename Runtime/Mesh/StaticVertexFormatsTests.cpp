#include "Runtime/Mesh/StaticVertexFormats.h"

#include <gtest/gtest.h>

namespace
{
VertexLayout* g_ParticleVertexFormat = nullptr;
VertexLayout* g_DrawingVertexFormat = nullptr;
const int g_StaticVertexFormatsRegistered = [] {
    RegisterStaticVertexFormat(&g_ParticleVertexFormat, 13);
    RegisterStaticVertexFormat(&g_DrawingVertexFormat, 159);
    return 2;
}();

// Other files of the program register formats too, in an order of their own: the two of this file
// follow each other.
TEST(StaticVertexFormats, StaticRegistrationsAreRecordedInOrderWithTheirMasks)
{
    int particle = -1;
    for (int i = 0; i < GetStaticVertexFormatCount(); ++i)
        if (GetStaticVertexFormat(i)->handle == &g_ParticleVertexFormat)
            particle = i;
    ASSERT_GE(particle, 0);
    const StaticVertexFormatRecord* first = GetStaticVertexFormat(particle);
    const StaticVertexFormatRecord* drawing = GetStaticVertexFormat(particle + 1);
    ASSERT_NE(nullptr, drawing);
    EXPECT_EQ(13u, first->channelMask);
    EXPECT_EQ(&g_DrawingVertexFormat, drawing->handle);
    EXPECT_EQ(159u, drawing->channelMask);
    EXPECT_EQ(nullptr, GetStaticVertexFormat(-1));
    EXPECT_EQ(nullptr, GetStaticVertexFormat(GetStaticVertexFormatCount()));
}

TEST(StaticVertexFormatsDeathTest, RegistrationBeyondTheTableEndsTheProcessWithMinusOne)
{
    EXPECT_EXIT(
        {
            static VertexLayout* handle = nullptr;
            while (GetStaticVertexFormatCount() < kMaxStaticVertexFormats)
                RegisterStaticVertexFormat(&handle, 1);
            fprintf(stderr, "table full\n");
            RegisterStaticVertexFormat(&handle, 1);
            exit(0);
        },
        testing::ExitedWithCode(255), "^table full\n$");
}
}
