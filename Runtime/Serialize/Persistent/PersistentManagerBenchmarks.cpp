// Loading a file of 100,000 small objects end to end through the persistent object manager (open,
// instance ids, production, reading, integration in awake order) beside its anchor: opening the same
// file and reading the same records with the plain reader into one reused object.
//
// Reading 20,000 objects whose stored layout lists their fields in another order than the class asks
// for them, through the serialized file (by name, with the read plan the file keeps for the stored
// type), beside the same objects stored in the class's own layout and read plainly.

// goal BM_PersistentManager_LoadFileOfSmallObjects <= 1.5 x BM_PersistentManager_PlainReaderAnchor
// goal BM_SerializedFile_ReadReorderedObjectsByName <= 1.5 x BM_SerializedFile_ReadObjectsPlainlyAnchor

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Serialize/Persistent/SerializedFile.h"
#include "Runtime/Serialize/Persistent/Testing/PersistentBenchSupport.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Serialize/Testing/BenchScalarRecord.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{
enum : int32_t
{
    kPersistBenchObjectCount = 100000,
    kPersistBenchClassID = 30401,
    kPersistBenchRecordClassID = 30402,
    kPersistBenchRecordCount = 20000,
};

ClassRecord g_PersistBenchClassRecord = {};
ClassRecord g_PersistBenchRecordClassRecord = {};

// An object of twenty scalars, read plainly or by name.
class PersistBenchRecordObject : public Object
{
public:
    PersistBenchRecordObject(MemoryLabel label, ObjectCreationMode mode) : Object(label, mode) {}
    const ClassRecord* GetClassRecord() const override { return &g_PersistBenchRecordClassRecord; }
    void SerializeRead(StreamedBinaryReader& transfer) override { m_Record.Transfer(transfer); }
    void SerializeTypeTree(TypeTreeGenerator& transfer) override
    {
        transfer.BeginField("Base", BenchScalarRecord::GetTypeName(), this, 0);
        m_Record.Transfer(transfer);
        transfer.EndField();
    }
    void SerializeCheckedRead(SafeBinaryReader& transfer) override
    {
        SafeReadRootFields(transfer, m_Record, BenchScalarRecord::GetTypeName());
    }

    BenchScalarRecord m_Record = {};
};

// A small object: a few scalars.
class PersistBenchObject : public Object
{
public:
    PersistBenchObject(MemoryLabel label, ObjectCreationMode mode) : Object(label, mode) {}
    const ClassRecord* GetClassRecord() const override { return &g_PersistBenchClassRecord; }
    void SerializeRead(StreamedBinaryReader& transfer) override
    {
        transfer.Transfer(m_Value, "m_Value");
        transfer.Transfer(m_Weight, "m_Weight");
        transfer.Transfer(m_Flags, "m_Flags");
    }

    int32_t m_Value = 0;
    float m_Weight = 0.0f;
    uint32_t m_Flags = 0;
};

struct PersistBenchStored
{
    int32_t value = 0;
    float weight = 0.0f;
    uint32_t flags = 0;

    static const char* GetTypeName() { return "PersistBenchObject"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(value, "m_Value");
        transfer.Transfer(weight, "m_Weight");
        transfer.Transfer(flags, "m_Flags");
    }
};

// The benchmark's classes, on top of the core ones.
void RegisterPersistBenchClasses()
{
    if (FindClassByID(4) == nullptr)
        RegisterCoreClasses();
    RegisterClass(*GetTypeRegistry(),
                  ClassRegistration{&g_ObjectClassRecord, &ObjectFactory<PersistBenchObject>, "PersistBenchObject", "",
                                    kPersistBenchClassID, 24, kClassRecordUnnumbered, 0, false, false, false, false,
                                    false, &g_PersistBenchClassRecord, nullptr, nullptr, nullptr});
    RegisterClass(*GetTypeRegistry(),
                  ClassRegistration{&g_ObjectClassRecord, &ObjectFactory<PersistBenchRecordObject>,
                                    "PersistBenchRecordObject", "", kPersistBenchRecordClassID, 24, kClassRecordUnnumbered,
                                    0, false, false, false, false, false, &g_PersistBenchRecordClassRecord, nullptr,
                                    nullptr, nullptr});
    GetTypeRegistry()->InitializeAllTypes();
}

// The engine as the player starts it, once for the program.
void StartPersistBenchEngine()
{
    PersistentBenchSupport::StartPersistentBenchEngine(&RegisterPersistBenchClasses);
}

// The writer's file in a new folder of its own, named after what it holds; the path, or empty on
// failure. The manager looks for the file's resource companions, and for a missing one the player's
// letter-case resolution reads every folder of the path from the root down until it finds each
// component: in /tmp, shared with every other program (thousands of entries on a busy machine),
// that reading grows with whatever else lies there, while a game's data folder sits among few. So
// the folder goes in /dev/shm where there is one, else in /tmp.
std::string WritePersistBenchTemporaryFile(SerializedFileWriter& writer, const char* what)
{
    for (const char* parent : {"/dev/shm", "/tmp"})
    {
        std::string folder = std::string(parent) + "/zanth-persist-" + what + "-XXXXXX";
        if (mkdtemp(folder.data()) == nullptr)
            continue;
        const std::string path = folder + "/" + what;
        if (writer.WriteToPath(path.c_str()))
            return path;
        rmdir(folder.c_str());
    }
    return std::string();
}

// The file and the folder it was written in.
void RemovePersistBenchTemporaryFile(const std::string& path)
{
    unlink(path.c_str());
    rmdir(path.substr(0, path.rfind('/')).c_str());
}

std::string WritePersistBenchFile()
{
    SerializedFileWriter writer;
    writer.SetTypeTreesEnabled(false);
    for (int32_t i = 1; i <= kPersistBenchObjectCount; ++i)
    {
        PersistBenchStored stored;
        stored.value = i;
        stored.weight = 0.5f * static_cast<float>(i);
        stored.flags = static_cast<uint32_t>(i) * 7u;
        writer.AddObject(i, kPersistBenchClassID, stored);
    }
    return WritePersistBenchTemporaryFile(writer, "bench");
}

void BM_PersistentManager_LoadFileOfSmallObjects(benchmark::State& state)
{
    StartPersistBenchEngine();
    const std::string path = WritePersistBenchFile();
    if (path.empty())
    {
        state.SkipWithError("the benchmark file could not be written");
        return;
    }
    PersistentObjectManager& manager = *GetPersistentObjectManager();
    dynamic_array<int32_t> ids(kMemTempAlloc);
    for (auto _ : state)
    {
        if (manager.LoadFileSynchronously(path) == kLoadFileFailed)
            state.SkipWithError("the benchmark file did not load");

        state.PauseTiming();
        ids.clear();
        manager.GetInstanceIDsOfFile(path, ids);
        if (ids.size() != kPersistBenchObjectCount)
            state.SkipWithError("not every object was loaded");
        // Forgotten without being recorded as destroyed, so that the next load starts from scratch.
        for (int32_t instanceID : ids)
            DestroyObjectByInstanceID(instanceID);
        manager.CloseAllFiles();
        manager.RemoveInstanceIDsOfPath(path);
        state.ResumeTiming();
    }
    state.counters["objects/s"] =
        benchmark::Counter(double(kPersistBenchObjectCount), benchmark::Counter::kIsIterationInvariantRate);
    RemovePersistBenchTemporaryFile(path);
}
BENCHMARK(BM_PersistentManager_LoadFileOfSmallObjects)->Unit(benchmark::kMillisecond);

void BM_PersistentManager_PlainReaderAnchor(benchmark::State& state)
{
    StartPersistBenchEngine();
    const std::string path = WritePersistBenchFile();
    if (path.empty())
    {
        state.SkipWithError("the benchmark file could not be written");
        return;
    }
    PersistBenchObject* target = static_cast<PersistBenchObject*>(
        Object::CreateByFactory(&g_PersistBenchClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    int64_t checksum = 0;
    for (auto _ : state)
    {
        SerializedFile* file = ZANTH_NEW(SerializedFile, kMemSerialization)();
        if (file->Open(path.c_str(), ResourceImageGroup(), 7168, 0) != kSerializedFileOpenSuccess)
            state.SkipWithError("the benchmark file did not open");
        for (const SerializedFile::ObjectRecord& record : file->GetObjects())
        {
            file->ReadObject(record.localID, kSerializedFileReadOnCallingThread, true, nullptr, nullptr, *target);
            checksum += target->m_Value;
        }
        file->Release();
    }
    benchmark::DoNotOptimize(checksum);
    DestroyObjectNow(target);
    state.counters["objects/s"] =
        benchmark::Counter(double(kPersistBenchObjectCount), benchmark::Counter::kIsIterationInvariantRate);
    RemovePersistBenchTemporaryFile(path);
}
BENCHMARK(BM_PersistentManager_PlainReaderAnchor)->Unit(benchmark::kMillisecond);

// The record file in the given stored layout; the path, or empty on failure.
template<class StoredRecord>
std::string WritePersistBenchRecordFile()
{
    SerializedFileWriter writer;
    StoredRecord stored = {};
    const int type = writer.AddTypeFrom(kPersistBenchRecordClassID, &stored, SerializedFileWriterRoutinesOf<StoredRecord>());
    for (int32_t i = 1; i <= kPersistBenchRecordCount; ++i)
    {
        stored.i0 = i, stored.i1 = i + 1, stored.i2 = i + 2, stored.i3 = i + 3;
        stored.i4 = i + 4, stored.i5 = i + 5, stored.i6 = i + 6, stored.i7 = i + 7;
        stored.f0 = 0.5f * float(i), stored.f1 = 1.0f, stored.f2 = 2.0f, stored.f3 = 3.0f;
        stored.f4 = 4.0f, stored.f5 = 5.0f, stored.f6 = 6.0f, stored.f7 = 7.0f;
        stored.s0 = uint16_t(i), stored.s1 = uint16_t(i * 3), stored.b0 = uint8_t(i), stored.b1 = uint8_t(i >> 8);
        writer.AddObjectOfType(i, type, stored);
    }
    return WritePersistBenchTemporaryFile(writer, "records");
}

template<class StoredRecord>
void ReadPersistBenchRecords(benchmark::State& state, bool expectReadByName)
{
    StartPersistBenchEngine();
    const std::string path = WritePersistBenchRecordFile<StoredRecord>();
    if (path.empty())
    {
        state.SkipWithError("the benchmark file could not be written");
        return;
    }
    SerializedFile* file = ZANTH_NEW(SerializedFile, kMemSerialization)();
    if (file->Open(path.c_str(), ResourceImageGroup(), 7168, 0) != kSerializedFileOpenSuccess)
    {
        state.SkipWithError("the benchmark file did not open");
        file->Release();
        RemovePersistBenchTemporaryFile(path);
        return;
    }
    PersistBenchRecordObject* target = static_cast<PersistBenchRecordObject*>(
        Object::CreateByFactory(&g_PersistBenchRecordClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    int64_t checksum = 0;
    bool readByName = !expectReadByName;
    for (auto _ : state)
    {
        for (const SerializedFile::ObjectRecord& record : file->GetObjects())
        {
            file->ReadObject(record.localID, kSerializedFileReadOnCallingThread, true, nullptr, &readByName, *target);
            checksum += target->m_Record.i0 + target->m_Record.s1;
        }
    }
    if (readByName != expectReadByName)
        state.SkipWithError("the objects were not read the way the benchmark measures");
    benchmark::DoNotOptimize(checksum);
    DestroyObjectNow(target);
    file->Release();
    state.counters["objects/s"] =
        benchmark::Counter(double(kPersistBenchRecordCount), benchmark::Counter::kIsIterationInvariantRate);
    RemovePersistBenchTemporaryFile(path);
}

void BM_SerializedFile_ReadReorderedObjectsByName(benchmark::State& state)
{
    ReadPersistBenchRecords<BenchReorderedScalarRecord>(state, true);
}
BENCHMARK(BM_SerializedFile_ReadReorderedObjectsByName)->Unit(benchmark::kMillisecond);

void BM_SerializedFile_ReadObjectsPlainlyAnchor(benchmark::State& state)
{
    ReadPersistBenchRecords<BenchScalarRecord>(state, false);
}
BENCHMARK(BM_SerializedFile_ReadObjectsPlainlyAnchor)->Unit(benchmark::kMillisecond);
}
