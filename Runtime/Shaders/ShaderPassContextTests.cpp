#include "Runtime/Shaders/ShaderPassContext.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
float ContextFloat(const ShaderPropertySheet& sheet, int32_t name)
{
    float value = 0.0f;
    const int index = sheet.Find(kShaderPropertyFloat, name);
    if (index >= 0)
        memcpy(&value, sheet.GetValueAddress(index), sizeof(value));
    return value;
}

TEST(ShaderPassContext, TheGlobalContextLivesFromCreationToDestructionAndHoldsTheGlobalSheet)
{
    for (bool graphicsJobs : {false, true})
    {
        EXPECT_EQ(nullptr, GetDefaultShaderPassContext());
        EXPECT_EQ(nullptr, GetGlobalShaderPropertySheet());
        ShaderPassContext* context = CreateShaderPassContext(graphicsJobs);
        ASSERT_NE(nullptr, context);
        EXPECT_EQ(context, GetDefaultShaderPassContext());
        EXPECT_EQ(context, CreateShaderPassContext(!graphicsJobs));
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(context) % 16);

        EXPECT_EQ(0, context->leadingWord);
        EXPECT_TRUE(context->globalKeywords.IsEmpty());
        EXPECT_EQ(0, context->globalProperties.GetPropertyCount());
        EXPECT_EQ(1, context->globalProperties.GetRefCount());
        EXPECT_EQ(1, context->stencilStateEnabled);
        EXPECT_EQ(graphicsJobs ? 1 : 0, context->graphicsJobs);
        EXPECT_EQ(&context->globalProperties, GetGlobalShaderPropertySheet());

        DestroyShaderPassContext();
        EXPECT_EQ(nullptr, GetDefaultShaderPassContext());
        EXPECT_EQ(nullptr, GetGlobalShaderPropertySheet());
        DestroyShaderPassContext();
    }
}

TEST(ShaderPassContext, ACopyAndItsSourceChangeIndependently)
{
    ShaderPassContext& global = *CreateShaderPassContext(true);
    global.leadingWord = 7;
    global.globalKeywords.Enable(kKeywordFogLinear);
    global.globalProperties.SetFloat(11, 1.5f);
    global.stencilStateEnabled = 0;

    ShaderPassContext copy(false);
    copy.CopyFrom(global);
    EXPECT_EQ(7, copy.leadingWord);
    EXPECT_TRUE(copy.globalKeywords == global.globalKeywords);
    EXPECT_EQ(1.5f, ContextFloat(copy.globalProperties, 11));
    EXPECT_EQ(0, copy.stencilStateEnabled);
    EXPECT_EQ(1, copy.graphicsJobs);

    // Changes to the global reach no copy, and the reverse.
    global.globalKeywords.Enable(kKeywordFogExp);
    global.globalProperties.SetFloat(11, 2.5f);
    global.globalProperties.SetFloat(12, 3.0f);
    EXPECT_FALSE(copy.globalKeywords.IsEnabled(kKeywordFogExp));
    EXPECT_EQ(1.5f, ContextFloat(copy.globalProperties, 11));
    EXPECT_EQ(-1, copy.globalProperties.Find(kShaderPropertyFloat, 12));
    copy.globalKeywords.Disable(kKeywordFogLinear);
    copy.globalProperties.SetFloat(11, 9.0f);
    copy.leadingWord = 1;
    EXPECT_TRUE(global.globalKeywords.IsEnabled(kKeywordFogLinear));
    EXPECT_EQ(2.5f, ContextFloat(global.globalProperties, 11));
    EXPECT_EQ(7, global.leadingWord);
    DestroyShaderPassContext();
}
} // namespace
