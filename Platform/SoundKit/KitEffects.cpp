// The built-in units: mixer, low-pass, high-pass, echo, distortion, chorus and the SFX reverb, with
// their parameter tables. Each processes interleaved frames of one channel count; their delay lines
// are made on the first block at a rate and channel count, on the mixer's thread.

#include "Platform/SoundKit/KitInternal.h"

#include <cmath>

namespace SoundKit
{
namespace Internal
{
namespace
{
constexpr float kPi = 3.14159265358979f;

float Millibels(float level)
{
    if (!(level > -10000.0f))
        return 0.0f;
    return powf(10.0f, level / 2000.0f);
}

// A delay line per channel, sized in frames.
class DelayLines
{
public:
    ~DelayLines() { Free(m_Samples, kMemoryNormal); }
    bool Prepare(unsigned int frames, int channels)
    {
        if (frames == m_Frames && channels == m_Channels && m_Samples != nullptr)
            return true;
        Free(m_Samples, kMemoryNormal);
        m_Samples = static_cast<float*>(Allocate(static_cast<size_t>(frames) * channels * sizeof(float), kMemoryNormal));
        m_Frames = m_Samples != nullptr ? frames : 0;
        m_Channels = channels;
        Clear();
        return m_Samples != nullptr;
    }
    void Clear()
    {
        if (m_Samples != nullptr)
            memset(m_Samples, 0, static_cast<size_t>(m_Frames) * m_Channels * sizeof(float));
        m_Write = 0;
    }
    // The sample written `delay` frames ago (0 < delay <= frames).
    float Tap(int channel, unsigned int delay) const
    {
        const unsigned int index = (m_Write + m_Frames - delay) % m_Frames;
        return m_Samples[static_cast<size_t>(index) * m_Channels + channel];
    }
    float TapFractional(int channel, float delay) const
    {
        const unsigned int whole = static_cast<unsigned int>(delay);
        const float fraction = delay - static_cast<float>(whole);
        const float a = Tap(channel, whole < 1 ? 1 : whole);
        const float b = Tap(channel, whole + 1 < m_Frames ? whole + 1 : m_Frames);
        return a + (b - a) * fraction;
    }
    void Write(int channel, float value) { m_Samples[static_cast<size_t>(m_Write) * m_Channels + channel] = value; }
    void Advance() { m_Write = (m_Write + 1) % m_Frames; }
    unsigned int Frames() const { return m_Frames; }

private:
    float* m_Samples = nullptr;
    unsigned int m_Frames = 0;
    int m_Channels = 0;
    unsigned int m_Write = 0;
};

class MixerEffect : public Effect
{
public:
    MixerEffect() { name = "Mixer"; }
    void Process(const float* in, float* out, unsigned int frames, int channels, int) override
    {
        memcpy(out, in, static_cast<size_t>(frames) * channels * sizeof(float));
    }
    void Reset() override {}
};

const ParameterInfo kFilterParameters[] = {
    {"Cutoff", "Hz", "Frequency at which the filter turns.", 10.0f, 22000.0f, 5000.0f},
    {"Resonance", "", "Sharpness of the turn: 1 is flat, 10 rings.", 1.0f, 10.0f, 1.0f},
};

// A two-pole filter per channel.
class BiquadEffect : public Effect
{
public:
    explicit BiquadEffect(bool highpass) : m_Highpass(highpass)
    {
        name = highpass ? "Highpass" : "Lowpass";
        parameters = kFilterParameters;
        parameterCount = 2;
    }
    void Process(const float* in, float* out, unsigned int frames, int channels, int rate) override
    {
        if (rate != m_Rate || m_Dirty)
            Design(rate);
        for (unsigned int frame = 0; frame < frames; ++frame)
        {
            for (int channel = 0; channel < channels; ++channel)
            {
                State& state = m_State[channel];
                const float x = in[frame * channels + channel];
                const float y = m_B0 * x + m_B1 * state.x1 + m_B2 * state.x2 - m_A1 * state.y1 - m_A2 * state.y2;
                state.x2 = state.x1;
                state.x1 = x;
                state.y2 = state.y1;
                state.y1 = y;
                out[frame * channels + channel] = y;
            }
        }
    }
    void Reset() override { memset(m_State, 0, sizeof(m_State)); }
    void Configure() override { m_Dirty = true; }

private:
    struct State
    {
        float x1, x2, y1, y2;
    };
    void Design(int rate)
    {
        m_Rate = rate;
        m_Dirty = false;
        float cutoff = values[0];
        const float nyquist = 0.5f * static_cast<float>(rate);
        if (cutoff > nyquist * 0.99f)
            cutoff = nyquist * 0.99f;
        const float q = values[1] * 0.70710678f;
        const float w0 = 2.0f * kPi * cutoff / static_cast<float>(rate);
        const float alpha = sinf(w0) / (2.0f * q);
        const float cosine = cosf(w0);
        const float a0 = 1.0f + alpha;
        if (m_Highpass)
        {
            m_B0 = (1.0f + cosine) * 0.5f / a0;
            m_B1 = -(1.0f + cosine) / a0;
        }
        else
        {
            m_B0 = (1.0f - cosine) * 0.5f / a0;
            m_B1 = (1.0f - cosine) / a0;
        }
        m_B2 = m_B0;
        m_A1 = -2.0f * cosine / a0;
        m_A2 = (1.0f - alpha) / a0;
    }
    bool m_Highpass;
    bool m_Dirty = true;
    int m_Rate = 0;
    float m_B0 = 1, m_B1 = 0, m_B2 = 0, m_A1 = 0, m_A2 = 0;
    State m_State[8] = {};
};

const ParameterInfo kEchoParameters[] = {
    {"Delay", "ms", "Time between the signal and its echo.", 10.0f, 5000.0f, 500.0f},
    {"Decay", "", "Part of each echo that comes back in the next.", 0.0f, 1.0f, 0.5f},
    {"Channels", "", "Most channels echoed; 0 echoes all.", 0.0f, 16.0f, 0.0f},
    {"Dry mix", "", "Level of the signal itself.", 0.0f, 1.0f, 1.0f},
    {"Wet mix", "", "Level of the echoes.", 0.0f, 1.0f, 1.0f},
};

class EchoEffect : public Effect
{
public:
    EchoEffect()
    {
        name = "Echo";
        parameters = kEchoParameters;
        parameterCount = 5;
    }
    void Process(const float* in, float* out, unsigned int frames, int channels, int rate) override
    {
        if (rate != m_Rate || channels != m_Channels)
        {
            m_Rate = rate;
            m_Channels = channels;
            m_Lines.Prepare(static_cast<unsigned int>(rate) * 5 + 1, channels);
        }
        unsigned int delay = static_cast<unsigned int>(values[0] * 0.001f * static_cast<float>(rate));
        if (delay < 1)
            delay = 1;
        if (delay >= m_Lines.Frames())
            delay = m_Lines.Frames() - 1;
        const int echoed = values[2] >= 1.0f ? static_cast<int>(values[2]) : channels;
        for (unsigned int frame = 0; frame < frames; ++frame)
        {
            for (int channel = 0; channel < channels; ++channel)
            {
                const float x = in[frame * channels + channel];
                if (channel >= echoed)
                {
                    out[frame * channels + channel] = x;
                    m_Lines.Write(channel, 0.0f);
                    continue;
                }
                const float echo = m_Lines.Tap(channel, delay);
                m_Lines.Write(channel, x + echo * values[1]);
                out[frame * channels + channel] = x * values[3] + echo * values[4];
            }
            m_Lines.Advance();
        }
    }
    void Reset() override { m_Lines.Clear(); }

private:
    DelayLines m_Lines;
    int m_Rate = 0;
    int m_Channels = 0;
};

const ParameterInfo kDistortionParameters[] = {
    {"Level", "", "How hard the signal is driven into its soft limit.", 0.0f, 1.0f, 0.5f},
};

class DistortionEffect : public Effect
{
public:
    DistortionEffect()
    {
        name = "Distortion";
        parameters = kDistortionParameters;
        parameterCount = 1;
    }
    void Process(const float* in, float* out, unsigned int frames, int channels, int) override
    {
        const float level = values[0] < 0.999f ? values[0] : 0.999f;
        const float drive = 2.0f * level / (1.0f - level);
        const size_t count = static_cast<size_t>(frames) * channels;
        for (size_t i = 0; i < count; ++i)
            out[i] = in[i] * (1.0f + drive) / (1.0f + drive * fabsf(in[i]));
    }
    void Reset() override {}
};

const ParameterInfo kChorusParameters[] = {
    {"Dry mix", "", "Level of the signal itself.", 0.0f, 1.0f, 0.5f},
    {"Wet mix 1", "", "Level of the first voice.", 0.0f, 1.0f, 0.5f},
    {"Wet mix 2", "", "Level of the second voice, a quarter turn later.", 0.0f, 1.0f, 0.5f},
    {"Wet mix 3", "", "Level of the third voice, half a turn later.", 0.0f, 1.0f, 0.5f},
    {"Delay", "ms", "Mean delay of the voices.", 0.1f, 100.0f, 40.0f},
    {"Rate", "Hz", "Speed of the voices' sweep.", 0.0f, 20.0f, 0.8f},
    {"Depth", "", "Width of the sweep as a part of the delay.", 0.0f, 1.0f, 0.03f},
    {"Feedback", "", "Part of the first voice fed back into the line.", 0.0f, 1.0f, 0.0f},
};

class ChorusEffect : public Effect
{
public:
    ChorusEffect()
    {
        name = "Chorus";
        parameters = kChorusParameters;
        parameterCount = 8;
    }
    void Process(const float* in, float* out, unsigned int frames, int channels, int rate) override
    {
        if (rate != m_Rate || channels != m_Channels)
        {
            m_Rate = rate;
            m_Channels = channels;
            m_Lines.Prepare(static_cast<unsigned int>(0.21f * static_cast<float>(rate)) + 4, channels);
        }
        const float base = values[4] * 0.001f * static_cast<float>(rate);
        const float step = 2.0f * kPi * values[5] / static_cast<float>(rate);
        const float limit = static_cast<float>(m_Lines.Frames() - 2);
        for (unsigned int frame = 0; frame < frames; ++frame)
        {
            float delays[3];
            for (int voice = 0; voice < 3; ++voice)
            {
                float delay = base * (1.0f + values[6] * sinf(m_Phase + static_cast<float>(voice) * 0.5f * kPi));
                delay = delay < 1.0f ? 1.0f : (delay > limit ? limit : delay);
                delays[voice] = delay;
            }
            for (int channel = 0; channel < channels; ++channel)
            {
                const float x = in[frame * channels + channel];
                const float first = m_Lines.TapFractional(channel, delays[0]);
                const float wet = first * values[1] + m_Lines.TapFractional(channel, delays[1]) * values[2] +
                                  m_Lines.TapFractional(channel, delays[2]) * values[3];
                m_Lines.Write(channel, x + first * values[7]);
                out[frame * channels + channel] = x * values[0] + wet;
            }
            m_Lines.Advance();
            m_Phase += step;
            if (m_Phase > 2.0f * kPi)
                m_Phase -= 2.0f * kPi;
        }
    }
    void Reset() override
    {
        m_Lines.Clear();
        m_Phase = 0.0f;
    }

private:
    DelayLines m_Lines;
    int m_Rate = 0;
    int m_Channels = 0;
    float m_Phase = 0.0f;
};

const ParameterInfo kReverbParameters[] = {
    {"Dry level", "mB", "Level of the signal itself.", -10000.0f, 0.0f, 0.0f},
    {"Room", "mB", "Level of the room effect.", -10000.0f, 0.0f, -10000.0f},
    {"Room HF", "mB", "Level of the room effect at high frequencies.", -10000.0f, 0.0f, 0.0f},
    {"Decay time", "s", "Time for the late reverb to fall by 60 dB.", 0.1f, 20.0f, 1.0f},
    {"Decay HF ratio", "", "High-frequency decay time over the decay time.", 0.1f, 2.0f, 0.5f},
    {"Reflections", "mB", "Level of the early reflections.", -10000.0f, 1000.0f, -10000.0f},
    {"Reflect delay", "s", "Time from the signal to the first reflection.", 0.0f, 0.3f, 0.02f},
    {"Reverb", "mB", "Level of the late reverb.", -10000.0f, 2000.0f, 0.0f},
    {"Reverb delay", "s", "Time from the first reflection to the late reverb.", 0.0f, 0.1f, 0.04f},
    {"Diffusion", "%", "Echo density of the late reverb.", 0.0f, 100.0f, 100.0f},
    {"Density", "%", "Modal density of the late reverb.", 0.0f, 100.0f, 100.0f},
    {"HF reference", "Hz", "Reference frequency of Room HF.", 20.0f, 20000.0f, 5000.0f},
    {"Room LF", "mB", "Level of the room effect at low frequencies.", -10000.0f, 0.0f, 0.0f},
    {"LF reference", "Hz", "Reference frequency of Room LF.", 20.0f, 1000.0f, 250.0f},
};

// A room: early reflections from a tapped line, the late reverb from parallel damped combs into
// serial all-passes, each side with its own lengths; the room's high and low shelves shape what
// enters.
class ReverbEffect : public Effect
{
public:
    ReverbEffect()
    {
        name = "SFX Reverb";
        parameters = kReverbParameters;
        parameterCount = 14;
    }
    ~ReverbEffect() override
    {
        for (Comb& comb : m_Combs)
            Free(comb.samples, kMemoryNormal);
        for (AllPass& pass : m_AllPasses)
            Free(pass.samples, kMemoryNormal);
    }
    void Process(const float* in, float* out, unsigned int frames, int channels, int rate) override
    {
        // A new density changes the lengths of the late reverb.
        if (rate != m_Rate || channels != m_Channels || values[kReverbDensity] != m_PreparedDensity)
            Prepare(rate, channels);
        const float dry = Millibels(values[kReverbDryLevel]);
        const float room = Millibels(values[kReverbRoom]);
        const size_t count = static_cast<size_t>(frames) * channels;
        if (room == 0.0f || m_Lines.Frames() == 0)
        {
            // No room: only the dry signal, exactly.
            for (size_t i = 0; i < count; ++i)
                out[i] = in[i] * dry;
            return;
        }
        const float highGain = Millibels(values[kReverbRoomHF]);
        const float lowGain = Millibels(values[kReverbRoomLF]);
        const float highCoefficient = expf(-2.0f * kPi * values[kReverbHFReference] / static_cast<float>(rate));
        const float lowCoefficient = expf(-2.0f * kPi * values[kReverbLFReference] / static_cast<float>(rate));
        const float reflections = Millibels(values[kReverbReflectionsLevel]);
        const float late = Millibels(values[kReverbReverbLevel]);
        const unsigned int reflectDelay = Clamp(values[kReverbReflectionsDelay], 0.3f, rate);
        const unsigned int lateDelay =
            Clamp(values[kReverbReflectionsDelay] + values[kReverbReverbDelay], 0.4f, rate);
        const float diffusion = 0.2f + 0.5f * values[kReverbDiffusion] * 0.01f;
        const float decay = values[kReverbDecayTime];
        const float damping = 1.0f - Clamp01(values[kReverbDecayHFRatio] * 0.5f);
        float feedbacks[2 * kCombCount];
        for (int i = 0; i < 2 * kCombCount; ++i)
            feedbacks[i] = powf(10.0f, -3.0f * static_cast<float>(m_Combs[i].length) / (decay * static_cast<float>(rate)));
        for (unsigned int frame = 0; frame < frames; ++frame)
        {
            for (int channel = 0; channel < channels; ++channel)
            {
                const float x = in[frame * channels + channel];
                Shelf& shelf = m_Shelves[channel];
                shelf.low = lowCoefficient * shelf.low + (1.0f - lowCoefficient) * x;
                shelf.high = highCoefficient * shelf.high + (1.0f - highCoefficient) * x;
                const float shaped = shelf.low * lowGain + (shelf.high - shelf.low) + (x - shelf.high) * highGain;
                m_Lines.Write(channel, shaped);
            }
            m_Lines.Advance();
            // The late reverb runs once per side: the first channel feeds the left one, the second
            // (or the first again in mono) the right one.
            float lateSides[2];
            for (int side = 0; side < 2; ++side)
            {
                const int source = side < channels ? side : 0;
                const float input = m_Lines.Tap(source, lateDelay + 1) * 0.125f;
                float sum = 0.0f;
                for (int i = 0; i < kCombCount; ++i)
                {
                    Comb& comb = m_Combs[side * kCombCount + i];
                    float& cell = comb.samples[comb.position];
                    const float delayed = cell;
                    comb.filter = delayed * (1.0f - damping) + comb.filter * damping;
                    cell = input + comb.filter * feedbacks[side * kCombCount + i];
                    comb.position = (comb.position + 1) % comb.length;
                    sum += delayed;
                }
                for (int i = 0; i < kAllPassCount; ++i)
                {
                    AllPass& pass = m_AllPasses[side * kAllPassCount + i];
                    float& cell = pass.samples[pass.position];
                    const float delayed = cell;
                    const float output = -sum * diffusion + delayed;
                    cell = sum + delayed * diffusion;
                    pass.position = (pass.position + 1) % pass.length;
                    sum = output;
                }
                lateSides[side] = sum;
            }
            for (int channel = 0; channel < channels; ++channel)
            {
                const float early = (m_Lines.Tap(channel, reflectDelay + 1) + m_Lines.Tap(channel, reflectDelay * 2 + 3) * 0.7f +
                                     m_Lines.Tap(channel, reflectDelay * 3 + 7) * 0.5f) *
                                    0.45f;
                const float sideLate = channels == 1 ? 0.5f * (lateSides[0] + lateSides[1]) : lateSides[channel & 1];
                out[frame * channels + channel] =
                    in[frame * channels + channel] * dry + room * (early * reflections + sideLate * late);
            }
        }
    }
    void Reset() override
    {
        m_Lines.Clear();
        for (Comb& comb : m_Combs)
        {
            if (comb.samples != nullptr)
                memset(comb.samples, 0, comb.length * sizeof(float));
            comb.filter = 0.0f;
        }
        for (AllPass& pass : m_AllPasses)
        {
            if (pass.samples != nullptr)
                memset(pass.samples, 0, pass.length * sizeof(float));
        }
        memset(m_Shelves, 0, sizeof(m_Shelves));
    }

private:
    enum
    {
        kCombCount = 8,
        kAllPassCount = 4,
    };
    struct Comb
    {
        float* samples = nullptr;
        unsigned int length = 0;
        unsigned int position = 0;
        float filter = 0.0f;
    };
    struct AllPass
    {
        float* samples = nullptr;
        unsigned int length = 0;
        unsigned int position = 0;
    };
    struct Shelf
    {
        float low, high;
    };
    static float Clamp01(float value) { return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value); }
    static unsigned int Clamp(float seconds, float most, int rate)
    {
        if (!(seconds > 0.0f))
            seconds = 0.0f;
        if (seconds > most)
            seconds = most;
        return static_cast<unsigned int>(seconds * static_cast<float>(rate));
    }
    void Prepare(int rate, int channels)
    {
        m_Rate = rate;
        m_Channels = channels;
        m_PreparedDensity = values[kReverbDensity];
        m_Lines.Prepare(static_cast<unsigned int>(rate) + 16, channels);
        // Lengths of the late reverb at 44.1 kHz, scaled to the rate; the right side is a little longer.
        static const unsigned int kCombLengths[kCombCount] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
        static const unsigned int kAllPassLengths[kAllPassCount] = {556, 441, 341, 225};
        const float scale = static_cast<float>(rate) / 44100.0f * (0.6f + 0.4f * values[kReverbDensity] * 0.01f);
        for (int side = 0; side < 2; ++side)
        {
            for (int i = 0; i < kCombCount; ++i)
                Resize(m_Combs[side * kCombCount + i], kCombLengths[i], side, scale);
            for (int i = 0; i < kAllPassCount; ++i)
            {
                AllPass& pass = m_AllPasses[side * kAllPassCount + i];
                Free(pass.samples, kMemoryNormal);
                pass.length = static_cast<unsigned int>(static_cast<float>(kAllPassLengths[i] + side * 23) * scale) + 1;
                pass.samples = static_cast<float*>(Allocate(pass.length * sizeof(float), kMemoryNormal));
                if (pass.samples == nullptr)
                    OutOfMemory(pass.length * sizeof(float));
                pass.position = 0;
            }
        }
        Reset();
    }
    void Resize(Comb& comb, unsigned int length, int side, float scale)
    {
        Free(comb.samples, kMemoryNormal);
        comb.length = static_cast<unsigned int>(static_cast<float>(length + side * 23) * scale) + 1;
        comb.samples = static_cast<float*>(Allocate(comb.length * sizeof(float), kMemoryNormal));
        if (comb.samples == nullptr)
            OutOfMemory(comb.length * sizeof(float));
        comb.position = 0;
    }
    DelayLines m_Lines;
    Comb m_Combs[2 * kCombCount];
    AllPass m_AllPasses[2 * kAllPassCount];
    Shelf m_Shelves[8] = {};
    int m_Rate = 0;
    int m_Channels = 0;
    float m_PreparedDensity = -1.0f;
};
} // namespace

Effect* CreateEffect(int32_t type)
{
    Effect* effect = nullptr;
    switch (type)
    {
    case kDSPTypeMixer:
        effect = New<MixerEffect>(kMemoryNormal);
        break;
    case kDSPTypeLowpass:
        effect = New<BiquadEffect>(kMemoryNormal, false);
        break;
    case kDSPTypeHighpass:
        effect = New<BiquadEffect>(kMemoryNormal, true);
        break;
    case kDSPTypeEcho:
        effect = New<EchoEffect>(kMemoryNormal);
        break;
    case kDSPTypeDistortion:
        effect = New<DistortionEffect>(kMemoryNormal);
        break;
    case kDSPTypeChorus:
        effect = New<ChorusEffect>(kMemoryNormal);
        break;
    case kDSPTypeSFXReverb:
        effect = New<ReverbEffect>(kMemoryNormal);
        break;
    default:
        return nullptr;
    }
    if (effect == nullptr)
        return nullptr;
    for (int i = 0; i < effect->parameterCount; ++i)
        effect->values[i] = effect->parameters[i].defaultValue;
    effect->Configure();
    return effect;
}

void DestroyEffect(Effect* effect)
{
    Delete(effect, kMemoryNormal);
}

ReverbProperties SilentReverbProperties()
{
    ReverbProperties off = {};
    off.Environment = -1;
    off.EnvDiffusion = 1.0f;
    off.Room = -10000;
    off.RoomHF = -10000;
    off.DecayTime = 1.0f;
    off.DecayHFRatio = 1.0f;
    off.DecayLFRatio = 1.0f;
    off.Reflections = -10000;
    off.ReflectionsDelay = 0.007f;
    off.Reverb = -10000;
    off.ReverbDelay = 0.011f;
    off.HFReference = 5000.0f;
    off.LFReference = 250.0f;
    return off;
}

void ApplyReverbProperties(UnitImpl& unit, const ReverbProperties& properties)
{
    Effect* effect = unit.m_Effect;
    if (effect == nullptr || unit.m_Type != kDSPTypeSFXReverb)
        return;
    const auto clamp = [effect](int index, float value) {
        const ParameterInfo& info = effect->parameters[index];
        if (!(value >= info.min))
            value = info.min;
        if (value > info.max)
            value = info.max;
        effect->values[index] = value;
    };
    // The global reverb adds to the mix: it carries no dry signal.
    clamp(kReverbDryLevel, -10000.0f);
    clamp(kReverbRoom, static_cast<float>(properties.Room));
    clamp(kReverbRoomHF, static_cast<float>(properties.RoomHF));
    clamp(kReverbDecayTime, properties.DecayTime);
    clamp(kReverbDecayHFRatio, properties.DecayHFRatio);
    clamp(kReverbReflectionsLevel, static_cast<float>(properties.Reflections));
    clamp(kReverbReflectionsDelay, properties.ReflectionsDelay);
    clamp(kReverbReverbLevel, static_cast<float>(properties.Reverb));
    clamp(kReverbReverbDelay, properties.ReverbDelay);
    clamp(kReverbDiffusion, properties.Diffusion);
    clamp(kReverbDensity, properties.Density);
    clamp(kReverbHFReference, properties.HFReference);
    clamp(kReverbRoomLF, static_cast<float>(properties.RoomLF));
    clamp(kReverbLFReference, properties.LFReference);
    effect->Configure();
}
} // namespace Internal
} // namespace SoundKit
