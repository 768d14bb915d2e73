#include "Runtime/Math/MatrixStack.h"

#include "Runtime/Logging/Log.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
Matrix4x4f Translation(float x)
{
    Matrix4x4f m;
    m.MakeTranslation(Vector3f(x, 0, 0));
    return m;
}

bool SameMatrix(const Matrix4x4f& a, const Matrix4x4f& b)
{
    return memcmp(a.m_Data, b.m_Data, sizeof(a.m_Data)) == 0;
}

// A stack in static storage, as the immediate-mode drawing bindings keep theirs.
MatrixStack g_StaticStack;
}

TEST(MatrixStack, NewStackHasOneIdentityLevelAndRefusesToPopIt)
{
    LogCapture capture;
    MatrixStack stack;
    EXPECT_EQ(stack.GetDepth(), 1);
    EXPECT_TRUE(SameMatrix(stack.GetTop(), Matrix4x4f::kIdentity));
    EXPECT_TRUE(SameMatrix(g_StaticStack.GetTop(), Matrix4x4f::kIdentity));

    stack.SetTop(Translation(3));
    stack.Pop();
    EXPECT_EQ(stack.GetDepth(), 1);
    EXPECT_TRUE(SameMatrix(stack.GetTop(), Translation(3)));

    const std::vector<CapturedLogEntry> entries = capture.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].message, "Matrix stack empty");
    EXPECT_EQ(entries[0].mode, uint32_t(kLogModeError));
    EXPECT_EQ(entries[0].file, "");
    EXPECT_EQ(entries[0].line, 42);
}

TEST(MatrixStack, SixteenLevelsAtMost)
{
    LogCapture capture;
    MatrixStack stack;
    for (int i = 0; i < 15; ++i)
    {
        stack.Push();
        EXPECT_EQ(stack.GetDepth(), i + 2);
    }
    EXPECT_TRUE(capture.Entries().empty());
    stack.SetTop(Translation(9));
    stack.Push();
    EXPECT_EQ(stack.GetDepth(), 16);
    stack.Push(Translation(1));
    EXPECT_EQ(stack.GetDepth(), 16);
    EXPECT_TRUE(SameMatrix(stack.GetTop(), Translation(9)));

    const std::vector<CapturedLogEntry> entries = capture.Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].message, "Matrix stack full depth reached");
    EXPECT_EQ(entries[0].line, 20);
    EXPECT_EQ(entries[0].mode, uint32_t(kLogModeError));
    EXPECT_EQ(entries[1].message, "Matrix stack full depth reached");
    EXPECT_EQ(entries[1].line, 31);
    EXPECT_EQ(entries[1].file, "");
}

TEST(MatrixStack, PushOfAMatrixThenPopReturnsThatMatrix)
{
    MatrixStack stack;
    stack.SetTop(Translation(5));
    stack.Push(Translation(7));
    EXPECT_EQ(stack.GetDepth(), 2);
    // The new top slot keeps whatever it held before (here the zero slot of a new stack).
    EXPECT_FALSE(SameMatrix(stack.GetTop(), Translation(7)));
    stack.SetTop(Translation(-1));
    stack.Pop();
    EXPECT_TRUE(SameMatrix(stack.GetTop(), Translation(7)));
}

TEST(MatrixStack, PushWithoutArgumentSavesTheTop)
{
    MatrixStack stack;
    stack.SetTop(Translation(2));
    stack.Push();
    EXPECT_TRUE(SameMatrix(stack.GetTop(), Translation(2)));
    stack.MultMatrix(Translation(3));
    EXPECT_TRUE(SameMatrix(stack.GetTop(), Translation(5)));
    stack.LoadIdentity();
    EXPECT_TRUE(SameMatrix(stack.GetTop(), Matrix4x4f::kIdentity));
    stack.Pop();
    EXPECT_TRUE(SameMatrix(stack.GetTop(), Translation(2)));
}

TEST(MatrixStack, ResetReturnsToOneIdentityLevel)
{
    MatrixStack stack;
    stack.SetTop(Translation(4));
    stack.Push();
    stack.Push();
    stack.Reset();
    EXPECT_EQ(stack.GetDepth(), 1);
    EXPECT_TRUE(SameMatrix(stack.GetTop(), Matrix4x4f::kIdentity));
}
