#pragma once
// A display list: device commands recorded once through a client (BeginRecording, EndRecording)
// and replayed many times, by the render thread on a threaded client or by the worker on the
// calling thread otherwise. Shader parameter values inside the recorded commands are not all frozen:
// the recording collects patch entries for the values that came from outside the recorded local
// sheet (the global sheet, the device's built-ins, or nowhere), and every call first writes the
// current values of those into the recorded bytes, from the sheet it is given in the global
// sheet's place and the device's built-ins.
//
// Reference counted (atomically): the owner holds one, each call in flight one more, taken before
// its command is written and dropped when the render thread reaches the list's end. The last
// release destroys the list on whichever thread drops it.

#include "Runtime/Shaders/ParameterPatches.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <atomic>
#include <cstdint>

class GfxCommandStream;
class GfxDevice;
class GfxDeviceClient;
class GfxDisplayList;
class ShaderPropertySheet;

// What a client records into: its stream, the patch lists the parameter writer fills, and the
// flags that EndRecording copies into the list.
struct GfxRecordingContext
{
    GfxCommandStream* stream = nullptr;
    dynamic_array<GfxPatchEntry> patches[kGfxPatchKindCount];
    // Lists 0 to 2: the elements of all their entries.
    uint32_t patchTotals[kGfxPatchKindCount] = {};
    bool uncacheable = false;
    bool shadersSet = false;
    uint8_t programKinds[6] = {};
    int32_t stencilRefWhenDisabled = 0;
    // Lists called inside the recording, one reference each, handed to the new list, which keeps
    // them alive for as long as its commands can call them.
    dynamic_array<GfxDisplayList*> calledLists{kMemDynamicArray};

    // Adds an entry and its elements to the totals (the parameter writer's step).
    void AddPatch(GfxPatchKind kind, const GfxPatchEntry& entry);
    // Where the parameter writer adds its entries for a buffer that starts at `position` of the
    // recorded commands.
    GfxPatchTarget PatchTargetAt(int64_t position) { return GfxPatchTarget{patches, patchTotals, position}; }
    // Back to an empty recording (the stream is reset by its owner).
    void Reset();
};

class GfxDisplayList
{
public:
    // The list's commands are a copy of `size` recorded bytes ending with the end-of-list command.
    // Takes over the context's references of the lists it calls.
    GfxDisplayList(const uint8_t* commands, uint32_t size, GfxRecordingContext& context);
    virtual ~GfxDisplayList();
    GfxDisplayList(const GfxDisplayList&) = delete;
    GfxDisplayList& operator=(const GfxDisplayList&) = delete;

    // Plays the list on the calling thread's current device (a device client; others do nothing).
    virtual void Call(const ShaderPropertySheet* properties);
    void CallOn(GfxDeviceClient& device, const ShaderPropertySheet* properties);

    void AddRef() { m_ReferenceCount.fetch_add(1, std::memory_order_relaxed); }
    // Destroys the list (label GfxDevice) when the last reference goes.
    void Release();
    int32_t GetReferenceCount() const { return m_ReferenceCount.load(std::memory_order_acquire); }

    uint8_t* GetCommands() { return m_Commands.data(); }
    uint32_t GetCommandSize() const { return static_cast<uint32_t>(m_Commands.size()); }
    bool HasShadersSet() const { return m_ShadersSet; }
    const uint8_t* GetProgramKinds() const { return m_ProgramKinds; }
    int32_t GetStencilRefWhenDisabled() const { return m_StencilRefWhenDisabled; }

    // Bytes of the value area of one kind that a call carries (0 for a kind without entries).
    uint32_t GetPatchAreaSize(int kind) const;
    // Fills the area of one kind with the current values, for the device and sheet given.
    void FillPatchArea(int kind, uint8_t* area, const GfxDevice& device, const ShaderPropertySheet* sheet) const;
    // Copies each entry's values from the areas into the recorded commands (render thread).
    void ApplyPatchValues(const uint8_t* const areas[kGfxPatchKindCount]);
    // Writes the current values straight into the recorded commands (calling thread).
    void PatchInPlace(const GfxDevice& device, const ShaderPropertySheet* sheet);

private:
    std::atomic<int32_t> m_ReferenceCount{1};
    dynamic_array<uint8_t> m_Commands{kMemDynamicArray};
    dynamic_array<GfxPatchEntry> m_Patches[kGfxPatchKindCount];
    uint32_t m_PatchTotals[kGfxPatchKindCount] = {};
    bool m_HasPatches = false;
    bool m_ShadersSet = false;
    uint8_t m_ProgramKinds[6] = {};
    int32_t m_StencilRefWhenDisabled = 0;
    dynamic_array<GfxDisplayList*> m_CalledLists{kMemDynamicArray};
};
