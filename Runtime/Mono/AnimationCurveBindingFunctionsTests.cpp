#include "Runtime/Curves/AnimationCurve.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingBindingPrologue.h"
#include "Runtime/Mono/ScriptingEngineAssembly.h"
#include "Runtime/Mono/Testing/ScriptingRuntimeTestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

void AnimationCurve_CUSTOM_Init(ScriptingObject* self, ScriptingObject* keys);
void AnimationCurve_CUSTOM_Cleanup(ScriptingObject* self);
float AnimationCurve_CUSTOM_Evaluate(ScriptingObject* self, float time);
int32_t AnimationCurve_Get_Custom_PropLength(ScriptingObject* self);

namespace
{
MonoClass* EngineClassNamed(const char* name)
{
    const ScriptingEngineAssembly* engine = GetScriptingEngineAssembly();
    return engine != nullptr ? GetMonoRuntimeFunctions().mono_class_from_name(engine->image, "ZanthEngine", name) : nullptr;
}

AnimationCurve* CurveBehind(ScriptingObject* shell)
{
    AnimationCurve* curve;
    memcpy(&curve, reinterpret_cast<char*>(shell) + GetScriptingObjectLayout().headerSize, sizeof(curve));
    return curve;
}
} // namespace

TEST(AnimationCurveBindings, InitMakesTheDefaultCurveFromTheKeysSortedWithoutUnusableOnes)
{
    MonoClass* curveClass = EngineClassNamed("AnimationCurve");
    MonoClass* keyClass = EngineClassNamed("Keyframe");
    ASSERT_NE(nullptr, curveClass);
    ASSERT_NE(nullptr, keyClass);
    const Keyframe keys[] = {{3.0f, 30.0f, 0.0f, 0.0f}, {NAN, 1.0f, 0.0f, 0.0f}, {1.0f, 10.0f, 0.5f, 0.25f},
                             {2.0f, INFINITY, 0.0f, 0.0f}};
    ScriptingArrayPtr managedKeys = CreateScriptingArray(keyClass, sizeof(Keyframe), 4);
    ASSERT_NE(nullptr, managedKeys);
    memcpy(GetScriptingArrayFirstElementPtr(managedKeys), keys, sizeof(keys));

    ScriptingObjectPtr shell = ScriptingObjectNew(curveClass);
    AnimationCurve_CUSTOM_Init(shell, managedKeys);
    AnimationCurve* curve = CurveBehind(shell);
    ASSERT_NE(nullptr, curve);
    ASSERT_EQ(2, curve->GetKeyCount());
    EXPECT_EQ(1.0f, curve->GetKey(0).time);
    EXPECT_EQ(0.25f, curve->GetKey(0).outSlope);
    EXPECT_EQ(3.0f, curve->GetKey(1).time);
    EXPECT_EQ(kInternalClamp, curve->m_PreInfinity);
    EXPECT_EQ(kInternalClamp, curve->m_PostInfinity);
    EXPECT_EQ(4, curve->m_RotationOrder);
    // Freed once and the field cleared: a second call (as the finaliser makes) finds nothing.
    AnimationCurve_CUSTOM_Cleanup(shell);
    EXPECT_EQ(nullptr, CurveBehind(shell));
    AnimationCurve_CUSTOM_Cleanup(shell);

    ScriptingObjectPtr empty = ScriptingObjectNew(curveClass);
    AnimationCurve_CUSTOM_Init(empty, nullptr);
    ASSERT_NE(nullptr, CurveBehind(empty));
    EXPECT_EQ(0, CurveBehind(empty)->GetKeyCount());
    AnimationCurve_CUSTOM_Cleanup(empty);
}

// A record set in a handle's first field through the binding prologue is the one the handle's
// natives find there, and reads back through the prologue; cleared, neither finds one. A null
// wrapper takes nothing and holds nothing.
TEST(AnimationCurveBindings, ARecordSetThroughTheBindingPrologueIsWhatTheNativesFind)
{
    MonoClass* curveClass = EngineClassNamed("AnimationCurve");
    ASSERT_NE(nullptr, curveClass);
    ScriptingObjectPtr shell = ScriptingObjectNew(curveClass);
    ASSERT_NE(nullptr, shell);
    ASSERT_EQ(nullptr, GetScriptingRecordPointer(shell));
    // From (0, 2) to (1, 4) on a line: 3 half way.
    AnimationCurve curve;
    curve.AddKey(Keyframe{0.0f, 2.0f, 2.0f, 2.0f});
    curve.AddKey(Keyframe{1.0f, 4.0f, 2.0f, 2.0f});
    SetScriptingRecordPointer(shell, &curve);
    EXPECT_EQ(&curve, CurveBehind(shell));
    EXPECT_EQ(&curve, GetScriptingRecordPointer(shell));
    EXPECT_EQ(&curve, &NativeRecordOrRaise<AnimationCurve>(shell));
    EXPECT_EQ(2, AnimationCurve_Get_Custom_PropLength(shell));
    EXPECT_FLOAT_EQ(3.0f, AnimationCurve_CUSTOM_Evaluate(shell, 0.5f));
    SetScriptingRecordPointer(shell, nullptr);
    EXPECT_EQ(nullptr, CurveBehind(shell));
    EXPECT_EQ(nullptr, GetScriptingRecordPointer(shell));
    SetScriptingRecordPointer(nullptr, &curve);
    EXPECT_EQ(nullptr, GetScriptingRecordPointer(nullptr));
}
