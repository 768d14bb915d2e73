// The unit graph: units and their connections, the pull that the output runs once per block,
// channel groups (a head over a mixer that sums the group's channels and child groups), and the
// wave data and spectra kept for groups.

#include "Platform/SoundKit/KitInternal.h"

#include <chrono>
#include <cmath>
#include <emmintrin.h>

namespace SoundKit
{
namespace Internal
{
namespace
{
// True when target lies among the inputs of from, at any depth.
bool FeedsInto(const UnitImpl& from, const UnitImpl& target)
{
    if (&from == &target)
        return true;
    for (const ConnectionImpl* connection : from.m_Inputs)
    {
        if (FeedsInto(*connection->m_Input, target))
            return true;
    }
    return false;
}

void RemoveFrom(Array<ConnectionImpl*>& connections, ConnectionImpl* connection)
{
    for (size_t i = 0; i < connections.size(); ++i)
    {
        if (connections[i] == connection)
        {
            connections.erase(connections.begin() + static_cast<ptrdiff_t>(i));
            return;
        }
    }
}

bool EnsureBuffer(FloatBuffer& buffer, size_t samples)
{
    if (buffer.Size() >= samples)
        return true;
    return buffer.Resize(samples);
}

// Pulls every input of the unit for this block. True when they need no mixing: every one is silent
// (the shared zeros, or a mix of 0), and `result` is the shared zeros, or a single audible one is
// at a mix of exactly 1, and `result` is that input, passed on untouched.
bool InputsPassThrough(SystemImpl& system, UnitImpl& unit, const float*& result)
{
    const float* zeros = system.m_Zeros.Data();
    const float* only = nullptr;
    size_t audible = 0;
    for (const ConnectionImpl* connection : unit.m_Inputs)
    {
        const float* input = PullUnit(system, *connection->m_Input);
        if (input == zeros || connection->m_Mix == 0.0f)
            continue;
        ++audible;
        only = connection->m_Mix == 1.0f ? input : nullptr;
    }
    result = audible == 0 ? zeros : only;
    return audible == 0 || (audible == 1 && only != nullptr);
}

// The sum of the unit's inputs for this block (each scaled by its connection's mix).
const float* GatherInputs(SystemImpl& system, UnitImpl& unit, size_t samples)
{
    const float* zeros = system.m_Zeros.Data();
    if (unit.m_Inputs.empty())
        return zeros;
    if (unit.m_Inputs.size() == 1 && unit.m_Inputs[0]->m_Mix == 1.0f)
        return PullUnit(system, *unit.m_Inputs[0]->m_Input);
    // Every input is pulled each block; silent ones add nothing.
    const float* through = nullptr;
    if (InputsPassThrough(system, unit, through))
        return through;
    if (!EnsureBuffer(unit.m_InputBuffer, samples))
        return zeros;
    float* sum = unit.m_InputBuffer.Data();
    memset(sum, 0, samples * sizeof(float));
    // The inputs were pulled above: this block's results are read back, not processed again.
    for (size_t i = 0; i < unit.m_Inputs.size(); ++i)
    {
        const ConnectionImpl* connection = unit.m_Inputs[i];
        const float* input = PullUnit(system, *connection->m_Input);
        const float mix = connection->m_Mix;
        if (input == zeros || mix == 0.0f)
            continue;
        if (mix == 1.0f)
            AddSamples(sum, input, samples);
        else
            AddScaledSamples(sum, input, mix, samples);
    }
    return sum;
}

// Keeps the unit's usage figure: the wall time of its own processing against the block's length.
class UnitUsageTimer
{
public:
    UnitUsageTimer(const SystemImpl& system, UnitImpl& unit)
        : m_Unit(unit), m_BlockSeconds(static_cast<double>(system.m_BlockFrames) / system.m_Rate),
          m_Start(std::chrono::steady_clock::now())
    {
    }
    ~UnitUsageTimer()
    {
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - m_Start;
        const double share = m_BlockSeconds > 0.0 ? spent.count() / m_BlockSeconds * 10000.0 : 0.0;
        const uint32_t usage = share >= 65535.0 ? 65535u : static_cast<uint32_t>(share + 0.5);
        m_Unit.m_Usage.store(usage, std::memory_order_relaxed);
    }
    UnitUsageTimer(const UnitUsageTimer&) = delete;
    UnitUsageTimer& operator=(const UnitUsageTimer&) = delete;

private:
    UnitImpl& m_Unit;
    double m_BlockSeconds;
    std::chrono::steady_clock::time_point m_Start;
};

const float* ProcessUnit(SystemImpl& system, UnitImpl& unit)
{
    const unsigned int frames = system.m_BlockFrames;
    const int channels = system.m_OutputChannels;
    const size_t samples = static_cast<size_t>(frames) * channels;
    const float* zeros = system.m_Zeros.Data();
    switch (unit.m_Kind)
    {
    case kUnitOutput:
        return GatherInputs(system, unit, samples);
    case kUnitGroupHead:
    {
        const GroupImpl& group = *unit.m_Group;
        const float* input = GatherInputs(system, unit, samples);
        if (group.m_Mute)
            return zeros;
        if (group.m_Volume == 1.0f || input == zeros)
            return input;
        if (!EnsureBuffer(unit.m_Buffer, samples))
            return zeros;
        float* out = unit.m_Buffer.Data();
        ScaleSamples(out, input, group.m_Volume, samples);
        return out;
    }
    case kUnitGroupMixer:
    {
        // A group without channels whose inputs are silent adds nothing: it answers the shared
        // silence, a buffer it need not clear and whose wave data the heads it feeds need not copy.
        // One with a single audible input at full mix (a source's dry group inside its wet one)
        // passes that input on as it is, as a unit's single input passes through (GatherInputs).
        const float* through = nullptr;
        if (unit.m_Group->m_Channels.IsEmpty() && InputsPassThrough(system, unit, through))
            return through;
        if (!EnsureBuffer(unit.m_Buffer, samples))
            return zeros;
        float* out = unit.m_Buffer.Data();
        memset(out, 0, samples * sizeof(float));
        MixGroupChannels(system, *unit.m_Group, out);
        for (size_t i = 0; i < unit.m_Inputs.size(); ++i)
        {
            const ConnectionImpl* connection = unit.m_Inputs[i];
            const float* input = PullUnit(system, *connection->m_Input);
            const float mix = connection->m_Mix;
            if (input == zeros)
                continue;
            if (mix == 1.0f)
                AddSamples(out, input, samples);
            else if (mix != 0.0f)
                AddScaledSamples(out, input, mix, samples);
        }
        return out;
    }
    case kUnitReverbSend:
        return system.m_SendBus[(system.m_BlockSerial + 1) & 1].Data();
    case kUnitBuiltin:
    {
        if (unit.m_GlobalReverb && !system.m_GlobalReverbAudible)
            return zeros;
        const float* input = GatherInputs(system, unit, samples);
        if (unit.m_Bypass)
            return input;
        if (!EnsureBuffer(unit.m_Buffer, samples))
            return zeros;
        const UnitUsageTimer timer(system, unit);
        unit.m_Effect->Process(input, unit.m_Buffer.Data(), frames, channels, system.m_Rate);
        return unit.m_Buffer.Data();
    }
    case kUnitCustom:
    {
        const float* input = GatherInputs(system, unit, samples);
        if (unit.m_Bypass || unit.m_Description.read == nullptr)
            return input;
        if (!EnsureBuffer(unit.m_Buffer, samples))
            return zeros;
        float* out = unit.m_Buffer.Data();
        // A unit is handed a buffer it may write: never the shared silence.
        if (input == zeros)
        {
            if (!EnsureBuffer(unit.m_InputBuffer, samples))
                return zeros;
            memset(unit.m_InputBuffer.Data(), 0, samples * sizeof(float));
            input = unit.m_InputBuffer.Data();
        }
        memset(out, 0, samples * sizeof(float));
        unit.m_State.instance = &unit;
        const UnitUsageTimer timer(system, unit);
        unit.m_Description.read(&unit.m_State, const_cast<float*>(input), out, frames, channels, channels);
        return out;
    }
    }
    return zeros;
}

unsigned int RingIndex(const WaveRing& ring, unsigned int back)
{
    return (ring.write + ring.frames - back) % ring.frames;
}

// The units whose wave data callers read, the groups' heads: they record from their first block on.
bool KeepsWave(const UnitImpl& unit)
{
    return unit.m_Kind == kUnitGroupHead;
}

// A ring of at least `frames` frames in the output's channel count. A longer ring keeps what the
// shorter one held, as its newest frames; a change of channel count starts it silent.
bool EnsureRing(SystemImpl& system, UnitImpl& unit, unsigned int frames)
{
    const int channels = system.m_OutputChannels;
    WaveRing* ring = unit.m_Ring;
    if (ring != nullptr && ring->samples != nullptr && ring->channels == channels && ring->frames >= frames)
        return true;
    if (ring == nullptr)
    {
        ring = New<WaveRing>(kMemoryNormal);
        if (ring == nullptr)
            return false;
        unit.m_Ring = ring;
    }
    if (ring->frames > frames)
        frames = ring->frames;
    const size_t frameSamples = static_cast<size_t>(channels);
    float* samples = static_cast<float*>(Allocate(frames * frameSamples * sizeof(float), kMemoryDSPOutputBuffer));
    if (samples == nullptr)
        return false;
    memset(samples, 0, frames * frameSamples * sizeof(float));
    if (ring->samples != nullptr && ring->channels == channels)
    {
        for (unsigned int back = ring->frames; back > 0; --back)
            memcpy(samples + (frames - back) * frameSamples, ring->samples + RingIndex(*ring, back) * frameSamples,
                   frameSamples * sizeof(float));
    }
    Free(ring->samples, kMemoryDSPOutputBuffer);
    ring->samples = samples;
    ring->channels = channels;
    ring->frames = frames;
    ring->write = 0;
    ring->silent = 0;
    return true;
}

// An in-place radix-2 transform of count complex values (count a power of two).
void FourierTransform(float* real, float* imaginary, int count)
{
    for (int i = 1, j = 0; i < count; ++i)
    {
        int bit = count >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
        {
            const float r = real[i];
            real[i] = real[j];
            real[j] = r;
            const float m = imaginary[i];
            imaginary[i] = imaginary[j];
            imaginary[j] = m;
        }
    }
    for (int length = 2; length <= count; length <<= 1)
    {
        const double angle = -2.0 * 3.14159265358979323846 / length;
        const float stepReal = static_cast<float>(cos(angle));
        const float stepImaginary = static_cast<float>(sin(angle));
        for (int start = 0; start < count; start += length)
        {
            float wReal = 1.0f;
            float wImaginary = 0.0f;
            for (int k = 0; k < length / 2; ++k)
            {
                const int a = start + k;
                const int b = a + length / 2;
                const float tReal = real[b] * wReal - imaginary[b] * wImaginary;
                const float tImaginary = real[b] * wImaginary + imaginary[b] * wReal;
                real[b] = real[a] - tReal;
                imaginary[b] = imaginary[a] - tImaginary;
                real[a] += tReal;
                imaginary[a] += tImaginary;
                const float nextReal = wReal * stepReal - wImaginary * stepImaginary;
                wImaginary = wReal * stepImaginary + wImaginary * stepReal;
                wReal = nextReal;
            }
        }
    }
}

float SpectrumWindow(int32_t window, int index, int count)
{
    const float x = static_cast<float>(index) / static_cast<float>(count - 1);
    const float twoPi = 6.28318530718f;
    switch (window)
    {
    case kWindowTriangle:
        return 1.0f - fabsf(2.0f * x - 1.0f);
    case kWindowHamming:
        return 0.54f - 0.46f * cosf(twoPi * x);
    case kWindowHanning:
        return 0.5f - 0.5f * cosf(twoPi * x);
    case kWindowBlackman:
        return 0.42f - 0.5f * cosf(twoPi * x) + 0.08f * cosf(2.0f * twoPi * x);
    case kWindowBlackmanHarris:
        return 0.35875f - 0.48829f * cosf(twoPi * x) + 0.14128f * cosf(2.0f * twoPi * x) -
               0.01168f * cosf(3.0f * twoPi * x);
    default:
        return 1.0f;
    }
}
} // namespace

UnitImpl* CreateUnit(SystemImpl& system, UnitKind kind, int32_t type)
{
    UnitImpl* unit = New<UnitImpl>(kMemoryNormal);
    if (unit == nullptr)
        return nullptr;
    unit->m_System = &system;
    unit->m_Kind = kind;
    unit->m_Type = type;
    if (kind == kUnitBuiltin)
    {
        unit->m_Effect = CreateEffect(type);
        if (unit->m_Effect == nullptr)
        {
            Delete(unit, kMemoryNormal);
            return nullptr;
        }
    }
    system.m_Units.PushBack(unit->m_SystemLink, unit);
    return unit;
}

void DestroyUnit(UnitImpl* unit)
{
    if (unit == nullptr)
        return;
    DisconnectAll(*unit, true, true);
    LinkList::Remove(unit->m_SystemLink);
    if (unit->m_Ring != nullptr)
    {
        Free(unit->m_Ring->samples, kMemoryDSPOutputBuffer);
        Delete(unit->m_Ring, kMemoryNormal);
    }
    DestroyEffect(unit->m_Effect);
    Delete(unit, kMemoryNormal);
}

Result Connect(UnitImpl& output, UnitImpl& input, int position, ConnectionImpl** result)
{
    if (result != nullptr)
        *result = nullptr;
    if (FeedsInto(input, output))
        return kErrDSPConnection;
    ConnectionImpl* connection = New<ConnectionImpl>(kMemoryNormal);
    if (connection == nullptr)
        return kErrMemory;
    connection->m_System = output.m_System;
    connection->m_Input = &input;
    connection->m_Output = &output;
    if (position < 0 || static_cast<size_t>(position) >= output.m_Inputs.size())
        output.m_Inputs.push_back(connection);
    else
        output.m_Inputs.insert(output.m_Inputs.begin() + position, connection);
    input.m_Outputs.push_back(connection);
    if (result != nullptr)
        *result = connection;
    return kOK;
}

void Disconnect(ConnectionImpl* connection)
{
    RemoveFrom(connection->m_Output->m_Inputs, connection);
    RemoveFrom(connection->m_Input->m_Outputs, connection);
    Delete(connection, kMemoryNormal);
}

void DisconnectAll(UnitImpl& unit, bool inputs, bool outputs)
{
    while (inputs && !unit.m_Inputs.empty())
        Disconnect(unit.m_Inputs.back());
    while (outputs && !unit.m_Outputs.empty())
        Disconnect(unit.m_Outputs.back());
}

void AddSamples(float* out, const float* in, size_t samples)
{
    size_t s = 0;
    for (; s + 4 <= samples; s += 4)
        _mm_storeu_ps(out + s, _mm_add_ps(_mm_loadu_ps(out + s), _mm_loadu_ps(in + s)));
    for (; s < samples; ++s)
        out[s] += in[s];
}

void AddScaledSamples(float* out, const float* in, float gain, size_t samples)
{
    const __m128 gains = _mm_set1_ps(gain);
    size_t s = 0;
    for (; s + 4 <= samples; s += 4)
        _mm_storeu_ps(out + s, _mm_add_ps(_mm_loadu_ps(out + s), _mm_mul_ps(_mm_loadu_ps(in + s), gains)));
    for (; s < samples; ++s)
        out[s] += in[s] * gain;
}

// A vector loop rather than memcpy: the C library's copy ran the wave recording of many groups at
// a fraction of this speed on block-sized runs.
void CopySamples(float* out, const float* in, size_t samples)
{
    size_t s = 0;
    for (; s + 4 <= samples; s += 4)
        _mm_storeu_ps(out + s, _mm_loadu_ps(in + s));
    for (; s < samples; ++s)
        out[s] = in[s];
}

void ScaleSamples(float* out, const float* in, float gain, size_t samples)
{
    const __m128 gains = _mm_set1_ps(gain);
    size_t s = 0;
    for (; s + 4 <= samples; s += 4)
        _mm_storeu_ps(out + s, _mm_mul_ps(_mm_loadu_ps(in + s), gains));
    for (; s < samples; ++s)
        out[s] = in[s] * gain;
}

const float* PullUnit(SystemImpl& system, UnitImpl& unit)
{
    if (unit.m_Serial == system.m_BlockSerial)
        return unit.m_Result != nullptr ? unit.m_Result : system.m_Zeros.Data();
    unit.m_Serial = system.m_BlockSerial;
    unit.m_Result = system.m_Zeros.Data();
    if (unit.m_Pulling)
        return unit.m_Result;
    unit.m_Pulling = true;
    const float* result = unit.m_Active ? ProcessUnit(system, unit) : system.m_Zeros.Data();
    unit.m_Result = result;
    unit.m_Pulling = false;
    if (unit.m_Ring != nullptr || KeepsWave(unit))
        RecordWave(system, unit, result);
    return result;
}

void RecordWave(SystemImpl& system, UnitImpl& unit, const float* samples)
{
    // Until someone reads it, the ring holds one block: it costs a copy of each block while the
    // unit sounds, and nothing once the unit has been silent for the ring's length.
    const unsigned int longest = WaveRing::kFrames;
    unsigned int frames = system.m_BlockFrames;
    if (frames == 0 || !EnsureRing(system, unit, frames < longest ? frames : longest))
        return;
    WaveRing& ring = *unit.m_Ring;
    // A ring silent throughout stays as it is: which of its frames is the oldest does not matter.
    const bool silence = samples == system.m_Zeros.Data();
    if (silence && ring.silent >= ring.frames)
        return;
    // In runs up to the ring's end; a block longer than the ring keeps only its last frames.
    if (frames > ring.frames)
    {
        samples += static_cast<size_t>(frames - ring.frames) * ring.channels;
        frames = ring.frames;
    }
    ring.silent = silence ? ring.silent + frames : 0;
    while (frames > 0)
    {
        unsigned int run = ring.frames - ring.write;
        if (run > frames)
            run = frames;
        CopySamples(ring.samples + static_cast<size_t>(ring.write) * ring.channels, samples,
                    static_cast<size_t>(run) * ring.channels);
        samples += static_cast<size_t>(run) * ring.channels;
        ring.write = (ring.write + run) % ring.frames;
        frames -= run;
    }
}

Result ReadWave(SystemImpl& system, UnitImpl& unit, float* values, int count, int channelOffset)
{
    if (values == nullptr || count <= 0 || count > WaveRing::kFrames || channelOffset < 0 ||
        channelOffset >= system.m_OutputChannels)
        return kErrInvalidParam;
    if (!EnsureRing(system, unit, WaveRing::kFrames))
        return kErrMemory;
    const WaveRing& ring = *unit.m_Ring;
    for (int i = 0; i < count; ++i)
    {
        const unsigned int index = RingIndex(ring, static_cast<unsigned int>(count - i));
        values[i] = ring.samples[static_cast<size_t>(index) * ring.channels + channelOffset];
    }
    return kOK;
}

Result ReadSpectrum(SystemImpl& system, UnitImpl& unit, float* values, int count, int channelOffset, int32_t window)
{
    if (values == nullptr || count < 64 || count > 8192 || (count & (count - 1)) != 0 || window < kWindowRect ||
        window > kWindowBlackmanHarris)
        return kErrInvalidParam;
    const int size = count * 2;
    Array<float> real(static_cast<size_t>(size));
    Array<float> imaginary(static_cast<size_t>(size), 0.0f);
    const Result result = ReadWave(system, unit, real.data(), size, channelOffset);
    if (result != kOK)
        return result;
    for (int i = 0; i < size; ++i)
        real[i] *= SpectrumWindow(window, i, size);
    FourierTransform(real.data(), imaginary.data(), size);
    const float scale = 2.0f / static_cast<float>(size);
    for (int i = 0; i < count; ++i)
        values[i] = sqrtf(real[i] * real[i] + imaginary[i] * imaginary[i]) * scale;
    return kOK;
}

GroupImpl* CreateGroup(SystemImpl& system, const char* name, bool master)
{
    GroupImpl* group = New<GroupImpl>(kMemoryNormal);
    if (group == nullptr)
        return nullptr;
    group->m_System = &system;
    group->m_Name = CopyText(name);
    group->m_IsMaster = master;
    group->m_Head = CreateUnit(system, kUnitGroupHead, kDSPTypeMixer);
    group->m_Mixer = CreateUnit(system, kUnitGroupMixer, kDSPTypeMixer);
    if (group->m_Head == nullptr || group->m_Mixer == nullptr)
    {
        DestroyUnit(group->m_Head);
        DestroyUnit(group->m_Mixer);
        FreeText(group->m_Name);
        Delete(group, kMemoryNormal);
        return nullptr;
    }
    group->m_Head->m_Group = group;
    group->m_Mixer->m_Group = group;
    Connect(*group->m_Head, *group->m_Mixer, -1, nullptr);
    system.m_Groups.PushBack(group->m_SystemLink, group);
    return group;
}

void DestroyGroup(GroupImpl* group)
{
    LinkList::Remove(group->m_SystemLink);
    DestroyUnit(group->m_Head);
    DestroyUnit(group->m_Mixer);
    FreeText(group->m_Name);
    Delete(group, kMemoryNormal);
}

void AttachGroup(GroupImpl& parent, GroupImpl& child)
{
    DetachGroup(child);
    child.m_Parent = &parent;
    parent.m_Children.push_back(&child);
    Connect(*parent.m_Mixer, *child.m_Head, -1, nullptr);
}

void DetachGroup(GroupImpl& child)
{
    GroupImpl* parent = child.m_Parent;
    if (parent == nullptr)
        return;
    for (size_t i = 0; i < parent->m_Children.size(); ++i)
    {
        if (parent->m_Children[i] == &child)
        {
            parent->m_Children.erase(parent->m_Children.begin() + static_cast<ptrdiff_t>(i));
            break;
        }
    }
    for (size_t i = 0; i < parent->m_Mixer->m_Inputs.size(); ++i)
    {
        if (parent->m_Mixer->m_Inputs[i]->m_Input == child.m_Head)
        {
            Disconnect(parent->m_Mixer->m_Inputs[i]);
            break;
        }
    }
    child.m_Parent = nullptr;
}

float GroupPitch(const GroupImpl* group)
{
    float pitch = 1.0f;
    for (; group != nullptr; group = group->m_Parent)
        pitch *= group->m_Pitch;
    return pitch;
}

float GroupAudibility(const GroupImpl* group)
{
    float audibility = 1.0f;
    for (; group != nullptr; group = group->m_Parent)
    {
        if (group->m_Mute)
            return 0.0f;
        audibility *= group->m_Volume * group->m_AudibilityFactor;
    }
    return audibility;
}
} // namespace Internal
} // namespace SoundKit
