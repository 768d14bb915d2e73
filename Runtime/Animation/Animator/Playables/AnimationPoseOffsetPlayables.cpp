#include "Runtime/Animation/Animator/Playables/AnimationPoseOffsetPlayables.h"

#include "Runtime/Animation/AnimationScriptingClasses.h"
#include "Runtime/Animation/Runtime/Clips/RootMotionResult.h"
#include "Runtime/Animation/Runtime/Human/HumanPose.h"
#include "Runtime/Animation/Runtime/Math/VectorMath.h"

#include <cmath>

namespace
{
ScriptingClassPtr OffsetPlayableScriptClass()
{
    const AnimationScriptingClasses* classes = GetAnimationScriptingClasses();
    return classes != nullptr ? classes->animationOffsetPlayable : nullptr;
}

HumanPoseMask FullPoseMask()
{
    HumanPoseMask mask;
    InitFullHumanPoseMask(mask);
    return mask;
}
} // namespace

AnimationOffsetPlayable::AnimationOffsetPlayable() : m_Position{0.0f, 0.0f, 0.0f, 0.0f}, m_Rotation{0.0f, 0.0f, 0.0f, 1.0f}
{
}

ScriptingClassPtr AnimationOffsetPlayable::GetScriptClass() const
{
    return ScriptClassOr(OffsetPlayableScriptClass());
}

bool AnimationOffsetPlayable::IsOfScriptClass(ScriptingClassPtr klass) const
{
    return IsOwnScriptClass(OffsetPlayableScriptClass(), klass);
}

void AnimationOffsetPlayable::Evaluate(const EvaluationConstant& constant, const EvaluationInput& input,
                                       EvaluationOutput& output)
{
    AnimationPlayable::Evaluate(constant, input, output);
    RootMotionResult* motion = output.memory->rootMotion;
    if (motion == nullptr)
        return;
    const float4 rotation{m_Rotation[0], m_Rotation[1], m_Rotation[2], m_Rotation[3]};
    xform& root = motion->m_MotionX;
    const float4 turned = QuatRotate(rotation, root.t);
    root.t.x = turned.x + m_Position[0];
    root.t.y = turned.y + m_Position[1];
    root.t.z = turned.z + m_Position[2];
    root.q = QuatMul(rotation, root.q);
}

void AnimationOffsetPlayable::GetPosition(float& x, float& y, float& z) const
{
    x = m_Position[0];
    y = m_Position[1];
    z = m_Position[2];
}

void AnimationOffsetPlayable::SetPosition(float x, float y, float z)
{
    m_Position[0] = x;
    m_Position[1] = y;
    m_Position[2] = z;
    m_Position[3] = 0.0f;
}

void AnimationOffsetPlayable::GetRotation(float& x, float& y, float& z, float& w) const
{
    const float lengthSquared =
        m_Rotation[0] * m_Rotation[0] + m_Rotation[1] * m_Rotation[1] + m_Rotation[2] * m_Rotation[2] + m_Rotation[3] * m_Rotation[3];
    if (!(lengthSquared > 1e-30f))
    {
        x = y = z = 0.0f;
        w = 1.0f;
        return;
    }
    const float length = std::sqrt(lengthSquared);
    x = m_Rotation[0] / length;
    y = m_Rotation[1] / length;
    z = m_Rotation[2] / length;
    w = m_Rotation[3] / length;
}

void AnimationOffsetPlayable::SetRotation(float x, float y, float z, float w)
{
    m_Rotation[0] = x;
    m_Rotation[1] = y;
    m_Rotation[2] = z;
    m_Rotation[3] = w;
}

AnimationPosePlayable::AnimationPosePlayable() : m_CaptureRequested(false), m_StoredPose(nullptr)
{
}

AnimationPosePlayable::~AnimationPosePlayable()
{
    DestroyEvaluationMemory(m_StoredPose, m_Allocator);
}

void AnimationPosePlayable::OnDestroy()
{
    if (m_MemoryAllocated)
    {
        DestroyEvaluationMemory(m_StoredPose, m_Allocator);
        m_StoredPose = nullptr;
    }
    AnimationPlayable::OnDestroy();
}

void AnimationPosePlayable::AllocateEvaluationMemory(const EvaluationConstant& constant)
{
    if (!m_MemoryAllocated && m_StoredPose == nullptr && constant.valueConstant != nullptr)
        m_StoredPose = CreateEvaluationMemory(*constant.valueConstant, constant.hasRootMotion, constant.isHuman,
                                              constant.singleHumanPose, m_Allocator);
    m_MemoryAllocated = true;
}

void AnimationPosePlayable::Evaluate(const EvaluationConstant& constant, const EvaluationInput& input,
                                     EvaluationOutput& output)
{
    if (m_StoredPose == nullptr)
        return;
    CopyEvaluationMemory(*m_StoredPose, *output.memory, constant.hasRootMotion, constant.isHuman,
                         input.humanMask != nullptr ? *input.humanMask : FullPoseMask());
}

void AnimationPosePlayable::PrepareEvaluation(const EvaluationConstant& constant, EvaluationMemory* memory)
{
    if (m_CaptureRequested && memory != nullptr && m_StoredPose != nullptr)
    {
        CopyEvaluationMemory(*memory, *m_StoredPose, constant.hasRootMotion, constant.isHuman, FullPoseMask());
        m_CaptureRequested = false;
    }
    AnimationPlayable::PrepareEvaluation(constant, memory);
}
