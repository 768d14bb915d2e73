#pragma once
// The muscle curves: the 155 named float curves through which a clip animates a humanoid body and
// the root motion of any character. A curve is its index 0-154 everywhere in the runtime (a clip's
// muscle constant keeps one slot per index); bindings name a curve by the CRC-32 of its name.
//
//   0-6     the motion transform (translation x, y, z, then rotation x, y, z, w)
//   7-13    the human pose's root, same order
//   14-41   the four goals' m_X, seven curves each, in goal order
//   42-93   the 52 body muscles
//   94-113  the left hand's 20 finger muscles, 114-133 the right hand's
//   134-154 the seven translation offsets, x, y, z each
//
// BuildMuscleCurveNameTable fills the name and key tables once, after the CRC table exists; the
// animation module's start-up calls it before any clip is bound. Afterwards everything here is
// read-only and may be used from any thread.

#include <cstdint>

struct float4;
struct xform;
struct HumanPose;
struct HumanPoseMask;

constexpr int32_t kMuscleCurveCount = 155;
// A name slot's bytes, the terminator included.
constexpr int32_t kMuscleCurveNameSize = 128;

// The first slot of each group.
constexpr int32_t kMotionCurveSlot = 0;
constexpr int32_t kRootCurveSlot = 7;
constexpr int32_t kGoalCurveSlot = 14;
constexpr int32_t kCurvesPerXform = 7;
constexpr int32_t kBodyMuscleCurveSlot = 42;
constexpr int32_t kLeftHandCurveSlot = 94;
constexpr int32_t kRightHandCurveSlot = 114;
constexpr int32_t kTDoFCurveSlot = 134;

// Fills the 155 name slots and the key table sorted by unsigned hash. Calls after the first change
// nothing; concurrent callers wait for the first.
void BuildMuscleCurveNameTable();
// The name slot of an index 0-154 (no range check).
const char* GetMuscleCurveName(int32_t index);
// The index of the curve whose name has this CRC-32, or -1.
int32_t FindMuscleCurveIndex(uint32_t hash);

// The float that the curve denotes in a pose and a motion transform; 0 for an index outside 0-154.
float GetMuscleCurveValue(const HumanPose& pose, const xform& motion, int32_t index);
// c 0-2: translation x, y, z; 3-6: rotation x, y, z, w; any other c: 0.
float GetXformComponent(const xform& x, int32_t c);
// c 0-2: x, y, z; any other c: 0.
float GetFloat3Component(const float4& v, int32_t c);
// The component within its transform (index mod 7) for an index up to 41, -1 above.
int32_t GetGoalCurveComponent(int32_t index);
// Whether the mask covers the curve: the motion curves always, nothing outside 0-154.
bool IsMuscleCurveInMask(const HumanPoseMask& mask, int32_t index);
