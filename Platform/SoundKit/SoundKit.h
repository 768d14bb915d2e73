#pragma once
// SoundKit: the project's own sound kit. One `System` mixes sounds on channels through a graph of
// DSP units that the output pulls block by block: channels mix into the units of their channel
// group, groups nest, units process what their inputs give them, and the output unit at the root
// feeds PulseAudio, ALSA, a real-time clock without sound, or one of the non-real-time outputs that
// mix one block per `update` into a float WAV file or a buffer (`Testing.h`). Sounds come from
// files (through the file callbacks the engine installs), from memory, from the kit's bank
// container, WAV, Ogg Vorbis, raw PCM or user callbacks, as samples, compressed samples decoded
// while they play, or streams decoded in blocks on a kit thread.
//
// Every call answers a `Result` (0 on success; `ErrorString` gives the text). Objects are made by
// the system and owned by it until their `release`; a channel lives until its end-of-playback
// callback has been delivered. Calls may come from any thread: one lock per system orders them
// against the mixer. Channel callbacks and the rolloff callback run on the thread that calls
// `System::update` or `Channel::stop`; DSP process callbacks and user-sound read callbacks run on
// kit threads; the memory hooks on any thread.

#include <cstdint>

namespace SoundKit
{
typedef int32_t Result;

// Results. Every code from 0 to 95 has a text of its own (ErrorString).
enum : Result
{
    kOK = 0,
    kErrAlreadyLocked = 1,
    kErrBadCommand = 2,
    kErrRecordDriver = 3,
    kErrCaptureFormat = 4,
    kErrRecordNotStarted = 5,
    kErrDSPConnection = 6,
    kErrDSPFormat = 7,
    kErrDSPNotFound = 8,
    kErrDSPRunning = 9,
    kErrChannelAlloc = 10,
    kErrChannelStolen = 11,
    kErrContainerEntry = 12,
    kErrDecoderState = 13,
    kErrDriverInfo = 14,
    kErrDeviceGone = 15,
    kErrDriverIndex = 16,
    kErrFileRange = 17,
    kErrFileNotAPath = 18,
    kErrFileBad = 19,
    kErrFileCouldNotSeek = 20,
    kErrFileReadFailed = 21,
    kErrFileEOF = 22,
    kErrFileNotFound = 23,
    kErrFileOpenFailed = 24,
    kErrFormat = 25,
    kErrHeaderTruncated = 26,
    kErrHeaderSize = 27,
    kErrSampleCount = 28,
    kErrSampleFormat = 29,
    kErrChannelCount = 30,
    kErrStreamBuffer = 31,
    kErrInitialization = 32,
    kErrInternal = 33,
    kErrAlreadyInitialized = 34,
    kErrInvalidFloat = 35,
    kErrInvalidHandle = 36,
    kErrInvalidParam = 37,
    kErrInvalidPosition = 38,
    kErrInvalidSpeakerMode = 39,
    kErrInvalidSyncPoint = 40,
    kErrInvalidVector = 41,
    kErrMaxAudible = 42,
    kErrMemory = 43,
    kErrMemoryCantPoint = 44,
    kErrMemoryPool = 45,
    kErrNeedsSoftware = 46,
    kErrNeedsStereo = 47,
    kErrNoSubSounds = 48,
    kErrNotASample = 49,
    kErrNotAStream = 50,
    kErrNotCompressed = 51,
    kErrNotLocked = 52,
    kErrNotPlaying = 53,
    kErrNotReady = 54,
    kErrOutputAllocated = 55,
    kErrOutputBuffer = 56,
    kErrOutputChannels = 57,
    kErrOutputWrite = 58,
    kErrOutputFormat = 59,
    kErrOutputInit = 60,
    kErrOutputNoDrivers = 61,
    kErrOutputServer = 62,
    kErrOutputThread = 63,
    kErrParameterIndex = 64,
    kErrParameterCount = 65,
    kErrPluginCallback = 66,
    kErrPluginName = 67,
    kErrPluginVersion = 68,
    kErrReverbInstance = 69,
    kErrReverbProperties = 70,
    kErrGroupCycle = 71,
    kErrGroupOwned = 72,
    kErrSubSoundIndex = 73,
    kErrSubSoundOwned = 74,
    kErrSubSoundMode = 75,
    kErrTagNotFound = 76,
    kErrTooManyChannels = 77,
    kErrTooManyVoices = 78,
    kErrUninitialized = 79,
    kErrUnsupported = 80,
    kErrUpdateReentered = 81,
    kErrVersion = 82,
    kErrVorbisHeader = 83,
    kErrVorbisStream = 84,
    kErrWavChunk = 85,
    kErrWavFormatTag = 86,
    kErrBankMagic = 87,
    kErrBankVersion = 88,
    kErrBankEntryRange = 89,
    kErrUserCallback = 90,
    kErrNonBlockingBusy = 91,
    kErrOpenCancelled = 92,
    kErrDelayType = 93,
    kErrThreadStart = 94,
    kErrShuttingDown = 95,
};

// The kit's text for a result; "Unknown error." outside 0-95. Never null.
const char* ErrorString(Result result);

// Creation modes of a sound (bits; combined by the engine and stored with clips).
enum : uint32_t
{
    kModeDefault = 0x0,
    kModeLoopOff = 0x1,
    kModeLoopNormal = 0x2,
    kMode2D = 0x8,
    kMode3D = 0x10,
    // Taken as software: every voice is mixed by the kit.
    kModeHardware = 0x20,
    kModeSoftware = 0x40,
    kModeCreateStream = 0x80,
    kModeCreateSample = 0x100,
    kModeCreateCompressedSample = 0x200,
    kModeOpenUser = 0x400,
    // The name argument is the address of the bytes; the creation info's length their count.
    kModeOpenMemory = 0x800,
    kModeOpenRaw = 0x1000,
    kModeAccurateTime = 0x4000,
    kModeMPEGSearch = 0x8000,
    kModeNonBlocking = 0x10000,
    kModeIgnoreTags = 0x2000000,
    // As kModeOpenMemory, but the kit reads the caller's bytes in place for as long as the sound lives.
    kModeOpenMemoryPoint = 0x10000000,
};

// Sound types, as getFormat answers them and as the creation info suggests them.
enum : int32_t
{
    kSoundTypeUnknown = 0,
    kSoundTypeBank = 8,
    kSoundTypeOggVorbis = 14,
    kSoundTypeRaw = 16,
    kSoundTypeUser = 19,
    kSoundTypeWav = 20,
};

// Sample formats.
enum : int32_t
{
    kFormatNone = 0,
    kFormatPCM8 = 1,
    kFormatPCM16 = 2,
    kFormatPCM24 = 3,
    kFormatPCM32 = 4,
    kFormatPCMFloat = 5,
};

// Open states of a sound.
enum : int32_t
{
    kOpenStateReady = 0,
    kOpenStateLoading = 1,
    kOpenStateError = 2,
};

// Time units of lengths and positions.
enum : uint32_t
{
    kTimeUnitMS = 0x1,
    kTimeUnitPCM = 0x2,
    kTimeUnitPCMBytes = 0x4,
    // Bytes of the stored (possibly compressed) data; only stream buffer sizes take it.
    kTimeUnitRawBytes = 0x8,
};

enum : int32_t
{
    kChannelFree = -1,
};

// Channel callback types.
enum : int32_t
{
    kChannelCallbackEnd = 0,
    kChannelCallbackVirtualVoice = 1,
};

// Delay types of Channel::setDelay, each a DSP clock value split into high and low words.
enum : int32_t
{
    kDelayDSPClockStart = 1,
    kDelayDSPClockEnd = 2,
    kDelayDSPClockPause = 3,
};

// Output types.
enum : int32_t
{
    // The first call that needs an output picks one: ZANTH_SOUNDKIT_OUTPUT ("pulse", "alsa",
    // "nosound", "wav:PATH") when set, else PulseAudio, then ALSA, then no sound.
    kOutputAutoDetect = 0,
    // Mixes on a thread paced by the real-time clock and discards what it mixes.
    kOutputNoSound = 2,
    kOutputALSA = 11,
    kOutputPulseAudio = 13,
    // Non-real-time: one block per update, into a float WAV file ("SoundKit WAV writer").
    kOutputWavWriterNRT = 1000,
    // Non-real-time: one block per update, kept for Testing::GetBufferOutput.
    kOutputBufferNRT = 1001,
};

// Speaker modes; the output's channel count follows from them.
enum : int32_t
{
    kSpeakerModeRaw = 0,
    kSpeakerModeMono = 1,
    kSpeakerModeStereo = 2,
    kSpeakerModeQuad = 3,
    kSpeakerModeSurround = 4,
    kSpeakerMode5Point1 = 5,
    kSpeakerMode7Point1 = 6,
    // Two output channels carrying a matrix-encoded 5.1 mix.
    kSpeakerModeStereoMatrix5Point1 = 7,
};

// Built-in DSP unit types (createDSPByType); getInfo names them "Mixer", "Lowpass", "Highpass",
// "Echo", "Distortion", "Chorus", "SFX Reverb".
enum : int32_t
{
    kDSPTypeUnknown = 0,
    kDSPTypeMixer = 1,
    kDSPTypeLowpass = 3,
    kDSPTypeHighpass = 5,
    kDSPTypeEcho = 6,
    kDSPTypeDistortion = 8,
    kDSPTypeChorus = 12,
    kDSPTypeSFXReverb = 17,
};

// Parameter indices of the built-in units.
enum : int32_t
{
    kLowpassCutoff = 0,     // Hz, 10-22000, default 5000
    kLowpassResonance = 1,  // 1-10, default 1
    kHighpassCutoff = 0,    // Hz, 10-22000, default 5000
    kHighpassResonance = 1, // 1-10, default 1
    kEchoDelay = 0,         // ms, 10-5000, default 500
    kEchoDecayRatio = 1,    // 0-1, default 0.5
    kEchoMaxChannels = 2,   // 0-16, default 0
    kEchoDryMix = 3,        // 0-1, default 1
    kEchoWetMix = 4,        // 0-1, default 1
    kDistortionLevel = 0,   // 0-1, default 0.5
    kChorusDryMix = 0,      // 0-1, default 0.5
    kChorusWetMix1 = 1,     // 0-1, default 0.5
    kChorusWetMix2 = 2,
    kChorusWetMix3 = 3,
    kChorusDelay = 4,       // ms, 0.1-100, default 40
    kChorusRate = 5,        // Hz, 0-20, default 0.8
    kChorusDepth = 6,       // 0-1, default 0.03
    kChorusFeedback = 7,    // 0-1, default 0
    kReverbDryLevel = 0,        // mB, -10000-0, default 0
    kReverbRoom = 1,            // mB, -10000-0, default -10000
    kReverbRoomHF = 2,          // mB, -10000-0, default 0
    kReverbDecayTime = 3,       // s, 0.1-20, default 1
    kReverbDecayHFRatio = 4,    // 0.1-2, default 0.5
    kReverbReflectionsLevel = 5, // mB, -10000-1000, default -10000
    kReverbReflectionsDelay = 6, // s, 0-0.3, default 0.02
    kReverbReverbLevel = 7,     // mB, -10000-2000, default 0
    kReverbReverbDelay = 8,     // s, 0-0.1, default 0.04
    kReverbDiffusion = 9,       // %, 0-100, default 100
    kReverbDensity = 10,        // %, 0-100, default 100
    kReverbHFReference = 11,    // Hz, 20-20000, default 5000
    kReverbRoomLF = 12,         // mB, -10000-0, default 0
    kReverbLFReference = 13,    // Hz, 20-1000, default 250
};

// Memory types passed to the memory hooks. Only the low 16 bits name the type.
enum : uint32_t
{
    kMemoryNormal = 0x0,
    kMemoryStreamFile = 0x1,
    kMemoryStreamDecode = 0x2,
    kMemorySampleData = 0x4,
    kMemoryDSPOutputBuffer = 0x8,
    // Set on allocations made on one of the kit's own threads.
    kMemoryFromKitThread = 0x10000,
    kMemoryAll = 0xffffffff,
};

// Driver capability bits (getDriverCaps, getRecordDriverCaps).
enum : uint32_t
{
    kCapsNone = 0x0,
    kCapsOutputMultichannel = 0x1,
    kCapsFormatPCM16 = 0x2,
    kCapsFormatPCMFloat = 0x4,
    kCapsRealTime = 0x8,
};

enum : uint32_t
{
    kInitNormal = 0x0,
};

// Resamplers (setSoftwareFormat): both interpolate linearly between frames.
enum : int32_t
{
    kResamplerNoInterpolation = 0,
    kResamplerLinear = 1,
};

// Windows of getSpectrum.
enum : int32_t
{
    kWindowRect = 0,
    kWindowTriangle = 1,
    kWindowHamming = 2,
    kWindowHanning = 3,
    kWindowBlackman = 4,
    kWindowBlackmanHarris = 5,
};

// System callback types.
enum : int32_t
{
    kSystemCallbackDeviceListChanged = 0,
};

struct Vector
{
    float x;
    float y;
    float z;
};

// A driver's identity: 16 bytes, compared byte for byte.
struct GUID
{
    uint8_t bytes[16];
};

class System;
class Sound;
class Channel;
class ChannelGroup;
class DSP;
class DSPConnection;
class Reverb;

// File callbacks: the engine's, installed with System::setFileSystem, or a sound's own in its
// creation info. Positions and sizes are 32-bit.
typedef Result (*FileOpenCallback)(const char* name, int unicode, unsigned int* fileSize, void** handle,
                                   void** userData);
typedef Result (*FileCloseCallback)(void* handle, void* userData);
typedef Result (*FileReadCallback)(void* handle, void* buffer, unsigned int sizeBytes, unsigned int* bytesRead,
                                   void* userData);
typedef Result (*FileSeekCallback)(void* handle, unsigned int position, void* userData);

typedef void* (*MemoryAllocCallback)(unsigned int size, uint32_t type, const char* source);
typedef void* (*MemoryReallocCallback)(void* pointer, unsigned int size, uint32_t type, const char* source);
typedef void (*MemoryFreeCallback)(void* pointer, uint32_t type, const char* source);

// A user sound's reader: fills dataLength bytes of the sound's format.
typedef Result (*SoundPCMReadCallback)(Sound* sound, void* data, unsigned int dataLength);
typedef Result (*SoundPCMSetPositionCallback)(Sound* sound, int subSound, unsigned int position, uint32_t unit);
// A non-blocking open finished (on the kit's open thread) with its result.
typedef Result (*SoundNonBlockCallback)(Sound* sound, Result result);
typedef Result (*ChannelCallback)(Channel* channel, int32_t type, void* commandData1, void* commandData2);
// The gain of a 3D channel at a distance from listener 0.
typedef float (*RolloffCallback)(Channel* channel, float distance);
typedef Result (*SystemCallback)(System* system, int32_t type, void* commandData1, void* commandData2);

// What the engine tells createSound beyond the name and the mode. `cbsize` is sizeof(CreateSoundExInfo)
// on this host; every field not used is zero.
struct CreateSoundExInfo
{
    int32_t cbsize;
    // Bytes: of the file window that starts at fileoffset (0: to the end), of the memory, of a user
    // or raw sound's data (0xFFFFFFFF: an endless user stream).
    unsigned int length;
    unsigned int fileoffset;
    // A user or raw sound's layout.
    int32_t numchannels;
    int32_t defaultfrequency;
    int32_t format;
    // Frames a stream decodes at a time (0: 4096).
    unsigned int decodebuffersize;
    int32_t initialsubsound;
    int32_t numsubsounds;
    SoundPCMReadCallback pcmreadcallback;
    SoundPCMSetPositionCallback pcmsetposcallback;
    SoundNonBlockCallback nonblockcallback;
    // Returned unchanged by Sound::getUserData.
    void* userdata;
    int32_t suggestedsoundtype;
    // The sound's own file callbacks; all four or none. The open callback is handed the name
    // pointer exactly as given to createSound, so that it may name any object of the caller's.
    FileOpenCallback useropen;
    FileCloseCallback userclose;
    FileReadCallback userread;
    FileSeekCallback userseek;
};

// A 3D reverb's or the global reverb's properties; levels in millibels, times in seconds.
struct ReverbProperties
{
    int32_t Instance;
    int32_t Environment;
    float EnvDiffusion;
    int32_t Room;
    int32_t RoomHF;
    int32_t RoomLF;
    float DecayTime;
    float DecayHFRatio;
    float DecayLFRatio;
    int32_t Reflections;
    float ReflectionsDelay;
    int32_t Reverb;
    float ReverbDelay;
    float ModulationTime;
    float ModulationDepth;
    float HFReference;
    float LFReference;
    float Diffusion;
    float Density;
    uint32_t Flags;
};

// A channel's reverb send: Direct scales its dry signal, Room its send into the global reverb (both
// millibels; -10000 and below is silence).
struct ReverbChannelProperties
{
    int32_t Direct;
    int32_t Room;
    uint32_t Flags;
    int32_t Instance;
};

struct DSPState
{
    DSP* instance;
    void* plugindata;
};

typedef Result (*DSPCreateCallback)(DSPState* state);
typedef Result (*DSPReleaseCallback)(DSPState* state);
typedef Result (*DSPResetCallback)(DSPState* state);
// Input and output carry equal channel counts and at most one DSP buffer of frames; the output
// arrives filled with zeros.
typedef Result (*DSPReadCallback)(DSPState* state, float* inBuffer, float* outBuffer, unsigned int length,
                                  int inChannels, int outChannels);
typedef Result (*DSPSetPositionCallback)(DSPState* state, unsigned int position);
typedef Result (*DSPSetParameterCallback)(DSPState* state, int index, float value);
// valueText has room for 32 bytes; the kit cuts what is written there to 31 and terminates it.
typedef Result (*DSPGetParameterCallback)(DSPState* state, int index, float* value, char* valueText);

struct DSPParameterDesc
{
    float min;
    float max;
    float defaultval;
    char name[16];
    char label[16];
    const char* description;
};

// A custom unit. The kit copies the record; the parameter array stays the caller's and must live
// as long as the units made from it. The new unit's user data is `userdata`.
struct DSPDescription
{
    char name[32];
    unsigned int version;
    int channels;
    DSPCreateCallback create;
    DSPReleaseCallback release;
    DSPResetCallback reset;
    DSPReadCallback read;
    DSPSetPositionCallback setposition;
    int numparameters;
    DSPParameterDesc* paramdesc;
    DSPSetParameterCallback setparameter;
    DSPGetParameterCallback getparameter;
    void* config;
    int configwidth;
    int configheight;
    void* userdata;
};

// ---- Vorbis setup headers -------------------------------------------------------------------------
// One codebook of a Vorbis setup header as the Vorbis library reads it (the engine's movie decoder
// reckons from these what the library will allocate; the kit refuses what it cannot set up).
struct VorbisCodebook
{
    long dimensions;
    long entries;
    // The entries that have a code: every one but in a sparse book.
    long usedEntries;
    // 0 for none, 1 for a lattice of values, 2 for values of each entry and dimension.
    int lookupType;
    long lookupValues;
    // The library took the book's list of code lengths (a byte an entry), and it read the book
    // whole; a book it gives up on ends the header.
    bool lengthsTaken;
    bool whole;
};
typedef void (*VorbisCodebookCallback)(const VorbisCodebook& book, void* context);
// Hands each codebook of a Vorbis setup header packet to the callback, in order, as far as the
// library reads it: a book it would give up on is handed with what it took by then and ends the
// walk. The bit position after the last book when every book reads whole (the header goes on from
// there), else -1, also for a packet that is no setup header.
long ReadVorbisCodebooks(const uint8_t* packet, long bytes, VorbisCodebookCallback book, void* context);
// What the Vorbis library puts on the stack of the thread that sets a decoder up for a book of that
// many entries in use: a pointer and an index an entry, at once.
unsigned long VorbisCodebookStackBytes(long usedEntries);
// The most of it one book may take: the kit refuses an Ogg Vorbis sound, and the movie decoder a
// movie, with a book past it. A quarter of the 1 MiB an engine thread has (the kit's threads open
// and decode sounds, the loading thread and the main thread open movies), 21,845 entries at 12
// bytes; the library's own encoder writes books of at most 3,125 entries (six channels at 44.1 or
// 48 kHz, of every quality, rate from 8 to 192 kHz and count of one to eight channels), 37,500
// bytes, and the sample's movie, mono at 22.05 kHz, 625 (7,500 bytes). A dozen bytes of a crafted
// header declare up to 2^23 - 1 entries, 96 MiB.
constexpr unsigned long kVorbisCodebookStackBudget = 256 * 1024;

// Must be called before the first System_Create; later calls answer kErrAlreadyInitialized. Without
// it the kit allocates through the engine's memory manager. The pool form is not supported: a pool
// answers kErrMemoryPool.
Result Memory_Initialize(void* pool, int poolLength, MemoryAllocCallback alloc, MemoryReallocCallback realloc,
                         MemoryFreeCallback free, uint32_t typeMask);
Result System_Create(System** system);
// Debug output is not built into the kit: both answer kErrUnsupported.
Result Debug_GetLevel(uint32_t* level);
Result Debug_SetLevel(uint32_t level);

class System
{
public:
    // Closes when initialised and frees everything made on the system.
    Result release();

    // Before init. Choosing kOutputAutoDetect picks again on the next call that needs an output.
    Result setOutput(int32_t output);
    Result getOutput(int32_t* output);
    Result getNumDrivers(int* count);
    // name may be null; the text is cut to nameLength - 1 bytes.
    Result getDriverInfo(int id, char* name, int nameLength, GUID* guid);
    Result getDriverCaps(int id, uint32_t* caps, int* controlPanelRate, int32_t* speakerMode);
    Result setDriver(int driver);
    Result getDriver(int* driver);
    Result setSoftwareChannels(int count);
    Result getSoftwareChannels(int* count);
    // rate 8000-192000; format PCM16 or float; 0 output channels follow the speaker mode.
    Result setSoftwareFormat(int rate, int32_t format, int numOutputChannels, int maxInputChannels, int32_t resampler);
    // Neither this nor getDSPBufferSize takes or waits for the system's lock: a sound's read and
    // position callbacks, which run under its stream's locks on kit threads, may ask them.
    Result getSoftwareFormat(int* rate, int32_t* format, int* numOutputChannels, int* maxInputChannels,
                             int32_t* resampler, int* bits);
    // Frames per DSP block, 64-16384, and the output's buffer count.
    Result setDSPBufferSize(unsigned int length, int numBuffers);
    Result getDSPBufferSize(unsigned int* length, int* numBuffers);
    // Null callbacks put back the kit's own file access. Asynchronous reads are not supported and
    // their callbacks must be null; the block alignment is not used.
    Result setFileSystem(FileOpenCallback open, FileCloseCallback close, FileReadCallback read,
                         FileSeekCallback seek, void* asyncRead, void* asyncCancel, int blockAlign);
    Result setSpeakerMode(int32_t mode);
    Result getSpeakerMode(int32_t* mode);
    Result setCallback(SystemCallback callback);
    Result set3DRolloffCallback(RolloffCallback callback);
    Result setStreamBufferSize(unsigned int size, uint32_t unit);

    // Opens the output with maxChannels channels (virtual voices, 1-4095).
    Result init(int maxChannels, uint32_t flags, void* extraDriverData);
    // Stops the output and every channel (their end callbacks are delivered here); units, groups,
    // reverbs and sounds stay, and the DSP clock keeps its value for the next init.
    Result close();
    // Delivers channel and system callbacks, runs the rolloff callback for 3D channels, assigns the
    // real voices and, on a non-real-time output, mixes one block. kErrUninitialized before init.
    Result update();

    Result set3DSettings(float dopplerScale, float distanceFactor, float rolloffScale);
    Result get3DSettings(float* dopplerScale, float* distanceFactor, float* rolloffScale);
    // Only listener 0 exists. Null vectors keep their values.
    Result set3DListenerAttributes(int listener, const Vector* position, const Vector* velocity,
                                   const Vector* forward, const Vector* up);
    Result get3DListenerAttributes(int listener, Vector* position, Vector* velocity, Vector* forward, Vector* up);
    Result getVersion(unsigned int* version);
    // Frames mixed since the system was made, as of the last block mixed; takes no lock (a sound's
    // callbacks may ask it).
    Result getDSPClock(unsigned int* high, unsigned int* low);
    Result getChannelsPlaying(int* count);

    Result createSound(const char* nameOrData, uint32_t mode, CreateSoundExInfo* exinfo, Sound** sound);
    Result createDSP(const DSPDescription* description, DSP** dsp);
    // kErrInvalidParam for a type that is not built in.
    Result createDSPByType(int32_t type, DSP** dsp);
    // A new group below the master group.
    Result createChannelGroup(const char* name, ChannelGroup** group);
    Result createReverb(Reverb** reverb);
    // Only kChannelFree: a new channel, kErrChannelAlloc when every virtual voice plays something
    // at least as important, kErrNotReady while the sound opens or a stream is not ready.
    Result playSound(int channelIndex, Sound* sound, bool paused, Channel** channel);
    Result playDSP(int channelIndex, DSP* dsp, bool paused, Channel** channel);
    Result getMasterChannelGroup(ChannelGroup** group);
    // The output unit at the root of the graph.
    Result getDSPHead(DSP** dsp);

    Result getRecordNumDrivers(int* count);
    Result getRecordDriverInfo(int id, char* name, int nameLength, GUID* guid);
    Result getRecordDriverCaps(int id, uint32_t* caps, int* minFrequency, int* maxFrequency);
    // The sound must be a sample made with kModeOpenUser; captured frames are written at the record
    // position, wrapping when loop is set and stopping at the end otherwise.
    Result recordStart(int id, Sound* sound, bool loop);
    Result recordStop(int id);
    Result getRecordPosition(int id, unsigned int* position);
    Result isRecording(int id, bool* recording);

protected:
    System() = default;
    ~System() = default;
    System(const System&) = delete;
    System& operator=(const System&) = delete;
};

class Sound
{
public:
    // Stops the channels that play it (their end callbacks are delivered here) and frees it with
    // its sub-sounds. A sub-sound answers kErrSubSoundOwned.
    Result release();
    // Byte offsets into a sample's data: one region, or two when the range runs past the end and
    // wraps. A start at or past the end answers kErrInvalidParam; streams and compressed samples
    // kErrNotASample. The mixer waits until unlock.
    Result lock(unsigned int offset, unsigned int length, void** pointer1, void** pointer2, unsigned int* length1,
                unsigned int* length2);
    Result unlock(void* pointer1, void* pointer2, unsigned int length1, unsigned int length2);
    Result getDefaults(float* frequency, float* volume, float* pan, int* priority);
    // 0xFFFFFFFF for an endless user stream.
    Result getLength(unsigned int* length, uint32_t unit);
    Result getFormat(int32_t* type, int32_t* format, int* channels, int* bits);
    Result getNumSubSounds(int* count);
    Result getSubSound(int index, Sound** subSound);
    Result getOpenState(int32_t* state, unsigned int* percentBuffered, bool* starving, bool* diskBusy);
    // The loop end is inclusive.
    Result setLoopPoints(unsigned int start, uint32_t startUnit, unsigned int end, uint32_t endUnit);
    Result getLoopPoints(unsigned int* start, uint32_t startUnit, unsigned int* end, uint32_t endUnit);
    // Bytes the sound holds in kit memory of the asked types.
    Result getMemoryInfo(uint32_t memoryBits, uint32_t eventBits, unsigned int* used, void* details);
    // The kit opens no tracker formats: always kErrFormat.
    Result getMusicNumChannels(int* count);
    // Neither takes nor waits for the system's lock: a sound's read and position callbacks, which
    // run under its stream's locks on kit threads, find their own state through it.
    Result setUserData(void* userData);
    Result getUserData(void** userData);

protected:
    Sound() = default;
    ~Sound() = default;
    Sound(const Sound&) = delete;
    Sound& operator=(const Sound&) = delete;
};

class Channel
{
public:
    // Delivers the end-of-playback callback before it returns; the channel is gone afterwards.
    Result stop();
    Result setPaused(bool paused);
    Result getPaused(bool* paused);
    Result setVolume(float volume);
    Result getVolume(float* volume);
    // Hz; the sound plays at its own rate at its default frequency.
    Result setFrequency(float frequency);
    Result getFrequency(float* frequency);
    // -1 (left) to 1 (right).
    Result setPan(float pan);
    Result getPan(float* pan);
    Result setMute(bool mute);
    Result getMute(bool* mute);
    // 0 (most important) to 256.
    Result setPriority(int priority);
    Result getPriority(int* priority);
    // kErrNotReady while a stream is not ready: still opening, or refilling from its previous seek
    // (until the next block of it is decoded).
    Result setPosition(unsigned int position, uint32_t unit);
    Result getPosition(unsigned int* position, uint32_t unit);
    Result setReverbProperties(const ReverbChannelProperties* properties);
    Result getReverbProperties(ReverbChannelProperties* properties);
    Result setChannelGroup(ChannelGroup* group);
    Result getChannelGroup(ChannelGroup** group);
    Result setCallback(ChannelCallback callback);
    Result set3DAttributes(const Vector* position, const Vector* velocity);
    Result get3DAttributes(Vector* position, Vector* velocity);
    Result set3DMinMaxDistance(float minDistance, float maxDistance);
    Result get3DMinMaxDistance(float* minDistance, float* maxDistance);
    // Degrees; outside the outside angle the gain is outsideVolume.
    Result set3DConeSettings(float insideAngle, float outsideAngle, float outsideVolume);
    Result get3DConeSettings(float* insideAngle, float* outsideAngle, float* outsideVolume);
    Result set3DConeOrientation(Vector* orientation);
    Result get3DConeOrientation(Vector* orientation);
    Result set3DDopplerLevel(float level);
    Result get3DDopplerLevel(float* level);
    // 0 (2D) to 1 (fully 3D): blends the rolloff gain and the listener-space pan with the 2D ones.
    Result set3DPanLevel(float level);
    Result get3DPanLevel(float* level);
    // Degrees 0-360: narrows the listener-space pan towards the centre (180) and past it (360).
    Result set3DSpread(float angle);
    Result get3DSpread(float* angle);
    // kErrInvalidParam for another delay type.
    Result setDelay(int32_t type, unsigned int high, unsigned int low);
    Result getDelay(int32_t type, unsigned int* high, unsigned int* low);
    Result setMode(uint32_t mode);
    Result isPlaying(bool* playing);
    Result isVirtual(bool* isVirtual);
    Result getCurrentSound(Sound** sound);
    Result setUserData(void* userData);
    Result getUserData(void** userData);

protected:
    Channel() = default;
    ~Channel() = default;
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;
};

class ChannelGroup
{
public:
    // Its channels and child groups move to the master group; the units added to it are
    // disconnected but stay. The master group answers kErrGroupOwned.
    Result release();
    Result setVolume(float volume);
    Result getVolume(float* volume);
    // Multiplies the frequency of every channel below it.
    Result setPitch(float pitch);
    Result setMute(bool mute);
    Result getMute(bool* mute);
    // Weighs the audibility of its channels in the choice of real voices only.
    Result setAudibilityFactor(float factor);
    // Makes the group a child of this one (leaving its former parent); a cycle answers kErrGroupCycle.
    Result addGroup(ChannelGroup* group);
    Result getNumGroups(int* count);
    Result getGroup(int index, ChannelGroup** group);
    Result getParentGroup(ChannelGroup** group);
    // Inserts the unit directly below the group's head: it takes over the head's inputs.
    Result addDSP(DSP* dsp, DSPConnection** connection);
    Result getDSPHead(DSP** dsp);
    Result getName(char* name, int nameLength);
    Result getNumChannels(int* count);
    Result getChannel(int index, Channel** channel);
    // The last `count` samples of one output channel of the group's head (at most 16384).
    Result getWaveData(float* values, int count, int channelOffset);
    // Magnitudes of `count` bins (a power of two, 64-8192) from 0 Hz to half the output rate.
    Result getSpectrum(float* values, int count, int channelOffset, int32_t window);

protected:
    ChannelGroup() = default;
    ~ChannelGroup() = default;
    ChannelGroup(const ChannelGroup&) = delete;
    ChannelGroup& operator=(const ChannelGroup&) = delete;
};

class DSP
{
public:
    // Removes the unit from the graph and frees it (its release callback runs here). A group's
    // head answers kErrGroupOwned.
    Result release();
    Result getSystemObject(System** system);
    // A cycle answers kErrDSPConnection.
    Result addInput(DSP* input, DSPConnection** connection);
    Result disconnectAll(bool inputs, bool outputs);
    // Connects each of its inputs to each of its outputs in its place, then disconnects it.
    Result remove();
    Result getNumInputs(int* count);
    Result getInput(int index, DSP** input, DSPConnection** connection);
    Result getOutput(int index, DSP** output, DSPConnection** connection);
    // An inactive unit outputs silence and pulls nothing.
    Result setActive(bool active);
    Result getActive(bool* active);
    // A bypassed unit passes its input.
    Result setBypass(bool bypass);
    Result getBypass(bool* bypass);
    Result reset();
    // kErrInvalidParam outside the parameter's range, kErrInvalidFloat for a non-finite value.
    Result setParameter(int index, float value);
    Result getParameter(int index, float* value, char* valueText, int valueTextLength);
    Result getNumParameters(int* count);
    Result getParameterInfo(int index, char* name, char* label, char* description, int descriptionLength,
                            float* min, float* max);
    // name holds 32 bytes.
    Result getInfo(char* name, unsigned int* version, int* channels, int* configWidth, int* configHeight);
    Result getType(int32_t* type);
    // The time the unit spent in its own processing during the last block it processed, in
    // hundredths of a percent of that block's length (10000 is the whole block, capped at 65535);
    // 0 before its first block and for units that only pass or mix their inputs.
    Result getUsage(uint16_t* usage);
    Result setUserData(void* userData);
    Result getUserData(void** userData);

protected:
    DSP() = default;
    ~DSP() = default;
    DSP(const DSP&) = delete;
    DSP& operator=(const DSP&) = delete;
};

class DSPConnection
{
public:
    Result setMix(float volume);
    Result getMix(float* volume);

protected:
    DSPConnection() = default;
    ~DSPConnection() = default;
    DSPConnection(const DSPConnection&) = delete;
    DSPConnection& operator=(const DSPConnection&) = delete;
};

// A 3D reverb: inside minDistance of listener 0 it is the global reverb, beyond maxDistance it adds
// nothing, in between it fades linearly. Active reverbs blend by that weight.
class Reverb
{
public:
    Result release();
    Result set3DAttributes(const Vector* position, float minDistance, float maxDistance);
    Result get3DAttributes(Vector* position, float* minDistance, float* maxDistance);
    Result setProperties(const ReverbProperties* properties);
    Result getProperties(ReverbProperties* properties);
    Result setActive(bool active);
    Result getActive(bool* active);

protected:
    Reverb() = default;
    ~Reverb() = default;
    Reverb(const Reverb&) = delete;
    Reverb& operator=(const Reverb&) = delete;
};
} // namespace SoundKit
