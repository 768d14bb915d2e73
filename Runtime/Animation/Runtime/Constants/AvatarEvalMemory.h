#pragma once
// The per-animator evaluation records of an avatar, and the smaller record blending playables pass
// between their inputs. An Animator that evaluates an avatar keeps, beside its AvatarConstant: the
// input it fills before each evaluation, the memory that survives from frame to frame, the
// workspace that receives the controller's values, root motion and human poses, and the output
// that receives the retargeted skeleton poses. Mixers and layer mixers each keep a
// PlayableEvalOutput.
//
// Every record is plain data made from the owner's RuntimeAllocator (always the last argument) and
// owns what it points to; the constants they are made from are only read. Creation does not check
// what it is given beyond what is stated; a record that cannot be had (the allocator has no block)
// comes back null with nothing kept. Releases accept null sub-records. A set of records belongs to
// one Animator, used by one thread at a time.
//
// Stored form "AvatarEvalMemory": `m_AvatarX`, `m_LeftFootX`, `m_RightFootX` ("xform"), `m_Pivot`
// ("float3"), `m_PivotWeight` ("float"), `m_FirstEval`, `m_SkeletonPoseOutputReady` ("UInt8"),
// then an alignment to 4; its blob image is the record as laid out in memory, which is how the
// Animator copies it (CreateAvatarEvalMemoryBlob).

#include "Runtime/Animation/Runtime/Math/Float4.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class RuntimeAllocator;
struct AvatarConstant;
struct HumanPose;
struct HumanPoseMask;
struct RootMotionResult;
struct Skeleton;
struct SkeletonMatrixPose;
struct SkeletonPose;
struct TransformValueBinding;
struct ValueArray;
struct ValueArrayBoolMask;
struct ValueArrayConstant;

// Filled by the Animator before each evaluation; the avatar evaluation steps give the fields their
// meaning.
struct AvatarEvalInput
{
    // The frame's time step, in seconds.
    float m_DeltaTime;
    int32_t m_Index;
    float m_FirstFactor;
    // The pivot correction factor of the feet pivot.
    float m_PivotCorrectionFactor;
    bool m_StabilizeFeet;
    bool m_LayersAffectMassCenter;
    bool m_ThirdFlag;
    // Set from the controller's IK-on-feet result before every evaluation.
    bool m_IKOnFeet;
};

// The state carried from one evaluation to the next.
struct alignas(16) AvatarEvalMemory
{
    // The avatar's placement, set by the Animator from its object.
    xform m_AvatarX;
    // The feet goals of the last IK pass.
    xform m_LeftFootX;
    xform m_RightFootX;
    float3 m_Pivot;
    float m_PivotWeight;
    uint8_t m_FirstEval;
    uint8_t m_SkeletonPoseOutputReady;

    static const char* GetTypeName() { return "AvatarEvalMemory"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// What the controller's evaluation produced for the avatar steps. Which pointers are set depends on
// the avatar; any of them may be null.
struct AvatarEvalWorkspace
{
    ValueArray* m_Values;
    // Which values the evaluation produced.
    ValueArrayBoolMask* m_ValueMask;
    SkeletonPose* m_SkeletonPose;
    SkeletonMatrixPose* m_MatrixPose;
    RootMotionResult* m_RootMotion;
    // The pose the controller evaluated (the body pose).
    HumanPose* m_HumanPose;
    // The IK pose: the pose that receives the goals and that the IK solves.
    HumanPose* m_IKHumanPose;
    bool m_Flag;
};

struct alignas(16) AvatarEvalOutput
{
    // The human skeleton's local pose, global pose and IK scratch pose; null for an avatar that is
    // not human.
    SkeletonPose* m_LocalPose;
    SkeletonPose* m_GlobalPose;
    SkeletonPose* m_ScratchPose;
    // The avatar's next placement.
    xform m_AvatarX;
    bool m_ComputeHints;
    bool m_IKRequested;
    bool m_PoseWriteBackPending;
};

// What a blending playable passes between its inputs.
struct PlayableEvalOutput
{
    ValueArray* m_Values;
    ValueArrayBoolMask* m_ValueMask;
    // Present when root motion or a human pose is evaluated.
    RootMotionResult* m_RootMotion;
    HumanPose* m_HumanPose;
    // Present with the human pose unless one pose was asked for.
    HumanPose* m_SecondHumanPose;
};

// Time step 0, index -1, factors 1, every flag clear.
AvatarEvalInput* CreateAvatarEvalInput(const AvatarConstant& constant, RuntimeAllocator& allocator);
void FreeAvatarEvalInput(AvatarEvalInput* input, RuntimeAllocator& allocator);
// Transforms identity, pivot 0, pivot weight 0.5, first evaluation true, output not ready.
AvatarEvalMemory* CreateAvatarEvalMemory(const AvatarConstant& constant, RuntimeAllocator& allocator);
void FreeAvatarEvalMemory(AvatarEvalMemory* memory, RuntimeAllocator& allocator);
// Transform identity, flags clear; three poses of the human skeleton when the constant has a human
// whose skeleton has nodes and an avatar skeleton, else none.
AvatarEvalOutput* CreateAvatarEvalOutput(const AvatarConstant& constant, RuntimeAllocator& allocator);
void FreeAvatarEvalOutput(AvatarEvalOutput* output, RuntimeAllocator& allocator);
// With fullHuman: nothing more without a human; else the skeleton pose (an avatar skeleton with
// nodes) and the two human poses. Without: the skeleton and matrix poses (an avatar skeleton with
// nodes) and, with a human, the two human poses. The third flag has no effect.
AvatarEvalWorkspace* CreateAvatarEvalWorkspace(const AvatarConstant& constant, bool fullHuman, bool thirdFlag,
                                               RuntimeAllocator& allocator);
// The root motion record (with rootMotion), the values and their mask for the value constant. False
// when one cannot be had; what was made stays linked for FreeAvatarEvalWorkspaceValues.
bool AllocAvatarEvalWorkspaceValues(AvatarEvalWorkspace& workspace, bool rootMotion, const ValueArrayConstant& constant,
                                    RuntimeAllocator& allocator);
// Releases the root motion, the values and the mask, and sets the three fields to null.
void FreeAvatarEvalWorkspaceValues(AvatarEvalWorkspace& workspace, RuntimeAllocator& allocator);
// Values, mask, skeleton pose, matrix pose, root motion, second and first human pose, the record.
void FreeAvatarEvalWorkspace(AvatarEvalWorkspace* workspace, RuntimeAllocator& allocator);
// Values and mask for the constant; root motion with rootMotion or human; the human pose with
// human, and a second one unless onePose.
PlayableEvalOutput* CreatePlayableEvalOutput(const ValueArrayConstant& constant, bool rootMotion, bool human,
                                             bool onePose, RuntimeAllocator& allocator);
// Needs a record: values and mask when present, root motion, human poses, the record.
void FreePlayableEvalOutput(PlayableEvalOutput* output, RuntimeAllocator& allocator);
// Values and mask, the root motion of the selected groups, and with human the human poses through
// the mask (the second only when the destination has one).
void CopyPlayableEvalOutput(const PlayableEvalOutput& source, PlayableEvalOutput& destination, bool rootMotion,
                            bool human, const HumanPoseMask& mask);

// Nodes firstNode to the skeleton's last, those that are not human (no reverse map, or its entry
// -1): each transform part from the values at the node's binding, or the default pose's. Other
// nodes keep their entries.
void WriteBoundTransformsToSkeletonPose(const Skeleton& skeleton, const SkeletonPose& defaultPose, const ValueArray& values,
                                        const TransformValueBinding* bindings, SkeletonPose& pose,
                                        const int32_t* humanReverseMap, int32_t firstNode);
// The same nodes written as matrices of the chosen parts.
void WriteBoundTransformsToMatrixPose(const Skeleton& skeleton, const SkeletonPose& defaultPose, const ValueArray& values,
                                      const TransformValueBinding* bindings, SkeletonMatrixPose& pose,
                                      const int32_t* humanReverseMap, int32_t firstNode);

// The size pass of the memory's image: its size raised to a multiple of 16.
uint32_t AvatarEvalMemoryBlobSize();
// The memory's image into `image` (emptied first); with kTransferFlagSwapEndian among the flags for
// a machine of the other byte order.
void WriteAvatarEvalMemoryBlob(const AvatarEvalMemory& memory, dynamic_array<uint8_t>& image, uint32_t flags = 0);
// An independent copy in one block of the allocator (alignment 16) of the image's length, which
// imageSize receives; null (imageSize 0) when the allocator has no block.
AvatarEvalMemory* CreateAvatarEvalMemoryBlob(const AvatarEvalMemory& memory, RuntimeAllocator& allocator,
                                             uint32_t& imageSize);
