#pragma once
// The avatar evaluation steps the Animator runs each frame on one animator's records after its
// controller and playables have produced the frame's values, root motion and human pose:
//   AvatarEvaluateRootMotion  where the avatar will be after the frame, with the feet pivot
//                             correction that keeps a planted foot from sliding;
//   AvatarIntegrateRootMotion the (corrected) motion added to the avatar's placement;
//   AvatarRetargetHumanPose   the human pose onto the human skeleton, the feet goals set up;
//   AvatarEvaluateIK          the goals and look-at solved (and the hints computed);
//   AvatarWriteSkeletonPose   the limb twist spread and the human skeleton placed into the
//                             avatar skeleton's pose;
//   AvatarUpdateFirstEval     the end of the first evaluation.
// Every step takes the records in one order: constant, input, workspace, memory, output (then a
// flag). Each touches only one animator's records and never allocates, so the Animator runs one
// step kind as a parallel job over all its animators; the constant is only read. Steps other than
// AvatarUpdateFirstEval do nothing for a constant without a human whose skeleton has a node, and
// the root-motion steps nothing without a root motion record. The constant must be one that
// ValidateAvatarConstant accepts, the records made for it (AvatarEvalMemory.h).

struct AvatarConstant;
struct AvatarEvalInput;
struct AvatarEvalMemory;
struct AvatarEvalOutput;
struct AvatarEvalWorkspace;
struct Human;

// The constant's human when its skeleton has a node, else null: what every avatar step needs.
const Human* GetEvaluatedHuman(const AvatarConstant& constant);

// The output's transform becomes the avatar's next placement, m_AvatarX ∘ (m_Scale × motion); from
// the second evaluation on the motion's horizontal part is corrected towards the stored pivot by
// the pivot correction factor and the feet pivot strength, and the root motion's velocity is
// rewritten. The pivot and its weight (towards the foot that moves least) are updated every time.
void AvatarEvaluateRootMotion(const AvatarConstant& constant, const AvatarEvalInput& input, AvatarEvalWorkspace& workspace,
                              AvatarEvalMemory& memory, AvatarEvalOutput& output);
// m_AvatarX = m_AvatarX ∘ the root motion (its translation scaled by m_Scale for a human).
void AvatarIntegrateRootMotion(const AvatarConstant& constant, const AvatarEvalInput& input,
                               AvatarEvalWorkspace& workspace, AvatarEvalMemory& memory);
// One foot goal of the IK pose turned on (weights 1), stabilised against the previous frame's
// foot goal when the input asks for it (how far it may move follows the avatar's and the foot's
// speeds), and shifted sideways by the feet spacing.
void AvatarSetFootGoal(const AvatarConstant& constant, const AvatarEvalInput& input, AvatarEvalWorkspace& workspace,
                       AvatarEvalMemory& memory, const AvatarEvalOutput& output, bool left);

// The body pose (or, with copyPose, the IK pose copied into it) retargeted onto the output's first
// pose, the IK pose receiving root and goals in avatar space with every weight cleared; with the
// input's IK-on-feet flag both feet goals are set.
void AvatarRetargetHumanPose(const AvatarConstant& constant, const AvatarEvalInput& input, AvatarEvalWorkspace& workspace,
                             AvatarEvalMemory& memory, AvatarEvalOutput& output, bool copyPose);
// The IK pose's root into node 0 of the first pose; with computeHints the goals' hints from the
// global pose; when any look-at, goal or hint weight is above 0 the full-body IK. The feet goals
// are stored in memory and the weights cleared.
void AvatarEvaluateIK(const AvatarConstant& constant, const AvatarEvalInput& input, AvatarEvalWorkspace& workspace,
                      AvatarEvalMemory& memory, AvatarEvalOutput& output, bool computeHints);
// The first pose with its limb twist spread into the second, placed under the avatar node of the
// human root and scattered into the workspace's avatar skeleton pose over the avatar's default.
void AvatarWriteSkeletonPose(const AvatarConstant& constant, const AvatarEvalInput& input, AvatarEvalWorkspace& workspace,
                             AvatarEvalMemory& memory, AvatarEvalOutput& output);
// m_FirstEval stays set only while every time step is exactly 0 (a step that is not a number
// clears it).
void AvatarUpdateFirstEval(AvatarEvalMemory& memory, float deltaTime);
