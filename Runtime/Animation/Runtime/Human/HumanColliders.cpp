#include "Runtime/Animation/Runtime/Human/HumanColliders.h"

#include "Runtime/Animation/Runtime/Constants/Human.h"
#include "Runtime/Animation/Runtime/Human/HumanSetup.h"
#include "Runtime/Animation/Runtime/Human/MuscleAxes.h"
#include "Runtime/Animation/Runtime/Math/SkeletonPose.h"
#include "Runtime/Animation/Runtime/Math/VectorMath.h"

#include <cmath>

namespace HumanCollidersDetail
{
float Distance(const SkeletonPose& pose, const Human& human, int32_t a, int32_t b)
{
    const float4 d = pose.m_X[human.m_HumanBoneIndex[a]].t - pose.m_X[human.m_HumanBoneIndex[b]].t;
    return std::sqrt(Dot3(d, d));
}

void SetShape(HumanCollider& c, uint32_t type, float sy, float sz, uint32_t mx, uint32_t my, uint32_t mz)
{
    c.m_Type = type;
    c.m_X.s.y = sy;
    c.m_X.s.z = sz;
    c.m_XMotionType = mx;
    c.m_YMotionType = my;
    c.m_ZMotionType = mz;
}

void SetLimits(HumanCollider& c, float minX, float maxX, float maxY, float maxZ)
{
    c.m_MinLimitX = minX;
    c.m_MaxLimitX = maxX;
    c.m_MaxLimitY = maxY;
    c.m_MaxLimitZ = maxZ;
}

// The row of the bone: shape, scale, offset, motion types and limits from its length L, the hip
// width w and the shoulder width d.
void ApplyBoneRow(HumanCollider& c, int32_t bone, float L, float w, float d)
{
    switch (bone)
    {
        case kHips:
            SetShape(c, 1, w, 1.5f * w, 0, 0, 0);
            c.m_X.t.x = 0.0f;
            break;
        case kLeftUpperLeg:
        case kRightUpperLeg:
            SetShape(c, 4, 0.175f * L, 0.175f * L, 2, 2, 2);
            SetLimits(c, -70.0f, 10.0f, 45.0f, 60.0f);
            break;
        case kLeftLowerLeg:
        case kRightLowerLeg:
            SetShape(c, 4, 0.175f * L, 0.175f * L, 2, 1, 2);
            SetLimits(c, 0.0f, 130.0f, 0.0f, 10.0f);
            break;
        case kLeftFoot:
        case kRightFoot:
            SetShape(c, 1, 0.85f * d, 0.4f * d, 2, 2, 2);
            c.m_X.t.y = -0.25f * c.m_X.s.y;
            SetLimits(c, -45.0f, 20.0f, 30.0f, 50.0f);
            break;
        case kSpine:
            SetShape(c, 2, 0.8f * w, 1.2f * w, 2, 2, 2);
            SetLimits(c, -7.0f, 7.0f, 7.0f, 7.0f);
            break;
        case kChest:
            SetShape(c, 1, 0.6f * d, d, 2, 2, 2);
            SetLimits(c, -11.0f, 11.0f, 11.0f, 11.0f);
            break;
        case kNeck:
            SetShape(c, 2, 0.33f * L, 0.33f * L, 2, 2, 2);
            c.m_X.t.y = 0.1f * c.m_X.s.x;
            SetLimits(c, -10.0f, 10.0f, 20.0f, 5.0f);
            break;
        // The head is sized by the shoulders; its offset along the bone stays half its length.
        case kHead:
            c.m_X.s.x = 0.6f * d;
            SetShape(c, 2, 0.45f * d, 0.4f * d, 2, 2, 2);
            c.m_X.t.y = 0.2f * c.m_X.s.x;
            SetLimits(c, -5.0f, 8.0f, 20.0f, 10.0f);
            break;
        case kLeftShoulder:
        case kRightShoulder: SetShape(c, 0, 0.2f * d, 0.1f * d, 0, 0, 0); break;
        case kLeftUpperArm:
        case kRightUpperArm:
            SetShape(c, 4, 0.25f * L, 0.25f * L, 2, 2, 2);
            SetLimits(c, -100.0f, 100.0f, 20.0f, 45.0f);
            break;
        case kLeftLowerArm:
            SetShape(c, 4, 0.25f * L, 0.25f * L, 2, 1, 2);
            SetLimits(c, -130.0f, 0.0f, 5.0f, 20.0f);
            break;
        case kRightLowerArm:
            SetShape(c, 4, 0.25f * L, 0.25f * L, 2, 1, 2);
            SetLimits(c, 0.0f, 130.0f, 5.0f, 20.0f);
            break;
        case kLeftHand:
        case kRightHand:
            SetShape(c, 1, 0.2f * L, 0.5f * L, 2, 2, 2);
            SetLimits(c, -30.0f, 30.0f, 40.0f, 25.0f);
            break;
        case kLeftToes:
        case kRightToes:
            SetShape(c, 0, 0.2f * d, 0.4f * d, 0, 0, 0);
            c.m_X.t.y = -0.5f * c.m_X.s.y;
            break;
        default: SetShape(c, 0, c.m_X.s.y, c.m_X.s.z, 0, 0, 0); break;
    }
}

// The bone's collider and axes, or false under the conditions of an identity answer.
bool ColliderOf(const Human& human, int32_t bone, const HumanCollider*& collider, const Axes*& axes)
{
    const int32_t node = human.m_HumanBoneIndex[bone];
    const int32_t index = human.m_ColliderIndex[bone];
    if (node < 0 || index < 0)
        return false;
    axes = GetNodeAxes(*human.m_Skeleton, node);
    collider = &human.m_ColliderArray[index];
    return axes != nullptr;
}
}

void BuildHumanColliders(Human& human, const SkeletonPose& globalPose)
{
    using namespace HumanCollidersDetail;
    const float w = Distance(globalPose, human, kLeftUpperLeg, kRightUpperLeg);
    const float d = Distance(globalPose, human, kLeftUpperArm, kRightUpperArm);
    int32_t i = 0;
    for (int32_t bone = 0; bone < kHumanBoneCount; ++bone)
    {
        if (human.m_HumanBoneIndex[bone] < 0)
        {
            human.m_ColliderIndex[bone] = -1;
            continue;
        }
        human.m_ColliderIndex[bone] = i;
        HumanCollider& c = human.m_ColliderArray[i];
        const float L = GetHumanBoneAxes(human, bone).m_Length;
        c.m_X.s.x = L;
        c.m_X.t.x = 0.5f * c.m_X.s.x;
        ApplyBoneRow(c, bone, L, w, d);
        ++i;
    }
}

xform GetColliderXform(const Human& human, const xform& boneGlobalXform, int32_t bone)
{
    const HumanCollider* collider;
    const Axes* axes;
    if (!HumanCollidersDetail::ColliderOf(human, bone, collider, axes))
        return IdentityXform();
    const simd::v4 frame = simd::Normalize4(simd::QuatMul(simd::Load(boneGlobalXform.q), simd::Load(axes->m_PostQ)));
    const simd::v4 scale = simd::Load(boneGlobalXform.s);
    xform result;
    result.t = simd::Store(_mm_add_ps(simd::Load(boneGlobalXform.t),
                                      simd::QuatRotate(frame, _mm_mul_ps(scale, simd::Load(collider->m_X.t)))));
    result.q = simd::Store(simd::QuatMul(frame, simd::Load(collider->m_X.q)));
    result.s = simd::Store(_mm_mul_ps(scale, simd::Load(collider->m_X.s)));
    return result;
}

xform GetBoneXformFromCollider(const Human& human, const xform& colliderGlobalXform, int32_t bone)
{
    const HumanCollider* collider;
    const Axes* axes;
    if (!HumanCollidersDetail::ColliderOf(human, bone, collider, axes))
        return IdentityXform();
    const simd::v4 r = simd::QuatMul(simd::Load(colliderGlobalXform.q), simd::QuatConj(simd::Load(collider->m_X.q)));
    xform result;
    result.t = simd::Store(_mm_sub_ps(simd::Load(colliderGlobalXform.t), simd::QuatRotate(r, simd::Load(collider->m_X.t))));
    result.q = simd::Store(simd::Normalize4(simd::QuatMul(r, simd::QuatConj(simd::Load(axes->m_PostQ)))));
    const simd::v4 s = simd::Load(colliderGlobalXform.s);
    const simd::v4 tiny = _mm_cmplt_ps(_mm_andnot_ps(simd::SignMask(), s), simd::Splat(1e-9f));
    result.s = simd::Store(_mm_or_ps(_mm_and_ps(tiny, s), _mm_andnot_ps(tiny, simd::Splat(1.0f))));
    return result;
}
