#include "Runtime/Animation/Runtime/Human/HumanRetargeting.h"

#include "Runtime/Animation/Runtime/Constants/Human.h"
#include "Runtime/Animation/Runtime/Human/HumanMuscles.h"
#include "Runtime/Animation/Runtime/Human/HumanNames.h"
#include "Runtime/Animation/Runtime/Human/HumanPose.h"
#include "Runtime/Animation/Runtime/Human/MuscleAxes.h"
#include "Runtime/Animation/Runtime/Math/Rotation.h"
#include "Runtime/Animation/Runtime/Math/SkeletonPose.h"
#include "Runtime/Animation/Runtime/Math/VectorMath.h"

namespace HumanRetargetingDetail
{
const int32_t kGoalEndBones[kGoalCount] = {kLeftFoot, kRightFoot, kLeftHand, kRightHand};

int32_t NodeOf(const Human& human, int32_t bone)
{
    return human.m_HumanBoneIndex[bone];
}

// (x, y, z, w) × (s, s, s, 1).
simd::v4 ScaleXYZ(simd::v4 v, float s)
{
    return _mm_mul_ps(v, simd::Set(s, s, s, 1.0f));
}

// The chain from offset bone b up to its parent bone a composed in the frame of a's parent.
void ComposeOffsetChain(const Skeleton& skeleton, const SkeletonPose& localPose, SkeletonPose& globalPose, int32_t a, int32_t b)
{
    const int32_t parent = skeleton.m_Node[a].m_ParentId;
    if (parent != -1)
        globalPose.m_X[parent] = IdentityXform();
    globalPose.m_X[a] = localPose.m_X[a];
    ComposeSkeletonGlobalPose(skeleton, localPose, globalPose, b, a);
}

// A transform of human space moved into the placement's: t = X.q(t × X.s) + X.t, q = X.q ⊗ q,
// s = s × X.s, after the translation has been scaled by the human's scale.
void PlaceXform(xform& x, const xform& placement, float scale)
{
    const simd::v4 ps = simd::Load(placement.s);
    const simd::v4 t = ScaleXYZ(simd::Load(x.t), scale);
    x.s = simd::Store(_mm_mul_ps(simd::Load(x.s), ps));
    x.t = simd::Store(_mm_add_ps(simd::QuatRotate(simd::Load(placement.q), _mm_mul_ps(t, ps)), simd::Load(placement.t)));
    x.q = simd::Store(simd::QuatMul(simd::Load(placement.q), simd::Load(x.q)));
}
}

void RetargetSkeletonToHumanPose(const Human& human, const SkeletonPose& localPose, HumanPose& humanPose, SkeletonPose& G,
                                 SkeletonPose& A, SkeletonPose& L, SkeletonPose& S, const float4* tdofReference)
{
    using namespace HumanRetargetingDetail;
    const Skeleton& skeleton = *human.m_Skeleton;
    const SkeletonPose& reference = *human.m_SkeletonPose;
    const int32_t H = NodeOf(human, kHips);

    ComposeSkeletonGlobalPoseAll(skeleton, localPose, G);
    CopySkeletonPose(G, A);
    CopySkeletonPose(localPose, L);

    // The rotation extra nodes (further spine or neck nodes, twist nodes) carry moves into the
    // next human bone below them.
    for (uint32_t n = 1; n < skeleton.m_Count; ++n)
    {
        if (skeleton.m_Node[n].m_AxesId == -1)
            A.m_X[n].q = QuatMul(A.m_X[skeleton.m_Node[n].m_ParentId].q, reference.m_X[n].q);
    }
    DecomposeSkeletonLocalRotationsAll(skeleton, A, L);

    if (human.m_HasTDoF && tdofReference != nullptr)
    {
        L.m_X[0] = IdentityXform();
        L.m_X[H] = G.m_X[H];
        ExtractHumanTranslationDoF(human, G, tdofReference, humanPose, L, A);
    }

    const bool leftShoulder = NodeOf(human, kLeftShoulder) >= 0;
    const bool rightShoulder = NodeOf(human, kRightShoulder) >= 0;
    if (leftShoulder)
        ProjectLimbBoneToMuscles(human, G, humanPose, A, L, kLeftShoulder, kLeftShoulder);
    if (rightShoulder)
        ProjectLimbBoneToMuscles(human, G, humanPose, A, L, kRightShoulder, kRightShoulder);
    ProjectLimbBoneToMuscles(human, G, humanPose, A, L, kLeftUpperArm, leftShoulder ? kLeftShoulder : kLeftUpperArm);
    ProjectLimbBoneToMuscles(human, G, humanPose, A, L, kRightUpperArm, rightShoulder ? kRightShoulder : kRightUpperArm);
    ProjectLimbBoneToMuscles(human, G, humanPose, A, L, kLeftUpperLeg, kLeftUpperLeg);
    ProjectLimbBoneToMuscles(human, G, humanPose, A, L, kRightUpperLeg, kRightUpperLeg);
    ProjectLimbBoneToMuscles(human, G, humanPose, A, L, kLeftLowerArm, kLeftUpperArm);
    ProjectLimbBoneToMuscles(human, G, humanPose, A, L, kRightLowerArm, kRightUpperArm);
    ProjectLimbBoneToMuscles(human, G, humanPose, A, L, kLeftLowerLeg, kLeftUpperLeg);
    ProjectLimbBoneToMuscles(human, G, humanPose, A, L, kRightLowerLeg, kRightUpperLeg);

    TransferLowerLimbSideRotation(human, L, S, kLeftUpperArm, kLeftLowerArm);
    TransferLowerLimbSideRotation(human, L, S, kRightUpperArm, kRightLowerArm);
    TransferLowerLimbSideRotation(human, L, S, kLeftUpperLeg, kLeftLowerLeg);
    TransferLowerLimbSideRotation(human, L, S, kRightUpperLeg, kRightLowerLeg);

    // L keeps only what muscles express.
    SkeletonRotationsToHumanPose(human, L, humanPose);
    HumanPoseToSkeletonRotations(human, humanPose, L);
    ComposeSkeletonGlobalPoseAll(skeleton, L, A);

    AimLimbAtTarget(human, G, A, L, kLeftFoot, kLeftUpperLeg);
    AimLimbAtTarget(human, G, A, L, kRightFoot, kRightUpperLeg);
    AimLimbAtTarget(human, G, A, L, kLeftHand, kLeftUpperArm);
    AimLimbAtTarget(human, G, A, L, kRightHand, kRightUpperArm);

    const int32_t keptOrientations[5] = {kLeftHand, kRightHand, kLeftFoot, kRightFoot, kHead};
    for (int32_t bone : keptOrientations)
    {
        const int32_t node = NodeOf(human, bone);
        A.m_X[node].q = G.m_X[node].q;
        DecomposeSkeletonLocalRotations(skeleton, A, L, node, node);
    }

    const float kTwistThreshold = 0.1f;
    const int32_t kTwistPasses = 5;
    TransferEndBoneTwist(human, L, S, kLeftLowerArm, kLeftHand, kTwistThreshold, kTwistPasses);
    TransferEndBoneTwist(human, L, S, kRightLowerArm, kRightHand, kTwistThreshold, kTwistPasses);
    TransferEndBoneTwist(human, L, S, kLeftLowerLeg, kLeftFoot, kTwistThreshold, kTwistPasses);
    TransferEndBoneTwist(human, L, S, kRightLowerLeg, kRightFoot, kTwistThreshold, kTwistPasses);

    SkeletonRotationsToHumanPose(human, L, humanPose);

    // The body of the muscle pose, placed on the posed hips.
    CopySkeletonPose(reference, L);
    HumanPoseToSkeletonRotations(human, humanPose, L);
    ComposeSkeletonGlobalPoseAll(skeleton, L, A);
    const simd::v4 Q = simd::Load(GetHumanBodyOrientation(human, A));
    const simd::v4 Cm = simd::Load(GetHumanCentreOfMass(human, A));
    const xform& P = A.m_X[H];
    const simd::v4 conjP = simd::QuatConj(simd::Load(P.q));
    const simd::v4 rootT = _mm_mul_ps(simd::QuatRotate(conjP, _mm_sub_ps(Cm, simd::Load(P.t))), simd::GuardedReciprocal(simd::Load(P.s)));
    const simd::v4 rootQ = simd::QuatMul(conjP, Q);
    const xform& J = G.m_X[H];
    xform& root = humanPose.m_RootX;
    root.t = simd::Store(_mm_add_ps(simd::QuatRotate(simd::Load(J.q), _mm_mul_ps(rootT, simd::Load(J.s))), simd::Load(J.t)));
    root.q = simd::Store(simd::QuatMul(simd::Load(J.q), rootQ));
    root.s = float3(1.0f, 1.0f, 1.0f, 1.0f);

    const float scale = human.m_Scale;
    const simd::v4 conjRoot = simd::QuatConj(simd::Load(root.q));
    for (int32_t goal = 0; goal < kGoalCount; ++goal)
    {
        const int32_t e = NodeOf(human, kGoalEndBones[goal]);
        const simd::v4 rotation = simd::Load(ApplyBonePostRotation(human, e, G.m_X[e].q));
        simd::v4 position = simd::Load(G.m_X[e].t);
        if (goal == kLeftFootGoal || goal == kRightFootGoal)
            position = _mm_add_ps(position, simd::QuatRotate(rotation, simd::Load(GetHumanFootBottomHeightVector(human, goal == kLeftFootGoal))));
        xform& x = humanPose.m_GoalArray[goal].m_X;
        x.q = simd::Store(simd::QuatMul(conjRoot, rotation));
        float4 t = simd::Store(simd::QuatRotate(conjRoot, _mm_sub_ps(position, simd::Load(root.t))));
        x.t = float3(t.x / scale, t.y / scale, t.z / scale, t.w);
        x.s = float3(1.0f, 1.0f, 1.0f, 1.0f);
    }
    root.t = float3(root.t.x / scale, root.t.y / scale, root.t.z / scale, root.t.w);
}

void RetargetHumanToSkeletonPose(const Human& human, const HumanPose& bodyPose, const HumanPose* pose,
                                 const xform& placement, HumanPose& workPose, SkeletonPose& localPose,
                                 SkeletonPose& globalPose)
{
    using namespace HumanRetargetingDetail;
    const Skeleton& skeleton = *human.m_Skeleton;
    const float scale = human.m_Scale;
    const int32_t H = NodeOf(human, kHips);

    CopyHumanPose(workPose, bodyPose, false);
    PlaceXform(workPose.m_RootX, placement, scale);
    const HumanPose& goalSource = pose != nullptr ? *pose : bodyPose;
    for (int32_t goal = 0; goal < kGoalCount; ++goal)
    {
        const xform& input = goalSource.m_GoalArray[goal].m_X;
        xform& x = workPose.m_GoalArray[goal].m_X;
        x = input;
        PlaceXform(x, placement, scale);
        if (goal == kLeftFootGoal || goal == kRightFootGoal)
        {
            // Back from the sole to the ankle.
            const float height = -GetHumanFootBottomHeight(human, goal == kLeftFootGoal) * input.s.x * placement.s.x;
            x.t = simd::Store(_mm_add_ps(simd::Load(x.t), simd::QuatRotate(simd::Load(x.q), simd::Set(height, 0.0f, 0.0f, 0.0f))));
        }
    }

    CopySkeletonPose(*human.m_SkeletonPose, localPose);
    FoldMissingBoneMuscles(human, workPose);
    HumanPoseToSkeletonRotations(human, workPose, localPose);
    ComposeSkeletonGlobalPoseAll(skeleton, localPose, globalPose);

    // The hips hang below the body root at their offset from the centre of mass.
    const simd::v4 conjQ = simd::QuatConj(simd::Load(GetHumanBodyOrientation(human, globalPose)));
    const simd::v4 Cm = simd::Load(GetHumanCentreOfMass(human, globalPose));
    const xform& P = globalPose.m_X[H];
    xform& hips = localPose.m_X[H];
    hips.q = simd::Store(simd::QuatMul(conjQ, simd::Load(P.q)));
    hips.t = simd::Store(simd::QuatRotate(conjQ, _mm_sub_ps(simd::Load(P.t), Cm)));
    hips.s = P.s;

    if (pose != nullptr)
    {
        CopyHumanPose(workPose, *pose, true);
        FoldMissingBoneMuscles(human, workPose);
        HumanPoseToSkeletonRotations(human, workPose, localPose);
    }
    if (human.m_HasTDoF)
        ApplyHumanTranslationDoF(human, workPose, localPose, globalPose);
    localPose.m_X[0] = workPose.m_RootX;
}

void ApplyHumanTranslationDoF(const Human& human, const HumanPose& pose, SkeletonPose& localPose, SkeletonPose& globalPose)
{
    using namespace HumanRetargetingDetail;
    const Skeleton& skeleton = *human.m_Skeleton;
    for (int32_t i = 0; i < kTranslationOffsetCount; ++i)
    {
        const int32_t a = NodeOf(human, GetTDoFParentBone(i));
        const int32_t b = NodeOf(human, GetTDoFBone(i));
        if (a == -1 || b == -1)
            continue;
        ComposeOffsetChain(skeleton, localPose, globalPose, a, b);
        const simd::v4 R = simd::Load(ApplyBonePostRotation(human, a, globalPose.m_X[a].q));
        const simd::v4 o = _mm_mul_ps(_mm_mul_ps(simd::Splat(human.m_Scale), simd::Load(pose.m_TDoFArray[i])),
                                      simd::Load(globalPose.m_X[a].s));
        const simd::v4 moved = _mm_add_ps(simd::Load(globalPose.m_X[b].t), simd::QuatRotate(R, o));
        globalPose.m_X[b].t = simd::Store(simd::SelectXYZ(moved, simd::Load(globalPose.m_X[b].t)));
        DecomposeSkeletonLocalPose(skeleton, globalPose, localPose, b, b);
    }
}

void ComputeHumanTranslationDoFReference(const Human& human, SkeletonPose& globalPose, float4 reference[7])
{
    using namespace HumanRetargetingDetail;
    const Skeleton& skeleton = *human.m_Skeleton;
    const SkeletonPose& rest = *human.m_SkeletonPose;
    for (int32_t i = 0; i < kTranslationOffsetCount; ++i)
    {
        reference[i] = float4{0.0f, 0.0f, 0.0f, 0.0f};
        const int32_t a = NodeOf(human, GetTDoFParentBone(i));
        const int32_t b = NodeOf(human, GetTDoFBone(i));
        if (a == -1 || b == -1)
            continue;
        ComposeOffsetChain(skeleton, rest, globalPose, a, b);
        const xform& P = globalPose.m_X[a];
        const simd::v4 R = simd::Load(ApplyBonePostRotation(human, a, P.q));
        const simd::v4 v = _mm_sub_ps(simd::Load(globalPose.m_X[b].t), simd::Load(P.t));
        reference[i] = simd::Store(_mm_mul_ps(simd::QuatRotate(simd::QuatConj(R), v), simd::GuardedReciprocal(simd::Load(P.s))));
    }
}

void DistributeLimbTwist(const Human& human, SkeletonPose& localPose, SkeletonPose& globalPose)
{
    ScaleMidBoneTwist(human, localPose, globalPose, kLeftLowerArm, kLeftHand, human.m_ForeArmTwist);
    ScaleMidBoneTwist(human, localPose, globalPose, kLeftUpperArm, kLeftLowerArm, human.m_ArmTwist);
    ScaleMidBoneTwist(human, localPose, globalPose, kRightLowerArm, kRightHand, human.m_ForeArmTwist);
    ScaleMidBoneTwist(human, localPose, globalPose, kRightUpperArm, kRightLowerArm, human.m_ArmTwist);
    ScaleMidBoneTwist(human, localPose, globalPose, kLeftLowerLeg, kLeftFoot, human.m_LegTwist);
    ScaleMidBoneTwist(human, localPose, globalPose, kLeftUpperLeg, kLeftLowerLeg, human.m_UpperLegTwist);
    ScaleMidBoneTwist(human, localPose, globalPose, kRightLowerLeg, kRightFoot, human.m_LegTwist);
    ScaleMidBoneTwist(human, localPose, globalPose, kRightUpperLeg, kRightLowerLeg, human.m_UpperLegTwist);
}

void ScaleMidBoneTwist(const Human& human, SkeletonPose& localPose, SkeletonPose& globalPose, int32_t midBone,
                       int32_t endBone, float weight)
{
    const Skeleton& skeleton = *human.m_Skeleton;
    const int32_t M = human.m_HumanBoneIndex[midBone];
    const int32_t E = human.m_HumanBoneIndex[endBone];
    globalPose.m_X[skeleton.m_Node[M].m_ParentId].q = float4{0.0f, 0.0f, 0.0f, 1.0f};
    ComposeSkeletonGlobalRotations(skeleton, localPose, globalPose, E, M);
    const float4 B = localPose.m_X[M].q;
    const float4 I = globalPose.m_X[E].q;
    float4 m = AxesRotationToMuscles(skeleton, localPose, M);
    m.x = m.x * weight;
    AxesMusclesToRotation(skeleton, localPose, m, M);
    AlignBoneAxisRotation(skeleton, B, localPose.m_X[M].q, M);
    ComposeSkeletonGlobalRotations(skeleton, localPose, globalPose, E, M);
    globalPose.m_X[E].q = I;
    DecomposeSkeletonLocalRotations(skeleton, globalPose, localPose, E, E);
}
