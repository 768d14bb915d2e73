#pragma once
// What the video texture tests share: a null graphics device that records the texture calls the
// video textures make (installed as the current device while it lives), a concrete video texture
// that counts its frame updates, and the movies the movie tests play.

#include "Runtime/Audio/Video/BaseVideoTexture.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Tools/MovieWriter/MovieWriter.h"

#include <cstring>
#include <string>
#include <vector>

class RecordingVideoDevice final : public NullGfxDevice
{
public:
    struct Upload
    {
        TextureID texture;
        int dataSize;
        int width;
        int height;
        int format;
        std::vector<uint8_t> bytes;
    };

    RecordingVideoDevice() : m_Previous(GetGfxDevice()) { SetGfxDevice(this); }
    ~RecordingVideoDevice() override { SetGfxDevice(m_Previous); }

    void SetTextureParams(TextureID texture, int dimension, int filter, int wrap, int aniso, float bias, bool mips,
                          int colorSpace, int compareMode) override
    {
        (void)texture, (void)aniso, (void)bias, (void)mips, (void)colorSpace;
        trace += "params(" + std::to_string(dimension) + "," + std::to_string(filter) + "," + std::to_string(wrap) +
                 "," + std::to_string(compareMode) + ") ";
    }
    void UploadTexture2D(TextureID texture, int dimension, const uint8_t* data, int dataSize, int width, int height,
                         int format, int mipCount, uint32_t flags, int usage, int colorSpace) override
    {
        (void)dimension, (void)mipCount, (void)flags, (void)usage, (void)colorSpace;
        trace += "create ";
        creates.push_back({texture, dataSize, width, height, format, Copy(data, dataSize)});
    }
    void UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x, int y,
                                int width, int height, int format, int colorSpace) override
    {
        (void)mipLevel, (void)x, (void)y, (void)colorSpace;
        trace += "upload ";
        uploads.push_back({texture, dataSize, width, height, format, Copy(data, dataSize)});
    }
    void DeleteTexture(TextureID texture) override
    {
        (void)texture;
        trace += "delete ";
    }

    std::string trace;
    std::vector<Upload> creates;
    std::vector<Upload> uploads;

private:
    static std::vector<uint8_t> Copy(const uint8_t* data, int size)
    {
        return data != nullptr && size > 0 ? std::vector<uint8_t>(data, data + size) : std::vector<uint8_t>();
    }
    GfxDevice* m_Previous;
};

// A video texture of no particular source: UpdateFrame counts and uploads.
class CountingVideoTexture final : public BaseVideoTexture
{
public:
    CountingVideoTexture() : BaseVideoTexture(kMemTexture, kCreateAndRegister) {}
    void UpdateFrame() override
    {
        ++updates;
        UploadFrame();
    }
    void Pause() override
    {
        ++pauses;
        BaseVideoTexture::Pause();
    }
    void UnloadFromGfxDevice(bool) override { trace += "drop "; }
    void UploadToGfxDevice() override { trace += "restore "; }
    void Stop() override
    {
        trace += "stop ";
        BaseVideoTexture::Stop();
    }
    int updates = 0;
    int pauses = 0;
    std::string trace;
};

// Made outside the registry's factory (the class is abstract there), with a run-time id;
// DestroyObjectNow ends it.
inline CountingVideoTexture* NewCountingVideoTexture()
{
    void* storage = NewWithLabel(sizeof(CountingVideoTexture), kMemTexture, 16, __FILE__, __LINE__);
    CountingVideoTexture* texture = new (storage) CountingVideoTexture();
    Object::AssignInstanceID(texture);
    return texture;
}

// The pixel (red, green, blue) of a frame in the video textures' byte order.
inline void FramePixel(const uint32_t* frame, int index, uint8_t rgb[3])
{
    uint8_t bytes[4];
    memcpy(bytes, frame + index, 4);
    rgb[0] = bytes[1];
    rgb[1] = bytes[2];
    rgb[2] = bytes[3];
}

inline double g_MovieClock = 0.0;
inline double ReadMovieClock()
{
    return g_MovieClock;
}

// A time manager on the test's clock, installed as the global one while it lives.
class MovieClock
{
public:
    MovieClock()
    {
        m_Time = static_cast<TimeManager*>(Object::CreateByFactory(&g_TimeManagerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        m_Previous = GetGlobalManagerOrNull(kTimeManagerSlot);
        m_Time->Reset();
        m_Time->AfterLoad(kAfterLoadCreatedByCode);
        g_MovieClock = 100.0;
        m_Time->SetRealClock(&ReadMovieClock);
        m_Time->ResetTime(true);
        SetGlobalManager(kTimeManagerSlot, m_Time);
    }
    ~MovieClock()
    {
        SetGlobalManager(kTimeManagerSlot, m_Previous);
        DestroyObjectNow(m_Time);
    }
    void Advance(double seconds) { g_MovieClock += seconds; }
    TimeManager& Time() { return *m_Time; }

private:
    TimeManager* m_Time;
    Object* m_Previous;
};
