// Reading the twelve-state controller's stored form through the streamed reader, beside a reader
// written by hand for exactly that stream: the same records, arrays and checks of each count
// against the bytes that remain, into the same kind of arena, reset before each read.
// goal BM_StreamedReadController <= 1.5 x BM_HandWrittenReadController

#include "Runtime/Animation/Runtime/Controller/ControllerConstant.h"

#include "Runtime/Animation/Runtime/Controller/SkeletonMask.h"
#include "Runtime/Animation/Runtime/Controller/Testing/StoredFormController.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryWriter.h"
#include "Runtime/Serialize/Testing/RecordingRuntimeAllocator.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace
{
// A bump arena over one buffer, emptied between reads.
class ArenaAllocator final : public RuntimeAllocator
{
public:
    explicit ArenaAllocator(size_t size) : m_Start(static_cast<uint8_t*>(aligned_alloc(64, size))), m_End(m_Start + size) {}
    ~ArenaAllocator() { free(m_Start); }
    void* Allocate(size_t size, size_t alignment) override
    {
        uintptr_t at = (reinterpret_cast<uintptr_t>(m_Next) + alignment - 1) & ~uintptr_t(alignment - 1);
        if (at + size > reinterpret_cast<uintptr_t>(m_End))
            return nullptr;
        m_Next = reinterpret_cast<uint8_t*>(at + size);
        return reinterpret_cast<void*>(at);
    }
    void Deallocate(void*) override {}
    void Reset() { m_Next = m_Start; }

private:
    uint8_t* m_Start;
    uint8_t* m_End;
    uint8_t* m_Next = m_Start;
};

struct StoredController
{
    RecordingRuntimeAllocator buildAllocator;
    ControllerConstantBuilder build{buildAllocator};
    dynamic_array<uint8_t> bytes{kMemTempAlloc};

    StoredController()
    {
        ControllerConstant* constant = StoredFormController::Build(build);
        MemoryCacheWriter cache(bytes);
        StreamedBinaryWriter writer(0);
        writer.GetCachedWriter().InitWrite(cache);
        constant->Transfer(writer);
        writer.GetCachedWriter().CompleteWriting();
    }
};

// The hand-written reader: a cursor over the stream and one routine per record.
struct HandReader
{
    const uint8_t* at;
    const uint8_t* start;
    const uint8_t* end;
    ArenaAllocator& arena;
    bool damaged = false;

    uint32_t Word()
    {
        uint32_t value = 0;
        if (end - at >= 4)
            memcpy(&value, at, 4);
        else
            damaged = true;
        at += 4;
        return value;
    }
    float Float()
    {
        const uint32_t bits = Word();
        float value;
        memcpy(&value, &bits, 4);
        return value;
    }
    bool Bool() { return at < end ? *at++ != 0 : (damaged = true, false); }
    void Align() { at = start + ((at - start + 3) & ~ptrdiff_t(3)); }
    uint32_t Count(uint32_t elementBytes)
    {
        const uint32_t count = Word();
        if (uint64_t(count) * elementBytes > uint64_t(end > at ? end - at : 0))
        {
            damaged = true;
            return 0;
        }
        return count;
    }
    template<class T>
    T* New()
    {
        return ::new (arena.Allocate(sizeof(T), alignof(T))) T();
    }
    template<class T>
    T* NewArray(uint32_t count)
    {
        if (count == 0)
            return nullptr;
        T* elements = static_cast<T*>(arena.Allocate(sizeof(T) * count, alignof(T)));
        for (uint32_t i = 0; i < count; ++i)
            ::new (elements + i) T();
        return elements;
    }
    template<class T>
    void Words(uint32_t& count, OffsetPtr<T>& link)
    {
        count = Count(4);
        T* elements = NewArray<T>(count);
        if (count != 0)
            memcpy(elements, at, 4 * size_t(count));
        at += 4 * size_t(count);
        link.Set(elements);
    }
    template<class T, class Read>
    void Links(uint32_t& count, OffsetPtr<OffsetPtr<T>>& links, uint32_t minimum, Read read)
    {
        count = Count(minimum);
        OffsetPtr<T>* slots = NewArray<OffsetPtr<T>>(count);
        links.Set(slots);
        for (uint32_t i = 0; i < count; ++i)
        {
            T* record = New<T>();
            slots[i].Set(record);
            (this->*read)(*record);
        }
    }

    void Condition(ConditionConstant& c)
    {
        c.m_ConditionMode = Word();
        c.m_EventID = Word();
        c.m_EventThreshold = Float();
        c.m_ExitTime = Float();
    }
    void Transition(TransitionConstant& t)
    {
        Links(t.m_ConditionConstantCount, t.m_ConditionConstantArray, 16, &HandReader::Condition);
        t.m_DestinationState = Word();
        t.m_FullPathID = Word();
        t.m_ID = Word();
        t.m_UserID = Word();
        t.m_TransitionDuration = Float();
        t.m_TransitionOffset = Float();
        t.m_ExitTime = Float();
        t.m_HasExitTime = Bool();
        t.m_HasFixedDuration = Bool();
        Align();
        t.m_InterruptionSource = int32_t(Word());
        t.m_OrderedInterruption = Bool();
        t.m_CanTransitionToSelf = Bool();
        Align();
    }
    void SelectorTransition(SelectorTransitionConstant& t)
    {
        t.m_Destination = Word();
        Links(t.m_ConditionConstantCount, t.m_ConditionConstantArray, 16, &HandReader::Condition);
    }
    void Selector(SelectorStateConstant& s)
    {
        Links(s.m_TransitionConstantCount, s.m_TransitionConstantArray, 8, &HandReader::SelectorTransition);
        s.m_FullPathID = Word();
        s.m_IsEntry = Bool();
        Align();
    }
    void Node(BlendTreeNodeConstant& n)
    {
        n.m_BlendType = Word();
        n.m_BlendEventID = Word();
        n.m_BlendEventYID = Word();
        Words(n.m_ChildCount, n.m_ChildIndices);
        Blend1dDataConstant* line = New<Blend1dDataConstant>();
        Words(line->m_ChildThresholdCount, line->m_ChildThresholdArray);
        n.m_Blend1dData.Set(line);
        Blend2dDataConstant* plane = New<Blend2dDataConstant>();
        Pairs(plane->m_ChildPositionCount, plane->m_ChildPositionArray);
        Words(plane->m_ChildMagnitudeCount, plane->m_ChildMagnitudeArray);
        Pairs(plane->m_ChildPairVectorCount, plane->m_ChildPairVectorArray);
        Words(plane->m_ChildPairAvgMagInvCount, plane->m_ChildPairAvgMagInvArray);
        plane->m_ChildNeighborListCount = Count(4);
        MotionNeighborList* lists = NewArray<MotionNeighborList>(plane->m_ChildNeighborListCount);
        plane->m_ChildNeighborListArray.Set(lists);
        for (uint32_t i = 0; i < plane->m_ChildNeighborListCount; ++i)
            Words(lists[i].m_NeighborCount, lists[i].m_NeighborArray);
        n.m_Blend2dData.Set(plane);
        BlendDirectDataConstant* direct = New<BlendDirectDataConstant>();
        Words(direct->m_ChildBlendEventIDCount, direct->m_ChildBlendEventIDArray);
        direct->m_NormalizedBlendValues = Bool();
        Align();
        n.m_BlendDirectData.Set(direct);
        n.m_ClipID = Word();
        n.m_Duration = Float();
        n.m_CycleOffset = Float();
        n.m_Mirror = Bool();
        Align();
    }
    void Pairs(uint32_t& count, OffsetPtr<float2>& link)
    {
        count = Count(8);
        float2* elements = NewArray<float2>(count);
        if (count != 0)
            memcpy(elements, at, 8 * size_t(count));
        at += 8 * size_t(count);
        link.Set(elements);
    }
    void Tree(BlendTreeConstant& t) { Links(t.m_NodeCount, t.m_NodeArray, 64, &HandReader::Node); }
    void State(StateConstant& s)
    {
        Links(s.m_TransitionConstantCount, s.m_TransitionConstantArray, 44, &HandReader::Transition);
        Words(s.m_BlendTreeConstantIndexCount, s.m_BlendTreeConstantIndexArray);
        Links(s.m_BlendTreeConstantCount, s.m_BlendTreeConstantArray, 4, &HandReader::Tree);
        uint32_t* ids = &s.m_NameID;
        for (int i = 0; i < 7; ++i)
            ids[i] = Word();
        s.m_Speed = Float();
        s.m_CycleOffset = Float();
        s.m_IKOnFeet = Bool();
        s.m_WriteDefaultValues = Bool();
        s.m_Loop = Bool();
        s.m_Mirror = Bool();
        Align();
    }
    void Machine(StateMachineConstant& m)
    {
        Links(m.m_StateConstantCount, m.m_StateConstantArray, 52, &HandReader::State);
        Links(m.m_AnyStateTransitionConstantCount, m.m_AnyStateTransitionConstantArray, 44, &HandReader::Transition);
        Links(m.m_SelectorStateConstantCount, m.m_SelectorStateConstantArray, 12, &HandReader::Selector);
        m.m_DefaultState = Word();
        m.m_MotionSetCount = Word();
    }
    void Layer(LayerConstant& l)
    {
        l.m_StateMachineIndex = Word();
        l.m_StateMachineMotionSetIndex = Word();
        l.m_BodyMask.word0 = Word();
        l.m_BodyMask.word1 = Word();
        l.m_BodyMask.word2 = Word();
        SkeletonMask* mask = New<SkeletonMask>();
        mask->m_DataCount = Count(8);
        SkeletonMaskElement* elements = NewArray<SkeletonMaskElement>(mask->m_DataCount);
        for (uint32_t i = 0; i < mask->m_DataCount; ++i)
        {
            elements[i].m_PathHash = Word();
            elements[i].m_Weight = Float();
        }
        mask->m_Data.Set(elements);
        l.m_SkeletonMask.Set(mask);
        l.m_Binding = Word();
        l.m_LayerBlendingMode = Word();
        l.m_DefaultWeight = Float();
        l.m_IKPass = Bool();
        l.m_SyncedLayerAffectsTiming = Bool();
        Align();
    }
    void Values(ValueArray& v)
    {
        v.m_PositionCount = Count(12);
        ReadVectors(v.m_PositionCount, v.m_PositionValues, 3);
        v.m_QuaternionCount = Count(16);
        ReadVectors(v.m_QuaternionCount, v.m_QuaternionValues, 4);
        v.m_ScaleCount = Count(12);
        ReadVectors(v.m_ScaleCount, v.m_ScaleValues, 3);
        Words(v.m_FloatCount, v.m_FloatValues);
        Words(v.m_IntCount, v.m_IntValues);
        v.m_BoolCount = Count(1);
        uint8_t* bools = NewArray<uint8_t>(v.m_BoolCount);
        for (uint32_t i = 0; i < v.m_BoolCount; ++i)
            bools[i] = Bool();
        v.m_BoolValues.Set(bools);
        Align();
    }
    void ReadVectors(uint32_t count, OffsetPtr<float4>& link, int lanes)
    {
        float4* slots = NewArray<float4>(count);
        for (uint32_t i = 0; i < count; ++i)
        {
            float* lane = &slots[i].x;
            for (int k = 0; k < lanes; ++k)
                lane[k] = Float();
        }
        link.Set(slots);
    }
    void Controller(ControllerConstant& c)
    {
        Links(c.m_LayerCount, c.m_LayerArray, 40, &HandReader::Layer);
        Links(c.m_StateMachineCount, c.m_StateMachineArray, 20, &HandReader::Machine);
        ValueArrayConstant* table = New<ValueArrayConstant>();
        table->m_Count = Count(12);
        ValueConstant* entries = NewArray<ValueConstant>(table->m_Count);
        for (uint32_t i = 0; i < table->m_Count; ++i)
        {
            entries[i].m_ID = Word();
            entries[i].m_Type = Word();
            entries[i].m_Index = Word();
        }
        table->m_ValueArray.Set(entries);
        c.m_Values.Set(table);
        ValueArray* defaults = New<ValueArray>();
        Values(*defaults);
        c.m_DefaultValues.Set(defaults);
    }
};

void BM_StreamedReadController(benchmark::State& state)
{
    StoredController stored;
    ArenaAllocator arena(1 << 20);
    for (auto _ : state)
    {
        arena.Reset();
        MemoryCacheReader cache(stored.bytes);
        StreamedBinaryReader reader(0, kMemTempAlloc);
        reader.SetTransferAllocator(&arena);
        reader.GetCachedReader().InitRead(cache, 0, static_cast<uint32_t>(stored.bytes.size()));
        ControllerConstant* constant = ::new (arena.Allocate(sizeof(ControllerConstant), 16)) ControllerConstant();
        constant->Transfer(reader);
        reader.GetCachedReader().End();
        benchmark::DoNotOptimize(constant->m_LayerCount);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stored.bytes.size()));
}

void BM_HandWrittenReadController(benchmark::State& state)
{
    StoredController stored;
    ArenaAllocator arena(1 << 20);
    for (auto _ : state)
    {
        arena.Reset();
        HandReader reader{stored.bytes.data(), stored.bytes.data(), stored.bytes.data() + stored.bytes.size(), arena};
        ControllerConstant* constant = ::new (arena.Allocate(sizeof(ControllerConstant), 16)) ControllerConstant();
        reader.Controller(*constant);
        benchmark::DoNotOptimize(constant->m_LayerCount);
        benchmark::DoNotOptimize(reader.damaged);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stored.bytes.size()));
}
}

BENCHMARK(BM_StreamedReadController);
BENCHMARK(BM_HandWrittenReadController);
