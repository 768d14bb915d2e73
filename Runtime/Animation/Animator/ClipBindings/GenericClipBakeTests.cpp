// The bake of a generic clip's runtime clip: which of its Animator curves become muscle bindings,
// and a clip without curves keeping what it had.
#include "Runtime/Animation/Animator/ClipBindings/GenericClipBake.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Testing/AnimationClipTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace GenericClipBakeTestsDetail
{
using AnimationClipTestSupport::ClipTest;
using AnimationClipTestSupport::CurveWithKeys;
using AnimationClipTestSupport::NewClip;

class GenericClipBakeTest : public ClipTest
{
};

TEST_F(GenericClipBakeTest, AnimatorCurvesNamingMuscleCurvesBecomeMuscleBindingsFromTheFirstOn)
{
    AnimationClip* clip = NewClip();
    const AnimationCurve rising = CurveWithKeys({{0.0f, 0.0f}, {1.0f, 1.0f}});
    // "MotionT.x" is muscle curve 0 and "MotionQ.w" curve 6; the others name none or are not the
    // Animator's.
    clip->AddFloatCurve(rising, "", 95, "MotionT.x");
    clip->AddFloatCurve(rising, "", 95, "MotionQ.w");
    clip->AddFloatCurve(rising, "", 95, "NoSuchMuscle");
    clip->AddFloatCurve(rising, "Child", 114, "MotionT.y");
    ASSERT_TRUE(BakeGenericRuntimeClip(*clip, false));
    EXPECT_NE(nullptr, clip->GetMuscleClipIfValid());
    std::vector<uint32_t> muscles;
    for (const GenericBinding& binding : clip->m_ClipBindingConstant.genericBindings)
    {
        EXPECT_EQ(95, binding.classID);
        EXPECT_EQ(8, binding.customType);
        muscles.push_back(binding.attribute);
    }
    std::sort(muscles.begin(), muscles.end());
    EXPECT_EQ((std::vector<uint32_t>{0, 6}), muscles);
}

TEST_F(GenericClipBakeTest, AClipWithoutCurvesKeepsNoRuntimeClip)
{
    AnimationClip* clip = NewClip();
    EXPECT_FALSE(BakeGenericRuntimeClip(*clip, false));
    EXPECT_EQ(nullptr, clip->GetMuscleClipIfValid());
}
} // namespace GenericClipBakeTestsDetail
