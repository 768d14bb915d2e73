#pragma once
// The two small animation playables. The offset playable evaluates its inputs and then moves and
// turns the evaluated root; the pose playable holds one stored evaluation result, captures a pose
// flowing past it when asked (the controller's state machine asks when it rewires a mixer) and
// writes the stored pose whenever it is evaluated.

#include "Runtime/Animation/Animator/Playables/AnimationPlayable.h"

// Evaluates its inputs, then moves and turns the evaluated root: t' = rotation × t + position,
// q' = rotation ⊗ q. A tree holding one answers HasRootOffset true.
class AnimationOffsetPlayable : public AnimationPlayable
{
public:
    AnimationOffsetPlayable();
    ScriptingClassPtr GetScriptClass() const override;
    bool IsOfScriptClass(ScriptingClassPtr klass) const override;
    void Evaluate(const EvaluationConstant& constant, const EvaluationInput& input, EvaluationOutput& output) override;
    const char* GetTypeName() const override { return "AnimationOffsetPlayable"; }
    bool HasRootOffset() override { return true; }

    void GetPosition(float& x, float& y, float& z) const;
    void SetPosition(float x, float y, float z);
    // The stored rotation normalised, or the identity for one of length near 0.
    void GetRotation(float& x, float& y, float& z, float& w) const;
    void SetRotation(float x, float y, float z, float w);

private:
    float m_Position[4];
    float m_Rotation[4];
};

class AnimationPosePlayable : public AnimationPlayable
{
public:
    AnimationPosePlayable();
    ~AnimationPosePlayable() override;
    // Frees the stored pose, then the base's release.
    void OnDestroy() override;
    // The stored pose, shaped by the constant, made once.
    void AllocateEvaluationMemory(const EvaluationConstant& constant) override;
    // Writes the stored pose (nothing before one exists).
    void Evaluate(const EvaluationConstant& constant, const EvaluationInput& input, EvaluationOutput& output) override;
    // A requested capture stores the given memory whole, then the base's preparation runs.
    void PrepareEvaluation(const EvaluationConstant& constant, EvaluationMemory* memory) override;

    void RequestCapture() { m_CaptureRequested = true; }
    bool IsCaptureRequested() const { return m_CaptureRequested; }
    const EvaluationMemory* GetStoredPose() const { return m_StoredPose; }

private:
    bool m_CaptureRequested;
    EvaluationMemory* m_StoredPose;
};
