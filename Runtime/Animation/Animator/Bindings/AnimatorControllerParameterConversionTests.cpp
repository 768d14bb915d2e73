// The listed parameters as scripts see them, on the real managed runtime: each record's name, type
// and defaults in the managed object, back again, and the list as a managed array.
#include "Runtime/Animation/Animator/Bindings/AnimatorControllerParameterConversion.h"

#include "Runtime/Animation/Animator/Controllers/AnimatorControllerParameter.h"
#include "Runtime/Animation/Animator/Testing/AnimatorScriptTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
AnimatorControllerParameter Record(const char* name, int32_t type, float f, int32_t i, bool b)
{
    AnimatorControllerParameter parameter;
    parameter.m_Name = name;
    parameter.m_Type = type;
    parameter.m_DefaultFloat = f;
    parameter.m_DefaultInt = i;
    parameter.m_DefaultBool = b;
    parameter.m_Controller = 77;
    return parameter;
}

class ParameterConversionTest : public testing::Test
{
protected:
    void SetUp() override { AnimatorScriptTestSupport::StartAnimationScripting(); }
};

TEST_F(ParameterConversionTest, ARecordCrossesToTheScriptAndBackWithoutItsController)
{
    const AnimatorControllerParameter speed = Record("Speed", 1, 2.5f, 3, true);
    ScriptingObjectPtr managed = AnimatorControllerParameterToManaged(speed);
    ASSERT_NE(managed, nullptr);
    EXPECT_EQ(AnimatorScriptTestSupport::CallScript("ParameterReader", "Describe", 1,
                                                     [&](ManagedArgumentList& arguments) { arguments.AddObject(managed); }),
              "Speed 1 2.5 3 True");
    // The name's hash is the CRC-32 of "Speed", 0xCEE7D1F2, read as a signed number.
    EXPECT_EQ(AnimatorScriptTestSupport::CallScript("ParameterReader", "DescribePublic", 1,
                                                     [&](ManagedArgumentList& arguments) { arguments.AddObject(managed); }),
              "Speed Float 2.5 3 True -823668238");

    AnimatorControllerParameter back;
    ASSERT_TRUE(AnimatorControllerParameterFromManaged(managed, back));
    EXPECT_EQ(back.m_Name, "Speed");
    EXPECT_EQ(back.m_Type, 1);
    EXPECT_FLOAT_EQ(back.m_DefaultFloat, 2.5f);
    EXPECT_EQ(back.m_DefaultInt, 3);
    EXPECT_TRUE(back.m_DefaultBool);
    EXPECT_EQ(back.m_Controller, 0);
    EXPECT_FALSE(AnimatorControllerParameterFromManaged(nullptr, back));
}

TEST_F(ParameterConversionTest, TheListBecomesOneManagedArrayInOrder)
{
    const std::vector<AnimatorControllerParameter> parameters = {Record("Speed", 1, 0.5f, 0, false),
                                                                 Record("Jump", 9, 0.0f, 0, false)};
    ScriptingArrayPtr array = AnimatorControllerParametersToManagedArray(parameters);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(AnimatorScriptTestSupport::CallScript("ParameterReader", "DescribeAll", 1,
                                                     [&](ManagedArgumentList& arguments) { arguments.AddManagedObject(array); }),
              "2: [Speed 1 0.5 0 False] [Jump 9 0 0 False]");
    ScriptingArrayPtr empty = AnimatorControllerParametersToManagedArray({});
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(GetScriptingArraySize(empty), 0u);
}
} // namespace
