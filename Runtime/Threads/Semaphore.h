#pragma once
// A counting semaphore, process-private, starting at 0. Embedded in its owner, or allocated alone
// with the global new. Every platform failure is logged as an error and the program goes on: a
// failed wait returns as if signalled.

#include <semaphore.h>

class Semaphore
{
public:
    Semaphore();
    ~Semaphore();
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    void Signal();
    // Blocks until signalled; an interruption by a signal is retried.
    void WaitForSignal();
    // Takes a signal when one is there; false at once otherwise.
    bool TryWaitForSignal();

private:
    sem_t m_Semaphore;
};

// Logs "Failed to <verb> a semaphore (<error text>)" for the current error number at the given line:
// the one message of every semaphore of the engine.
void LogSemaphoreError(const char* verb, int line);

enum
{
    kSemaphoreOpenLine = 37,
    kSemaphoreDestroyLine = 38,
    kSemaphoreWaitLine = 45,
    kSemaphorePostLine = 49,
};
