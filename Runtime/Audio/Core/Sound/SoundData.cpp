// Sample data access: frames of interleaved floats copied into and out of a sound held in memory,
// converted to and from its PCM format on the fly.
#include "Runtime/Audio/Core/Sound/SoundHandle.h"

#include "Platform/SoundKit/SoundKit.h"
#include "Runtime/Audio/Core/SampleClip.h"
#include "Runtime/Audio/Core/Sound/SoundManager.h"
#include "Runtime/Audio/Core/Sound/SoundMessages.h"
#include "Runtime/Utilities/StringUtilities.h"

#include <cstdint>
#include <cstring>
#include <xmmintrin.h>

using SoundMessages::kManagerSource;

namespace sound_data
{
using Instance = SoundHandle::Instance;

bool IsAccessibleFormat(int32_t format)
{
    return format == SoundKit::kFormatPCM8 || format == SoundKit::kFormatPCM16 || format == SoundKit::kFormatPCM24 ||
           format == SoundKit::kFormatPCMFloat;
}

int32_t ClipContext(const Instance& instance)
{
    return instance.m_SampleClip != nullptr ? instance.m_SampleClip->GetInstanceID() : 0;
}

const char* ClipName(const Instance& instance)
{
    return instance.m_SampleClip != nullptr ? instance.m_SampleClip->GetName() : "";
}

// Scripts' full scale is [-1, 1): 1.0 and above saturate to the largest sample instead of wrapping
// to the most negative one (which would invert a full-scale wave); -1.0 and below give the most
// negative. NaN stores 0. The bounds are the processor's own minimum and maximum, which let a NaN
// through as their second operand, and its truncation, which answers INT_MIN for NaN: the loops
// stay free of branches, so the conversion costs no more than a bare clamp. The bounds are exact
// in single precision.
int32_t SaturatedSample(float value, float scale, int32_t largest)
{
    const float highest = static_cast<float>(largest);
    __m128 scaled = _mm_mul_ss(_mm_set_ss(value), _mm_set_ss(scale));
    scaled = _mm_min_ss(_mm_set_ss(highest), scaled);
    scaled = _mm_max_ss(_mm_set_ss(-highest - 1.0f), scaled);
    const int32_t converted = _mm_cvtt_ss2si(scaled);
    return converted == INT32_MIN ? 0 : converted;
}

void WriteSamples(int32_t format, const float* source, uint8_t* destination, unsigned int count)
{
    switch (format)
    {
    case SoundKit::kFormatPCM8:
        // The kit keeps 8-bit samples unsigned, as WAV files store them: 128 is silence.
        for (unsigned int i = 0; i < count; ++i)
            destination[i] = static_cast<uint8_t>(SaturatedSample(source[i], 128.0f, 127) + 128);
        break;
    case SoundKit::kFormatPCM16:
        for (unsigned int i = 0; i < count; ++i)
        {
            const int16_t sample = static_cast<int16_t>(SaturatedSample(source[i], 32768.0f, 32767));
            memcpy(destination + i * 2, &sample, 2);
        }
        break;
    case SoundKit::kFormatPCM24:
        for (unsigned int i = 0; i < count; ++i)
        {
            const uint32_t sample = static_cast<uint32_t>(SaturatedSample(source[i], 8388608.0f, 8388607));
            destination[i * 3] = static_cast<uint8_t>(sample);
            destination[i * 3 + 1] = static_cast<uint8_t>(sample >> 8);
            destination[i * 3 + 2] = static_cast<uint8_t>(sample >> 16);
        }
        break;
    default:
        memcpy(destination, source, static_cast<size_t>(count) * sizeof(float));
        break;
    }
}

void ReadSamples(int32_t format, const uint8_t* source, float* destination, unsigned int count)
{
    switch (format)
    {
    case SoundKit::kFormatPCM8:
        for (unsigned int i = 0; i < count; ++i)
            destination[i] = static_cast<float>(static_cast<int32_t>(source[i]) - 128) * 0.0078125f;
        break;
    case SoundKit::kFormatPCM16:
        for (unsigned int i = 0; i < count; ++i)
        {
            int16_t sample;
            memcpy(&sample, source + i * 2, 2);
            destination[i] = static_cast<float>(sample) * 0.000030517578125f;
        }
        break;
    case SoundKit::kFormatPCM24:
        for (unsigned int i = 0; i < count; ++i)
        {
            const uint32_t bits = static_cast<uint32_t>(source[i * 3]) | (static_cast<uint32_t>(source[i * 3 + 1]) << 8) |
                                  (static_cast<uint32_t>(source[i * 3 + 2]) << 16);
            // Sign-extended from 24 bits.
            const int32_t sample = static_cast<int32_t>(bits << 8) >> 8;
            destination[i] = static_cast<float>(sample) * 0.00000011920928955078125f;
        }
        break;
    default:
        memcpy(destination, source, static_cast<size_t>(count) * sizeof(float));
        break;
    }
}

// The sound's layout and length, with each kit refusal logged; the values stay 0 then.
struct SoundLayout
{
    int32_t format = 0;
    int channels = 0;
    int bits = 0;
    unsigned int lengthFrames = 0;
};

SoundLayout ReadFormat(const Instance& instance)
{
    SoundLayout layout;
    SOUND_KIT_CHECK(kManagerSource, instance.m_Sound->getFormat(nullptr, &layout.format, &layout.channels, &layout.bits),
                    "instance->m_Sound->getFormat(NULL, &format, &numChannels, &bitsPerSample)");
    return layout;
}

void ReadLength(const Instance& instance, SoundLayout& layout)
{
    SOUND_KIT_CHECK(kManagerSource, instance.m_Sound->getLength(&layout.lengthFrames, SoundKit::kTimeUnitPCM),
                    "instance->m_Sound->getLength(&clipSampleCount, FMOD_TIMEUNIT_PCM)");
}

struct LockedRegions
{
    void* ptr1 = nullptr;
    void* ptr2 = nullptr;
    unsigned int len1 = 0;
    unsigned int len2 = 0;
};

// The kit's lock of `count` frames from `offset`. Byte positions are computed in 64 bits; a range
// that lies beyond what the kit can address starts past the sound's end, and is refused as the
// kit refuses one (its invalid-parameter result), logged the same way.
bool LockFrames(const Instance& instance, unsigned int offset, unsigned int count, unsigned int frameBytes,
                uint64_t& lengthBytes, LockedRegions& regions)
{
    const uint64_t offsetBytes = static_cast<uint64_t>(offset) * frameBytes;
    lengthBytes = static_cast<uint64_t>(count) * frameBytes;
    SoundKit::Result result = SoundKit::kErrInvalidParam;
    if (offsetBytes <= 0xFFFFFFFFu && lengthBytes <= 0xFFFFFFFFu)
        result = instance.m_Sound->lock(static_cast<unsigned int>(offsetBytes), static_cast<unsigned int>(lengthBytes),
                                        &regions.ptr1, &regions.ptr2, &regions.len1, &regions.len2);
    return SOUND_KIT_CHECK(kManagerSource, result,
                           "result = instance->m_Sound->lock(offsetBytes, lengthBytes, &ptr1, &ptr2, &len1, &len2)") ==
           SoundKit::kOK;
}

void UnlockRegions(const Instance& instance, const LockedRegions& regions)
{
    SOUND_KIT_CHECK(kManagerSource, instance.m_Sound->unlock(regions.ptr1, regions.ptr2, regions.len1, regions.len2),
                    "instance->m_Sound->unlock(ptr1, ptr2, len1, len2)");
}
} // namespace sound_data

using namespace sound_data;

bool SoundHandleAPI::SetData(const float* data, unsigned int count, unsigned int offset)
{
    CheckIsMainThread("bool SoundHandleAPI::SetData(const float*, unsigned int, unsigned int)");
    const Instance& instance = *static_cast<const Instance*>(this);
    if (instance.m_Sound == nullptr)
        return false;
    if ((instance.m_Mode & SoundKit::kModeCreateStream) != 0)
    {
        LogSoundError(SoundMessages::kSetDataOnStream, ClipContext(instance));
        return false;
    }
    if ((instance.m_Flags & kSoundFlagShared) != 0)
    {
        LogSoundError(SoundMessages::kSetDataOnShared, ClipContext(instance));
        return false;
    }
    SoundLayout layout = ReadFormat(instance);
    if (!IsAccessibleFormat(layout.format))
    {
        LogSoundError(SoundMessages::kSetDataOnCompressed, ClipContext(instance));
        return false;
    }
    ReadLength(instance, layout);
    if (count > layout.lengthFrames)
    {
        LogSoundWarning(FormatString(SoundMessages::kDataTooLong, ClipName(instance),
                                     static_cast<int>(count - layout.lengthFrames))
                            .c_str(),
                        0);
        count = layout.lengthFrames;
    }
    const unsigned int valueBytes = static_cast<unsigned int>(layout.bits / 8);
    const unsigned int frameBytes = valueBytes * static_cast<unsigned int>(layout.channels);
    uint64_t lengthBytes = 0;
    LockedRegions regions;
    if (!LockFrames(instance, offset, count, frameBytes, lengthBytes, regions))
        return false;
    if (valueBytes != 0)
    {
        if (regions.ptr2 == nullptr)
        {
            WriteSamples(layout.format, data, static_cast<uint8_t*>(regions.ptr1), count * static_cast<unsigned int>(layout.channels));
        }
        else
        {
            const unsigned int firstValues = regions.len1 / valueBytes;
            WriteSamples(layout.format, data, static_cast<uint8_t*>(regions.ptr1), firstValues);
            WriteSamples(layout.format, data + firstValues, static_cast<uint8_t*>(regions.ptr2), regions.len2 / valueBytes);
        }
    }
    UnlockRegions(instance, regions);
    return true;
}

bool SoundHandleAPI::GetData(float* data, unsigned int count, unsigned int offset) const
{
    CheckIsMainThread("bool SoundHandleAPI::GetData(float*, unsigned int, unsigned int) const");
    const Instance& instance = *static_cast<const Instance*>(this);
    if (instance.m_Sound == nullptr)
        return false;
    if ((instance.m_Mode & SoundKit::kModeCreateStream) != 0)
    {
        LogSoundError(SoundMessages::kGetDataFromStream, ClipContext(instance));
        return false;
    }
    SoundLayout layout = ReadFormat(instance);
    if (!IsAccessibleFormat(layout.format))
    {
        LogSoundError(SoundMessages::kGetDataOnCompressed, ClipContext(instance));
        return false;
    }
    ReadLength(instance, layout);
    if (count > layout.lengthFrames)
    {
        LogSoundWarning(
            FormatString(SoundMessages::kDataLonger, ClipName(instance), static_cast<int>(layout.lengthFrames)).c_str(), 0);
        count = layout.lengthFrames;
    }
    const unsigned int valueBytes = static_cast<unsigned int>(layout.bits / 8);
    const unsigned int frameBytes = valueBytes * static_cast<unsigned int>(layout.channels);
    uint64_t lengthBytes = 0;
    LockedRegions regions;
    if (!LockFrames(instance, offset, count, frameBytes, lengthBytes, regions))
        return false;
    if (valueBytes != 0)
    {
        if (regions.ptr2 == nullptr)
        {
            ReadSamples(layout.format, static_cast<const uint8_t*>(regions.ptr1), data, regions.len1 / valueBytes);
        }
        else if (static_cast<uint64_t>(regions.len1) + regions.len2 > lengthBytes)
        {
            LogSoundWarning(FormatString(SoundMessages::kArrayTooSmall,
                                         static_cast<int>(static_cast<uint64_t>(regions.len1) + regions.len2 - lengthBytes))
                                .c_str(),
                            0);
        }
        else
        {
            const unsigned int firstValues = regions.len1 / valueBytes;
            ReadSamples(layout.format, static_cast<const uint8_t*>(regions.ptr1), data, firstValues);
            ReadSamples(layout.format, static_cast<const uint8_t*>(regions.ptr2), data + firstValues, regions.len2 / valueBytes);
        }
    }
    UnlockRegions(instance, regions);
    return true;
}

bool SoundHandle::SetData(const float* data, unsigned int count, unsigned int offset)
{
    Instance* instance = GetInstance();
    if (instance == nullptr)
    {
        CheckIsMainThread("bool SoundHandleAPI::SetData(const float*, unsigned int, unsigned int)");
        return false;
    }
    return instance->SetData(data, count, offset);
}

bool SoundHandle::GetData(float* data, unsigned int count, unsigned int offset) const
{
    const Instance* instance = GetInstance();
    if (instance == nullptr)
    {
        CheckIsMainThread("bool SoundHandleAPI::GetData(float*, unsigned int, unsigned int) const");
        return false;
    }
    return instance->GetData(data, count, offset);
}
