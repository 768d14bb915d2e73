// The controller assets: the abstract class 93 and the AnimatorController (91) with its stored form
// in both byte orders and through the checked reader, the constant's reserve and check on load, the
// behaviour table, the name table, the clip links with their messages, clearing, and the constant
// built around one motion.
#include "Runtime/Animation/Animator/Controllers/AnimatorController.h"

#include "Runtime/Animation/Animator/Controllers/SingleMotionConstant.h"
#include "Runtime/Animation/Animator/Controllers/Testing/ControllerTestClasses.h"
#include "Runtime/Animation/Runtime/Controller/ControllerConstant.h"
#include "Runtime/Animation/Runtime/Controller/ControllerMemory.h"
#include "Runtime/Animation/Runtime/Controller/ControllerValidation.h"
#include "Runtime/Animation/Runtime/Controller/Testing/StoredFormController.h"
#include "Runtime/Animation/Testing/AnimationClipTestSupport.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/Testing/SafeReadObject.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/Persistent/ObjectMemorySerialization.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/Testing/ByteOrderRoundTrip.h"
#include "Runtime/Serialize/Testing/RecordingRuntimeAllocator.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace
{
class AnimatorControllerTest : public AnimationClipTestSupport::ClipTest
{
protected:
    void SetUp() override
    {
        ClipTest::SetUp();
    }
    void TearDown() override
    {
        for (AnimatorController* controller : m_Controllers)
            DestroyObjectNow(controller);
        ClipTest::TearDown();
    }
    AnimatorController* NewController()
    {
        AnimatorController* controller = static_cast<AnimatorController*>(
            Object::CreateByFactory(&g_AnimatorControllerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        m_Controllers.push_back(controller);
        return controller;
    }
    // The twelve-state controller with names, three clip ids and two behaviours, as a stored file
    // would hold it.
    AnimatorController* NewSampleController()
    {
        AnimatorController* controller = NewController();
        controller->SetName("Locomotion");
        controller->SetControllerConstant(StoredFormController::Build(m_Build), 4096);
        HashAndStoreName(controller->GetTableOfStrings(), "Base Layer");
        HashAndStoreName(controller->GetTableOfStrings(), "Base Layer.Idle");
        HashAndStoreName(controller->GetTableOfStrings(), "Speed");
        dynamic_array<int32_t>& clips = controller->GetAnimationClips();
        for (int32_t id = 0; id < int32_t(StoredFormController::kClipCount); ++id)
            clips.push_back(id == 3 ? 0 : 1000 + id);
        controller->GetStateMachineBehaviours().push_back(2001);
        controller->GetStateMachineBehaviours().push_back(2002);
        StateMachineBehaviourVectorDescription& description = controller->GetStateMachineBehaviourVectorDescription();
        description.m_StateMachineBehaviourIndices.push_back(1);
        description.m_StateMachineBehaviourIndices.push_back(0);
        description.m_StateMachineBehaviourIndices.push_back(1);
        description.m_StateMachineBehaviourRanges[StateKey{5005, 0}] = StateRange{0, 2};
        description.m_StateMachineBehaviourRanges[StateKey{5001, -1}] = StateRange{2, 1};
        return controller;
    }
    static dynamic_array<uint8_t> Write(AnimatorController& controller, bool swapped = false)
    {
        dynamic_array<uint8_t> bytes(kMemTest);
        EXPECT_TRUE(WriteInByteOrder(controller, swapped, bytes));
        return bytes;
    }
    static void ExpectSameBytes(const dynamic_array<uint8_t>& expected, const dynamic_array<uint8_t>& actual)
    {
        ASSERT_EQ(expected.size(), actual.size());
        EXPECT_EQ(0, memcmp(expected.data(), actual.data(), expected.size()));
    }
    // Where the constant starts in the native stream: after the name "Locomotion" (count, 10 bytes
    // and padding) and m_ControllerSize.
    static constexpr size_t kConstantAt = 4 + 12 + 4;

    RecordingRuntimeAllocator m_BuildAllocator;
    ControllerConstantBuilder m_Build{m_BuildAllocator};
    std::vector<AnimatorController*> m_Controllers;
};

TEST_F(AnimatorControllerTest, ConstructionLeavesItEmptyUnderTheAbstractController)
{
    AnimatorController* controller = NewController();
    EXPECT_EQ(91, controller->GetClassRecord()->classID);
    EXPECT_STREQ("AnimatorController", controller->GetClassRecord()->className);
    EXPECT_EQ(93, g_RuntimeAnimatorControllerClassRecord.classID);
    EXPECT_TRUE(g_RuntimeAnimatorControllerClassRecord.isAbstract);
    EXPECT_TRUE(controller->IsDerivedFrom(g_RuntimeAnimatorControllerClassRecord));
    EXPECT_EQ(nullptr, controller->GetControllerConstant());
    EXPECT_EQ(nullptr, controller->GetAnimationSet());
    EXPECT_TRUE(controller->GetClipReferences().empty());
    EXPECT_TRUE(controller->UsesMultiThreadedStateMachine());
    EXPECT_EQ(nullptr, controller->GetClipOverrides());
    EXPECT_EQ(4096u, controller->GetAllocator().GetMinimumBlockSize());
    EXPECT_EQ("", controller->PathForHash(0x1234));
    // No constant: after-load builds neither links nor a set.
    controller->AfterLoad(0);
    EXPECT_EQ(nullptr, controller->GetAnimationSet());
    EXPECT_TRUE(controller->GetClipDependencies().backLinks.empty());
}

TEST_F(AnimatorControllerTest, StoredFormRoundTripsInBothByteOrdersAndThroughTheCheckedReader)
{
    AnimatorController* source = NewSampleController();
    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(*source, tree, 0);
    EXPECT_STREQ("AnimatorController", tree.Root().Type());
    EXPECT_EQ(5, tree.Root().GetNode().m_Version);
    EXPECT_STREQ("ControllerConstant", tree.Root().FindChildByPath("m_Controller").Type());
    EXPECT_STREQ("map", tree.Root().FindChildByPath("m_TOS").Type());
    EXPECT_STREQ("StateKey", tree.Root()
                                 .FindChildByPath("m_StateMachineBehaviourVectorDescription.m_StateMachineBehaviourRanges.Array.data.first")
                                 .Type());
    EXPECT_EQ(8, tree.Root().FindChildByPath("m_AnimationClips.Array.data.m_PathID").GetNode().m_ByteSize);
    EXPECT_NE(0u, tree.Root().FindChildByPath("m_MultiThreadedStateMachine").GetNode().m_MetaFlag & kMetaFlagHidden);

    const dynamic_array<uint8_t> expected = Write(*source);
    for (int kind = 0; kind < 4; ++kind)
    {
        const bool swapped = kind % 2 == 1;
        SCOPED_TRACE(testing::Message() << (kind < 2 ? "streamed" : "checked") << (swapped ? ", swapped" : ""));
        const dynamic_array<uint8_t> bytes = Write(*source, swapped);
        AnimatorController* read = NewController();
        if (kind < 2)
            EXPECT_EQ(bytes.size(), ReadInByteOrder(*read, swapped, bytes, kMemTest));
        else
        {
            MemoryCacheReader cache(bytes);
            ASSERT_TRUE(SafeReadObject(*read, tree.Root(), cache, 0, static_cast<uint32_t>(bytes.size()),
                                       swapped ? uint32_t(kTransferFlagSwapEndian) : 0u));
        }
        ASSERT_NE(nullptr, read->GetControllerConstant());
        EXPECT_EQ(2u, read->GetControllerConstant()->m_LayerCount);
        EXPECT_EQ("Base Layer.Idle", read->PathForHash(Crc32Finish(Crc32Update(Crc32Init(), "Base Layer.Idle", 15))));
        EXPECT_EQ("", read->PathForHash(77));
        ASSERT_EQ(size_t(StoredFormController::kClipCount), read->GetClipReferences().size());
        EXPECT_EQ(0, read->GetClipReferences()[3]);
        EXPECT_EQ(1004, read->GetClipReferences()[4]);
        const StateRange range = read->GetBehaviourDescription().FindRange(5005, 0);
        EXPECT_EQ(0u, range.m_StartIndex);
        EXPECT_EQ(2u, range.m_Count);
        // The constant lies in the controller's own first block, reserved before the read.
        const ClipBlockAllocator::Block* first = read->GetAllocator().GetFirstBlock();
        ASSERT_NE(nullptr, first);
        const uint8_t* root = reinterpret_cast<const uint8_t*>(read->GetControllerConstant());
        EXPECT_TRUE(root >= first->usableStart && root < first->usableStart + first->usableSize);
        ExpectSameBytes(expected, Write(*read));
    }
}

TEST_F(AnimatorControllerTest, ALoadWithoutAConstantAndAHugeStoredSizeStillYieldsOne)
{
    AnimatorController* empty = NewController();
    const dynamic_array<uint8_t> bytes = Write(*empty);
    // The name (an empty string), the size, then the empty constant: two counts, the empty value
    // table and six empty value arrays.
    ASSERT_GE(bytes.size(), 4u + 4u + 36u);
    for (size_t i = 8; i < 8 + 36; ++i)
        EXPECT_EQ(0, bytes[i]) << i;
    ASSERT_NE(nullptr, empty->GetControllerConstant());

    for (uint32_t size : {0u, 0xFFFFFFFFu})
    {
        dynamic_array<uint8_t> stored(bytes.begin(), bytes.end(), kMemTest);
        memcpy(stored.data() + 4, &size, 4);
        AnimatorController* read = NewController();
        EXPECT_EQ(stored.size(), ReadInByteOrder(*read, false, stored, kMemTest));
        ASSERT_NE(nullptr, read->GetControllerConstant()) << size;
        EXPECT_EQ(0u, read->GetControllerConstant()->m_LayerCount);
        EXPECT_EQ(size, read->GetControllerSize());
        // The reserve is held to what the stream could still hold.
        ASSERT_NE(nullptr, read->GetAllocator().GetFirstBlock());
        EXPECT_LE(read->GetAllocator().GetFirstBlock()->usableSize, size_t(4096));
    }
}

TEST_F(AnimatorControllerTest, AConstantOrBehaviourTableThatFailsItsCheckIsNotUsed)
{
    struct Case
    {
        const char* what;
        void (*damage)(AnimatorController&);
        const char* fault;
    };
    const Case cases[] = {
        {"destination 30009 with one selector",
         [](AnimatorController& c) {
             const ControllerConstant& constant = *c.GetControllerConstant();
             StateConstant& s = *GetLinkedRecord(GetLinkedRecord(constant.m_StateMachineArray, 0)->m_StateConstantArray, 0);
             GetLinkedRecord(s.m_TransitionConstantArray, 1)->m_DestinationState = 30009;
         },
         "destination"},
        {"a leaf past the clips", [](AnimatorController& c) { c.GetAnimationClips().resize(2); }, "clip"},
        {"a range past the indices",
         [](AnimatorController& c) {
             c.GetStateMachineBehaviourVectorDescription().m_StateMachineBehaviourRanges[StateKey{9, 0}] = StateRange{2, 2};
         },
         "behaviour range"},
        {"an index past the behaviours",
         [](AnimatorController& c) { c.GetStateMachineBehaviourVectorDescription().m_StateMachineBehaviourIndices.push_back(2); },
         "behaviour index"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        AnimatorController* source = NewSampleController();
        c.damage(*source);
        const dynamic_array<uint8_t> bytes = Write(*source);
        AnimatorController* read = NewController();
        LogCapture log;
        EXPECT_EQ(bytes.size(), ReadInByteOrder(*read, false, bytes, kMemTest));
        EXPECT_EQ(nullptr, read->GetControllerConstant());
        EXPECT_TRUE(read->GetBehaviourDescription().m_StateMachineBehaviourRanges.empty());
        const std::vector<CapturedLogEntry> entries = log.Entries();
        ASSERT_EQ(1u, entries.size());
        const std::string& message = entries[0].message;
        EXPECT_EQ(0u, message.find("AnimatorController 'Locomotion' is not valid and holds no data: ")) << message;
        EXPECT_NE(std::string::npos, message.find(c.fault)) << message;
        EXPECT_EQ(uint32_t(kLogModeWarning), entries[0].mode & uint32_t(kLogModeWarning));
    }
}

bool DropConsoleLine(int, const char*, va_list)
{
    return false;
}

// Every cut of the sample's stream and every word of it made a huge or negative count, through the
// four read kinds: each reads as a controller whose constant, kept or not, its players can use (the
// memory and workspace made from it) and whose behaviour table stays inside its lists.
TEST_F(AnimatorControllerTest, DamagedStreamsReadAsCorruptedFilesAndKeepNothingUnsafe)
{
    AnimatorController* source = NewSampleController();
    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(*source, tree, 0);
    const dynamic_array<uint8_t> full = Write(*source);
    std::vector<std::vector<uint8_t>> variants;
    for (size_t cut = 1; cut < full.size(); cut += 37)
        variants.emplace_back(full.begin(), full.end() - cut);
    for (size_t offset = 0; offset + 4 <= full.size(); offset += 4)
    {
        for (int32_t count : {int32_t(0x7FFFFFF0), int32_t(-5)})
        {
            variants.emplace_back(full.begin(), full.end());
            memcpy(variants.back().data() + offset, &count, sizeof(count));
        }
    }
    const ConsolePrintfOverride previous = GetConsolePrintfOverride();
    SetConsolePrintfOverride(&DropConsoleLine);
    size_t kept = 0;
    for (const std::vector<uint8_t>& variant : variants)
    {
        for (int kind = 0; kind < 3; ++kind)
        {
            dynamic_array<uint8_t> bytes(variant.begin(), variant.end(), kMemTest);
            AnimatorController* read = static_cast<AnimatorController*>(
                Object::CreateByFactory(&g_AnimatorControllerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
            if (kind < 2)
                ReadInByteOrder(*read, kind == 1, bytes, kMemTest);
            else
            {
                MemoryCacheReader cache(bytes);
                (void)SafeReadObject(*read, tree.Root(), cache, 0, static_cast<uint32_t>(bytes.size()), 0);
            }
            const StateMachineBehaviourVectorDescription& description = read->GetBehaviourDescription();
            for (const auto& entry : description.m_StateMachineBehaviourRanges)
                EXPECT_LE(uint64_t(entry.second.m_StartIndex) + entry.second.m_Count, description.m_StateMachineBehaviourIndices.size());
            if (const ControllerConstant* constant = read->GetControllerConstant())
            {
                ++kept;
                EXPECT_EQ(nullptr, ValidateControllerConstant(*constant, uint32_t(read->GetClipReferences().size())));
                LabelRuntimeAllocator allocator(kMemTempAlloc);
                ControllerEvalMemory* memory = CreateControllerEvalMemory(*constant, allocator);
                ControllerEvalWorkspace* workspace = CreateControllerEvalWorkspace(*constant, allocator);
                DestroyControllerEvalWorkspace(workspace, allocator);
                DestroyControllerEvalMemory(memory, allocator);
            }
            DestroyObjectNow(read);
        }
    }
    SetConsolePrintfOverride(previous);
    // Damage in the names, references or padding leaves a usable constant.
    EXPECT_GT(kept, 0u);
}

TEST_F(AnimatorControllerTest, BehaviourRangesAreFoundByStateThenLayer)
{
    AnimatorController* source = NewController();
    source->GetStateMachineBehaviours().assign(4, 0);
    StateMachineBehaviourVectorDescription& description = source->GetStateMachineBehaviourVectorDescription();
    description.m_StateMachineBehaviourIndices.assign(4, 0);
    // Stored out of order: the table reads back sorted.
    description.m_StateMachineBehaviourRanges[StateKey{8, 0}] = StateRange{3, 1};
    description.m_StateMachineBehaviourRanges[StateKey{7, -1}] = StateRange{0, 1};
    description.m_StateMachineBehaviourRanges[StateKey{7, 0}] = StateRange{1, 2};
    description.m_StateMachineBehaviourRanges[StateKey{0xFFFFFFF0u, 0}] = StateRange{0, 4};
    AnimatorController* read = NewController();
    const dynamic_array<uint8_t> bytes = Write(*source);
    EXPECT_EQ(bytes.size(), ReadInByteOrder(*read, false, bytes, kMemTest));
    struct Lookup
    {
        uint32_t state;
        int32_t layer;
        uint32_t start;
        uint32_t count;
    };
    const Lookup lookups[] = {{7, 0, 1, 2}, {7, -1, 0, 1}, {7, 1, 0, 0}, {8, 0, 3, 1}, {0xFFFFFFF0u, 0, 0, 4}, {6, 0, 0, 0}};
    for (const Lookup& l : lookups)
    {
        const StateRange range = read->GetBehaviourDescription().FindRange(l.state, l.layer);
        EXPECT_EQ(l.start, range.m_StartIndex) << l.state << " " << l.layer;
        EXPECT_EQ(l.count, range.m_Count) << l.state << " " << l.layer;
    }
    std::vector<std::pair<uint32_t, int32_t>> order;
    for (const auto& entry : read->GetBehaviourDescription().m_StateMachineBehaviourRanges)
        order.emplace_back(entry.first.m_StateID, entry.first.m_LayerIndex);
    EXPECT_EQ((std::vector<std::pair<uint32_t, int32_t>>{{7, -1}, {7, 0}, {8, 0}, {0xFFFFFFF0u, 0}}), order);
    // Three stored entries read into a controller that held five leave three.
    AnimatorController* fuller = NewController();
    fuller->GetStateMachineBehaviourVectorDescription().m_StateMachineBehaviourRanges[StateKey{1, 0}] = StateRange{};
    fuller->GetStateMachineBehaviourVectorDescription().m_StateMachineBehaviourRanges[StateKey{2, 0}] = StateRange{};
    EXPECT_EQ(bytes.size(), ReadInByteOrder(*fuller, false, bytes, kMemTest));
    EXPECT_EQ(4u, fuller->GetBehaviourDescription().m_StateMachineBehaviourRanges.size());
}

// Answers every id but 0 with the next one, and notes what it was asked.
struct NextIDFunctor : RemapFunctor
{
    std::vector<int32_t> seen;
    int32_t GenerateInstanceID(int32_t instanceID, uint32_t) override
    {
        seen.push_back(instanceID);
        return instanceID == 0 ? 0 : instanceID + 1;
    }
};

TEST_F(AnimatorControllerTest, RemappingVisitsClipsThenBehavioursAndWritesBackOnlyWhenAsked)
{
    AnimatorController* controller = NewSampleController();
    const std::vector<int32_t> before(controller->GetClipReferences().begin(), controller->GetClipReferences().end());
    for (bool writeBack : {false, true})
    {
        NextIDFunctor functor;
        PPtrRemapper remapper(0, writeBack);
        remapper.SetGenerateIDFunctor(&functor);
        controller->SerializeRemap(remapper);
        ASSERT_EQ(size_t(StoredFormController::kClipCount + 2), functor.seen.size());
        EXPECT_EQ(before[0], functor.seen[0]);
        EXPECT_EQ(2001, functor.seen[StoredFormController::kClipCount]);
        if (!writeBack)
        {
            EXPECT_EQ(before[0], controller->GetClipReferences()[0]);
            EXPECT_EQ(2001, controller->GetBehaviourReferences()[0]);
        }
    }
    EXPECT_EQ(before[0] + 1, controller->GetClipReferences()[0]);
    EXPECT_EQ(0, controller->GetClipReferences()[3]);
    EXPECT_EQ(2002, controller->GetBehaviourReferences()[0]);
}

// Probe components standing in for Animators, linked to a controller, recording what they hear.
class ControllerNoticeTest : public AnimatorControllerTest
{
protected:
    void SetUp() override
    {
        AnimatorControllerTest::SetUp();
        using namespace GameObjectTestFixtures;
        GameObject::InitializeClass();
        MessageTable& table = GetMessageTable();
        table.Initialize(GetTypeRegistry(), &g_ObjectClassRecord);
        AnimatorController::InitializeClass();
        table.RegisterCallback(g_MeshFilterClassRecord, kOnDidModifyAnimatorController, &RecordMessage, nullptr);
        table.ResolveHandlers();
        m_Controller = NewController();
        for (int i = 0; i < 3; ++i)
        {
            m_Probes[i] = NewRegisteredObject<MeshFilterProbe>();
            m_Probes[i]->tag = std::string(1, char('a' + i));
            m_Targets[i] = new TrackedComponentTarget(m_Probes[i], false);
            m_Controller->LinkUserList(*m_Targets[i]);
        }
        ReceivedMessages().clear();
    }
    void TearDown() override
    {
        for (int i = 0; i < 3; ++i)
        {
            UnlinkMotionUser(*m_Targets[i]);
            m_Probes[i]->onMessage = nullptr;
        }
        AnimatorControllerTest::TearDown();
        for (int i = 0; i < 3; ++i)
        {
            delete m_Targets[i];
            m_Probes[i]->tag.clear();
            DestroyObjectNow(m_Probes[i]);
        }
        GetMessageTable().Cleanup();
        GameObject::CleanupClass();
        GameObjectTestFixtures::ReceivedMessages().clear();
    }
    static std::vector<std::string> Heard()
    {
        std::vector<std::string> tags;
        for (GameObjectTestFixtures::ProbeComponent* receiver :
             GameObjectTestFixtures::ReceiversOf(kOnDidModifyAnimatorController))
            tags.push_back(receiver->tag);
        return tags;
    }
    AnimatorController* m_Controller = nullptr;
    GameObjectTestFixtures::MeshFilterProbe* m_Probes[3] = {};
    TrackedComponentTarget* m_Targets[3] = {};
};

TEST_F(ControllerNoticeTest, AUserThatUnlinksWhileNotifiedLeavesTheOthersToHearItOnce)
{
    TrackedComponentTarget* middle = m_Targets[1];
    m_Probes[1]->onMessage = [middle](GameObjectTestFixtures::ProbeComponent&) { UnlinkMotionUser(*middle); };
    m_Controller->NotifyControllerModified();
    EXPECT_EQ((std::vector<std::string>{"c", "b", "a"}), Heard());
    EXPECT_EQ(2u, m_Controller->GetUserList().size());
    GameObjectTestFixtures::ReceivedMessages().clear();
    m_Controller->NotifyControllerModified();
    EXPECT_EQ((std::vector<std::string>{"c", "a"}), Heard());
}

TEST_F(ControllerNoticeTest, ClipLinksFollowTheClipListAndCarryTheClipsNoticesToTheUsers)
{
    AnimationClip* clipA = AnimationClipTestSupport::NewClip();
    AnimationClip* clipB = AnimationClipTestSupport::NewClip();
    dynamic_array<int32_t>& clips = m_Controller->GetAnimationClips();
    // A clip twice, no clip, and an id nothing resolves to.
    clips.push_back(clipA->GetInstanceID());
    clips.push_back(0);
    clips.push_back(clipA->GetInstanceID());
    clips.push_back(0x7FFFFF00);
    for (int pass = 0; pass < 2; ++pass)
    {
        m_Controller->RegisterClipDependencies();
        EXPECT_EQ(2u, m_Controller->GetClipDependencies().backLinks.size()) << pass;
        EXPECT_EQ(2u, clipA->GetUserList().size()) << pass;
    }
    clips[2] = clipB->GetInstanceID();
    m_Controller->RegisterClipDependencies();
    EXPECT_EQ(1u, clipA->GetUserList().size());
    EXPECT_EQ(1u, clipB->GetUserList().size());

    clipB->NotifyUsers(kOnDidModifyMotion);
    EXPECT_EQ((std::vector<std::string>{"c", "b", "a"}), Heard());
    GameObjectTestFixtures::ReceivedMessages().clear();
    AnimationClipTestSupport::DestroyClip(clipA);
    EXPECT_EQ((std::vector<std::string>{"c", "b", "a"}), Heard());
    EXPECT_EQ(1u, m_Controller->GetClipDependencies().backLinks.size());
}

TEST_F(ControllerNoticeTest, DestructionClearsTheControllerTellsTheUsersAndLeavesNoLink)
{
    AnimationClip* clip = AnimationClipTestSupport::NewClip();
    m_Controller->GetAnimationClips().push_back(clip->GetInstanceID());
    m_Controller->RegisterClipDependencies();
    m_Controller->GetTableOfStrings()[5] = LabelledString("x", 1);
    m_Controller->PrepareForDestruction();
    EXPECT_EQ((std::vector<std::string>{"c", "b", "a"}), Heard());
    EXPECT_EQ(0u, m_Controller->GetUserList().size());
    EXPECT_EQ(0u, clip->GetUserList().size());
    EXPECT_TRUE(m_Controller->GetClipReferences().empty());
    EXPECT_TRUE(m_Controller->GetTableOfStrings().empty());
    EXPECT_TRUE(m_Controller->UsesMultiThreadedStateMachine());
    for (TrackedComponentTarget* target : m_Targets)
        EXPECT_TRUE(target->backLinks.empty());
}

TEST(SingleMotionConstant, OneLoopingStateOfClipZeroOverTheSourceParameters)
{
    RecordingRuntimeAllocator allocator;
    ControllerConstantBuilder build(allocator);
    ValueArrayConstant* values = build.Values({{11, kFloatType}, {12, kBoolType}, {13, kFloatType}, {14, kFloatType},
                                               {15, kBoolType}, {16, kFloatType}, {17, kFloatType}, {18, kBoolType}});
    ValueArray* defaults = build.Defaults(*values);
    for (uint32_t f = 0; f < 5; ++f)
        defaults->m_FloatValues[f] = 0.5f + float(f);
    defaults->m_BoolValues[2] = 1;
    ControllerConstant* source = build.Controller({}, {}, values, defaults);

    struct Case
    {
        const char* name;
        uint32_t hash;
    };
    // CRC-32 of no bytes, and of "Rise".
    const Case cases[] = {{"", 0u}, {"Rise", Crc32Finish(Crc32Update(Crc32Init(), "Rise", 4))}};
    BuildCrcTable();
    for (const Case& c : cases)
    {
        AnimationClip* clip = AnimationClipTestSupport::NewClip();
        clip->SetName(c.name);
        const size_t liveBefore = allocator.LiveBlocks();
        ControllerConstant* constant = BuildSingleMotionConstant(*clip, *source, allocator);
        ASSERT_NE(nullptr, constant);
        EXPECT_EQ(nullptr, ValidateControllerConstant(*constant, 1));
        ASSERT_EQ(1u, constant->m_LayerCount);
        const LayerConstant& layer = *GetLinkedRecord(constant->m_LayerArray, 0);
        EXPECT_EQ(0xFFFFFFFFu, layer.m_BodyMask.word0);
        EXPECT_EQ(0xFFFFFFFFu, layer.m_BodyMask.word1);
        EXPECT_EQ(3u, layer.m_BodyMask.word2);
        EXPECT_TRUE(layer.m_SkeletonMask.IsNull());
        EXPECT_TRUE(layer.m_IKPass);
        const StateMachineConstant& machine = *GetLinkedRecord(constant->m_StateMachineArray, 0);
        EXPECT_EQ(1u, machine.m_MotionSetCount);
        ASSERT_EQ(1u, machine.m_StateConstantCount);
        const StateConstant& state = *GetLinkedRecord(machine.m_StateConstantArray, 0);
        EXPECT_EQ(c.hash, state.m_NameID);
        EXPECT_EQ(c.hash, state.m_PathID);
        EXPECT_EQ(c.hash, state.m_FullPathID);
        EXPECT_TRUE(state.m_Loop);
        EXPECT_EQ(0u, state.m_TransitionConstantCount);
        const BlendTreeConstant* tree = GetStateBlendTree(state, 0);
        ASSERT_NE(nullptr, tree);
        ASSERT_EQ(1u, tree->m_NodeCount);
        EXPECT_EQ(0u, GetLinkedRecord(tree->m_NodeArray, 0)->m_ClipID);
        EXPECT_EQ(1.0f, GetLinkedRecord(tree->m_NodeArray, 0)->m_Duration);
        // The same parameters in the same order, with their defaults.
        ASSERT_EQ(8u, constant->m_Values->m_Count);
        for (uint32_t i = 0; i < 8; ++i)
            EXPECT_EQ(values->m_ValueArray[i].m_ID, constant->m_Values->m_ValueArray[i].m_ID);
        ASSERT_EQ(5u, constant->m_DefaultValues->m_FloatCount);
        ASSERT_EQ(3u, constant->m_DefaultValues->m_BoolCount);
        EXPECT_EQ(4.5f, constant->m_DefaultValues->m_FloatValues[4]);
        EXPECT_EQ(1, constant->m_DefaultValues->m_BoolValues[2]);

        DestroySingleMotionConstant(constant, allocator);
        EXPECT_EQ(liveBefore, allocator.LiveBlocks()) << c.name;
        AnimationClipTestSupport::DestroyClip(clip);
    }
    // A source read without a parameter table or defaults gives empty ones.
    ControllerConstant bare;
    AnimationClip* clip = AnimationClipTestSupport::NewClip();
    ControllerConstant* constant = BuildSingleMotionConstant(*clip, bare, allocator);
    ASSERT_NE(nullptr, constant);
    EXPECT_EQ(0u, constant->m_Values->m_Count);
    EXPECT_EQ(0u, constant->m_DefaultValues->m_FloatCount);
    DestroySingleMotionConstant(constant, allocator);
    DestroySingleMotionConstant(nullptr, allocator);
    AnimationClipTestSupport::DestroyClip(clip);
}
} // namespace
