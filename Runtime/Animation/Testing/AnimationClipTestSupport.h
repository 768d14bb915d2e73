#pragma once
// Test support for the clip tests: a fixture that makes clips and destroys what is left of them,
// runtime clips of chosen times and curve counts built in a clip's own allocator, and two users
// (probe components standing in for Animators) that record the motion messages they hear.

#include "Runtime/Animation/AnimationClasses.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Runtime/Clips/Clip.h"
#include "Runtime/Animation/Runtime/Clips/ClipMuscleConstant.h"
#include "Runtime/Animation/Runtime/Clips/MuscleCurveNames.h"
#include "Runtime/Animation/Testing/AnimationClipClasses.h"
#include "Runtime/BaseClasses/MessageDescriptors.h"
#include "Runtime/BaseClasses/Testing/GameObjectTestFixtures.h"
#include "Runtime/Utilities/Crc32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <utility>
#include <string>
#include <vector>

namespace AnimationClipTestSupport
{
inline void AddAnimationClipClassesForTests()
{
    ObjectTestFixtures::AddTestClassRegistration(&RegisterAnimationClipClasses);
}

inline std::vector<AnimationClip*>& LiveClips()
{
    static std::vector<AnimationClip*> clips;
    return clips;
}

inline AnimationClip* NewClip()
{
    AnimationClip* clip = static_cast<AnimationClip*>(
        Object::CreateByFactory(&g_AnimationClipClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    EXPECT_NE(nullptr, clip);
    LiveClips().push_back(clip);
    return clip;
}

inline void DestroyClip(AnimationClip* clip)
{
    LiveClips().erase(std::remove(LiveClips().begin(), LiveClips().end(), clip), LiveClips().end());
    DestroyObjectNow(clip);
}

class ClipTest : public testing::Test
{
protected:
    void SetUp() override
    {
        BuildCrcTable();
        BuildMuscleCurveNameTable();
    }
    void TearDown() override
    {
        while (!LiveClips().empty())
            DestroyClip(LiveClips().back());
    }
};

// A float curve with one zero-slope key per (time, value).
inline AnimationCurve CurveWithKeys(std::initializer_list<std::pair<float, float>> keys)
{
    AnimationCurve curve;
    for (const std::pair<float, float>& key : keys)
        curve.AddKey(Keyframe::Construct(key.first, key.second));
    return curve;
}

// A muscle clip over a clip of the given curve counts (no curve data), in the clip's allocator,
// installed with a stored size of 64.
inline ClipMuscleConstant* InstallMuscleClip(AnimationClip& clip, float start, float stop, bool loop,
                                             uint32_t streamed = 0, uint32_t dense = 0, uint32_t constant = 0)
{
    Clip* curves = AllocClip(clip.GetClipAllocator());
    curves->m_StreamedClip.curveCount = streamed;
    curves->m_DenseClip.m_CurveCount = dense;
    curves->m_ConstantClip.dataSize = constant;
    ClipMuscleConstant* muscle = CreateClipMuscleConstant(curves, clip.GetClipAllocator());
    muscle->m_StartTime = start;
    muscle->m_StopTime = stop;
    muscle->m_LoopTime = loop;
    clip.SetRuntimeClip(muscle, 64);
    return muscle;
}

// Two users linked to motions; each records the motion messages it hears, by its tag.
class MotionUsers
{
public:
    void Start()
    {
        using namespace GameObjectTestFixtures;
        GameObject::InitializeClass();
        MessageTable& table = GetMessageTable();
        table.Initialize(GetTypeRegistry(), &g_ObjectClassRecord);
        table.RegisterCallback(g_MeshFilterClassRecord, kOnDidModifyMotion, &RecordMessage, nullptr);
        table.RegisterCallback(g_MeshFilterClassRecord, kOnDidDeleteMotion, &RecordMessage, nullptr);
        table.ResolveHandlers();
        m_First = NewRegisteredObject<MeshFilterProbe>();
        m_First->tag = "first";
        m_Second = NewRegisteredObject<MeshFilterProbe>();
        m_Second->tag = "second";
        first = new TrackedComponentTarget(m_First, false);
        second = new TrackedComponentTarget(m_Second, false);
        ReceivedMessages().clear();
    }
    void Stop()
    {
        UnlinkBoth();
        delete first;
        delete second;
        m_First->tag.clear();
        m_Second->tag.clear();
        DestroyObjectNow(m_First);
        DestroyObjectNow(m_Second);
        GetMessageTable().Cleanup();
        GameObject::CleanupClass();
        GameObjectTestFixtures::ReceivedMessages().clear();
    }
    void LinkBoth(Motion& motion)
    {
        motion.LinkUserList(*first);
        motion.LinkUserList(*second);
    }
    void UnlinkBoth()
    {
        UnlinkMotionUser(*first);
        UnlinkMotionUser(*second);
        m_Second->onMessage = nullptr;
    }
    void UnlinkSecondOnMessage()
    {
        TrackedComponentTarget* target = second;
        m_Second->onMessage = [target](GameObjectTestFixtures::ProbeComponent&) { UnlinkMotionUser(*target); };
    }
    void Clear() { GameObjectTestFixtures::ReceivedMessages().clear(); }
    std::vector<std::string> Heard(const char* messageName) const
    {
        const MessageDescriptor& message =
            std::string(messageName) == "OnDidDeleteMotion" ? kOnDidDeleteMotion : kOnDidModifyMotion;
        std::vector<std::string> tags;
        for (GameObjectTestFixtures::ProbeComponent* receiver : GameObjectTestFixtures::ReceiversOf(message))
            tags.push_back(receiver->tag);
        return tags;
    }

    TrackedComponentTarget* first = nullptr;
    TrackedComponentTarget* second = nullptr;

private:
    GameObjectTestFixtures::MeshFilterProbe* m_First = nullptr;
    GameObjectTestFixtures::MeshFilterProbe* m_Second = nullptr;
};
} // namespace AnimationClipTestSupport
