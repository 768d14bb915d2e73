#include "Runtime/Platform/Linux/Capture/VideoCapture.h"

#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Utilities/StringUtilities.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace video_capture
{
const char* const kQueryFailed = "Error querying %s: %s";
const char* const kCameraFound = "Camera %d: %s (%s)";
const char* const kResolutionFailed = "Unable to set resolution %d x %d for %s";
const char* const kYuyvFallback = "YUYV unavailable - falling back to RGB32";
const char* const kNoFormats = "No usable formats available!";
const char* const kNoMappedBuffers = "Device doesn't support mmapped buffers";
const char* const kFewerBuffers = "Got %d buffers instead of expected %d, continuing...";
const char* const kQueryBufferFailed = "Error querying buffer status: %s";
const char* const kMapFailed = "Error mapping buffer (%lu): %s";
const char* const kQueueFailed = "Unable to queue capture buffers!";
const char* const kFewerQueued = "Only able to queue %d buffers, continuing...";
const char* const kStreamFailed = "Error opening video stream: %s";
const char* const kDequeueFailed = "Error dequeuing image buffer: %s";
const char* const kUnmapFailed = "Error releasing mapped webcam buffers";
const char* const kDevicePathFormat = "/dev/video%d";

constexpr uint32_t kRequestedBuffers = 8;
constexpr int kBusyRetries = 1000;
constexpr int kMaxDevices = 64;

int SystemStat(const char* path, struct stat* status)
{
    return ::stat(path, status);
}
int SystemOpen(const char* path, int flags)
{
    return ::open(path, flags);
}
int SystemIoctl(int descriptor, unsigned long request, void* argument)
{
    return ::ioctl(descriptor, request, argument);
}
void SystemSleep(unsigned microseconds)
{
    usleep(microseconds);
}
constexpr CaptureDeviceFunctions kSystemFunctions = {&SystemStat, &SystemOpen, &::close, &SystemIoctl,
                                                     &::mmap, &::munmap, &SystemSleep};
const CaptureDeviceFunctions* g_Functions = &kSystemFunctions;

// Path -> card name, kept in path order; plain storage, so nothing runs at start-up or exit.
struct VideoDeviceRecord
{
    char path[32];
    char card[sizeof(v4l2_capability::card) + 1];
};
struct VideoDeviceTable
{
    VideoDeviceRecord records[kMaxDevices];
    int count;
};
constinit VideoDeviceTable g_Table = {};

void RecordDevice(const char* path, const char* card)
{
    int index = 0;
    while (index < g_Table.count && strcmp(g_Table.records[index].path, path) < 0)
        ++index;
    if (index == g_Table.count || strcmp(g_Table.records[index].path, path) != 0)
    {
        if (g_Table.count == kMaxDevices)
            return;
        memmove(&g_Table.records[index + 1], &g_Table.records[index],
                sizeof(VideoDeviceRecord) * static_cast<size_t>(g_Table.count - index));
        ++g_Table.count;
        snprintf(g_Table.records[index].path, sizeof(g_Table.records[index].path), "%s", path);
    }
    snprintf(g_Table.records[index].card, sizeof(g_Table.records[index].card), "%s", card);
}

void LogWarning(const std::string& message)
{
    EmitLogMessage(message.c_str(), 0, "", 0, kLogModeWarning, 0, 0, 0);
}

void LogError(const std::string& message)
{
    EmitLogMessage(message.c_str(), 0, "", 0, kLogModeError, 0, 0, 0);
}

bool IsListed(const std::vector<VideoDeviceEntry>& list, const std::string& name)
{
    for (const VideoDeviceEntry& entry : list)
    {
        if (entry.name == name)
            return true;
    }
    return false;
}

bool TrySetVideoFormat(int descriptor, const v4l2_pix_format& wanted, v4l2_format& granted)
{
    const CaptureDeviceFunctions& f = GetCaptureDeviceFunctions();
    v4l2_format format = {};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    format.fmt.pix = wanted;
    if (f.ioctl(descriptor, VIDIOC_TRY_FMT, &format) != 0)
        return false;
    format.fmt.pix = wanted;
    for (int attempt = 0; attempt < kBusyRetries; ++attempt)
    {
        if (f.ioctl(descriptor, VIDIOC_S_FMT, &format) == 0)
        {
            // The driver writes back what it set, which may differ from the request.
            granted = format;
            return true;
        }
        if (errno != EBUSY)
            return false;
        f.sleepMicroseconds(1000);
    }
    return false;
}

bool SetVideoPixelFormat(int descriptor, uint32_t pixelFormat, v4l2_format& granted)
{
    v4l2_format current = {};
    current.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (GetCaptureDeviceFunctions().ioctl(descriptor, VIDIOC_G_FMT, &current) != 0)
        return false;
    current.fmt.pix.pixelformat = pixelFormat;
    return TrySetVideoFormat(descriptor, current.fmt.pix, granted);
}
} // namespace video_capture

using namespace video_capture;

const CaptureDeviceFunctions& GetCaptureDeviceFunctions()
{
    return *g_Functions;
}

void SetCaptureDeviceFunctions(const CaptureDeviceFunctions* functions)
{
    g_Functions = functions != nullptr ? functions : &kSystemFunctions;
}

void EnumerateVideoDevices()
{
    const CaptureDeviceFunctions& f = GetCaptureDeviceFunctions();
    for (int index = 0; index < 0x7FFFFFFF; ++index)
    {
        char path[32];
        snprintf(path, sizeof(path), kDevicePathFormat, index);
        struct stat status;
        if (f.stat(path, &status) != 0)
            return;
        const int descriptor = f.open(path, O_RDWR);
        if (descriptor <= 0)
            continue;
        v4l2_capability capability = {};
        if (f.ioctl(descriptor, VIDIOC_QUERYCAP, &capability) != 0)
        {
            LogWarning(FormatString(kQueryFailed, path, strerror(errno)));
            f.close(descriptor);
            continue;
        }
        f.close(descriptor);
        const uint32_t wanted = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
        if ((capability.capabilities & wanted) != wanted)
            continue;
        // The card text up to its first NUL, never past its field.
        char card[sizeof(capability.card) + 1] = {};
        memcpy(card, capability.card, sizeof(capability.card));
        EmitLogMessage(FormatString(kCameraFound, index, card, path).c_str(), 0, "", 0, kLogModeLog, 0, 0, 0);
        RecordDevice(path, card);
    }
}

std::vector<VideoDeviceEntry> GetWebCamDevices(bool refresh)
{
    if (refresh || g_Table.count == 0)
        EnumerateVideoDevices();
    std::vector<VideoDeviceEntry> list;
    for (int i = 0; i < g_Table.count; ++i)
    {
        std::string name = g_Table.records[i].card;
        // Appends accumulate: the third 'Cam' is 'Cam 1 2'.
        for (int count = 1; IsListed(list, name); ++count)
            name += FormatString(" %d", count);
        list.push_back({name, g_Table.records[i].path});
    }
    return list;
}

void ClearVideoDeviceTable()
{
    g_Table.count = 0;
}

bool VideoCaptureDevice::Open(const std::string& listedName, int requestedWidth, int requestedHeight, float requestedFPS)
{
    Close();
    m_LastSequence = 0;
    // The listed name, which may carry a count, resolves to its own node; the table stays as it is.
    std::string path;
    for (const VideoDeviceEntry& entry : GetWebCamDevices(false))
    {
        if (entry.name == listedName)
        {
            path = entry.path;
            break;
        }
    }
    if (path.empty())
        return false;
    const CaptureDeviceFunctions& f = GetCaptureDeviceFunctions();
    m_PixelFormat = kCaptureFormatYUYV;
    m_ImageSize = 0;
    m_Descriptor = f.open(path.c_str(), O_RDWR | O_NONBLOCK);
    if (m_Descriptor <= 0)
        return false;
    // From here every failure closes the camera again: a texture that could not start must not
    // hold it from other programs until it is stopped or destroyed.
    if (requestedFPS > 0.0f)
    {
        v4l2_streamparm parameters = {};
        parameters.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (f.ioctl(m_Descriptor, VIDIOC_G_PARM, &parameters) == 0)
        {
            parameters.parm.capture.timeperframe.numerator = 1;
            parameters.parm.capture.timeperframe.denominator = static_cast<uint32_t>(std::floor(requestedFPS));
            f.ioctl(m_Descriptor, VIDIOC_S_PARM, &parameters);
        }
    }

    if (!NegotiateFormat(requestedWidth, requestedHeight))
    {
        LogError(FormatString(kResolutionFailed, requestedWidth, requestedHeight, listedName.c_str()));
        Close();
        return false;
    }

    v4l2_format granted = {};
    if (SetVideoPixelFormat(m_Descriptor, kCaptureFormatYUYV, granted))
        m_PixelFormat = kCaptureFormatYUYV;
    else
    {
        LogWarning(kYuyvFallback);
        if (!SetVideoPixelFormat(m_Descriptor, kCaptureFormatRGB4, granted))
        {
            LogError(kNoFormats);
            Close();
            return false;
        }
        m_PixelFormat = kCaptureFormatRGB4;
    }
    // The driver may answer another size than asked: the frame follows what it set.
    const int bytesPerPixel = m_PixelFormat == kCaptureFormatYUYV ? 2 : 4;
    m_Width = static_cast<int>(granted.fmt.pix.width);
    m_Height = static_cast<int>(granted.fmt.pix.height);
    const uint32_t packedLine = granted.fmt.pix.width * static_cast<uint32_t>(bytesPerPixel);
    m_BytesPerLine = static_cast<int>(granted.fmt.pix.bytesperline >= packedLine ? granted.fmt.pix.bytesperline : packedLine);
    m_ImageSize = granted.fmt.pix.sizeimage;

    v4l2_requestbuffers request = {};
    request.count = kRequestedBuffers;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    if (f.ioctl(m_Descriptor, VIDIOC_REQBUFS, &request) != 0)
    {
        LogError(kNoMappedBuffers);
        Close();
        return false;
    }
    if (request.count != kRequestedBuffers)
        LogWarning(FormatString(kFewerBuffers, static_cast<int>(request.count), static_cast<int>(kRequestedBuffers)));
    m_GrantedBuffers = request.count < kRequestedBuffers ? request.count : kRequestedBuffers;
    m_Initialized = true;
    return true;
}

bool VideoCaptureDevice::NegotiateFormat(int requestedWidth, int requestedHeight)
{
    v4l2_format current = {};
    current.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (GetCaptureDeviceFunctions().ioctl(m_Descriptor, VIDIOC_G_FMT, &current) != 0)
        return false;
    if (requestedWidth != 0 && requestedHeight != 0)
    {
        current.fmt.pix.width = static_cast<uint32_t>(requestedWidth);
        current.fmt.pix.height = static_cast<uint32_t>(requestedHeight);
    }
    v4l2_format granted = {};
    if (!TrySetVideoFormat(m_Descriptor, current.fmt.pix, granted))
        return false;
    m_Width = static_cast<int>(granted.fmt.pix.width);
    m_Height = static_cast<int>(granted.fmt.pix.height);
    return true;
}

bool VideoCaptureDevice::StartStreaming()
{
    if (!IsOpen())
        return false;
    const CaptureDeviceFunctions& f = GetCaptureDeviceFunctions();
    if (m_Buffers.empty())
    {
        uint32_t queued = 0;
        for (uint32_t index = 0; index < m_GrantedBuffers; ++index)
        {
            v4l2_buffer buffer = {};
            buffer.index = index;
            buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            buffer.memory = V4L2_MEMORY_MMAP;
            if (f.ioctl(m_Descriptor, VIDIOC_QUERYBUF, &buffer) != 0)
            {
                LogError(FormatString(kQueryBufferFailed, strerror(errno)));
                break;
            }
            // The length the driver reports for this buffer, not a size computed here.
            void* address = f.mmap(nullptr, buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED, m_Descriptor,
                                   static_cast<off_t>(buffer.m.offset));
            if (address == MAP_FAILED)
            {
                LogError(FormatString(kMapFailed, static_cast<unsigned long>(buffer.length), strerror(errno)));
                break;
            }
            if (address == nullptr)
                break;
            m_Buffers.push_back({address, buffer.length});
            if (!QueueBuffer(index))
                break;
            ++queued;
        }
        if (queued == 0)
        {
            LogError(kQueueFailed);
            return false;
        }
        if (queued < kRequestedBuffers)
            LogWarning(FormatString(kFewerQueued, static_cast<int>(queued)));
    }
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (f.ioctl(m_Descriptor, VIDIOC_STREAMON, &type) != 0)
    {
        LogError(FormatString(kStreamFailed, strerror(errno)));
        return false;
    }
    return true;
}

const uint8_t* VideoCaptureDevice::DequeueFrame(uint32_t& index)
{
    if (!IsOpen())
        return nullptr;
    const CaptureDeviceFunctions& f = GetCaptureDeviceFunctions();
    // Every buffer handed back unread is queued again; a pass over them all ends the search.
    for (size_t attempt = 0; attempt <= m_Buffers.size(); ++attempt)
    {
        v4l2_buffer buffer = {};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        if (f.ioctl(m_Descriptor, VIDIOC_DQBUF, &buffer) != 0)
        {
            if (errno != EAGAIN)
                LogError(FormatString(kDequeueFailed, strerror(errno)));
            return nullptr;
        }
        // A buffer this side never mapped (the driver granted more than were queued) goes back
        // unread; so does a frame older than the last one taken, or one too short for the format.
        const bool mapped = buffer.index < m_Buffers.size() && m_Buffers[buffer.index].address != nullptr;
        const size_t needed = static_cast<size_t>(m_BytesPerLine) * static_cast<size_t>(m_Height);
        if (!mapped || buffer.sequence < m_LastSequence || m_Buffers[buffer.index].length < needed)
        {
            QueueBuffer(buffer.index);
            continue;
        }
        m_LastSequence = buffer.sequence;
        index = buffer.index;
        return static_cast<const uint8_t*>(m_Buffers[buffer.index].address);
    }
    return nullptr;
}

void VideoCaptureDevice::Requeue(uint32_t index)
{
    if (IsOpen())
        QueueBuffer(index);
}

bool VideoCaptureDevice::QueueBuffer(uint32_t index)
{
    v4l2_buffer buffer = {};
    buffer.index = index;
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    buffer.length = index < m_Buffers.size() ? static_cast<uint32_t>(m_Buffers[index].length) : 0u;
    return GetCaptureDeviceFunctions().ioctl(m_Descriptor, VIDIOC_QBUF, &buffer) == 0;
}

void VideoCaptureDevice::Close()
{
    const CaptureDeviceFunctions& f = GetCaptureDeviceFunctions();
    for (const MappedBuffer& buffer : m_Buffers)
    {
        if (buffer.address != nullptr && f.munmap(buffer.address, buffer.length) != 0)
            LogError(kUnmapFailed);
    }
    m_Buffers.clear();
    if (m_Descriptor > 0)
    {
        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        f.ioctl(m_Descriptor, VIDIOC_STREAMOFF, &type);
        f.close(m_Descriptor);
    }
    m_Descriptor = -1;
    m_Initialized = false;
    m_LastSequence = 0;
    m_GrantedBuffers = 0;
}
