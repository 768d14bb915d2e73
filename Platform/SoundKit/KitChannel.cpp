// Channels: the voices that read a sound (or pull a unit) into their group's mixer each block,
// with their DSP-clock delays, loops, resampling, pan law and reverb send; and the Channel calls.

#include "Platform/SoundKit/KitInternal.h"

#include <cmath>
#include <emmintrin.h>

namespace SoundKit
{
namespace Internal
{
namespace
{
constexpr float kQuarterPi = 0.785398163397448f;

bool IsFiniteChannelValue(float value)
{
    return std::isfinite(value);
}

bool IsLooping(const ChannelImpl& channel)
{
    return (channel.m_Mode & kModeLoopNormal) != 0 && (channel.m_Mode & kModeLoopOff) == 0;
}

uint64_t SoundLength(const SoundImpl& sound)
{
    return sound.m_Endless ? UINT64_MAX : sound.m_LengthFrames;
}

// The last frame of the loop, inclusive, kept inside the sound.
uint64_t LoopEnd(const SoundImpl& sound)
{
    if (sound.m_Endless)
        return UINT64_MAX - 1;
    if (sound.m_LengthFrames == 0)
        return 0;
    return sound.m_LoopEnd < sound.m_LengthFrames ? sound.m_LoopEnd : sound.m_LengthFrames - 1;
}

uint64_t LoopStart(const SoundImpl& sound)
{
    return sound.m_LoopStart <= LoopEnd(sound) ? sound.m_LoopStart : 0;
}

// Where a loop turns: one past its last frame, or 0 for a sound without frames, whose loop holds
// none (its data is a placeholder that must not be read).
uint64_t LoopBoundary(const SoundImpl& sound)
{
    return SoundLength(sound) == 0 ? 0 : LoopEnd(sound) + 1;
}

// Reads count frames at frame `position` of the sound's own storage.
unsigned int ReadSource(ChannelImpl& channel, float* destination, unsigned int count)
{
    SoundImpl& sound = *channel.m_Sound;
    switch (sound.m_Storage)
    {
    case kStorageSample:
    {
        const size_t frameBytes = static_cast<size_t>(BytesPerSample(sound.m_Format)) * sound.m_Channels;
        ConvertToFloat(sound.m_Data + channel.m_Position * frameBytes, sound.m_Format,
                       static_cast<size_t>(count) * sound.m_Channels, destination);
        return count;
    }
    case kStorageCompressed:
    {
        if (channel.m_Decoder == nullptr)
        {
            Result result = kOK;
            channel.m_Decoder =
                CreateVorbisMemoryDecoder(sound.m_Data, static_cast<unsigned int>(sound.m_DataBytes), &result);
            channel.m_DecoderPosition = 0;
            if (channel.m_Decoder == nullptr)
                return 0;
        }
        if (channel.m_DecoderPosition != channel.m_Position)
        {
            if (!channel.m_Decoder->Seek(channel.m_Position))
                return 0;
            channel.m_DecoderPosition = channel.m_Position;
        }
        const unsigned int got = channel.m_Decoder->Decode(destination, count);
        channel.m_DecoderPosition += got;
        return got;
    }
    case kStorageStream:
        return ReadStream(sound, destination, count);
    default:
        return 0;
    }
}

// Where the channel's reading turns (a loop's end) or stops (the sound's end).
uint64_t PlayBoundary(const ChannelImpl& channel)
{
    return IsLooping(channel) ? LoopBoundary(*channel.m_Sound) : SoundLength(*channel.m_Sound);
}

// Where the last two frames of a read lay in the sound (a loop may turn between them).
struct ReadPlaces
{
    uint64_t beforeLast = 0;
    uint64_t last = 0;
};

// Up to count frames from the channel's position, following its loop; fewer only at the end.
// With places, records where the last two frames read lay.
unsigned int ReadFrames(ChannelImpl& channel, float* destination, unsigned int count, ReadPlaces* places = nullptr)
{
    SoundImpl& sound = *channel.m_Sound;
    const int sourceChannels = sound.m_Channels;
    const bool looping = IsLooping(channel);
    unsigned int produced = 0;
    while (produced < count)
    {
        const uint64_t boundary = PlayBoundary(channel);
        if (channel.m_Position >= boundary)
        {
            if (!looping || boundary == 0)
                break;
            channel.m_Position = LoopStart(sound);
            continue;
        }
        uint64_t wanted = count - produced;
        if (wanted > boundary - channel.m_Position)
            wanted = boundary - channel.m_Position;
        const unsigned int got =
            ReadSource(channel, destination + static_cast<size_t>(produced) * sourceChannels, static_cast<unsigned int>(wanted));
        if (places != nullptr && got > 0)
        {
            places->beforeLast = got > 1 ? channel.m_Position + got - 2 : places->last;
            places->last = channel.m_Position + got - 1;
        }
        channel.m_Position += got;
        produced += got;
        if (got < wanted)
            break;
    }
    return produced;
}

// Output gains of each source channel: gains[output * sourceChannels + source].
void ComputeGains(int sourceChannels, int outputChannels, float volume, float pan, float* gains)
{
    for (int i = 0; i < sourceChannels * outputChannels; ++i)
        gains[i] = 0.0f;
    if (pan < -1.0f)
        pan = -1.0f;
    if (pan > 1.0f)
        pan = 1.0f;
    if (outputChannels == 1)
    {
        for (int source = 0; source < sourceChannels; ++source)
            gains[source] = volume / static_cast<float>(sourceChannels);
        return;
    }
    if (sourceChannels == 1)
    {
        const float angle = (pan + 1.0f) * kQuarterPi;
        gains[0] = volume * cosf(angle);
        gains[1] = volume * sinf(angle);
        return;
    }
    // A balance: the far side is left at full level.
    const float left = pan > 0.0f ? 1.0f - pan : 1.0f;
    const float right = pan < 0.0f ? 1.0f + pan : 1.0f;
    for (int source = 0; source < sourceChannels; ++source)
    {
        if (outputChannels == 2)
        {
            const int output = source & 1;
            const float share = sourceChannels > 2 ? 2.0f / static_cast<float>(sourceChannels) : 1.0f;
            gains[output * sourceChannels + source] = volume * share * (output == 0 ? left : right);
        }
        else
        {
            const int output = source % outputChannels;
            const float side = output == 0 ? left : (output == 1 ? right : 1.0f);
            gains[output * sourceChannels + source] = volume * side;
        }
    }
}

// Four frames at a time into a stereo block: each sample is converted, multiplied by its side's
// gain and added, the same operations as the scalar tails, so the sums keep their bits.
inline __m128 LowSamples(__m128i samples)
{
    return _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(samples, samples), 16));
}

inline __m128 HighSamples(__m128i samples)
{
    return _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpackhi_epi16(samples, samples), 16));
}

inline void AddScaled(float* out, __m128 values, __m128 gains)
{
    _mm_storeu_ps(out, _mm_add_ps(_mm_loadu_ps(out), _mm_mul_ps(values, gains)));
}

// Left and right gains of an interleaved stereo pair, twice.
inline __m128 SideGains(float left, float right)
{
    return _mm_setr_ps(left, right, left, right);
}

// The loop that mixes nearly every voice. How fast it runs depends on where its 74 bytes fall among
// the processor's 64-byte fetch windows: started in the first 20 bytes of one, its first window holds
// too many instructions, and 64 voices took a quarter longer to mix (a relink elsewhere in the
// program moved it there and back). So the function starts a window and the loop the window's
// second half, wherever the program's layout puts them.
__attribute__((noinline, aligned(64))) unsigned int AddStereoFrames(const int16_t* source, float* out,
                                                                    unsigned int frames, __m128 gains)
{
    const unsigned int whole = frames & ~3u;
    const int16_t* const end = source + 2 * static_cast<size_t>(whole);
    asm volatile(".p2align 5");
    for (; source != end; source += 8, out += 8)
    {
        const __m128i samples = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source));
        const __m128 low = _mm_mul_ps(LowSamples(samples), gains);
        const __m128 high = _mm_mul_ps(HighSamples(samples), gains);
        _mm_storeu_ps(out, _mm_add_ps(_mm_loadu_ps(out), low));
        _mm_storeu_ps(out + 4, _mm_add_ps(_mm_loadu_ps(out + 4), high));
    }
    return whole;
}

unsigned int AddStereoFrames(const float* source, float* out, unsigned int frames, __m128 gains)
{
    unsigned int frame = 0;
    for (; frame + 2 <= frames; frame += 2)
        AddScaled(out + 2 * frame, _mm_loadu_ps(source + 2 * frame), gains);
    return frame;
}

unsigned int AddMonoFrames(const int16_t* source, float* out, unsigned int frames, __m128 gains)
{
    unsigned int frame = 0;
    for (; frame + 8 <= frames; frame += 8)
    {
        const __m128i samples = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + frame));
        const __m128 low = LowSamples(samples);
        const __m128 high = HighSamples(samples);
        AddScaled(out + 2 * frame, _mm_unpacklo_ps(low, low), gains);
        AddScaled(out + 2 * frame + 4, _mm_unpackhi_ps(low, low), gains);
        AddScaled(out + 2 * frame + 8, _mm_unpacklo_ps(high, high), gains);
        AddScaled(out + 2 * frame + 12, _mm_unpackhi_ps(high, high), gains);
    }
    return frame;
}

unsigned int AddMonoFrames(const float* source, float* out, unsigned int frames, __m128 gains)
{
    unsigned int frame = 0;
    for (; frame + 4 <= frames; frame += 4)
    {
        const __m128 values = _mm_loadu_ps(source + frame);
        AddScaled(out + 2 * frame, _mm_unpacklo_ps(values, values), gains);
        AddScaled(out + 2 * frame + 4, _mm_unpackhi_ps(values, values), gains);
    }
    return frame;
}

// Stereo or mono frames into a stereo block at the two sides' gains.
template<class SampleType>
void AddFramesToStereo(const SampleType* source, bool stereo, float* out, unsigned int frames, float left, float right)
{
    const __m128 gains = SideGains(left, right);
    if (stereo)
    {
        for (unsigned int frame = AddStereoFrames(source, out, frames, gains); frame < frames; ++frame)
        {
            out[2 * frame] += static_cast<float>(source[2 * frame]) * left;
            out[2 * frame + 1] += static_cast<float>(source[2 * frame + 1]) * right;
        }
        return;
    }
    for (unsigned int frame = AddMonoFrames(source, out, frames, gains); frame < frames; ++frame)
    {
        const float value = static_cast<float>(source[frame]);
        out[2 * frame] += value * left;
        out[2 * frame + 1] += value * right;
    }
}

void Accumulate(const float* source, int sourceChannels, float* out, int outputChannels, unsigned int frames,
                const float* gains)
{
    if (outputChannels == 2 && sourceChannels == 2 && gains[1] == 0.0f && gains[2] == 0.0f)
    {
        AddFramesToStereo(source, true, out, frames, gains[0], gains[3]);
        return;
    }
    if (outputChannels == 2 && sourceChannels == 1)
    {
        AddFramesToStereo(source, false, out, frames, gains[0], gains[1]);
        return;
    }
    for (unsigned int frame = 0; frame < frames; ++frame)
    {
        for (int output = 0; output < outputChannels; ++output)
        {
            float sum = 0.0f;
            bool any = false;
            for (int s = 0; s < sourceChannels; ++s)
            {
                const float gain = gains[output * sourceChannels + s];
                if (gain == 0.0f)
                    continue;
                sum += source[frame * sourceChannels + s] * gain;
                any = true;
            }
            if (any)
                out[frame * outputChannels + output] += sum;
        }
    }
}

// The direct path of a sample at the output's own rate into stereo: no conversion buffer.
template<class SampleType>
bool MixSampleDirect(ChannelImpl& channel, float* out, unsigned int frames, float left, float right, float scale)
{
    SoundImpl& sound = *channel.m_Sound;
    const SampleType* data = reinterpret_cast<const SampleType*>(sound.m_Data);
    const bool looping = IsLooping(channel);
    const float leftGain = left * scale;
    const float rightGain = right * scale;
    const bool stereo = sound.m_Channels == 2;
    while (frames > 0)
    {
        const uint64_t boundary = looping ? LoopBoundary(sound) : sound.m_LengthFrames;
        if (channel.m_Position >= boundary)
        {
            if (!looping || boundary == 0)
                return false;
            channel.m_Position = LoopStart(sound);
            continue;
        }
        uint64_t count = boundary - channel.m_Position;
        if (count > frames)
            count = frames;
        const unsigned int n = static_cast<unsigned int>(count);
        AddFramesToStereo(data + channel.m_Position * (stereo ? 2 : 1), stereo, out, n, leftGain, rightGain);
        channel.m_Position += n;
        out += 2 * n;
        frames -= n;
    }
    return true;
}

// A sound that does not loop has played its last frame. (Data that ends before its stated length
// ends the channel when a read comes up short.)
bool SourceFinished(const ChannelImpl& channel)
{
    const SoundImpl* sound = channel.m_Sound;
    if (sound == nullptr || sound->m_Endless || IsLooping(channel))
        return false;
    return channel.m_Position >= sound->m_LengthFrames && !channel.m_HaveFrame;
}

// The held frame moves one frame on: to the carried frame, or to the next one read. False at the end.
bool HoldNextFrame(ChannelImpl& channel)
{
    if (channel.m_HaveNext)
    {
        memcpy(channel.m_HeldFrame, channel.m_NextFrame, sizeof(channel.m_HeldFrame));
        channel.m_HeldPosition = channel.m_NextPosition;
        channel.m_HaveNext = false;
        return true;
    }
    ReadPlaces places;
    if (ReadFrames(channel, channel.m_HeldFrame, 1, &places) == 0)
        return false;
    channel.m_HeldPosition = places.last;
    return true;
}

float PlaybackStep(const SystemImpl& system, const ChannelImpl& channel)
{
    return channel.m_Frequency * GroupPitch(channel.m_Group) * channel.m_Doppler / static_cast<float>(system.m_Rate);
}

// Mixes count frames of the channel into out (and its send into the bus). False when the sound ended.
bool MixVoice(SystemImpl& system, ChannelImpl& channel, float* out, float* send, unsigned int count)
{
    const int outputChannels = system.m_OutputChannels;
    const float direct = channel.m_Reverb.Direct <= -10000 ? 0.0f : powf(10.0f, static_cast<float>(channel.m_Reverb.Direct) / 2000.0f);
    const float volume = channel.m_Mute ? 0.0f : channel.m_Volume * channel.m_Gain3D * direct;
    const bool threeD = (channel.m_Mode & kMode3D) != 0;
    const float level = threeD ? channel.m_PanLevel : 0.0f;
    const float pan = channel.m_Pan * (1.0f - level) + channel.m_Pan3D * level;
    float sendGain = 0.0f;
    if (send != nullptr && channel.m_Reverb.Room > -10000)
        sendGain = powf(10.0f, static_cast<float>(channel.m_Reverb.Room) / 2000.0f);

    if (channel.m_SourceUnit != nullptr)
    {
        const float* input = PullUnit(system, *channel.m_SourceUnit);
        const size_t samples = static_cast<size_t>(count) * outputChannels;
        for (size_t s = 0; s < samples; ++s)
            out[s] += input[s] * volume;
        if (sendGain != 0.0f)
        {
            for (size_t s = 0; s < samples; ++s)
                send[s] += input[s] * volume * sendGain;
        }
        return true;
    }

    SoundImpl& sound = *channel.m_Sound;
    const int sourceChannels = sound.m_Channels;
    float gains[64];
    ComputeGains(sourceChannels, outputChannels, volume, pan, gains);
    const float step = PlaybackStep(system, channel);
    // At the output's own rate a voice reads whole frames: the fraction a virtual spell left goes.
    if (step == 1.0f && !channel.m_HaveFrame)
        channel.m_Fraction = 0.0;

    if (step == 1.0f && !channel.m_HaveFrame && sound.m_Storage == kStorageSample && outputChannels == 2 &&
        sendGain == 0.0f && (sourceChannels == 1 || (sourceChannels == 2 && gains[1] == 0.0f && gains[2] == 0.0f)))
    {
        const float left = gains[0];
        const float right = sourceChannels == 1 ? gains[1] : gains[3];
        if (sound.m_Format == kFormatPCM16)
            return MixSampleDirect<int16_t>(channel, out, count, left, right, 1.0f / 32768.0f);
        if (sound.m_Format == kFormatPCMFloat)
            return MixSampleDirect<float>(channel, out, count, left, right, 1.0f);
    }

    float* scratch = system.m_VoiceSource.Data();
    const unsigned int chunkFrames = static_cast<unsigned int>(system.m_VoiceSource.Size() / (sourceChannels + 1));
    float sendGains[64];
    if (sendGain != 0.0f)
    {
        for (int i = 0; i < sourceChannels * outputChannels; ++i)
            sendGains[i] = gains[i] * sendGain;
    }
    if (step == 1.0f && !channel.m_HaveFrame)
    {
        unsigned int done = 0;
        while (done < count)
        {
            unsigned int wanted = count - done < chunkFrames ? count - done : chunkFrames;
            // A stream's frames are mixed where they lie in its ring, short of a loop's turn.
            const bool inPlace = sound.m_Storage == kStorageStream && channel.m_Position < PlayBoundary(channel);
            const float* frames = scratch;
            unsigned int got = 0;
            if (inPlace)
            {
                const uint64_t left = PlayBoundary(channel) - channel.m_Position;
                if (wanted > left)
                    wanted = static_cast<unsigned int>(left);
                frames = PeekStream(sound, wanted, &got);
            }
            else
                got = ReadFrames(channel, scratch, wanted);
            Accumulate(frames, sourceChannels, out + static_cast<size_t>(done) * outputChannels, outputChannels, got,
                       gains);
            if (sendGain != 0.0f)
                Accumulate(frames, sourceChannels, send + static_cast<size_t>(done) * outputChannels, outputChannels,
                           got, sendGains);
            done += got;
            if (inPlace)
            {
                ConsumeStream(sound, got);
                channel.m_Position += got;
                // A run short of what was asked ends where the ring wraps; none at all is the end.
                if (got == 0)
                    return false;
                continue;
            }
            if (got < wanted)
                return false;
        }
        return true;
    }

    // Resampling: linear between the held frame and the next one. Each output of a run lies at the
    // run's start fraction plus its index times the step past the held frame, so the frames a run
    // reads and the frames its outputs reach come from the same sums; the frame the block ends
    // before crossing is carried to the next block, and the interpolation goes on unbroken.
    float* next = system.m_VoiceScratch.Data();
    const size_t frameBytes = static_cast<size_t>(sourceChannels) * sizeof(float);
    if (!channel.m_HaveFrame)
    {
        ReadPlaces places;
        if (ReadFrames(channel, channel.m_HeldFrame, 1, &places) == 0)
            return false;
        // The fraction past it is what a seek (none) or a virtual spell (its own) left.
        channel.m_HaveFrame = true;
        channel.m_HeldPosition = places.last;
    }
    unsigned int done = 0;
    while (done < count)
    {
        // A step past the frames of the previous run skips to where it lands.
        while (channel.m_Fraction >= 1.0)
        {
            if (!HoldNextFrame(channel))
                return false;
            channel.m_Fraction -= 1.0;
        }
        // The frames the rest of the block interpolates toward, at most one chunk, the carried one first.
        const unsigned int left = count - done;
        const double start = channel.m_Fraction;
        uint64_t wanted = static_cast<uint64_t>(start + static_cast<double>(left - 1) * step) + 1;
        if (wanted > chunkFrames)
            wanted = chunkFrames;
        ReadPlaces places;
        places.last = channel.m_HeldPosition;
        unsigned int got = 0;
        if (channel.m_HaveNext)
        {
            memcpy(scratch, channel.m_NextFrame, frameBytes);
            places.beforeLast = channel.m_HeldPosition;
            places.last = channel.m_NextPosition;
            channel.m_HaveNext = false;
            got = 1;
        }
        if (got < wanted)
            got += ReadFrames(channel, scratch + static_cast<size_t>(got) * sourceChannels,
                              static_cast<unsigned int>(wanted) - got, &places);
        unsigned int produced = 0;
        for (; produced < left; ++produced)
        {
            const double position = start + static_cast<double>(produced) * step;
            const unsigned int crossed = static_cast<unsigned int>(position);
            if (crossed >= got)
                break;
            const float* b = scratch + static_cast<size_t>(crossed) * sourceChannels;
            const float* a = crossed == 0 ? channel.m_HeldFrame : b - sourceChannels;
            const float fraction = static_cast<float>(position - static_cast<double>(crossed));
            for (int s = 0; s < sourceChannels; ++s)
                next[s] = a[s] + (b[s] - a[s]) * fraction;
            float* to = out + static_cast<size_t>(done + produced) * outputChannels;
            Accumulate(next, sourceChannels, to, outputChannels, 1, gains);
            if (sendGain != 0.0f)
                Accumulate(next, sourceChannels, send + static_cast<size_t>(done + produced) * outputChannels,
                           outputChannels, 1, sendGains);
        }
        done += produced;
        // Where the next output lies past the held frame, and how many frames of the run lie behind it.
        const double reached = start + static_cast<double>(produced) * step;
        const uint64_t behind = static_cast<uint64_t>(reached);
        if (behind >= got)
        {
            if (got > 0)
            {
                memcpy(channel.m_HeldFrame, scratch + static_cast<size_t>(got - 1) * sourceChannels, frameBytes);
                channel.m_HeldPosition = places.last;
            }
            channel.m_Fraction = reached - static_cast<double>(got);
            // A run short of what it asked for is the end of the sound.
            if (got < wanted)
                return done == count;
            continue;
        }
        // The block is done one frame short of the run's last: that frame waits for the next block.
        if (got > 1)
        {
            memcpy(channel.m_HeldFrame, scratch + static_cast<size_t>(got - 2) * sourceChannels, frameBytes);
            channel.m_HeldPosition = places.beforeLast;
        }
        memcpy(channel.m_NextFrame, scratch + static_cast<size_t>(got - 1) * sourceChannels, frameBytes);
        channel.m_NextPosition = places.last;
        channel.m_HaveNext = true;
        channel.m_Fraction = reached - static_cast<double>(got - 1);
    }
    return true;
}

// A virtual voice moves on without being heard. False when the sound ended.
bool AdvanceVirtual(SystemImpl& system, ChannelImpl& channel, unsigned int count)
{
    if (channel.m_SourceUnit != nullptr)
        return true;
    SoundImpl& sound = *channel.m_Sound;
    const double advance = static_cast<double>(count) * PlaybackStep(system, channel) + channel.m_Fraction;
    const uint64_t frames = static_cast<uint64_t>(advance);
    channel.m_Fraction = advance - static_cast<double>(frames);
    // The voice moves on from the frame it held: the frames read past it count as played.
    const uint64_t crossed = channel.m_HaveFrame ? channel.m_HeldPosition : channel.m_Position;
    const uint64_t readAhead = channel.m_HaveFrame ? (channel.m_HaveNext ? 2 : 1) : 0;
    channel.m_HaveFrame = false;
    channel.m_HaveNext = false;
    if (sound.m_Storage == kStorageStream)
    {
        SkipStream(sound, frames > readAhead ? frames - readAhead : 0);
        if (sound.m_Stream != nullptr && sound.m_Stream->ended && sound.m_Stream->read >= sound.m_Stream->write)
            return false;
    }
    uint64_t position = crossed + frames;
    if (IsLooping(channel))
    {
        const uint64_t end = LoopBoundary(sound);
        const uint64_t start = LoopStart(sound);
        // A loop of no frames ends the voice, as it does when the voice is heard.
        if (end == 0)
            return false;
        if (position >= end && end > start)
            position = start + (position - start) % (end - start);
    }
    else if (position >= SoundLength(sound))
    {
        channel.m_Position = SoundLength(sound);
        return false;
    }
    channel.m_Position = position;
    return true;
}

void RenderChannel(SystemImpl& system, ChannelImpl& channel, float* out, float* send)
{
    if (channel.m_Ended || channel.m_Stolen || channel.m_Paused)
        return;
    const unsigned int frames = system.m_BlockFrames;
    const uint64_t clock = system.m_BlockClock;
    unsigned int begin = 0;
    unsigned int end = frames;
    if (channel.m_StartClock != 0)
    {
        if (channel.m_StartClock >= clock + frames)
            return;
        if (channel.m_StartClock > clock)
            begin = static_cast<unsigned int>(channel.m_StartClock - clock);
    }
    bool pauseAfter = false;
    bool endAfter = false;
    if (channel.m_PauseClock != 0 && channel.m_PauseClock < clock + frames)
    {
        const unsigned int at = channel.m_PauseClock > clock ? static_cast<unsigned int>(channel.m_PauseClock - clock) : 0;
        if (at < end)
            end = at > begin ? at : begin;
        pauseAfter = true;
    }
    if (channel.m_EndClock != 0 && channel.m_EndClock < clock + frames)
    {
        const unsigned int at = channel.m_EndClock > clock ? static_cast<unsigned int>(channel.m_EndClock - clock) : 0;
        if (at < end)
            end = at > begin ? at : begin;
        endAfter = true;
    }
    bool playing = true;
    if (end > begin)
    {
        const int outputChannels = system.m_OutputChannels;
        if (channel.m_Virtual)
            playing = AdvanceVirtual(system, channel, end - begin);
        else
            playing = MixVoice(system, channel, out + static_cast<size_t>(begin) * outputChannels,
                               send != nullptr ? send + static_cast<size_t>(begin) * outputChannels : nullptr,
                               end - begin);
        playing = playing && !SourceFinished(channel);
    }
    if (pauseAfter)
    {
        channel.m_Paused = true;
        channel.m_PauseClock = 0;
    }
    if (endAfter || !playing)
        system.EndChannel(channel, false);
}

#define SOUNDKIT_CHANNEL_ENTRY(operation)                                                                             \
    SOUNDKIT_FAILURE_POINT(operation);                                                                                \
    ChannelImpl& channel = *Impl(this);                                                                               \
    Mutex::AutoLock channelLock(channel.m_System->m_Mutex);                                                           \
    if (channel.m_Stolen)                                                                                             \
    return kErrInvalidHandle

uint64_t JoinClock(unsigned int high, unsigned int low)
{
    return (static_cast<uint64_t>(high) << 32) | low;
}
} // namespace

void MixGroupChannels(SystemImpl& system, GroupImpl& group, float* out)
{
    float* send = system.m_GlobalReverbAudible ? system.m_SendBus[system.m_BlockSerial & 1].Data() : nullptr;
    Link* link = group.m_Channels.First();
    while (link != group.m_Channels.End())
    {
        Link* following = link->next;
        RenderChannel(system, *static_cast<ChannelImpl*>(link->owner), out, send);
        link = following;
    }
}

void ReleaseChannelDecoder(ChannelImpl& channel)
{
    Delete(channel.m_Decoder, kMemoryStreamDecode);
    channel.m_Decoder = nullptr;
}

void DropCarriedFrame(ChannelImpl& channel)
{
    if (!channel.m_HaveNext)
        return;
    channel.m_HaveNext = false;
    // The next read follows the held frame as if the carried one had never been read: a loop that
    // turned for it turns again only if the loop as it stands says so. A stream's frames are gone
    // from its ring once read: its carried frame stays played.
    if (channel.m_Sound != nullptr && channel.m_Sound->m_Storage != kStorageStream)
        channel.m_Position = channel.m_HeldPosition + 1;
}

void DropHeldFrames(ChannelImpl& channel)
{
    if (channel.m_HaveFrame && channel.m_Sound != nullptr && channel.m_Sound->m_Storage != kStorageStream)
        channel.m_Position = channel.m_HeldPosition;
    channel.m_HaveFrame = false;
    channel.m_HaveNext = false;
}

Result SeekChannelSource(ChannelImpl& channel, uint64_t frame)
{
    channel.m_Position = frame;
    channel.m_HaveFrame = false;
    channel.m_HaveNext = false;
    channel.m_Fraction = 0.0;
    SoundImpl* sound = channel.m_Sound;
    if (sound == nullptr)
        return kOK;
    if (sound->m_Storage == kStorageStream && sound->m_Stream != nullptr)
    {
        StreamState& stream = *sound->m_Stream;
        Mutex::AutoLock decodeLock(stream.decodeMutex);
        Mutex::AutoLock lock(stream.mutex);
        if (stream.decoder == nullptr || !stream.decoder->Seek(frame))
            return kErrInvalidPosition;
        stream.decodePosition = frame;
        stream.read = stream.write;
        stream.ended = false;
        stream.seekPending = true;
    }
    return kOK;
}

} // namespace Internal

using namespace Internal;

Result Channel::stop()
{
    SOUNDKIT_FAILURE_POINT("Channel::stop");
    ChannelImpl& channel = *Impl(this);
    SystemImpl& system = *channel.m_System;
    Mutex::AutoLock lock(system.m_Mutex);
    if (channel.m_Delivering)
        return kOK;
    system.EndChannel(channel, true);
    return kOK;
}

Result Channel::setPaused(bool paused)
{
    SOUNDKIT_CHANNEL_ENTRY("Channel::setPaused");
    channel.m_Paused = paused;
    return kOK;
}

Result Channel::getPaused(bool* paused)
{
    SOUNDKIT_CHANNEL_ENTRY("Channel::getPaused");
    if (paused == nullptr)
        return kErrInvalidParam;
    *paused = channel.m_Paused;
    return kOK;
}

Result Channel::setVolume(float volume)
{
    SOUNDKIT_CHANNEL_ENTRY("Channel::setVolume");
    if (!IsFiniteChannelValue(volume))
        return kErrInvalidFloat;
    channel.m_Volume = volume;
    return kOK;
}

Result Channel::getVolume(float* volume)
{
    SOUNDKIT_CHANNEL_ENTRY("Channel::getVolume");
    if (volume == nullptr)
        return kErrInvalidParam;
    *volume = channel.m_Volume;
    return kOK;
}

Result Channel::setFrequency(float frequency)
{
    SOUNDKIT_CHANNEL_ENTRY("Channel::setFrequency");
    if (!IsFiniteChannelValue(frequency))
        return kErrInvalidFloat;
    if (frequency < 0.0f)
        return kErrInvalidParam;
    channel.m_Frequency = frequency;
    return kOK;
}

Result Channel::getFrequency(float* frequency)
{
    SOUNDKIT_CHANNEL_ENTRY("Channel::getFrequency");
    if (frequency == nullptr)
        return kErrInvalidParam;
    *frequency = channel.m_Frequency;
    return kOK;
}

Result Channel::setPan(float pan)
{
    SOUNDKIT_CHANNEL_ENTRY("Channel::setPan");
    if (!IsFiniteChannelValue(pan))
        return kErrInvalidFloat;
    channel.m_Pan = pan < -1.0f ? -1.0f : (pan > 1.0f ? 1.0f : pan);
    return kOK;
}

Result Channel::getPan(float* pan)
{
    SOUNDKIT_CHANNEL_ENTRY("Channel::getPan");
    if (pan == nullptr)
        return kErrInvalidParam;
    *pan = channel.m_Pan;
    return kOK;
}

Result Channel::setMute(bool mute)
{
    SOUNDKIT_CHANNEL_ENTRY("Channel::setMute");
    channel.m_Mute = mute;
    return kOK;
}

Result Channel::getMute(bool* mute)
{
    SOUNDKIT_CHANNEL_ENTRY("Channel::getMute");
    if (mute == nullptr)
        return kErrInvalidParam;
    *mute = channel.m_Mute;
    return kOK;
}

Result Channel::setPriority(int priority)
{
    SOUNDKIT_CHANNEL_ENTRY("Channel::setPriority");
    if (priority < 0 || priority > 256)
        return kErrInvalidParam;
    channel.m_Priority = priority;
    return kOK;
}

Result Channel::getPriority(int* priority)
{
    SOUNDKIT_CHANNEL_ENTRY("Channel::getPriority");
    if (priority == nullptr)
        return kErrInvalidParam;
    *priority = channel.m_Priority;
    return kOK;
}

Result Channel::setPosition(unsigned int position, uint32_t unit)
{
    SOUNDKIT_CHANNEL_ENTRY("Channel::setPosition");
    SoundImpl* sound = channel.m_Sound;
    if (sound == nullptr)
        return kOK;
    if (sound->m_OpenState.load() != kOpenStateReady ||
        (sound->m_Storage == kStorageStream && (sound->m_Stream == nullptr || sound->m_Stream->decoder == nullptr)))
        return kErrNotReady;
    if (sound->m_Storage == kStorageStream)
    {
        // A stream refilling from its previous seek takes no new one until it has decoded there.
        Mutex::AutoLock lock(sound->m_Stream->mutex);
        if (sound->m_Stream->seekPending)
            return kErrNotReady;
    }
    uint64_t frame = position;
    if (unit == kTimeUnitMS)
        frame = static_cast<uint64_t>(static_cast<double>(position) * sound->m_DefaultFrequency / 1000.0);
    else if (unit == kTimeUnitPCMBytes)
        frame = position / static_cast<uint64_t>(BytesPerSample(sound->m_Format) * sound->m_Channels);
    else if (unit != kTimeUnitPCM)
        return kErrInvalidParam;
    if (!sound->m_Endless && frame >= sound->m_LengthFrames)
        return kErrInvalidPosition;
    return SeekChannelSource(channel, frame);
}

Result Channel::getPosition(unsigned int* position, uint32_t unit)
{
    SOUNDKIT_CHANNEL_ENTRY("Channel::getPosition");
    if (position == nullptr)
        return kErrInvalidParam;
    const SoundImpl* sound = channel.m_Sound;
    // The frames crossed: a resampling voice is past its held frame, whatever it read beyond it.
    uint64_t frame = channel.m_HaveFrame ? channel.m_HeldPosition : channel.m_Position;
    if (sound == nullptr)
    {
        *position = 0;
        return kOK;
    }
    // A loop turns when its next frame is read: a channel that has just played the loop's last
    // frame plays its first one next, and a position past the loop could not be set again.
    const uint64_t boundary = PlayBoundary(channel);
    if (IsLooping(channel) && boundary > 0 && frame >= boundary)
        frame = LoopStart(*sound);
    if (unit == kTimeUnitPCM)
        *position = static_cast<unsigned int>(frame);
    else if (unit == kTimeUnitMS)
        *position = sound->m_DefaultFrequency > 0.0f
                        ? static_cast<unsigned int>(static_cast<double>(frame) * 1000.0 / sound->m_DefaultFrequency)
                        : 0;
    else if (unit == kTimeUnitPCMBytes)
        *position = static_cast<unsigned int>(frame * static_cast<uint64_t>(BytesPerSample(sound->m_Format) * sound->m_Channels));
    else
        return kErrInvalidParam;
    return kOK;
}

Result Channel::setReverbProperties(const ReverbChannelProperties* properties)
{
    SOUNDKIT_CHANNEL_ENTRY("Channel::setReverbProperties");
    if (properties == nullptr)
        return kErrInvalidParam;
    channel.m_Reverb = *properties;
    if (channel.m_Reverb.Room > 1000)
        channel.m_Reverb.Room = 1000;
    if (channel.m_Reverb.Direct > 1000)
        channel.m_Reverb.Direct = 1000;
    return kOK;
}

Result Channel::getReverbProperties(ReverbChannelProperties* properties)
{
    SOUNDKIT_CHANNEL_ENTRY("Channel::getReverbProperties");
    if (properties == nullptr)
        return kErrInvalidParam;
    *properties = channel.m_Reverb;
    return kOK;
}

Result Channel::setChannelGroup(ChannelGroup* group)
{
    SOUNDKIT_CHANNEL_ENTRY("Channel::setChannelGroup");
    GroupImpl* target = group != nullptr ? Impl(group) : channel.m_System->m_MasterGroup;
    if (target->m_System != channel.m_System)
        return kErrInvalidParam;
    channel.m_Group = target;
    if (channel.m_GroupLink.IsLinked())
        target->m_Channels.PushBack(channel.m_GroupLink, &channel);
    return kOK;
}

Result Channel::getChannelGroup(ChannelGroup** group)
{
    SOUNDKIT_CHANNEL_ENTRY("Channel::getChannelGroup");
    if (group == nullptr)
        return kErrInvalidParam;
    *group = channel.m_Group;
    return kOK;
}

Result Channel::setCallback(ChannelCallback callback)
{
    SOUNDKIT_CHANNEL_ENTRY("Channel::setCallback");
    channel.m_Callback = callback;
    return kOK;
}

Result Channel::set3DAttributes(const Vector* position, const Vector* velocity)
{
    SOUNDKIT_CHANNEL_ENTRY("Channel::set3DAttributes");
    if ((position != nullptr && (!IsFiniteChannelValue(position->x) || !IsFiniteChannelValue(position->y) || !IsFiniteChannelValue(position->z))) ||
        (velocity != nullptr && (!IsFiniteChannelValue(velocity->x) || !IsFiniteChannelValue(velocity->y) || !IsFiniteChannelValue(velocity->z))))
        return kErrInvalidVector;
    if (position != nullptr)
        channel.m_Position3D = *position;
    if (velocity != nullptr)
        channel.m_Velocity3D = *velocity;
    return kOK;
}

Result Channel::get3DAttributes(Vector* position, Vector* velocity)
{
    SOUNDKIT_CHANNEL_ENTRY("Channel::get3DAttributes");
    if (position != nullptr)
        *position = channel.m_Position3D;
    if (velocity != nullptr)
        *velocity = channel.m_Velocity3D;
    return kOK;
}

Result Channel::set3DMinMaxDistance(float minDistance, float maxDistance)
{
    SOUNDKIT_CHANNEL_ENTRY("Channel::set3DMinMaxDistance");
    if (!IsFiniteChannelValue(minDistance) || !IsFiniteChannelValue(maxDistance))
        return kErrInvalidFloat;
    if (minDistance < 0.0f || maxDistance < minDistance)
        return kErrInvalidParam;
    channel.m_MinDistance = minDistance;
    channel.m_MaxDistance = maxDistance;
    return kOK;
}

Result Channel::get3DMinMaxDistance(float* minDistance, float* maxDistance)
{
    SOUNDKIT_CHANNEL_ENTRY("Channel::get3DMinMaxDistance");
    if (minDistance != nullptr)
        *minDistance = channel.m_MinDistance;
    if (maxDistance != nullptr)
        *maxDistance = channel.m_MaxDistance;
    return kOK;
}

Result Channel::set3DConeSettings(float insideAngle, float outsideAngle, float outsideVolume)
{
    SOUNDKIT_CHANNEL_ENTRY("Channel::set3DConeSettings");
    if (!IsFiniteChannelValue(insideAngle) || !IsFiniteChannelValue(outsideAngle) || !IsFiniteChannelValue(outsideVolume))
        return kErrInvalidFloat;
    if (insideAngle < 0.0f || insideAngle > 360.0f || outsideAngle < insideAngle || outsideAngle > 360.0f ||
        outsideVolume < 0.0f || outsideVolume > 1.0f)
        return kErrInvalidParam;
    channel.m_ConeInside = insideAngle;
    channel.m_ConeOutside = outsideAngle;
    channel.m_ConeOutsideVolume = outsideVolume;
    return kOK;
}

Result Channel::get3DConeSettings(float* insideAngle, float* outsideAngle, float* outsideVolume)
{
    SOUNDKIT_CHANNEL_ENTRY("Channel::get3DConeSettings");
    if (insideAngle != nullptr)
        *insideAngle = channel.m_ConeInside;
    if (outsideAngle != nullptr)
        *outsideAngle = channel.m_ConeOutside;
    if (outsideVolume != nullptr)
        *outsideVolume = channel.m_ConeOutsideVolume;
    return kOK;
}

Result Channel::set3DConeOrientation(Vector* orientation)
{
    SOUNDKIT_CHANNEL_ENTRY("Channel::set3DConeOrientation");
    if (orientation == nullptr)
        return kErrInvalidParam;
    if (!IsFiniteChannelValue(orientation->x) || !IsFiniteChannelValue(orientation->y) || !IsFiniteChannelValue(orientation->z))
        return kErrInvalidVector;
    channel.m_ConeOrientation = *orientation;
    return kOK;
}

Result Channel::get3DConeOrientation(Vector* orientation)
{
    SOUNDKIT_CHANNEL_ENTRY("Channel::get3DConeOrientation");
    if (orientation == nullptr)
        return kErrInvalidParam;
    *orientation = channel.m_ConeOrientation;
    return kOK;
}

Result Channel::set3DDopplerLevel(float level)
{
    SOUNDKIT_CHANNEL_ENTRY("Channel::set3DDopplerLevel");
    if (!IsFiniteChannelValue(level))
        return kErrInvalidFloat;
    if (level < 0.0f || level > 5.0f)
        return kErrInvalidParam;
    channel.m_DopplerLevel = level;
    return kOK;
}

Result Channel::get3DDopplerLevel(float* level)
{
    SOUNDKIT_CHANNEL_ENTRY("Channel::get3DDopplerLevel");
    if (level == nullptr)
        return kErrInvalidParam;
    *level = channel.m_DopplerLevel;
    return kOK;
}

Result Channel::set3DPanLevel(float level)
{
    SOUNDKIT_CHANNEL_ENTRY("Channel::set3DPanLevel");
    if (!IsFiniteChannelValue(level))
        return kErrInvalidFloat;
    if (level < 0.0f || level > 1.0f)
        return kErrInvalidParam;
    channel.m_PanLevel = level;
    return kOK;
}

Result Channel::get3DPanLevel(float* level)
{
    SOUNDKIT_CHANNEL_ENTRY("Channel::get3DPanLevel");
    if (level == nullptr)
        return kErrInvalidParam;
    *level = channel.m_PanLevel;
    return kOK;
}

Result Channel::set3DSpread(float angle)
{
    SOUNDKIT_CHANNEL_ENTRY("Channel::set3DSpread");
    if (!IsFiniteChannelValue(angle))
        return kErrInvalidFloat;
    if (angle < 0.0f || angle > 360.0f)
        return kErrInvalidParam;
    channel.m_Spread = angle;
    return kOK;
}

Result Channel::get3DSpread(float* angle)
{
    SOUNDKIT_CHANNEL_ENTRY("Channel::get3DSpread");
    if (angle == nullptr)
        return kErrInvalidParam;
    *angle = channel.m_Spread;
    return kOK;
}

Result Channel::setDelay(int32_t type, unsigned int high, unsigned int low)
{
    SOUNDKIT_CHANNEL_ENTRY("Channel::setDelay");
    const uint64_t clock = JoinClock(high, low);
    switch (type)
    {
    case kDelayDSPClockStart:
        channel.m_StartClock = clock;
        return kOK;
    case kDelayDSPClockEnd:
        channel.m_EndClock = clock;
        return kOK;
    case kDelayDSPClockPause:
        channel.m_PauseClock = clock;
        return kOK;
    default:
        return kErrInvalidParam;
    }
}

Result Channel::getDelay(int32_t type, unsigned int* high, unsigned int* low)
{
    SOUNDKIT_CHANNEL_ENTRY("Channel::getDelay");
    uint64_t clock = 0;
    switch (type)
    {
    case kDelayDSPClockStart:
        clock = channel.m_StartClock;
        break;
    case kDelayDSPClockEnd:
        clock = channel.m_EndClock;
        break;
    case kDelayDSPClockPause:
        clock = channel.m_PauseClock;
        break;
    default:
        return kErrInvalidParam;
    }
    if (high != nullptr)
        *high = static_cast<unsigned int>(clock >> 32);
    if (low != nullptr)
        *low = static_cast<unsigned int>(clock);
    return kOK;
}

Result Channel::setMode(uint32_t mode)
{
    SOUNDKIT_CHANNEL_ENTRY("Channel::setMode");
    const uint32_t loopBits = kModeLoopOff | kModeLoopNormal;
    const uint32_t spaceBits = kMode2D | kMode3D;
    if ((mode & loopBits) != 0)
    {
        channel.m_Mode = (channel.m_Mode & ~loopBits) | (mode & loopBits);
        // The frame read ahead followed the old loop.
        DropCarriedFrame(channel);
    }
    if ((mode & spaceBits) != 0)
        channel.m_Mode = (channel.m_Mode & ~spaceBits) | (mode & spaceBits);
    if (channel.m_Sound != nullptr && channel.m_Sound->m_Stream != nullptr)
    {
        StreamState& stream = *channel.m_Sound->m_Stream;
        Mutex::AutoLock lock(stream.mutex);
        stream.loop = IsLooping(channel);
    }
    return kOK;
}

Result Channel::isPlaying(bool* playing)
{
    SOUNDKIT_CHANNEL_ENTRY("Channel::isPlaying");
    if (playing == nullptr)
        return kErrInvalidParam;
    *playing = !channel.m_Ended;
    return kOK;
}

Result Channel::isVirtual(bool* isVirtual)
{
    SOUNDKIT_CHANNEL_ENTRY("Channel::isVirtual");
    if (isVirtual == nullptr)
        return kErrInvalidParam;
    *isVirtual = channel.m_Virtual;
    return kOK;
}

Result Channel::getCurrentSound(Sound** sound)
{
    SOUNDKIT_CHANNEL_ENTRY("Channel::getCurrentSound");
    if (sound == nullptr)
        return kErrInvalidParam;
    *sound = channel.m_Sound;
    return kOK;
}

// The user data stays reachable on a channel whose voice was taken, so that its end callback can
// find what the channel belonged to.
Result Channel::setUserData(void* userData)
{
    SOUNDKIT_FAILURE_POINT("Channel::setUserData");
    ChannelImpl& channel = *Impl(this);
    Mutex::AutoLock lock(channel.m_System->m_Mutex);
    channel.m_UserData = userData;
    return kOK;
}

Result Channel::getUserData(void** userData)
{
    SOUNDKIT_FAILURE_POINT("Channel::getUserData");
    ChannelImpl& channel = *Impl(this);
    Mutex::AutoLock lock(channel.m_System->m_Mutex);
    if (userData == nullptr)
        return kErrInvalidParam;
    *userData = channel.m_UserData;
    return kOK;
}
} // namespace SoundKit
