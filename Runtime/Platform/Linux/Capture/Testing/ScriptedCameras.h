#pragma once
// Scripted cameras for the capture tests: each camera answers the Video4Linux2 requests from its
// fields (capabilities, the formats it takes, the size it really sets, the buffers it grants) and
// hands out its scripted frames in order from buffers that live in the camera (EAGAIN once they run
// out). Installing the cameras replaces the system's calls; the destructor puts them back.

#include "Runtime/Platform/Linux/Capture/VideoCapture.h"

#include <cerrno>
#include <cstring>
#include <deque>
#include <linux/videodev2.h>
#include <string>
#include <sys/mman.h>
#include <vector>

struct ScriptedCamera
{
    std::string path;
    std::string card = "Cam";
    uint32_t capabilities = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
    bool takesYuyv = true;
    bool takesRgb4 = true;
    // The size the camera starts with and, when not 0, the size it sets whatever is asked.
    uint32_t width = 640, height = 480;
    uint32_t forcedWidth = 0, forcedHeight = 0;
    // The line length the driver answers; -1 answers the packed length.
    int answeredBytesPerLine = -1;
    uint32_t grantedBuffers = 8;
    // False refuses the request for memory-mapped buffers, as a driver without them does.
    bool mapsBuffers = true;
    // Frames to hand out: the bytes copied into the next queued buffer, and its sequence number.
    struct Frame
    {
        std::vector<uint8_t> bytes;
        uint32_t sequence;
        // A buffer index the camera reports without it having been queued (a foreign buffer).
        int forcedIndex = -1;
    };
    std::deque<Frame> frames;

    // State the calls keep.
    uint32_t pixelFormat = V4L2_PIX_FMT_YUYV;
    uint32_t setWidth = 0, setHeight = 0;
    std::vector<std::vector<uint8_t>> buffers;
    std::deque<uint32_t> queued;
    bool streaming = false;
    int opens = 0;
    uint32_t timePerFrameNumerator = 0, timePerFrameDenominator = 0;
};

class ScriptedCameras
{
public:
    explicit ScriptedCameras(std::vector<ScriptedCamera> cameras) : cameras(std::move(cameras))
    {
        s_Current = this;
        SetCaptureDeviceFunctions(&kFunctions);
        ClearVideoDeviceTable();
    }
    ~ScriptedCameras()
    {
        SetCaptureDeviceFunctions(nullptr);
        ClearVideoDeviceTable();
        s_Current = nullptr;
    }
    std::vector<ScriptedCamera> cameras;
    int openDescriptors = 0;
    // Every munmap fails while set; unmaps counts the calls.
    bool unmapFails = false;
    int unmaps = 0;

private:
    static constexpr int kFirstDescriptor = 100;
    static inline ScriptedCameras* s_Current = nullptr;

    static ScriptedCamera* ByDescriptor(int descriptor)
    {
        const int index = descriptor - kFirstDescriptor;
        return index >= 0 && index < static_cast<int>(s_Current->cameras.size()) ? &s_Current->cameras[index] : nullptr;
    }
    static int Stat(const char* path, struct stat* status)
    {
        for (const ScriptedCamera& camera : s_Current->cameras)
            if (camera.path == path)
            {
                memset(status, 0, sizeof(*status));
                return 0;
            }
        errno = ENOENT;
        return -1;
    }
    static int Open(const char* path, int)
    {
        for (size_t i = 0; i < s_Current->cameras.size(); ++i)
            if (s_Current->cameras[i].path == path)
            {
                ++s_Current->cameras[i].opens;
                ++s_Current->openDescriptors;
                return kFirstDescriptor + static_cast<int>(i);
            }
        errno = ENOENT;
        return -1;
    }
    static int Close(int)
    {
        --s_Current->openDescriptors;
        return 0;
    }
    static void Fill(const ScriptedCamera& camera, v4l2_pix_format& pix)
    {
        const uint32_t bytesPerPixel = camera.pixelFormat == V4L2_PIX_FMT_YUYV ? 2 : 4;
        pix.width = camera.setWidth;
        pix.height = camera.setHeight;
        pix.pixelformat = camera.pixelFormat;
        pix.bytesperline = camera.setWidth * bytesPerPixel;
        pix.sizeimage = pix.bytesperline * camera.setHeight;
        if (camera.answeredBytesPerLine >= 0)
            pix.bytesperline = static_cast<uint32_t>(camera.answeredBytesPerLine);
    }
    static int Fail(int error)
    {
        errno = error;
        return -1;
    }
    static int Ioctl(int descriptor, unsigned long request, void* argument)
    {
        ScriptedCamera* camera = ByDescriptor(descriptor);
        if (camera == nullptr)
            return Fail(EBADF);
        if (camera->setWidth == 0)
        {
            // The camera starts in a format it takes.
            camera->setWidth = camera->width, camera->setHeight = camera->height;
            camera->pixelFormat = camera->takesYuyv ? V4L2_PIX_FMT_YUYV : camera->takesRgb4 ? V4L2_PIX_FMT_RGB32 : V4L2_PIX_FMT_MJPEG;
        }
        switch (request)
        {
        case VIDIOC_QUERYCAP:
        {
            v4l2_capability* capability = static_cast<v4l2_capability*>(argument);
            memset(capability, 0, sizeof(*capability));
            memcpy(capability->card, camera->card.data(), camera->card.size() < 31 ? camera->card.size() : 31);
            capability->capabilities = camera->capabilities;
            return 0;
        }
        case VIDIOC_G_PARM:
        {
            // What an NTSC camera answers: 1001/30000 of a second.
            v4l2_fract& current = static_cast<v4l2_streamparm*>(argument)->parm.capture.timeperframe;
            current.numerator = 1001;
            current.denominator = 30000;
            return 0;
        }
        case VIDIOC_S_PARM:
        {
            const v4l2_fract& wanted = static_cast<v4l2_streamparm*>(argument)->parm.capture.timeperframe;
            camera->timePerFrameNumerator = wanted.numerator;
            camera->timePerFrameDenominator = wanted.denominator;
            return 0;
        }
        case VIDIOC_G_FMT:
            Fill(*camera, static_cast<v4l2_format*>(argument)->fmt.pix);
            return 0;
        case VIDIOC_TRY_FMT:
            return 0;
        case VIDIOC_S_FMT:
        {
            v4l2_pix_format& pix = static_cast<v4l2_format*>(argument)->fmt.pix;
            if ((pix.pixelformat == V4L2_PIX_FMT_YUYV && !camera->takesYuyv) ||
                (pix.pixelformat == V4L2_PIX_FMT_RGB32 && !camera->takesRgb4))
                return Fail(EINVAL);
            camera->pixelFormat = pix.pixelformat;
            camera->setWidth = camera->forcedWidth != 0 ? camera->forcedWidth : pix.width;
            camera->setHeight = camera->forcedHeight != 0 ? camera->forcedHeight : pix.height;
            Fill(*camera, pix);
            return 0;
        }
        case VIDIOC_REQBUFS:
        {
            if (!camera->mapsBuffers)
                return Fail(EINVAL);
            v4l2_requestbuffers* buffers = static_cast<v4l2_requestbuffers*>(argument);
            buffers->count = camera->grantedBuffers;
            v4l2_pix_format pix = {};
            Fill(*camera, pix);
            camera->buffers.assign(camera->grantedBuffers, std::vector<uint8_t>(pix.sizeimage, 0));
            return 0;
        }
        case VIDIOC_QUERYBUF:
        {
            v4l2_buffer* buffer = static_cast<v4l2_buffer*>(argument);
            if (buffer->index >= camera->buffers.size())
                return Fail(EINVAL);
            buffer->length = static_cast<uint32_t>(camera->buffers[buffer->index].size());
            buffer->m.offset = buffer->index * 4096u;
            return 0;
        }
        case VIDIOC_QBUF:
            camera->queued.push_back(static_cast<v4l2_buffer*>(argument)->index);
            return 0;
        case VIDIOC_STREAMON:
            camera->streaming = true;
            return 0;
        case VIDIOC_STREAMOFF:
            camera->streaming = false;
            return 0;
        case VIDIOC_DQBUF:
        {
            if (camera->frames.empty() || camera->queued.empty())
                return Fail(EAGAIN);
            ScriptedCamera::Frame frame = camera->frames.front();
            camera->frames.pop_front();
            v4l2_buffer* buffer = static_cast<v4l2_buffer*>(argument);
            if (frame.forcedIndex >= 0)
            {
                buffer->index = static_cast<uint32_t>(frame.forcedIndex);
                buffer->sequence = frame.sequence;
                return 0;
            }
            const uint32_t index = camera->queued.front();
            camera->queued.pop_front();
            std::vector<uint8_t>& bytes = camera->buffers[index];
            memcpy(bytes.data(), frame.bytes.data(), frame.bytes.size() < bytes.size() ? frame.bytes.size() : bytes.size());
            buffer->index = index;
            buffer->sequence = frame.sequence;
            return 0;
        }
        default:
            return Fail(ENOTTY);
        }
    }
    static void* Map(void*, size_t length, int, int, int descriptor, off_t offset)
    {
        ScriptedCamera* camera = ByDescriptor(descriptor);
        const size_t index = static_cast<size_t>(offset) / 4096u;
        if (camera == nullptr || index >= camera->buffers.size() || length > camera->buffers[index].size())
            return MAP_FAILED;
        return camera->buffers[index].data();
    }
    static int Unmap(void*, size_t)
    {
        ++s_Current->unmaps;
        return s_Current->unmapFails ? Fail(EINVAL) : 0;
    }
    static void Sleep(unsigned) {}
    static constexpr CaptureDeviceFunctions kFunctions = {&Stat, &Open, &Close, &Ioctl, &Map, &Unmap, &Sleep};
};
