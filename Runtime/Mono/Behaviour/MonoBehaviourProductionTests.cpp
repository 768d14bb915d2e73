#include "Runtime/Mono/Behaviour/MonoBehaviour.h"

#include "Runtime/Mono/Behaviour/Testing/BehaviourTestSupport.h"
#include "Runtime/Serialize/Persistent/InstanceIDRemapper.h"
#include "Runtime/Serialize/Persistent/SerializedFile.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Runtime/Serialize/Persistent/Testing/SerializedFileTestSupport.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace BehaviourTestSupport;

namespace
{
// Where the file's external reference 1 points: the tests' scripts are given keys in it.
constexpr const char* kScriptsPath = "library/produced behaviour scripts";
constexpr int64_t kBehaviourLocalID = 2;
constexpr int64_t kInMemoryScriptLocalID = 11;
constexpr int64_t kAbsentScriptLocalID = 12;
constexpr bool kProductionHostIsBigEndian = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;

void AppendStoredValue(std::vector<uint8_t>& bytes, const void* value, size_t size, bool swapped)
{
    const uint8_t* raw = static_cast<const uint8_t*>(value);
    for (size_t i = 0; i < size; ++i)
        bytes.push_back(raw[swapped ? size - 1 - i : i]);
}

void AppendStoredInt32(std::vector<uint8_t>& bytes, int32_t value, bool swapped = false)
{
    AppendStoredValue(bytes, &value, 4, swapped);
}

void AppendStoredInt64(std::vector<uint8_t>& bytes, int64_t value, bool swapped = false)
{
    AppendStoredValue(bytes, &value, 8, swapped);
}

// The behaviour's own fields as a file of either byte order stores them: no game object, enabled,
// the script as (file 1, the local id), an empty name.
std::vector<uint8_t> StoredBehaviourBytes(int64_t scriptLocalID, bool swapped)
{
    std::vector<uint8_t> bytes;
    AppendStoredInt32(bytes, 0, swapped);
    AppendStoredInt64(bytes, 0, swapped);
    bytes.insert(bytes.end(), {1, 0, 0, 0});
    AppendStoredInt32(bytes, 1, swapped);
    AppendStoredInt64(bytes, scriptLocalID, swapped);
    AppendStoredInt32(bytes, 0, swapped);
    return bytes;
}

// A StoredScore behaviour as a little-endian file stores it: no game object, enabled, the script
// as (file 1, the local id), an empty name, then the script's field.
std::vector<uint8_t> StoredScoreBytes(int64_t scriptLocalID, int32_t score)
{
    std::vector<uint8_t> bytes;
    AppendStoredInt32(bytes, 0);
    AppendStoredInt64(bytes, 0);
    bytes.insert(bytes.end(), {1, 0, 0, 0});
    AppendStoredInt32(bytes, 1);
    AppendStoredInt64(bytes, scriptLocalID);
    AppendStoredInt32(bytes, 0);
    AppendStoredInt32(bytes, score);
    return bytes;
}

int32_t StoredScoreOf(MonoBehaviour& behaviour)
{
    ScriptingFieldPtr field = ScriptingClassGetFieldByName(BehaviourClass("StoredScore"), "score");
    uint8_t* instance = reinterpret_cast<uint8_t*>(behaviour.GetInstance());
    return *reinterpret_cast<int32_t*>(instance + ScriptingFieldGetOffset(field));
}

class MonoBehaviourProductionTest : public BehaviourTest
{
protected:
    void SetUp() override
    {
        BehaviourTest::SetUp();
        m_Manager = GetPersistentObjectManager();
        ASSERT_NE(nullptr, m_Manager);
        ScriptingClassPtr klass = BehaviourClass("StoredScore");
        Object* script = FindMonoScriptForClass(klass);
        if (script == nullptr)
            script = CreateMonoScriptForClass(klass);
        ASSERT_NE(nullptr, script);
        m_ScriptID = script->GetInstanceID();
        // The in-memory script stands for the one stored at (scripts file, 11).
        m_Manager->Lock();
        m_ScriptsIndex = m_Manager->PathToIndex(std::string(kScriptsPath), true);
        m_Mapped = m_Manager->GetRemapper().SetInstanceIDMapping(
            m_ScriptID, SerializedObjectKey(m_ScriptsIndex, kInMemoryScriptLocalID));
        m_Manager->Unlock();
        ASSERT_TRUE(m_Mapped);
    }

    void TearDown() override
    {
        // A behaviour left pending is read and handed over first, so that no later load meets it.
        // One that is loaded already is not read again: the manager's load is for objects not in
        // memory (the object table's read asks it only for those), and would read a second copy.
        if (m_BehaviourID != 0 && m_Manager != nullptr && Object::FindByInstanceID(m_BehaviourID) == nullptr)
            m_Manager->LoadObjectByInstanceID(m_BehaviourID);
        if (Object* behaviour = m_BehaviourID != 0 ? Object::FindByInstanceID(m_BehaviourID) : nullptr)
            DestroyObjectNow(behaviour);
        if (m_Manager != nullptr)
        {
            m_Manager->Lock();
            if (!m_Path.empty())
                m_Manager->RemoveInstanceIDsOfPath(m_Path);
            if (m_Mapped)
                m_Manager->GetRemapper().RemoveInstanceID(m_ScriptID);
            m_Manager->Unlock();
        }
        BehaviourTest::TearDown();
    }

    // Writes one StoredScore behaviour whose script is (file 1, scriptLocalID) and gives its id.
    int32_t WriteBehaviourFile(int64_t scriptLocalID, int32_t score)
    {
        return WriteStoredLayoutFile(StoredScoreTree(), StoredScoreBytes(scriptLocalID, score), false, scriptLocalID);
    }

    // The layout a StoredScore behaviour generates for itself: its own fields, then "score".
    TypeTree StoredScoreTree()
    {
        MonoBehaviour* source = static_cast<MonoBehaviour*>(
            Object::CreateByFactory(&g_MonoBehaviourClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        source->SetScript(m_ScriptID);
        TypeTree tree(kMemTest);
        TypeTreeGenerator generator(tree, kTransferFlagFileReferences);
        source->SerializeTypeTree(generator);
        DestroyObjectNow(source);
        return tree;
    }

    // Writes one behaviour of the script type with the given stored tree and data (already in the
    // file's byte order) and gives its id.
    int32_t WriteStoredLayoutFile(const TypeTree& tree, const std::vector<uint8_t>& bytes, bool bigEndian,
                                  int64_t scriptLocalID = kInMemoryScriptLocalID,
                                  const std::string& fileName = "behaviours.assets")
    {
        SerializedFileWriter writer;
        writer.SetBigEndian(bigEndian);
        writer.AddExternal(kScriptsPath, GUID(1, 2, 3, 4));
        const int scriptType = writer.AddScriptType(1, scriptLocalID);
        const int type = writer.AddType(g_MonoBehaviourClassRecord.classID, &tree);
        writer.GetType(type).scriptTypeIndex = static_cast<int16_t>(scriptType);
        writer.AddRawObject(kBehaviourLocalID, type, bytes.data(), static_cast<uint32_t>(bytes.size()));
        m_Path = m_Folder.File(fileName);
        EXPECT_TRUE(writer.WriteToPath(m_Path.c_str()));
        m_Manager->Lock();
        const int32_t id = m_Manager->InstanceIDFromPathAndFileID(m_Path, kBehaviourLocalID);
        m_Manager->Unlock();
        return id;
    }

    // How the file took its behaviour's stored type: -1 not compared yet, 0 equal to the class's
    // layout (read plainly), 1 different (read by name); -2 without the file.
    int32_t StoredLayoutState()
    {
        m_Manager->Lock();
        SerializedFile* file = m_Manager->GetSerializedFile(m_Path);
        int32_t state = -2;
        if (file != nullptr && !file->GetObjects().empty())
            state = file->m_Types[file->GetObjects()[0].typeIndex].m_LayoutState;
        m_Manager->Unlock();
        return state;
    }

    // Produced through the manager, not read.
    MonoBehaviour* Produce(int32_t id)
    {
        Object* produced = m_Manager->GetOrProduceObject(id);
        if (produced == nullptr || !produced->IsDerivedFrom(g_MonoBehaviourClassRecord))
            return nullptr;
        m_Behaviour = static_cast<MonoBehaviour*>(produced);
        m_BehaviourID = id;
        return m_Behaviour;
    }

    // The missing script's reports, when the unbound behaviour is read at the end.
    LogCapture m_Log;
    PersistentObjectManager* m_Manager = nullptr;
    SerializeFileFixtures::ScratchFolder m_Folder;
    std::string m_Path;
    int32_t m_ScriptID = 0;
    int32_t m_ScriptsIndex = -1;
    bool m_Mapped = false;
    MonoBehaviour* m_Behaviour = nullptr;
    int32_t m_BehaviourID = 0;
};

TEST_F(MonoBehaviourProductionTest, AProducedBehaviourHasItsInstanceBeforeTheReadAndTheReadFillsIt)
{
    const int32_t id = WriteBehaviourFile(kInMemoryScriptLocalID, 73);
    ASSERT_NE(0, id);
    MonoBehaviour* produced = Produce(id);
    ASSERT_NE(nullptr, produced);
    EXPECT_EQ(m_ScriptID, produced->GetScriptInstanceID());
    EXPECT_EQ(BehaviourClass("StoredScore"), produced->GetScriptClass());
    ScriptingObjectPtr instance = produced->GetInstance();
    ASSERT_NE(nullptr, instance);
    // Nothing read yet: the field still has the constructor's value.
    EXPECT_EQ(0, StoredScoreOf(*produced));

    Object* loaded = m_Manager->LoadObjectByInstanceID(id);
    ASSERT_EQ(static_cast<Object*>(produced), loaded);
    EXPECT_EQ(instance, produced->GetInstance());
    EXPECT_EQ(73, StoredScoreOf(*produced));
}

TEST_F(MonoBehaviourProductionTest, AScriptNotInMemoryIsStoredAndBoundWithoutAnInstance)
{
    const int32_t id = WriteBehaviourFile(kAbsentScriptLocalID, 5);
    ASSERT_NE(0, id);
    m_Manager->Lock();
    const int32_t absentScript = m_Manager->GetRemapper().GetOrCreateInstanceID(
        SerializedObjectKey(m_ScriptsIndex, kAbsentScriptLocalID));
    m_Manager->Unlock();
    MonoBehaviour* produced = Produce(id);
    ASSERT_NE(nullptr, produced);
    EXPECT_EQ(absentScript, produced->GetScriptInstanceID());
    EXPECT_EQ(nullptr, produced->GetScriptClass());
    EXPECT_EQ(nullptr, produced->GetInstance());
}

// A stored tree of the script type, as a file of an older script may carry it, with the data that
// tree describes after the behaviour's own fields.
struct StoredLayoutCase
{
    const char* name;
    // Changes the class's own tree (whose last node is the script's "score") into the stored one.
    void (*edit)(TypeTree& tree);
    // Appends the script's stored fields for a score of 73.
    void (*append)(std::vector<uint8_t>& bytes, bool swapped);
    // Whether the stored tree is the class's own, so that the reader takes the plain read.
    bool unchanged;
    int32_t expectedScore;
};

void AddIntField(TypeTree& tree, const char* name)
{
    TypeTreeIterator added = tree.AddChild(0);
    tree.SetName(added.GetPosition(), name);
    tree.SetType(added.GetPosition(), "int");
    tree.GetNode(added.GetPosition()).m_ByteSize = 4;
}

const StoredLayoutCase kStoredLayoutCases[] = {
    {"unchanged", [](TypeTree&) {}, [](std::vector<uint8_t>& b, bool s) { AppendStoredInt32(b, 73, s); }, true, 73},
    {"retyped",
     [](TypeTree& t) { t.SetType(t.GetNodeCount() - 1, "unsigned int"); },
     [](std::vector<uint8_t>& b, bool s) { AppendStoredInt32(b, 73, s); }, false, 73},
    // No conversion from a 64-bit value: the score keeps the constructor's value.
    {"retyped without a conversion",
     [](TypeTree& t) {
         const int last = t.GetNodeCount() - 1;
         t.SetType(last, "SInt64");
         t.GetNode(last).m_ByteSize = 8;
     },
     [](std::vector<uint8_t>& b, bool s) { AppendStoredInt64(b, 73, s); }, false, 0},
    {"added", [](TypeTree& t) { AddIntField(t, "bonus"); },
     [](std::vector<uint8_t>& b, bool s) {
         AppendStoredInt32(b, 73, s);
         AppendStoredInt32(b, 9, s);
     },
     false, 73},
    {"reordered",
     [](TypeTree& t) {
         t.SetName(t.GetNodeCount() - 1, "bonus");
         AddIntField(t, "score");
     },
     [](std::vector<uint8_t>& b, bool s) {
         AppendStoredInt32(b, 9, s);
         AppendStoredInt32(b, 73, s);
     },
     false, 73},
    // Neither a renamed nor a missing field is found: the score keeps the constructor's value.
    {"renamed", [](TypeTree& t) { t.SetName(t.GetNodeCount() - 1, "points"); },
     [](std::vector<uint8_t>& b, bool s) { AppendStoredInt32(b, 73, s); }, false, 0},
    {"missing",
     [](TypeTree& t) {
         TypeTree own(kMemTest);
         own.CopyChildRange(t.Root(), 0, 4, true);
         t = own;
     },
     [](std::vector<uint8_t>&, bool) {}, false, 0},
};

TEST_F(MonoBehaviourProductionTest, AnUnchangedStoredTreeIsReadPlainlyAndAChangedOneByName)
{
    for (const StoredLayoutCase& c : kStoredLayoutCases)
    {
        for (bool bigEndian : {false, true})
        {
            SCOPED_TRACE(testing::Message() << c.name << (bigEndian ? ", big-endian" : ", little-endian"));
            const bool swapped = bigEndian != kProductionHostIsBigEndian;
            TypeTree tree = StoredScoreTree();
            ASSERT_EQ(13, tree.GetNodeCount());
            c.edit(tree);
            std::vector<uint8_t> bytes = StoredBehaviourBytes(kInMemoryScriptLocalID, swapped);
            c.append(bytes, swapped);
            const int32_t id = WriteStoredLayoutFile(tree, bytes, bigEndian, kInMemoryScriptLocalID,
                                                     std::string(c.name) + (bigEndian ? ".big" : ".little"));
            ASSERT_NE(0, id);
            MonoBehaviour* produced = Produce(id);
            ASSERT_NE(nullptr, produced);
            ASSERT_NE(nullptr, produced->GetInstance());
            m_Log.Clear();
            ASSERT_EQ(static_cast<Object*>(produced), m_Manager->LoadObjectByInstanceID(id));
            EXPECT_EQ(c.unchanged ? 0 : 1, StoredLayoutState());
            EXPECT_EQ(c.expectedScore, StoredScoreOf(*produced));
            EXPECT_EQ(m_ScriptID, produced->GetScriptInstanceID());
            // Neither read reports a mismatch: the plain read consumed exactly the stored bytes.
            EXPECT_TRUE(m_Log.Entries().empty()) << m_Log.Entries()[0].message;

            // Each round has a file of its own; this one's ids go now.
            DestroyObjectNow(produced);
            m_Behaviour = nullptr;
            m_BehaviourID = 0;
            m_Manager->Lock();
            m_Manager->RemoveInstanceIDsOfPath(m_Path);
            m_Manager->Unlock();
        }
    }
}
} // namespace
