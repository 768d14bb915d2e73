#include "Runtime/Mono/Behaviour/MonoBehaviour.h"

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/Testing/SafeReadObject.h"
#include "Runtime/Mono/Behaviour/Testing/BehaviourTestSupport.h"
#include "Runtime/Serialize/Testing/ByteOrderRoundTrip.h"
#include "Runtime/Serialize/Testing/SafeReadTestSupport.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace BehaviourTestSupport;

namespace
{
MonoBehaviour* NewLooseBehaviour()
{
    return static_cast<MonoBehaviour*>(Object::CreateByFactory(&g_MonoBehaviourClassRecord, 0, kMemBaseObject, kCreateAndRegister));
}

int32_t ScriptOf(const char* className)
{
    ScriptingClassPtr klass = BehaviourClass(className);
    Object* script = FindMonoScriptForClass(klass);
    if (script == nullptr)
        script = CreateMonoScriptForClass(klass);
    return script->GetInstanceID();
}

void AppendValue(std::vector<uint8_t>& bytes, const void* value, size_t size, bool swapped)
{
    const uint8_t* raw = static_cast<const uint8_t*>(value);
    for (size_t i = 0; i < size; ++i)
        bytes.push_back(raw[swapped ? size - 1 - i : i]);
}

void AppendInt32(std::vector<uint8_t>& bytes, int32_t value, bool swapped)
{
    AppendValue(bytes, &value, 4, swapped);
}

void AppendInt64(std::vector<uint8_t>& bytes, int64_t value, bool swapped)
{
    AppendValue(bytes, &value, 8, swapped);
}

// The stored form written out by hand: no game object, the enabled byte and its padding, the script
// as an instance id with a zero path id, the name's length, bytes and padding.
std::vector<uint8_t> ExpectedBytes(int32_t script, const std::string& name, bool swapped = false)
{
    std::vector<uint8_t> bytes;
    AppendInt32(bytes, 0, swapped);
    AppendInt64(bytes, 0, swapped);
    bytes.insert(bytes.end(), {1, 0, 0, 0});
    AppendInt32(bytes, script, swapped);
    AppendInt64(bytes, 0, swapped);
    AppendInt32(bytes, static_cast<int32_t>(name.size()), swapped);
    bytes.insert(bytes.end(), name.begin(), name.end());
    while (bytes.size() % 4 != 0)
        bytes.push_back(0);
    return bytes;
}

class MonoBehaviourSerializationTest : public BehaviourTest
{
protected:
    void TearDown() override
    {
        for (MonoBehaviour* behaviour : m_Loose)
            DestroyObjectNow(behaviour);
        BehaviourTest::TearDown();
    }
    MonoBehaviour* Loose()
    {
        m_Loose.push_back(NewLooseBehaviour());
        return m_Loose.back();
    }
    std::vector<MonoBehaviour*> m_Loose;
};

TEST_F(MonoBehaviourSerializationTest, TheNameIsStoredWithItsLengthAndPaddedToFourBytes)
{
    const int32_t script = ScriptOf("Asset");
    for (const char* name : {"", "Mover", "Four", "Seven77"})
    {
        SCOPED_TRACE(name);
        MonoBehaviour* behaviour = Loose();
        behaviour->SetScript(script);
        behaviour->SetName(name);
        dynamic_array<uint8_t> written(kMemTest);
        ASSERT_TRUE(WriteInByteOrder(*behaviour, false, written));
        EXPECT_EQ(ExpectedBytes(script, name), std::vector<uint8_t>(written.begin(), written.end()));
    }
}

TEST_F(MonoBehaviourSerializationTest, ReadingBindsTheScriptBeforeTheFieldsAndKeepsAnUnchangedInstance)
{
    const int32_t script = ScriptOf("Asset");
    for (bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped);
        const std::vector<uint8_t> stored = ExpectedBytes(script, "Stored", swapped);
        dynamic_array<uint8_t> bytes(stored.begin(), stored.end(), kMemTest);
        MonoBehaviour* target = Loose();
        EXPECT_EQ(bytes.size(), ReadInByteOrder(*target, swapped, bytes, kMemTest));
        EXPECT_EQ(script, target->GetScriptInstanceID());
        EXPECT_EQ(BehaviourClass("Asset"), target->GetScriptClass());
        EXPECT_STREQ("Stored", target->GetName());
        ScriptingObjectPtr instance = target->GetInstance();
        ASSERT_NE(nullptr, instance);

        EXPECT_EQ(bytes.size(), ReadInByteOrder(*target, swapped, bytes, kMemTest));
        EXPECT_EQ(instance, target->GetInstance());
    }
}

int32_t& ScoreOf(MonoBehaviour& behaviour)
{
    ScriptingFieldPtr field = ScriptingClassGetFieldByName(BehaviourClass("StoredScore"), "score");
    return *reinterpret_cast<int32_t*>(reinterpret_cast<uint8_t*>(behaviour.GetInstance()) + ScriptingFieldGetOffset(field));
}

TEST_F(MonoBehaviourSerializationTest, TheScriptsFieldsFollowTheOwnFieldsAndAreReadIntoTheBoundInstance)
{
    const int32_t script = ScriptOf("StoredScore");
    MonoBehaviour* source = Loose();
    source->SetScript(script);
    ASSERT_NE(nullptr, source->GetInstance());
    ScoreOf(*source) = 41;
    dynamic_array<uint8_t> written(kMemTest);
    ASSERT_TRUE(WriteInByteOrder(*source, false, written));
    std::vector<uint8_t> expected = ExpectedBytes(script, "");
    AppendInt32(expected, 41, false);
    EXPECT_EQ(expected, std::vector<uint8_t>(written.begin(), written.end()));

    MonoBehaviour* target = Loose();
    EXPECT_EQ(written.size(), ReadInByteOrder(*target, false, written, kMemTest));
    ASSERT_NE(nullptr, target->GetInstance());
    EXPECT_EQ(41, ScoreOf(*target));
}

TEST_F(MonoBehaviourSerializationTest, AStoredScriptThatDoesNotResolveToAClassIsKeptWithoutAnInstance)
{
    MonoScript* missing = static_cast<MonoScript*>(Object::CreateByFactory(&g_MonoScriptClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    missing->m_ClassName = "Nobody";
    missing->m_Namespace = "ZanthTests";
    missing->m_AssemblyName = "Behaviours.dll";
    missing->AfterLoad(kAfterLoadCreatedByCode);
    GameObject* notAScript = MakeGameObject("NotAScript");
    struct Case
    {
        const char* label;
        int32_t stored;
    };
    const Case kCases[] = {{"class gone", missing->GetInstanceID()}, {"not a MonoScript", notAScript->GetInstanceID()}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.label);
        dynamic_array<uint8_t> bytes(kMemTest);
        const std::vector<uint8_t> expected = ExpectedBytes(c.stored, "");
        bytes.assign(expected.begin(), expected.end());
        MonoBehaviour* target = Loose();
        LogCapture log;
        EXPECT_EQ(bytes.size(), ReadInByteOrder(*target, false, bytes, kMemTest));
        EXPECT_EQ(c.stored, target->GetScriptInstanceID());
        EXPECT_EQ(nullptr, target->GetInstance());
        EXPECT_EQ(nullptr, target->GetMethod(kMethodAwake).method);
        EXPECT_EQ(1, log.Count("The referenced script on this Behaviour is missing!"));
    }
    DestroyObjectNow(missing);
}

TEST_F(MonoBehaviourSerializationTest, AnOversizedNameIsRefusedAsDamagedData)
{
    std::vector<uint8_t> stored = ExpectedBytes(ScriptOf("Asset"), "Name");
    const int32_t huge = 0x7FFFFFF0;
    memcpy(&stored[28], &huge, 4);
    dynamic_array<uint8_t> bytes(stored.begin(), stored.end(), kMemTest);
    MonoBehaviour* target = Loose();
    target->SetName("Before");
    LogCapture log;
    ReadInByteOrder(*target, false, bytes, kMemTest);
    EXPECT_STREQ("", target->GetName());
    EXPECT_FALSE(log.Entries().empty());
}

TEST_F(MonoBehaviourSerializationTest, TheTypeTreeListsTheBehavioursOwnFields)
{
    MonoBehaviour* behaviour = Loose();
    TypeTree tree(kMemTest);
    TypeTreeGenerator generator(tree, 0);
    behaviour->SerializeTypeTree(generator);
    struct Node
    {
        const char* name;
        const char* type;
        int depth;
    };
    const Node kNodes[] = {
        {"Base", "MonoBehaviour", 0}, {"m_GameObject", "PPtr<GameObject>", 1}, {"m_FileID", "int", 2},
        {"m_PathID", "SInt64", 2},   {"m_Enabled", "UInt8", 1},             {"m_Script", "PPtr<MonoScript>", 1},
        {"m_FileID", "int", 2},      {"m_PathID", "SInt64", 2},             {"m_Name", "string", 1},
        {"Array", "Array", 2},       {"size", "int", 3},                    {"data", "char", 3},
    };
    ASSERT_EQ(static_cast<int>(sizeof(kNodes) / sizeof(kNodes[0])), tree.GetNodeCount());
    for (int i = 0; i < tree.GetNodeCount(); ++i)
    {
        SCOPED_TRACE(i);
        TypeTreeIterator node(&tree, i);
        EXPECT_STREQ(kNodes[i].name, node.Name());
        EXPECT_STREQ(kNodes[i].type, node.Type());
        EXPECT_EQ(kNodes[i].depth, node.GetNode().m_Depth);
    }
}

TEST_F(MonoBehaviourSerializationTest, TheTypeTreeEndsWithTheScriptsFields)
{
    MonoBehaviour* behaviour = Loose();
    behaviour->SetScript(ScriptOf("StoredScore"));
    ASSERT_NE(nullptr, behaviour->GetInstance());
    TypeTree tree(kMemTest);
    TypeTreeGenerator generator(tree, 0);
    behaviour->SerializeTypeTree(generator);
    // The behaviour's own twelve nodes, then the script's one field directly under the root.
    ASSERT_EQ(13, tree.GetNodeCount());
    TypeTreeIterator name(&tree, 8);
    EXPECT_STREQ("m_Name", name.Name());
    TypeTreeIterator last(&tree, 12);
    EXPECT_STREQ("score", last.Name());
    EXPECT_STREQ("int", last.Type());
    EXPECT_EQ(1, last.GetNode().m_Depth);
    EXPECT_EQ(4, last.GetNode().m_ByteSize);
}

// A stored behaviour of an older layout, without the name.
struct StoredWithoutName
{
    uint8_t enabled = 1;
    int32_t script = 0;

    static const char* GetTypeName() { return "MonoBehaviour"; }
    struct GameObjectPointer
    {
        int32_t id = 0;
        static const char* GetTypeName() { return "PPtr<GameObject>"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.TransferReference(id);
        }
    };
    struct ScriptPointer
    {
        int32_t id = 0;
        static const char* GetTypeName() { return "PPtr<MonoScript>"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.TransferReference(id);
        }
    };
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        GameObjectPointer owner;
        transfer.Transfer(owner, "m_GameObject");
        transfer.Transfer(enabled, "m_Enabled");
        transfer.Align();
        ScriptPointer pointer;
        pointer.id = script;
        transfer.Transfer(pointer, "m_Script");
    }
};

TEST_F(MonoBehaviourSerializationTest, ACheckedReadWithoutTheNameKeepsTheNameAndBindsTheScript)
{
    StoredWithoutName stored;
    stored.script = ScriptOf("Asset");
    const StoredObject object = StoreLikeAFile(stored);
    dynamic_array<uint8_t> bytes(object.stream.begin(), object.stream.end(), kMemTest);
    MemoryCacheReader cache(bytes);
    MonoBehaviour* target = Loose();
    target->SetName("Kept");
    EXPECT_TRUE(SafeReadObject(*target, object.tree.Root(), cache, object.start, object.size, 0));
    EXPECT_STREQ("Kept", target->GetName());
    EXPECT_EQ(stored.script, target->GetScriptInstanceID());
    EXPECT_NE(nullptr, target->GetInstance());
}
}
