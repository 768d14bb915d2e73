#include "Runtime/Web/Requests/DownloadHandlerScript.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/MonoRuntimeFunctions.h"
#include "Runtime/Mono/ScriptClasses/ScriptClassRegistry.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"
#include "Runtime/Web/Requests/WebRequestModule.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
constexpr const char* kEngineAssembly = "ZanthEngine.dll";
constexpr const char* kHandlerNamespace = "ZanthEngine.Networking";
constexpr const char* kHandlerClass = "DownloadHandler";
constexpr double kRingFullWaitSeconds = 0.001;

// Built on first use, forgotten when the scripting domain goes.
struct ScriptHandlerMethodCache
{
    ScriptHandlerMethods methods;
    bool looked;
};
constinit ScriptHandlerMethodCache g_ScriptHandlerMethods = {};

// The bound handlers in the order they were bound; main thread only. Made on the first bind, freed
// by the module's shutdown.
constinit std::vector<DownloadHandlerScript*>* g_PumpList = nullptr;

std::vector<DownloadHandlerScript*>& PumpList()
{
    if (g_PumpList == nullptr)
        g_PumpList = new std::vector<DownloadHandlerScript*>();
    return *g_PumpList;
}

void RemoveFromPumpList(DownloadHandlerScript* handler)
{
    if (g_PumpList == nullptr)
        return;
    std::vector<DownloadHandlerScript*>& list = *g_PumpList;
    list.erase(std::remove(list.begin(), list.end(), handler), list.end());
}

ScriptingMethod OverrideFor(ScriptingObjectPtr object, ScriptingMethod method)
{
    return method.IsNull() ? ScriptingMethod() : ScriptingObjectGetVirtualMethod(object, method);
}
} // namespace

const ScriptHandlerMethods& GetScriptHandlerMethods()
{
    ScriptHandlerMethodCache& cache = g_ScriptHandlerMethods;
    if (!cache.looked)
    {
        cache.methods.receiveData = LookupManagedMethod(kEngineAssembly, kHandlerNamespace, kHandlerClass, "ReceiveData");
        cache.methods.getProgress = LookupManagedMethod(kEngineAssembly, kHandlerNamespace, kHandlerClass, "GetProgress");
        cache.methods.completeContent =
            LookupManagedMethod(kEngineAssembly, kHandlerNamespace, kHandlerClass, "CompleteContent");
        cache.methods.receiveContentLength =
            LookupManagedMethod(kEngineAssembly, kHandlerNamespace, kHandlerClass, "ReceiveContentLength");
        cache.methods.redirectTo =
            GetManagedMethodChecked(kEngineAssembly, "ZanthEngineInternal", "WebRequestUtils", "RedirectTo");
        cache.looked = true;
    }
    return cache.methods;
}

void ClearScriptHandlerMethods()
{
    g_ScriptHandlerMethods = ScriptHandlerMethodCache();
}

DownloadHandlerScript::DownloadHandlerScript()
    : m_Preallocated(nullptr), m_PreallocatedHandle(0), m_PreallocatedLength(0), m_Ring(nullptr), m_RingSize(kRingSize),
      m_ReadPosition(0), m_WritePosition(0), m_PendingContentLength(0), m_Completed(0), m_Detached(0)
{
    m_Ring = static_cast<uint8_t*>(ZANTH_MALLOC(kMemWebRequest, kRingSize));
}

DownloadHandlerScript::~DownloadHandlerScript()
{
    ReleasePreallocatedBuffer();
    ZANTH_FREE(kMemWebRequest, m_Ring);
}

void DownloadHandlerScript::ReleasePreallocatedBuffer()
{
    if (m_PreallocatedHandle != 0)
        ScriptingGCHandleFree(m_PreallocatedHandle);
    m_PreallocatedHandle = 0;
    m_Preallocated = nullptr;
    m_PreallocatedLength = 0;
}

void DownloadHandlerScript::SetPreallocatedBuffer(ScriptingArrayPtr buffer)
{
    ReleasePreallocatedBuffer();
    // An empty array could take no byte, and the pump would offer it the same bytes for good.
    if (buffer == nullptr || GetScriptingArraySize(buffer) == 0)
        return;
    m_PreallocatedHandle = ScriptingGCHandleNew(buffer);
    m_Preallocated = buffer;
    m_PreallocatedLength = static_cast<int32_t>(std::min<uintptr_t>(GetScriptingArraySize(buffer), INT32_MAX));
}

void DownloadHandlerScript::OnBindScriptingObject(ScriptingObjectPtr managed)
{
    if (managed == nullptr)
    {
        EmitLogMessage(DownloadHandlerScriptMessages::kBoundToNull, 0, "", 0, kLogModeWarning, 0, 0, 0);
        UnbindScriptingObject();
        return;
    }
    const ScriptHandlerMethods& methods = GetScriptHandlerMethods();
    m_ReceiveData = OverrideFor(managed, methods.receiveData);
    m_GetProgress = OverrideFor(managed, methods.getProgress);
    m_ReceiveContentLength = OverrideFor(managed, methods.receiveContentLength);
    m_CompleteContent = OverrideFor(managed, methods.completeContent);
    m_Detached.store(0, std::memory_order_release);
    RemoveFromPumpList(this);
    PumpList().push_back(this);
}

void DownloadHandlerScript::UnbindScriptingObject()
{
    m_ReceiveData = ScriptingMethod();
    m_GetProgress = ScriptingMethod();
    m_ReceiveContentLength = ScriptingMethod();
    m_CompleteContent = ScriptingMethod();
    Detach();
    RemoveFromPumpList(this);
}

uint32_t DownloadHandlerScript::ReceiveData(const void* bytes, uint32_t n)
{
    // The flag stays set: the transfer job's wait for pending bytes must end as well.
    if (IsDetached())
        return 0;
    if (m_Ring == nullptr)
        return 0;
    const uint8_t* source = static_cast<const uint8_t*>(bytes);
    uint32_t remaining = n;
    while (remaining > 0)
    {
        const uint32_t write = m_WritePosition.load(std::memory_order_relaxed);
        const uint32_t room = m_RingSize - (write - m_ReadPosition.load(std::memory_order_acquire));
        if (room == 0)
        {
            // The script drains once a frame: the transfer waits for it, unless it went away.
            if (IsDetached())
                return 0;
            ThreadSleep(kRingFullWaitSeconds);
            continue;
        }
        const uint32_t toEnd = m_RingSize - (write & (m_RingSize - 1));
        const uint32_t piece = std::min(std::min(toEnd, room), remaining);
        memcpy(m_Ring + (write & (m_RingSize - 1)), source, piece);
        m_WritePosition.fetch_add(piece, std::memory_order_release);
        source += piece;
        remaining -= piece;
    }
    return n;
}

void DownloadHandlerScript::ReceiveContentLength(uint32_t length)
{
    m_PendingContentLength.exchange(length, std::memory_order_acq_rel);
}

bool DownloadHandlerScript::HasPendingData()
{
    if (IsDetached())
        return false;
    return m_ReadPosition.load(std::memory_order_acquire) != m_WritePosition.load(std::memory_order_acquire);
}

void DownloadHandlerScript::CompleteContentJob(void* userData)
{
    DownloadHandlerScript* handler = static_cast<DownloadHandlerScript*>(userData);
    ScriptingObjectPtr target = handler->GetScriptingObject();
    if (!handler->m_CompleteContent.IsNull() && target != nullptr)
    {
        ManagedMethodCall call;
        call.InitWithTarget(target, handler->m_CompleteContent);
        ScriptingObjectPtr exception = nullptr;
        call.Invoke(exception);
        handler->m_Completed.store(1, std::memory_order_release);
    }
}

void DownloadHandlerScript::CompleteContent()
{
    RunOnMainThreadAndWait(&DownloadHandlerScript::CompleteContentJob, this);
}

float DownloadHandlerScript::GetProgress()
{
    ScriptingObjectPtr target = GetScriptingObject();
    if (m_GetProgress.IsNull() || target == nullptr)
        return 0.0f;
    ManagedMethodCall call;
    call.InitWithTarget(target, m_GetProgress);
    ScriptingObjectPtr exception = nullptr;
    ScriptingObjectPtr result = call.Invoke(exception);
    if (exception != nullptr || result == nullptr)
        return 0.0f;
    float progress = 0.0f;
    memcpy(&progress, ScriptingObjectUnbox(result), sizeof(progress));
    return progress > 0.0f ? std::min(progress, 1.0f) : 0.0f;
}

bool DownloadHandlerScript::Pump()
{
    if (IsDetached())
        return true;
    if (m_Completed.load(std::memory_order_acquire) == 1)
    {
        m_Completed.store(0, std::memory_order_release);
        return true;
    }
    ScriptingObjectPtr target = GetScriptingObject();
    const uint32_t length = m_PendingContentLength.exchange(0, std::memory_order_acq_rel);
    if (length != 0 && !m_ReceiveContentLength.IsNull())
    {
        ManagedMethodCall call;
        call.InitWithTarget(target, m_ReceiveContentLength);
        call.arguments.AddInt(static_cast<int32_t>(length));
        ScriptingObjectPtr exception = nullptr;
        call.Invoke(exception);
        if (exception != nullptr)
        {
            Detach();
            return true;
        }
    }
    if (!HasPendingData())
        return false;
    uint32_t available = m_WritePosition.load(std::memory_order_acquire) - m_ReadPosition.load(std::memory_order_relaxed);
    ScriptingClassPtr byteClass = GetMonoRuntimeFunctions().mono_get_byte_class();
    while (available > 0)
    {
        ScriptingArrayPtr array = m_Preallocated;
        uint32_t chunk = available;
        if (array != nullptr)
            chunk = std::min<uint32_t>(available, static_cast<uint32_t>(m_PreallocatedLength));
        else
            array = CreateScriptingArray(byteClass, 1, available);
        if (array == nullptr)
            return false;
        const uint32_t read = m_ReadPosition.load(std::memory_order_relaxed);
        const uint32_t toEnd = m_RingSize - (read & (m_RingSize - 1));
        const uint32_t piece = std::min(std::min(chunk, toEnd), m_WritePosition.load(std::memory_order_acquire) - read);
        memcpy(GetScriptingArrayFirstElementPtr(array), m_Ring + (read & (m_RingSize - 1)), piece);
        m_ReadPosition.fetch_add(piece, std::memory_order_release);
        if (!m_ReceiveData.IsNull())
        {
            m_Received.fetch_add(piece, std::memory_order_acq_rel);
            ManagedMethodCall call;
            call.InitWithTarget(target, m_ReceiveData);
            call.arguments.AddManagedObject(array);
            call.arguments.AddInt(static_cast<int32_t>(piece));
            ScriptingObjectPtr exception = nullptr;
            const bool accepted = call.InvokeBoolean(exception);
            if (exception != nullptr || !accepted)
            {
                Detach();
                return true;
            }
        }
        available -= piece;
    }
    return false;
}

void PumpScriptDownloadHandlers()
{
    if (g_PumpList == nullptr)
        return;
    std::vector<DownloadHandlerScript*>& list = *g_PumpList;
    // A handler's script may bind, unbind or dispose handlers, this one too: the walk goes by index
    // over the live list, and the handler is held while its step runs.
    for (size_t i = 0; i < list.size();)
    {
        DownloadHandlerScript* handler = list[i];
        handler->Retain();
        const bool finished = handler->Pump();
        const bool inPlace = i < list.size() && list[i] == handler;
        if (finished && inPlace)
            list.erase(list.begin() + static_cast<ptrdiff_t>(i));
        else if (inPlace)
            ++i;
        handler->Release();
    }
}

void DetachScriptDownloadHandlers()
{
    if (g_PumpList == nullptr)
        return;
    for (DownloadHandlerScript* handler : *g_PumpList)
        handler->Detach();
}

void DestroyScriptHandlerPumpList()
{
    delete g_PumpList;
    g_PumpList = nullptr;
}
