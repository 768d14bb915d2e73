#pragma once
// The few names every user of the job system needs: job functions, the token by which a caller
// knows a scheduled group, the group kinds and the scheduling flags. Light on purpose: culling,
// rendering, animation and loading code include it in their headers.

#include <cstdint>

struct JobGroup;

typedef void (*JobFunction)(void* userData);
typedef void (*JobForEachFunction)(void* userData, unsigned index);

// {group, version}: the group's state is read through the version rule, so a token stays valid as
// a done token after its group has been recycled. An empty token is done.
struct JobToken
{
    JobGroup* group = nullptr;
    uint32_t version = 0;

    bool HasGroup() const { return group != nullptr; }
    // Empties the token without waiting.
    void Clear()
    {
        group = nullptr;
        version = 0;
    }
};

inline bool operator==(const JobToken& a, const JobToken& b)
{
    return a.group == b.group && a.version == b.version;
}

// One entry of a job array.
struct JobDescription
{
    JobFunction function;
    void* userData;
};

enum JobGroupKind : uint32_t
{
    // First in, first out through the pool's group queue.
    kJobGroupQueued = 0,
    // Straight onto the ready stack.
    kJobGroupImmediate = 1,
    // Runs on the main thread, from the player loop or while the main thread waits for it.
    kJobGroupMainThread = 4,
};

enum : uint32_t
{
    // Suppresses the implicit dependency on the pool's root group; the other bits are the kind.
    kJobFlagNoRootDependency = 2,
};

enum JobQuitMode : uint32_t
{
    kJobQuitNone = 0,
    // Workers leave after their current job; what is left is abandoned.
    kJobQuitNow = 1,
    // Workers leave when nothing runnable is left.
    kJobQuitWhenIdle = 2,
};
