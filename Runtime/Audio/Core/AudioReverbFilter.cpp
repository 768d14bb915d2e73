#include "Runtime/Audio/Core/AudioReverbFilter.h"

#include "Platform/SoundKit/SoundKit.h"
#include "Runtime/Audio/Core/AudioReverbPresets.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"

constinit ClassRecord g_AudioReverbFilterClassRecord = {nullptr, nullptr, "[UNREGISTERED]", "", -1, -1,
                                                        kClassRecordUnnumbered, 0, false, false, false, false, false};

namespace audio_reverb_filter
{
constexpr int32_t kNotSent = -1;
constexpr bool kUnlimited = false;

struct PropertyRow
{
    const char* name;
    float AudioReverbFilter::*field;
    float defaultValue;
    bool limited;
    float lower;
    float upper;
    int32_t parameter;
};
} // namespace audio_reverb_filter

// Names, defaults, limits and unit parameters of the fields: one row per property, the class's friend.
struct AudioReverbFilterTable
{
    typedef audio_reverb_filter::PropertyRow Row;
    static const Row* Rows()
    {
        using namespace audio_reverb_filter;
        typedef AudioReverbFilter F;
        // In memory order (the Property enumeration's).
        static constexpr Row kRows[F::kPropertyCount] = {
            {"m_DryLevel", &F::m_DryLevel, 0.0f, true, -10000.0f, 0.0f, SoundKit::kReverbDryLevel},
            {"m_Room", &F::m_Room, 0.0f, true, -10000.0f, 0.0f, SoundKit::kReverbRoom},
            {"m_RoomHF", &F::m_RoomHF, 0.0f, true, -10000.0f, 0.0f, SoundKit::kReverbRoomHF},
            {"m_RoomRolloff", &F::m_RoomRolloff, 10.0f, true, 0.0f, 10.0f, kNotSent},
            {"m_DecayTime", &F::m_DecayTime, 1.0f, true, 0.1f, 20.0f, SoundKit::kReverbDecayTime},
            {"m_DecayHFRatio", &F::m_DecayHFRatio, 0.5f, true, 0.1f, 2.0f, SoundKit::kReverbDecayHFRatio},
            {"m_ReflectionsLevel", &F::m_ReflectionsLevel, -10000.0f, true, -10000.0f, 1000.0f,
             SoundKit::kReverbReflectionsLevel},
            {"m_ReflectionsDelay", &F::m_ReflectionsDelay, 0.0f, kUnlimited, 0.0f, 0.0f,
             SoundKit::kReverbReflectionsDelay},
            {"m_ReverbLevel", &F::m_ReverbLevel, 0.0f, true, -10000.0f, 2000.0f, SoundKit::kReverbReverbLevel},
            {"m_ReverbDelay", &F::m_ReverbDelay, 0.04f, true, 0.0f, 0.1f, SoundKit::kReverbReverbDelay},
            {"m_Diffusion", &F::m_Diffusion, 100.0f, true, 0.0f, 100.0f, SoundKit::kReverbDiffusion},
            {"m_Density", &F::m_Density, 100.0f, true, 0.0f, 100.0f, SoundKit::kReverbDensity},
            {"m_HFReference", &F::m_HFReference, 5000.0f, true, 20.0f, 20000.0f, SoundKit::kReverbHFReference},
            {"m_RoomLF", &F::m_RoomLF, 0.0f, true, -10000.0f, 0.0f, SoundKit::kReverbRoomLF},
            {"m_LFReference", &F::m_LFReference, 250.0f, true, 20.0f, 10000.0f, SoundKit::kReverbLFReference},
        };
        return kRows;
    }
};

namespace audio_reverb_filter
{
// The stored order: the reflections delay comes after the LF reference.
constexpr AudioReverbFilter::Property kStoredOrder[AudioReverbFilter::kPropertyCount] = {
    AudioReverbFilter::kDryLevel,         AudioReverbFilter::kRoom,         AudioReverbFilter::kRoomHF,
    AudioReverbFilter::kRoomRolloff,      AudioReverbFilter::kDecayTime,    AudioReverbFilter::kDecayHFRatio,
    AudioReverbFilter::kReflectionsLevel, AudioReverbFilter::kReverbLevel,  AudioReverbFilter::kReverbDelay,
    AudioReverbFilter::kDiffusion,        AudioReverbFilter::kDensity,      AudioReverbFilter::kHFReference,
    AudioReverbFilter::kRoomLF,           AudioReverbFilter::kLFReference,  AudioReverbFilter::kReflectionsDelay,
};

// Ordered comparisons: a NaN passes unchanged.
void Limit(float& value, float lower, float upper)
{
    if (value < lower)
        value = lower;
    else if (value > upper)
        value = upper;
}
} // namespace audio_reverb_filter

AudioReverbFilter::AudioReverbFilter(MemoryLabel label, ObjectCreationMode mode)
    : AudioFilter(label, mode, SoundKit::kDSPTypeSFXReverb)
{
    ResetToDefaults();
}

const ClassRecord* AudioReverbFilter::GetClassRecord() const
{
    return &g_AudioReverbFilterClassRecord;
}

template<class TransferFunction>
void AudioReverbFilter::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    const AudioReverbFilterTable::Row* rows = AudioReverbFilterTable::Rows();
    for (Property property : audio_reverb_filter::kStoredOrder)
        transfer.Transfer(this->*rows[property].field, rows[property].name);
    transfer.Transfer(m_ReverbPreset, "m_ReverbPreset");
}

IMPLEMENT_OBJECT_SERIALIZE(AudioReverbFilter);

void AudioReverbFilter::CheckConsistency()
{
    AudioFilter::CheckConsistency();
    const AudioReverbFilterTable::Row* rows = AudioReverbFilterTable::Rows();
    for (int i = 0; i < kPropertyCount; ++i)
    {
        if (rows[i].limited)
            audio_reverb_filter::Limit(this->*rows[i].field, rows[i].lower, rows[i].upper);
    }
}

void AudioReverbFilter::ResetToDefaults()
{
    const AudioReverbFilterTable::Row* rows = AudioReverbFilterTable::Rows();
    for (int i = 0; i < kPropertyCount; ++i)
        this->*rows[i].field = rows[i].defaultValue;
    m_ReverbPreset = kReverbPresetUser;
}

void AudioReverbFilter::CopyPresetIntoFields()
{
    const SoundKit::ReverbProperties* preset = FindReverbPreset(m_ReverbPreset);
    if (preset == nullptr)
        return;
    m_Room = static_cast<float>(preset->Room);
    m_RoomHF = static_cast<float>(preset->RoomHF);
    m_RoomLF = static_cast<float>(preset->RoomLF);
    m_DecayTime = preset->DecayTime;
    m_DecayHFRatio = preset->DecayHFRatio;
    m_ReflectionsLevel = static_cast<float>(preset->Reflections);
    m_ReverbLevel = static_cast<float>(preset->Reverb);
    m_ReverbDelay = preset->ReverbDelay;
    m_HFReference = preset->HFReference;
    m_LFReference = preset->LFReference;
    m_Diffusion = preset->Diffusion;
    m_Density = preset->Density;
}

void AudioReverbFilter::ApplyFilterParameters()
{
    CopyPresetIntoFields();
    if (m_DSP == nullptr)
        return;
    // The unit's parameter order, 0 to 13, differs from memory order.
    const AudioReverbFilterTable::Row* rows = AudioReverbFilterTable::Rows();
    for (int32_t parameter = 0; parameter <= SoundKit::kReverbLFReference; ++parameter)
    {
        for (int i = 0; i < kPropertyCount; ++i)
        {
            if (rows[i].parameter == parameter)
                m_DSP->setParameter(parameter, this->*rows[i].field);
        }
    }
}

float AudioReverbFilter::Get(Property property) const
{
    if (property < 0 || property >= kPropertyCount)
        return 0.0f;
    return this->*AudioReverbFilterTable::Rows()[property].field;
}

void AudioReverbFilter::Set(Property property, float value)
{
    if (property < 0 || property >= kPropertyCount)
        return;
    this->*AudioReverbFilterTable::Rows()[property].field = value;
    ApplyFilterParameters();
}

void AudioReverbFilter::SetReverbPreset(int32_t preset)
{
    m_ReverbPreset = preset;
    CopyPresetIntoFields();
    ApplyFilterParameters();
}
