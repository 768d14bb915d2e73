#include "Runtime/Utilities/LogMessageOnce.h"

#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Startup/StaticObjectHolder.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"
#include "Runtime/Utilities/LabelledString.h"

#include <cstring>
#include <set>

namespace
{
typedef std::basic_string<char, std::char_traits<char>, StlAllocator<char, kMemUtility>> LogOnceText;

struct LogOnceKey
{
    LogOnceText message;
    uint32_t mode;
    int instanceID;
};

// Instance id, then mode, then the message bytes (a prefix sorts first).
struct LogOnceKeyLess
{
    bool operator()(const LogOnceKey& a, const LogOnceKey& b) const
    {
        if (a.instanceID != b.instanceID)
            return a.instanceID < b.instanceID;
        if (a.mode != b.mode)
            return a.mode < b.mode;
        return a.message < b.message;
    }
};

typedef std::set<LogOnceKey, LogOnceKeyLess, StlAllocator<LogOnceKey, kMemUtility>> LogOnceSet;

StaticObjectHolder g_LogMessagesHolder = {nullptr, kMemUtility, 16, "", "LogMessages"};

RuntimeInitCleanupRegistrar g_LogMessagesRegistrar(StaticObjectHolderInit<LogOnceSet>,
                                                   StaticObjectHolderCleanup<LogOnceSet>, 0, &g_LogMessagesHolder);

void AssertLogOnceOnMainThread()
{
#if !defined(NDEBUG)
    if (MainThreadID() != 0 && !CurrentThreadIsMainThread())
        EmitAssertMessage("LogMessageOnce is used from the main thread only", __FILE__, __LINE__);
#endif
}
}

void LogMessageOnce(const char* message, uint32_t mode, int instanceID)
{
    AssertLogOnceOnMainThread();
    if (message == nullptr)
        message = "";
    LogOnceSet* seen = static_cast<LogOnceSet*>(g_LogMessagesHolder.object);
    if (seen != nullptr)
    {
        LogOnceKey key = {LogOnceText(message), mode, instanceID};
        LogOnceSet::iterator position = seen->lower_bound(key);
        if (position != seen->end() && !LogOnceKeyLess()(key, *position))
            return;
        seen->insert(position, std::move(key));
    }
    EmitLogMessage(message, 0, "", 0, mode, instanceID, 0, 0);
}

void ClearLogMessagesOnce()
{
    AssertLogOnceOnMainThread();
    LogOnceSet* seen = static_cast<LogOnceSet*>(g_LogMessagesHolder.object);
    if (seen != nullptr)
        seen->clear();
}

void CreateLogMessageOnceSet()
{
    StaticObjectHolderInit<LogOnceSet>(&g_LogMessagesHolder);
}

void DestroyLogMessageOnceSet()
{
    StaticObjectHolderCleanup<LogOnceSet>(&g_LogMessagesHolder);
}
