// native-faults: a test tool preloaded into a program (LD_PRELOAD). A game's script reaches it
// through the runtime's calls into the program itself ([DllImport("__Internal")]):
// ZanthFault(signal) faults on the calling thread with the signal named, "SIGILL" (an illegal
// instruction), "SIGFPE" (an integer division by zero) or "SIGBUS" (a read of a mapped page past
// its file's end), and answers 0 for another name; ZanthFaultOnThreadNamed(signal, name) makes the
// thread of this process whose kernel name is `name` fault so, from a signal's handler that runs on
// that thread's own stack, and answers 1, or 0 when no thread has the name.

#include "Tools/Testing/RunOnThreadNamed.h"

#include <sys/mman.h>

namespace nativefaults
{
// Read as the program runs, so that the compiler divides (it makes 1 / x a comparison of its own).
volatile int g_Numerator = 7;
volatile int g_Zero = 0;
volatile int g_Sink = 0;
// The fault the signal handler makes on the thread named.
void (*g_FaultOnSignal)() = nullptr;

__attribute__((noinline)) void ExecuteIllegalInstruction()
{
    __builtin_trap();
}

__attribute__((noinline)) void DivideByZero()
{
    g_Sink = g_Numerator / g_Zero;
}

// A file of no bytes mapped a page long: the kernel has no page to give the read.
__attribute__((noinline)) void ReadPastTheFilesEnd()
{
    const int file = memfd_create("native-faults", 0);
    if (file < 0)
        return;
    void* page = mmap(nullptr, 4096, PROT_READ, MAP_SHARED, file, 0);
    if (page == MAP_FAILED)
        return;
    g_Sink = *static_cast<volatile const char*>(page);
}

void (*FaultNamed(const char* signal))()
{
    if (signal == nullptr)
        return nullptr;
    if (strcmp(signal, "SIGILL") == 0)
        return &ExecuteIllegalInstruction;
    if (strcmp(signal, "SIGFPE") == 0)
        return &DivideByZero;
    if (strcmp(signal, "SIGBUS") == 0)
        return &ReadPastTheFilesEnd;
    return nullptr;
}

void FaultOnSignal(int)
{
    g_FaultOnSignal();
}
} // namespace nativefaults

extern "C" __attribute__((visibility("default"))) int ZanthFault(const char* signal)
{
    void (*fault)() = nativefaults::FaultNamed(signal);
    if (fault == nullptr)
        return 0;
    fault();
    return 1;
}

extern "C" __attribute__((visibility("default"))) int ZanthFaultOnThreadNamed(const char* signal, const char* name)
{
    nativefaults::g_FaultOnSignal = nativefaults::FaultNamed(signal);
    if (nativefaults::g_FaultOnSignal == nullptr)
        return 0;
    return threadnamed::RunOnThreadNamed(name, &nativefaults::FaultOnSignal) ? 1 : 0;
}
