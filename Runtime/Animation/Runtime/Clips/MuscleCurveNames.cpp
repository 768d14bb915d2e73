#include "Runtime/Animation/Runtime/Clips/MuscleCurveNames.h"

#include "Runtime/Animation/Runtime/Human/HumanNames.h"
#include "Runtime/Animation/Runtime/Human/HumanPose.h"
#include "Runtime/Threads/Primitives/AtomicOps.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"
#include "Runtime/Utilities/Crc32.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace
{
const char* const kMotionAndRootCurveNames[2 * kCurvesPerXform] = {
    "MotionT.x", "MotionT.y", "MotionT.z", "MotionQ.x", "MotionQ.y", "MotionQ.z", "MotionQ.w",
    "RootT.x",   "RootT.y",   "RootT.z",   "RootQ.x",   "RootQ.y",   "RootQ.z",   "RootQ.w",
};

// The end bone of each goal's limb and the bone of each translation offset, whose names prefix
// their curves.
const int32_t kGoalCurveBones[kGoalCount] = {kLeftFoot, kRightFoot, kLeftHand, kRightHand};
const int32_t kTDoFCurveBones[kTranslationOffsetCount] = {kSpine,        kChest,        kNeck,        kLeftUpperLeg,
                                                          kRightUpperLeg, kLeftShoulder, kRightShoulder};

// One entry of the key table: the curve and the CRC-32 of its name.
struct MuscleCurveKey
{
    int32_t index;
    uint32_t hash;
};

// Constant-initialised, so no code runs before the build.
char s_MuscleCurveNames[kMuscleCurveCount][kMuscleCurveNameSize];
MuscleCurveKey s_MuscleCurveKeys[kMuscleCurveCount];
// 0 before the tables are built, 1 while one caller builds them, 2 once they are complete.
std::atomic<uint32_t> s_MuscleCurveTableState{0};

// A name slot filled one text after another; text past the slot's last byte is cut, the terminator kept.
class NameSlot
{
public:
    explicit NameSlot(char* slot) : m_Slot(slot), m_Length(0) { m_Slot[0] = '\0'; }
    NameSlot& operator<<(const char* text)
    {
        for (; *text != '\0' && m_Length < kMuscleCurveNameSize - 1; ++text)
            m_Slot[m_Length++] = *text;
        m_Slot[m_Length] = '\0';
        return *this;
    }

private:
    char* m_Slot;
    int32_t m_Length;
};

void FillMuscleCurveNames()
{
    memset(s_MuscleCurveNames, 0, sizeof(s_MuscleCurveNames));
    static const char* const kTranslationSuffixes[3] = {".x", ".y", ".z"};
    static const char* const kRotationSuffixes[4] = {".x", ".y", ".z", ".w"};

    for (int32_t i = 0; i < 2 * kCurvesPerXform; ++i)
        NameSlot(s_MuscleCurveNames[kMotionCurveSlot + i]) << kMotionAndRootCurveNames[i];

    for (int32_t goal = 0; goal < kGoalCount; ++goal)
    {
        const char* bone = GetHumanBoneName(kGoalCurveBones[goal]);
        const int32_t first = kGoalCurveSlot + kCurvesPerXform * goal;
        for (int32_t c = 0; c < 3; ++c)
            NameSlot(s_MuscleCurveNames[first + c]) << bone << "T" << kTranslationSuffixes[c];
        for (int32_t c = 0; c < 4; ++c)
            NameSlot(s_MuscleCurveNames[first + 3 + c]) << bone << "Q" << kRotationSuffixes[c];
    }

    for (int32_t muscle = 0; muscle < kHumanMuscleCount; ++muscle)
        NameSlot(s_MuscleCurveNames[kBodyMuscleCurveSlot + muscle]) << GetMuscleName(muscle);

    for (int32_t finger = 0; finger < kFingerCount; ++finger)
    {
        for (int32_t k = 0; k < kMusclesPerFinger; ++k)
        {
            const int32_t offset = kMusclesPerFinger * finger + k;
            NameSlot(s_MuscleCurveNames[kLeftHandCurveSlot + offset])
                << "LeftHand." << GetFingerName(finger) << "." << GetFingerMuscleName(k);
            NameSlot(s_MuscleCurveNames[kRightHandCurveSlot + offset])
                << "RightHand." << GetFingerName(finger) << "." << GetFingerMuscleName(k);
        }
    }

    for (int32_t offset = 0; offset < kTranslationOffsetCount; ++offset)
    {
        const char* bone = GetHumanBoneName(kTDoFCurveBones[offset]);
        for (int32_t c = 0; c < 3; ++c)
            NameSlot(s_MuscleCurveNames[kTDoFCurveSlot + 3 * offset + c]) << bone << "TDOF" << kTranslationSuffixes[c];
    }
}

void FillMuscleCurveKeys()
{
    for (int32_t i = 0; i < kMuscleCurveCount; ++i)
    {
        const char* name = s_MuscleCurveNames[i];
        s_MuscleCurveKeys[i].index = i;
        s_MuscleCurveKeys[i].hash = Crc32Finish(Crc32Update(Crc32Init(), name, strlen(name)));
    }
    std::sort(s_MuscleCurveKeys, s_MuscleCurveKeys + kMuscleCurveCount,
              [](const MuscleCurveKey& a, const MuscleCurveKey& b) { return a.hash < b.hash; });
}
}

void BuildMuscleCurveNameTable()
{
    if (s_MuscleCurveTableState.load(std::memory_order_acquire) == 2)
        return;
    uint32_t expected = 0;
    if (s_MuscleCurveTableState.compare_exchange_strong(expected, 1, std::memory_order_acq_rel))
    {
        FillMuscleCurveNames();
        FillMuscleCurveKeys();
        s_MuscleCurveTableState.store(2, std::memory_order_release);
        return;
    }
    // Another caller builds them: wait for it to finish.
    while (s_MuscleCurveTableState.load(std::memory_order_acquire) != 2)
    {
        CpuPause();
        ThreadSleep(0);
    }
}

const char* GetMuscleCurveName(int32_t index)
{
    return s_MuscleCurveNames[index];
}

int32_t FindMuscleCurveIndex(uint32_t hash)
{
    // Linear on purpose: the sorted order only decides which pair is met first.
    for (const MuscleCurveKey& key : s_MuscleCurveKeys)
    {
        if (key.hash == hash)
            return key.index;
    }
    return -1;
}

float GetXformComponent(const xform& x, int32_t c)
{
    switch (c)
    {
        case 0: return x.t.x;
        case 1: return x.t.y;
        case 2: return x.t.z;
        case 3: return x.q.x;
        case 4: return x.q.y;
        case 5: return x.q.z;
        case 6: return x.q.w;
        default: return 0.0f;
    }
}

float GetFloat3Component(const float4& v, int32_t c)
{
    switch (c)
    {
        case 0: return v.x;
        case 1: return v.y;
        case 2: return v.z;
        default: return 0.0f;
    }
}

int32_t GetGoalCurveComponent(int32_t index)
{
    return index <= kBodyMuscleCurveSlot - 1 ? index % kCurvesPerXform : -1;
}

float GetMuscleCurveValue(const HumanPose& pose, const xform& motion, int32_t index)
{
    if (index < kRootCurveSlot)
        return GetXformComponent(motion, index);
    if (index < kGoalCurveSlot)
        return GetXformComponent(pose.m_RootX, index - kRootCurveSlot);
    if (index < kBodyMuscleCurveSlot)
    {
        const int32_t offset = index - kGoalCurveSlot;
        return GetXformComponent(pose.m_GoalArray[offset / kCurvesPerXform].m_X, offset % kCurvesPerXform);
    }
    if (index < kLeftHandCurveSlot)
        return pose.m_DoFArray[index - kBodyMuscleCurveSlot];
    if (index < kRightHandCurveSlot)
        return pose.m_LeftHandPose.m_DoFArray[index - kLeftHandCurveSlot];
    if (index < kTDoFCurveSlot)
        return pose.m_RightHandPose.m_DoFArray[index - kRightHandCurveSlot];
    if (index < kMuscleCurveCount)
    {
        const int32_t offset = index - kTDoFCurveSlot;
        return GetFloat3Component(pose.m_TDoFArray[offset / 3], offset % 3);
    }
    return 0.0f;
}

bool IsMuscleCurveInMask(const HumanPoseMask& mask, int32_t index)
{
    if (index < 0 || index >= kMuscleCurveCount)
        return false;
    if (index < kRootCurveSlot)
        return true;
    uint32_t bit;
    if (index < kGoalCurveSlot)
        bit = kHumanPoseMaskRootBit;
    else if (index < kBodyMuscleCurveSlot)
        bit = kHumanPoseMaskFirstGoalBit + uint32_t(index - kGoalCurveSlot) / kCurvesPerXform;
    else if (index < kLeftHandCurveSlot)
        bit = kHumanPoseMaskFirstMuscleBit + uint32_t(index - kBodyMuscleCurveSlot);
    else if (index < kRightHandCurveSlot)
        bit = kHumanPoseMaskLeftHandBit;
    else if (index < kTDoFCurveSlot)
        bit = kHumanPoseMaskRightHandBit;
    else
        bit = kHumanPoseMaskFirstTDoFBit + uint32_t(index - kTDoFCurveSlot) / 3;
    return HumanPoseMaskBit(mask, bit);
}
