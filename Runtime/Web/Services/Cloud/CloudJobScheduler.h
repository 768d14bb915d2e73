#pragma once
// The background worker of one cloud service handler: a job pool of exactly one thread, so the
// handler's queue, dispatcher and file reads run one after another in posting order and need no
// lock against one another. Start and Stop on the handler's thread (the main thread); PostJob from
// there or from a job on the worker.

#include "Runtime/Jobs/JobTypes.h"

#include <cstdint>

class JobWorkerPool;

class CloudJobSchedulerInterface
{
public:
    virtual int32_t Start() = 0;
    virtual int32_t Stop() = 0;
    virtual int32_t PostJob(JobFunction function, void* userData) = 0;
    virtual ~CloudJobSchedulerInterface() {}
};

class CloudJobScheduler : public CloudJobSchedulerInterface
{
public:
    CloudJobScheduler() = default;
    CloudJobScheduler(const CloudJobScheduler&) = delete;
    CloudJobScheduler& operator=(const CloudJobScheduler&) = delete;
    ~CloudJobScheduler() override;

    // 0 when already started.
    int32_t Start() override;
    // Joins the worker before it returns; 0 when not started.
    int32_t Stop() override;
    // Always 1; a scheduler that is not started drops the job (its owner never posts then).
    int32_t PostJob(JobFunction function, void* userData) override;

    bool IsStarted() const { return m_Started != 0; }
    JobWorkerPool* GetPool() const { return m_Pool; }

private:
    uint8_t m_Started = 0;
    JobWorkerPool* m_Pool = nullptr;
};
