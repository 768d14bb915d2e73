#pragma once
// The Linux camera side of the camera texture: lists the Video4Linux2 capture devices under unique
// names, opens one by its listed name, negotiates frame rate, size and pixel format, maps the
// kernel's buffers and hands out the newest frame. Every system call goes through a seam that tests
// script, since the machines that build the player have no cameras.
//
// Main thread only; the device table is an unguarded process global.

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

// The operating-system calls the capture code makes; the player uses the system's.
struct CaptureDeviceFunctions
{
    int (*stat)(const char* path, struct stat* status);
    int (*open)(const char* path, int flags);
    int (*close)(int descriptor);
    int (*ioctl)(int descriptor, unsigned long request, void* argument);
    void* (*mmap)(void* address, size_t length, int protection, int flags, int descriptor, off_t offset);
    int (*munmap)(void* address, size_t length);
    // Waits between busy answers of the format request.
    void (*sleepMicroseconds)(unsigned microseconds);
};
const CaptureDeviceFunctions& GetCaptureDeviceFunctions();
// Null puts the system's calls back.
void SetCaptureDeviceFunctions(const CaptureDeviceFunctions* functions);

// One listed camera: the name scripts see (unique within the list) and the node it opens.
struct VideoDeviceEntry
{
    std::string name;
    std::string path;
};

// Scans "/dev/video0", "/dev/video1", ... until the first node that does not exist, and records
// each streaming capture device's card name by path (entries are added or updated, never removed).
void EnumerateVideoDevices();
// The listed cameras in path order, a repeated card name made unique by appending " %d" with a
// running count (the third 'Cam' is 'Cam 1 2'). Scans first with refresh or while no camera is known.
std::vector<VideoDeviceEntry> GetWebCamDevices(bool refresh);
// Forgets every recorded device (tests).
void ClearVideoDeviceTable();

enum : uint32_t
{
    kCaptureFormatYUYV = 0x56595559u,
    kCaptureFormatRGB4 = 0x34424752u,
};

// One opened camera: the descriptor, the negotiated format and the mapped buffers.
class VideoCaptureDevice
{
public:
    VideoCaptureDevice() = default;
    ~VideoCaptureDevice() { Close(); }
    VideoCaptureDevice(const VideoCaptureDevice&) = delete;
    VideoCaptureDevice& operator=(const VideoCaptureDevice&) = delete;

    // Opens the listed camera and negotiates the format: requested width and height 0 keep the
    // device's size; a rate of 0 or less keeps its rate. True when the device is set up (with at
    // least one kernel buffer requested); failures log why and leave the camera closed.
    bool Open(const std::string& listedName, int requestedWidth, int requestedHeight, float requestedFPS);
    // Maps and queues the buffers (once per opening) and starts the stream; false when no buffer
    // could be queued or the stream does not start.
    bool StartStreaming();
    // The newest frame: its bytes (sizeimage of them, rows of bytesperline) and its buffer index,
    // or null when no new frame is ready. Requeue the index once the frame has been read.
    const uint8_t* DequeueFrame(uint32_t& index);
    void Requeue(uint32_t index);
    // Unmaps, stops the stream and closes; the device can be opened again.
    void Close();

    bool IsOpen() const { return m_Descriptor > 0 && m_Initialized; }
    uint32_t GetPixelFormat() const { return m_PixelFormat; }
    // What the driver answered, which may differ from the request.
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    int GetBytesPerLine() const { return m_BytesPerLine; }
    uint32_t GetImageSize() const { return m_ImageSize; }
    size_t GetMappedBufferCount() const { return m_Buffers.size(); }

private:
    struct MappedBuffer
    {
        void* address;
        size_t length;
    };
    bool NegotiateFormat(int requestedWidth, int requestedHeight);
    bool QueueBuffer(uint32_t index);

    int m_Descriptor = -1;
    bool m_Initialized = false;
    uint32_t m_PixelFormat = kCaptureFormatYUYV;
    int m_Width = 0;
    int m_Height = 0;
    int m_BytesPerLine = 0;
    uint32_t m_ImageSize = 0;
    uint32_t m_GrantedBuffers = 0;
    // By kernel buffer index; a null address is a buffer that was never mapped.
    std::vector<MappedBuffer> m_Buffers;
    uint32_t m_LastSequence = 0;
};
