// Loading a file of 100,000 small objects end to end through the persistent object manager (open,
// instance ids, production, reading, integration in awake order) beside its anchor: opening the same
// file and reading the same records with the plain reader into one reused object.

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Serialize/Persistent/SerializedFile.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

#include <benchmark/benchmark.h>

#include <string>
#include <unistd.h>

namespace
{
enum : int32_t
{
    kPersistBenchObjectCount = 100000,
    kPersistBenchClassID = 30401,
};

ClassRecord g_PersistBenchClassRecord = {};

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

// The engine as the player starts it, once for the program.
void StartPersistBenchEngine()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    if (GetFileSystem() == nullptr)
        CreateFileSystem();
    ExecuteRuntimeInitializations();
    CreatePersistentObjectManager();
    if (FindClassByID(4) == nullptr)
        RegisterCoreClasses();
    RegisterClass(*GetTypeRegistry(),
                  ClassRegistration{&g_ObjectClassRecord, &ObjectFactory<PersistBenchObject>, "PersistBenchObject", "",
                                    kPersistBenchClassID, 24, kClassRecordUnnumbered, 0, false, false, false, false,
                                    false, &g_PersistBenchClassRecord, nullptr, nullptr, nullptr});
    GetTypeRegistry()->InitializeAllTypes();
    if (GetAsyncReadManager() == nullptr)
        CreateAsyncReadManager();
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
    char pattern[] = "/tmp/zanth-persist-bench-XXXXXX";
    int descriptor = mkstemp(pattern);
    if (descriptor < 0)
        return std::string();
    close(descriptor);
    return writer.WriteToPath(pattern) ? std::string(pattern) : std::string();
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
    unlink(path.c_str());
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
    unlink(path.c_str());
}
BENCHMARK(BM_PersistentManager_PlainReaderAnchor)->Unit(benchmark::kMillisecond);
}
