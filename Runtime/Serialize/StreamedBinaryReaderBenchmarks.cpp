// The streamed reader's fast path beside hand-written decoding of the same bytes: small records of
// twenty scalars (the field-by-field path) and one large float array (the block path) beside memcpy.

// goal BM_CheckedPointerBumpDecoder_SmallRecords <= 1.5 x BM_PointerBumpDecoder_SmallRecords
// goal BM_StreamedBinaryReader_FloatArray64MiB <= 1.5 x BM_Memcpy_FloatArray64MiB

#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryWriter.h"

#include "Runtime/Serialize/Testing/BenchScalarRecord.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace
{
typedef BenchScalarRecord SmallScalarRecord;

const int kRecordCount = 100000;
const size_t kFloatCount = (64u << 20) / sizeof(float);

template<class T>
void WriteToBytes(T& value, dynamic_array<uint8_t>& bytes)
{
    MemoryCacheWriter cache(bytes);
    StreamedBinaryWriter writer(0);
    writer.GetCachedWriter().InitWrite(cache);
    SerializeTraits<T>::Transfer(value, writer);
    writer.GetCachedWriter().CompleteWriting();
}

// The memory data as the blocks of a serialized file's cache (7168 bytes each) present it.
class FileSizedBlockCache : public CacheReaderBase
{
public:
    enum { kBlockSize = 7168 };
    explicit FileSizedBlockCache(const dynamic_array<uint8_t>& bytes) : m_Bytes(bytes) {}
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

template<class Cache, class T>
void ReadFromBytes(T& value, const dynamic_array<uint8_t>& bytes)
{
    Cache cache(bytes);
    StreamedBinaryReader reader(0, kMemTempAlloc);
    reader.GetCachedReader().InitRead(cache, 0, static_cast<uint32_t>(bytes.size()));
    SerializeTraits<T>::Transfer(value, reader);
    reader.GetCachedReader().End();
}

const dynamic_array<uint8_t>& RecordBytes()
{
    static dynamic_array<uint8_t>* bytes = nullptr;
    if (bytes == nullptr)
    {
        bytes = new dynamic_array<uint8_t>(kMemTempAlloc);
        dynamic_array<SmallScalarRecord> records(kMemTempAlloc);
        records.resize(kRecordCount);
        for (int i = 0; i < kRecordCount; ++i)
        {
            SmallScalarRecord& r = records[i];
            r = SmallScalarRecord{i, i + 1, i + 2, i + 3, i + 4, i + 5, i + 6, i + 7, 0.5f * i, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f,
                                  7.0f, uint16_t(i), uint16_t(i * 3), uint8_t(i), uint8_t(i >> 8)};
        }
        WriteToBytes(records, *bytes);
    }
    return *bytes;
}

const dynamic_array<uint8_t>& FloatBytes()
{
    static dynamic_array<uint8_t>* bytes = nullptr;
    if (bytes == nullptr)
    {
        bytes = new dynamic_array<uint8_t>(kMemTempAlloc);
        dynamic_array<float> values(kMemTempAlloc);
        values.resize(kFloatCount);
        for (size_t i = 0; i < kFloatCount; ++i)
            values[i] = static_cast<float>(i);
        WriteToBytes(values, *bytes);
    }
    return *bytes;
}

template<class T>
inline void Take(const uint8_t*& cursor, T& value)
{
    memcpy(&value, cursor, sizeof(T));
    cursor += sizeof(T);
}

template<class Cache>
void BM_StreamedBinaryReader_SmallRecords(benchmark::State& state)
{
    const dynamic_array<uint8_t>& bytes = RecordBytes();
    dynamic_array<SmallScalarRecord> records(kMemTempAlloc);
    records.resize(kRecordCount);
    for (auto _ : state)
    {
        ReadFromBytes<Cache>(records, bytes);
        benchmark::DoNotOptimize(records.data());
        benchmark::ClobberMemory();
    }
    if (records.size() != size_t(kRecordCount) || records[kRecordCount - 1].i7 != kRecordCount + 6)
        state.SkipWithError("the records did not read back");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
    state.SetItemsProcessed(int64_t(state.iterations()) * kRecordCount);
}
// Over the 256-byte blocks of in-memory copies, and over blocks of a serialized file's size.
BENCHMARK_TEMPLATE(BM_StreamedBinaryReader_SmallRecords, MemoryCacheReader)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_StreamedBinaryReader_SmallRecords, FileSizedBlockCache)->Unit(benchmark::kMicrosecond);

void BM_PointerBumpDecoder_SmallRecords(benchmark::State& state)
{
    const dynamic_array<uint8_t>& bytes = RecordBytes();
    dynamic_array<SmallScalarRecord> records(kMemTempAlloc);
    records.resize(kRecordCount);
    for (auto _ : state)
    {
        const uint8_t* cursor = bytes.data();
        int32_t count;
        Take(cursor, count);
        records.resize(static_cast<size_t>(count));
        for (SmallScalarRecord& r : records)
        {
            Take(cursor, r.i0);
            Take(cursor, r.i1);
            Take(cursor, r.i2);
            Take(cursor, r.i3);
            Take(cursor, r.i4);
            Take(cursor, r.i5);
            Take(cursor, r.i6);
            Take(cursor, r.i7);
            Take(cursor, r.f0);
            Take(cursor, r.f1);
            Take(cursor, r.f2);
            Take(cursor, r.f3);
            Take(cursor, r.f4);
            Take(cursor, r.f5);
            Take(cursor, r.f6);
            Take(cursor, r.f7);
            Take(cursor, r.s0);
            Take(cursor, r.s1);
            Take(cursor, r.b0);
            Take(cursor, r.b1);
        }
        benchmark::DoNotOptimize(records.data());
        benchmark::ClobberMemory();
    }
    if (records.size() != size_t(kRecordCount) || records[kRecordCount - 1].i7 != kRecordCount + 6)
        state.SkipWithError("the records did not decode");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
    state.SetItemsProcessed(int64_t(state.iterations()) * kRecordCount);
}
BENCHMARK(BM_PointerBumpDecoder_SmallRecords)->Unit(benchmark::kMicrosecond);

template<class T>
inline bool TakeChecked(const uint8_t*& cursor, const uint8_t* end, T& value)
{
    if (static_cast<size_t>(end - cursor) < sizeof(T))
        return false;
    memcpy(&value, cursor, sizeof(T));
    cursor += sizeof(T);
    return true;
}

// The same decoder with the bounds test every decoder of stored bytes needs, one per field.
void BM_CheckedPointerBumpDecoder_SmallRecords(benchmark::State& state)
{
    const dynamic_array<uint8_t>& bytes = RecordBytes();
    dynamic_array<SmallScalarRecord> records(kMemTempAlloc);
    records.resize(kRecordCount);
    for (auto _ : state)
    {
        const uint8_t* cursor = bytes.data();
        const uint8_t* end = bytes.data() + bytes.size();
        int32_t count = 0;
        bool ok = TakeChecked(cursor, end, count);
        records.resize(static_cast<size_t>(count));
        for (SmallScalarRecord& r : records)
        {
            ok = TakeChecked(cursor, end, r.i0) && TakeChecked(cursor, end, r.i1) && TakeChecked(cursor, end, r.i2) &&
                 TakeChecked(cursor, end, r.i3) && TakeChecked(cursor, end, r.i4) && TakeChecked(cursor, end, r.i5) &&
                 TakeChecked(cursor, end, r.i6) && TakeChecked(cursor, end, r.i7) && TakeChecked(cursor, end, r.f0) &&
                 TakeChecked(cursor, end, r.f1) && TakeChecked(cursor, end, r.f2) && TakeChecked(cursor, end, r.f3) &&
                 TakeChecked(cursor, end, r.f4) && TakeChecked(cursor, end, r.f5) && TakeChecked(cursor, end, r.f6) &&
                 TakeChecked(cursor, end, r.f7) && TakeChecked(cursor, end, r.s0) && TakeChecked(cursor, end, r.s1) &&
                 TakeChecked(cursor, end, r.b0) && TakeChecked(cursor, end, r.b1) && ok;
        }
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(records.data());
        benchmark::ClobberMemory();
    }
    if (records.size() != size_t(kRecordCount) || records[kRecordCount - 1].i7 != kRecordCount + 6)
        state.SkipWithError("the records did not decode");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
    state.SetItemsProcessed(int64_t(state.iterations()) * kRecordCount);
}
BENCHMARK(BM_CheckedPointerBumpDecoder_SmallRecords)->Unit(benchmark::kMicrosecond);

void BM_StreamedBinaryReader_FloatArray64MiB(benchmark::State& state)
{
    const dynamic_array<uint8_t>& bytes = FloatBytes();
    // Both sides write into an array that already holds its pages, so that only the copy is timed.
    dynamic_array<float> values(kMemTempAlloc);
    values.resize(kFloatCount);
    for (auto _ : state)
    {
        ReadFromBytes<MemoryCacheReader>(values, bytes);
        benchmark::DoNotOptimize(values.data());
        benchmark::ClobberMemory();
    }
    if (values.size() != kFloatCount || values[kFloatCount - 1] != static_cast<float>(kFloatCount - 1))
        state.SkipWithError("the floats did not read back");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFloatCount * sizeof(float)));
}
BENCHMARK(BM_StreamedBinaryReader_FloatArray64MiB)->Unit(benchmark::kMillisecond);

void BM_Memcpy_FloatArray64MiB(benchmark::State& state)
{
    const dynamic_array<uint8_t>& bytes = FloatBytes();
    dynamic_array<float> values(kMemTempAlloc);
    values.resize(kFloatCount);
    for (auto _ : state)
    {
        memcpy(values.data(), bytes.data() + 4, kFloatCount * sizeof(float));
        benchmark::DoNotOptimize(values.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFloatCount * sizeof(float)));
}
BENCHMARK(BM_Memcpy_FloatArray64MiB)->Unit(benchmark::kMillisecond);
} // namespace
