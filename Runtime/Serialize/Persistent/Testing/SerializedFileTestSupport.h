#pragma once
// Test support for the serialized file tests: registered object classes with transfer routines that
// count how they were read, an older layout of one of them, and a global environment that starts the
// file system, the read manager and the object module the way the player does.

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryWriter.h"
#include "Runtime/Serialize/Testing/SerializeFileFixtures.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace SerializedFileTestSupport
{
using namespace SerializeFileFixtures;

// Ids no engine class uses, small enough for the 16-bit class ids of the older object records.
enum : int32_t
{
    kTestItemClassID = 30201,
    kTestImageUserClassID = 30202,
};

inline ClassRecord g_TestItemClassRecord = {};
inline ClassRecord g_TestImageUserClassRecord = {};

// How an object was filled, so that tests can tell plain reads from reads by name.
struct ReadCounts
{
    int plainReads = 0;
    int swappedReads = 0;
    int checkedReads = 0;
    int typeTrees = 0;
    int resets = 0;
};

// Scalars, an aligned bool, a string, an array and a 64-bit value.
class TestItem : public Object
{
public:
    TestItem(MemoryLabel label, ObjectCreationMode mode) : Object(label, mode) {}
    const ClassRecord* GetClassRecord() const override { return &g_TestItemClassRecord; }

    void SerializeWrite(StreamedBinaryWriter& transfer) override { Transfer(transfer); }
    void SerializeRead(StreamedBinaryReader& transfer) override
    {
        ++counts.plainReads;
        Transfer(transfer);
    }
    void SerializeReadSwapped(StreamedBinaryReaderSwapped& transfer) override
    {
        ++counts.swappedReads;
        Transfer(transfer);
    }
    void SerializeTypeTree(TypeTreeGenerator& transfer) override
    {
        ++counts.typeTrees;
        transfer.BeginField("Base", "TestItem", this, 0);
        Transfer(transfer);
        transfer.EndField();
    }
    void SerializeCheckedRead(SafeBinaryReader& transfer) override
    {
        ++counts.checkedReads;
        SafeReadRootFields(transfer, *this, "TestItem");
    }
    void ResetToDefaults() override
    {
        ++counts.resets;
        m_Value = -1;
    }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Value, "m_Value");
        transfer.Transfer(m_Weight, "m_Weight");
        transfer.Transfer(m_Flag, "m_Flag");
        transfer.Align();
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_Numbers, "m_Numbers");
        transfer.Transfer(m_Big, "m_Big");
    }

    int32_t m_Value = 0;
    float m_Weight = 0.0f;
    bool m_Flag = false;
    InlineString m_Name;
    dynamic_array<int32_t> m_Numbers;
    int64_t m_Big = 0;
    ReadCounts counts;
};

// An older layout of TestItem: the same root type name, fewer fields.
struct TestItemOldLayout
{
    int32_t m_Value = 0;
    InlineString m_Name;

    static const char* GetTypeName() { return "TestItem"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Value, "m_Value");
        transfer.Transfer(m_Name, "m_Name");
    }
};

// Stores a range of resource image 1 and copies it out when read plainly.
class TestImageUser : public Object
{
public:
    TestImageUser(MemoryLabel label, ObjectCreationMode mode) : Object(label, mode) {}
    const ClassRecord* GetClassRecord() const override { return &g_TestImageUserClassRecord; }

    void SerializeWrite(StreamedBinaryWriter& transfer) override { Transfer(transfer); }
    void SerializeRead(StreamedBinaryReader& transfer) override
    {
        Transfer(transfer);
        const uint8_t* bytes = transfer.GetCachedReader().GetResourceImageData(1, m_Offset, m_Size);
        imageBytes = bytes != nullptr ? std::string(reinterpret_cast<const char*>(bytes), m_Size) : std::string();
        found = bytes != nullptr;
    }
    void SerializeTypeTree(TypeTreeGenerator& transfer) override
    {
        transfer.BeginField("Base", "TestImageUser", this, 0);
        Transfer(transfer);
        transfer.EndField();
    }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Offset, "offset");
        transfer.Transfer(m_Size, "size");
    }

    uint32_t m_Offset = 0;
    uint32_t m_Size = 0;
    std::string imageBytes;
    bool found = false;
};

inline void RegisterSerializedFileTestClasses(TypeRegistry& registry)
{
    if (registry.FindByID(kTestItemClassID) != nullptr)
        return;
    RegisterClass(registry, ClassRegistration{&g_ObjectClassRecord, &ObjectFactory<TestItem>, "TestItem", "",
                                              kTestItemClassID, 64, kClassRecordUnnumbered, 0, false, false, false,
                                              false, false, &g_TestItemClassRecord, nullptr, nullptr, nullptr});
    RegisterClass(registry, ClassRegistration{&g_ObjectClassRecord, &ObjectFactory<TestImageUser>, "TestImageUser",
                                              "", kTestImageUserClassID, 24, kClassRecordUnnumbered, 0, false, false,
                                              false, false, false, &g_TestImageUserClassRecord, nullptr, nullptr,
                                              nullptr});
}

// The program's object-module environment (ObjectTestFixtures.h) starts the persistent object
// manager and registers these classes too.
inline void AddSerializedFileTestClasses()
{
    ObjectTestFixtures::AddTestClassRegistration(&RegisterSerializedFileTestClasses);
    ObjectTestFixtures::UsePersistenceForTests(&CreatePersistentObjectManager, &DestroyPersistentObjectManager);
}

template<class T>
T* NewTestObject(const ClassRecord& record)
{
    return static_cast<T*>(Object::CreateByFactory(&record, 0, kMemBaseObject, kCreateAndRegister));
}

}
