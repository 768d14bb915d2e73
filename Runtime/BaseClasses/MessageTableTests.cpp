#include "Runtime/BaseClasses/MessageTable.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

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
// Handler tables. Each test builds a table of its own over the process-wide class tree.
void RendererHandler(Object*, int, MessageData*) {}
void MeshRendererHandler(Object*, int, MessageData*) {}
void TransformHandler(Object*, int, MessageData*) {}

std::vector<int>& ScriptCalls()
{
    static std::vector<int> calls;
    return calls;
}
void ScriptFallback(Object*, int messageID, MessageData*)
{
    ScriptCalls().push_back(messageID);
}
bool g_ScriptCanHandleAnswer = true;
int g_ScriptCanHandleCalls = 0;
bool ScriptCanHandle(Object*, int, MessageData* data)
{
    ++g_ScriptCanHandleCalls;
    EXPECT_EQ(nullptr, data->type);
    EXPECT_EQ(0u, data->data);
    return g_ScriptCanHandleAnswer;
}

// A table numbered from the declared messages, over the process-wide registry.
class LocalMessageTable
{
public:
    LocalMessageTable() { m_Table.Initialize(GetTypeRegistry(), &g_ObjectClassRecord); }
    ~LocalMessageTable() { m_Table.Cleanup(); }
    MessageTable* operator->() { return &m_Table; }
    MessageTable& operator*() { return m_Table; }

private:
    MessageTable m_Table;
};

TEST(MessageTableHandlers, BitsFollowRegistrationsAndInheritanceWithTheNearestRegistrationWinning)
{
    LocalMessageTable table;
    table->RegisterCallback(g_RendererClassRecord, kOnTransformChanged, &RendererHandler, &g_IntClassRecord);
    table->RegisterCallback(g_RendererClassRecord, kOnLayersChanged, &RendererHandler, nullptr);
    table->RegisterCallback(g_MeshRendererClassRecord, kOnLayersChanged, &MeshRendererHandler, nullptr);
    // Registered without a parameter type although the message carries an int: still handled.
    table->RegisterCallback(g_TransformClassRecord, kOnTransformChanged, &TransformHandler, nullptr);
    {
        LogCapture capture;
        table->ResolveHandlers();
        EXPECT_TRUE(capture.Entries().empty());
    }

    // One set per class of Object's range.
    EXPECT_EQ(g_ObjectClassRecord.descendantCount, table->GetClassCount());
    EXPECT_EQ(table->GetClassCount() * 70u, table->GetHandlerBitCount());
    EXPECT_EQ((table->GetHandlerBitCount() + 31) / 32, table->GetHandlerWordCount());

    struct Case
    {
        const ClassRecord* record;
        const MessageDescriptor* message;
        MessageCallback handler;
        const ClassRecord* parameterType;
    };
    const Case cases[] = {
        {&g_RendererClassRecord, &kOnTransformChanged, &RendererHandler, &g_IntClassRecord},
        {&g_SkinnedMeshRendererClassRecord, &kOnTransformChanged, &RendererHandler, &g_IntClassRecord},
        {&g_MeshRendererClassRecord, &kOnLayersChanged, &MeshRendererHandler, nullptr},
        {&g_SkinnedMeshRendererClassRecord, &kOnLayersChanged, &RendererHandler, nullptr},
        {&g_TransformClassRecord, &kOnTransformChanged, &TransformHandler, nullptr},
        {&g_RectTransformClassRecord, &kOnTransformChanged, &TransformHandler, nullptr},
        {&g_TransformClassRecord, &kOnLayersChanged, nullptr, nullptr},
        {&g_MeshFilterClassRecord, &kOnTransformChanged, nullptr, nullptr},
        {&g_ComponentClassRecord, &kOnTransformChanged, nullptr, nullptr},
        {&g_ObjectClassRecord, &kOnLayersChanged, nullptr, nullptr},
        {&g_RendererClassRecord, &kOnBecameVisible, nullptr, nullptr},
    };
    for (const Case& c : cases)
    {
        const uint32_t typeIndex = c.record->runtimeTypeIndex;
        const int id = c.message->messageIndex;
        const bool handled = c.handler != nullptr;
        EXPECT_EQ(handled, table->IsMessageHandled(typeIndex, id)) << c.record->className << " " << c.message->name;
        EXPECT_EQ(handled, table->CanHandle(nullptr, typeIndex, id)) << c.record->className << " " << c.message->name;
        const ClassMessageHandlers* handlers = table->GetClassMessageHandlers(typeIndex);
        ASSERT_NE(nullptr, handlers);
        if (!handled)
            continue;
        ASSERT_TRUE(handlers->HasCallback(id));
        EXPECT_EQ(c.handler, handlers->callbacks[id]) << c.record->className << " " << c.message->name;
        EXPECT_EQ(c.parameterType, handlers->parameterTypes[id]) << c.record->className << " " << c.message->name;
    }
    // Outside the table nothing is handled.
    EXPECT_FALSE(table->IsMessageHandled(table->GetClassCount(), kOnTransformChanged.messageIndex));
    EXPECT_FALSE(table->IsMessageHandled(g_RendererClassRecord.runtimeTypeIndex, 70));
    EXPECT_FALSE(table->IsMessageHandled(g_RendererClassRecord.runtimeTypeIndex, -1));
    EXPECT_EQ(nullptr, table->GetClassMessageHandlers(table->GetClassCount()));
}

TEST(MessageTableHandlers, AMismatchedParameterTypeIsReportedPerClassAndLeavesTheBitClear)
{
    LocalMessageTable table;
    table->RegisterCallback(g_MeshFilterClassRecord, kOnTransformChanged, &RendererHandler, &g_FloatClassRecord);
    // The message has no parameter; the renderers inherit the declared int.
    table->RegisterCallback(g_RendererClassRecord, kOnLayersChanged, &RendererHandler, &g_IntClassRecord);
    table->RegisterCallback(g_RendererClassRecord, kOnDidRemoveComponent, &RendererHandler, &g_ComponentClassRecord);
    QuietConsole quiet;
    LogCapture capture;
    table->ResolveHandlers();

    auto mismatch = [](const char* message, const ClassRecord& record, const char* declared, const char* expected) {
        return std::string("The message: ") + message + " in the class with type index: " +
               std::to_string(record.runtimeTypeIndex) + " uses a parameter type that is different from the message's "
               "parameter type: " + declared + " != " + expected + ".";
    };
    std::multiset<std::string> expected = {mismatch("OnTransformChanged", g_MeshFilterClassRecord, "float", "int")};
    const ClassRecord* renderers[] = {&g_RendererClassRecord,      &g_BillboardRendererClassRecord,
                                      &g_LineRendererClassRecord,  &g_MeshRendererClassRecord,
                                      &g_SkinnedMeshRendererClassRecord, &g_SpriteRendererClassRecord,
                                      &g_TrailRendererClassRecord};
    ASSERT_EQ(7u, g_RendererClassRecord.descendantCount);
    for (const ClassRecord* renderer : renderers)
    {
        expected.insert(mismatch("OnLayersChanged", *renderer, "int", "null"));
        EXPECT_FALSE(table->IsMessageHandled(renderer->runtimeTypeIndex, kOnLayersChanged.messageIndex));
        // The matching registration of the same classes keeps its bit.
        EXPECT_TRUE(table->IsMessageHandled(renderer->runtimeTypeIndex, kOnDidRemoveComponent.messageIndex));
    }
    std::multiset<std::string> logged;
    for (const CapturedLogEntry& entry : capture.Entries())
    {
        EXPECT_EQ(kLogModeError, entry.mode);
        logged.insert(entry.message);
    }
    EXPECT_EQ(expected, logged);
    EXPECT_FALSE(table->IsMessageHandled(g_MeshFilterClassRecord.runtimeTypeIndex, kOnTransformChanged.messageIndex));
}

TEST(MessageTableHandlers, TheFallbackHandlerTakesEveryScriptMessageAndNoOther)
{
    LocalMessageTable table;
    table->SetFallbackHandler(g_MonoBehaviourClassRecord, &ScriptFallback, &ScriptCanHandle);
    table->RegisterCallback(g_BehaviourClassRecord, kOnDidAddComponent, &RendererHandler, nullptr);
    table->ResolveHandlers();
    const uint32_t script = g_MonoBehaviourClassRecord.runtimeTypeIndex;
    const uint32_t behaviour = g_BehaviourClassRecord.runtimeTypeIndex;
    int scriptMessages = 0;
    for (int id = 0; id < table->GetMessageCount(); ++id)
    {
        const bool toScripts = (table->GetMessage(id).options & kMessageSendToScripts) != 0;
        scriptMessages += toScripts ? 1 : 0;
        const bool native = id == kOnDidAddComponent.messageIndex;
        EXPECT_EQ(toScripts || native, table->IsMessageHandled(script, id)) << table->GetMessageName(id);
        EXPECT_EQ(native, table->IsMessageHandled(behaviour, id)) << table->GetMessageName(id);
    }
    EXPECT_EQ(47, scriptMessages);

    // Invocation: the native callback where there is one, else the fallback handler.
    const ClassMessageHandlers* handlers = table->GetClassMessageHandlers(script);
    ScriptCalls().clear();
    MessageData data;
    handlers->Invoke(nullptr, kOnApplicationQuit.messageIndex, &data);
    handlers->Invoke(nullptr, kOnDidAddComponent.messageIndex, &data);
    EXPECT_EQ((std::vector<int>{kOnApplicationQuit.messageIndex}), ScriptCalls());

    // The can-handle answer is asked only for script messages without a native callback.
    struct Case
    {
        const MessageDescriptor* message;
        bool answer;
        bool expected;
        int calls;
    };
    const Case cases[] = {
        {&kOnApplicationQuit, true, true, 1},
        {&kOnApplicationQuit, false, false, 1},
        {&kOnLayersChanged, true, false, 0},
        {&kOnDidAddComponent, false, true, 0},
    };
    for (const Case& c : cases)
    {
        g_ScriptCanHandleAnswer = c.answer;
        g_ScriptCanHandleCalls = 0;
        EXPECT_EQ(c.expected, table->CanHandle(nullptr, script, c.message->messageIndex)) << c.message->name;
        EXPECT_EQ(c.calls, g_ScriptCanHandleCalls) << c.message->name;
    }
    g_ScriptCanHandleAnswer = true;
}

TEST(MessageTableHandlers, WithoutRegistrationsTheBitsAreEmptyAndRefusedRegistrationsAddNothing)
{
    QuietConsole quiet;
    {
        LocalMessageTable table;
        LogCapture capture;
        // An unnumbered class and a message without an id are refused.
        table->RegisterCallback(g_ColliderClassRecord, kOnTriggerEnter, &RendererHandler, nullptr);
        table->RegisterCallback(g_RendererClassRecord, kOnDestroyedComponent, &RendererHandler, nullptr);
        table->SetFallbackHandler(g_ColliderClassRecord, &ScriptFallback, &ScriptCanHandle);
        const std::vector<std::string> expected = {
            "The class [UNREGISTERED] cannot register message handlers: it has no place in the numbered class tree.",
            "The message OnDestroyedComponent has no id in the message table and cannot be registered.",
            "The class [UNREGISTERED] cannot register message handlers: it has no place in the numbered class tree."};
        std::vector<std::string> logged;
        for (const CapturedLogEntry& entry : capture.Entries())
            logged.push_back(entry.message);
        EXPECT_EQ(expected, logged);
        table->ResolveHandlers();
        EXPECT_EQ(0u, table->GetClassCount());
        EXPECT_EQ(0u, table->GetHandlerBitCount());
        EXPECT_EQ(0u, table->GetHandlerWordCount());
        EXPECT_FALSE(table->IsMessageHandled(0, 0));
        EXPECT_FALSE(table->IsMessageHandled(g_RendererClassRecord.runtimeTypeIndex, kOnLayersChanged.messageIndex));
        EXPECT_FALSE(table->CanHandle(nullptr, g_RendererClassRecord.runtimeTypeIndex, kOnLayersChanged.messageIndex));
    }
    {
        // Before Initialize nothing can register.
        MessageTable table;
        LogCapture capture;
        table.RegisterCallback(g_RendererClassRecord, kOnLayersChanged, &RendererHandler, nullptr);
        table.SetFallbackHandler(g_MonoBehaviourClassRecord, &ScriptFallback, &ScriptCanHandle);
        EXPECT_EQ(2, capture.Count("Message handlers cannot be registered before the message table is initialized."));
        EXPECT_EQ(2u, capture.Entries().size());
        table.ResolveHandlers();
        EXPECT_EQ(0u, table.GetClassCount());
        table.Cleanup();
    }
}

TEST(MessageTableHandlers, CleanupFreesTheHandlersAndTheDescriptorsKeepTheirIds)
{
    LocalMessageTable table;
    table->RegisterCallback(g_RendererClassRecord, kOnLayersChanged, &RendererHandler, nullptr);
    table->ResolveHandlers();
    ASSERT_TRUE(table->IsMessageHandled(g_RendererClassRecord.runtimeTypeIndex, kOnLayersChanged.messageIndex));
    const int id = kOnLayersChanged.messageIndex;
    table->Cleanup();
    EXPECT_EQ(0, table->GetMessageCount());
    EXPECT_EQ(0u, table->GetClassCount());
    EXPECT_EQ(0u, table->GetHandlerBitCount());
    EXPECT_EQ(nullptr, table->GetClassMessageHandlers(0));
    EXPECT_FALSE(table->IsMessageHandled(g_RendererClassRecord.runtimeTypeIndex, id));
    EXPECT_EQ(id, kOnLayersChanged.messageIndex);
    EXPECT_EQ(43, id);
}

TEST(MessageData, ValuesRoundTripUnderTheirParameterTypes)
{
    MessageData integer = MessageData::FromInt(-5);
    EXPECT_EQ(&g_IntClassRecord, integer.type);
    EXPECT_EQ(-5, integer.GetInt());
    MessageData real = MessageData::FromFloat(0.75f);
    EXPECT_EQ(&g_FloatClassRecord, real.type);
    EXPECT_EQ(0x3F400000u, real.data);
    EXPECT_EQ(0.75f, real.GetFloat());
    MessageData flag = MessageData::FromBool(true);
    EXPECT_EQ(&g_BoolClassRecord, flag.type);
    EXPECT_TRUE(flag.GetBool());
    int target = 0;
    MessageData pointer = MessageData::FromPointer(&g_ComponentClassRecord, &target);
    EXPECT_EQ(&target, pointer.GetPointer<int>());
    MessageData empty;
    EXPECT_EQ(nullptr, empty.type);
    EXPECT_EQ(0u, empty.data);
    EXPECT_EQ(nullptr, empty.scriptingObject);
}
}
