// goal BM_ValuePacker_DeltaTransformStates <= 1.5 x BM_PlainLoop_DeltaTransformStates

#include "Platform/RakNetKit/BitStream.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Networking/ValuePacker.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
constexpr int kTransformCount = 10000;
// The maximum deltas of a transform's state: position, rotation, scale.
constexpr float kPositionDelta = 0.00001f;
constexpr float kRotationDelta = 0.0001f;
constexpr float kScaleDelta = 0.00001f;
constexpr uint32_t kFloatsPerState = 10;

struct TransformState
{
    Vector3f position;
    Quaternionf rotation;
    Vector3f scale;
};

// The last sent states and the current ones: every other transform moved since.
struct Transforms
{
    std::vector<TransformState> previous;
    std::vector<TransformState> current;

    Transforms()
    {
        for (int i = 0; i < kTransformCount; ++i)
        {
            const float f = static_cast<float>(i);
            TransformState state{Vector3f(f, f * 0.5f, -f), Quaternionf(0.0f, 0.38268343f, 0.0f, 0.9238795f),
                                 Vector3f(1.0f, 1.0f, 1.0f)};
            previous.push_back(state);
            if (i % 2 == 0)
            {
                state.position.x += 0.5f;
                state.rotation.y += 0.00005f;
            }
            current.push_back(state);
        }
    }
};

void BM_ValuePacker_DeltaTransformStates(benchmark::State& state)
{
    Transforms transforms;
    std::vector<dynamic_array<uint8_t>> newStates(kTransformCount, dynamic_array<uint8_t>(kMemNetwork));
    // Grown by the first pass; a reset keeps what it grew to.
    RakNetKit::BitStream stream;
    ValuePacker packer;
    for (auto _ : state)
    {
        stream.Reset();
        for (int i = 0; i < kTransformCount; ++i)
        {
            packer.Init(&stream, &newStates[i], reinterpret_cast<const uint8_t*>(&transforms.previous[i]),
                        sizeof(TransformState), false);
            TransformState values = transforms.current[i];
            packer.SerializeVector3(values.position, kPositionDelta);
            packer.SerializeQuaternion(values.rotation, kRotationDelta);
            packer.SerializeVector3(values.scale, kScaleDelta);
            benchmark::DoNotOptimize(packer.HasChanged());
        }
        benchmark::DoNotOptimize(stream.GetData());
    }
    state.SetItemsProcessed(state.iterations() * kTransformCount);
}
BENCHMARK(BM_ValuePacker_DeltaTransformStates);

// A plain MSB-first bit buffer over a byte vector.
class PlainBitBuffer
{
public:
    void Reset()
    {
        m_Bytes.assign(m_Bytes.size(), 0);
        m_Bits = 0;
    }
    void Reserve(size_t bytes) { m_Bytes.resize(bytes, 0); }
    void WriteBit(bool bit)
    {
        if (bit)
            m_Bytes[m_Bits >> 3] |= static_cast<uint8_t>(0x80u >> (m_Bits & 7));
        ++m_Bits;
    }
    void Write32(uint32_t value)
    {
        for (int i = 31; i >= 0; --i)
            WriteBit(((value >> i) & 1u) != 0);
    }
    const uint8_t* Data() const { return m_Bytes.data(); }

private:
    std::vector<uint8_t> m_Bytes;
    size_t m_Bits = 0;
};

// The anchor: the same comparisons against the previous records with the same maximum deltas,
// the stored values appended to a byte array, the same flag bits and changed values in a plain bit
// buffer.
void BM_PlainLoop_DeltaTransformStates(benchmark::State& state)
{
    Transforms transforms;
    std::vector<std::vector<uint8_t>> newStates(kTransformCount);
    for (std::vector<uint8_t>& bytes : newStates)
        bytes.reserve(kFloatsPerState * sizeof(float));
    PlainBitBuffer bits;
    bits.Reserve(kTransformCount * kFloatsPerState * 5);
    const float deltas[kFloatsPerState] = {kPositionDelta, kPositionDelta, kPositionDelta, kRotationDelta,
                                           kRotationDelta, kRotationDelta, kRotationDelta, kScaleDelta,
                                           kScaleDelta,    kScaleDelta};
    for (auto _ : state)
    {
        bits.Reset();
        for (int i = 0; i < kTransformCount; ++i)
        {
            const float* previous = &transforms.previous[i].position.x;
            const float* current = &transforms.current[i].position.x;
            std::vector<uint8_t>& stored = newStates[i];
            stored.clear();
            bool changed = false;
            for (uint32_t f = 0; f < kFloatsPerState; ++f)
            {
                const bool differs = !(fabsf(current[f] - previous[f]) <= deltas[f]);
                const float kept = differs ? current[f] : previous[f];
                bits.WriteBit(differs);
                if (differs)
                {
                    uint32_t raw;
                    memcpy(&raw, &current[f], sizeof(raw));
                    bits.Write32(raw);
                    changed = true;
                }
                const uint8_t* keptBytes = reinterpret_cast<const uint8_t*>(&kept);
                stored.insert(stored.end(), keptBytes, keptBytes + sizeof(kept));
            }
            benchmark::DoNotOptimize(changed);
        }
        benchmark::DoNotOptimize(bits.Data());
    }
    state.SetItemsProcessed(state.iterations() * kTransformCount);
}
BENCHMARK(BM_PlainLoop_DeltaTransformStates);
} // namespace
