#pragma once
// NScreenBridge (class 280): lets a host process on the same machine show the player's screen and
// drive its input through the shared-memory segment "/ZanthRemoteGameNScreen<id>", opened when
// the player starts with "-nscreenid <id>". Once per frame (player-loop position 10) the player
// copies its frame into the segment and takes the host's mouse, mouse buttons and keys into the
// input manager and the input event queue. The host creates and sizes the segment and its mutex.
//
// The segment's header is outside data: sizes that would not fit the pixel area, key event counts
// above 32 and key codes beyond the input manager's keys are ignored, and a segment shorter than
// the layout is treated like one that could not be mapped.
//
// Main thread only; every access to the segment holds its process-shared mutex.
#include "Runtime/BaseClasses/Object.h"

#include <cstdint>
#include <string>

class TypeRegistry;

extern ClassRecord g_NScreenBridgeClassRecord;

// The layout of the segment: 32-bit fields in the machine's byte order.
struct NScreenLayout
{
    enum : uint32_t
    {
        kWidth = 0,
        kHeight = 4,
        kResetRequest = 12,
        kMouseX = 16,
        kMouseY = 20,
        kMouseButton = 24,
        kMouseButtonAction = 28,
        kKeyEventCount = 32,
        kKeyCodes = 36,
        kKeyEventTypes = 164,
        kMutex = 292,
        kHeaderSize = 320,
        kMaxKeyEvents = 32,
        kPixelAreaSize = 1280 * 720 * 4,
        kSegmentSize = kHeaderSize + kPixelAreaSize,
    };
};

// One open segment. The creator (the host; tests play it) sizes the segment, initialises the
// mutex and removes the name when it closes; the player only maps what the host made.
class NScreenSharedMem
{
public:
    NScreenSharedMem(int screenId, bool creator);
    ~NScreenSharedMem();
    NScreenSharedMem(const NScreenSharedMem&) = delete;
    NScreenSharedMem& operator=(const NScreenSharedMem&) = delete;

    // False, with one console line, when the segment cannot be opened or mapped, or is shorter than
    // the layout (the host has not sized it).
    bool Open();
    void Close();
    bool IsOpen() const { return m_Header != nullptr; }

    void Lock();
    void Unlock();
    int32_t ReadField(uint32_t offset) const;
    void WriteField(uint32_t offset, int32_t value);
    uint8_t* GetPixels() { return m_Pixels; }
    const std::string& GetName() const { return m_Name; }

private:
    std::string m_Name;
    uint32_t m_Size;
    int m_Descriptor;
    bool m_Creator;
    uint8_t* m_Header;
    uint8_t* m_Pixels;
};

class NScreenBridge : public Object
{
public:
    NScreenBridge(MemoryLabel label, ObjectCreationMode mode);
    ~NScreenBridge() override;
    static Object* Produce(MemoryLabel label, ObjectCreationMode mode);
    const ClassRecord* GetClassRecord() const override;

    // Opens the segment of the id; a failure leaves the bridge closed (id -1).
    void Open(int screenId);
    // The frame exchange; nothing while closed.
    void Update();
    // Unmaps the segment; the id becomes -1. Safe to call twice.
    void Close();
    int GetScreenId() const { return m_ScreenId; }

private:
    void CopyFrame(int width, int height);
    void TakeInput(int screenHeight);

    int m_ScreenId;
    NScreenSharedMem* m_Segment;
};

// The engine's moments: with "-nscreenid", the bridge object, opened, with its update in player-loop
// position 10 and its Close on the player's quit; the clean-up closes and destroys it.
void InitializeNScreenBridge();
void CleanupNScreenBridge();
// Position 10.
void NScreenBridgeHook();
// The class (280) and the module's three callbacks, once per process.
void RegisterNScreenBridgeModule();
void RegisterNScreenBridgeClass(TypeRegistry& registry);
