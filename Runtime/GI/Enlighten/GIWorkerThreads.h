#pragma once
// The host side of the kit's threads: the GI thread group the kit spreads a pass over (plain
// "EnlightenWorker" threads sleeping on semaphores between passes), the commands the runtime posts
// to the kit's worker, and the kit allocator and log set up at start-up.

#include "Platform/GIKit/GIKit.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>
#include <tuple>
#include <type_traits>

class Thread;
class Semaphore;

// One group per update manager: made with the current worker count and handed to the kit inside
// the update-manager properties; the kit starts, runs, stops and releases it from its worker.
class GIThreadGroup : public GIKit::IThreadGroup
{
public:
    // Null when the allocation fails.
    static GIThreadGroup* Create(int threadCount);
    void Release() override;
    // Stops any running threads first, then starts threadCount new ones; prints
    // "Setting up %d worker threads for Enlighten.\n" each time.
    void Start() override;
    // Each thread in turn: quit requested, woken, joined; then every thread and context destroyed.
    void Stop() override;
    int GetThreadCount() const override { return m_ThreadCount; }
    // Task i on worker i; returns when every worker has finished.
    void Run(const GIKit::ThreadGroupTask* tasks) override;

    struct WorkerContext;

protected:
    ~GIThreadGroup() override;

private:
    explicit GIThreadGroup(int threadCount);
    static void* WorkerLoop(void* context);

    int32_t m_ThreadCount;
    dynamic_array<Thread*> m_Threads;
    dynamic_array<WorkerContext*> m_Contexts;
};

// Commands the runtime posts to the kit's worker. Each is copied whole into the worker's ring when
// the worker runs threaded and runs at once otherwise (PostGICommand).
class WorkerCallCommand : public GIKit::CopyableCommand<WorkerCallCommand>
{
public:
    typedef void (*Function)(GIKit::UpdateManagerWorker* worker, void* parameters);
    WorkerCallCommand(Function function, void* parameters) : m_Function(function), m_Parameters(parameters) {}
    void Execute(GIKit::UpdateManagerWorker* worker) override { m_Function(worker, m_Parameters); }

private:
    Function m_Function;
    void* m_Parameters;
};

// A kit member function called with the arguments it was posted with on the system or probe set of
// a GUID; a GUID the worker does not hold is ignored, and so is the member's answer.
template<class Target, class Result, class... Args>
class MemberCallCommand : public GIKit::CopyableCommand<MemberCallCommand<Target, Result, Args...>>
{
public:
    typedef Result (Target::*Member)(Args...);
    MemberCallCommand(GIKit::GeoGuid guid, Member member, Args... arguments)
        : m_Guid(guid), m_Member(member), m_Arguments(arguments...)
    {
    }
    void Execute(GIKit::UpdateManagerWorker* worker) override
    {
        Target* target = Find(worker);
        if (target != nullptr)
            std::apply([&](Args... arguments) { (target->*m_Member)(arguments...); }, m_Arguments);
    }

private:
    Target* Find(GIKit::UpdateManagerWorker* worker)
    {
        if constexpr (std::is_same_v<Target, GIKit::CpuSystem>)
            return worker->FindSystem(m_Guid);
        else
            return worker->FindProbeSet(m_Guid);
    }
    GIKit::GeoGuid m_Guid;
    Member m_Member;
    std::tuple<Args...> m_Arguments;
};

// Four 32-bit words: a new system's or probe set's environment GUID.
typedef MemberCallCommand<GIKit::CpuSystem, void, uint32_t, uint32_t, uint32_t, uint32_t> SystemFourWordCallCommand;
typedef MemberCallCommand<GIKit::RadProbeSet, void, uint32_t, uint32_t, uint32_t, uint32_t> ProbeSetFourWordCallCommand;
// Six words, pointer-sized where they carry buffers: a system's new albedo and emission buffers.
typedef MemberCallCommand<GIKit::CpuSystem, bool, const GIKit::InputWorkspace*, const void*, const GIKit::ClusterBuffer*,
                          const GIKit::ClusterBuffer*, const GIKit::GeoRGBXTexture*, bool>
    SystemSixWordCallCommand;

// Copies the command into the worker's ring (threaded) or runs it at once.
inline void PostGICommand(GIKit::UpdateManagerWorker& worker, const GIKit::Command& command)
{
    worker.PostCommand(command);
}

// The kit's allocator (memory label GI) and its log (engine errors), installed before the update
// manager exists and removed after it is gone.
void InitializeGIKitServices();
void CleanupGIKitServices();
