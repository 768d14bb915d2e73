// The override controller: its effective and override clip lists over a controller's clips, lookups
// and setters that match clips by name, the controller link with its nesting rule, the messages it
// passes on to its users, loading, stored cycles, the clip set it builds, and its stored form in
// both reference forms and byte orders and through the checked reader.
#include "Runtime/Animation/Animator/Controllers/AnimatorOverrideController.h"

#include "Runtime/Animation/Animator/Controllers/AnimatorController.h"
#include "Runtime/Animation/Animator/ClipBindings/ClipSetBindings.h"
#include "Runtime/Animation/Animator/Controllers/Testing/ControllerTestClasses.h"
#include "Runtime/Animation/Runtime/Controller/ControllerConstant.h"
#include "Runtime/Animation/Runtime/Controller/Testing/StoredFormController.h"
#include "Runtime/Animation/Testing/AnimationClipTestSupport.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/Testing/SafeReadObject.h"
#include "Runtime/Serialize/FileReference.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/Testing/ByteOrderRoundTrip.h"
#include "Runtime/Serialize/Testing/RecordingRuntimeAllocator.h"
#include "Runtime/Serialize/Testing/SpreadFileReferenceTranslator.h"
#include "Runtime/Serialize/Persistent/ObjectMemorySerialization.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
class OverrideControllerTest : public AnimationClipTestSupport::ClipTest
{
protected:
    void SetUp() override
    {
        ClipTest::SetUp();
        using namespace GameObjectTestFixtures;
        GameObject::InitializeClass();
        MessageTable& table = GetMessageTable();
        table.Initialize(GetTypeRegistry(), &g_ObjectClassRecord);
        AnimatorController::InitializeClass();
        AnimatorOverrideController::InitializeClass();
        table.RegisterCallback(g_MeshFilterClassRecord, kOnDidModifyAnimatorController, &RecordMessage, nullptr);
        table.ResolveHandlers();

        m_A = NewNamedClip("A");
        m_B = NewNamedClip("B");
        m_X = NewNamedClip("X");
        m_Y = NewNamedClip("Y");
        m_Controller = NewController();
        m_Controller->SetName("Base");
        for (AnimationClip* clip : {m_A, m_B, m_A})
            m_Controller->GetAnimationClips().push_back(clip->GetInstanceID());
        m_Override = NewOverride("Over");
        m_Override->SetController(m_Controller->GetInstanceID());
        ReceivedMessages().clear();
    }
    void TearDown() override
    {
        for (size_t i = 0; i < m_Probes.size(); ++i)
        {
            UnlinkMotionUser(*m_Targets[i]);
            delete m_Targets[i];
        }
        for (Object* object : m_Objects)
            DestroyObjectNow(object);
        for (GameObjectTestFixtures::MeshFilterProbe* probe : m_Probes)
        {
            probe->tag.clear();
            DestroyObjectNow(probe);
        }
        ClipTest::TearDown();
        GetMessageTable().Cleanup();
        GameObject::CleanupClass();
        GameObjectTestFixtures::ReceivedMessages().clear();
    }

    AnimationClip* NewNamedClip(const char* name)
    {
        AnimationClip* clip = AnimationClipTestSupport::NewClip();
        clip->SetName(name);
        return clip;
    }
    AnimatorController* NewController()
    {
        Object* object = Object::CreateByFactory(&g_AnimatorControllerClassRecord, 0, kMemBaseObject, kCreateAndRegister);
        m_Objects.push_back(object);
        return static_cast<AnimatorController*>(object);
    }
    AnimatorOverrideController* NewOverride(const char* name)
    {
        Object* object =
            Object::CreateByFactory(&g_AnimatorOverrideControllerClassRecord, 0, kMemBaseObject, kCreateAndRegister);
        m_Objects.push_back(object);
        object->SetName(name);
        return static_cast<AnimatorOverrideController*>(object);
    }
    // A probe that records "OnDidModifyAnimatorController", linked as the controller's user.
    void AddUser(RuntimeAnimatorController& controller, const char* tag)
    {
        GameObjectTestFixtures::MeshFilterProbe* probe =
            GameObjectTestFixtures::NewRegisteredObject<GameObjectTestFixtures::MeshFilterProbe>();
        probe->tag = tag;
        m_Probes.push_back(probe);
        m_Targets.push_back(new TrackedComponentTarget(probe, false));
        controller.LinkUserList(*m_Targets.back());
    }
    static std::vector<std::string> Heard()
    {
        std::vector<std::string> tags;
        for (GameObjectTestFixtures::ProbeComponent* receiver :
             GameObjectTestFixtures::ReceiversOf(kOnDidModifyAnimatorController))
            tags.push_back(receiver->tag);
        GameObjectTestFixtures::ReceivedMessages().clear();
        return tags;
    }
    static std::vector<int32_t> Ids(const dynamic_array<int32_t>& ids) { return std::vector<int32_t>(ids.begin(), ids.end()); }
    std::vector<int32_t> Ids(std::initializer_list<AnimationClip*> clips)
    {
        std::vector<int32_t> ids;
        for (AnimationClip* clip : clips)
            ids.push_back(clip != nullptr ? clip->GetInstanceID() : 0);
        return ids;
    }

    AnimationClip* m_A = nullptr;
    AnimationClip* m_B = nullptr;
    AnimationClip* m_X = nullptr;
    AnimationClip* m_Y = nullptr;
    AnimatorController* m_Controller = nullptr;
    AnimatorOverrideController* m_Override = nullptr;
    std::vector<Object*> m_Objects;
    std::vector<GameObjectTestFixtures::MeshFilterProbe*> m_Probes;
    std::vector<TrackedComponentTarget*> m_Targets;
};

// An id no object has.
constexpr int32_t kMissingClip = 0x7FFFFF01;

TEST_F(OverrideControllerTest, ListsAndLookupsFollowTheFirstPairOfEachControllerClip)
{
    const int32_t a = m_A->GetInstanceID(), b = m_B->GetInstanceID(), x = m_X->GetInstanceID(), y = m_Y->GetInstanceID();
    struct Case
    {
        const char* name;
        std::vector<AnimationClipOverride> pairs;
        std::vector<int32_t> effective;
        std::vector<int32_t> overrides;
        int32_t clipOfA;
        int32_t storedClipOfA;
    };
    const Case cases[] = {
        {"no pair", {}, {a, b, a}, {a, b, a}, a, a},
        {"A to X, duplicates replaced alike", {{a, x}}, {x, b, x}, {x, b, x}, x, x},
        {"a later pair for A is never seen", {{a, x}, {a, y}}, {x, b, x}, {x, b, x}, x, x},
        {"an empty override", {{a, 0}}, {a, b, a}, {0, b, 0}, a, 0},
        {"an override that does not resolve", {{a, kMissingClip}}, {a, b, a}, {kMissingClip, b, kMissingClip}, a,
         kMissingClip},
        {"a pair for a clip the controller does not play", {{y, x}}, {a, b, a}, {a, b, a}, a, a},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Override->GetClips().assign(c.pairs.begin(), c.pairs.end());
        EXPECT_EQ(c.effective, Ids(m_Override->GetClipReferences()));
        EXPECT_EQ(c.overrides, Ids(m_Override->GetOverrideClips()));
        EXPECT_EQ(c.overrides, Ids(m_Override->CollectEffectiveClips()));
        EXPECT_EQ(c.clipOfA, m_Override->GetClip(a, true));
        EXPECT_EQ(c.storedClipOfA, m_Override->GetClip(a, false));
        EXPECT_EQ(c.clipOfA, m_Override->GetClipByName("A", true));
        EXPECT_EQ(b, m_Override->GetClip(b, false));
        EXPECT_EQ(0, m_Override->GetClip(y, true));
        EXPECT_EQ(0, m_Override->GetClipByName("Nope", true));
        EXPECT_EQ(0, m_Override->GetClip(0, true));
        EXPECT_EQ(0, m_Override->GetClip(kMissingClip, true));
        EXPECT_EQ(Ids({m_A, m_B, m_A}), Ids(m_Override->GetOriginalClips()));
    }
    // The list is refilled in place: the same address, the new contents.
    const dynamic_array<int32_t>* first = &m_Override->GetClipReferences();
    m_Override->GetClips().clear();
    EXPECT_EQ(first, &m_Override->GetClipReferences());
    EXPECT_EQ(Ids({m_A, m_B, m_A}), Ids(*first));
}

TEST_F(OverrideControllerTest, ManyPairsStillGiveEachClipItsFirstPair)
{
    // More pairs than the walk's inline table holds; the first pair for B comes late, after a
    // hundred pairs for clips the controller does not play, and a second one for A follows it.
    const int32_t a = m_A->GetInstanceID(), b = m_B->GetInstanceID(), x = m_X->GetInstanceID(), y = m_Y->GetInstanceID();
    dynamic_array<AnimationClipOverride>& pairs = m_Override->GetClips();
    pairs.push_back(AnimationClipOverride{a, x});
    for (int32_t i = 0; i < 300; ++i)
    {
        if (i == 100)
            pairs.push_back(AnimationClipOverride{b, y});
        if (i == 200)
            pairs.push_back(AnimationClipOverride{a, y});
        pairs.push_back(AnimationClipOverride{kMissingClip - 1 - i, x});
    }
    EXPECT_EQ((std::vector<int32_t>{x, y, x}), Ids(m_Override->GetClipReferences()));
    EXPECT_EQ((std::vector<int32_t>{x, y, x}), Ids(m_Override->GetOverrideClips()));
}

TEST_F(OverrideControllerTest, SettersMatchByNameUpdateTheFirstPairAndTellTheUsers)
{
    AddUser(*m_Override, "u");
    AnimationClip* namedLikeA = NewNamedClip("A");
    m_Override->SetClip(namedLikeA->GetInstanceID(), m_X->GetInstanceID(), true);
    ASSERT_EQ(1u, m_Override->GetClips().size());
    EXPECT_EQ(m_A->GetInstanceID(), m_Override->GetClips()[0].m_OriginalClip);
    EXPECT_EQ(m_X->GetInstanceID(), m_Override->GetClip(namedLikeA->GetInstanceID(), true));
    EXPECT_EQ((std::vector<std::string>{"u"}), Heard());

    m_Override->GetClips().push_back(AnimationClipOverride{m_A->GetInstanceID(), m_Y->GetInstanceID()});
    m_Override->SetClipByName("A", 0, false);
    EXPECT_EQ(0, m_Override->GetClips()[0].m_OverrideClip);
    EXPECT_EQ(m_Y->GetInstanceID(), m_Override->GetClips()[1].m_OverrideClip);
    EXPECT_EQ((std::vector<std::string>{"u"}), Heard());

    // Names nothing plays, and clips that are none: no change, no message.
    m_Override->SetClipByName("Nope", m_X->GetInstanceID(), true);
    m_Override->SetClip(0, m_X->GetInstanceID(), true);
    m_Override->SetClip(kMissingClip, m_X->GetInstanceID(), true);
    EXPECT_EQ(2u, m_Override->GetClips().size());
    EXPECT_TRUE(Heard().empty());

    // A second clip named like the first controller clip is never reached by name.
    AnimationClip* secondA = NewNamedClip("A");
    m_Controller->GetAnimationClips().push_back(secondA->GetInstanceID());
    m_Override->SetClipByName("A", m_X->GetInstanceID(), true);
    EXPECT_EQ(2u, m_Override->GetClips().size());
    EXPECT_EQ(m_A->GetInstanceID(), m_Override->FindOriginalClipByName("A"));
    EXPECT_EQ(secondA->GetInstanceID(), m_Override->GetClipReferences()[3]);
    EXPECT_EQ(0, m_Override->FindOriginalClipByName("Nope"));
    Heard();

    // Entries that are 0 or resolve to nothing match no name and are not read.
    m_Controller->GetAnimationClips().clear();
    for (int32_t id : {0, kMissingClip, m_B->GetInstanceID()})
        m_Controller->GetAnimationClips().push_back(id);
    EXPECT_EQ(m_B->GetInstanceID(), m_Override->FindOriginalClipByName("B"));
    EXPECT_EQ(0, m_Override->GetClipByName("", true));
}

TEST_F(OverrideControllerTest, PurgeDropsPairsWithoutOriginalOverrideOrPlayedNameAndKeepsTheOrder)
{
    AddUser(*m_Override, "u");
    AnimationClip* loose = NewNamedClip("Loose");
    const int32_t a = m_A->GetInstanceID(), b = m_B->GetInstanceID(), x = m_X->GetInstanceID();
    for (AnimationClipOverride pair : {AnimationClipOverride{a, 0}, AnimationClipOverride{b, x},
                                       AnimationClipOverride{kMissingClip, x}, AnimationClipOverride{loose->GetInstanceID(), x},
                                       AnimationClipOverride{a, x}, AnimationClipOverride{b, kMissingClip}})
        m_Override->GetClips().push_back(pair);
    m_Override->PurgeStaleOverrides();
    // Each stale pair removes the first pair of its original: {b, missing} takes {b, x}.
    ASSERT_EQ(2u, m_Override->GetClips().size());
    EXPECT_EQ(a, m_Override->GetClips()[0].m_OriginalClip);
    EXPECT_EQ(x, m_Override->GetClips()[0].m_OverrideClip);
    EXPECT_EQ(b, m_Override->GetClips()[1].m_OriginalClip);
    EXPECT_EQ(kMissingClip, m_Override->GetClips()[1].m_OverrideClip);
    EXPECT_EQ((std::vector<std::string>{"u"}), Heard());
    m_Override->PurgeStaleOverrides();
    EXPECT_EQ((std::vector<std::string>{"u"}), Heard());
}

TEST_F(OverrideControllerTest, TheControllerLinkRefusesNestingAndMovesWithTheController)
{
    AddUser(*m_Override, "u");
    AnimatorOverrideController* other = NewOverride("Other");
    {
        LogCapture log;
        m_Override->SetController(other->GetInstanceID());
        const std::vector<CapturedLogEntry> entries = log.Entries();
        ASSERT_EQ(1u, entries.size());
        EXPECT_EQ("Cannot nest AnimatorOverrideController 'Other' with 'Over'.", entries[0].message);
        EXPECT_EQ(0, entries[0].instanceID);
    }
    EXPECT_EQ(m_Controller->GetInstanceID(), m_Override->GetController());
    EXPECT_TRUE(Heard().empty());
    m_Override->SetController(m_Controller->GetInstanceID());
    EXPECT_TRUE(Heard().empty());
    EXPECT_EQ(1u, m_Controller->GetUserList().size());

    // The controller's notice reaches the override controller's users.
    m_Controller->NotifyControllerModified();
    EXPECT_EQ((std::vector<std::string>{"u"}), Heard());

    AnimatorController* next = NewController();
    m_Override->SetController(next->GetInstanceID());
    EXPECT_EQ(0u, m_Controller->GetUserList().size());
    EXPECT_EQ(1u, next->GetUserList().size());
    EXPECT_EQ((std::vector<std::string>{"u"}), Heard());
    // An id that resolves to nothing is stored without a link.
    m_Override->SetController(kMissingClip);
    EXPECT_EQ(0u, next->GetUserList().size());
    EXPECT_EQ(kMissingClip, m_Override->GetController());
    EXPECT_TRUE(m_Override->GetOriginalClips().empty());
    m_Override->SetController(0);
    EXPECT_EQ((std::vector<std::string>{"u", "u"}), Heard());
    EXPECT_EQ(&GetEmptyClipList(), &m_Override->GetOriginalClips());
    EXPECT_TRUE(m_Override->GetClipReferences().empty());
    EXPECT_EQ(0, m_Override->GetClip(m_A->GetInstanceID(), true));
    EXPECT_EQ(nullptr, m_Override->GetControllerConstant());
    EXPECT_EQ("", m_Override->PathForHash(5));
    EXPECT_FALSE(m_Override->UsesMultiThreadedStateMachine());
    EXPECT_TRUE(m_Override->GetBehaviourReferences().empty());
    EXPECT_TRUE(m_Override->GetBehaviourDescription().m_StateMachineBehaviourRanges.empty());
}

TEST_F(OverrideControllerTest, ChangesTravelDownAChainToTheUsersLastLinkedFirst)
{
    AnimatorOverrideController* second = NewOverride("Second");
    // A second override of the same controller, and users on both.
    second->SetController(m_Controller->GetInstanceID());
    AddUser(*m_Override, "a");
    AddUser(*m_Override, "b");
    AddUser(*second, "c");
    Heard();
    m_Controller->NotifyControllerModified();
    // The controller's users in reverse: second first, then the first override controller.
    EXPECT_EQ((std::vector<std::string>{"c", "b", "a"}), Heard());

    // A clip's change reaches the override controller through its own link once the set was built.
    // One link per entry of the override list [A, X, A].
    m_Override->GetClips().push_back(AnimationClipOverride{m_B->GetInstanceID(), m_X->GetInstanceID()});
    m_Override->RegisterClipDependencies();
    EXPECT_EQ(1u, m_X->GetUserList().size());
    EXPECT_EQ(0u, m_B->GetUserList().size());
    EXPECT_EQ(2u, m_A->GetUserList().size());
    m_X->NotifyUsers(kOnDidModifyMotion);
    EXPECT_EQ((std::vector<std::string>{"b", "a"}), Heard());
    AnimationClipTestSupport::DestroyClip(m_X);
    m_X = nullptr;
    EXPECT_EQ((std::vector<std::string>{"b", "a"}), Heard());

    // Destroying the override controller tells its users and leaves the controller's list.
    DestroyObjectNow(m_Override);
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), m_Override));
    m_Override = nullptr;
    EXPECT_EQ((std::vector<std::string>{"b", "a"}), Heard());
    EXPECT_EQ(1u, m_Controller->GetUserList().size());
}

TEST_F(OverrideControllerTest, LoadingLinksTellsAndBuildsOrEmptiesThePairs)
{
    AnimatorOverrideController* empty = NewOverride("Empty");
    empty->GetClips().push_back(AnimationClipOverride{m_A->GetInstanceID(), m_X->GetInstanceID()});
    empty->AfterLoad(0);
    EXPECT_TRUE(empty->GetClips().empty());
    EXPECT_EQ(0u, empty->GetClips().capacity());
    EXPECT_EQ(nullptr, empty->GetAnimationSet());

    // A controller with a constant: the set is built over the effective clips and the links made.
    RecordingRuntimeAllocator buildAllocator;
    ControllerConstantBuilder build(buildAllocator);
    AnimatorController* playing = NewController();
    playing->SetControllerConstant(StoredFormController::Build(build), 4096);
    for (uint32_t i = 0; i < StoredFormController::kClipCount; ++i)
        playing->GetAnimationClips().push_back(i == 1 ? m_A->GetInstanceID() : m_B->GetInstanceID());
    AnimatorOverrideController* loaded = NewOverride("Loaded");
    loaded->GetClips().push_back(AnimationClipOverride{m_A->GetInstanceID(), m_X->GetInstanceID()});
    // Stored data is linked in after-load, not by SetController.
    AnimatorOverrideController* probeTarget = loaded;
    AddUser(*probeTarget, "u");
    Heard();
    {
        // Simulates a read: the id is set the way the transfer sets it.
        dynamic_array<uint8_t> bytes(kMemTest);
        AnimatorOverrideController* source = NewOverride("Loaded");
        source->SetController(playing->GetInstanceID());
        source->GetClips().push_back(AnimationClipOverride{m_A->GetInstanceID(), m_X->GetInstanceID()});
        ASSERT_TRUE(WriteInByteOrder(*source, false, bytes));
        source->SetController(0);
        ASSERT_EQ(bytes.size(), ReadInByteOrder(*loaded, false, bytes, kMemTest));
    }
    EXPECT_EQ(0u, playing->GetUserList().size());
    loaded->AfterLoad(0);
    EXPECT_EQ(1u, playing->GetUserList().size());
    EXPECT_EQ((std::vector<std::string>{"u"}), Heard());
    ClipSetBindings* set = loaded->GetAnimationSet();
    ASSERT_NE(nullptr, set);
    EXPECT_EQ(set, loaded->GetClipSetBindings());
    EXPECT_EQ(1u, m_X->GetUserList().size());
    EXPECT_EQ(1u, loaded->GetClips().size());
    // A change drops the set; the next ask builds a new one.
    m_X->NotifyUsers(kOnDidModifyMotion);
    EXPECT_EQ((std::vector<std::string>{"u"}), Heard());
    ASSERT_NE(nullptr, loaded->GetAnimationSet());
    // Clip changes without invalidation keep the set.
    ClipSetBindings* kept = loaded->GetAnimationSet();
    loaded->SetClipByName("A", m_Y->GetInstanceID(), false);
    EXPECT_EQ(kept, loaded->GetClipSetBindings());
    loaded->SetDirty();
    EXPECT_EQ((std::vector<std::string>{"u", "u"}), Heard());
    EXPECT_EQ(playing->GetControllerConstant(), loaded->GetControllerConstant());
    EXPECT_EQ(playing, ResolveUnderlyingController(loaded));
    EXPECT_EQ(playing, ResolveUnderlyingController(playing));
    EXPECT_EQ(nullptr, ResolveUnderlyingController(empty));
    EXPECT_EQ(nullptr, ResolveUnderlyingController(nullptr));
}

// Writes an override controller in the plain form with the given controller id, so that stored data
// can name another override controller.
dynamic_array<uint8_t> PlainFormNaming(const char* name, int32_t controllerID)
{
    dynamic_array<uint8_t> bytes(kMemTest);
    const uint32_t length = uint32_t(strlen(name));
    auto put32 = [&bytes](uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(value >> (8 * i)));
    };
    put32(length);
    for (uint32_t i = 0; i < length; ++i)
        bytes.push_back(uint8_t(name[i]));
    while (bytes.size() % 4 != 0)
        bytes.push_back(0);
    put32(uint32_t(controllerID));
    put32(0);
    put32(0);
    put32(0);
    return bytes;
}

TEST_F(OverrideControllerTest, AStoredCycleResolvesToNullAndAnswersAsWithoutAController)
{
    AnimatorOverrideController* first = NewOverride("First");
    AnimatorOverrideController* second = NewOverride("Second");
    const dynamic_array<uint8_t> toSecond = PlainFormNaming("First", second->GetInstanceID());
    const dynamic_array<uint8_t> toFirst = PlainFormNaming("Second", first->GetInstanceID());
    ASSERT_EQ(toSecond.size(), ReadInByteOrder(*first, false, toSecond, kMemTest));
    ASSERT_EQ(toFirst.size(), ReadInByteOrder(*second, false, toFirst, kMemTest));
    AddUser(*first, "f");
    AddUser(*second, "s");
    first->AfterLoad(0);
    second->AfterLoad(0);
    Heard();

    EXPECT_EQ(nullptr, ResolveUnderlyingController(first));
    EXPECT_EQ(nullptr, ResolveUnderlyingController(second));
    EXPECT_EQ(nullptr, first->GetControllerConstant());
    EXPECT_EQ("", first->PathForHash(1));
    EXPECT_FALSE(second->UsesMultiThreadedStateMachine());
    EXPECT_TRUE(first->GetClipReferences().empty());
    EXPECT_TRUE(first->GetBehaviourReferences().empty());
    EXPECT_EQ(nullptr, first->GetAnimationSet());
    // The notice goes round the cycle once.
    first->SetDirty();
    EXPECT_EQ((std::vector<std::string>{"s", "f"}), Heard());
}

class StoredBytes
{
public:
    explicit StoredBytes(bool bigEndian) : m_BigEndian(bigEndian) {}
    void Put(uint64_t value, int width)
    {
        for (int i = 0; i < width; ++i)
            bytes.push_back(uint8_t(value >> (8 * (m_BigEndian ? width - 1 - i : i))));
    }
    // A reference in the form the transfer's flag picks.
    void PutReference(int32_t id, bool fileForm)
    {
        if (!fileForm)
        {
            Put(uint32_t(id), 4);
            Put(0, 8);
            return;
        }
        SpreadFileReferenceTranslator translator;
        const FileReference reference = id == 0 ? FileReference{0, 0} : translator.InstanceIDToFileReference(id);
        Put(uint32_t(reference.fileID), 4);
        Put(uint64_t(reference.localID), 8);
    }
    std::vector<uint8_t> bytes;

private:
    bool m_BigEndian;
};

TEST_F(OverrideControllerTest, StoredFormOfTwoPairsInBothReferenceFormsAndByteOrders)
{
    AnimatorOverrideController* source = NewOverride("Ovr");
    source->SetController(m_Controller->GetInstanceID());
    source->GetClips().push_back(AnimationClipOverride{m_A->GetInstanceID(), m_X->GetInstanceID()});
    source->GetClips().push_back(AnimationClipOverride{m_B->GetInstanceID(), 0});
    SpreadFileReferenceTranslator translator;
    SetFileReferenceTranslator(&translator);
    for (const bool fileForm : {false, true})
    {
        for (const bool swapped : {false, true})
        {
            SCOPED_TRACE(testing::Message() << (fileForm ? "file references" : "instance ids")
                                            << (swapped ? ", swapped" : ""));
            StoredBytes expected(swapped);
            expected.Put(3, 4);
            for (char c : {'O', 'v', 'r', '\0'})
                expected.bytes.push_back(uint8_t(c));
            expected.PutReference(m_Controller->GetInstanceID(), fileForm);
            expected.Put(2, 4);
            expected.PutReference(m_A->GetInstanceID(), fileForm);
            expected.PutReference(m_X->GetInstanceID(), fileForm);
            expected.PutReference(m_B->GetInstanceID(), fileForm);
            expected.PutReference(0, fileForm);

            const uint32_t flags = fileForm ? uint32_t(kTransferFlagFileReferences) : 0u;
            dynamic_array<uint8_t> written(kMemTest);
            {
                MemoryCacheWriter cache(written);
                if (swapped)
                {
                    StreamedBinaryWriterSwapped writer(flags);
                    writer.GetCachedWriter().InitWrite(cache);
                    source->Transfer(writer);
                    ASSERT_TRUE(writer.GetCachedWriter().CompleteWriting());
                }
                else
                {
                    StreamedBinaryWriter writer(flags);
                    writer.GetCachedWriter().InitWrite(cache);
                    source->SerializeWrite(writer);
                    ASSERT_TRUE(writer.GetCachedWriter().CompleteWriting());
                }
            }
            EXPECT_EQ(expected.bytes, std::vector<uint8_t>(written.begin(), written.end()));

            AnimatorOverrideController* read = NewOverride("");
            read->GetClips().push_back(AnimationClipOverride{7, 7});
            MemoryCacheReader cache(written);
            if (swapped)
            {
                StreamedBinaryReaderSwapped reader(flags, kMemTest);
                reader.GetCachedReader().InitRead(cache, 0, uint32_t(written.size()));
                read->SerializeReadSwapped(reader);
                EXPECT_EQ(written.size(), reader.GetCachedReader().End());
            }
            else
            {
                StreamedBinaryReader reader(flags, kMemTest);
                reader.GetCachedReader().InitRead(cache, 0, uint32_t(written.size()));
                read->SerializeRead(reader);
                EXPECT_EQ(written.size(), reader.GetCachedReader().End());
            }
            EXPECT_STREQ("Ovr", read->GetName());
            EXPECT_EQ(m_Controller->GetInstanceID(), read->GetController());
            ASSERT_EQ(2u, read->GetClips().size());
            EXPECT_EQ(m_X->GetInstanceID(), read->GetClips()[0].m_OverrideClip);
            EXPECT_EQ(m_B->GetInstanceID(), read->GetClips()[1].m_OriginalClip);
            EXPECT_EQ(0, read->GetClips()[1].m_OverrideClip);
        }
    }
    SetFileReferenceTranslator(nullptr);
}

TEST_F(OverrideControllerTest, TypeTreeFlagsOnlyTheReferenceChildrenAndTheCheckedReadKeepsWhatTheTreeLacks)
{
    AnimatorOverrideController* source = NewOverride("Ovr");
    source->SetController(m_Controller->GetInstanceID());
    source->GetClips().push_back(AnimationClipOverride{m_A->GetInstanceID(), m_X->GetInstanceID()});
    source->GetClips().push_back(AnimationClipOverride{m_B->GetInstanceID(), 0});
    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(*source, tree, 0);
    EXPECT_STREQ("AnimatorOverrideController", tree.Root().Type());
    struct Node
    {
        const char* path;
        const char* type;
        int32_t byteSize;
        uint32_t metaFlags;
    };
    const Node nodes[] = {
        {"m_Controller", "PPtr<RuntimeAnimatorController>", 12, 0},
        {"m_Controller.m_FileID", "int", 4, 1},
        {"m_Controller.m_PathID", "SInt64", 8, 1},
        {"m_Clips", "vector", -1, 0},
        {"m_Clips.Array", "Array", -1, 0},
        {"m_Clips.Array.size", "int", 4, 0},
        {"m_Clips.Array.data", "AnimationClipOverride", 24, 0},
        {"m_Clips.Array.data.m_OriginalClip", "PPtr<AnimationClip>", 12, 0},
        {"m_Clips.Array.data.m_OriginalClip.m_FileID", "int", 4, 1},
        {"m_Clips.Array.data.m_OriginalClip.m_PathID", "SInt64", 8, 1},
        {"m_Clips.Array.data.m_OverrideClip", "PPtr<AnimationClip>", 12, 0},
        {"m_Clips.Array.data.m_OverrideClip.m_FileID", "int", 4, 1},
        {"m_Clips.Array.data.m_OverrideClip.m_PathID", "SInt64", 8, 1},
    };
    for (const Node& node : nodes)
    {
        SCOPED_TRACE(node.path);
        const TypeTreeIterator found = tree.Root().FindChildByPath(node.path);
        ASSERT_FALSE(found.IsNull());
        EXPECT_STREQ(node.type, found.Type());
        EXPECT_EQ(node.byteSize, found.GetNode().m_ByteSize);
        EXPECT_EQ(node.metaFlags, found.GetNode().m_MetaFlag);
    }

    dynamic_array<uint8_t> bytes(kMemTest);
    ASSERT_TRUE(WriteInByteOrder(*source, false, bytes));
    for (const bool withClips : {true, false})
    {
        SCOPED_TRACE(withClips ? "full tree" : "tree without m_Clips");
        TypeTree stored = tree;
        if (!withClips)
            stored.SetName(stored.Root().FindChildByPath("m_Clips").GetPosition(), "m_Unknown");
        AnimatorOverrideController* read = NewOverride("");
        read->GetClips().push_back(AnimationClipOverride{m_Y->GetInstanceID(), m_Y->GetInstanceID()});
        MemoryCacheReader cache(bytes);
        ASSERT_TRUE(SafeReadObject(*read, stored.Root(), cache, 0, uint32_t(bytes.size()), 0));
        EXPECT_EQ(m_Controller->GetInstanceID(), read->GetController());
        if (withClips)
        {
            ASSERT_EQ(2u, read->GetClips().size());
            EXPECT_EQ(m_A->GetInstanceID(), read->GetClips()[0].m_OriginalClip);
            EXPECT_EQ(0, read->GetClips()[1].m_OverrideClip);
        }
        else
        {
            ASSERT_EQ(1u, read->GetClips().size());
            EXPECT_EQ(m_Y->GetInstanceID(), read->GetClips()[0].m_OriginalClip);
        }
    }
}

TEST_F(OverrideControllerTest, AStoredPairCountBeyondTheBytesLeftSizesNothing)
{
    dynamic_array<uint8_t> bytes = PlainFormNaming("Big", 0);
    // Two pairs claimed, 30 bytes left: more than one byte a pair, fewer than 24.
    bytes[bytes.size() - 4] = 2;
    for (int i = 0; i < 30; ++i)
        bytes.push_back(0);
    AnimatorOverrideController* read = NewOverride("");
    ReadInByteOrder(*read, false, bytes, kMemTest);
    EXPECT_TRUE(read->GetClips().empty());
    EXPECT_EQ(0u, read->GetClips().capacity());
}
} // namespace
