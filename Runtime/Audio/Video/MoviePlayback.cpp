#include "Runtime/Audio/Video/MoviePlayback.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Audio/Core/AudioClip.h"
#include "Runtime/Audio/Video/BaseVideoTexture.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Web/WWW.h"
#include "Platform/SoundKit/SoundKit.h"

#include <ogg/ogg.h>
#include <theora/theora.h>
#include <vorbis/codec.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <sys/mman.h>

// The library states of one movie: the page splitter and the two logical streams with their
// decoders.
struct MovieStreams
{
    ogg_sync_state sync;
    ogg_page page;
    ogg_stream_state theoraStream;
    theora_info theoraInfo;
    theora_comment theoraComment;
    theora_state theoraState;
    ogg_stream_state vorbisStream;
    vorbis_info vorbisInfo;
    vorbis_comment vorbisComment;
    vorbis_dsp_state vorbisDsp;
    vorbis_block vorbisBlock;
};

namespace movie_playback
{
const char* const kNullData = "MoviePlayback::LoadMovieData got NULL!";
const char* const kTheoraHeaderError = "Error parsing Theora stream headers; corrupt stream?\n";
const char* const kVorbisHeaderError = "Error parsing Vorbis stream headers; corrupt stream?\n";
const char* const kHeadersEndOfFile = "End of file while searching for codec headers.\n";
const char* const kDurationTag = "DURATION";
const char* const kFrameTooLarge = "The movie '%s' has frames of %u x %u, larger than the %d x %d this player shows: it is not loaded.";
const char* const kNoRoomForSound = "The movie '%s' cannot set up its sound: its decoder needs %.1f MB more memory than this process can have; it is not loaded.";
const char* const kCodebookPastTheStack = "The movie '%s' cannot set up its sound: a codebook of %ld entries would take %lu bytes of stack, more than the %lu its decoder may have; it is not loaded.";
const char* const kSoundDecoderRefused = "The movie '%s' cannot set up its sound: its decoder refuses the stream's codebooks; it is not loaded.";

constexpr int32_t kAudioBufferBytes = 16384;
constexpr int32_t kChunkBytes = 4096;
constexpr int32_t kMinimumDownloadBytes = 16384;
// What the clip's queue holds at most: the sound clock runs this far behind the decoded position.
constexpr double kClipQueueBytes = 65536.0;
constexpr double kMaximumClockStep = 0.1;
constexpr int32_t kDefaultVideoBitrate = 500000;
constexpr int kHeaderPacketCount = 3;

double RealTime()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetRealtime() : 0.0;
}

double FrameTime()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetCurTime() : 0.0;
}

bool HasCaptureFramerate()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr && time->GetCaptureFramerate() > 0;
}

// Room for what the Vorbis library allocates while it reads a stream's setup header and sets its
// decoder up: it writes through the null pointer of an allocation it is refused there, so the
// movie opens only once the process can map that much more. Beside its codebooks (counted from the
// header) come the sample buffers and transforms of the long block and a margin for the floors,
// residues, the C heap's own padding and the picture decoder's set-up between the two.
constexpr size_t kSoundSetupMargin = 512 * 1024;
constexpr size_t kCodebookTableBytes = 256 * sizeof(uint32_t) + 256;

// What the sound's set-up takes: the heap (its codebooks, the channels' sample buffers of a long
// block and the transforms of both block sizes) and the most entries in use of one book, which the
// library sets up on the stack.
struct SoundSetupNeeds
{
    size_t heapBytes;
    long largestBook;
};

// A codebook's share, the way the library's reading of the setup header and its decoder set-up
// allocate: its length list and quantised values, then for each entry in use its code, index,
// length and unquantised values, and a lookup table. A header the library would refuse ends the
// count where the library gives up, with what it took by then.
void CountCodebook(const SoundKit::VorbisCodebook& book, void* context)
{
    SoundSetupNeeds& needs = *static_cast<SoundSetupNeeds*>(context);
    if (book.usedEntries > needs.largestBook)
        needs.largestBook = book.usedEntries;
    if (book.lengthsTaken)
        needs.heapBytes += static_cast<size_t>(book.entries);
    if (!book.whole)
        return;
    needs.heapBytes += static_cast<size_t>(book.lookupValues) * sizeof(long) + kCodebookTableBytes;
    needs.heapBytes += static_cast<size_t>(book.usedEntries) *
                       (3 * sizeof(uint32_t) + 1 + (book.lookupType != 0 ? book.dimensions : 0) * sizeof(float));
}

// The identification header, read before, gave the block sizes.
SoundSetupNeeds SoundSetupNeedsOf(ogg_packet& setup, vorbis_info& info)
{
    SoundSetupNeeds needs = {0, 0};
    SoundKit::ReadVorbisCodebooks(setup.packet, setup.bytes, &CountCodebook, &needs);
    const size_t channels = info.channels > 0 ? static_cast<size_t>(info.channels) : 1;
    const int longBlock = vorbis_info_blocksize(&info, 1);
    const size_t block = longBlock > 0 ? static_cast<size_t>(longBlock) : 0;
    needs.heapBytes += (channels + 4) * block * sizeof(float) + kSoundSetupMargin;
    return needs;
}

// Whether the process can map `bytes` more now (what the library then allocates fits in it).
bool RoomFor(size_t bytes)
{
    void* room = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (room == MAP_FAILED)
        return false;
    munmap(room, bytes);
    return true;
}

// The value of the first comment that is exactly the tag followed by "=".
const char* FindVorbisComment(const vorbis_comment& comment, const char* tag, int index)
{
    const size_t tagLength = strlen(tag);
    int found = 0;
    for (int i = 0; i < comment.comments; ++i)
    {
        const char* text = comment.user_comments[i];
        if (text == nullptr || comment.comment_lengths[i] < static_cast<int>(tagLength + 1))
            continue;
        if (strncmp(text, tag, tagLength) != 0 || text[tagLength] != '=')
            continue;
        if (found++ == index)
            return text + tagLength + 1;
    }
    return nullptr;
}

void ParseDuration(const char* text, float& duration)
{
    float value;
    if (text != nullptr && sscanf(text, "%f", &value) == 1)
        duration = value;
}

int16_t ToPcm16(float sample)
{
    float value = sample * 32767.0f + 0.5f;
    if (value < 0.0f)
        value -= 0.99999994f;
    const int32_t truncated = static_cast<int32_t>(value < -40000.0f ? -40000.0f : value > 40000.0f ? 40000.0f : value);
    return static_cast<int16_t>(truncated < -32768 ? -32768 : truncated > 32767 ? 32767 : truncated);
}
} // namespace movie_playback

using namespace movie_playback;

MoviePlayback::MoviePlayback()
    : m_Duration(-1.0f), m_Streams(nullptr), m_ClockStarted(false), m_FramePending(false), m_FrameTime(0.0),
      m_AudioBufferSize(0), m_AudioBufferFill(0), m_AudioBufferFull(false), m_AudioBuffer(nullptr),
      m_AudioFramePosition(-1), m_AudioPositionTime(0.0), m_EndOfData(false), m_DataComplete(true), m_Data(nullptr),
      m_DataSize(0), m_ReadPosition(0), m_StartTime(0.0), m_LastMovieTime(0.0), m_IsPlaying(false), m_Loop(false),
      m_Loaded(false), m_HasAudio(false), m_VorbisFound(false), m_HasVideo(false), m_TheoraFound(false),
      m_AudioChannels(0), m_AudioFrequency(0), m_Texture(nullptr), m_Clip(nullptr), m_Download(nullptr),
      m_RefusedWidth(0), m_RefusedHeight(0), m_SoundSetupBytes(0), m_RefusedSoundBytes(0), m_RefusedBookEntries(0),
      m_SoundDecoderRefused(false)
{
    m_AudioBuffer = static_cast<int16_t*>(MallocWithLabel(kAudioBufferBytes, 16, kMemAudioData, 0, __FILE__, __LINE__));
    m_Streams = static_cast<MovieStreams*>(MallocWithLabel(sizeof(MovieStreams), 16, kMemAudioData, 0, __FILE__, __LINE__));
    if (m_Streams != nullptr)
    {
        memset(m_Streams, 0, sizeof(MovieStreams));
        ogg_sync_init(&m_Streams->sync);
    }
}

MoviePlayback::~MoviePlayback()
{
    if (m_Loaded)
        Cleanup();
    DetachAudioClip();
    FreeWithLabel(m_AudioBuffer, kMemAudioData);
    if (m_Streams != nullptr)
    {
        ogg_sync_clear(&m_Streams->sync);
        FreeWithLabel(m_Streams, kMemAudioData);
    }
    if (m_Download != nullptr)
        m_Download->Release();
}

bool MoviePlayback::LoadMovieData(const uint8_t* data, int32_t size)
{
    if (m_Loaded)
        Cleanup();
    if (data == nullptr)
    {
        EmitLogMessage(kNullData, 0, "", 0, kLogModeError, 0, 0, 0);
        return false;
    }
    if (m_Streams == nullptr || m_AudioBuffer == nullptr)
        return false;
    MovieStreams& s = *m_Streams;
    theora_info_init(&s.theoraInfo);
    theora_comment_init(&s.theoraComment);
    vorbis_info_init(&s.vorbisInfo);
    vorbis_comment_init(&s.vorbisComment);
    m_Loaded = true;
    // Bytes left in the page splitter by an earlier load belong to another read position: without
    // the reset a second load of the same file starts mid-stream and finds no stream at all.
    ogg_sync_reset(&s.sync);
    m_Data = data;
    // A negative size reads nothing.
    m_DataSize = size < 0 ? 0 : size;

    int theoraHeaders = 0;
    int vorbisHeaders = 0;
    if (!InitStreams(theoraHeaders, vorbisHeaders))
        return FailLoad();

    for (;;)
    {
        const bool theoraNeeds = m_TheoraFound && theoraHeaders < kHeaderPacketCount;
        const bool vorbisNeeds = m_VorbisFound && vorbisHeaders < kHeaderPacketCount;
        if (!theoraNeeds && !vorbisNeeds)
            break;
        ogg_packet packet;
        while (m_TheoraFound && theoraHeaders < kHeaderPacketCount)
        {
            const int result = ogg_stream_packetout(&s.theoraStream, &packet);
            if (result == 0)
                break;
            if (result < 0 || theora_decode_header(&s.theoraInfo, &s.theoraComment, &packet) != 0)
            {
                ConsolePrintf("%s", kTheoraHeaderError);
                return FailLoad();
            }
            ++theoraHeaders;
        }
        while (m_VorbisFound && vorbisHeaders < kHeaderPacketCount)
        {
            const int result = ogg_stream_packetout(&s.vorbisStream, &packet);
            if (result == 0)
                break;
            // The setup header: its codebooks are read now and set up for decoding below.
            if (result > 0 && vorbisHeaders == kHeaderPacketCount - 1)
            {
                const SoundSetupNeeds needs = SoundSetupNeedsOf(packet, s.vorbisInfo);
                if (!HasStackForSound(needs.largestBook) || !HasRoomForSound(needs.heapBytes))
                    return FailLoad();
            }
            if (result < 0 || vorbis_synthesis_headerin(&s.vorbisInfo, &s.vorbisComment, &packet) != 0)
            {
                ConsolePrintf("%s", kVorbisHeaderError);
                return FailLoad();
            }
            ++vorbisHeaders;
        }
        if (ogg_sync_pageout(&s.sync, &s.page) > 0)
            PassPageToStreams();
        else if (ReadChunk() == 0)
        {
            fputs(kHeadersEndOfFile, stderr);
            return FailLoad();
        }
    }

    if (m_TheoraFound && !FrameFitsTheDevice())
        return FailLoad();
    if (m_TheoraFound)
    {
        theora_decode_init(&s.theoraState, &s.theoraInfo);
        // The Theora query ignores letter case; the Vorbis lookup below does not.
        ParseDuration(theora_comment_query(&s.theoraComment, const_cast<char*>(kDurationTag), 0), m_Duration);
        m_HasVideo = true;
    }
    else
    {
        theora_info_clear(&s.theoraInfo);
        theora_comment_clear(&s.theoraComment);
    }
    if (m_VorbisFound)
    {
        // Room again for the decoder's share, after the picture decoder's set-up.
        if (!HasRoomForSound(m_SoundSetupBytes))
            return FailLoad();
        // A codebook the header reading takes may still not decode (a tree of codes short of
        // complete): the movie would play on a sound that never comes.
        if (vorbis_synthesis_init(&s.vorbisDsp, &s.vorbisInfo) != 0)
        {
            vorbis_dsp_clear(&s.vorbisDsp);
            if (!m_SoundDecoderRefused)
            {
                m_SoundDecoderRefused = true;
                char message[512];
                snprintf(message, sizeof(message), kSoundDecoderRefused, NameForMessages());
                SayRefusal(message);
            }
            return FailLoad();
        }
        vorbis_block_init(&s.vorbisDsp, &s.vorbisBlock);
        ParseDuration(FindVorbisComment(s.vorbisComment, kDurationTag, 0), m_Duration);
        m_HasAudio = true;
        m_AudioChannels = s.vorbisInfo.channels;
        m_AudioFrequency = static_cast<int>(s.vorbisInfo.rate);
        const int32_t frameBytes = 2 * (m_AudioChannels > 0 ? m_AudioChannels : 1);
        m_AudioBufferSize = kAudioBufferBytes - kAudioBufferBytes % frameBytes;
    }
    else
    {
        vorbis_info_clear(&s.vorbisInfo);
        vorbis_comment_clear(&s.vorbisComment);
        m_AudioBufferSize = 0;
    }

    m_ClockStarted = false;
    m_FrameTime = 0.0;
    m_LastMovieTime = 0.0;
    m_FramePending = false;
    m_AudioPositionTime = 0.0;
    m_AudioBufferFull = false;
    m_AudioBufferFill = 0;
    m_AudioFramePosition = -1;
    m_EndOfData = false;

    // A clip handed over before the streams were known (a stored movie hands its clip before it
    // opens, a download's movie before its data arrives) took no layout then: it takes the movie's
    // now, or it would count no samples. An unchanged layout is not handed again, so a rewind keeps
    // the sound the clip's source plays.
    if (m_Clip != nullptr && m_HasAudio && m_AudioChannels > 0 &&
        (m_Clip->SampleClip::GetChannelCount() != m_AudioChannels || m_Clip->SampleClip::GetFrequency() != m_AudioFrequency))
        m_Clip->SetMoviePlayback(this);
    if (m_Clip != nullptr && m_HasAudio && m_AudioChannels > 0 && !m_Clip->IsReadyToPlay())
    {
        m_Clip->InitStream(nullptr, nullptr, this, false, false, 0);
        return m_Clip->IsReadyToPlay();
    }
    return true;
}

bool MoviePlayback::LoadMovieData(WWW* download)
{
    if (download != m_Download)
    {
        if (m_Download != nullptr)
            m_Download->Release();
        m_Download = download;
        if (download != nullptr)
            download->Retain();
    }
    if (download == nullptr)
        return false;
    // Asked before the size is taken: a download that had ended then has all its bytes in it.
    const bool ended = download->IsDone();
    download->LockData();
    const uint32_t received = download->GetSizeSoFar();
    // A running download waits for enough of the file to find its headers in; one that has ended
    // will get no more, and a movie smaller than that opens with what it has.
    if (received < static_cast<uint32_t>(kMinimumDownloadBytes) && !ended)
    {
        download->UnlockData();
        return false;
    }
    m_DataComplete = ended;
    const int32_t size = received > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int32_t>(received);
    const bool loaded = LoadMovieData(download->GetDataSoFar(), size);
    download->UnlockData();
    return loaded;
}

void MoviePlayback::SetMovieData(const uint8_t* data, int32_t size)
{
    m_Data = data;
    m_DataSize = size < 0 ? 0 : size;
}

void MoviePlayback::Cleanup()
{
    MovieStreams& s = *m_Streams;
    if (m_HasAudio)
    {
        vorbis_block_clear(&s.vorbisBlock);
        vorbis_dsp_clear(&s.vorbisDsp);
    }
    if (m_VorbisFound)
        ogg_stream_clear(&s.vorbisStream);
    if (m_HasVideo)
        theora_clear(&s.theoraState);
    if (m_TheoraFound)
        ogg_stream_clear(&s.theoraStream);
    // A stream that was found has its info and comment still set; the others were cleared when the
    // load found it missing, and clearing them twice is harmless only because clear resets them.
    vorbis_comment_clear(&s.vorbisComment);
    vorbis_info_clear(&s.vorbisInfo);
    theora_comment_clear(&s.theoraComment);
    theora_info_clear(&s.theoraInfo);
    m_Loaded = false;
    m_HasAudio = false;
    m_VorbisFound = false;
    m_HasVideo = false;
    m_TheoraFound = false;
}

void MoviePlayback::Unload()
{
    if (m_Loaded)
        Cleanup();
    DetachAudioClip();
}

int MoviePlayback::GetMovieWidth() const
{
    return m_HasVideo ? static_cast<int>(m_Streams->theoraInfo.frame_width) : 0;
}

int MoviePlayback::GetMovieHeight() const
{
    return m_HasVideo ? static_cast<int>(m_Streams->theoraInfo.frame_height) : 0;
}

int32_t MoviePlayback::GetMovieBitrate() const
{
    int32_t bitrate = 0;
    if (m_HasVideo)
        bitrate = m_Streams->theoraInfo.target_bitrate != 0 ? m_Streams->theoraInfo.target_bitrate : kDefaultVideoBitrate;
    if (m_HasAudio)
    {
        if (m_Streams->vorbisInfo.bitrate_nominal > 0)
            bitrate += static_cast<int32_t>(m_Streams->vorbisInfo.bitrate_nominal);
        else if (m_Streams->vorbisInfo.bitrate_upper > 0)
            bitrate += static_cast<int32_t>(m_Streams->vorbisInfo.bitrate_upper);
    }
    return bitrate;
}

void MoviePlayback::SetAudioLayout(int channels, int frequency)
{
    m_HasAudio = channels > 0 && frequency > 0;
    m_AudioChannels = channels;
    m_AudioFrequency = frequency;
}

void MoviePlayback::SetAudioClip(AudioClip* clip)
{
    // A clip it replaces must forget this movie, or it would reach a destroyed one later.
    if (m_Clip != clip)
        DetachAudioClip();
    m_Clip = clip;
    if (clip != nullptr)
        clip->SetMoviePlayback(this);
}

void MoviePlayback::DetachAudioClip()
{
    if (m_Clip != nullptr && m_Clip->GetMoviePlaybackIfAny() == this)
        m_Clip->SetMoviePlayback(nullptr);
    m_Clip = nullptr;
}

void MoviePlayback::SetAudioChannel(const SoundChannel& channel)
{
    // The copy takes the new reference before the old one goes, so a hand-over of the same link
    // never frees it.
    m_SoundChannel = channel;
    if (SoundChannelInstance* instance = m_SoundChannel.GetInstance())
        instance->SetLoop(m_Loop);
}

bool MoviePlayback::Update()
{
    // An audio layout set by hand has no decoder behind it.
    if ((!m_HasVideo && !m_HasAudio) || !m_IsPlaying || !m_Loaded)
        return false;
    if (m_Download != nullptr)
        TakeDownloadedData();
    const bool presented = DecodeAndSync() && m_Texture != nullptr && m_Texture->GetFrameBuffer() != nullptr;
    if (m_Download != nullptr)
        m_Download->UnlockData();
    // With the data out, a sound still playing what was queued is mixed to its end before the movie
    // stops it (a loop goes on into the next round at once).
    const bool finished = m_EndOfData && m_DataComplete && (m_Loop || !SoundPlaysOn());
    if (finished)
    {
        if (m_Loop)
            Rewind();
        else
        {
            m_IsPlaying = false;
            StopSoundChannel();
        }
    }
    return presented;
}

bool MoviePlayback::DecodeAndSync()
{
    if (m_Data == nullptr && !m_HasAudio && !m_HasVideo)
        return false;
    MovieStreams& s = *m_Streams;
    const bool soundPlaying = SoundIsPlaying();
    bool presented = false;
    for (;;)
    {
        // Whether this round decoded, read, queued, showed or started anything (see the end).
        bool moved = DecodeSound(soundPlaying);
        // The clip's reader takes whole requests: the sound's last buffer goes to it padded.
        moved = PadLastSoundBuffer(soundPlaying) || moved;

        while (m_HasVideo && !m_FramePending)
        {
            ogg_packet packet;
            if (ogg_stream_packetout(&s.theoraStream, &packet) <= 0)
                break;
            moved = true;
            const int result = theora_decode_packetin(&s.theoraState, &packet);
            m_FrameTime = theora_granule_time(&s.theoraState, s.theoraState.granulepos);
            if (result != 0)
                continue;
            if (m_FrameTime >= GetMovieTime(soundPlaying))
                m_FramePending = true;
        }

        const bool soundWants = m_HasAudio && soundPlaying && !m_AudioBufferFull;
        const bool soundSatisfied = m_AudioBufferFull && soundPlaying;
        bool read = false;
        if (!m_FramePending)
        {
            // The last chunk may have brought several pages: the data ends only once the page
            // splitter holds none either, else the movie would stop before its last frames.
            if (!soundSatisfied && m_ReadPosition >= m_DataSize)
            {
                if (!TakeBufferedPages())
                {
                    m_EndOfData = true;
                    return false;
                }
                moved = true;
            }
            read = m_HasVideo || soundWants;
        }
        else
            read = soundWants;
        if (read)
        {
            const bool bytes = ReadChunk() > 0;
            const bool pages = TakeBufferedPages();
            moved = moved || bytes || pages;
        }

        if (m_ClockStarted)
        {
            if (m_HasAudio && soundPlaying && m_AudioBufferFull && m_Clip != nullptr &&
                m_Clip->QueueAudioData(m_AudioBuffer, static_cast<unsigned int>(m_AudioBufferSize)))
            {
                m_AudioBufferFill = 0;
                m_AudioBufferFull = false;
                moved = true;
            }
            if (m_FramePending && GetMovieTime(soundPlaying) >= m_FrameTime)
            {
                PresentFrame();
                m_FramePending = false;
                presented = true;
            }
        }

        const bool videoNeeds = m_HasVideo && !m_FramePending;
        const bool soundStillWants = m_HasAudio && soundPlaying && !m_AudioBufferFull;
        if (!m_ClockStarted && !((videoNeeds || soundStillWants) && m_ReadPosition < m_DataSize))
        {
            m_ClockStarted = true;
            m_StartTime = RealTime();
            moved = true;
        }

        if (presented)
            return true;
        if (m_ClockStarted && !soundStillWants && !videoNeeds)
            return false;
        // A round that changed nothing would be followed by the same round until the wall clock
        // brings the pending frame's time: the sound wants samples that never come once its data
        // is out (or until a running download brings more), and a download's size is taken once an
        // update. The next update goes on from the state as it stands (the pending frame, the
        // partial buffer).
        if (!moved)
            return false;
    }
}

double MoviePlayback::GetMovieTime(bool useSound)
{
    if (m_HasAudio && useSound)
    {
        if (!m_ClockStarted)
            return 0.0;
        const double rate = static_cast<double>(m_AudioFrequency);
        const double channels = static_cast<double>(m_AudioChannels);
        double position = static_cast<double>(m_AudioFramePosition) / rate;
        if (position < 0.0)
            position = 0.0;
        const double t = position - kClipQueueBytes / (2.0 * rate * channels) + (RealTime() - m_StartTime - m_AudioPositionTime);
        m_LastMovieTime = t;
        return t;
    }
    const double clock = HasCaptureFramerate() ? FrameTime() : RealTime();
    double t = clock - m_StartTime;
    if (t > m_LastMovieTime + kMaximumClockStep || t < m_LastMovieTime)
    {
        m_StartTime += t - m_LastMovieTime - kMaximumClockStep;
        t = m_LastMovieTime + kMaximumClockStep;
    }
    m_LastMovieTime = t;
    return t;
}

void MoviePlayback::Play()
{
    m_IsPlaying = true;
    if (m_Clip == nullptr)
        return;
    if (SoundChannelInstance* instance = m_SoundChannel.GetInstance())
    {
        instance->m_Paused = false;
        instance->UpdatePauseState();
    }
}

void MoviePlayback::Pause()
{
    m_IsPlaying = false;
    PauseAudio();
}

void MoviePlayback::PauseAudio()
{
    if (SoundChannelInstance* instance = m_SoundChannel.GetInstance())
    {
        instance->m_Paused = true;
        instance->UpdatePauseState();
    }
}

void MoviePlayback::Stop()
{
    m_IsPlaying = false;
    StopSoundChannel();
    Rewind();
}

void MoviePlayback::Rewind()
{
    if (m_Loaded)
        Cleanup();
    if (m_Streams == nullptr)
        return;
    ogg_sync_reset(&m_Streams->sync);
    if (m_Download != nullptr)
        TakeDownloadedData();
    // Nothing was ever loaded: there is nothing to rewind to.
    if (m_Data != nullptr)
        LoadMovieData(m_Data, m_DataSize);
    if (m_Download != nullptr)
        m_Download->UnlockData();
    m_StartTime = FrameTime();
}

void MoviePlayback::SetLoop(bool loop)
{
    m_Loop = loop;
    if (SoundChannelInstance* instance = m_SoundChannel.GetInstance())
        instance->SetLoop(loop);
}

void MoviePlayback::TakeDownloadedData()
{
    // Asked before the size is taken: a download that had ended then has all its bytes in it.
    m_DataComplete = m_Download->IsDone();
    m_Download->LockData();
    m_Data = m_Download->GetDataSoFar();
    const uint32_t received = m_Download->GetSizeSoFar();
    m_DataSize = received > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int32_t>(received);
}

bool MoviePlayback::SoundIsPlaying()
{
    bool playing = false;
    if (m_Clip != nullptr)
    {
        if (SoundChannelInstance* instance = m_SoundChannel.GetInstance())
            instance->isPlaying(&playing);
    }
    return playing;
}

bool MoviePlayback::SoundPlaysOn()
{
    if (!m_HasAudio || !m_ClockStarted || m_AudioFramePosition < 0 || !SoundIsPlaying())
        return false;
    // A buffer still to queue, or bytes the kit has yet to read, play on.
    if (m_AudioBufferFull || m_Clip->GetQueuedByteCount() > 0)
        return true;
    // What the channel has mixed, not the sound clock: the clock takes the clip's queue for all that
    // is still unheard, where a real-time output's stream reads further ahead than the queue holds.
    // The last frame queued lies in the channel's stream where its last read of the queue ended,
    // after any silence the stream played while the queue had nothing for it (a stream that starts
    // before the movie queued its first buffer reads its whole ring so). What a device buffers after
    // the kit is not waited for.
    SoundChannelInstance* instance = m_SoundChannel.GetInstance();
    unsigned int mixed = 0;
    SoundKit::Sound* sound = nullptr;
    if (instance == nullptr || instance->GetPositionPCM(&mixed) != SoundKit::kOK ||
        instance->getCurrentSound(&sound) != SoundKit::kOK)
        return false;
    return static_cast<int64_t>(mixed) < m_Clip->GetQueueEndFrame(sound);
}

bool MoviePlayback::PadLastSoundBuffer(bool soundPlaying)
{
    if (!m_HasAudio || !soundPlaying || m_AudioBufferFull || m_AudioBufferFill == 0)
        return false;
    MovieStreams& s = *m_Streams;
    // No packet waits (a gap in the stream leaves the ones after it), and none will come: the stream
    // has had its last page, or the file is all there and read with no whole page left.
    if (ogg_stream_packetpeek(&s.vorbisStream, nullptr) != 0)
        return false;
    const bool lastPageIn = ogg_stream_eos(&s.vorbisStream) != 0;
    if (!lastPageIn && !(m_DataComplete && m_ReadPosition >= m_DataSize && !TakeBufferedPages()))
        return false;
    memset(reinterpret_cast<uint8_t*>(m_AudioBuffer) + m_AudioBufferFill, 0,
           static_cast<size_t>(m_AudioBufferSize - m_AudioBufferFill));
    // The silence is sound the clip plays: the clock's position runs on through it.
    m_AudioFramePosition += (m_AudioBufferSize - m_AudioBufferFill) / (2 * m_AudioChannels);
    m_AudioPositionTime = RealTime() - m_StartTime;
    m_AudioBufferFill = m_AudioBufferSize;
    m_AudioBufferFull = true;
    return true;
}

bool MoviePlayback::TakeBufferedPages()
{
    bool taken = false;
    while (ogg_sync_pageout(&m_Streams->sync, &m_Streams->page) > 0)
    {
        PassPageToStreams();
        m_EndOfData = false;
        taken = true;
    }
    return taken;
}

int32_t MoviePlayback::ReadChunk()
{
    const uint32_t left = static_cast<uint32_t>(m_DataSize) - static_cast<uint32_t>(m_ReadPosition);
    const int32_t count = m_ReadPosition >= m_DataSize ? 0 : static_cast<int32_t>(left < kChunkBytes ? left : kChunkBytes);
    char* buffer = ogg_sync_buffer(&m_Streams->sync, kChunkBytes);
    if (buffer == nullptr)
        return 0;
    if (count > 0)
        memcpy(buffer, m_Data + m_ReadPosition, static_cast<size_t>(count));
    ogg_sync_wrote(&m_Streams->sync, count);
    m_ReadPosition += count;
    return count;
}

void MoviePlayback::PassPageToStreams()
{
    // Each stream keeps only the pages of its own serial number.
    if (m_TheoraFound)
        ogg_stream_pagein(&m_Streams->theoraStream, &m_Streams->page);
    if (m_VorbisFound)
        ogg_stream_pagein(&m_Streams->vorbisStream, &m_Streams->page);
}

bool MoviePlayback::InitStreams(int& theoraHeaders, int& vorbisHeaders)
{
    MovieStreams& s = *m_Streams;
    m_ReadPosition = 0;
    for (;;)
    {
        if (ReadChunk() == 0)
            return false;
        while (ogg_sync_pageout(&s.sync, &s.page) > 0)
        {
            if (!ogg_page_bos(&s.page))
            {
                PassPageToStreams();
                return true;
            }
            ogg_stream_state candidate;
            if (ogg_stream_init(&candidate, ogg_page_serialno(&s.page)) != 0)
                return false;
            ogg_packet packet;
            if (ogg_stream_pagein(&candidate, &s.page) != 0 || ogg_stream_packetout(&candidate, &packet) != 1)
            {
                ogg_stream_clear(&candidate);
                return false;
            }
            if (!m_TheoraFound && theora_decode_header(&s.theoraInfo, &s.theoraComment, &packet) >= 0)
            {
                s.theoraStream = candidate;
                ++theoraHeaders;
                m_TheoraFound = true;
            }
            else if (!m_VorbisFound && vorbis_synthesis_headerin(&s.vorbisInfo, &s.vorbisComment, &packet) >= 0)
            {
                s.vorbisStream = candidate;
                ++vorbisHeaders;
                m_VorbisFound = true;
            }
            else
                ogg_stream_clear(&candidate);
        }
    }
}

int MoviePlayback::GetLargestFrameSide()
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    const int device = caps != nullptr ? caps->maxTextureSize : 0;
    return device < kMaximumFrameSide ? device : kMaximumFrameSide;
}

// The decoder takes the coded frame (whole macroblocks), the texture the picture inside it; a
// header that claims more than the device can show would otherwise ask gigabytes of both.
bool MoviePlayback::FrameFitsTheDevice()
{
    const theora_info& info = m_Streams->theoraInfo;
    const uint32_t width = info.width > info.frame_width ? info.width : info.frame_width;
    const uint32_t height = info.height > info.frame_height ? info.height : info.frame_height;
    const int largest = GetLargestFrameSide();
    if (largest > 0 && width <= static_cast<uint32_t>(largest) && height <= static_cast<uint32_t>(largest))
        return true;
    // A movie is reopened by every play and every readiness question: its refusal is said once.
    if (width != m_RefusedWidth || height != m_RefusedHeight)
    {
        m_RefusedWidth = width;
        m_RefusedHeight = height;
        char message[512];
        snprintf(message, sizeof(message), kFrameTooLarge, NameForMessages(), width, height, largest, largest);
        SayRefusal(message);
    }
    return false;
}

bool MoviePlayback::HasRoomForSound(size_t bytes)
{
    m_SoundSetupBytes = bytes;
    if (RoomFor(bytes))
        return true;
    // A movie is reopened by every play and every readiness question: its refusal is said once.
    if (m_RefusedSoundBytes != bytes)
    {
        m_RefusedSoundBytes = bytes;
        char message[512];
        snprintf(message, sizeof(message), kNoRoomForSound, NameForMessages(),
                 static_cast<double>(bytes) / (1024.0 * 1024.0));
        SayRefusal(message);
    }
    return false;
}

bool MoviePlayback::HasStackForSound(long largestBook)
{
    const unsigned long stack = SoundKit::VorbisCodebookStackBytes(largestBook);
    if (stack <= SoundKit::kVorbisCodebookStackBudget)
        return true;
    if (m_RefusedBookEntries != largestBook)
    {
        m_RefusedBookEntries = largestBook;
        char message[512];
        snprintf(message, sizeof(message), kCodebookPastTheStack, NameForMessages(), largestBook, stack,
                 SoundKit::kVorbisCodebookStackBudget);
        SayRefusal(message);
    }
    return false;
}

const char* MoviePlayback::NameForMessages()
{
    // A download's movie texture has no name of its own: its address tells which movie it is.
    if (m_Download != nullptr)
        return m_Download->GetUrl();
    return m_Texture != nullptr ? m_Texture->GetName() : "";
}

void MoviePlayback::SayRefusal(const char* message)
{
    EmitLogMessage(message, 0, "", 0, kLogModeError, m_Texture != nullptr ? m_Texture->GetInstanceID() : 0, 0, 0);
}

bool MoviePlayback::FailLoad()
{
    if (m_Loaded)
        Cleanup();
    return false;
}

bool MoviePlayback::DecodeSound(bool soundPlaying)
{
    MovieStreams& s = *m_Streams;
    bool decoded = false;
    while (m_HasAudio && soundPlaying && !m_AudioBufferFull)
    {
        float** pcm = nullptr;
        const int available = vorbis_synthesis_pcmout(&s.vorbisDsp, &pcm);
        if (available > 0)
        {
            const int room = ((m_AudioBufferSize - m_AudioBufferFill) / 2) / m_AudioChannels;
            const int frames = available < room ? available : room;
            ConvertSamples(pcm, frames);
            vorbis_synthesis_read(&s.vorbisDsp, frames);
            m_AudioBufferFill += frames * m_AudioChannels * 2;
            if (m_AudioBufferFill == m_AudioBufferSize)
                m_AudioBufferFull = true;
            if (s.vorbisDsp.granulepos >= 0)
                m_AudioFramePosition = s.vorbisDsp.granulepos - available + frames;
            else
                m_AudioFramePosition += frames;
            m_AudioPositionTime = RealTime() - m_StartTime;
            decoded = true;
            continue;
        }
        ogg_packet packet;
        if (ogg_stream_packetout(&s.vorbisStream, &packet) <= 0)
            return decoded;
        decoded = true;
        if (vorbis_synthesis(&s.vorbisBlock, &packet) == 0)
            vorbis_synthesis_blockin(&s.vorbisDsp, &s.vorbisBlock);
    }
    return decoded;
}

void MoviePlayback::ConvertSamples(float** pcm, int frames)
{
    int16_t* out = m_AudioBuffer + m_AudioBufferFill / 2;
    for (int frame = 0; frame < frames; ++frame)
    {
        for (int channel = 0; channel < m_AudioChannels; ++channel)
            *out++ = ToPcm16(pcm[channel][frame]);
    }
}

void MoviePlayback::PresentFrame()
{
    if (m_Texture == nullptr || m_Texture->GetFrameBuffer() == nullptr)
        return;
    yuv_buffer yuv;
    if (theora_decode_YUVout(&m_Streams->theoraState, &yuv) != 0)
        return;
    const theora_info& info = m_Streams->theoraInfo;
    YuvFrameDesc frame = {yuv.y,
                          yuv.u,
                          yuv.v,
                          static_cast<int32_t>(info.frame_width),
                          static_cast<int32_t>(info.frame_height),
                          yuv.y_stride,
                          yuv.uv_stride,
                          static_cast<int32_t>(info.offset_x),
                          static_cast<int32_t>(info.offset_y),
                          1};
    m_Texture->ConvertYuv420Frame(frame);
}

void MoviePlayback::StopSoundChannel()
{
    if (SoundChannelInstance* instance = m_SoundChannel.GetInstance())
    {
        instance->Stop();
        // Every other handle of the link sees the voice gone.
        m_SoundChannel.InvalidateAndRelease();
    }
    if (m_Clip != nullptr)
        m_Clip->ClearQueue();
}
