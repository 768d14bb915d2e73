#pragma once
// Test support for the persistent object manager's tests: node classes that record how they were
// read and awoken, their stored forms and those of scene components (game objects and transforms are
// written in the forms of Tools/SerializedFileWriter/StoredGameObjectForms.h), a writer of files of
// them, and a fixture with a scratch folder whose files the manager forgets after each test.

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/LoadedObjectQueue.h"
#include "Runtime/Serialize/Persistent/InstanceIDRemapper.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Serialize/Persistent/SerializedFile.h"
#include "Runtime/Serialize/Persistent/Testing/SerializedFileTestSupport.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"
#include "Tools/SerializedFileWriter/StoredGameObjectForms.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <string>
#include <vector>

namespace PersistentManagerTestFixtures
{
using namespace SerializedFileTestSupport;

enum : int32_t
{
    kNodeClassID = 30301,
    kNodeManagerClassID = 30302,
    kNodeComponentClassID = 30303,
    kNodeTransformKindClassID = 30304,
};

ClassRecord g_PersistNodeClassRecord = {};
ClassRecord g_PersistNodeManagerClassRecord = {};
ClassRecord g_PersistNodeComponentClassRecord = {};
ClassRecord g_PersistNodeTransformKindClassRecord = {};

// What the loading did, in order, across all test objects.
std::vector<std::string> g_PersistEvents;
// When not 0, a node being read asks for this id the way a stored reference getter would.
int32_t g_PersistDereferenceWhileReading = 0;
Object* g_PersistDereferenced = nullptr;

void RecordPersistEvent(const char* what, int32_t value)
{
    g_PersistEvents.push_back(std::string(what) + " " + std::to_string(value));
}

// The stored form of a reference: a file id and a local id.
struct PersistStoredReference
{
    int32_t fileID = 0;
    int64_t pathID = 0;
};

// A node: a value and one reference. Written from PersistNodeStored, read back as a live object.
template<class Base>
class PersistNodeOf : public Base
{
public:
    PersistNodeOf(MemoryLabel label, ObjectCreationMode mode) : Base(label, mode) {}

    void SerializeRead(StreamedBinaryReader& transfer) override
    {
        ++reads;
        transfer.Transfer(m_Value, "m_Value");
        transfer.TransferReference(m_OtherID);
        const bool threaded = transfer.HasFlag(kTransferFlagThreadedLoad);
        m_Other = m_OtherID != 0 ? Object::FindByInstanceID(m_OtherID, threaded) : nullptr;
        if (g_PersistDereferenceWhileReading != 0)
            g_PersistDereferenced = ReadObjectByInstanceID(g_PersistDereferenceWhileReading);
    }
    void AfterLoadThreaded() override { ++threadedAfterLoads; }
    void AfterLoad(int32_t mode) override
    {
        ++afterLoads;
        lastMode = mode;
        RecordPersistEvent(this->GetClassName(), m_Value);
    }

    int32_t m_Value = 0;
    int32_t m_OtherID = 0;
    Object* m_Other = nullptr;
    int reads = 0;
    int threadedAfterLoads = 0;
    int afterLoads = 0;
    int32_t lastMode = -1;
};

class PersistNode : public PersistNodeOf<Object>
{
public:
    using PersistNodeOf<Object>::PersistNodeOf;
    const ClassRecord* GetClassRecord() const override { return &g_PersistNodeClassRecord; }
};
class PersistNodeManager : public PersistNodeOf<GameManager>
{
public:
    using PersistNodeOf<GameManager>::PersistNodeOf;
    const ClassRecord* GetClassRecord() const override { return &g_PersistNodeManagerClassRecord; }
};
class PersistNodeComponent : public PersistNodeOf<Component>
{
public:
    using PersistNodeOf<Component>::PersistNodeOf;
    const ClassRecord* GetClassRecord() const override { return &g_PersistNodeComponentClassRecord; }
};
// Registered under the transform class, so the queue takes it for one of the transform kinds.
class PersistNodeTransformKind : public PersistNodeOf<Component>
{
public:
    using PersistNodeOf<Component>::PersistNodeOf;
    const ClassRecord* GetClassRecord() const override { return &g_PersistNodeTransformKindClassRecord; }
};

struct PersistNodeStored
{
    int32_t value = 0;
    PersistStoredReference other;

    static const char* GetTypeName() { return "PersistNode"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(value, "m_Value");
        transfer.Transfer(other.fileID, "m_FileID");
        transfer.Transfer(other.pathID, "m_PathID");
    }
};

// A component of a scene: its game-object link as components store it, then a value.
class PersistSceneComponent : public Component
{
public:
    PersistSceneComponent(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    const ClassRecord* GetClassRecord() const override;
    void SerializeRead(StreamedBinaryReader& transfer) override
    {
        Component::SerializeRead(transfer);
        transfer.Transfer(m_Value, "m_Value");
    }
    int32_t m_Value = 0;
};

// A stored game object whose component list names the given local ids of the same file.
void AddPersistStoredGameObject(SerializedFileWriter& writer, int64_t localID, const char* name,
                                std::initializer_list<int64_t> components, uint32_t layer, bool active)
{
    StoredGameObject stored;
    for (int64_t component : components)
        stored.components.push_back(StoredObjectReference{0, component});
    stored.layer = layer;
    stored.name = name;
    stored.active = active;
    writer.AddObject(localID, g_GameObjectClassRecord.classID, stored);
}

struct PersistStoredSceneComponent
{
    StoredObjectReference gameObject;
    int32_t value = 0;

    static const char* GetTypeName() { return "PersistSceneComponent"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(value, "m_Value");
    }
};

enum : int32_t
{
    kSceneComponentClassID = 30305,
};
ClassRecord g_PersistSceneComponentClassRecord = {};
const ClassRecord* PersistSceneComponent::GetClassRecord() const
{
    return &g_PersistSceneComponentClassRecord;
}

void RegisterPersistTestClasses()
{
    TypeRegistry& registry = *GetTypeRegistry();
    if (registry.FindByID(kNodeClassID) != nullptr)
        return;
    const struct
    {
        const ClassRecord* base;
        ClassRecord::Factory factory;
        const char* name;
        int32_t classID;
        ClassRecord* record;
    } rows[] = {
        {&g_ObjectClassRecord, &ObjectFactory<PersistNode>, "PersistNode", kNodeClassID, &g_PersistNodeClassRecord},
        {&g_GameManagerClassRecord, &ObjectFactory<PersistNodeManager>, "PersistNodeManager", kNodeManagerClassID,
         &g_PersistNodeManagerClassRecord},
        {&g_ComponentClassRecord, &ObjectFactory<PersistNodeComponent>, "PersistNodeComponent", kNodeComponentClassID,
         &g_PersistNodeComponentClassRecord},
        {&g_TransformClassRecord, &ObjectFactory<PersistNodeTransformKind>, "PersistNodeTransformKind",
         kNodeTransformKindClassID, &g_PersistNodeTransformKindClassRecord},
        {&g_ComponentClassRecord, &ObjectFactory<PersistSceneComponent>, "PersistSceneComponent",
         kSceneComponentClassID, &g_PersistSceneComponentClassRecord},
    };
    for (const auto& row : rows)
        RegisterClass(registry, ClassRegistration{row.base, row.factory, row.name, "", row.classID, 64,
                                                  kClassRecordUnnumbered, 0, false, false, false, false, false,
                                                  row.record, nullptr, nullptr, nullptr});
    registry.InitializeAllTypes();
}

// One object of a file to write.
struct PersistObjectSpec
{
    int64_t localID;
    int32_t classID;
    int32_t value;
    int32_t otherFileID;
    int64_t otherLocalID;
};

bool WritePersistFile(const std::string& path, const std::vector<PersistObjectSpec>& objects,
                      const std::vector<std::string>& externals = {}, uint32_t version = 17)
{
    SerializedFileWriter writer;
    writer.SetFormatVersion(version);
    // Without stored layouts the objects are read plainly, whatever their live layout says.
    writer.SetTypeTreesEnabled(false);
    for (const PersistObjectSpec& entry : objects)
    {
        PersistNodeStored stored;
        stored.value = entry.value;
        stored.other.fileID = entry.otherFileID;
        stored.other.pathID = entry.otherLocalID;
        writer.AddObject(entry.localID, entry.classID, stored);
    }
    for (const std::string& external : externals)
        writer.AddExternal(external.c_str(), GUID());
    return writer.WriteToPath(path.c_str());
}

std::string g_PersistConsole;
bool CollectPersistConsole(int, const char* format, va_list arguments)
{
    char text[512];
    vsnprintf(text, sizeof(text), format, arguments);
    g_PersistConsole += text;
    return false;
}

class PersistentManagerTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { RegisterPersistTestClasses(); }

    void SetUp() override
    {
        m_Manager = GetPersistentObjectManager();
        ASSERT_NE(nullptr, m_Manager);
        g_PersistEvents.clear();
        g_PersistDereferenceWhileReading = 0;
        g_PersistDereferenced = nullptr;
    }
    void TearDown() override
    {
        for (int32_t instanceID : m_LiveIDs)
        {
            if (Object* object = GetInstanceIDMap()->Find(instanceID))
                DestroyObjectNow(object);
        }
        m_Manager->CloseAllFiles();
        for (const std::string& path : m_Paths)
            m_Manager->RemoveInstanceIDsOfPath(path);
    }

    // A file in the scratch folder, forgotten by the manager at the end of the test.
    std::string File(const std::string& name)
    {
        m_Paths.push_back(m_Folder.File(name));
        return m_Paths.back();
    }
    int32_t IDOf(const std::string& path, int64_t localID)
    {
        const int32_t instanceID = m_Manager->InstanceIDFromPathAndFileID(path, localID);
        m_LiveIDs.push_back(instanceID);
        return instanceID;
    }
    int32_t IndexOf(const std::string& path)
    {
        m_Manager->Lock();
        const int32_t index = m_Manager->PathToIndex(path, true);
        m_Manager->Unlock();
        return index;
    }
    template<class T>
    T* Live(int32_t instanceID)
    {
        return static_cast<T*>(GetInstanceIDMap()->Find(instanceID));
    }

    PersistentObjectManager* m_Manager = nullptr;
    ScratchFolder m_Folder;
    std::vector<std::string> m_Paths;
    std::vector<int32_t> m_LiveIDs;
};
} // namespace PersistentManagerTestFixtures
