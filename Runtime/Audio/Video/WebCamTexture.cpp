#include "Runtime/Audio/Video/WebCamTexture.h"

#include "Runtime/Platform/Linux/Capture/VideoCapture.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Startup/StaticObjectHolder.h"

#include <cstring>

constinit ClassRecord g_WebCamTextureClassRecord = {nullptr, nullptr, "[UNREGISTERED]", "", -1, -1,
                                                    kClassRecordUnnumbered, 0, false, false, false, false, false};

namespace webcam_texture
{
const char* const kNoCamera = "no camera available.";

struct CaptureDeviceEntry
{
    std::string name;
    bool flag;
    CaptureDeviceFactory factory;
};
typedef std::vector<CaptureDeviceEntry> CaptureDeviceRegistry;

constinit StaticObjectHolder g_RegistryHolder = {nullptr, kMemWebCam, 16, "", ""};
RuntimeInitCleanupRegistrar g_RegistryRegistrar(&StaticObjectHolderInit<CaptureDeviceRegistry>,
                                                &StaticObjectHolderCleanup<CaptureDeviceRegistry>, 0, &g_RegistryHolder);

CaptureDeviceRegistry& Registry()
{
    return *StaticObjectHolderGetOrCreate<CaptureDeviceRegistry>(g_RegistryHolder);
}

bool IsListed(const std::vector<CaptureDeviceRecord>& list, const std::string& name)
{
    for (const CaptureDeviceRecord& record : list)
    {
        if (record.name == name)
            return true;
    }
    return false;
}
} // namespace webcam_texture

using namespace webcam_texture;

BaseWebCamTexture::BaseWebCamTexture(MemoryLabel label, ObjectCreationMode mode)
    : BaseVideoTexture(label, mode), m_RequestedWidth(0), m_RequestedHeight(0), m_RequestedFPS(0.0f)
{
}

std::string BaseWebCamTexture::GetDeviceName() const
{
    if (!m_DeviceName.empty())
        return m_DeviceName;
    std::vector<CaptureDeviceRecord> devices;
    EnumerateCaptureDevices(devices, false);
    return devices.empty() ? std::string(kNoCamera) : devices.front().name;
}

WebCamTexture::WebCamTexture(MemoryLabel label, ObjectCreationMode mode)
    : BaseWebCamTexture(label, mode), m_Initialized(false), m_Device(nullptr)
{
}

WebCamTexture::~WebCamTexture()
{
    if (m_Device != nullptr)
        ZANTH_DELETE(m_Device, kMemWebCam);
}

const ClassRecord* WebCamTexture::GetClassRecord() const
{
    return &g_WebCamTextureClassRecord;
}

void WebCamTexture::Initialize()
{
    m_Initialized = false;
    if (m_Device == nullptr)
        m_Device = ZANTH_NEW(VideoCaptureDevice, kMemWebCam)();
    if (m_Device == nullptr || !m_Device->Open(m_DeviceName, m_RequestedWidth, m_RequestedHeight, m_RequestedFPS))
        return;
    if (m_RequestedWidth == 0 || m_RequestedHeight == 0)
    {
        m_RequestedWidth = m_Device->GetWidth();
        m_RequestedHeight = m_Device->GetHeight();
    }
    // The frame is what the driver delivers, which may differ from what was asked.
    ReleaseFrameBuffer();
    AllocateFrameBuffer(m_Device->GetWidth(), m_Device->GetHeight());
    m_Initialized = true;
}

void WebCamTexture::Play()
{
    if (!m_Initialized)
        Initialize();
    if (!m_Initialized)
        return;
    if (m_Device->StartStreaming())
        m_IsPlaying = true;
}

void WebCamTexture::Pause()
{
    m_IsPlaying = false;
}

void WebCamTexture::Stop()
{
    if (m_Device != nullptr)
    {
        m_Device->Close();
        m_Initialized = false;
        ReleaseFrameBuffer();
    }
    m_IsPlaying = false;
}

void WebCamTexture::UpdateFrame()
{
    if (!m_Initialized || m_Device == nullptr)
        return;
    uint32_t index = 0;
    const uint8_t* frame = m_Device->DequeueFrame(index);
    if (frame == nullptr)
        return;
    uint32_t* pixels = GetFrameBuffer();
    if (pixels != nullptr)
    {
        if (m_Device->GetPixelFormat() == kCaptureFormatYUYV)
            ConvertYuyvFrame(frame, m_Device->GetBytesPerLine() / 2);
        else
        {
            // Row by row at the driver's pitch; the device checked that the buffer holds them all.
            const size_t rowBytes = static_cast<size_t>(GetDataWidth()) * 4u;
            for (int row = 0; row < GetDataHeight(); ++row)
                memcpy(reinterpret_cast<uint8_t*>(pixels) + row * rowBytes,
                       frame + static_cast<size_t>(row) * static_cast<size_t>(m_Device->GetBytesPerLine()), rowBytes);
        }
    }
    m_Device->Requeue(index);
    UploadFrame();
}

void EnumerateCaptureDevices(std::vector<CaptureDeviceRecord>& list, bool refresh)
{
    list.clear();
    for (const VideoDeviceEntry& entry : GetWebCamDevices(refresh))
        list.push_back({entry.name, 1});
}

void RegisterCaptureDevice(const char* name, bool flag, CaptureDeviceFactory factory)
{
    if (name == nullptr || IsRegisteredCaptureDevice(name))
        return;
    Registry().push_back({name, flag, factory});
}

void UnregisterCaptureDevice(const char* name)
{
    if (name == nullptr)
        return;
    CaptureDeviceRegistry& registry = Registry();
    for (size_t i = 0; i < registry.size();)
    {
        if (registry[i].name == name)
            registry.erase(registry.begin() + static_cast<ptrdiff_t>(i));
        else
            ++i;
    }
}

bool IsRegisteredCaptureDevice(const char* name)
{
    if (name == nullptr)
        return false;
    for (const CaptureDeviceEntry& entry : Registry())
    {
        if (entry.name == name)
            return true;
    }
    return false;
}

BaseWebCamTexture* CreateRegisteredCaptureDevice(const char* name)
{
    if (name == nullptr)
        return nullptr;
    for (const CaptureDeviceEntry& entry : Registry())
    {
        if (entry.name == name)
            return entry.factory != nullptr ? entry.factory(entry.name.c_str()) : nullptr;
    }
    return nullptr;
}

void AppendRegisteredCaptureDevices(std::vector<CaptureDeviceRecord>& list)
{
    for (const CaptureDeviceEntry& entry : Registry())
    {
        if (!IsListed(list, entry.name))
            list.push_back({entry.name, entry.flag ? 1 : 0});
    }
}

void ClearCaptureDeviceRegistry()
{
    CaptureDeviceRegistry().swap(Registry());
}
