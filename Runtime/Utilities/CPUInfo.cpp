#include "Runtime/Utilities/CPUInfo.h"

#include <cpuid.h>

CPUInfo gCPUInfo;

namespace
{
enum CPUIDRegister
{
    kCPUIDEax = 0,
    kCPUIDEbx = 1,
    kCPUIDEcx = 2,
    kCPUIDEdx = 3,
};

bool CPUIDBit(uint32_t value, int bit)
{
    return ((value >> bit) & 1u) != 0;
}

void ProcessorCPUID(uint32_t leaf, uint32_t subLeaf, uint32_t registers[4])
{
    __cpuid_count(leaf, subLeaf, registers[kCPUIDEax], registers[kCPUIDEbx], registers[kCPUIDEcx],
                  registers[kCPUIDEdx]);
}

uint64_t ProcessorXGETBV(uint32_t index)
{
    uint32_t low = 0;
    uint32_t high = 0;
    // Encoded as bytes so that no -mxsave is needed: the caller has made sure OSXSAVE is reported.
    __asm__ volatile(".byte 0x0f, 0x01, 0xd0" : "=a"(low), "=d"(high) : "c"(index));
    return (static_cast<uint64_t>(high) << 32) | low;
}

// Filled before main by the executing processor; the record's readers do not need to call anything.
[[maybe_unused]] const bool s_CPUInfoFilledAtStartup = (InitializeCPUInfo(gCPUInfo), true);
} // namespace

CPUIDSource GetProcessorCPUIDSource()
{
    CPUIDSource source;
    source.cpuid = ProcessorCPUID;
    source.xgetbv = ProcessorXGETBV;
    return source;
}

void InitializeCPUInfo(CPUInfo& info, const CPUIDSource& source)
{
    info.hasFMA = info.hasF16C = info.hasAVX512F = info.hasAVX2 = info.hasAVX = false;
    info.hasSSE42 = info.hasSSE41 = info.hasSSSE3 = info.hasSSE3 = info.hasSSE2 = false;

    uint32_t leaf0[4] = {};
    source.cpuid(0, 0, leaf0);
    const uint32_t highestLeaf = leaf0[kCPUIDEax];
    if (highestLeaf > 0)
    {
        uint32_t leaf1[4] = {};
        source.cpuid(1, 0, leaf1);
        const uint32_t ecx = leaf1[kCPUIDEcx];
        const uint32_t edx = leaf1[kCPUIDEdx];
        info.hasSSE2 = CPUIDBit(edx, 26);
        info.hasSSE3 = CPUIDBit(ecx, 0);
        info.hasSSSE3 = CPUIDBit(ecx, 9);
        info.hasFMA = CPUIDBit(ecx, 12);
        info.hasSSE41 = CPUIDBit(ecx, 19);
        info.hasSSE42 = CPUIDBit(ecx, 20);
        info.hasF16C = CPUIDBit(ecx, 29);

        // XGETBV faults unless the operating system has enabled it (OSXSAVE), so it is only asked then.
        const bool osxsave = CPUIDBit(ecx, 27);
        const bool avx = CPUIDBit(ecx, 28);
        if (osxsave && avx)
        {
            const uint64_t enabledState = source.xgetbv(0);
            const uint64_t sseAndAvxState = 0x6;
            info.hasAVX = (enabledState & sseAndAvxState) == sseAndAvxState;
        }

        if (info.hasAVX && highestLeaf > 6)
        {
            uint32_t leaf7[4] = {};
            source.cpuid(7, 0, leaf7);
            info.hasAVX2 = CPUIDBit(leaf7[kCPUIDEbx], 5);
            info.hasAVX512F = CPUIDBit(leaf7[kCPUIDEbx], 16);
        }
    }
    info.initialized = true;
}

void InitializeCPUInfo(CPUInfo& info)
{
    InitializeCPUInfo(info, GetProcessorCPUIDSource());
}
