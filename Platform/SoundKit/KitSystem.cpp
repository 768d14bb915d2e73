// The system: its configuration before init, the output it opens, the per-update work (3D gains
// through the rolloff callback, the choice of real voices, the global reverb's blend, the channel
// callbacks, the non-real-time block), the mixer's block, and the objects it makes.

#include "Platform/SoundKit/KitInternal.h"
#include "Platform/SoundKit/Testing.h"

#include <algorithm>
#include <cmath>

namespace SoundKit
{
namespace Internal
{
namespace
{
bool FiniteVector(const Vector* vector)
{
    return vector == nullptr || (std::isfinite(vector->x) && std::isfinite(vector->y) && std::isfinite(vector->z));
}

float Dot(const Vector& a, const Vector& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vector Cross(const Vector& a, const Vector& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

Vector Minus(const Vector& a, const Vector& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

float Length(const Vector& a)
{
    return sqrtf(Dot(a, a));
}

int ChannelsForSpeakerMode(int32_t mode, int rawChannels)
{
    switch (mode)
    {
    case kSpeakerModeRaw:
        return rawChannels > 0 ? rawChannels : 2;
    case kSpeakerModeMono:
        return 1;
    case kSpeakerModeQuad:
        return 4;
    case kSpeakerModeSurround:
        return 5;
    case kSpeakerMode5Point1:
        return 6;
    case kSpeakerMode7Point1:
        return 8;
    default:
        return 2;
    }
}

bool ValidOutputType(int32_t type)
{
    return type == kOutputAutoDetect || type == kOutputNoSound || type == kOutputALSA || type == kOutputPulseAudio ||
           type == kOutputWavWriterNRT || type == kOutputBufferNRT;
}

bool IsLive(const ChannelImpl& channel)
{
    return !channel.m_Ended && !channel.m_Stolen;
}

// The kit's own distance rolloff, used while no rolloff callback is installed.
float InverseRolloff(const ChannelImpl& channel, float distance, float rolloffScale)
{
    if (distance > channel.m_MaxDistance)
        distance = channel.m_MaxDistance;
    if (distance <= channel.m_MinDistance || channel.m_MinDistance <= 0.0f)
        return distance <= channel.m_MinDistance ? 1.0f : 0.0f;
    return channel.m_MinDistance / (channel.m_MinDistance + rolloffScale * (distance - channel.m_MinDistance));
}

float ConeGain(const ChannelImpl& channel, const Vector& toListener, float distance)
{
    if (channel.m_ConeInside >= 360.0f || distance <= 0.0f)
        return 1.0f;
    const float orientationLength = Length(channel.m_ConeOrientation);
    if (orientationLength <= 0.0f)
        return 1.0f;
    float cosine = Dot(channel.m_ConeOrientation, toListener) / (orientationLength * distance);
    cosine = cosine < -1.0f ? -1.0f : (cosine > 1.0f ? 1.0f : cosine);
    const float angle = acosf(cosine) * (360.0f / 3.14159265f);
    if (angle <= channel.m_ConeInside)
        return 1.0f;
    if (angle >= channel.m_ConeOutside)
        return channel.m_ConeOutsideVolume;
    const float t = (angle - channel.m_ConeInside) / (channel.m_ConeOutside - channel.m_ConeInside);
    return 1.0f + (channel.m_ConeOutsideVolume - 1.0f) * t;
}

ChannelImpl* NewChannel(SystemImpl& system, SoundImpl* sound, UnitImpl* unit, bool paused)
{
    ChannelImpl* channel = New<ChannelImpl>(kMemoryNormal);
    if (channel == nullptr)
        return nullptr;
    channel->m_System = &system;
    channel->m_Sound = sound;
    channel->m_SourceUnit = unit;
    channel->m_Group = system.m_MasterGroup;
    channel->m_Serial = system.m_NextChannelSerial++;
    channel->m_Paused = paused;
    if (sound != nullptr)
    {
        channel->m_Frequency = sound->m_DefaultFrequency;
        channel->m_Volume = sound->m_DefaultVolume;
        channel->m_Pan = sound->m_DefaultPan;
        channel->m_Priority = sound->m_DefaultPriority;
        channel->m_Mode = sound->m_Mode;
    }
    else
    {
        channel->m_Frequency = static_cast<float>(system.m_Rate);
    }
    int realVoices = 0;
    for (Link* link = system.m_Channels.First(); link != system.m_Channels.End(); link = link->next)
    {
        const ChannelImpl& other = *static_cast<ChannelImpl*>(link->owner);
        if (IsLive(other) && !other.m_Virtual)
            ++realVoices;
    }
    // Without a free real voice it waits virtual for the next update's choice.
    channel->m_Virtual = realVoices >= system.m_SoftwareChannels;
    system.m_Channels.PushBack(channel->m_SystemLink, channel);
    system.m_MasterGroup->m_Channels.PushBack(channel->m_GroupLink, channel);
    return channel;
}

// Makes room for a channel of the priority: kOK when a voice is free or one less important (or
// as important) was taken, kErrChannelAlloc otherwise.
Result TakeVirtualVoice(SystemImpl& system, int priority)
{
    int live = 0;
    ChannelImpl* least = nullptr;
    for (Link* link = system.m_Channels.First(); link != system.m_Channels.End(); link = link->next)
    {
        ChannelImpl& channel = *static_cast<ChannelImpl*>(link->owner);
        if (!IsLive(channel))
            continue;
        ++live;
        if (least == nullptr || channel.m_Priority > least->m_Priority ||
            (channel.m_Priority == least->m_Priority && channel.m_Audibility < least->m_Audibility))
            least = &channel;
    }
    if (live < system.m_MaxChannels)
        return kOK;
    if (least == nullptr || least->m_Priority < priority)
        return kErrChannelAlloc;
    least->m_Stolen = true;
    system.EndChannel(*least, false);
    return kOK;
}

Result ListRecordDrivers(SystemImpl& system)
{
    const uint32_t generation = RecordDriverGeneration();
    if (system.m_RecordDriversListed && system.m_RecordDriverGeneration == generation)
        return kOK;
    system.ResolveOutput();
    EnumerateRecordDrivers(system.m_OutputType, system.m_RecordDrivers);
    system.m_RecordDriversListed = true;
    system.m_RecordDriverGeneration = generation;
    return kOK;
}

Recording* FindRecording(SystemImpl& system, int id)
{
    for (Recording& recording : system.m_Recordings)
    {
        if (recording.driver == id)
            return &recording;
    }
    return nullptr;
}

void EndRecording(SystemImpl& system, int id)
{
    for (size_t i = 0; i < system.m_Recordings.size(); ++i)
    {
        if (system.m_Recordings[i].driver != id)
            continue;
        CaptureDevice* device = system.m_Recordings[i].device;
        system.m_Recordings.erase(system.m_Recordings.begin() + static_cast<ptrdiff_t>(i));
        if (device != nullptr)
        {
            // The capture thread writes under the system's lock: let it finish outside it.
            system.m_Mutex.Unlock();
            CloseCaptureDevice(device);
            system.m_Mutex.Lock();
        }
        return;
    }
}
} // namespace

SystemImpl::SystemImpl() = default;

SystemImpl::~SystemImpl() = default;

Result SystemImpl::ResolveOutput()
{
    if (m_OutputChosen)
        return kOK;
    m_OutputType = ChooseAutomaticOutput(m_WavPath, sizeof(m_WavPath));
    m_OutputChosen = true;
    m_DriversListed = false;
    return kOK;
}

Result SystemImpl::ListDrivers()
{
    ResolveOutput();
    if (m_DriversListed)
        return kOK;
    EnumerateDrivers(m_OutputType, m_Drivers);
    m_DriversListed = true;
    // A driver that left the list leaves the first one current.
    if (static_cast<size_t>(m_Driver) >= m_Drivers.size())
        m_Driver = 0;
    return kOK;
}

Result SystemImpl::AllocateBlockBuffers()
{
    const size_t samples = static_cast<size_t>(m_BufferLength) * m_OutputChannels;
    if (!m_Zeros.Resize(samples) || !m_SendBus[0].Resize(samples) || !m_SendBus[1].Resize(samples) ||
        !m_VoiceSource.Resize(static_cast<size_t>(4096) * 9) || !m_VoiceScratch.Resize(64))
        return kErrMemory;
    memset(m_Zeros.Data(), 0, samples * sizeof(float));
    memset(m_SendBus[0].Data(), 0, samples * sizeof(float));
    memset(m_SendBus[1].Data(), 0, samples * sizeof(float));
    return kOK;
}

const float* SystemImpl::MixBlock()
{
    m_BlockClock = m_DSPClock.load(std::memory_order_relaxed);
    ++m_BlockSerial;
    m_BlockFrames = m_BufferLength;
    float* send = m_SendBus[m_BlockSerial & 1].Data();
    memset(send, 0, static_cast<size_t>(m_BlockFrames) * m_OutputChannels * sizeof(float));
    const float* mixed = PullUnit(*this, *m_OutputUnit);
    m_DSPClock.store(m_BlockClock + m_BlockFrames, std::memory_order_release);
    return mixed;
}

void SystemImpl::Update3D()
{
    const Vector up = Length(m_ListenerUp) > 0.0f ? m_ListenerUp : Vector{0.0f, 1.0f, 0.0f};
    const Vector forward = Length(m_ListenerForward) > 0.0f ? m_ListenerForward : Vector{0.0f, 0.0f, 1.0f};
    const Vector right = Cross(up, forward);
    const float rightLength = Length(right);
    const float forwardLength = Length(forward);
    const float speedOfSound = 340.0f * m_DistanceFactor;
    Link* link = m_Channels.First();
    while (link != m_Channels.End())
    {
        ChannelImpl& channel = *static_cast<ChannelImpl*>(link->owner);
        link = link->next;
        if (!IsLive(channel) || (channel.m_Mode & kMode3D) == 0)
        {
            channel.m_Gain3D = 1.0f;
            channel.m_Pan3D = 0.0f;
            channel.m_Doppler = 1.0f;
            continue;
        }
        const Vector offset = Minus(channel.m_Position3D, m_ListenerPosition);
        const float distance = Length(offset);
        float gain = m_RolloffCallback != nullptr ? m_RolloffCallback(&channel, distance)
                                                  : InverseRolloff(channel, distance, m_RolloffScale);
        if (!std::isfinite(gain))
            gain = 1.0f;
        gain *= ConeGain(channel, Minus(m_ListenerPosition, channel.m_Position3D), distance);
        channel.m_Gain3D = 1.0f + (gain - 1.0f) * channel.m_PanLevel;
        float pan = 0.0f;
        if (distance > 0.0f && rightLength > 0.0f && forwardLength > 0.0f)
        {
            const float x = Dot(offset, right) / rightLength;
            const float z = Dot(offset, forward) / forwardLength;
            const float planar = sqrtf(x * x + z * z);
            pan = planar > 0.0f ? x / planar : 0.0f;
        }
        channel.m_Pan3D = pan * (1.0f - channel.m_Spread / 180.0f);
        channel.m_Doppler = 1.0f;
        const float doppler = m_DopplerScale * channel.m_DopplerLevel;
        if (doppler > 0.0f && distance > 0.0f && speedOfSound > 0.0f)
        {
            const Vector direction = {offset.x / distance, offset.y / distance, offset.z / distance};
            const float listenerSpeed = Dot(m_ListenerVelocity, direction) * doppler;
            const float sourceSpeed = Dot(channel.m_Velocity3D, direction) * doppler;
            const float denominator = speedOfSound + sourceSpeed;
            if (denominator > 0.0f)
            {
                float factor = (speedOfSound + listenerSpeed) / denominator;
                channel.m_Doppler = factor < 0.0f ? 0.0f : (factor > 10.0f ? 10.0f : factor);
            }
        }
    }
}

void SystemImpl::AssignVoices()
{
    Array<ChannelImpl*> live;
    for (Link* link = m_Channels.First(); link != m_Channels.End(); link = link->next)
    {
        ChannelImpl& channel = *static_cast<ChannelImpl*>(link->owner);
        if (!IsLive(channel))
            continue;
        const float direct = channel.m_Reverb.Direct <= -10000 ? 0.0f : powf(10.0f, channel.m_Reverb.Direct / 2000.0f);
        channel.m_Audibility = channel.m_Paused || channel.m_Mute
                                   ? 0.0f
                                   : fabsf(channel.m_Volume) * channel.m_Gain3D * direct * GroupAudibility(channel.m_Group);
        live.push_back(&channel);
    }
    std::stable_sort(live.begin(), live.end(), [](const ChannelImpl* a, const ChannelImpl* b) {
        if (a->m_Priority != b->m_Priority)
            return a->m_Priority < b->m_Priority;
        if (a->m_Audibility != b->m_Audibility)
            return a->m_Audibility > b->m_Audibility;
        return a->m_Serial < b->m_Serial;
    });
    for (size_t i = 0; i < live.size(); ++i)
    {
        ChannelImpl& channel = *live[i];
        const bool becomesVirtual = static_cast<int>(i) >= m_SoftwareChannels;
        if (channel.m_Virtual && !becomesVirtual)
            DropHeldFrames(channel);
        channel.m_Virtual = becomesVirtual;
        if (channel.m_Virtual != channel.m_ReportedVirtual)
            m_PendingSwap.PushBack(channel.m_SwapLink, &channel);
        else
            LinkList::Remove(channel.m_SwapLink);
    }
}

void SystemImpl::UpdateGlobalReverb()
{
    float total = 0.0f;
    float room = 0.0f, roomHF = 0.0f, roomLF = 0.0f, decay = 0.0f, decayHF = 0.0f, reflections = 0.0f;
    float reflectionsDelay = 0.0f, reverb = 0.0f, reverbDelay = 0.0f, hf = 0.0f, lf = 0.0f, diffusion = 0.0f;
    float density = 0.0f;
    for (Link* link = m_Reverbs.First(); link != m_Reverbs.End(); link = link->next)
    {
        const ReverbImpl& zone = *static_cast<ReverbImpl*>(link->owner);
        if (!zone.m_Active)
            continue;
        const float distance = Length(Minus(m_ListenerPosition, zone.m_Position));
        float weight = 0.0f;
        if (distance <= zone.m_MinDistance)
            weight = 1.0f;
        else if (distance < zone.m_MaxDistance && zone.m_MaxDistance > zone.m_MinDistance)
            weight = (zone.m_MaxDistance - distance) / (zone.m_MaxDistance - zone.m_MinDistance);
        if (weight <= 0.0f || zone.m_Properties.Room <= -10000)
            continue;
        const ReverbProperties& p = zone.m_Properties;
        total += weight;
        room += weight * static_cast<float>(p.Room);
        roomHF += weight * static_cast<float>(p.RoomHF);
        roomLF += weight * static_cast<float>(p.RoomLF);
        decay += weight * p.DecayTime;
        decayHF += weight * p.DecayHFRatio;
        reflections += weight * static_cast<float>(p.Reflections);
        reflectionsDelay += weight * p.ReflectionsDelay;
        reverb += weight * static_cast<float>(p.Reverb);
        reverbDelay += weight * p.ReverbDelay;
        hf += weight * p.HFReference;
        lf += weight * p.LFReference;
        diffusion += weight * p.Diffusion;
        density += weight * p.Density;
    }
    const bool audible = total > 0.0f;
    if (audible && !m_GlobalReverbAudible)
        m_GlobalReverb->m_Effect->Reset();
    m_GlobalReverbAudible = audible;
    if (!audible)
        return;
    // Outside full coverage the rest of the weight is silence: the room level fades out with it.
    const float share = total < 1.0f ? total : 1.0f;
    ReverbProperties blend = SilentReverbProperties();
    blend.Room = static_cast<int32_t>(room / total + 2000.0f * log10f(share));
    blend.RoomHF = static_cast<int32_t>(roomHF / total);
    blend.RoomLF = static_cast<int32_t>(roomLF / total);
    blend.DecayTime = decay / total;
    blend.DecayHFRatio = decayHF / total;
    blend.Reflections = static_cast<int32_t>(reflections / total);
    blend.ReflectionsDelay = reflectionsDelay / total;
    blend.Reverb = static_cast<int32_t>(reverb / total);
    blend.ReverbDelay = reverbDelay / total;
    blend.HFReference = hf / total;
    blend.LFReference = lf / total;
    blend.Diffusion = diffusion / total;
    blend.Density = density / total;
    ApplyReverbProperties(*m_GlobalReverb, blend);
}

void SystemImpl::DeliverCallbacks()
{
    while (!m_PendingEnd.IsEmpty())
        DeliverEnd(*m_PendingEnd.FrontOwner<ChannelImpl>());
    while (!m_PendingSwap.IsEmpty())
    {
        ChannelImpl& channel = *m_PendingSwap.FrontOwner<ChannelImpl>();
        LinkList::Remove(channel.m_SwapLink);
        channel.m_ReportedVirtual = channel.m_Virtual;
        if (channel.m_Callback != nullptr)
            channel.m_Callback(&channel, kChannelCallbackVirtualVoice, nullptr, nullptr);
    }
}

void SystemImpl::EndChannel(ChannelImpl& channel, bool deliverNow)
{
    if (channel.m_Delivering)
        return;
    if (!channel.m_Ended)
    {
        channel.m_Ended = true;
        LinkList::Remove(channel.m_GroupLink);
        if (channel.m_Sound != nullptr && channel.m_Sound->m_StreamChannel == &channel)
            StopStream(*channel.m_Sound);
    }
    LinkList::Remove(channel.m_SwapLink);
    if (deliverNow)
        DeliverEnd(channel);
    else
        m_PendingEnd.PushBack(channel.m_EndLink, &channel);
}

void SystemImpl::DeliverEnd(ChannelImpl& channel)
{
    LinkList::Remove(channel.m_EndLink);
    channel.m_Delivering = true;
    if (channel.m_Callback != nullptr)
        channel.m_Callback(&channel, kChannelCallbackEnd, nullptr, nullptr);
    LinkList::Remove(channel.m_SystemLink);
    LinkList::Remove(channel.m_SwapLink);
    ReleaseChannelDecoder(channel);
    Delete(&channel, kMemoryNormal);
}

void SystemImpl::StopAllChannels()
{
    while (!m_Channels.IsEmpty())
        EndChannel(*m_Channels.FrontOwner<ChannelImpl>(), true);
}

// The system's own units as a new system connects them: the output pulls the master group's head
// and the global reverb, the head pulls the group's mixer (through whatever the program inserts at
// the head later), the reverb pulls its send. Every other connection of these units goes.
void ConnectSystemGraph(SystemImpl& impl)
{
    GroupImpl& master = *impl.m_MasterGroup;
    for (UnitImpl* unit : {impl.m_OutputUnit, master.m_Head, master.m_Mixer, impl.m_ReverbSend, impl.m_GlobalReverb})
        DisconnectAll(*unit, true, true);
    Connect(*impl.m_OutputUnit, *master.m_Head, -1, nullptr);
    Connect(*master.m_Head, *master.m_Mixer, -1, nullptr);
    Connect(*impl.m_GlobalReverb, *impl.m_ReverbSend, -1, nullptr);
    Connect(*impl.m_OutputUnit, *impl.m_GlobalReverb, -1, nullptr);
}
} // namespace Internal

using namespace Internal;

Result System_Create(System** system)
{
    SOUNDKIT_FAILURE_POINT("System_Create");
    if (system == nullptr)
        return kErrInvalidParam;
    *system = nullptr;
    NoteSystemCreated();
    SystemImpl* created = New<SystemImpl>(kMemoryNormal);
    if (created == nullptr)
        return kErrMemory;
    SystemImpl& impl = *created;
    Mutex::AutoLock lock(impl.m_Mutex);
    impl.m_OutputUnit = CreateUnit(impl, kUnitOutput, kDSPTypeMixer);
    impl.m_MasterGroup = CreateGroup(impl, "Master", true);
    impl.m_ReverbSend = CreateUnit(impl, kUnitReverbSend, kDSPTypeMixer);
    impl.m_GlobalReverb = CreateUnit(impl, kUnitBuiltin, kDSPTypeSFXReverb);
    if (impl.m_OutputUnit == nullptr || impl.m_MasterGroup == nullptr || impl.m_ReverbSend == nullptr ||
        impl.m_GlobalReverb == nullptr)
        return kErrMemory;
    impl.m_GlobalReverb->m_GlobalReverb = true;
    ApplyReverbProperties(*impl.m_GlobalReverb, SilentReverbProperties());
    ConnectSystemGraph(impl);
    *system = created;
    return kOK;
}

Result System::release()
{
    SOUNDKIT_FAILURE_POINT("System::release");
    SystemImpl& system = *Impl(this);
    close();
    {
        Mutex::AutoLock lock(system.m_Mutex);
        // Sounds still opening finish first; sub-sounds go with their parents.
        while (true)
        {
            SoundImpl* top = nullptr;
            {
                Mutex::AutoLock soundLock(system.m_SoundListMutex);
                for (Link* link = system.m_Sounds.First(); link != system.m_Sounds.End(); link = link->next)
                {
                    SoundImpl* sound = static_cast<SoundImpl*>(link->owner);
                    if (sound->m_Parent == nullptr)
                    {
                        top = sound;
                        break;
                    }
                }
            }
            if (top == nullptr)
                break;
            WaitForOpen(system, *top);
            DestroySound(top);
        }
        StopOpenThread(system.m_OpenThread);
        system.m_OpenThread = nullptr;
        while (!system.m_Reverbs.IsEmpty())
        {
            ReverbImpl* reverb = system.m_Reverbs.FrontOwner<ReverbImpl>();
            LinkList::Remove(reverb->m_SystemLink);
            Delete(reverb, kMemoryNormal);
        }
        while (!system.m_Groups.IsEmpty())
        {
            GroupImpl* group = system.m_Groups.FrontOwner<GroupImpl>();
            LinkList::Remove(group->m_SystemLink);
            group->m_Children.clear();
            group->m_Parent = nullptr;
            DestroyGroup(group);
        }
        while (!system.m_Units.IsEmpty())
        {
            UnitImpl* unit = system.m_Units.FrontOwner<UnitImpl>();
            if (unit->m_Kind == kUnitCustom && unit->m_Description.release != nullptr)
            {
                unit->m_State.instance = unit;
                unit->m_Description.release(&unit->m_State);
            }
            DestroyUnit(unit);
        }
    }
    Delete(&system, kMemoryNormal);
    return kOK;
}

#define SOUNDKIT_SYSTEM_ENTRY(operation)                                                                              \
    SOUNDKIT_FAILURE_POINT(operation);                                                                                \
    SystemImpl& system = *Impl(this);                                                                                 \
    Mutex::AutoLock systemLock(system.m_Mutex)

// The queries a sound's read and position callbacks may make: they take no lock (the order in
// KitInternal.h).
#define SOUNDKIT_SYSTEM_UNLOCKED_ENTRY(operation)                                                                     \
    SOUNDKIT_FAILURE_POINT(operation);                                                                                \
    SystemImpl& system = *Impl(this)

#define SOUNDKIT_REQUIRE_NOT_INITIALIZED()                                                                            \
    do                                                                                                                \
    {                                                                                                                 \
        if (system.m_Initialized)                                                                                     \
            return kErrAlreadyInitialized;                                                                            \
    } while (0)

#define SOUNDKIT_REQUIRE_INITIALIZED()                                                                                \
    do                                                                                                                \
    {                                                                                                                 \
        if (!system.m_Initialized)                                                                                    \
            return kErrUninitialized;                                                                                 \
    } while (0)

Result System::setOutput(int32_t output)
{
    SOUNDKIT_SYSTEM_ENTRY("System::setOutput");
    SOUNDKIT_REQUIRE_NOT_INITIALIZED();
    if (!ValidOutputType(output))
        return kErrInvalidParam;
    system.m_OutputType = output;
    system.m_OutputChosen = output != kOutputAutoDetect;
    if (output == kOutputWavWriterNRT && system.m_WavPath[0] == '\0')
        GetAutomaticOutputPath(system.m_WavPath, sizeof(system.m_WavPath));
    system.m_DriversListed = false;
    system.m_RecordDriversListed = false;
    system.m_Driver = 0;
    return kOK;
}

Result System::getOutput(int32_t* output)
{
    SOUNDKIT_SYSTEM_ENTRY("System::getOutput");
    if (output == nullptr)
        return kErrInvalidParam;
    system.ResolveOutput();
    *output = system.m_OutputType;
    return kOK;
}

Result System::getNumDrivers(int* count)
{
    SOUNDKIT_SYSTEM_ENTRY("System::getNumDrivers");
    if (count == nullptr)
        return kErrInvalidParam;
    system.ListDrivers();
    *count = static_cast<int>(system.m_Drivers.size());
    return kOK;
}

Result System::getDriverInfo(int id, char* name, int nameLength, GUID* guid)
{
    SOUNDKIT_SYSTEM_ENTRY("System::getDriverInfo");
    system.ListDrivers();
    if (id < 0 || static_cast<size_t>(id) >= system.m_Drivers.size())
        return kErrInvalidParam;
    const DriverInfo& driver = system.m_Drivers[static_cast<size_t>(id)];
    CopyOut(name, nameLength, driver.name);
    if (guid != nullptr)
        *guid = driver.guid;
    return kOK;
}

Result System::getDriverCaps(int id, uint32_t* caps, int* controlPanelRate, int32_t* speakerMode)
{
    SOUNDKIT_SYSTEM_ENTRY("System::getDriverCaps");
    system.ListDrivers();
    if (id < 0 || static_cast<size_t>(id) >= system.m_Drivers.size())
        return kErrInvalidParam;
    const DriverInfo& driver = system.m_Drivers[static_cast<size_t>(id)];
    if (caps != nullptr)
    {
        uint32_t bits = kCapsFormatPCM16 | kCapsFormatPCMFloat;
        if (ChannelsForSpeakerMode(driver.speakerMode, 2) > 2)
            bits |= kCapsOutputMultichannel;
        if (system.m_OutputType != kOutputWavWriterNRT && system.m_OutputType != kOutputBufferNRT)
            bits |= kCapsRealTime;
        *caps = bits;
    }
    if (controlPanelRate != nullptr)
        *controlPanelRate = driver.rate;
    if (speakerMode != nullptr)
        *speakerMode = driver.speakerMode;
    return kOK;
}

Result System::setDriver(int driver)
{
    SOUNDKIT_SYSTEM_ENTRY("System::setDriver");
    system.ListDrivers();
    if (driver < 0 || (driver > 0 && static_cast<size_t>(driver) >= system.m_Drivers.size()))
        return kErrInvalidParam;
    if (!system.m_Initialized || driver == system.m_Driver)
    {
        system.m_Driver = driver;
        return kOK;
    }
    // A running output moves to the other device; the DSP clock and the graph stay.
    Output* output = system.m_Output;
    const int previous = system.m_Driver;
    system.m_Initialized = false;
    system.m_Mutex.Unlock();
    output->Stop();
    system.m_Mutex.Lock();
    system.m_Initialized = true;
    const DriverInfo* info = system.m_Drivers.empty() ? nullptr : &system.m_Drivers[static_cast<size_t>(driver)];
    if (output->Start(system, info, nullptr) == kOK)
    {
        system.m_Driver = driver;
        return kOK;
    }
    const DriverInfo* back = system.m_Drivers.empty() ? nullptr : &system.m_Drivers[static_cast<size_t>(previous)];
    output->Start(system, back, nullptr);
    return kErrOutputInit;
}

Result System::getDriver(int* driver)
{
    SOUNDKIT_SYSTEM_ENTRY("System::getDriver");
    if (driver == nullptr)
        return kErrInvalidParam;
    *driver = system.m_Driver;
    return kOK;
}

Result System::setSoftwareChannels(int count)
{
    SOUNDKIT_SYSTEM_ENTRY("System::setSoftwareChannels");
    SOUNDKIT_REQUIRE_NOT_INITIALIZED();
    if (count < 0 || count > 4095)
        return kErrInvalidParam;
    system.m_SoftwareChannels = count;
    return kOK;
}

Result System::getSoftwareChannels(int* count)
{
    SOUNDKIT_SYSTEM_ENTRY("System::getSoftwareChannels");
    if (count == nullptr)
        return kErrInvalidParam;
    *count = system.m_SoftwareChannels;
    return kOK;
}

Result System::setSoftwareFormat(int rate, int32_t format, int numOutputChannels, int maxInputChannels,
                                 int32_t resampler)
{
    SOUNDKIT_SYSTEM_ENTRY("System::setSoftwareFormat");
    SOUNDKIT_REQUIRE_NOT_INITIALIZED();
    if (rate < 8000 || rate > 192000 || (format != kFormatPCM16 && format != kFormatPCMFloat) || numOutputChannels < 0 ||
        numOutputChannels > 8 || maxInputChannels < 1 || maxInputChannels > 8 || resampler < kResamplerNoInterpolation ||
        resampler > kResamplerLinear)
        return kErrInvalidParam;
    system.m_Rate = rate;
    system.m_Format = format;
    system.m_OutputChannelSetting = numOutputChannels;
    system.m_MaxInputChannels = maxInputChannels;
    system.m_Resampler = resampler;
    return kOK;
}

Result System::getSoftwareFormat(int* rate, int32_t* format, int* numOutputChannels, int* maxInputChannels,
                                 int32_t* resampler, int* bits)
{
    SOUNDKIT_SYSTEM_UNLOCKED_ENTRY("System::getSoftwareFormat");
    if (rate != nullptr)
        *rate = system.m_Rate;
    if (format != nullptr)
        *format = system.m_Format;
    if (numOutputChannels != nullptr)
        *numOutputChannels = ChannelsForSpeakerMode(system.m_SpeakerMode, system.m_OutputChannelSetting);
    if (maxInputChannels != nullptr)
        *maxInputChannels = system.m_MaxInputChannels;
    if (resampler != nullptr)
        *resampler = system.m_Resampler;
    if (bits != nullptr)
        *bits = BytesPerSample(system.m_Format) * 8;
    return kOK;
}

Result System::setDSPBufferSize(unsigned int length, int numBuffers)
{
    SOUNDKIT_SYSTEM_ENTRY("System::setDSPBufferSize");
    SOUNDKIT_REQUIRE_NOT_INITIALIZED();
    if (length < 16 || length > 16384 || numBuffers < 2 || numBuffers > 16)
        return kErrInvalidParam;
    system.m_BufferLength = length;
    system.m_BufferCount = numBuffers;
    return kOK;
}

Result System::getDSPBufferSize(unsigned int* length, int* numBuffers)
{
    SOUNDKIT_SYSTEM_UNLOCKED_ENTRY("System::getDSPBufferSize");
    if (length != nullptr)
        *length = system.m_BufferLength;
    if (numBuffers != nullptr)
        *numBuffers = system.m_BufferCount;
    return kOK;
}

Result System::setFileSystem(FileOpenCallback open, FileCloseCallback close, FileReadCallback read,
                             FileSeekCallback seek, void* asyncRead, void* asyncCancel, int)
{
    SOUNDKIT_SYSTEM_ENTRY("System::setFileSystem");
    if (asyncRead != nullptr || asyncCancel != nullptr)
        return kErrUnsupported;
    const int given = (open != nullptr) + (close != nullptr) + (read != nullptr) + (seek != nullptr);
    if (given != 0 && given != 4)
        return kErrInvalidParam;
    system.m_Files = {open, close, read, seek};
    return kOK;
}

Result System::setSpeakerMode(int32_t mode)
{
    SOUNDKIT_SYSTEM_ENTRY("System::setSpeakerMode");
    SOUNDKIT_REQUIRE_NOT_INITIALIZED();
    if (mode < kSpeakerModeRaw || mode > kSpeakerModeStereoMatrix5Point1)
        return kErrInvalidSpeakerMode;
    system.m_SpeakerMode = mode;
    return kOK;
}

Result System::getSpeakerMode(int32_t* mode)
{
    SOUNDKIT_SYSTEM_ENTRY("System::getSpeakerMode");
    if (mode == nullptr)
        return kErrInvalidParam;
    *mode = system.m_SpeakerMode;
    return kOK;
}

Result System::setCallback(SystemCallback callback)
{
    SOUNDKIT_SYSTEM_ENTRY("System::setCallback");
    system.m_SystemCallback = callback;
    return kOK;
}

Result System::set3DRolloffCallback(RolloffCallback callback)
{
    SOUNDKIT_SYSTEM_ENTRY("System::set3DRolloffCallback");
    system.m_RolloffCallback = callback;
    return kOK;
}

Result System::setStreamBufferSize(unsigned int size, uint32_t unit)
{
    SOUNDKIT_SYSTEM_ENTRY("System::setStreamBufferSize");
    if (size == 0 || (unit != kTimeUnitRawBytes && unit != kTimeUnitPCM && unit != kTimeUnitMS && unit != kTimeUnitPCMBytes))
        return kErrInvalidParam;
    system.m_StreamBufferSize = size;
    system.m_StreamBufferUnit = unit;
    return kOK;
}

Result System::init(int maxChannels, uint32_t, void* extraDriverData)
{
    SOUNDKIT_SYSTEM_ENTRY("System::init");
    SOUNDKIT_REQUIRE_NOT_INITIALIZED();
    if (maxChannels < 1 || maxChannels > 4095)
        return kErrInvalidParam;
    system.ListDrivers();
    system.m_OutputChannels = ChannelsForSpeakerMode(system.m_SpeakerMode, system.m_OutputChannelSetting);
    if (system.AllocateBlockBuffers() != kOK)
        return kErrMemory;
    Output* output = CreateOutput(system.m_OutputType);
    if (output == nullptr)
        return kErrOutputInit;
    const DriverInfo* driver = system.m_Drivers.empty() || static_cast<size_t>(system.m_Driver) >= system.m_Drivers.size()
                                   ? nullptr
                                   : &system.m_Drivers[static_cast<size_t>(system.m_Driver)];
    system.m_MaxChannels = maxChannels;
    system.m_Initialized = true;
    system.m_Output = output;
    const Result started = output->Start(system, driver, extraDriverData);
    if (started != kOK)
    {
        system.m_Initialized = false;
        system.m_Output = nullptr;
        Delete(output, kMemoryNormal);
        return kErrOutputInit;
    }
    // A non-real-time output mixes inside update, on the caller's thread, with no deadline to keep:
    // its streams decode there when a block needs them, free of hand-overs between threads. A
    // real-time output's streams are decoded ahead by the stream thread.
    if (output->IsRealTime())
        system.m_StreamThread = StartStreamThread(system);
    return kOK;
}

Result System::close()
{
    SOUNDKIT_FAILURE_POINT("System::close");
    SystemImpl& system = *Impl(this);
    system.m_Mutex.Lock();
    if (!system.m_Initialized)
    {
        system.m_Mutex.Unlock();
        return kOK;
    }
    system.StopAllChannels();
    while (!system.m_Recordings.empty())
        EndRecording(system, system.m_Recordings.back().driver);
    // The program released the units and groups it built on the system's own before closing (the
    // unit it inserted at the master group's head took the head's link to the group's mixer with
    // it): the next init starts from the graph a new system has, as the first one did.
    ConnectSystemGraph(system);
    // A room still ringing at the close would ring on after the next init: the next room to
    // become audible starts the global reverb afresh.
    system.m_GlobalReverbAudible = false;
    system.m_Initialized = false;
    Output* output = system.m_Output;
    system.m_Output = nullptr;
    StreamThread* streams = system.m_StreamThread;
    system.m_StreamThread = nullptr;
    system.m_Mutex.Unlock();
    // The output's thread and the stream thread may wait for the lock: they stop outside it.
    output->Stop();
    Delete(output, kMemoryNormal);
    StopStreamThread(streams);
    return kOK;
}

Result System::update()
{
    SOUNDKIT_SYSTEM_ENTRY("System::update");
    SOUNDKIT_REQUIRE_INITIALIZED();
    if (system.m_InUpdate)
        return kErrUpdateReentered;
    system.m_InUpdate = true;
    if (TakeDriverListChange(system.m_OutputType))
    {
        system.m_DriversListed = false;
        system.ListDrivers();
        if (system.m_SystemCallback != nullptr)
            system.m_SystemCallback(&system, kSystemCallbackDeviceListChanged, nullptr, nullptr);
    }
    system.Update3D();
    system.AssignVoices();
    system.UpdateGlobalReverb();
    system.DeliverCallbacks();
    if (system.m_Initialized && system.m_Output != nullptr && !system.m_Output->IsRealTime())
    {
        const float* block = system.MixBlock();
        system.m_Output->Write(block, system.m_BufferLength, system.m_OutputChannels);
    }
    system.m_InUpdate = false;
    return kOK;
}

Result System::set3DSettings(float dopplerScale, float distanceFactor, float rolloffScale)
{
    SOUNDKIT_SYSTEM_ENTRY("System::set3DSettings");
    if (!std::isfinite(dopplerScale) || !std::isfinite(distanceFactor) || !std::isfinite(rolloffScale))
        return kErrInvalidFloat;
    if (dopplerScale < 0.0f || distanceFactor <= 0.0f || rolloffScale < 0.0f)
        return kErrInvalidParam;
    system.m_DopplerScale = dopplerScale;
    system.m_DistanceFactor = distanceFactor;
    system.m_RolloffScale = rolloffScale;
    return kOK;
}

Result System::get3DSettings(float* dopplerScale, float* distanceFactor, float* rolloffScale)
{
    SOUNDKIT_SYSTEM_ENTRY("System::get3DSettings");
    if (dopplerScale != nullptr)
        *dopplerScale = system.m_DopplerScale;
    if (distanceFactor != nullptr)
        *distanceFactor = system.m_DistanceFactor;
    if (rolloffScale != nullptr)
        *rolloffScale = system.m_RolloffScale;
    return kOK;
}

Result System::set3DListenerAttributes(int listener, const Vector* position, const Vector* velocity,
                                       const Vector* forward, const Vector* up)
{
    SOUNDKIT_SYSTEM_ENTRY("System::set3DListenerAttributes");
    if (listener != 0)
        return kErrInvalidParam;
    if (!FiniteVector(position) || !FiniteVector(velocity) || !FiniteVector(forward) || !FiniteVector(up))
        return kErrInvalidVector;
    if (position != nullptr)
        system.m_ListenerPosition = *position;
    if (velocity != nullptr)
        system.m_ListenerVelocity = *velocity;
    if (forward != nullptr)
        system.m_ListenerForward = *forward;
    if (up != nullptr)
        system.m_ListenerUp = *up;
    return kOK;
}

Result System::get3DListenerAttributes(int listener, Vector* position, Vector* velocity, Vector* forward, Vector* up)
{
    SOUNDKIT_SYSTEM_ENTRY("System::get3DListenerAttributes");
    if (listener != 0)
        return kErrInvalidParam;
    if (position != nullptr)
        *position = system.m_ListenerPosition;
    if (velocity != nullptr)
        *velocity = system.m_ListenerVelocity;
    if (forward != nullptr)
        *forward = system.m_ListenerForward;
    if (up != nullptr)
        *up = system.m_ListenerUp;
    return kOK;
}

Result System::getVersion(unsigned int* version)
{
    SOUNDKIT_SYSTEM_ENTRY("System::getVersion");
    if (version == nullptr)
        return kErrInvalidParam;
    *version = 0x00010000;
    return kOK;
}

Result System::getDSPClock(unsigned int* high, unsigned int* low)
{
    SOUNDKIT_SYSTEM_UNLOCKED_ENTRY("System::getDSPClock");
    const uint64_t clock = system.m_DSPClock.load(std::memory_order_acquire);
    if (high != nullptr)
        *high = static_cast<unsigned int>(clock >> 32);
    if (low != nullptr)
        *low = static_cast<unsigned int>(clock);
    return kOK;
}

Result System::getChannelsPlaying(int* count)
{
    SOUNDKIT_SYSTEM_ENTRY("System::getChannelsPlaying");
    if (count == nullptr)
        return kErrInvalidParam;
    int playing = 0;
    for (Link* link = system.m_Channels.First(); link != system.m_Channels.End(); link = link->next)
        playing += IsLive(*static_cast<ChannelImpl*>(link->owner)) ? 1 : 0;
    *count = playing;
    return kOK;
}

Result System::createSound(const char* nameOrData, uint32_t mode, CreateSoundExInfo* exinfo, Sound** sound)
{
    SOUNDKIT_SYSTEM_ENTRY("System::createSound");
    if (sound == nullptr)
        return kErrInvalidParam;
    *sound = nullptr;
    SOUNDKIT_REQUIRE_INITIALIZED();
    SoundImpl* created = nullptr;
    const Result result = CreateSoundObject(system, nameOrData, mode, exinfo, &created);
    *sound = created;
    return result;
}

Result System::createDSP(const DSPDescription* description, DSP** dsp)
{
    SOUNDKIT_SYSTEM_ENTRY("System::createDSP");
    if (description == nullptr || dsp == nullptr || description->numparameters < 0 ||
        (description->numparameters > 0 && description->paramdesc == nullptr))
        return kErrInvalidParam;
    *dsp = nullptr;
    UnitImpl* unit = CreateUnit(system, kUnitCustom, kDSPTypeUnknown);
    if (unit == nullptr)
        return kErrMemory;
    unit->m_Description = *description;
    unit->m_Description.name[sizeof(unit->m_Description.name) - 1] = '\0';
    unit->m_UserData = description->userdata;
    unit->m_State.instance = unit;
    unit->m_State.plugindata = nullptr;
    for (int i = 0; i < description->numparameters; ++i)
        unit->m_CustomValues.push_back(description->paramdesc[i].defaultval);
    if (description->create != nullptr)
    {
        const Result created = description->create(&unit->m_State);
        if (created != kOK)
        {
            DestroyUnit(unit);
            return created;
        }
    }
    *dsp = unit;
    return kOK;
}

Result System::createDSPByType(int32_t type, DSP** dsp)
{
    SOUNDKIT_SYSTEM_ENTRY("System::createDSPByType");
    if (dsp == nullptr)
        return kErrInvalidParam;
    *dsp = nullptr;
    UnitImpl* unit = CreateUnit(system, kUnitBuiltin, type);
    if (unit == nullptr)
        return kErrInvalidParam;
    *dsp = unit;
    return kOK;
}

Result System::createChannelGroup(const char* name, ChannelGroup** group)
{
    SOUNDKIT_SYSTEM_ENTRY("System::createChannelGroup");
    if (group == nullptr)
        return kErrInvalidParam;
    GroupImpl* created = CreateGroup(system, name, false);
    if (created == nullptr)
        return kErrMemory;
    AttachGroup(*system.m_MasterGroup, *created);
    *group = created;
    return kOK;
}

Result System::createReverb(Reverb** reverb)
{
    SOUNDKIT_SYSTEM_ENTRY("System::createReverb");
    if (reverb == nullptr)
        return kErrInvalidParam;
    ReverbImpl* created = New<ReverbImpl>(kMemoryNormal);
    if (created == nullptr)
        return kErrMemory;
    created->m_System = &system;
    created->m_Properties = SilentReverbProperties();
    system.m_Reverbs.PushBack(created->m_SystemLink, created);
    *reverb = created;
    return kOK;
}

Result System::playSound(int channelIndex, Sound* sound, bool paused, Channel** channel)
{
    SOUNDKIT_SYSTEM_ENTRY("System::playSound");
    if (channel != nullptr)
        *channel = nullptr;
    SOUNDKIT_REQUIRE_INITIALIZED();
    if (channelIndex != kChannelFree || sound == nullptr)
        return kErrInvalidParam;
    SoundImpl& played = *Impl(sound);
    const int32_t state = played.m_OpenState.load(std::memory_order_acquire);
    if (state == kOpenStateLoading)
        return kErrNotReady;
    if (state == kOpenStateError)
        return played.m_OpenResult;
    if (played.m_Storage == kStorageNone)
        return kErrInvalidParam;
    if (played.m_Storage == kStorageStream && (played.m_Stream == nullptr || played.m_Stream->decoder == nullptr))
        return kErrNotReady;
    if (played.m_StreamChannel != nullptr)
    {
        // A stream plays on one channel: the new play takes it over.
        ChannelImpl& previous = *played.m_StreamChannel;
        previous.m_Stolen = true;
        system.EndChannel(previous, false);
    }
    const Result room = TakeVirtualVoice(system, played.m_DefaultPriority);
    if (room != kOK)
        return room;
    ChannelImpl* created = NewChannel(system, &played, nullptr, paused);
    if (created == nullptr)
        return kErrMemory;
    if (played.m_Storage == kStorageStream)
        StartStream(played, *created);
    if (channel != nullptr)
        *channel = created;
    return kOK;
}

Result System::playDSP(int channelIndex, DSP* dsp, bool paused, Channel** channel)
{
    SOUNDKIT_SYSTEM_ENTRY("System::playDSP");
    if (channel != nullptr)
        *channel = nullptr;
    SOUNDKIT_REQUIRE_INITIALIZED();
    if (channelIndex != kChannelFree || dsp == nullptr)
        return kErrInvalidParam;
    UnitImpl& unit = *Impl(dsp);
    if (unit.m_Kind == kUnitGroupHead || unit.m_Kind == kUnitGroupMixer || unit.m_Kind == kUnitOutput)
        return kErrInvalidParam;
    const Result room = TakeVirtualVoice(system, 128);
    if (room != kOK)
        return room;
    ChannelImpl* created = NewChannel(system, nullptr, &unit, paused);
    if (created == nullptr)
        return kErrMemory;
    if (channel != nullptr)
        *channel = created;
    return kOK;
}

Result System::getMasterChannelGroup(ChannelGroup** group)
{
    SOUNDKIT_SYSTEM_ENTRY("System::getMasterChannelGroup");
    if (group == nullptr)
        return kErrInvalidParam;
    *group = system.m_MasterGroup;
    return kOK;
}

Result System::getDSPHead(DSP** dsp)
{
    SOUNDKIT_SYSTEM_ENTRY("System::getDSPHead");
    if (dsp == nullptr)
        return kErrInvalidParam;
    *dsp = system.m_OutputUnit;
    return kOK;
}

Result System::getRecordNumDrivers(int* count)
{
    SOUNDKIT_SYSTEM_ENTRY("System::getRecordNumDrivers");
    if (count == nullptr)
        return kErrInvalidParam;
    ListRecordDrivers(system);
    *count = static_cast<int>(system.m_RecordDrivers.size());
    return kOK;
}

Result System::getRecordDriverInfo(int id, char* name, int nameLength, GUID* guid)
{
    SOUNDKIT_SYSTEM_ENTRY("System::getRecordDriverInfo");
    ListRecordDrivers(system);
    if (id < 0 || static_cast<size_t>(id) >= system.m_RecordDrivers.size())
        return kErrInvalidParam;
    const DriverInfo& driver = system.m_RecordDrivers[static_cast<size_t>(id)];
    CopyOut(name, nameLength, driver.name);
    if (guid != nullptr)
        *guid = driver.guid;
    return kOK;
}

Result System::getRecordDriverCaps(int id, uint32_t* caps, int* minFrequency, int* maxFrequency)
{
    SOUNDKIT_SYSTEM_ENTRY("System::getRecordDriverCaps");
    ListRecordDrivers(system);
    if (id < 0 || static_cast<size_t>(id) >= system.m_RecordDrivers.size())
        return kErrInvalidParam;
    const DriverInfo& driver = system.m_RecordDrivers[static_cast<size_t>(id)];
    if (caps != nullptr)
        *caps = kCapsFormatPCM16 | kCapsFormatPCMFloat;
    if (minFrequency != nullptr)
        *minFrequency = 8000;
    if (maxFrequency != nullptr)
        *maxFrequency = driver.rate > 8000 ? driver.rate : 48000;
    return kOK;
}

Result System::recordStart(int id, Sound* sound, bool loop)
{
    SOUNDKIT_SYSTEM_ENTRY("System::recordStart");
    SOUNDKIT_REQUIRE_INITIALIZED();
    ListRecordDrivers(system);
    if (id < 0 || static_cast<size_t>(id) >= system.m_RecordDrivers.size() || sound == nullptr)
        return kErrInvalidParam;
    SoundImpl& target = *Impl(sound);
    if (target.m_OpenState.load() != kOpenStateReady)
        return kErrNotReady;
    if (target.m_Storage != kStorageSample || target.m_LengthFrames == 0)
        return kErrNotASample;
    EndRecording(system, id);
    Recording recording;
    recording.driver = id;
    recording.sound = &target;
    recording.loop = loop;
    recording.running = true;
    recording.info = system.m_RecordDrivers[static_cast<size_t>(id)];
    system.m_Recordings.push_back(recording);
    if (!recording.info.fromSeam)
    {
        Recording& stored = system.m_Recordings.back();
        stored.device = OpenCaptureDevice(system, stored);
        if (stored.device == nullptr)
        {
            system.m_Recordings.pop_back();
            return kErrRecordDriver;
        }
    }
    return kOK;
}

Result System::recordStop(int id)
{
    SOUNDKIT_SYSTEM_ENTRY("System::recordStop");
    if (FindRecording(system, id) == nullptr)
        return kErrRecordNotStarted;
    EndRecording(system, id);
    return kOK;
}

Result System::getRecordPosition(int id, unsigned int* position)
{
    SOUNDKIT_SYSTEM_ENTRY("System::getRecordPosition");
    if (position == nullptr)
        return kErrInvalidParam;
    const Recording* recording = FindRecording(system, id);
    *position = recording != nullptr ? recording->position : 0;
    return kOK;
}

Result System::isRecording(int id, bool* recording)
{
    SOUNDKIT_SYSTEM_ENTRY("System::isRecording");
    if (recording == nullptr)
        return kErrInvalidParam;
    const Recording* found = FindRecording(system, id);
    *recording = found != nullptr && found->running;
    return kOK;
}

namespace Internal
{
void WriteCapturedFrames(SystemImpl&, Recording& recording, const float* frames, unsigned int frameCount)
{
    SoundImpl& sound = *recording.sound;
    const size_t frameBytes = static_cast<size_t>(BytesPerSample(sound.m_Format)) * sound.m_Channels;
    while (frameCount > 0 && recording.running)
    {
        if (recording.position >= sound.m_LengthFrames)
        {
            if (!recording.loop)
            {
                recording.running = false;
                break;
            }
            recording.position = 0;
        }
        uint64_t count = sound.m_LengthFrames - recording.position;
        if (count > frameCount)
            count = frameCount;
        ConvertFromFloat(frames, sound.m_Format, static_cast<size_t>(count) * sound.m_Channels,
                         sound.m_Data + recording.position * frameBytes);
        frames += count * sound.m_Channels;
        frameCount -= static_cast<unsigned int>(count);
        recording.position += static_cast<unsigned int>(count);
    }
}

void StopRecordingsOf(SystemImpl& system, SoundImpl& sound)
{
    for (size_t i = system.m_Recordings.size(); i > 0; --i)
    {
        if (system.m_Recordings[i - 1].sound == &sound)
            EndRecording(system, system.m_Recordings[i - 1].driver);
    }
}
} // namespace Internal

namespace Testing
{
bool FeedCaptureData(System* system, int driver, const float* frames, unsigned int frameCount)
{
    SystemImpl& impl = *Impl(system);
    Mutex::AutoLock lock(impl.m_Mutex);
    Recording* recording = FindRecording(impl, driver);
    if (recording == nullptr || !recording->running || !recording->info.fromSeam)
        return false;
    WriteCapturedFrames(impl, *recording, frames, frameCount);
    return true;
}

int GetLiveObjectCount(System* system)
{
    SystemImpl& impl = *Impl(system);
    Mutex::AutoLock lock(impl.m_Mutex);
    Mutex::AutoLock soundLock(impl.m_SoundListMutex);
    return impl.m_Sounds.Count() + impl.m_Groups.Count() + impl.m_Units.Count() + impl.m_Reverbs.Count() +
           impl.m_Channels.Count();
}
} // namespace Testing
} // namespace SoundKit
