#include "Runtime/Mono/Behaviour/MonoBehaviour.h"

#include "Runtime/Mono/Behaviour/Testing/BehaviourTestSupport.h"
#include "Runtime/Serialize/Persistent/InstanceIDRemapper.h"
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

void AppendStoredInt32(std::vector<uint8_t>& bytes, int32_t value)
{
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(&value);
    bytes.insert(bytes.end(), raw, raw + 4);
}

void AppendStoredInt64(std::vector<uint8_t>& bytes, int64_t value)
{
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(&value);
    bytes.insert(bytes.end(), raw, raw + 8);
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
        if (m_BehaviourID != 0 && m_Manager != nullptr)
            m_Manager->LoadObjectByInstanceID(m_BehaviourID);
        if (m_Behaviour != nullptr && Object::FindByInstanceID(m_BehaviourID) == m_Behaviour)
            DestroyObjectNow(m_Behaviour);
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
        MonoBehaviour* source = static_cast<MonoBehaviour*>(
            Object::CreateByFactory(&g_MonoBehaviourClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        source->SetScript(m_ScriptID);
        SerializedFileWriterRoutines routines;
        routines.write = [](StreamedBinaryWriter& writer, void* object) {
            static_cast<Object*>(object)->SerializeWrite(writer);
        };
        routines.writeSwapped = [](StreamedBinaryWriterSwapped&, void*) {};
        routines.describe = [](TypeTreeGenerator& generator, void* object) {
            static_cast<Object*>(object)->SerializeTypeTree(generator);
        };
        SerializedFileWriter writer;
        writer.AddExternal(kScriptsPath, GUID(1, 2, 3, 4));
        const int scriptType = writer.AddScriptType(1, scriptLocalID);
        const int type = writer.AddTypeFrom(g_MonoBehaviourClassRecord.classID, source, routines);
        writer.GetType(type).scriptTypeIndex = static_cast<int16_t>(scriptType);
        DestroyObjectNow(source);
        const std::vector<uint8_t> bytes = StoredScoreBytes(scriptLocalID, score);
        writer.AddRawObject(kBehaviourLocalID, type, bytes.data(), static_cast<uint32_t>(bytes.size()));
        m_Path = m_Folder.File("behaviours.assets");
        EXPECT_TRUE(writer.WriteToPath(m_Path.c_str()));
        m_Manager->Lock();
        const int32_t id = m_Manager->InstanceIDFromPathAndFileID(m_Path, kBehaviourLocalID);
        m_Manager->Unlock();
        return id;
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
} // namespace
