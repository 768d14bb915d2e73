// The outputs and their driver lists: PulseAudio and ALSA (each playing on a mixer thread of its
// own), no sound (a mixer thread paced by the real-time clock), and the two non-real-time outputs
// (a float WAV file, a buffer for tests); the automatic choice between them; the capture devices
// of recordings; and the seams that replace driver lists.

#include "Platform/SoundKit/KitInternal.h"
#include "Platform/SoundKit/Testing.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"

#include <alsa/asoundlib.h>
#include <pulse/pulseaudio.h>
#include <pulse/simple.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace SoundKit
{
namespace Internal
{
namespace
{
const char* const kOutputEnvironment = "ZANTH_SOUNDKIT_OUTPUT";
const char* const kDefaultWavPath = "soundkit-output.wav";
const char* const kWavWriterDriverName = "SoundKit WAV writer";
const char* const kBufferDriverName = "SoundKit buffer";
const char* const kNoSoundDriverName = "SoundKit no sound";
const char* const kClientName = "Zanth";
// The kit's own lines on standard error, beside the result codes its caller reports.
const char* const kWavFileNotOpened = "SoundKit: cannot open the WAV file %s (%s)\n";
const char* const kUnknownOutputChoice =
    "SoundKit: %s=%s is none of pulse, alsa, nosound or wav:PATH: choosing by itself, %s\n";

// ---- Seams ---------------------------------------------------------------------------------------
// Made on first use by a test and kept for the process.
struct SeamState
{
    Mutex mutex;
    struct OutputList
    {
        int32_t type;
        bool set;
        bool changed;
        Array<DriverInfo> drivers;
    } outputs[5] = {{kOutputNoSound, false, false, {}},
                    {kOutputALSA, false, false, {}},
                    {kOutputPulseAudio, false, false, {}},
                    {kOutputWavWriterNRT, false, false, {}},
                    {kOutputBufferNRT, false, false, {}}};
    bool recordSet = false;
    Array<DriverInfo> recordDrivers;
    // Grows with every change of the recording drivers, so that systems list them again.
    uint32_t recordGeneration = 0;
    int32_t automaticOutput = kOutputAutoDetect;
    char automaticPath[1024] = {};
};

std::atomic<SeamState*> g_Seams{nullptr};

SeamState* Seams()
{
    return g_Seams.load(std::memory_order_acquire);
}

SeamState& MakeSeams()
{
    SeamState* seams = Seams();
    if (seams == nullptr)
    {
        SeamState* created = New<SeamState>(kMemoryNormal);
        if (created == nullptr)
            OutOfMemory(sizeof(SeamState));
        if (g_Seams.compare_exchange_strong(seams, created))
            seams = created;
        else
            Delete(created, kMemoryNormal);
    }
    return *seams;
}

SeamState::OutputList* SeamList(SeamState& seams, int32_t type)
{
    for (SeamState::OutputList& list : seams.outputs)
    {
        if (list.type == type)
            return &list;
    }
    return nullptr;
}

// A stable identity from a device name.
GUID GuidFromName(const char* prefix, const char* name)
{
    uint64_t first = 0xcbf29ce484222325ull;
    uint64_t second = 0x84222325cbf29ce4ull;
    for (const char* text : {prefix, "/", name})
    {
        for (const char* c = text; *c != '\0'; ++c)
        {
            first = (first ^ static_cast<uint8_t>(*c)) * 0x100000001b3ull;
            second = (second ^ static_cast<uint8_t>(*c)) * 0x100000001b3ull + 0x9e3779b97f4a7c15ull;
        }
    }
    GUID guid;
    memcpy(guid.bytes, &first, 8);
    memcpy(guid.bytes + 8, &second, 8);
    return guid;
}

DriverInfo MakeDriver(const char* prefix, const char* name, const char* device, int channels, int rate)
{
    DriverInfo driver;
    CopyOut(driver.name, sizeof(driver.name), name);
    CopyOut(driver.device, sizeof(driver.device), device);
    driver.guid = GuidFromName(prefix, device[0] != '\0' ? device : name);
    driver.rate = rate > 0 ? rate : 48000;
    switch (channels)
    {
    case 1:
        driver.speakerMode = kSpeakerModeMono;
        break;
    case 4:
        driver.speakerMode = kSpeakerModeQuad;
        break;
    case 5:
        driver.speakerMode = kSpeakerModeSurround;
        break;
    case 6:
        driver.speakerMode = kSpeakerMode5Point1;
        break;
    case 8:
        driver.speakerMode = kSpeakerMode7Point1;
        break;
    default:
        driver.speakerMode = kSpeakerModeStereo;
        break;
    }
    return driver;
}

// ---- PulseAudio ----------------------------------------------------------------------------------
struct PulseListing
{
    Array<DriverInfo>* drivers;
    bool sources;
    char defaultName[256];
    int pending;
};

void PulseSinkListed(pa_context*, const pa_sink_info* info, int end, void* data)
{
    PulseListing& listing = *static_cast<PulseListing*>(data);
    if (end != 0 || info == nullptr)
    {
        --listing.pending;
        return;
    }
    DriverInfo driver = MakeDriver("pulse", info->description != nullptr ? info->description : info->name, info->name,
                                   info->sample_spec.channels, static_cast<int>(info->sample_spec.rate));
    if (strcmp(info->name, listing.defaultName) == 0)
        listing.drivers->insert(listing.drivers->begin(), driver);
    else
        listing.drivers->push_back(driver);
}

void PulseSourceListed(pa_context*, const pa_source_info* info, int end, void* data)
{
    PulseListing& listing = *static_cast<PulseListing*>(data);
    if (end != 0 || info == nullptr)
    {
        --listing.pending;
        return;
    }
    // The monitors of the outputs are not microphones.
    if (info->monitor_of_sink != PA_INVALID_INDEX)
        return;
    DriverInfo driver = MakeDriver("pulse", info->description != nullptr ? info->description : info->name, info->name,
                                   info->sample_spec.channels, static_cast<int>(info->sample_spec.rate));
    if (strcmp(info->name, listing.defaultName) == 0)
        listing.drivers->insert(listing.drivers->begin(), driver);
    else
        listing.drivers->push_back(driver);
}

void PulseServerInfo(pa_context*, const pa_server_info* info, void* data)
{
    PulseListing& listing = *static_cast<PulseListing*>(data);
    const char* name = info == nullptr ? nullptr : (listing.sources ? info->default_source_name : info->default_sink_name);
    CopyOut(listing.defaultName, sizeof(listing.defaultName), name);
    --listing.pending;
}

// Lists the server's sinks or sources, the default first; empty when no server answers.
void PulseList(Array<DriverInfo>& drivers, bool sources)
{
    drivers.clear();
    pa_mainloop* loop = pa_mainloop_new();
    if (loop == nullptr)
        return;
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), kClientName);
    if (context == nullptr || pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
    {
        if (context != nullptr)
            pa_context_unref(context);
        pa_mainloop_free(loop);
        return;
    }
    PulseListing listing = {&drivers, sources, {}, 0};
    bool asked = false;
    // A server that never answers ends the wait after two seconds.
    for (int step = 0; step < 2000; ++step)
    {
        pa_mainloop_iterate(loop, 0, nullptr);
        const pa_context_state_t state = pa_context_get_state(context);
        if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED)
            break;
        if (state == PA_CONTEXT_READY && !asked)
        {
            asked = true;
            listing.pending = 1;
            pa_operation* server = pa_context_get_server_info(context, &PulseServerInfo, &listing);
            while (server != nullptr && pa_operation_get_state(server) == PA_OPERATION_RUNNING && step++ < 2000)
            {
                pa_mainloop_iterate(loop, 0, nullptr);
                ThreadSleep(0.001);
            }
            if (server != nullptr)
                pa_operation_unref(server);
            listing.pending = 1;
            pa_operation* list = sources ? pa_context_get_source_info_list(context, &PulseSourceListed, &listing)
                                         : pa_context_get_sink_info_list(context, &PulseSinkListed, &listing);
            while (list != nullptr && pa_operation_get_state(list) == PA_OPERATION_RUNNING && step++ < 2000)
            {
                pa_mainloop_iterate(loop, 0, nullptr);
                ThreadSleep(0.001);
            }
            if (list != nullptr)
                pa_operation_unref(list);
            break;
        }
        ThreadSleep(0.001);
    }
    pa_context_disconnect(context);
    pa_context_unref(context);
    pa_mainloop_free(loop);
}

// ---- ALSA ----------------------------------------------------------------------------------------
void SilentAlsaErrors(const char*, int, const char*, int, const char*, ...)
{
}

void QuietAlsa()
{
    static std::atomic<bool> quieted{false};
    if (!quieted.exchange(true))
        snd_lib_error_set_handler(&SilentAlsaErrors);
}

bool AlsaOpens(const char* device, snd_pcm_stream_t stream)
{
    QuietAlsa();
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, device, stream, SND_PCM_NONBLOCK) < 0)
        return false;
    snd_pcm_close(pcm);
    return true;
}

// Output or input devices that ALSA's configuration names; empty when the default device does
// not open (no card).
void AlsaList(Array<DriverInfo>& drivers, bool capture)
{
    drivers.clear();
    const snd_pcm_stream_t stream = capture ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK;
    if (!AlsaOpens("default", stream))
        return;
    drivers.push_back(MakeDriver("alsa", "Default", "default", 2, 48000));
    void** hints = nullptr;
    if (snd_device_name_hint(-1, "pcm", &hints) < 0 || hints == nullptr)
        return;
    for (void** hint = hints; *hint != nullptr; ++hint)
    {
        char* name = snd_device_name_get_hint(*hint, "NAME");
        char* description = snd_device_name_get_hint(*hint, "DESC");
        char* direction = snd_device_name_get_hint(*hint, "IOID");
        const bool wanted = name != nullptr && strcmp(name, "null") != 0 && strcmp(name, "default") != 0 &&
                            (direction == nullptr || strcmp(direction, capture ? "Input" : "Output") == 0);
        if (wanted)
        {
            char text[256];
            CopyOut(text, sizeof(text), description != nullptr ? description : name);
            for (char* c = text; *c != '\0'; ++c)
            {
                if (*c == '\n')
                    *c = ' ';
            }
            drivers.push_back(MakeDriver("alsa", text, name, 2, 48000));
        }
        free(name);
        free(description);
        free(direction);
    }
    snd_device_name_free_hint(hints);
}

// ---- Mixer threads -------------------------------------------------------------------------------
// A real-time output's thread: mixes a block under the system's lock, then hands it to the device
// outside it.
class RealTimeOutput : public Output
{
public:
    bool IsRealTime() const override { return true; }
    Result Start(SystemImpl& system, const DriverInfo* driver, void*) override
    {
        m_System = &system;
        m_Channels = system.m_OutputChannels;
        m_Frames = system.m_BufferLength;
        if (!m_Block.Resize(static_cast<size_t>(m_Frames) * m_Channels))
            return kErrMemory;
        const Result opened = OpenDevice(system, driver);
        if (opened != kOK)
            return opened;
        m_Thread.SetName("SoundKit Mixer");
        m_Thread.SetPriority(kHighPriority);
        if (!m_Thread.Start(&Run, this))
        {
            CloseDevice();
            return kErrOutputThread;
        }
        return kOK;
    }
    void Stop() override
    {
        m_Thread.StopAndJoin(true);
        CloseDevice();
    }

protected:
    virtual Result OpenDevice(SystemImpl& system, const DriverInfo* driver) = 0;
    virtual void CloseDevice() = 0;
    // Plays one block; false ends the thread.
    virtual bool Play(const float* frames, unsigned int frameCount) = 0;

    SystemImpl* m_System = nullptr;
    int m_Channels = 2;
    unsigned int m_Frames = 0;

private:
    static void* Run(void* data)
    {
        MarkKitThread();
        RealTimeOutput& output = *static_cast<RealTimeOutput*>(data);
        while (!output.m_Thread.IsQuitRequested())
        {
            {
                Mutex::AutoLock lock(output.m_System->m_Mutex);
                if (!output.m_System->m_Initialized)
                    break;
                const float* block = output.m_System->MixBlock();
                memcpy(output.m_Block.Data(), block, output.m_Block.Size() * sizeof(float));
            }
            if (!output.Play(output.m_Block.Data(), output.m_Frames))
                break;
        }
        return nullptr;
    }
    Thread m_Thread;
    FloatBuffer m_Block{kMemoryDSPOutputBuffer};
};

class NoSoundOutput : public RealTimeOutput
{
public:
    const char* GetDriverName() const override { return kNoSoundDriverName; }

protected:
    Result OpenDevice(SystemImpl& system, const DriverInfo*) override
    {
        m_Period = static_cast<double>(system.m_BufferLength) / static_cast<double>(system.m_Rate);
        clock_gettime(CLOCK_MONOTONIC, &m_Next);
        return kOK;
    }
    void CloseDevice() override {}
    bool Play(const float*, unsigned int) override
    {
        // Paced by the clock: the next block is due one block's time after this one.
        const long nanoseconds = static_cast<long>(m_Period * 1e9);
        m_Next.tv_nsec += nanoseconds;
        while (m_Next.tv_nsec >= 1000000000L)
        {
            m_Next.tv_nsec -= 1000000000L;
            ++m_Next.tv_sec;
        }
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &m_Next, nullptr) == EINTR)
        {
        }
        return true;
    }

private:
    double m_Period = 0.0;
    timespec m_Next = {};
};

class PulseOutput : public RealTimeOutput
{
public:
    const char* GetDriverName() const override { return m_Name; }

protected:
    Result OpenDevice(SystemImpl& system, const DriverInfo* driver) override
    {
        if (driver != nullptr && driver->fromSeam)
            return kErrOutputInit;
        CopyOut(m_Name, sizeof(m_Name), driver != nullptr ? driver->name : "PulseAudio");
        pa_sample_spec sampleFormat;
        sampleFormat.format = PA_SAMPLE_FLOAT32LE;
        sampleFormat.rate = static_cast<uint32_t>(system.m_Rate);
        sampleFormat.channels = static_cast<uint8_t>(system.m_OutputChannels);
        const uint32_t blockBytes = system.m_BufferLength * static_cast<uint32_t>(system.m_OutputChannels) * 4;
        pa_buffer_attr attributes;
        attributes.maxlength = blockBytes * static_cast<uint32_t>(system.m_BufferCount) * 2;
        attributes.tlength = blockBytes * static_cast<uint32_t>(system.m_BufferCount);
        attributes.prebuf = static_cast<uint32_t>(-1);
        attributes.minreq = blockBytes;
        attributes.fragsize = static_cast<uint32_t>(-1);
        int error = 0;
        m_Stream = pa_simple_new(nullptr, kClientName, PA_STREAM_PLAYBACK,
                                 driver != nullptr && driver->device[0] != '\0' ? driver->device : nullptr, "SoundKit",
                                 &sampleFormat, nullptr, &attributes, &error);
        return m_Stream != nullptr ? kOK : kErrOutputInit;
    }
    void CloseDevice() override
    {
        if (m_Stream != nullptr)
            pa_simple_free(m_Stream);
        m_Stream = nullptr;
    }
    bool Play(const float* frames, unsigned int frameCount) override
    {
        int error = 0;
        return pa_simple_write(m_Stream, frames, static_cast<size_t>(frameCount) * m_Channels * sizeof(float), &error) >= 0;
    }

private:
    pa_simple* m_Stream = nullptr;
    char m_Name[256] = {};
};

class AlsaOutput : public RealTimeOutput
{
public:
    const char* GetDriverName() const override { return m_Name; }

protected:
    Result OpenDevice(SystemImpl& system, const DriverInfo* driver) override
    {
        if (driver != nullptr && driver->fromSeam)
            return kErrOutputInit;
        QuietAlsa();
        CopyOut(m_Name, sizeof(m_Name), driver != nullptr ? driver->name : "Default");
        const char* device = driver != nullptr && driver->device[0] != '\0' ? driver->device : "default";
        if (snd_pcm_open(&m_Pcm, device, SND_PCM_STREAM_PLAYBACK, 0) < 0)
        {
            m_Pcm = nullptr;
            return kErrOutputInit;
        }
        const unsigned int latency = static_cast<unsigned int>(
            1e6 * system.m_BufferLength * system.m_BufferCount / static_cast<double>(system.m_Rate));
        if (snd_pcm_set_params(m_Pcm, SND_PCM_FORMAT_FLOAT_LE, SND_PCM_ACCESS_RW_INTERLEAVED,
                               static_cast<unsigned int>(system.m_OutputChannels), static_cast<unsigned int>(system.m_Rate),
                               1, latency) < 0)
        {
            CloseDevice();
            return kErrOutputInit;
        }
        return kOK;
    }
    void CloseDevice() override
    {
        if (m_Pcm != nullptr)
        {
            snd_pcm_drop(m_Pcm);
            snd_pcm_close(m_Pcm);
        }
        m_Pcm = nullptr;
    }
    bool Play(const float* frames, unsigned int frameCount) override
    {
        while (frameCount > 0)
        {
            snd_pcm_sframes_t written = snd_pcm_writei(m_Pcm, frames, frameCount);
            if (written < 0)
            {
                if (snd_pcm_recover(m_Pcm, static_cast<int>(written), 1) < 0)
                    return false;
                continue;
            }
            frames += written * m_Channels;
            frameCount -= static_cast<unsigned int>(written);
        }
        return true;
    }

private:
    snd_pcm_t* m_Pcm = nullptr;
    char m_Name[256] = {};
};

// ---- Non-real-time outputs -----------------------------------------------------------------------
void WavPut32(uint8_t* bytes, uint32_t value)
{
    bytes[0] = static_cast<uint8_t>(value);
    bytes[1] = static_cast<uint8_t>(value >> 8);
    bytes[2] = static_cast<uint8_t>(value >> 16);
    bytes[3] = static_cast<uint8_t>(value >> 24);
}

void WavPut16(uint8_t* bytes, uint16_t value)
{
    bytes[0] = static_cast<uint8_t>(value);
    bytes[1] = static_cast<uint8_t>(value >> 8);
}

class WavWriterOutput : public Output
{
public:
    bool IsRealTime() const override { return false; }
    const char* GetDriverName() const override { return kWavWriterDriverName; }
    Result Start(SystemImpl& system, const DriverInfo*, void* extraDriverData) override
    {
        const char* path = extraDriverData != nullptr ? static_cast<const char*>(extraDriverData)
                                                      : (system.m_WavPath[0] != '\0' ? system.m_WavPath : kDefaultWavPath);
        m_File = fopen(path, "wb");
        if (m_File == nullptr)
        {
            fprintf(stderr, kWavFileNotOpened, path, strerror(errno));
            return kErrOutputInit;
        }
        m_Channels = system.m_OutputChannels;
        m_Rate = system.m_Rate;
        m_DataBytes = 0;
        if (!WriteHeader())
        {
            fclose(m_File);
            m_File = nullptr;
            return kErrOutputInit;
        }
        return kOK;
    }
    void Stop() override
    {
        if (m_File == nullptr)
            return;
        WriteHeader();
        fclose(m_File);
        m_File = nullptr;
    }
    void Write(const float* frames, unsigned int frameCount, int channels) override
    {
        if (m_File == nullptr)
            return;
        const size_t samples = static_cast<size_t>(frameCount) * channels;
        if (fwrite(frames, sizeof(float), samples, m_File) != samples)
            return;
        m_DataBytes += static_cast<uint32_t>(samples * sizeof(float));
        // The header always tells the length so far, so a file cut short by a crash still reads.
        WriteHeader();
        fseek(m_File, 0, SEEK_END);
        fflush(m_File);
    }

private:
    bool WriteHeader()
    {
        uint8_t header[44];
        memcpy(header, "RIFF", 4);
        WavPut32(header + 4, 36 + m_DataBytes);
        memcpy(header + 8, "WAVEfmt ", 8);
        WavPut32(header + 16, 16);
        WavPut16(header + 20, 3);
        WavPut16(header + 22, static_cast<uint16_t>(m_Channels));
        WavPut32(header + 24, static_cast<uint32_t>(m_Rate));
        WavPut32(header + 28, static_cast<uint32_t>(m_Rate * m_Channels * 4));
        WavPut16(header + 32, static_cast<uint16_t>(m_Channels * 4));
        WavPut16(header + 34, 32);
        memcpy(header + 36, "data", 4);
        WavPut32(header + 40, m_DataBytes);
        return fseek(m_File, 0, SEEK_SET) == 0 && fwrite(header, 1, sizeof(header), m_File) == sizeof(header);
    }
    FILE* m_File = nullptr;
    int m_Channels = 2;
    int m_Rate = 48000;
    uint32_t m_DataBytes = 0;
};

class BufferOutput : public Output
{
public:
    bool IsRealTime() const override { return false; }
    const char* GetDriverName() const override { return kBufferDriverName; }
    Result Start(SystemImpl&, const DriverInfo*, void*) override { return kOK; }
    void Stop() override {}
    void Write(const float* frames, unsigned int frameCount, int count) override
    {
        Mutex::AutoLock lock(mutex);
        samples.insert(samples.end(), frames, frames + static_cast<size_t>(frameCount) * count);
    }
    Mutex mutex;
    std::vector<float> samples;
};

// ---- Capture -------------------------------------------------------------------------------------
void SilentPulseSpec(pa_sample_spec& sampleFormat, int channels, int rate)
{
    sampleFormat.format = PA_SAMPLE_FLOAT32LE;
    sampleFormat.rate = static_cast<uint32_t>(rate);
    sampleFormat.channels = static_cast<uint8_t>(channels);
}
} // namespace

// A capture thread over a PulseAudio source or an ALSA device, writing into the recording's sound.
class CaptureDevice
{
public:
    Thread thread;
    SystemImpl* system = nullptr;
    int driver = -1;
    int channels = 1;
    unsigned int frames = 1024;
    FloatBuffer block{kMemoryNormal};
    pa_simple* pulse = nullptr;
    snd_pcm_t* alsa = nullptr;
};

namespace
{
bool ReadCapture(CaptureDevice& device)
{
    if (device.pulse != nullptr)
    {
        int error = 0;
        return pa_simple_read(device.pulse, device.block.Data(),
                              static_cast<size_t>(device.frames) * device.channels * sizeof(float), &error) >= 0;
    }
    unsigned int done = 0;
    while (done < device.frames)
    {
        snd_pcm_sframes_t got =
            snd_pcm_readi(device.alsa, device.block.Data() + static_cast<size_t>(done) * device.channels, device.frames - done);
        if (got < 0)
        {
            if (snd_pcm_recover(device.alsa, static_cast<int>(got), 1) < 0)
                return false;
            continue;
        }
        done += static_cast<unsigned int>(got);
    }
    return true;
}

void* RunCapture(void* data)
{
    MarkKitThread();
    CaptureDevice& device = *static_cast<CaptureDevice*>(data);
    while (!device.thread.IsQuitRequested())
    {
        if (!ReadCapture(device))
            break;
        Mutex::AutoLock lock(device.system->m_Mutex);
        for (Recording& recording : device.system->m_Recordings)
        {
            if (recording.driver == device.driver && recording.device == &device)
                WriteCapturedFrames(*device.system, recording, device.block.Data(), device.frames);
        }
    }
    return nullptr;
}
} // namespace

CaptureDevice* OpenCaptureDevice(SystemImpl& system, Recording& recording)
{
    CaptureDevice* device = New<CaptureDevice>(kMemoryNormal);
    if (device == nullptr)
        return nullptr;
    device->system = &system;
    device->driver = recording.driver;
    device->channels = recording.sound->m_Channels;
    const int rate = static_cast<int>(recording.sound->m_DefaultFrequency);
    if (!device->block.Resize(static_cast<size_t>(device->frames) * device->channels))
    {
        Delete(device, kMemoryNormal);
        return nullptr;
    }
    if (system.m_OutputType == kOutputPulseAudio)
    {
        pa_sample_spec sampleFormat;
        SilentPulseSpec(sampleFormat, device->channels, rate);
        int error = 0;
        device->pulse = pa_simple_new(nullptr, kClientName, PA_STREAM_RECORD,
                                      recording.info.device[0] != '\0' ? recording.info.device : nullptr, "SoundKit capture",
                                      &sampleFormat, nullptr, nullptr, &error);
    }
    else if (system.m_OutputType == kOutputALSA)
    {
        QuietAlsa();
        if (snd_pcm_open(&device->alsa, recording.info.device[0] != '\0' ? recording.info.device : "default",
                         SND_PCM_STREAM_CAPTURE, 0) < 0 ||
            snd_pcm_set_params(device->alsa, SND_PCM_FORMAT_FLOAT_LE, SND_PCM_ACCESS_RW_INTERLEAVED,
                               static_cast<unsigned int>(device->channels), static_cast<unsigned int>(rate), 1, 100000) < 0)
        {
            if (device->alsa != nullptr)
                snd_pcm_close(device->alsa);
            device->alsa = nullptr;
        }
    }
    if (device->pulse == nullptr && device->alsa == nullptr)
    {
        Delete(device, kMemoryNormal);
        return nullptr;
    }
    device->thread.SetName("SoundKit Record");
    if (!device->thread.Start(&RunCapture, device))
    {
        CloseCaptureDevice(device);
        return nullptr;
    }
    return device;
}

void CloseCaptureDevice(CaptureDevice* device)
{
    if (device == nullptr)
        return;
    device->thread.StopAndJoin(true);
    if (device->pulse != nullptr)
        pa_simple_free(device->pulse);
    if (device->alsa != nullptr)
        snd_pcm_close(device->alsa);
    Delete(device, kMemoryNormal);
}

Output* CreateOutput(int32_t type)
{
    switch (type)
    {
    case kOutputNoSound:
        return New<NoSoundOutput>(kMemoryNormal);
    case kOutputALSA:
        return New<AlsaOutput>(kMemoryNormal);
    case kOutputPulseAudio:
        return New<PulseOutput>(kMemoryNormal);
    case kOutputWavWriterNRT:
        return New<WavWriterOutput>(kMemoryNormal);
    case kOutputBufferNRT:
        return New<BufferOutput>(kMemoryNormal);
    default:
        return nullptr;
    }
}

void EnumerateDrivers(int32_t type, Array<DriverInfo>& drivers)
{
    drivers.clear();
    if (SeamState* seams = Seams())
    {
        Mutex::AutoLock lock(seams->mutex);
        SeamState::OutputList* list = SeamList(*seams, type);
        if (list != nullptr && list->set)
        {
            drivers = list->drivers;
            return;
        }
    }
    switch (type)
    {
    case kOutputNoSound:
        drivers.push_back(MakeDriver("nosound", kNoSoundDriverName, "", 2, 48000));
        break;
    case kOutputWavWriterNRT:
        drivers.push_back(MakeDriver("wav", kWavWriterDriverName, "", 2, 48000));
        break;
    case kOutputBufferNRT:
        drivers.push_back(MakeDriver("buffer", kBufferDriverName, "", 2, 48000));
        break;
    case kOutputPulseAudio:
        PulseList(drivers, false);
        break;
    case kOutputALSA:
        AlsaList(drivers, false);
        break;
    default:
        break;
    }
}

uint32_t RecordDriverGeneration()
{
    SeamState* seams = Seams();
    if (seams == nullptr)
        return 0;
    Mutex::AutoLock lock(seams->mutex);
    return seams->recordGeneration;
}

void EnumerateRecordDrivers(int32_t type, Array<DriverInfo>& drivers)
{
    drivers.clear();
    if (SeamState* seams = Seams())
    {
        Mutex::AutoLock lock(seams->mutex);
        if (seams->recordSet)
        {
            drivers = seams->recordDrivers;
            return;
        }
    }
    if (type == kOutputPulseAudio)
        PulseList(drivers, true);
    else if (type == kOutputALSA)
        AlsaList(drivers, true);
}

namespace
{
// Without a choice: PulseAudio when it lists a sink, else ALSA when its default device opens, else
// no sound.
int32_t DetectOutput()
{
    Array<DriverInfo> drivers;
    PulseList(drivers, false);
    if (!drivers.empty())
        return kOutputPulseAudio;
    if (AlsaOpens("default", SND_PCM_STREAM_PLAYBACK))
        return kOutputALSA;
    return kOutputNoSound;
}

const char* DetectedOutputName(int32_t output)
{
    return output == kOutputPulseAudio ? "pulse" : output == kOutputALSA ? "alsa" : "nosound";
}
} // namespace

bool GetAutomaticOutputPath(char* path, size_t pathSize)
{
    if (SeamState* seams = Seams())
    {
        Mutex::AutoLock lock(seams->mutex);
        if (seams->automaticOutput != kOutputAutoDetect && seams->automaticPath[0] != '\0')
        {
            CopyOut(path, static_cast<int>(pathSize), seams->automaticPath);
            return true;
        }
    }
    const char* choice = getenv(kOutputEnvironment);
    if (choice != nullptr && strncmp(choice, "wav:", 4) == 0 && choice[4] != '\0')
    {
        CopyOut(path, static_cast<int>(pathSize), choice + 4);
        return true;
    }
    return false;
}

int32_t ChooseAutomaticOutput(char* path, size_t pathSize)
{
    if (SeamState* seams = Seams())
    {
        Mutex::AutoLock lock(seams->mutex);
        if (seams->automaticOutput != kOutputAutoDetect)
        {
            CopyOut(path, static_cast<int>(pathSize), seams->automaticPath);
            return seams->automaticOutput;
        }
    }
    const char* choice = getenv(kOutputEnvironment);
    if (choice != nullptr)
    {
        if (strcmp(choice, "pulse") == 0)
            return kOutputPulseAudio;
        if (strcmp(choice, "alsa") == 0)
            return kOutputALSA;
        if (strcmp(choice, "nosound") == 0)
            return kOutputNoSound;
        if (strncmp(choice, "wav:", 4) == 0 && choice[4] != '\0')
        {
            CopyOut(path, static_cast<int>(pathSize), choice + 4);
            return kOutputWavWriterNRT;
        }
    }
    const int32_t detected = DetectOutput();
    // Said once: every system of the process asks again and would repeat it.
    static std::atomic<bool> s_UnknownChoiceSaid{false};
    if (choice != nullptr && !s_UnknownChoiceSaid.exchange(true))
        fprintf(stderr, kUnknownOutputChoice, kOutputEnvironment, choice, DetectedOutputName(detected));
    return detected;
}

bool TakeDriverListChange(int32_t type)
{
    SeamState* seams = Seams();
    if (seams == nullptr)
        return false;
    Mutex::AutoLock lock(seams->mutex);
    SeamState::OutputList* list = SeamList(*seams, type);
    if (list == nullptr || !list->changed)
        return false;
    list->changed = false;
    return true;
}
} // namespace Internal

namespace Testing
{
namespace
{
Internal::Array<Internal::DriverInfo> ToDrivers(const std::vector<Driver>& given)
{
    Internal::Array<Internal::DriverInfo> drivers;
    for (const Driver& driver : given)
    {
        Internal::DriverInfo info;
        Internal::CopyOut(info.name, sizeof(info.name), driver.name.c_str());
        info.guid = driver.guid;
        info.speakerMode = driver.speakerMode;
        info.rate = driver.rate;
        info.fromSeam = true;
        drivers.push_back(info);
    }
    return drivers;
}

Internal::BufferOutput* BufferOf(System* system)
{
    Internal::SystemImpl& impl = *Internal::Impl(system);
    if (impl.m_Output == nullptr || impl.m_OutputType != kOutputBufferNRT)
        return nullptr;
    return static_cast<Internal::BufferOutput*>(impl.m_Output);
}
} // namespace

void SetOutputDrivers(int32_t outputType, const std::vector<Driver>& drivers)
{
    Internal::SeamState& seams = Internal::MakeSeams();
    Mutex::AutoLock lock(seams.mutex);
    Internal::SeamState::OutputList* list = Internal::SeamList(seams, outputType);
    if (list == nullptr)
        return;
    list->set = true;
    list->changed = true;
    list->drivers = ToDrivers(drivers);
}

void ResetOutputDrivers(int32_t outputType)
{
    Internal::SeamState& seams = Internal::MakeSeams();
    Mutex::AutoLock lock(seams.mutex);
    Internal::SeamState::OutputList* list = Internal::SeamList(seams, outputType);
    if (list == nullptr)
        return;
    list->set = false;
    list->changed = false;
    list->drivers.clear();
}

void SetRecordDrivers(const std::vector<Driver>& drivers)
{
    Internal::SeamState& seams = Internal::MakeSeams();
    Mutex::AutoLock lock(seams.mutex);
    seams.recordSet = true;
    seams.recordDrivers = ToDrivers(drivers);
    ++seams.recordGeneration;
}

void ResetRecordDrivers()
{
    Internal::SeamState& seams = Internal::MakeSeams();
    Mutex::AutoLock lock(seams.mutex);
    seams.recordSet = false;
    seams.recordDrivers.clear();
    ++seams.recordGeneration;
}

void SetAutomaticOutput(int32_t outputType, const char* path)
{
    Internal::SeamState& seams = Internal::MakeSeams();
    Mutex::AutoLock lock(seams.mutex);
    seams.automaticOutput = outputType;
    Internal::CopyOut(seams.automaticPath, sizeof(seams.automaticPath), path != nullptr ? path : "");
}

std::vector<float> GetBufferOutput(System* system)
{
    Mutex::AutoLock systemLock(Internal::Impl(system)->m_Mutex);
    Internal::BufferOutput* buffer = BufferOf(system);
    if (buffer == nullptr)
        return {};
    Mutex::AutoLock lock(buffer->mutex);
    return buffer->samples;
}

void ClearBufferOutput(System* system)
{
    Mutex::AutoLock systemLock(Internal::Impl(system)->m_Mutex);
    Internal::BufferOutput* buffer = BufferOf(system);
    if (buffer == nullptr)
        return;
    Mutex::AutoLock lock(buffer->mutex);
    buffer->samples.clear();
}
} // namespace Testing
} // namespace SoundKit
