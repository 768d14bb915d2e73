#pragma once
// The kit's own declarations: the state behind each public object, its memory, its lists, the
// decoders, the outputs and the threads. Only the kit's sources include this.
//
// Locking, in the one order every thread takes the locks (none is taken while one after it is held):
//   1. the system's lock (`SystemImpl::m_Mutex`, recursive): every public call but the few below
//      that a sound's callbacks may make, and every mixed block (the mixer thread's, or update's for
//      a non-real-time output);
//   2. the stream thread's list of active streams (`StreamThread::mutex`, KitSound.cpp), which that
//      thread holds over each of its passes;
//   3. a stream's decoder (`StreamState::decodeMutex`), held by whoever runs or moves it: the stream
//      thread, the mixer for a stream that runs dry or a virtual voice that skips, a start or a seek;
//   4. a stream's positions and flags (`StreamState::mutex`).
// A sound's read and position callbacks run with 3 held (and 4 as well for a seek, a start or a
// loop's turn), under 1 when a mixed block or a public call runs them and under 2 on the stream
// thread: nothing they reach may take 1, or the stream thread and a thread that holds 1 and waits
// for 3 would wait on each other for good. So what a callback may ask takes no lock: a sound's user
// data (Sound::getUserData, setUserData), the DSP clock, which the mixer publishes whole after each
// block (System::getDSPClock), and the output format and buffer size, which change only while the
// system is not initialised and are read whole (System::getSoftwareFormat, getDSPBufferSize). Every
// other public call takes 1 and is not for a callback to make. The sound list (`m_SoundListMutex`),
// the open thread's queue, the seams and the failure seam are leaves: nothing is taken under them.
// The open thread of non-blocking sounds takes only the sound list and publishes a finished open
// through the sound's atomic open state.

#include "Platform/SoundKit/SoundKit.h"
#include "Runtime/Threads/Primitives/Mutex.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace SoundKit
{
namespace Internal
{
// ---- Memory -------------------------------------------------------------------------------------
// Through the hooks of Memory_Initialize when set, else the engine's memory manager. Allocations on
// the kit's own threads carry kMemoryFromKitThread. A failed allocation answers null.
void* Allocate(size_t size, uint32_t type);
void* Reallocate(void* pointer, size_t size, uint32_t type);
void Free(void* pointer, uint32_t type);
// Marks the calling thread as one of the kit's.
void MarkKitThread();
// True once System_Create ran: the memory hooks can no longer change.
void NoteSystemCreated();

template<class T, class... Arguments>
T* New(uint32_t type, Arguments&&... arguments)
{
    void* memory = Allocate(sizeof(T), type);
    if (memory == nullptr)
        return nullptr;
    return new (memory) T(std::forward<Arguments>(arguments)...);
}

template<class T>
void Delete(T* object, uint32_t type)
{
    if (object == nullptr)
        return;
    object->~T();
    Free(object, type);
}

// The allocator of the kit's arrays. A failed growth is fatal, like the engine's own containers.
template<class T>
struct KitAllocator
{
    typedef T value_type;
    KitAllocator() = default;
    template<class U>
    KitAllocator(const KitAllocator<U>&)
    {
    }
    T* allocate(size_t count);
    void deallocate(T* pointer, size_t) { Free(pointer, kMemoryNormal); }
    template<class U>
    bool operator==(const KitAllocator<U>&) const
    {
        return true;
    }
    template<class U>
    bool operator!=(const KitAllocator<U>&) const
    {
        return false;
    }
};

[[noreturn]] void OutOfMemory(size_t size);

template<class T>
T* KitAllocator<T>::allocate(size_t count)
{
    void* memory = Allocate(count * sizeof(T), kMemoryNormal);
    if (memory == nullptr)
        OutOfMemory(count * sizeof(T));
    return static_cast<T*>(memory);
}

template<class T>
using Array = std::vector<T, KitAllocator<T>>;

// A float buffer of a fixed memory type; contents undefined after a resize.
class FloatBuffer
{
public:
    explicit FloatBuffer(uint32_t type) : m_Type(type) {}
    ~FloatBuffer() { Free(m_Data, m_Type); }
    FloatBuffer(const FloatBuffer&) = delete;
    FloatBuffer& operator=(const FloatBuffer&) = delete;
    // False when the memory could not be had (the buffer is then empty).
    bool Resize(size_t count);
    float* Data() const { return m_Data; }
    size_t Size() const { return m_Size; }

private:
    float* m_Data = nullptr;
    size_t m_Size = 0;
    uint32_t m_Type;
};

// A kit-owned copy of a text.
char* CopyText(const char* text);
void FreeText(char* text);
// Copies into a caller buffer of `length` bytes, cut and terminated; nothing for a null buffer.
void CopyOut(char* destination, int length, const char* text);

// ---- Failure seam -------------------------------------------------------------------------------
Result TakeFailure(const char* operation);
extern std::atomic<int> g_ArmedFailures;

// ---- Intrusive lists ----------------------------------------------------------------------------
struct Link
{
    Link* previous = nullptr;
    Link* next = nullptr;
    void* owner = nullptr;
    bool IsLinked() const { return next != nullptr; }
};

class LinkList
{
public:
    LinkList()
    {
        m_Head.previous = &m_Head;
        m_Head.next = &m_Head;
    }
    LinkList(const LinkList&) = delete;
    LinkList& operator=(const LinkList&) = delete;
    bool IsEmpty() const { return m_Head.next == &m_Head; }
    void PushBack(Link& link, void* owner);
    static void Remove(Link& link);
    Link* First() { return m_Head.next; }
    Link* End() { return &m_Head; }
    int Count() const;
    template<class T>
    T* FrontOwner()
    {
        return IsEmpty() ? nullptr : static_cast<T*>(m_Head.next->owner);
    }

private:
    Link m_Head;
};

struct SystemImpl;
struct SoundImpl;
struct ChannelImpl;
struct GroupImpl;
struct UnitImpl;
struct ConnectionImpl;
struct ReverbImpl;

// ---- Bytes and decoders -------------------------------------------------------------------------
// Where a sound's bytes come from: a window of a file (opened through the callbacks) or of memory.
class ByteSource
{
public:
    virtual ~ByteSource() {}
    // Reads up to size bytes at the cursor; kErrFileEOF with the bytes read when fewer remain.
    virtual Result Read(void* buffer, unsigned int size, unsigned int* bytesRead) = 0;
    virtual Result Seek(unsigned int position) = 0;
    virtual unsigned int Size() const = 0;
    // The whole window in memory, when the source is memory.
    virtual const uint8_t* Bytes() const { return nullptr; }
};

struct FileCallbacks
{
    FileOpenCallback open;
    FileCloseCallback close;
    FileReadCallback read;
    FileSeekCallback seek;
};

// A window [offset, offset + length) of a named file; length 0 runs to the end. kErrFileBad when
// the window ends past the file.
Result OpenFileSource(const FileCallbacks& callbacks, const char* name, unsigned int offset, unsigned int length,
                      ByteSource** source);
// The bytes stay the caller's (point) or are copied (kit memory of the given type).
ByteSource* OpenMemorySource(const uint8_t* bytes, unsigned int length, bool copy, uint32_t type);

// Sequential decoding into interleaved floats of the sound's channel count.
class Decoder
{
public:
    virtual ~Decoder() {}
    // Up to frames frames; 0 at the end.
    virtual unsigned int Decode(float* destination, unsigned int frames) = 0;
    virtual bool Seek(uint64_t frame) = 0;
};

// One sound's layout and where its data lies in its source.
enum Codec
{
    kCodecPCM = 0,
    kCodecVorbis = 1,
    kCodecUser = 2,
};

struct StreamLayout
{
    int32_t type = kSoundTypeUnknown;
    int codec = kCodecPCM;
    int32_t format = kFormatNone;
    int channels = 0;
    int frequency = 0;
    uint64_t lengthFrames = 0;
    // The source could not tell where the data ends (a file that still arrives): a stream of it
    // plays until its data runs out.
    bool lengthUnknown = false;
    // Window of the sound's own bytes within its source.
    unsigned int dataOffset = 0;
    unsigned int dataLength = 0;
    uint32_t loopStart = 0;
    uint32_t loopEnd = 0;
    bool hasLoop = false;
};

int BytesPerSample(int32_t format);
// One frame's worth of samples of a format as floats.
void ConvertToFloat(const uint8_t* data, int32_t format, size_t samples, float* destination);
void ConvertFromFloat(const float* source, int32_t format, size_t samples, uint8_t* destination);

// Header parsing. Each checks every count, offset and length against the bytes it read (kErrFormat
// when they do not fit).
Result ParseWav(ByteSource& source, StreamLayout& layout);
struct BankEntry
{
    StreamLayout layout;
};
Result ParseBank(ByteSource& source, Array<BankEntry>& entries);
// Opens the Ogg Vorbis window (dataOffset, dataLength) of the source; fills channels, frequency
// and length.
Result ProbeVorbis(ByteSource& source, StreamLayout& layout);

// Decoders over a source (not owned) or over bytes in memory.
Decoder* CreatePCMDecoder(ByteSource& source, const StreamLayout& layout);
Decoder* CreateVorbisDecoder(ByteSource& source, const StreamLayout& layout, Result* result);
Decoder* CreateVorbisMemoryDecoder(const uint8_t* bytes, unsigned int length, Result* result);
Decoder* CreateUserDecoder(SoundImpl& sound);

// ---- Built-in effects ---------------------------------------------------------------------------
struct ParameterInfo
{
    const char* name;
    const char* label;
    const char* description;
    float min;
    float max;
    float defaultValue;
};

class Effect
{
public:
    virtual ~Effect() {}
    virtual void Process(const float* in, float* out, unsigned int frames, int channels, int rate) = 0;
    virtual void Reset() = 0;
    // Called after a parameter changed.
    virtual void Configure() {}
    const char* name = "";
    const ParameterInfo* parameters = nullptr;
    int parameterCount = 0;
    float values[16] = {};
};

// Null for a type that is not built in.
Effect* CreateEffect(int32_t type);
void DestroyEffect(Effect* effect);

// ---- Objects ------------------------------------------------------------------------------------
enum UnitKind
{
    kUnitOutput,
    kUnitGroupHead,
    kUnitGroupMixer,
    kUnitBuiltin,
    kUnitCustom,
    // The input of the global reverb: what the channels send in the previous block.
    kUnitReverbSend,
};

struct ConnectionImpl : DSPConnection
{
    SystemImpl* m_System = nullptr;
    UnitImpl* m_Input = nullptr;
    UnitImpl* m_Output = nullptr;
    float m_Mix = 1.0f;
};

// The last samples of a unit's output. A group's head keeps its last block from its first block
// on, so that the first read of its wave data hears what has just played; a read grows the ring to
// kFrames, the most a read asks for, and from then on it keeps that many.
struct WaveRing
{
    enum
    {
        kFrames = 16384,
    };
    float* samples = nullptr;
    int channels = 0;
    // The ring's length in frames, and where the next frame goes (the oldest kept frame).
    unsigned int frames = 0;
    unsigned int write = 0;
    // How many of the newest frames are known to be silent.
    unsigned int silent = 0;
};

struct UnitImpl : DSP
{
    SystemImpl* m_System = nullptr;
    UnitKind m_Kind = kUnitBuiltin;
    int32_t m_Type = kDSPTypeUnknown;
    GroupImpl* m_Group = nullptr;
    Array<ConnectionImpl*> m_Inputs;
    Array<ConnectionImpl*> m_Outputs;
    bool m_Active = true;
    bool m_Bypass = false;
    bool m_GlobalReverb = false;
    void* m_UserData = nullptr;
    Link m_SystemLink;

    // The block's result: the unit's own buffer or, when it passes its input on, that input's.
    FloatBuffer m_Buffer{kMemoryDSPOutputBuffer};
    FloatBuffer m_InputBuffer{kMemoryDSPOutputBuffer};
    const float* m_Result = nullptr;
    uint64_t m_Serial = 0;
    bool m_Pulling = false;
    WaveRing* m_Ring = nullptr;

    DSPDescription m_Description = {};
    DSPState m_State = {};
    Array<float> m_CustomValues;
    Effect* m_Effect = nullptr;
    // Written by the mixing thread after each block the unit processes itself, read by getUsage.
    std::atomic<uint32_t> m_Usage{0};
};

struct GroupImpl : ChannelGroup
{
    SystemImpl* m_System = nullptr;
    char* m_Name = nullptr;
    GroupImpl* m_Parent = nullptr;
    Array<GroupImpl*> m_Children;
    LinkList m_Channels;
    UnitImpl* m_Head = nullptr;
    UnitImpl* m_Mixer = nullptr;
    float m_Volume = 1.0f;
    float m_Pitch = 1.0f;
    float m_AudibilityFactor = 1.0f;
    bool m_Mute = false;
    bool m_IsMaster = false;
    Link m_SystemLink;
};

// How a sound keeps its frames.
enum Storage
{
    kStorageNone,
    kStorageSample,
    kStorageCompressed,
    kStorageStream,
};

// A stream's decoded frames ahead of its channel, filled by the stream thread (and by the mixer
// when it runs dry). decodeMutex is held by whoever runs or moves the decoder and is taken before
// mutex, both after the system's lock (the order at the head of this file); mutex guards the
// positions and flags. A decode runs with only decodeMutex held, into the ring's free part, so the
// mixer copies out what is ready meanwhile.
struct StreamState
{
    StreamState() : ring(kMemoryStreamDecode) {}
    Mutex decodeMutex;
    Mutex mutex;
    ByteSource* source = nullptr;
    Decoder* decoder = nullptr;
    FloatBuffer ring;
    unsigned int capacity = 0;
    unsigned int chunk = 4096;
    int channels = 0;
    uint64_t read = 0;
    uint64_t write = 0;
    // The sound frame the decoder produces next.
    uint64_t decodePosition = 0;
    bool ended = false;
    // A seek emptied the ring and nothing has been decoded from the new place yet.
    bool seekPending = false;
    bool loop = false;
    uint64_t loopStart = 0;
    uint64_t loopEnd = 0;
    uint64_t lengthFrames = 0;
    bool endless = false;
    bool active = false;
    Link activeLink;
};

struct SoundImpl : Sound
{
    SystemImpl* m_System = nullptr;
    SoundImpl* m_Parent = nullptr;
    Array<SoundImpl*> m_SubSounds;
    std::atomic<int32_t> m_OpenState{kOpenStateReady};
    Result m_OpenResult = kOK;
    uint32_t m_Mode = 0;
    int32_t m_Type = kSoundTypeUnknown;
    int m_Codec = kCodecPCM;
    int32_t m_Format = kFormatNone;
    int m_Channels = 0;
    float m_DefaultFrequency = 0.0f;
    float m_DefaultVolume = 1.0f;
    float m_DefaultPan = 0.0f;
    int m_DefaultPriority = 128;
    uint64_t m_LengthFrames = 0;
    bool m_Endless = false;
    uint32_t m_LoopStart = 0;
    uint32_t m_LoopEnd = 0;
    Storage m_Storage = kStorageNone;
    // Samples: the frames in m_Format. Compressed samples: the encoded bytes.
    uint8_t* m_Data = nullptr;
    size_t m_DataBytes = 0;
    bool m_DataOwned = true;
    StreamState* m_Stream = nullptr;
    SoundPCMReadCallback m_ReadCallback = nullptr;
    SoundPCMSetPositionCallback m_SetPositionCallback = nullptr;
    // Published whole, outside the system lock (Sound::getUserData).
    std::atomic<void*> m_UserData{nullptr};
    // The one channel a stream plays on.
    ChannelImpl* m_StreamChannel = nullptr;
    bool m_Locked = false;
    // The open of a non-blocking sound, until it finished.
    struct OpenRequest* m_Open = nullptr;
    Link m_SystemLink;
};

struct ChannelImpl : Channel
{
    SystemImpl* m_System = nullptr;
    SoundImpl* m_Sound = nullptr;
    UnitImpl* m_SourceUnit = nullptr;
    GroupImpl* m_Group = nullptr;
    Link m_GroupLink;
    Link m_SystemLink;
    Link m_EndLink;
    Link m_SwapLink;
    uint64_t m_Serial = 0;

    bool m_Paused = false;
    bool m_Mute = false;
    float m_Volume = 1.0f;
    float m_Frequency = 0.0f;
    float m_Pan = 0.0f;
    int m_Priority = 128;
    uint32_t m_Mode = 0;

    // The next source frame to read, and for resampling the frame held (at m_HeldPosition) with the
    // fraction past it; the frame after it, when a block ended before crossing it, is carried to the
    // next block (read from m_NextPosition), so the interpolation goes on across block edges.
    uint64_t m_Position = 0;
    double m_Fraction = 0.0;
    bool m_HaveFrame = false;
    float m_HeldFrame[8] = {};
    uint64_t m_HeldPosition = 0;
    bool m_HaveNext = false;
    float m_NextFrame[8] = {};
    uint64_t m_NextPosition = 0;
    Decoder* m_Decoder = nullptr;
    uint64_t m_DecoderPosition = 0;

    bool m_Ended = false;
    bool m_Stolen = false;
    bool m_Delivering = false;
    bool m_Virtual = false;
    bool m_ReportedVirtual = false;
    uint64_t m_StartClock = 0;
    uint64_t m_EndClock = 0;
    uint64_t m_PauseClock = 0;

    Vector m_Position3D = {0.0f, 0.0f, 0.0f};
    Vector m_Velocity3D = {0.0f, 0.0f, 0.0f};
    Vector m_ConeOrientation = {0.0f, 0.0f, 1.0f};
    float m_MinDistance = 1.0f;
    float m_MaxDistance = 10000.0f;
    float m_PanLevel = 1.0f;
    float m_Spread = 0.0f;
    float m_DopplerLevel = 1.0f;
    float m_ConeInside = 360.0f;
    float m_ConeOutside = 360.0f;
    float m_ConeOutsideVolume = 1.0f;
    // Worked out by update from the listener and the rolloff callback.
    float m_Gain3D = 1.0f;
    float m_Pan3D = 0.0f;
    float m_Doppler = 1.0f;
    ReverbChannelProperties m_Reverb = {0, 0, 0, 0};

    ChannelCallback m_Callback = nullptr;
    void* m_UserData = nullptr;
    float m_Audibility = 1.0f;
};

struct ReverbImpl : Reverb
{
    SystemImpl* m_System = nullptr;
    Vector m_Position = {0.0f, 0.0f, 0.0f};
    float m_MinDistance = 1.0f;
    float m_MaxDistance = 10000.0f;
    ReverbProperties m_Properties = {};
    bool m_Active = true;
    Link m_SystemLink;
};

// One device an output can open.
struct DriverInfo
{
    char name[256] = {};
    GUID guid = {};
    int32_t speakerMode = kSpeakerModeStereo;
    int rate = 48000;
    // The backend's own device name (a PulseAudio sink or source, an ALSA device).
    char device[256] = {};
    // Listed by a test seam: plays or records without a device.
    bool fromSeam = false;
};

// An opened output. Real-time outputs pull blocks on a thread of their own; non-real-time ones are
// handed one block by each update.
class Output
{
public:
    virtual ~Output() {}
    virtual bool IsRealTime() const = 0;
    // Starts playing; for real-time outputs the mixer thread begins pulling.
    virtual Result Start(SystemImpl& system, const DriverInfo* driver, void* extraDriverData) = 0;
    virtual void Stop() = 0;
    // Non-real-time outputs: one mixed block.
    virtual void Write(const float* frames, unsigned int frameCount, int channels) { (void)frames, (void)frameCount, (void)channels; }
    virtual const char* GetDriverName() const = 0;
};

Output* CreateOutput(int32_t type);
// The devices an output type lists (the seam's list when one is set).
void EnumerateDrivers(int32_t type, Array<DriverInfo>& drivers);
void EnumerateRecordDrivers(int32_t type, Array<DriverInfo>& drivers);
// Changes with every replacement of the recording drivers through the test seam.
uint32_t RecordDriverGeneration();
// What automatic choice gives: the seam's output, the environment, else the first backend that
// answers. path receives the WAV writer's file for "wav:PATH".
int32_t ChooseAutomaticOutput(char* path, size_t pathSize);
// The WAV writer's file when the seam or the environment named one.
bool GetAutomaticOutputPath(char* path, size_t pathSize);
// True once since the seam changed the list of that type.
bool TakeDriverListChange(int32_t type);

// A recording in progress on one record driver.
struct Recording
{
    int driver = -1;
    SoundImpl* sound = nullptr;
    bool loop = false;
    bool running = false;
    unsigned int position = 0;
    DriverInfo info;
    // The capture thread of a real device, when the driver is one.
    class CaptureDevice* device = nullptr;
};

// Starts capture from a real record device; null when the device cannot be opened.
CaptureDevice* OpenCaptureDevice(SystemImpl& system, Recording& recording);
void CloseCaptureDevice(CaptureDevice* device);

// Writes captured float frames into the recording's sound (under the system lock).
void WriteCapturedFrames(SystemImpl& system, Recording& recording, const float* frames, unsigned int frameCount);
// Ends every recording into the sound.
void StopRecordingsOf(SystemImpl& system, SoundImpl& sound);

// The stream thread and the open thread of a system.
class StreamThread;
class OpenThread;

struct SystemImpl : System
{
    SystemImpl();
    ~SystemImpl();

    Mutex m_Mutex;

    // Configuration, fixed at init.
    int32_t m_OutputType = kOutputAutoDetect;
    bool m_OutputChosen = false;
    char m_WavPath[1024] = {};
    Array<DriverInfo> m_Drivers;
    bool m_DriversListed = false;
    int m_Driver = 0;
    int m_SoftwareChannels = 32;
    int m_MaxChannels = 0;
    // The output format and buffer size: written under the lock while the system is not
    // initialised, read whole without it by their queries (a sound's callbacks ask them).
    std::atomic<int> m_Rate{48000};
    std::atomic<int32_t> m_Format{kFormatPCMFloat};
    std::atomic<int> m_OutputChannelSetting{0};
    std::atomic<int> m_MaxInputChannels{8};
    std::atomic<int32_t> m_Resampler{kResamplerLinear};
    std::atomic<unsigned int> m_BufferLength{1024};
    std::atomic<int> m_BufferCount{4};
    std::atomic<int32_t> m_SpeakerMode{kSpeakerModeStereo};
    FileCallbacks m_Files = {};
    SystemCallback m_SystemCallback = nullptr;
    RolloffCallback m_RolloffCallback = nullptr;
    unsigned int m_StreamBufferSize = 16384;
    uint32_t m_StreamBufferUnit = kTimeUnitRawBytes;
    float m_DopplerScale = 1.0f;
    float m_DistanceFactor = 1.0f;
    float m_RolloffScale = 1.0f;
    Vector m_ListenerPosition = {0.0f, 0.0f, 0.0f};
    Vector m_ListenerVelocity = {0.0f, 0.0f, 0.0f};
    Vector m_ListenerForward = {0.0f, 0.0f, 1.0f};
    Vector m_ListenerUp = {0.0f, 1.0f, 0.0f};

    // Running state.
    bool m_Initialized = false;
    int m_OutputChannels = 2;
    Output* m_Output = nullptr;
    // Advanced by each mixed block under the lock; getDSPClock reads it whole without.
    std::atomic<uint64_t> m_DSPClock{0};
    bool m_InUpdate = false;

    // The graph.
    UnitImpl* m_OutputUnit = nullptr;
    GroupImpl* m_MasterGroup = nullptr;
    UnitImpl* m_GlobalReverb = nullptr;
    UnitImpl* m_ReverbSend = nullptr;
    // Channels send into one bus in each block; the global reverb reads the other one.
    FloatBuffer m_SendBus[2] = {FloatBuffer(kMemoryDSPOutputBuffer), FloatBuffer(kMemoryDSPOutputBuffer)};
    bool m_GlobalReverbAudible = false;
    FloatBuffer m_Zeros{kMemoryDSPOutputBuffer};
    FloatBuffer m_VoiceScratch{kMemoryDSPOutputBuffer};
    FloatBuffer m_VoiceSource{kMemoryDSPOutputBuffer};
    uint64_t m_BlockClock = 0;
    uint64_t m_BlockSerial = 0;
    unsigned int m_BlockFrames = 0;

    // Everything made on the system. Sounds are listed under m_SoundListMutex (the open thread
    // adds sub-sounds); the rest under m_Mutex.
    Mutex m_SoundListMutex;
    LinkList m_Sounds;
    LinkList m_Groups;
    LinkList m_Units;
    LinkList m_Reverbs;
    LinkList m_Channels;
    // Channels whose end callback waits for the next update, and channels whose voice changed
    // between real and virtual since the last one.
    LinkList m_PendingEnd;
    LinkList m_PendingSwap;
    uint64_t m_NextChannelSerial = 1;

    StreamThread* m_StreamThread = nullptr;
    OpenThread* m_OpenThread = nullptr;

    Array<Recording> m_Recordings;
    Array<DriverInfo> m_RecordDrivers;
    bool m_RecordDriversListed = false;
    uint32_t m_RecordDriverGeneration = 0;

    // Output drivers, listed on first use.
    Result ResolveOutput();
    Result ListDrivers();
    // The mixer: one block of m_BufferLength frames into the output unit's result (the caller
    // holds the lock). Returns the mixed frames, m_OutputChannels interleaved.
    const float* MixBlock();
    Result AllocateBlockBuffers();
    // Update's parts, under the lock.
    void Update3D();
    void AssignVoices();
    void UpdateGlobalReverb();
    void DeliverCallbacks();
    // Takes the channel out of the mix and queues or delivers its end callback.
    void EndChannel(ChannelImpl& channel, bool deliverNow);
    void DeliverEnd(ChannelImpl& channel);
    void StopAllChannels();
    bool IsAlive(const void* object, int kind);
};

// Downcasts of the public objects.
inline SystemImpl* Impl(System* object) { return static_cast<SystemImpl*>(object); }
inline SoundImpl* Impl(Sound* object) { return static_cast<SoundImpl*>(object); }
inline ChannelImpl* Impl(Channel* object) { return static_cast<ChannelImpl*>(object); }
inline GroupImpl* Impl(ChannelGroup* object) { return static_cast<GroupImpl*>(object); }
inline UnitImpl* Impl(DSP* object) { return static_cast<UnitImpl*>(object); }
inline ConnectionImpl* Impl(DSPConnection* object) { return static_cast<ConnectionImpl*>(object); }
inline ReverbImpl* Impl(Reverb* object) { return static_cast<ReverbImpl*>(object); }

// ---- Graph operations (the caller holds the system lock) -----------------------------------------
UnitImpl* CreateUnit(SystemImpl& system, UnitKind kind, int32_t type);
void DestroyUnit(UnitImpl* unit);
// Connects input as the last input of output; kErrDSPConnection when that would make a cycle.
Result Connect(UnitImpl& output, UnitImpl& input, int position, ConnectionImpl** connection);
void Disconnect(ConnectionImpl* connection);
void DisconnectAll(UnitImpl& unit, bool inputs, bool outputs);
// Pulls the unit for the current block and answers its result.
const float* PullUnit(SystemImpl& system, UnitImpl& unit);
// The block loops of the graph, four samples at a time: out += in, out += in × gain and
// out = in × gain, each sample rounded exactly as the plain loop rounds it.
void AddSamples(float* out, const float* in, size_t samples);
void AddScaledSamples(float* out, const float* in, float gain, size_t samples);
void ScaleSamples(float* out, const float* in, float gain, size_t samples);
void CopySamples(float* out, const float* in, size_t samples);
void RecordWave(SystemImpl& system, UnitImpl& unit, const float* samples);
Result ReadWave(SystemImpl& system, UnitImpl& unit, float* values, int count, int channelOffset);
Result ReadSpectrum(SystemImpl& system, UnitImpl& unit, float* values, int count, int channelOffset, int32_t window);
GroupImpl* CreateGroup(SystemImpl& system, const char* name, bool master);
void DestroyGroup(GroupImpl* group);
void AttachGroup(GroupImpl& parent, GroupImpl& child);
void DetachGroup(GroupImpl& child);
// Mixes the group's channels into the buffer (the group mixer unit's work).
void MixGroupChannels(SystemImpl& system, GroupImpl& group, float* out);
float GroupPitch(const GroupImpl* group);
float GroupAudibility(const GroupImpl* group);
void ReleaseChannelDecoder(ChannelImpl& channel);
// A resampling voice's frame read ahead of the block it ended in is read again at its next block,
// which then follows the loop as it stands (streams keep it: their ring gave it up).
void DropCarriedFrame(ChannelImpl& channel);
// A voice heard again reads afresh from the frame it held, so that its position stays the frames
// it crossed.
void DropHeldFrames(ChannelImpl& channel);
// Puts the channel's source back to its position after a seek or a return from a virtual voice.
Result SeekChannelSource(ChannelImpl& channel, uint64_t frame);
void StartStream(SoundImpl& sound, ChannelImpl& channel);
void StopStream(SoundImpl& sound);
// Reads frames from a stream's ring, decoding in place when the ring runs dry.
unsigned int ReadStream(SoundImpl& sound, float* destination, unsigned int frames);
// Up to `frames` decoded frames at the read position, in one run of the ring (decoded first when
// the stream ran dry; fewer where the ring wraps, none at the end). They stay in place until
// ConsumeStream moves the read position past them: the decoder never writes there meanwhile.
const float* PeekStream(SoundImpl& sound, unsigned int frames, unsigned int* count);
void ConsumeStream(SoundImpl& sound, unsigned int frames);
void SkipStream(SoundImpl& sound, uint64_t frames);

// The stream thread: decodes ahead for every playing stream.
StreamThread* StartStreamThread(SystemImpl& system);
void StopStreamThread(StreamThread* thread);
void WakeStreamThread(StreamThread* thread);
void AddActiveStream(StreamThread* thread, StreamState& stream);
void RemoveActiveStream(StreamThread* thread, StreamState& stream);

// Opening sounds.
Result CreateSoundObject(SystemImpl& system, const char* nameOrData, uint32_t mode, const CreateSoundExInfo* exinfo,
                         SoundImpl** sound);
void DestroySound(SoundImpl* sound);
// Starts the open thread when needed and queues the sound's open.
Result QueueOpen(SystemImpl& system, SoundImpl& sound);
void StopOpenThread(OpenThread* thread);
// Waits until the sound's queued open has finished or been dropped.
void WaitForOpen(SystemImpl& system, SoundImpl& sound);

// Reverb presets of the global reverb.
void ApplyReverbProperties(UnitImpl& reverbUnit, const ReverbProperties& properties);
ReverbProperties SilentReverbProperties();
} // namespace Internal
} // namespace SoundKit

// The entry of every public call: the failure seam, then the system's lock.
#define SOUNDKIT_FAILURE_POINT(operation)                                                                             \
    do                                                                                                                \
    {                                                                                                                 \
        if (::SoundKit::Internal::g_ArmedFailures.load(std::memory_order_relaxed) != 0)                               \
        {                                                                                                             \
            if (::SoundKit::Result armed = ::SoundKit::Internal::TakeFailure(operation))                               \
                return armed;                                                                                         \
        }                                                                                                             \
    } while (0)
