#include "Runtime/Animation/Runtime/Values/NamedValues.h"

#include "Runtime/Threads/Primitives/AtomicOps.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"
#include "Runtime/Utilities/Crc32.h"

#include <atomic>
#include <cstring>

namespace
{
const char* const kNamedValueNames[kNamedValueCount] = {
    "T", "Q", "S", "A", "B", "C", "D", "E", "X", "Y", "Z", "W", "Result", "Min", "Max", "Value", "MinMin", "MinMax",
    "MaxMin", "MaxMax", "In", "Out", "RangeA", "RangeB", "RangeC", "RangeD", "RangeE", "WeightA", "WeightB", "WeightC",
    "WeightD", "WeightE", "OutA", "OutB", "OutC", "OutD", "OutE", "Num", "Den", "Rem", "DampTime", "DeltaTime",
    "PreviousValue", "GravityWeight", "SrcRefX", "DstRefX", "SrcPivotX", "DstPivotX", "RefWeight", "PivotWeight", "XI",
    "XO", "Condition", "StateTime", "StateSpeed", "StateExitTime", "DoTransition", "NextStateStartTime",
    "TransitionDuration", "TransitionOffset", "TransitionStartTime", "StateMachineWeight", "TransitionTime",
    "BlendWeight", "StateWeight", "StabilizeFeet", "RootX", "LeftFoot.WeightT", "LeftFoot.WeightR", "RightFoot.WeightT",
    "RightFoot.WeightR", "ComputeSource", "LookAt", "LeftFootX", "RightFootX", "LeftFootSpeedT", "LeftFootSpeedQ",
    "RightFootSpeedT", "RightFootSpeedQ", "LeftFootStableT", "LeftFootStableQ", "RightFootStableT", "RightFootStableQ",
    "RootSpeedT", "RootSpeedQ", "RootStableT", "RootStableQ", "LeftFootProjX", "RightFootProjX", "PlantFeet",
    "LeftFootSafeX", "RightFootSafeX", "PositionX", "PositionY", "PositionZ", "QuaternionX", "QuaternionY", "QuaternionZ",
    "QuaternionW", "ScaleX", "ScaleY", "ScaleZ", "DynamicCurve",
};

// Constant-initialised, so no code runs before the first call.
NamedValueEntry s_NamedValueTable[kNamedValueCount];
// 0 before the table is built, 1 while one caller builds it, 2 once it is complete.
std::atomic<uint32_t> s_NamedValueTableState{0};

void BuildNamedValueTable()
{
    memset(static_cast<void*>(s_NamedValueTable), 0, sizeof(s_NamedValueTable));
    for (uint32_t i = 0; i < kNamedValueCount; ++i)
    {
        const char* name = kNamedValueNames[i];
        s_NamedValueTable[i].name = name;
        s_NamedValueTable[i].id = Crc32Finish(Crc32Update(Crc32Init(), name, strlen(name)));
    }
}

const NamedValueEntry* NamedValueTableOnce()
{
    if (s_NamedValueTableState.load(std::memory_order_acquire) == 2)
        return s_NamedValueTable;
    uint32_t expected = 0;
    if (s_NamedValueTableState.compare_exchange_strong(expected, 1, std::memory_order_acq_rel))
    {
        BuildNamedValueTable();
        s_NamedValueTableState.store(2, std::memory_order_release);
        return s_NamedValueTable;
    }
    // Another caller builds it: wait for it to finish.
    while (s_NamedValueTableState.load(std::memory_order_acquire) != 2)
    {
        CpuPause();
        ThreadSleep(0);
    }
    return s_NamedValueTable;
}
}

const NamedValueEntry* GetNamedValueTable()
{
    return NamedValueTableOnce();
}

uint32_t GetNamedValueId(uint32_t index)
{
    return NamedValueTableOnce()[index].id;
}
