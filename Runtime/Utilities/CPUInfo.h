#pragma once
// Which x86 instruction-set extensions the processor and the operating system support, read once
// before `main` by this unit's static initialiser and read afterwards from any thread without locks.
// The hardware statistics report turns the flags into its CPU feature mask.

#include <cstdint>

struct CPUInfo
{
    // Never written here; kept so that the record's layout matches what its readers expect.
    bool reserved;
    bool hasFMA;
    bool hasF16C;
    bool hasAVX512F;
    bool hasAVX2;
    bool hasAVX;
    bool hasSSE42;
    bool hasSSE41;
    bool hasSSSE3;
    bool hasSSE3;
    bool hasSSE2;
    // True once InitializeCPUInfo has filled the record.
    bool initialized;
};

// The process's record; filled before `main`.
extern CPUInfo gCPUInfo;

// The instructions the record is read from, so that a record can be filled from a described
// processor. `cpuid` fills eax, ebx, ecx, edx of (leaf, sub-leaf); `xgetbv` answers the extended
// control register; it is only asked when the processor reports OSXSAVE.
struct CPUIDSource
{
    void (*cpuid)(uint32_t leaf, uint32_t subLeaf, uint32_t registers[4]);
    uint64_t (*xgetbv)(uint32_t index);
};

// The executing processor's instructions.
CPUIDSource GetProcessorCPUIDSource();

// Fills every flag from the source and sets `initialized`; `reserved` is left alone.
void InitializeCPUInfo(CPUInfo& info, const CPUIDSource& source);
// The same from the executing processor.
void InitializeCPUInfo(CPUInfo& info);
