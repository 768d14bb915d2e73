#pragma once
// Camera textures. BaseWebCamTexture is the platform-independent part of a camera texture: the
// requested size, frame rate and device name that scripts set, and the name it falls back to.
// WebCamTexture (class 158) is the Linux camera over Video4Linux2: Play opens the named camera
// (the frame takes the size the driver sets), maps its buffers and starts the stream; each frame
// pass converts the newest camera frame into the frame buffer and uploads it.
//
// The capture device registry holds named custom devices with a factory each; the device lists
// scripts see are the platform's cameras followed by the registered devices.
//
// Main thread only.

#include "Runtime/Audio/Video/BaseVideoTexture.h"

#include <cstdint>
#include <string>
#include <vector>

class VideoCaptureDevice;

class BaseWebCamTexture : public BaseVideoTexture
{
public:
    BaseWebCamTexture(MemoryLabel label, ObjectCreationMode mode);

    // The platform device is open and set up for capture.
    virtual bool IsCapturing() const = 0;

    // The own name when set; else the first listed camera's (without a rescan), else
    // "no camera available.".
    std::string GetDeviceName() const;
    const std::string& GetStoredDeviceName() const { return m_DeviceName; }
    void SetDeviceName(const std::string& name) { m_DeviceName = name; }
    int32_t GetRequestedWidth() const { return m_RequestedWidth; }
    int32_t GetRequestedHeight() const { return m_RequestedHeight; }
    float GetRequestedFPS() const { return m_RequestedFPS; }
    void SetRequestedWidth(int32_t width) { m_RequestedWidth = width; }
    void SetRequestedHeight(int32_t height) { m_RequestedHeight = height; }
    void SetRequestedFPS(float fps) { m_RequestedFPS = fps; }

protected:
    // 0 keeps the device's size; the platform writes the size in use back when either is 0.
    int32_t m_RequestedWidth;
    int32_t m_RequestedHeight;
    // 0 or less leaves the device's rate alone.
    float m_RequestedFPS;
    std::string m_DeviceName;
};

class WebCamTexture final : public BaseWebCamTexture
{
public:
    WebCamTexture(MemoryLabel label, ObjectCreationMode mode);
    // Closes the camera.
    ~WebCamTexture() override;

    const ClassRecord* GetClassRecord() const override;

    // Opens the named camera with the requested size and rate; the frame takes the driver's size.
    void Initialize();
    void UpdateFrame() override;
    // Opens when needed, maps and queues the buffers and starts the stream; playing only then.
    void Play() override;
    // Stops showing new frames; the camera keeps streaming and the last frame stays.
    void Pause() override;
    // Releases the buffers, the camera and the frame.
    void Stop() override;
    bool IsCapturing() const override { return m_Initialized; }

private:
    bool m_Initialized;
    VideoCaptureDevice* m_Device;
};

// One entry of a device list: the name and the flags word (bit 0: the device flag).
struct CaptureDeviceRecord
{
    std::string name;
    int32_t flags;
};

typedef BaseWebCamTexture* (*CaptureDeviceFactory)(const char* name);

// The platform's cameras, each with flags 1; scans again with refresh or while none is known.
void EnumerateCaptureDevices(std::vector<CaptureDeviceRecord>& list, bool refresh);
// Appends a registered device unless one of that name is listed; nothing when the name exists.
void RegisterCaptureDevice(const char* name, bool flag, CaptureDeviceFactory factory);
void UnregisterCaptureDevice(const char* name);
bool IsRegisteredCaptureDevice(const char* name);
// What the first entry's factory makes for the name; null when no entry has it.
BaseWebCamTexture* CreateRegisteredCaptureDevice(const char* name);
// Each registered device whose name the list lacks, in registration order (flags 1 or 0).
void AppendRegisteredCaptureDevices(std::vector<CaptureDeviceRecord>& list);
// Empties the registry and frees its storage (tests; at the process's end the runtime cleanup frees
// the registry through its static holder).
void ClearCaptureDeviceRegistry();

extern ClassRecord g_WebCamTextureClassRecord;
