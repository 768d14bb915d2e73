#include "Runtime/Animation/Runtime/Human/HumanSetup.h"

#include "Runtime/Animation/Runtime/Constants/Human.h"
#include "Runtime/Animation/Runtime/Human/HumanNames.h"
#include "Runtime/Animation/Runtime/Human/HumanPose.h"
#include "Runtime/Animation/Runtime/Human/MuscleAxes.h"
#include "Runtime/Animation/Runtime/Math/Rotation.h"
#include "Runtime/Animation/Runtime/Math/SkeletonPose.h"
#include "Runtime/Animation/Runtime/Math/VectorMath.h"
#include "Runtime/Serialize/BlobArray.h"
#include "Runtime/Serialize/RuntimeAllocator.h"

#include <cmath>

namespace HumanSetupDetail
{
const float kRadiansPerDegree = 0.017453292f;
const float kDegenerateLength = 1e-30f;

float Length3(const float4& v)
{
    return std::sqrt(Dot3(v, v));
}

float4 Divide3(const float4& v, float length)
{
    return float4{v.x / length, v.y / length, v.z / length, 0.0f};
}

float4 RuleAxis(int32_t rule)
{
    switch (rule)
    {
        case kAxesRulePositiveX: return float4{1.0f, 0.0f, 0.0f, 0.0f};
        case kAxesRulePositiveY: return float4{0.0f, 1.0f, 0.0f, 0.0f};
        case kAxesRulePositiveZ: return float4{0.0f, 0.0f, 1.0f, 0.0f};
        case kAxesRuleNegativeX: return float4{-1.0f, 0.0f, 0.0f, 0.0f};
        case kAxesRuleNegativeY: return float4{0.0f, -1.0f, 0.0f, 0.0f};
        default: return float4{0.0f, 0.0f, -1.0f, 0.0f};
    }
}

int32_t NodeOf(const Human& human, int32_t bone)
{
    return human.m_HumanBoneIndex[bone];
}

// The first present bone of the list, with its factor; -1 and the last factor when none is.
void FirstPresent(const Human& human, const int32_t* bones, const float* factors, int32_t count, int32_t& child,
                  float& factor)
{
    for (int32_t i = 0; i < count; ++i)
    {
        child = NodeOf(human, bones[i]);
        factor = factors[i];
        if (child >= 0)
            return;
    }
}

// The node the bone's main axis is measured towards and the factor of that measure.
void BodyBoneChild(const Human& human, const SkeletonPose& globalPose, int32_t bone, int32_t& child, float& factor)
{
    child = -1;
    factor = 1.0f;
    auto one = [&](int32_t target) { child = NodeOf(human, target); };
    switch (bone)
    {
        case kHips: one(kSpine); break;
        case kLeftUpperLeg: one(kLeftLowerLeg); break;
        case kRightUpperLeg: one(kRightLowerLeg); break;
        case kLeftLowerLeg: one(kLeftFoot); break;
        case kRightLowerLeg: one(kRightFoot); break;
        // A foot's length is its height above the ground.
        case kLeftFoot:
        case kRightFoot: factor = -globalPose.m_X[NodeOf(human, bone)].t.y; break;
        case kSpine:
        {
            const int32_t bones[3] = {kChest, kNeck, kHead};
            const float factors[3] = {1.0f, 1.0f, 1.0f};
            FirstPresent(human, bones, factors, 3, child, factor);
            break;
        }
        case kChest:
        {
            const int32_t bones[2] = {kNeck, kHead};
            const float factors[2] = {1.0f, 1.0f};
            FirstPresent(human, bones, factors, 2, child, factor);
            break;
        }
        case kNeck: one(kHead); break;
        // The head continues the direction it is measured from.
        case kHead:
        {
            const int32_t bones[3] = {kNeck, kChest, kSpine};
            const float factors[3] = {-1.0f, -0.5f, -0.25f};
            FirstPresent(human, bones, factors, 3, child, factor);
            break;
        }
        case kLeftShoulder: one(kLeftUpperArm); break;
        case kRightShoulder: one(kRightUpperArm); break;
        case kLeftUpperArm: one(kLeftLowerArm); break;
        case kRightUpperArm: one(kRightLowerArm); break;
        case kLeftLowerArm: one(kLeftHand); break;
        case kRightLowerArm: one(kRightHand); break;
        // A hand continues its forearm.
        case kLeftHand:
            one(kLeftLowerArm);
            factor = -0.5f;
            break;
        case kRightHand:
            one(kRightLowerArm);
            factor = -0.5f;
            break;
        case kLeftToes:
            one(kLeftFoot);
            factor = 0.5f;
            break;
        case kRightToes:
            one(kRightFoot);
            factor = 0.5f;
            break;
        default: factor = 0.1f; break;
    }
}

// The finger bone's axes record when the bone is present in both hands and has one in both
// skeletons.
void CopyNodeAxes(const Skeleton& src, int32_t srcNode, Skeleton& dst, int32_t dstNode)
{
    if (srcNode < 0 || dstNode < 0)
        return;
    const int32_t srcAxes = src.m_Node[srcNode].m_AxesId;
    const int32_t dstAxes = dst.m_Node[dstNode].m_AxesId;
    if (srcAxes == -1 || dstAxes == -1)
        return;
    dst.m_AxesArray[dstAxes] = src.m_AxesArray[srcAxes];
}
}

void SetupBoneAxes(Skeleton& skeleton, const SkeletonPose& globalPose, const AxesTemplate& axesTemplate, int32_t node,
                   int32_t child, bool isLeft, float lengthFactor)
{
    using namespace HumanSetupDetail;
    const int32_t axesId = skeleton.m_Node[node].m_AxesId;
    if (axesId == -1)
        return;
    Axes& axes = skeleton.m_AxesArray[axesId];
    const xform& T = globalPose.m_X[node];
    const int32_t parent = skeleton.m_Node[node].m_ParentId;
    const float4 parentRotation = parent == -1 ? float4{0.0f, 0.0f, 0.0f, 1.0f} : globalPose.m_X[parent].q;

    const float4& minimum = axesTemplate.m_Minimum;
    const float4& maximum = axesTemplate.m_Maximum;
    axes.m_Limit.m_Min = float3(minimum.x * kRadiansPerDegree, minimum.y * kRadiansPerDegree, minimum.z * kRadiansPerDegree, 0.0f);
    axes.m_Limit.m_Max = float3(maximum.x * kRadiansPerDegree, maximum.y * kRadiansPerDegree, maximum.z * kRadiansPerDegree, 0.0f);
    const float4& sign = axesTemplate.m_Sign;
    const float4& pre = axesTemplate.m_PreRotation;
    // A right-hand finger mirrors the left hand's template.
    axes.m_Sgn = isLeft ? float3(sign.x, sign.y, sign.z, 0.0f) : float3(-sign.x, sign.y, -sign.z, 0.0f);
    const float4 rest = isLeft ? pre : float4{pre.x, pre.y, pre.z, -pre.w};
    axes.m_Type = axesTemplate.m_Type;
    axes.m_Length = 1.0f;

    const float4& hint = axesTemplate.m_HintAxis;
    float4 x{1.0f, 0.0f, 0.0f, 0.0f}, y{0.0f, 1.0f, 0.0f, 0.0f}, z{0.0f, 0.0f, 1.0f, 0.0f};
    if (child != -1)
    {
        const float4 d = (globalPose.m_X[child].t - T.t) * lengthFactor;
        const float4 w = Cross3(hint, d);
        const float dLength = Length3(d), wLength = Length3(w);
        if (dLength > kDegenerateLength && wLength > kDegenerateLength)
        {
            axes.m_Length = dLength;
            x = Divide3(d, dLength);
            y = Divide3(w, wLength);
            z = Cross3(x, y);
        }
    }
    if (axesTemplate.m_AxisRule != kAxesRuleTowardsChild)
    {
        const float4 a = RuleAxis(axesTemplate.m_AxisRule);
        const float4 w = Cross3(hint, a);
        const float wLength = Length3(w);
        if (wLength > kDegenerateLength)
        {
            x = a;
            y = Divide3(w, wLength);
            z = Cross3(x, y);
        }
    }
    axes.m_Length = axes.m_Length * std::fabs(lengthFactor);

    const float4 frame = QuaternionFromMatrixColumns(x, y, z);
    axes.m_PostQ = Normalize4(QuatMul(QuatConj(T.q), frame));
    axes.m_PreQ = Normalize4(QuatMul(QuatMul(QuatConj(parentRotation), rest), frame));
}

void InitHumanDefaults(Human& human)
{
    human = Human();
}

Human* CreateHuman(Skeleton* skeleton, SkeletonPose* skeletonPose, uint32_t handleCount, uint32_t colliderCount,
                   RuntimeAllocator& allocator)
{
    Human* human = NewBlobRecord<Human>(&allocator);
    if (human == nullptr)
        return nullptr;
    InitHumanDefaults(*human);
    human->m_Skeleton.Set(skeleton);
    human->m_SkeletonPose.Set(skeletonPose);
    Handle* handles = NewBlobElements<Handle>(&allocator, handleCount);
    HumanCollider* colliders = NewBlobElements<HumanCollider>(&allocator, colliderCount);
    if ((handleCount != 0 && handles == nullptr) || (colliderCount != 0 && colliders == nullptr))
    {
        allocator.Deallocate(handles);
        allocator.Deallocate(colliders);
        allocator.Deallocate(human);
        return nullptr;
    }
    human->m_HandlesCount = handleCount;
    human->m_Handles.Set(handles);
    human->m_ColliderCount = colliderCount;
    human->m_ColliderArray.Set(colliders);
    return human;
}

void DestroyHuman(Human* human, RuntimeAllocator& allocator)
{
    if (human == nullptr)
        return;
    allocator.Deallocate(human->m_Handles.Get());
    allocator.Deallocate(human->m_ColliderArray.Get());
    allocator.Deallocate(human);
}

Hand* CreateHand(RuntimeAllocator& allocator)
{
    Hand* hand = NewBlobRecord<Hand>(&allocator);
    if (hand != nullptr)
        ClearHandBoneIndices(*hand);
    return hand;
}

void DestroyHand(Hand* hand, RuntimeAllocator& allocator)
{
    allocator.Deallocate(hand);
}

void FoldMissingBoneMasses(Human& human)
{
    float* mass = human.m_HumanBoneMass;
    auto fold = [&](int32_t absent, int32_t into) {
        if (human.m_HumanBoneIndex[absent] >= 0)
            return;
        mass[into] += mass[absent];
        mass[absent] = 0.0f;
    };
    fold(kNeck, kChest);
    fold(kLeftShoulder, kChest);
    fold(kRightShoulder, kChest);
    fold(kChest, kSpine);
    fold(kLeftToes, kLeftFoot);
    fold(kRightToes, kRightFoot);
}

Axes GetHumanBoneAxes(const Human& human, int32_t bone)
{
    const int32_t node = human.m_HumanBoneIndex[bone];
    if (node < 0)
        return Axes();
    const Axes* axes = GetNodeAxes(*human.m_Skeleton, node);
    return axes != nullptr ? *axes : Axes();
}

void GetMuscleLimits(const Human& human, int32_t muscle, float& minimum, float& maximum)
{
    const Axes axes = GetHumanBoneAxes(human, GetBoneFromMuscle(muscle));
    const float mins[3] = {axes.m_Limit.m_Min.x, axes.m_Limit.m_Min.y, axes.m_Limit.m_Min.z};
    const float maxs[3] = {axes.m_Limit.m_Max.x, axes.m_Limit.m_Max.y, axes.m_Limit.m_Max.z};
    const int32_t axis = GetMuscleAxis(muscle);
    minimum = mins[axis];
    maximum = maxs[axis];
}

void CopyHumanAxes(const Human& src, Human& dst)
{
    for (int32_t bone = 0; bone < kHumanBoneCount; ++bone)
        HumanSetupDetail::CopyNodeAxes(*src.m_Skeleton, src.m_HumanBoneIndex[bone], *dst.m_Skeleton,
                                       dst.m_HumanBoneIndex[bone]);
}

void CopyHandAxes(const Hand& srcHand, const Skeleton& srcSkeleton, const Hand& dstHand, Skeleton& dstSkeleton)
{
    for (int32_t i = 0; i < kHandBoneCount; ++i)
        HumanSetupDetail::CopyNodeAxes(srcSkeleton, srcHand.m_HandBoneIndex[i], dstSkeleton, dstHand.m_HandBoneIndex[i]);
}

void SetupHumanFromPose(Human& human, const SkeletonPose& globalPose)
{
    human.m_RootX = IdentityXform();
    const float4 orientation = GetHumanBodyOrientation(human, globalPose);
    const float4 centre = GetHumanCentreOfMass(human, globalPose);
    human.m_RootX = xform{float3(centre), orientation, float3(1.0f, 1.0f, 1.0f, 1.0f)};
    human.m_Scale = centre.y;
    Skeleton& skeleton = *human.m_Skeleton;
    DecomposeSkeletonLocalPoseAll(skeleton, globalPose, *human.m_SkeletonPose);
    for (int32_t bone = 0; bone < kHumanBoneCount; ++bone)
    {
        const int32_t node = human.m_HumanBoneIndex[bone];
        if (node < 0)
            continue;
        int32_t child;
        float factor;
        HumanSetupDetail::BodyBoneChild(human, globalPose, bone, child, factor);
        SetupBoneAxes(skeleton, globalPose, GetHumanBoneAxesTemplate(bone), node, child, true, factor);
    }
}

void SetupHandAxes(const Hand& hand, const SkeletonPose& globalPose, Skeleton& skeleton, bool isLeft)
{
    // A finger bone without a bone beyond it continues the direction of the one before it.
    const float kBackwards = -0.75f;
    for (int32_t finger = 0; finger < kFingerCount; ++finger)
    {
        const int32_t first = finger * kPhalanxCount;
        const int32_t P = hand.m_HandBoneIndex[first + kProximal];
        const int32_t I = hand.m_HandBoneIndex[first + kIntermediate];
        const int32_t D = hand.m_HandBoneIndex[first + kDistal];
        if (P >= 0)
            SetupBoneAxes(skeleton, globalPose, GetFingerBoneAxesTemplate(first + kProximal), P, I >= 0 ? I : -1, isLeft, 1.0f);
        if (I >= 0)
        {
            const int32_t child = D >= 0 ? D : (P >= 0 ? P : -1);
            const float factor = D >= 0 ? 1.0f : (P >= 0 ? kBackwards : 1.0f);
            SetupBoneAxes(skeleton, globalPose, GetFingerBoneAxesTemplate(first + kIntermediate), I, child, isLeft, factor);
        }
        if (D >= 0)
            SetupBoneAxes(skeleton, globalPose, GetFingerBoneAxesTemplate(first + kDistal), D, I >= 0 ? I : -1, isLeft,
                          I >= 0 ? kBackwards : 1.0f);
    }
}

void GetFingerLengths(const Hand& hand, const Skeleton& skeleton, float lengths[5])
{
    for (int32_t finger = 0; finger < kFingerCount; ++finger)
    {
        float sum = 0.0f;
        for (int32_t phalanx = 0; phalanx < kPhalanxCount; ++phalanx)
        {
            const int32_t node = hand.m_HandBoneIndex[finger * kPhalanxCount + phalanx];
            if (node < 0)
                continue;
            const Axes* axes = GetNodeAxes(skeleton, node);
            sum += axes != nullptr ? axes->m_Length : Axes().m_Length;
        }
        lengths[finger] = sum;
    }
}
