#include "Runtime/Cluster/NScreen/NScreenBridge.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Input/Events/InputEvent.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyCodes.h"
#include "Runtime/Logging/CommandLine.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Modules/Hooks/PlayerLoopHooks.h"
#include "Runtime/Screen/ScreenManager.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Runtime/Startup/GlobalCallbacks.h"
#include "Runtime/Utilities/CPUInfo.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <immintrin.h>
#include <fcntl.h>
#include <new>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

constinit ClassRecord g_NScreenBridgeClassRecord = {nullptr, nullptr, "[UNREGISTERED]", "", -1, -1,
                                                    kClassRecordUnnumbered, 0, false, false, false, false, false};

// glibc's process-shared mutex is 40 bytes here: its last 12 bytes (the robust-list links, which a
// plain mutex never uses) lie under the first pixels. The layout is the host's, so it stays.
static_assert(sizeof(pthread_mutex_t) <= 40, "the mutex reaches at most 12 bytes into the pixel area");

namespace
{
constexpr char kSwitch[] = "nscreenid";
constexpr char kNamePrefix[] = "/ZanthRemoteGameNScreen";
constexpr char kOpenFailed[] = "NScreenSharedMem: Unable to open shared memory: %d, errno: %s\n";
constexpr char kMapFailed[] = "NScreenSharedMem: Unable to map shared memory: %d, errno: %s\n";
constexpr int32_t kClassID = 280;
constexpr int kBridgePosition = 10;
constexpr uint32_t kBridgeHideFlags = 61;
constexpr int32_t kKeyDownEvent = 4;
constexpr int32_t kKeyUpEvent = 5;
constexpr int32_t kButtonPressed = 0;
constexpr int32_t kButtonReleased = 1;
constexpr int32_t kButtonNoAction = 2;
constexpr float kMoveThreshold = 1e-6f;

constinit NScreenBridge* g_Bridge = nullptr;
constinit bool g_ModuleRegistered = false;
// What the last update saw, process-wide like the segment's host.
constinit float g_PreviousMouse[2] = {0.0f, 0.0f};
constinit bool g_ButtonWasDown[2] = {false, false};

// Alpha to 255 in every RGBA pixel, with the widest OR the processor has: the compiler leaves a
// byte or word loop narrow, and over a 1280 x 720 frame that costs several times the read-back
// itself. Thirty-two bytes at a time take half the time of sixteen here, so the wide form is chosen
// once where the processor has it; the sixteen-byte form serves every other x86-64.
__attribute__((target("avx2"))) void SetOpaqueThirtyTwoAtATime(uint8_t* pixels, size_t count)
{
    const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    size_t i = 0;
    for (; i + 8 <= count; i += 8)
    {
        __m256i* at = reinterpret_cast<__m256i*>(pixels + i * 4);
        _mm256_storeu_si256(at, _mm256_or_si256(_mm256_loadu_si256(at), alpha));
    }
    for (; i < count; ++i)
        pixels[i * 4 + 3] = 255;
}

void SetOpaqueSixteenAtATime(uint8_t* pixels, size_t count)
{
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    size_t i = 0;
    for (; i + 4 <= count; i += 4)
    {
        __m128i* at = reinterpret_cast<__m128i*>(pixels + i * 4);
        _mm_storeu_si128(at, _mm_or_si128(_mm_loadu_si128(at), alpha));
    }
    for (; i < count; ++i)
        pixels[i * 4 + 3] = 255;
}

void SetOpaque(uint8_t* pixels, size_t count)
{
    if (gCPUInfo.hasAVX2)
        SetOpaqueThirtyTwoAtATime(pixels, count);
    else
        SetOpaqueSixteenAtATime(pixels, count);
}

bool IsKey(int64_t code)
{
    return code >= 0 && code < kKeyCodeCount;
}

void PostMouseEvent(int32_t type, int32_t button, float x, float y, const float delta[2])
{
    InputEventQueue* queue = GetInputEventQueue();
    if (queue == nullptr)
        return;
    InputEvent event(0);
    event.type = type;
    event.button = button;
    event.mousePosition[0] = x;
    event.mousePosition[1] = y;
    event.delta[0] = delta[0];
    event.delta[1] = delta[1];
    event.pressure = 1.0f;
    event.clickCount = 1;
    queue->PushEvent(event);
}

void PostMouseEvents(const InputManager& input, float x, float y)
{
    const bool down[2] = {input.GetKey(kFirstMouseButtonKeyCode), input.GetKey(kFirstMouseButtonKeyCode + 1)};
    const float* delta = input.mouseDelta;
    const float* scroll = input.mouseScrollDelta;
    const float moved = delta[0] * delta[0] + delta[1] * delta[1] + scroll[0] * scroll[0] + scroll[1] * scroll[1];
    if (moved > kMoveThreshold)
    {
        int32_t type = InputEvent::kMouseMove;
        int32_t button = 0;
        if (down[0] && g_ButtonWasDown[0])
            type = InputEvent::kMouseDrag;
        if (down[1] && g_ButtonWasDown[1])
        {
            type = InputEvent::kMouseDrag;
            button = 1;
        }
        PostMouseEvent(type, button, x, y, delta);
    }
    for (int button = 0; button < 2; ++button)
    {
        if (down[button] == g_ButtonWasDown[button])
            continue;
        if (down[button])
            PostMouseEvent(InputEvent::kMouseDown, button, x, y, delta);
        else
        {
            PostMouseEvent(InputEvent::kMouseUp, button, x, y, delta);
            // The second release far outside every window ends any hover state the GUI keeps.
            PostMouseEvent(InputEvent::kMouseUp, button, FLT_MAX, FLT_MAX, delta);
        }
        g_ButtonWasDown[button] = down[button];
    }
}
} // namespace

// --- NScreenSharedMem ---

NScreenSharedMem::NScreenSharedMem(int screenId, bool creator)
    : m_Size(NScreenLayout::kSegmentSize), m_Descriptor(-1), m_Creator(creator), m_Header(nullptr), m_Pixels(nullptr)
{
    char name[64];
    snprintf(name, sizeof(name), "%s%i", kNamePrefix, screenId);
    m_Name = name;
}

NScreenSharedMem::~NScreenSharedMem()
{
    Close();
}

bool NScreenSharedMem::Open()
{
    m_Descriptor = shm_open(m_Name.c_str(), O_CREAT | O_RDWR, 0600);
    if (m_Descriptor < 0)
    {
        ConsolePrintf(kOpenFailed, m_Descriptor, strerror(errno));
        return false;
    }
    if (m_Creator && ftruncate(m_Descriptor, m_Size) != 0)
    {
        ConsolePrintf(kMapFailed, m_Descriptor, strerror(errno));
        Close();
        return false;
    }
    // A segment no host has sized maps fine but raises SIGBUS on the first touch.
    struct stat status{};
    if (fstat(m_Descriptor, &status) != 0 || status.st_size < static_cast<off_t>(m_Size))
    {
        ConsolePrintf(kMapFailed, m_Descriptor, strerror(EINVAL));
        Close();
        return false;
    }
    void* mapping = mmap(nullptr, m_Size, PROT_READ | PROT_WRITE, MAP_SHARED, m_Descriptor, 0);
    if (mapping == MAP_FAILED)
    {
        ConsolePrintf(kMapFailed, m_Descriptor, strerror(errno));
        Close();
        return false;
    }
    m_Header = static_cast<uint8_t*>(mapping);
    m_Pixels = m_Header + NScreenLayout::kHeaderSize;
    if (m_Creator)
    {
        pthread_mutexattr_t attributes;
        pthread_mutexattr_init(&attributes);
        pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
        pthread_mutex_init(reinterpret_cast<pthread_mutex_t*>(m_Header + NScreenLayout::kMutex), &attributes);
        pthread_mutexattr_destroy(&attributes);
    }
    return true;
}

void NScreenSharedMem::Close()
{
    if (m_Header != nullptr)
    {
        if (m_Creator)
            pthread_mutex_destroy(reinterpret_cast<pthread_mutex_t*>(m_Header + NScreenLayout::kMutex));
        munmap(m_Header, m_Size);
    }
    m_Header = m_Pixels = nullptr;
    if (m_Descriptor >= 0)
    {
        close(m_Descriptor);
        if (m_Creator)
            shm_unlink(m_Name.c_str());
    }
    m_Descriptor = -1;
}

void NScreenSharedMem::Lock()
{
    pthread_mutex_lock(reinterpret_cast<pthread_mutex_t*>(m_Header + NScreenLayout::kMutex));
}

void NScreenSharedMem::Unlock()
{
    pthread_mutex_unlock(reinterpret_cast<pthread_mutex_t*>(m_Header + NScreenLayout::kMutex));
}

int32_t NScreenSharedMem::ReadField(uint32_t offset) const
{
    int32_t value;
    memcpy(&value, m_Header + offset, sizeof(value));
    return value;
}

void NScreenSharedMem::WriteField(uint32_t offset, int32_t value)
{
    memcpy(m_Header + offset, &value, sizeof(value));
}

// --- NScreenBridge ---

NScreenBridge::NScreenBridge(MemoryLabel label, ObjectCreationMode mode)
    : Object(label, mode), m_ScreenId(-1), m_Segment(nullptr)
{
}

NScreenBridge::~NScreenBridge()
{
    Close();
    // The engine's final object sweep may destroy the bridge before the clean-up list runs.
    if (g_Bridge == this)
        g_Bridge = nullptr;
}

Object* NScreenBridge::Produce(MemoryLabel label, ObjectCreationMode mode)
{
    void* storage = NewWithLabel(sizeof(NScreenBridge), label, 16, __FILE__, __LINE__);
    return storage != nullptr ? new (storage) NScreenBridge(label, mode) : nullptr;
}

const ClassRecord* NScreenBridge::GetClassRecord() const
{
    return &g_NScreenBridgeClassRecord;
}

void NScreenBridge::Open(int screenId)
{
    Close();
    m_ScreenId = screenId;
    void* storage = NewWithLabel(sizeof(NScreenSharedMem), kMemClusterRenderer, 16, __FILE__, __LINE__);
    m_Segment = storage != nullptr ? new (storage) NScreenSharedMem(screenId, false) : nullptr;
    if (m_Segment == nullptr || !m_Segment->Open())
        Close();
}

void NScreenBridge::Close()
{
    m_ScreenId = -1;
    DeleteWithLabel(m_Segment, kMemClusterRenderer);
    m_Segment = nullptr;
}

void NScreenBridge::Update()
{
    if (m_ScreenId == -1 || m_Segment == nullptr)
        return;
    ScreenManager* screen = GetScreenManager();
    const int screenWidth = screen != nullptr ? screen->GetWidth() : 0;
    const int screenHeight = screen != nullptr ? screen->GetHeight() : 0;
    m_Segment->Lock();
    const int32_t width = m_Segment->ReadField(NScreenLayout::kWidth);
    const int32_t height = m_Segment->ReadField(NScreenLayout::kHeight);
    // The host's wanted size is outside data: one the pixel area cannot hold is ignored whole,
    // since the read-back would write past the mapping.
    const bool fits = width > 0 && height > 0 &&
                      static_cast<int64_t>(width) * height * 4 <= static_cast<int64_t>(NScreenLayout::kPixelAreaSize);
    if (fits && screen != nullptr)
    {
        if (width == screenWidth && height == screenHeight)
            CopyFrame(width, height);
        else
            screen->RequestResolution(width, height, false, 0);
    }
    TakeInput(screenHeight);
    m_Segment->Unlock();
}

void NScreenBridge::CopyFrame(int width, int height)
{
    GfxDevice* device = GetGfxDevice();
    uint8_t* pixels = m_Segment->GetPixels();
    if (device == nullptr || !device->CaptureScreenshot(0, 0, width, height, pixels))
        return;
    SetOpaque(pixels, static_cast<size_t>(width) * height);
}

void NScreenBridge::TakeInput(int screenHeight)
{
    InputManager* input = GetInputManagerOrNull();
    if (input == nullptr)
        return;
    const int64_t buttonKey = int64_t(kFirstMouseButtonKeyCode) + m_Segment->ReadField(NScreenLayout::kMouseButton);
    const int32_t action = m_Segment->ReadField(NScreenLayout::kMouseButtonAction);
    if (IsKey(buttonKey) && (action == kButtonPressed || action == kButtonReleased))
        input->SetKeyState(static_cast<uint32_t>(buttonKey), action == kButtonPressed);

    const int32_t count = std::clamp(m_Segment->ReadField(NScreenLayout::kKeyEventCount), 0,
                                     static_cast<int32_t>(NScreenLayout::kMaxKeyEvents));
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t code = m_Segment->ReadField(NScreenLayout::kKeyCodes + 4 * i);
        const int32_t type = m_Segment->ReadField(NScreenLayout::kKeyEventTypes + 4 * i);
        if (IsKey(code) && (type == kKeyDownEvent || type == kKeyUpEvent))
            input->SetKeyState(static_cast<uint32_t>(code), type == kKeyDownEvent);
    }
    m_Segment->WriteField(NScreenLayout::kKeyEventCount, 0);

    const float x = static_cast<float>(m_Segment->ReadField(NScreenLayout::kMouseX));
    const float y = static_cast<float>(m_Segment->ReadField(NScreenLayout::kMouseY));
    input->mousePosition[0] = x;
    input->mousePosition[1] = y;
    input->mouseDelta[0] = x - g_PreviousMouse[0];
    input->mouseDelta[1] = y - g_PreviousMouse[1];
    input->mouseScrollDelta[0] = input->mouseScrollDelta[1] = 0.0f;
    g_PreviousMouse[0] = x;
    g_PreviousMouse[1] = y;

    if (m_Segment->ReadField(NScreenLayout::kResetRequest) != 0)
    {
        input->ResetAxes();
        input->MakeDefaultAxes();
        m_Segment->WriteField(NScreenLayout::kMouseButtonAction, kButtonNoAction);
        m_Segment->WriteField(NScreenLayout::kKeyEventCount, 0);
        m_Segment->WriteField(NScreenLayout::kResetRequest, 0);
    }
    PostMouseEvents(*input, x, static_cast<float>(screenHeight) - y);
}

// --- Engine moments ---

void NScreenBridgeHook()
{
    if (g_Bridge != nullptr)
        g_Bridge->Update();
}

namespace
{
void CloseNScreenBridge()
{
    if (g_Bridge != nullptr)
        g_Bridge->Close();
}

void RegisterNScreenBridgeBindings()
{
    // The bridge has no script interface.
}
} // namespace

void InitializeNScreenBridge()
{
    if (!HasARGV(kSwitch) || g_Bridge != nullptr)
        return;
    const int screenId = static_cast<int>(strtol(GetSwitchValue(kSwitch).c_str(), nullptr, 10));
    auto* bridge = static_cast<NScreenBridge*>(NScreenBridge::Produce(kMemBaseObject, kCreateAndRegister));
    if (bridge == nullptr)
        return;
    Object::AssignInstanceID(bridge);
    bridge->ResetToDefaults();
    bridge->AfterLoad(kAfterLoadCreatedByCode);
    bridge->SetHideFlags(kBridgeHideFlags);
    g_Bridge = bridge;
    bridge->Open(screenId);
    SetPlayerLoopHook(kBridgePosition, &NScreenBridgeHook);
    GetEngineCallbackLists().applicationQuit.Register(&CloseNScreenBridge);
}

void CleanupNScreenBridge()
{
    if (g_Bridge == nullptr)
        return;
    g_Bridge->Close();
    NScreenBridge* bridge = g_Bridge;
    g_Bridge = nullptr;
    DestroyObjectNow(bridge);
}

void RegisterNScreenBridgeClass(TypeRegistry& registry)
{
    RegisterClass(registry, ClassRegistration{&g_ObjectClassRecord, &NScreenBridge::Produce, "NScreenBridge", "",
                                              kClassID, sizeof(NScreenBridge), kClassRecordUnnumbered, 0, false, false,
                                              false, false, false, &g_NScreenBridgeClassRecord, nullptr, nullptr,
                                              nullptr});
}

void RegisterNScreenBridgeModule()
{
    if (g_ModuleRegistered)
        return;
    g_ModuleRegistered = true;
    TypeRegistry* registry = GetTypeRegistry();
    if (registry != nullptr && registry->FindByID(kClassID) == nullptr)
        RegisterNScreenBridgeClass(*registry);
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    callbacks.moduleRegisterBindings.Register(&RegisterNScreenBridgeBindings);
    callbacks.moduleInitialize.Register(&InitializeNScreenBridge);
    callbacks.moduleCleanup.Register(&CleanupNScreenBridge);
}
