#include "Runtime/Threads/Semaphore.h"

#include "Runtime/Logging/Log.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"

#include <cerrno>
#include <cstdio>

namespace
{
const char* const kSemaphoreErrorFormat = "Failed to %s a semaphore (%s)\n";
}

Semaphore::Semaphore()
{
    if (sem_init(&m_Semaphore, 0, 0) != 0)
        LogSemaphoreError("open", kSemaphoreOpenLine);
}

Semaphore::~Semaphore()
{
    if (sem_destroy(&m_Semaphore) != 0)
        LogSemaphoreError("destroy", kSemaphoreDestroyLine);
}

void Semaphore::Signal()
{
    if (sem_post(&m_Semaphore) != 0)
        LogSemaphoreError("post to", kSemaphorePostLine);
}

void Semaphore::WaitForSignal()
{
    while (sem_wait(&m_Semaphore) != 0)
    {
        if (errno == EINTR)
            continue;
        LogSemaphoreError("wait on", kSemaphoreWaitLine);
        return;
    }
}

bool Semaphore::TryWaitForSignal()
{
    while (sem_trywait(&m_Semaphore) != 0)
    {
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN)
            LogSemaphoreError("wait on", kSemaphoreWaitLine);
        return false;
    }
    return true;
}

void LogSemaphoreError(const char* verb, int line)
{
    int errorNumber = errno;
    char errorText[128];
    char message[256];
    snprintf(message, sizeof(message), kSemaphoreErrorFormat, verb,
             PlatformErrorText(errorNumber, errorText, sizeof(errorText)));
    EmitLogMessage(message, 0, "", line, kLogModeError, 0, 0, 0);
}
