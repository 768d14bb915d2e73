// The checked reader on a stored layout whose fields lie in another order than the code asks for
// them, beside the plain streamed reader on the same records in the current layout: once as many
// small objects (one reader set up per object, as a file's objects are read, with the read plan a
// file keeps per stored type, and once without it) and once as one object holding an array of the
// records. The same layout read by name shows what the lookup costs alone.

// goal BM_SafeBinaryReader_ReorderedRecordObjects <= 1.5 x BM_StreamedBinaryReader_RecordObjects
// goal BM_SafeBinaryReader_ReorderedRecordArray <= 1.5 x BM_StreamedBinaryReader_RecordArray

#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/MemorySerialization.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryWriter.h"

#include "Runtime/Serialize/Testing/BenchScalarRecord.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

namespace
{
typedef BenchScalarRecord SafeBenchCurrentRecord;
typedef BenchReorderedScalarRecord SafeBenchReorderedRecord;

const int kSafeBenchRecordCount = 20000;
const uint32_t kSafeBenchRecordBytes = 8 * 4 + 8 * 4 + 2 * 2 + 2;

template<class Record>
struct SafeBenchRecordArray
{
    dynamic_array<Record> records{kMemTempAlloc};
    static const char* GetTypeName() { return "BenchRecordArray"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(records, "records");
    }
};

template<class Record>
SafeBenchRecordArray<Record> MakeSafeBenchRecords()
{
    SafeBenchRecordArray<Record> array;
    array.records.resize(kSafeBenchRecordCount);
    for (int i = 0; i < kSafeBenchRecordCount; ++i)
    {
        Record& r = array.records[i];
        r.i0 = i, r.i1 = i + 1, r.i2 = i + 2, r.i3 = i + 3, r.i4 = i + 4, r.i5 = i + 5, r.i6 = i + 6, r.i7 = i + 7;
        r.f0 = 0.5f * i, r.f1 = 1.0f, r.f2 = 2.0f, r.f3 = 3.0f, r.f4 = 4.0f, r.f5 = 5.0f, r.f6 = 6.0f, r.f7 = 7.0f;
        r.s0 = uint16_t(i), r.s1 = uint16_t(i * 3), r.b0 = uint8_t(i), r.b1 = uint8_t(i >> 8);
    }
    return array;
}

// One layout's data and trees: the whole array as one object, and one record's tree for the
// records read as objects of their own (the array's count is the first four bytes). Kept for the
// whole run, so the bytes are file memory, not temporary memory.
struct SafeBenchStoredRecords
{
    dynamic_array<uint8_t> bytes{kMemFile};
    TypeTree arrayTree{kMemTypeTree};
    TypeTree recordTree{kMemTypeTree};
};

template<class Record>
SafeBenchStoredRecords& StoreSafeBenchRecords()
{
    static SafeBenchStoredRecords* stored = nullptr;
    if (stored == nullptr)
    {
        stored = new SafeBenchStoredRecords();
        SafeBenchRecordArray<Record> array = MakeSafeBenchRecords<Record>();
        WriteValueToVector(array, stored->bytes, 0);
        GenerateValueTypeTree(array, stored->arrayTree, 0);
        GenerateValueTypeTree(array.records[0], stored->recordTree, 0);
    }
    return *stored;
}

// The data as the blocks of a serialized file's cache (7168 bytes each) present it.
class SafeBenchFileBlockCache : public CacheReaderBase
{
public:
    enum { kBlockSize = 7168 };
    explicit SafeBenchFileBlockCache(const dynamic_array<uint8_t>& bytes) : m_Bytes(bytes) {}
    void DirectRead(void* buffer, uint32_t position, uint32_t size) override { memcpy(buffer, m_Bytes.data() + position, size); }
    void LockCacheBlock(int block, const uint8_t** begin, const uint8_t** end) override
    {
        size_t offset = size_t(block) * kBlockSize;
        if (offset >= m_Bytes.size())
        {
            *begin = *end = nullptr;
            return;
        }
        *begin = m_Bytes.data() + offset;
        *end = *begin + (m_Bytes.size() - offset < kBlockSize ? m_Bytes.size() - offset : size_t(kBlockSize));
    }
    void UnlockCacheBlock(int) override {}
    int GetCacheBlockSize() const override { return kBlockSize; }
    std::string GetPathName() const override { return "benchmark"; }
    uint32_t GetFileLength() const override { return static_cast<uint32_t>(m_Bytes.size()); }

private:
    const dynamic_array<uint8_t>& m_Bytes;
};

volatile int32_t g_SafeBenchSink;

void BM_StreamedBinaryReader_RecordObjects(benchmark::State& state)
{
    SafeBenchStoredRecords& stored = StoreSafeBenchRecords<SafeBenchCurrentRecord>();
    SafeBenchFileBlockCache cache(stored.bytes);
    SafeBenchCurrentRecord record{};
    for (auto _ : state)
    {
        for (int i = 0; i < kSafeBenchRecordCount; ++i)
        {
            StreamedBinaryReader reader(0, kMemTempAlloc);
            reader.GetCachedReader().InitRead(cache, 4 + i * kSafeBenchRecordBytes, kSafeBenchRecordBytes);
            record.Transfer(reader);
            reader.GetCachedReader().End();
        }
        g_SafeBenchSink = record.i0;
    }
    state.SetItemsProcessed(state.iterations() * kSafeBenchRecordCount);
}
BENCHMARK(BM_StreamedBinaryReader_RecordObjects);

// With a plan, the objects are read as a serialized file reads the objects of one stored type: the
// plan recorded from the first object answers the others. Without, each object is searched field by
// field.
template<class StoredRecord>
void SafeBenchReadRecordObjects(benchmark::State& state, bool withPlan)
{
    SafeBenchStoredRecords& stored = StoreSafeBenchRecords<StoredRecord>();
    SafeBenchFileBlockCache cache(stored.bytes);
    SafeBenchCurrentRecord record{};
    SafeReadPlan plan(kMemTempAlloc);
    for (auto _ : state)
    {
        for (int i = 0; i < kSafeBenchRecordCount; ++i)
            SafeReadValue(record, stored.recordTree.Root(), cache, 4 + i * kSafeBenchRecordBytes, kSafeBenchRecordBytes, 0,
                          kMemTempAlloc, withPlan ? &plan : nullptr);
        g_SafeBenchSink = record.i0;
    }
    if (withPlan && plan.GetSearchedCount() != 0)
        state.SkipWithError("the plan did not answer every request");
    state.SetItemsProcessed(state.iterations() * kSafeBenchRecordCount);
}

void BM_SafeBinaryReader_ReorderedRecordObjects(benchmark::State& state)
{
    SafeBenchReadRecordObjects<SafeBenchReorderedRecord>(state, true);
}
BENCHMARK(BM_SafeBinaryReader_ReorderedRecordObjects);

void BM_SafeBinaryReader_SameLayoutRecordObjects(benchmark::State& state)
{
    SafeBenchReadRecordObjects<SafeBenchCurrentRecord>(state, true);
}
BENCHMARK(BM_SafeBinaryReader_SameLayoutRecordObjects);

void BM_SafeBinaryReader_ReorderedRecordObjectsWithoutPlan(benchmark::State& state)
{
    SafeBenchReadRecordObjects<SafeBenchReorderedRecord>(state, false);
}
BENCHMARK(BM_SafeBinaryReader_ReorderedRecordObjectsWithoutPlan);

void BM_StreamedBinaryReader_RecordArray(benchmark::State& state)
{
    SafeBenchStoredRecords& stored = StoreSafeBenchRecords<SafeBenchCurrentRecord>();
    SafeBenchFileBlockCache cache(stored.bytes);
    SafeBenchRecordArray<SafeBenchCurrentRecord> array;
    for (auto _ : state)
    {
        StreamedBinaryReader reader(0, kMemTempAlloc);
        reader.GetCachedReader().InitRead(cache, 0, static_cast<uint32_t>(stored.bytes.size()));
        array.Transfer(reader);
        reader.GetCachedReader().End();
        g_SafeBenchSink = array.records[kSafeBenchRecordCount - 1].i0;
    }
    state.SetItemsProcessed(state.iterations() * kSafeBenchRecordCount);
}
BENCHMARK(BM_StreamedBinaryReader_RecordArray);

void BM_SafeBinaryReader_ReorderedRecordArray(benchmark::State& state)
{
    SafeBenchStoredRecords& stored = StoreSafeBenchRecords<SafeBenchReorderedRecord>();
    SafeBenchFileBlockCache cache(stored.bytes);
    SafeBenchRecordArray<SafeBenchCurrentRecord> array;
    for (auto _ : state)
    {
        SafeReadValue(array, stored.arrayTree.Root(), cache, 0, static_cast<uint32_t>(stored.bytes.size()), 0, kMemTempAlloc);
        g_SafeBenchSink = array.records[kSafeBenchRecordCount - 1].i0;
    }
    state.SetItemsProcessed(state.iterations() * kSafeBenchRecordCount);
}
BENCHMARK(BM_SafeBinaryReader_ReorderedRecordArray);
} // namespace
