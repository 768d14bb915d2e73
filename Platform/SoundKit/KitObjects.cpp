// The calls of channel groups, DSP units, their connections and 3D reverbs.

#include "Platform/SoundKit/KitInternal.h"

#include <cmath>
#include <cstdio>

namespace SoundKit
{
namespace Internal
{
namespace
{
bool IsSystemUnit(const UnitImpl& unit)
{
    return unit.m_Kind == kUnitGroupHead || unit.m_Kind == kUnitGroupMixer || unit.m_Kind == kUnitOutput ||
           unit.m_Kind == kUnitReverbSend || unit.m_GlobalReverb;
}

bool IsAncestorGroup(const GroupImpl* candidate, const GroupImpl* group)
{
    for (; group != nullptr; group = group->m_Parent)
    {
        if (group == candidate)
            return true;
    }
    return false;
}

const char* UnitName(const UnitImpl& unit)
{
    switch (unit.m_Kind)
    {
    case kUnitOutput:
        return "Output";
    case kUnitGroupHead:
        return unit.m_Group->m_Name;
    case kUnitGroupMixer:
        return "ChannelGroup Mixer";
    case kUnitReverbSend:
        return "Reverb Send";
    case kUnitCustom:
        return unit.m_Description.name;
    case kUnitBuiltin:
        return unit.m_Effect->name;
    }
    return "";
}

int ParameterCount(const UnitImpl& unit)
{
    if (unit.m_Kind == kUnitBuiltin)
        return unit.m_Effect->parameterCount;
    if (unit.m_Kind == kUnitCustom)
        return unit.m_Description.numparameters;
    return 0;
}

#define SOUNDKIT_GROUP_ENTRY(operation)                                                                               \
    SOUNDKIT_FAILURE_POINT(operation);                                                                                \
    GroupImpl& group = *Impl(this);                                                                                   \
    SystemImpl& system = *group.m_System;                                                                             \
    Mutex::AutoLock groupLock(system.m_Mutex)

#define SOUNDKIT_UNIT_ENTRY(operation)                                                                                \
    SOUNDKIT_FAILURE_POINT(operation);                                                                                \
    UnitImpl& unit = *Impl(this);                                                                                     \
    SystemImpl& system = *unit.m_System;                                                                              \
    Mutex::AutoLock unitLock(system.m_Mutex)

#define SOUNDKIT_REVERB_ENTRY(operation)                                                                              \
    SOUNDKIT_FAILURE_POINT(operation);                                                                                \
    ReverbImpl& reverb = *Impl(this);                                                                                 \
    Mutex::AutoLock reverbLock(reverb.m_System->m_Mutex)
} // namespace
} // namespace Internal

using namespace Internal;

Result ChannelGroup::release()
{
    SOUNDKIT_GROUP_ENTRY("ChannelGroup::release");
    if (group.m_IsMaster)
        return kErrGroupOwned;
    GroupImpl& master = *system.m_MasterGroup;
    while (!group.m_Channels.IsEmpty())
    {
        ChannelImpl& channel = *group.m_Channels.FrontOwner<ChannelImpl>();
        channel.m_Group = &master;
        master.m_Channels.PushBack(channel.m_GroupLink, &channel);
    }
    // A channel that ended in the group but waits for its callback names the master from now on.
    for (Link* link = system.m_Channels.First(); link != system.m_Channels.End(); link = link->next)
    {
        ChannelImpl& channel = *static_cast<ChannelImpl*>(link->owner);
        if (channel.m_Group == &group)
            channel.m_Group = &master;
    }
    while (!group.m_Children.empty())
        AttachGroup(master, *group.m_Children.back());
    DetachGroup(group);
    DestroyGroup(&group);
    return kOK;
}

Result ChannelGroup::setVolume(float volume)
{
    SOUNDKIT_GROUP_ENTRY("ChannelGroup::setVolume");
    if (!std::isfinite(volume))
        return kErrInvalidFloat;
    group.m_Volume = volume;
    return kOK;
}

Result ChannelGroup::getVolume(float* volume)
{
    SOUNDKIT_GROUP_ENTRY("ChannelGroup::getVolume");
    if (volume == nullptr)
        return kErrInvalidParam;
    *volume = group.m_Volume;
    return kOK;
}

Result ChannelGroup::setPitch(float pitch)
{
    SOUNDKIT_GROUP_ENTRY("ChannelGroup::setPitch");
    if (!std::isfinite(pitch))
        return kErrInvalidFloat;
    if (pitch < 0.0f)
        return kErrInvalidParam;
    group.m_Pitch = pitch;
    return kOK;
}

Result ChannelGroup::setMute(bool mute)
{
    SOUNDKIT_GROUP_ENTRY("ChannelGroup::setMute");
    group.m_Mute = mute;
    return kOK;
}

Result ChannelGroup::getMute(bool* mute)
{
    SOUNDKIT_GROUP_ENTRY("ChannelGroup::getMute");
    if (mute == nullptr)
        return kErrInvalidParam;
    *mute = group.m_Mute;
    return kOK;
}

Result ChannelGroup::setAudibilityFactor(float factor)
{
    SOUNDKIT_GROUP_ENTRY("ChannelGroup::setAudibilityFactor");
    if (!std::isfinite(factor))
        return kErrInvalidFloat;
    group.m_AudibilityFactor = factor < 0.0f ? 0.0f : factor;
    return kOK;
}

Result ChannelGroup::addGroup(ChannelGroup* child)
{
    SOUNDKIT_GROUP_ENTRY("ChannelGroup::addGroup");
    if (child == nullptr)
        return kErrInvalidParam;
    GroupImpl& added = *Impl(child);
    if (added.m_System != &system || added.m_IsMaster)
        return kErrInvalidParam;
    if (IsAncestorGroup(&added, &group))
        return kErrGroupCycle;
    AttachGroup(group, added);
    return kOK;
}

Result ChannelGroup::getNumGroups(int* count)
{
    SOUNDKIT_GROUP_ENTRY("ChannelGroup::getNumGroups");
    if (count == nullptr)
        return kErrInvalidParam;
    *count = static_cast<int>(group.m_Children.size());
    return kOK;
}

Result ChannelGroup::getGroup(int index, ChannelGroup** child)
{
    SOUNDKIT_GROUP_ENTRY("ChannelGroup::getGroup");
    if (child == nullptr || index < 0 || static_cast<size_t>(index) >= group.m_Children.size())
        return kErrInvalidParam;
    *child = group.m_Children[static_cast<size_t>(index)];
    return kOK;
}

Result ChannelGroup::getParentGroup(ChannelGroup** parent)
{
    SOUNDKIT_GROUP_ENTRY("ChannelGroup::getParentGroup");
    if (parent == nullptr)
        return kErrInvalidParam;
    *parent = group.m_Parent;
    return kOK;
}

Result ChannelGroup::addDSP(DSP* dsp, DSPConnection** connection)
{
    SOUNDKIT_GROUP_ENTRY("ChannelGroup::addDSP");
    if (connection != nullptr)
        *connection = nullptr;
    if (dsp == nullptr)
        return kErrInvalidParam;
    UnitImpl& unit = *Impl(dsp);
    if (unit.m_System != &system || IsSystemUnit(unit))
        return kErrInvalidParam;
    DisconnectAll(unit, true, true);
    UnitImpl& head = *group.m_Head;
    // The unit takes over the head's inputs, in their order and at their levels.
    while (!head.m_Inputs.empty())
    {
        ConnectionImpl* moved = head.m_Inputs.front();
        UnitImpl& input = *moved->m_Input;
        const float mix = moved->m_Mix;
        Disconnect(moved);
        ConnectionImpl* reconnected = nullptr;
        if (Connect(unit, input, -1, &reconnected) == kOK)
            reconnected->m_Mix = mix;
    }
    ConnectionImpl* made = nullptr;
    const Result result = Connect(head, unit, -1, &made);
    if (connection != nullptr)
        *connection = made;
    return result;
}

Result ChannelGroup::getDSPHead(DSP** dsp)
{
    SOUNDKIT_GROUP_ENTRY("ChannelGroup::getDSPHead");
    if (dsp == nullptr)
        return kErrInvalidParam;
    *dsp = group.m_Head;
    return kOK;
}

Result ChannelGroup::getName(char* name, int nameLength)
{
    SOUNDKIT_GROUP_ENTRY("ChannelGroup::getName");
    if (name == nullptr)
        return kErrInvalidParam;
    CopyOut(name, nameLength, group.m_Name);
    return kOK;
}

Result ChannelGroup::getNumChannels(int* count)
{
    SOUNDKIT_GROUP_ENTRY("ChannelGroup::getNumChannels");
    if (count == nullptr)
        return kErrInvalidParam;
    *count = group.m_Channels.Count();
    return kOK;
}

Result ChannelGroup::getChannel(int index, Channel** channel)
{
    SOUNDKIT_GROUP_ENTRY("ChannelGroup::getChannel");
    if (channel == nullptr || index < 0)
        return kErrInvalidParam;
    int position = 0;
    for (Link* link = group.m_Channels.First(); link != group.m_Channels.End(); link = link->next, ++position)
    {
        if (position == index)
        {
            *channel = static_cast<ChannelImpl*>(link->owner);
            return kOK;
        }
    }
    return kErrInvalidParam;
}

Result ChannelGroup::getWaveData(float* values, int count, int channelOffset)
{
    SOUNDKIT_GROUP_ENTRY("ChannelGroup::getWaveData");
    return ReadWave(system, *group.m_Head, values, count, channelOffset);
}

Result ChannelGroup::getSpectrum(float* values, int count, int channelOffset, int32_t window)
{
    SOUNDKIT_GROUP_ENTRY("ChannelGroup::getSpectrum");
    return ReadSpectrum(system, *group.m_Head, values, count, channelOffset, window);
}

Result DSP::release()
{
    SOUNDKIT_UNIT_ENTRY("DSP::release");
    if (IsSystemUnit(unit))
        return kErrGroupOwned;
    Link* link = system.m_Channels.First();
    while (link != system.m_Channels.End())
    {
        ChannelImpl& channel = *static_cast<ChannelImpl*>(link->owner);
        link = link->next;
        if (channel.m_SourceUnit == &unit)
        {
            system.EndChannel(channel, true);
            link = system.m_Channels.First();
        }
    }
    if (unit.m_Kind == kUnitCustom && unit.m_Description.release != nullptr)
    {
        unit.m_State.instance = &unit;
        unit.m_Description.release(&unit.m_State);
    }
    DestroyUnit(&unit);
    return kOK;
}

Result DSP::getSystemObject(System** result)
{
    SOUNDKIT_UNIT_ENTRY("DSP::getSystemObject");
    if (result == nullptr)
        return kErrInvalidParam;
    *result = &system;
    return kOK;
}

Result DSP::addInput(DSP* input, DSPConnection** connection)
{
    SOUNDKIT_UNIT_ENTRY("DSP::addInput");
    if (connection != nullptr)
        *connection = nullptr;
    if (input == nullptr || Impl(input)->m_System != &system)
        return kErrInvalidParam;
    ConnectionImpl* made = nullptr;
    const Result result = Connect(unit, *Impl(input), -1, &made);
    if (connection != nullptr)
        *connection = made;
    return result;
}

Result DSP::disconnectAll(bool inputs, bool outputs)
{
    SOUNDKIT_UNIT_ENTRY("DSP::disconnectAll");
    DisconnectAll(unit, inputs, outputs);
    return kOK;
}

Result DSP::remove()
{
    SOUNDKIT_UNIT_ENTRY("DSP::remove");
    if (IsSystemUnit(unit))
        return kErrGroupOwned;
    // Each output takes the unit's inputs in the unit's place, in their order.
    Array<ConnectionImpl*> outputs = unit.m_Outputs;
    for (ConnectionImpl* out : outputs)
    {
        UnitImpl& downstream = *out->m_Output;
        int position = 0;
        for (size_t i = 0; i < downstream.m_Inputs.size(); ++i)
        {
            if (downstream.m_Inputs[i] == out)
            {
                position = static_cast<int>(i);
                break;
            }
        }
        Disconnect(out);
        for (size_t i = 0; i < unit.m_Inputs.size(); ++i)
        {
            ConnectionImpl* made = nullptr;
            if (Connect(downstream, *unit.m_Inputs[i]->m_Input, position, &made) == kOK)
            {
                made->m_Mix = unit.m_Inputs[i]->m_Mix;
                ++position;
            }
        }
    }
    DisconnectAll(unit, true, true);
    return kOK;
}

Result DSP::getNumInputs(int* count)
{
    SOUNDKIT_UNIT_ENTRY("DSP::getNumInputs");
    if (count == nullptr)
        return kErrInvalidParam;
    *count = static_cast<int>(unit.m_Inputs.size());
    return kOK;
}

Result DSP::getInput(int index, DSP** input, DSPConnection** connection)
{
    SOUNDKIT_UNIT_ENTRY("DSP::getInput");
    if (index < 0 || static_cast<size_t>(index) >= unit.m_Inputs.size())
        return kErrInvalidParam;
    ConnectionImpl* found = unit.m_Inputs[static_cast<size_t>(index)];
    if (input != nullptr)
        *input = found->m_Input;
    if (connection != nullptr)
        *connection = found;
    return kOK;
}

Result DSP::getOutput(int index, DSP** output, DSPConnection** connection)
{
    SOUNDKIT_UNIT_ENTRY("DSP::getOutput");
    if (index < 0 || static_cast<size_t>(index) >= unit.m_Outputs.size())
        return kErrInvalidParam;
    ConnectionImpl* found = unit.m_Outputs[static_cast<size_t>(index)];
    if (output != nullptr)
        *output = found->m_Output;
    if (connection != nullptr)
        *connection = found;
    return kOK;
}

Result DSP::setActive(bool active)
{
    SOUNDKIT_UNIT_ENTRY("DSP::setActive");
    unit.m_Active = active;
    return kOK;
}

Result DSP::getActive(bool* active)
{
    SOUNDKIT_UNIT_ENTRY("DSP::getActive");
    if (active == nullptr)
        return kErrInvalidParam;
    *active = unit.m_Active;
    return kOK;
}

Result DSP::setBypass(bool bypass)
{
    SOUNDKIT_UNIT_ENTRY("DSP::setBypass");
    unit.m_Bypass = bypass;
    return kOK;
}

Result DSP::getBypass(bool* bypass)
{
    SOUNDKIT_UNIT_ENTRY("DSP::getBypass");
    if (bypass == nullptr)
        return kErrInvalidParam;
    *bypass = unit.m_Bypass;
    return kOK;
}

Result DSP::reset()
{
    SOUNDKIT_UNIT_ENTRY("DSP::reset");
    if (unit.m_Kind == kUnitBuiltin)
        unit.m_Effect->Reset();
    else if (unit.m_Kind == kUnitCustom && unit.m_Description.reset != nullptr)
        return unit.m_Description.reset(&unit.m_State);
    return kOK;
}

Result DSP::setParameter(int index, float value)
{
    SOUNDKIT_UNIT_ENTRY("DSP::setParameter");
    if (!std::isfinite(value))
        return kErrInvalidFloat;
    if (index < 0 || index >= ParameterCount(unit))
        return kErrInvalidParam;
    if (unit.m_Kind == kUnitBuiltin)
    {
        const ParameterInfo& info = unit.m_Effect->parameters[index];
        if (value < info.min || value > info.max)
            return kErrInvalidParam;
        unit.m_Effect->values[index] = value;
        unit.m_Effect->Configure();
        return kOK;
    }
    const DSPParameterDesc& info = unit.m_Description.paramdesc[index];
    if (value < info.min || value > info.max)
        return kErrInvalidParam;
    unit.m_CustomValues[static_cast<size_t>(index)] = value;
    if (unit.m_Description.setparameter != nullptr)
    {
        unit.m_State.instance = &unit;
        return unit.m_Description.setparameter(&unit.m_State, index, value);
    }
    return kOK;
}

Result DSP::getParameter(int index, float* value, char* valueText, int valueTextLength)
{
    SOUNDKIT_UNIT_ENTRY("DSP::getParameter");
    if (index < 0 || index >= ParameterCount(unit))
        return kErrInvalidParam;
    float current = 0.0f;
    char text[32] = {};
    if (unit.m_Kind == kUnitBuiltin)
    {
        current = unit.m_Effect->values[index];
        snprintf(text, sizeof(text), "%.2f", current);
    }
    else
    {
        current = unit.m_CustomValues[static_cast<size_t>(index)];
        if (unit.m_Description.getparameter != nullptr)
        {
            unit.m_State.instance = &unit;
            const Result result = unit.m_Description.getparameter(&unit.m_State, index, &current, text);
            if (result != kOK)
                return result;
            text[sizeof(text) - 1] = '\0';
        }
        else
        {
            snprintf(text, sizeof(text), "%.2f", current);
        }
    }
    if (value != nullptr)
        *value = current;
    CopyOut(valueText, valueTextLength, text);
    return kOK;
}

Result DSP::getNumParameters(int* count)
{
    SOUNDKIT_UNIT_ENTRY("DSP::getNumParameters");
    if (count == nullptr)
        return kErrInvalidParam;
    *count = ParameterCount(unit);
    return kOK;
}

Result DSP::getParameterInfo(int index, char* name, char* label, char* description, int descriptionLength, float* min,
                             float* max)
{
    SOUNDKIT_UNIT_ENTRY("DSP::getParameterInfo");
    if (index < 0 || index >= ParameterCount(unit))
        return kErrInvalidParam;
    if (unit.m_Kind == kUnitBuiltin)
    {
        const ParameterInfo& info = unit.m_Effect->parameters[index];
        CopyOut(name, 16, info.name);
        CopyOut(label, 16, info.label);
        CopyOut(description, descriptionLength, info.description);
        if (min != nullptr)
            *min = info.min;
        if (max != nullptr)
            *max = info.max;
        return kOK;
    }
    const DSPParameterDesc& info = unit.m_Description.paramdesc[index];
    char text[17] = {};
    memcpy(text, info.name, 16);
    CopyOut(name, 16, text);
    memcpy(text, info.label, 16);
    CopyOut(label, 16, text);
    CopyOut(description, descriptionLength, info.description);
    if (min != nullptr)
        *min = info.min;
    if (max != nullptr)
        *max = info.max;
    return kOK;
}

Result DSP::getInfo(char* name, unsigned int* version, int* channels, int* configWidth, int* configHeight)
{
    SOUNDKIT_UNIT_ENTRY("DSP::getInfo");
    CopyOut(name, 32, UnitName(unit));
    const bool custom = unit.m_Kind == kUnitCustom;
    if (version != nullptr)
        *version = custom ? unit.m_Description.version : 0x00010000;
    if (channels != nullptr)
        *channels = custom && unit.m_Description.channels != 0 ? unit.m_Description.channels : system.m_OutputChannels;
    if (configWidth != nullptr)
        *configWidth = custom ? unit.m_Description.configwidth : 0;
    if (configHeight != nullptr)
        *configHeight = custom ? unit.m_Description.configheight : 0;
    return kOK;
}

Result DSP::getType(int32_t* type)
{
    SOUNDKIT_UNIT_ENTRY("DSP::getType");
    if (type == nullptr)
        return kErrInvalidParam;
    *type = unit.m_Type;
    return kOK;
}

Result DSP::setUserData(void* userData)
{
    SOUNDKIT_UNIT_ENTRY("DSP::setUserData");
    unit.m_UserData = userData;
    return kOK;
}

Result DSP::getUsage(uint16_t* usage)
{
    SOUNDKIT_UNIT_ENTRY("DSP::getUsage");
    if (usage == nullptr)
        return kErrInvalidParam;
    *usage = static_cast<uint16_t>(unit.m_Usage.load(std::memory_order_relaxed));
    return kOK;
}

Result DSP::getUserData(void** userData)
{
    SOUNDKIT_UNIT_ENTRY("DSP::getUserData");
    if (userData == nullptr)
        return kErrInvalidParam;
    *userData = unit.m_UserData;
    return kOK;
}

Result DSPConnection::setMix(float volume)
{
    SOUNDKIT_FAILURE_POINT("DSPConnection::setMix");
    ConnectionImpl& connection = *Impl(this);
    Mutex::AutoLock lock(connection.m_System->m_Mutex);
    if (!std::isfinite(volume))
        return kErrInvalidFloat;
    connection.m_Mix = volume;
    return kOK;
}

Result DSPConnection::getMix(float* volume)
{
    SOUNDKIT_FAILURE_POINT("DSPConnection::getMix");
    ConnectionImpl& connection = *Impl(this);
    Mutex::AutoLock lock(connection.m_System->m_Mutex);
    if (volume == nullptr)
        return kErrInvalidParam;
    *volume = connection.m_Mix;
    return kOK;
}

Result Reverb::release()
{
    SOUNDKIT_FAILURE_POINT("Reverb::release");
    ReverbImpl& reverb = *Impl(this);
    SystemImpl& system = *reverb.m_System;
    Mutex::AutoLock lock(system.m_Mutex);
    LinkList::Remove(reverb.m_SystemLink);
    Delete(&reverb, kMemoryNormal);
    return kOK;
}

Result Reverb::set3DAttributes(const Vector* position, float minDistance, float maxDistance)
{
    SOUNDKIT_REVERB_ENTRY("Reverb::set3DAttributes");
    if (position != nullptr && (!std::isfinite(position->x) || !std::isfinite(position->y) || !std::isfinite(position->z)))
        return kErrInvalidVector;
    if (!std::isfinite(minDistance) || !std::isfinite(maxDistance))
        return kErrInvalidFloat;
    if (minDistance < 0.0f || maxDistance < minDistance)
        return kErrInvalidParam;
    if (position != nullptr)
        reverb.m_Position = *position;
    reverb.m_MinDistance = minDistance;
    reverb.m_MaxDistance = maxDistance;
    return kOK;
}

Result Reverb::get3DAttributes(Vector* position, float* minDistance, float* maxDistance)
{
    SOUNDKIT_REVERB_ENTRY("Reverb::get3DAttributes");
    if (position != nullptr)
        *position = reverb.m_Position;
    if (minDistance != nullptr)
        *minDistance = reverb.m_MinDistance;
    if (maxDistance != nullptr)
        *maxDistance = reverb.m_MaxDistance;
    return kOK;
}

Result Reverb::setProperties(const ReverbProperties* properties)
{
    SOUNDKIT_REVERB_ENTRY("Reverb::setProperties");
    if (properties == nullptr)
        return kErrInvalidParam;
    reverb.m_Properties = *properties;
    return kOK;
}

Result Reverb::getProperties(ReverbProperties* properties)
{
    SOUNDKIT_REVERB_ENTRY("Reverb::getProperties");
    if (properties == nullptr)
        return kErrInvalidParam;
    *properties = reverb.m_Properties;
    return kOK;
}

Result Reverb::setActive(bool active)
{
    SOUNDKIT_REVERB_ENTRY("Reverb::setActive");
    reverb.m_Active = active;
    return kOK;
}

Result Reverb::getActive(bool* active)
{
    SOUNDKIT_REVERB_ENTRY("Reverb::getActive");
    if (active == nullptr)
        return kErrInvalidParam;
    *active = reverb.m_Active;
    return kOK;
}
} // namespace SoundKit
