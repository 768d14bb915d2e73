// The kit's memory, its failure seam, its lists and texts, and the result texts.

#include "Platform/SoundKit/KitInternal.h"
#include "Platform/SoundKit/Testing.h"
#include "Runtime/Allocator/MemoryManager.h"

#include <cstdio>
#include <cstdlib>

namespace SoundKit
{
namespace Internal
{
namespace
{
// Set once by Memory_Initialize, before any system exists; read by every allocation.
constinit MemoryAllocCallback g_AllocHook = nullptr;
constinit MemoryReallocCallback g_ReallocHook = nullptr;
constinit MemoryFreeCallback g_FreeHook = nullptr;
constinit uint32_t g_HookTypeMask = 0;
constinit std::atomic<bool> g_SystemCreated{false};
thread_local constinit bool t_KitThread = false;

const char* const kAllocationSource = "SoundKit";

bool UsesHooks(uint32_t type)
{
    return g_AllocHook != nullptr && ((type & 0xffff) == 0 || (type & g_HookTypeMask) != 0);
}

uint32_t WithThreadFlag(uint32_t type)
{
    return t_KitThread ? (type | kMemoryFromKitThread) : type;
}

// The engine's label for a kit memory type, when the kit allocates without hooks.
MemoryLabel EngineLabel(uint32_t type)
{
    switch (type & 0xffff)
    {
    case kMemoryStreamFile:
    case kMemoryStreamDecode:
        return kMemFMODStream;
    case kMemorySampleData:
        return kMemFMODSample;
    case kMemoryDSPOutputBuffer:
        return kMemFMODExtraDSP;
    default:
        return kMemFMOD;
    }
}

// One armed failure of the seam.
struct ArmedFailure
{
    char operation[64];
    Result result;
};
constinit ArmedFailure g_Failures[16] = {};
constinit int g_FailureCount = 0;

// The call trace: the operation of every public call while it runs, in call order.
constexpr int kMaxTracedCalls = 512;
constinit bool g_Tracing = false;
constinit char g_TracedCalls[kMaxTracedCalls][48] = {};
constinit int g_TracedCallCount = 0;

// The entry's seam is consulted while a failure is armed or the trace runs.
int ArmedSeamCount()
{
    return g_FailureCount + (g_Tracing ? 1 : 0);
}

Mutex& FailureMutex()
{
    // Made on first use and kept for the process: the seam is test-only.
    static Mutex* mutex = new Mutex();
    return *mutex;
}
} // namespace

std::atomic<int> g_ArmedFailures{0};

void* Allocate(size_t size, uint32_t type)
{
    type = WithThreadFlag(type);
    if (UsesHooks(type))
    {
        if (size > 0xffffffffu)
            return nullptr;
        return g_AllocHook(static_cast<unsigned int>(size), type, kAllocationSource);
    }
    return MallocWithLabel(size, 16, EngineLabel(type), kAllocateOptionReturnNullIfOutOfMemory, kAllocationSource, 0);
}

void* Reallocate(void* pointer, size_t size, uint32_t type)
{
    type = WithThreadFlag(type);
    if (UsesHooks(type))
    {
        if (size > 0xffffffffu)
            return nullptr;
        return g_ReallocHook(pointer, static_cast<unsigned int>(size), type, kAllocationSource);
    }
    return ReallocWithLabel(pointer, size, 16, EngineLabel(type), kAllocateOptionReturnNullIfOutOfMemory,
                            kAllocationSource, 0);
}

void Free(void* pointer, uint32_t type)
{
    if (pointer == nullptr)
        return;
    type = WithThreadFlag(type);
    if (UsesHooks(type))
    {
        g_FreeHook(pointer, type, kAllocationSource);
        return;
    }
    FreeWithLabel(pointer, EngineLabel(type));
}

void MarkKitThread()
{
    t_KitThread = true;
}

void NoteSystemCreated()
{
    g_SystemCreated.store(true);
}

void OutOfMemory(size_t size)
{
    fprintf(stderr, "SoundKit: out of memory allocating %zu bytes\n", size);
    abort();
}

bool FloatBuffer::Resize(size_t count)
{
    if (count == m_Size && m_Data != nullptr)
        return true;
    Free(m_Data, m_Type);
    m_Data = nullptr;
    m_Size = 0;
    if (count == 0)
        return true;
    m_Data = static_cast<float*>(Allocate(count * sizeof(float), m_Type));
    if (m_Data == nullptr)
        return false;
    m_Size = count;
    return true;
}

char* CopyText(const char* text)
{
    if (text == nullptr)
        text = "";
    const size_t length = strlen(text);
    char* copy = static_cast<char*>(Allocate(length + 1, kMemoryNormal));
    if (copy == nullptr)
        OutOfMemory(length + 1);
    memcpy(copy, text, length + 1);
    return copy;
}

void FreeText(char* text)
{
    Free(text, kMemoryNormal);
}

void CopyOut(char* destination, int length, const char* text)
{
    if (destination == nullptr || length <= 0)
        return;
    if (text == nullptr)
        text = "";
    const size_t capacity = static_cast<size_t>(length) - 1;
    const size_t size = strlen(text) < capacity ? strlen(text) : capacity;
    memcpy(destination, text, size);
    destination[size] = '\0';
}

Result TakeFailure(const char* operation)
{
    Mutex::AutoLock lock(FailureMutex());
    if (g_Tracing && g_TracedCallCount < kMaxTracedCalls)
        CopyOut(g_TracedCalls[g_TracedCallCount++], sizeof(g_TracedCalls[0]), operation);
    for (int i = 0; i < g_FailureCount; ++i)
    {
        if (strcmp(g_Failures[i].operation, operation) != 0)
            continue;
        const Result result = g_Failures[i].result;
        g_Failures[i] = g_Failures[--g_FailureCount];
        g_ArmedFailures.store(ArmedSeamCount());
        return result;
    }
    return kOK;
}

void LinkList::PushBack(Link& link, void* owner)
{
    Remove(link);
    link.owner = owner;
    link.previous = m_Head.previous;
    link.next = &m_Head;
    m_Head.previous->next = &link;
    m_Head.previous = &link;
}

void LinkList::Remove(Link& link)
{
    if (!link.IsLinked())
        return;
    link.previous->next = link.next;
    link.next->previous = link.previous;
    link.previous = nullptr;
    link.next = nullptr;
}

int LinkList::Count() const
{
    int count = 0;
    for (const Link* link = m_Head.next; link != &m_Head; link = link->next)
        ++count;
    return count;
}
} // namespace Internal

namespace
{
// The kit's text of every result from 0 to 95.
const char* const kResultTexts[96] = {
    "No errors.",
    "The object is already locked by an earlier lock call.",
    "The command is not valid for this object in its current state.",
    "A recording driver could not be opened or read.",
    "The capture device delivers a format the recording sound cannot hold.",
    "No recording runs on this driver.",
    "The DSP connection would make a unit its own input.",
    "The DSP unit cannot process audio of this channel layout.",
    "The DSP unit is not connected to the unit named.",
    "The DSP unit is running and cannot be changed now.",
    "No virtual voice is free and every playing channel is at least as important.",
    "The channel's voice was taken by another sound.",
    "An entry of the sound bank lies outside the bank's data.",
    "The decoder of the sound is in a state that cannot serve this request.",
    "The driver does not report that information.",
    "The output device has gone away.",
    "The driver index is outside the driver list.",
    "The file position lies outside the file.",
    "The name given is not a valid file path.",
    "The file is shorter than the range asked for, or it could not be read.",
    "The file could not be positioned.",
    "A read of the file failed.",
    "The end of the file was reached before all bytes were read.",
    "The file could not be found.",
    "The file could not be opened.",
    "The data is not in a format the kit can open.",
    "The header of the sound ends before its last field.",
    "A size in the header of the sound does not match the bytes that follow.",
    "The sample count of the sound does not fit its data.",
    "The sample format of the sound is not supported.",
    "The channel count of the sound is outside 1 to 8.",
    "The stream buffer could not be set up.",
    "The system could not initialise its output.",
    "An internal error of the kit occurred.",
    "The system is already initialised; this call must come before init.",
    "A value given is not a finite number.",
    "The handle is not valid, or the object it names has gone.",
    "A parameter is outside its valid range.",
    "The position lies past the end of the sound.",
    "The speaker mode is not supported.",
    "The sync point is not valid.",
    "A vector given is not finite.",
    "The maximum number of audible instances was reached.",
    "Not enough memory.",
    "The memory cannot be used in place by this kind of sound.",
    "A memory pool is not supported by the kit.",
    "This feature needs a software voice.",
    "This feature needs a stereo output.",
    "The sound has no sub-sounds.",
    "The sound is not a sample held in memory.",
    "The sound is not a stream.",
    "The sound is not a compressed sample.",
    "The sound is not locked.",
    "The channel is not playing.",
    "The operation could not complete yet; try again.",
    "The output already holds its device.",
    "The output could not make its buffer.",
    "The output does not support that channel count.",
    "Writing to the output device failed.",
    "The output does not support that sample format.",
    "The output device could not be initialised.",
    "The output has no drivers.",
    "The sound server could not be reached.",
    "The output thread could not be started.",
    "The parameter index is outside the unit's parameters.",
    "The unit has more parameters than the kit accepts.",
    "A callback of the unit answered an error.",
    "The unit's name is not valid.",
    "The unit description has an unknown version.",
    "The reverb instance is not valid.",
    "The reverb properties are outside their ranges.",
    "The group would become its own ancestor.",
    "The object belongs to the system and cannot be released.",
    "The sub-sound index is outside the sound's sub-sounds.",
    "The sub-sound belongs to its parent and is released with it.",
    "The sub-sound cannot be opened in this mode.",
    "The tag was not found.",
    "Too many channels were asked for.",
    "Too many voices were asked for.",
    "This command failed because System::init or System::setDriver was not called. ",
    "The operation is not supported by the kit.",
    "System::update was called from inside one of its own callbacks.",
    "The version does not match the kit's.",
    "The Vorbis headers could not be read.",
    "The Vorbis stream is damaged.",
    "A chunk of the WAV file is damaged.",
    "The WAV format tag is not supported.",
    "The sound bank's signature is wrong.",
    "The sound bank's version is not supported.",
    "The sound bank's entry table is damaged.",
    "A user callback answered an error.",
    "A non-blocking open is still busy with this sound.",
    "The open of the sound was cancelled.",
    "The delay type is not known.",
    "A kit thread could not be started.",
    "The system is shutting down.",
};
static_assert(sizeof(kResultTexts) / sizeof(kResultTexts[0]) == 96, "one text per result");
} // namespace

const char* ErrorString(Result result)
{
    if (result < 0 || result > 95)
        return "Unknown error.";
    return kResultTexts[result];
}

Result Memory_Initialize(void* pool, int poolLength, MemoryAllocCallback alloc, MemoryReallocCallback realloc,
                         MemoryFreeCallback free, uint32_t typeMask)
{
    SOUNDKIT_FAILURE_POINT("Memory_Initialize");
    if (Internal::g_SystemCreated.load())
        return kErrAlreadyInitialized;
    if (pool != nullptr || poolLength != 0)
        return kErrMemoryPool;
    if ((alloc == nullptr) != (free == nullptr) || (alloc != nullptr && realloc == nullptr))
        return kErrInvalidParam;
    Internal::g_AllocHook = alloc;
    Internal::g_ReallocHook = realloc;
    Internal::g_FreeHook = free;
    Internal::g_HookTypeMask = typeMask;
    return kOK;
}

Result Debug_GetLevel(uint32_t* level)
{
    if (level != nullptr)
        *level = 0;
    return kErrUnsupported;
}

Result Debug_SetLevel(uint32_t)
{
    return kErrUnsupported;
}

namespace Testing
{
void FailNextCall(const char* operation, Result result)
{
    Mutex::AutoLock lock(Internal::FailureMutex());
    if (Internal::g_FailureCount == 16)
        return;
    Internal::ArmedFailure& failure = Internal::g_Failures[Internal::g_FailureCount++];
    Internal::CopyOut(failure.operation, sizeof(failure.operation), operation);
    failure.result = result;
    Internal::g_ArmedFailures.store(Internal::ArmedSeamCount());
}

void ClearFailures()
{
    Mutex::AutoLock lock(Internal::FailureMutex());
    Internal::g_FailureCount = 0;
    Internal::g_ArmedFailures.store(Internal::ArmedSeamCount());
}

void StartCallTrace()
{
    Mutex::AutoLock lock(Internal::FailureMutex());
    Internal::g_Tracing = true;
    Internal::g_TracedCallCount = 0;
    Internal::g_ArmedFailures.store(Internal::ArmedSeamCount());
}

std::vector<std::string> StopCallTrace()
{
    Mutex::AutoLock lock(Internal::FailureMutex());
    std::vector<std::string> calls;
    for (int i = 0; i < Internal::g_TracedCallCount; ++i)
        calls.push_back(Internal::g_TracedCalls[i]);
    Internal::g_Tracing = false;
    Internal::g_TracedCallCount = 0;
    Internal::g_ArmedFailures.store(Internal::ArmedSeamCount());
    return calls;
}
} // namespace Testing
} // namespace SoundKit
