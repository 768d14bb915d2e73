#pragma once
// DownloadHandlerScript hands a web request's body to script code while it arrives. The transfer
// thread never calls managed code: it places the bytes in a 64 KB ring that the main thread drains
// once per frame (PumpScriptDownloadHandlers, player-loop position 11), calling the script's
// overrides of the managed DownloadHandler's ReceiveContentLength and ReceiveData. The end of the
// body and the progress query reach script code too. A script may give a preallocated byte array,
// reused for every delivery; an empty one counts as none.
//
// One producer (the worker) and one consumer (the main thread) share the ring without a lock: each
// position is written by one side and advanced with an atomic add after the bytes were copied. The
// pump list and the overrides are the main thread's.

#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Web/Requests/DownloadHandler.h"

#include <atomic>
#include <cstdint>

class DownloadHandlerScript final : public DownloadHandler
{
public:
    enum
    {
        kRingSize = 65536,
    };

    DownloadHandlerScript();
    ~DownloadHandlerScript() override;

    // Clears the overrides, detaches, and leaves the pump list.
    void UnbindScriptingObject() override;
    // Resolves the overrides for the object's class and joins the pump list; a null object is
    // warned about and unbinds.
    void OnBindScriptingObject(ScriptingObjectPtr managed) override;
    // Copies the bytes into the ring, waiting for room while it is full; 0 (the transfer fails) once
    // the script side detached.
    uint32_t ReceiveData(const void* bytes, uint32_t n) override;
    void ReceiveContentLength(uint32_t length) override;
    // Runs the script's CompleteContent on the main thread and waits for it.
    void CompleteContent() override;
    const uint8_t* GetData() override { return nullptr; }
    uint32_t GetCapacity() override { return 0; }
    uint32_t GetDataLength() override { return 0; }
    // The script's answer within 0..1; 0 without an override, for an exception or no answer.
    float GetProgress() override;
    // Bytes wait in the ring and the script side has not detached.
    bool HasPendingData() override;

    // The array reused for deliveries (null, or an empty one, for none).
    void SetPreallocatedBuffer(ScriptingArrayPtr buffer);
    // One pump step; true when the handler is finished with and leaves the pump list.
    bool Pump();
    // Stops the deliveries and the worker's waits, whatever thread asks.
    void Detach() { m_Detached.store(1, std::memory_order_release); }
    bool IsDetached() const { return m_Detached.load(std::memory_order_acquire) != 0; }

private:
    static void CompleteContentJob(void* userData);
    void ReleasePreallocatedBuffer();

    ScriptingMethod m_ReceiveData;
    ScriptingMethod m_GetProgress;
    ScriptingMethod m_ReceiveContentLength;
    ScriptingMethod m_CompleteContent;
    ScriptingArrayPtr m_Preallocated;
    ScriptingGCHandle m_PreallocatedHandle;
    int32_t m_PreallocatedLength;
    uint8_t* m_Ring;
    uint32_t m_RingSize;
    std::atomic<uint32_t> m_ReadPosition;
    std::atomic<uint32_t> m_WritePosition;
    std::atomic<uint32_t> m_PendingContentLength;
    std::atomic<int32_t> m_Completed;
    std::atomic<int32_t> m_Detached;
};

// One pump step of every bound script handler, in the order they were bound; a finished one leaves
// the list. Main thread (player-loop position 11).
void PumpScriptDownloadHandlers();
// Detaches every handler the pump serves (module shutdown: no worker stays waiting for room).
void DetachScriptDownloadHandlers();
// Frees the pump list (module shutdown, after the handlers were detached).
void DestroyScriptHandlerPumpList();

// The managed methods the script handlers and the redirects call, looked up on first use and
// forgotten when the scripting domain goes (the module's scripting clean-up).
struct ScriptHandlerMethods
{
    ScriptingMethod receiveData;
    ScriptingMethod getProgress;
    ScriptingMethod completeContent;
    ScriptingMethod receiveContentLength;
    ScriptingMethod redirectTo;
};
const ScriptHandlerMethods& GetScriptHandlerMethods();
void ClearScriptHandlerMethods();

namespace DownloadHandlerScriptMessages
{
constexpr const char* kBoundToNull = "DownloadHandlerScript::OnBindScriptingObject - bound to NULL scripting object";
} // namespace DownloadHandlerScriptMessages
