#include "Runtime/BaseClasses/MessageTable.h"

#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace
{
const char* const kConflictingDefinitions =
    "There are conflicting definitions of the message: OnCollisionEnter. The parameter of one message has to be the "
    "same across all definitions of that message.";

// Keeps the error lines of the conflict tests off the console.
class QuietConsole
{
public:
    QuietConsole() : m_Previous(GetConsolePrintfOverride())
    {
        SetConsolePrintfOverride([](int, const char*, va_list) { return false; });
    }
    ~QuietConsole() { SetConsolePrintfOverride(m_Previous); }

private:
    ConsolePrintfOverride m_Previous;
};

TEST(MessageTable, DeclaredMessagesAreNumberedInByteOrderOfTheirNames)
{
    ExecuteRuntimeInitializations();
    MessageTable& table = GetMessageTable();
    table.Initialize(nullptr, nullptr);
    ASSERT_EQ(70, table.GetMessageCount());

    struct Case
    {
        const MessageDescriptor* descriptor;
        int id;
    };
    const Case cases[] = {
        {&kForceRecreateCollider, 0}, {&kOnAnimatorIK, 1},      {&kOnAnimatorMove, 2},
        {&kOnAnimatorMoveBuiltin, 3}, {&kOnCollisionEnter, 17}, {&kOnCollisionEnter2D, 18},
        {&kOnWillRenderObject, 69},   {&kOnDestroyedComponent, -1},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.id, c.descriptor->messageIndex) << c.descriptor->name;
        if (c.id >= 0)
        {
            EXPECT_STREQ(c.descriptor->name, table.GetMessageName(c.id));
        }
    }

    std::set<int> ids;
    for (const MessageDescriptorListNode* node = GetMessageDescriptorList()->First();
         node != GetMessageDescriptorList()->End(); node = node->next)
    {
        if (node->descriptor == &kOnDestroyedComponent)
            continue;
        int id = node->descriptor->messageIndex;
        EXPECT_GE(id, 0) << node->descriptor->name;
        EXPECT_LT(id, 70) << node->descriptor->name;
        ids.insert(id);
        MessageDescriptor entry = table.GetMessage(id);
        EXPECT_EQ(id, entry.messageIndex);
        EXPECT_EQ(node->descriptor->parameterType, entry.parameterType);
        EXPECT_EQ(node->descriptor->options, entry.options);
    }
    EXPECT_EQ(70u, ids.size());
    for (int id = 1; id < 70; ++id)
        EXPECT_LT(strcmp(table.GetMessageName(id - 1), table.GetMessageName(id)), 0) << id;

    EXPECT_EQ(nullptr, table.GetMessageName(70));
    EXPECT_EQ(nullptr, table.GetMessageName(-1));
    EXPECT_EQ(-1, table.GetMessage(70).messageIndex);
    EXPECT_EQ(kOnCollisionEnter.parameterType, table.GetMessageParameterType(17));

    table.Cleanup();
    EXPECT_EQ(0, table.GetMessageCount());
    EXPECT_EQ(17, kOnCollisionEnter.messageIndex);
}

TEST(MessageTable, ConflictingRedefinitionIsReportedAndTheFirstStays)
{
    MessageDescriptor collisionEnter = {"OnCollisionEnter", nullptr, -1, &g_CollisionClassRecord, kMessageSendToScripts};
    MessageDescriptor otherParameter = {"OnCollisionEnter", nullptr, -1, &g_IntClassRecord, kMessageSendToScripts};
    MessageDescriptor otherOptions = {"OnCollisionEnter", nullptr, -1, &g_CollisionClassRecord, 0};
    MessageDescriptor otherManagedName = {"OnCollisionEnter", "NetworkPlayer", -1, &g_CollisionClassRecord,
                                          kMessageSendToScripts};
    MessageDescriptor everythingDiffers = {"OnCollisionEnter", "X", -1, &g_IntClassRecord, 4};
    MessageDescriptor alpha = {"Alpha", nullptr, -1, nullptr, 0};

    struct Case
    {
        MessageDescriptor* duplicate;
        std::vector<std::string> errors;
    };
    const Case cases[] = {
        {&otherParameter, {kConflictingDefinitions}},
        {&otherOptions, {"There are conflicting options of the message: OnCollisionEnter"}},
        {&otherManagedName, {kConflictingDefinitions}},
        {&everythingDiffers,
         {kConflictingDefinitions, kConflictingDefinitions, "There are conflicting options of the message: OnCollisionEnter"}},
    };
    for (const Case& c : cases)
    {
        MessageDescriptorList list;
        list.PushBack(&collisionEnter);
        list.PushBack(c.duplicate);
        list.PushBack(&alpha);
        MessageTable table;
        QuietConsole quiet;
        LogCapture capture;
        table.BuildMessageIds(list);

        std::vector<std::string> errors;
        for (const CapturedLogEntry& entry : capture.Entries())
        {
            EXPECT_EQ(kLogModeError, entry.mode);
            errors.push_back(entry.message);
        }
        EXPECT_EQ(c.errors, errors);
        ASSERT_EQ(2, table.GetMessageCount());
        EXPECT_STREQ("Alpha", table.GetMessageName(0));
        MessageDescriptor kept = table.GetMessage(1);
        EXPECT_EQ(&g_CollisionClassRecord, kept.parameterType);
        EXPECT_EQ(nullptr, kept.managedParameterTypeName);
        EXPECT_EQ(kMessageSendToScripts, kept.options);
        // Every declaration of the name carries the number.
        EXPECT_EQ(1, collisionEnter.messageIndex);
        EXPECT_EQ(1, c.duplicate->messageIndex);
        EXPECT_EQ(0, alpha.messageIndex);
        table.Cleanup();
    }
}

TEST(MessageTable, EqualManagedTypeNamesAtDifferentAddressesAreNoConflict)
{
    char first[] = "NetworkPlayer";
    char second[] = "NetworkPlayer";
    MessageDescriptor a = {"OnServerInitialized", first, -1, &g_IntClassRecord, kMessageSendToScripts};
    MessageDescriptor b = {"OnServerInitialized", second, -1, &g_IntClassRecord, kMessageSendToScripts};
    MessageDescriptorList list;
    list.PushBack(&a);
    list.PushBack(&b);
    MessageTable table;
    LogCapture capture;
    table.BuildMessageIds(list);
    EXPECT_TRUE(capture.Entries().empty());
    EXPECT_EQ(1, table.GetMessageCount());
    table.Cleanup();
}

TEST(MessageTable, ExcludedMessageKeepsMinusOneAndAnEmptyListNumbersNothing)
{
    MessageDescriptor excluded = {"Excluded", nullptr, -1, nullptr, kMessageExcluded};
    MessageDescriptor kept = {"Kept", nullptr, -1, nullptr, 0};
    MessageTable table;
    {
        MessageDescriptorList list;
        table.BuildMessageIds(list);
        EXPECT_EQ(0, table.GetMessageCount());
        list.PushBack(&excluded);
        list.PushBack(&kept);
        table.BuildMessageIds(list);
    }
    EXPECT_EQ(1, table.GetMessageCount());
    EXPECT_EQ(-1, excluded.messageIndex);
    EXPECT_EQ(0, kept.messageIndex);
    table.Cleanup();
}

TEST(TypeRegistry, PseudoTypesAreRegisteredByTheCoreClassPass)
{
    // The test program starts the object module as the player does, so the core pass has run.
    struct Case
    {
        ClassRecord* record;
        int32_t classID;
        const char* name;
    };
    const Case cases[] = {
        {&g_IntClassRecord, 100000, "int"},
        {&g_BoolClassRecord, 100001, "bool"},
        {&g_FloatClassRecord, 100002, "float"},
        {&g_MonoObjectClassRecord, 100003, "MonoObject"},
        {&g_CollisionClassRecord, 100004, "Collision"},
        {&g_Vector3fClassRecord, 100005, "Vector3f"},
        {&g_RootMotionDataClassRecord, 100006, "RootMotionData"},
        {&g_Collision2DClassRecord, 100007, "Collision2D"},
        {&g_AudioMixerLiveUpdateFloatClassRecord, 100008, "AudioMixerLiveUpdateFloat"},
        {&g_AudioMixerLiveUpdateBoolClassRecord, 100009, "AudioMixerLiveUpdateBool"},
        {&g_Polygon2DClassRecord, 100010, "Polygon2D"},
        {&g_VoidClassRecord, 100011, "void"},
    };
    for (const Case& c : cases)
    {
        EXPECT_STREQ(c.name, c.record->className);
        EXPECT_STREQ("", c.record->classNamespace);
        EXPECT_EQ(c.classID, c.record->classID) << c.name;
        EXPECT_EQ(0, c.record->size) << c.name;
        EXPECT_EQ(nullptr, c.record->base) << c.name;
        EXPECT_EQ(nullptr, c.record->factory) << c.name;
        EXPECT_EQ(c.record, FindClassByID(c.classID)) << c.name;
        // Each pseudo type is a root of its own.
        EXPECT_EQ(1u, c.record->descendantCount) << c.name;
    }
    // Parameter classes of optional modules stay unregistered until their module registers them.
    for (const ClassRecord* record : {&g_ColliderClassRecord, &g_Collider2DClassRecord, &g_Joint2DClassRecord})
    {
        EXPECT_STREQ("[UNREGISTERED]", record->className);
        EXPECT_EQ(-1, record->classID);
        EXPECT_EQ(kClassRecordUnnumbered, record->runtimeTypeIndex);
    }
}
}
