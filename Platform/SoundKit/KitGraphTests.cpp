// The graph of DSP units: plug-ins and their value texts, units at a group's head, bypass and
// inactive units, connections and their mix, inputs, usage, parameters and cycles.

#include "Platform/SoundKit/SoundKit.h"
#include "Platform/SoundKit/Testing/KitTestFixture.h"
#include "Platform/SoundKit/Testing/KitWaits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <unistd.h>

using namespace SoundKit;
using namespace SoundKitTesting;

namespace
{
// A custom unit that multiplies by its one parameter and counts its calls.
struct CountingUnit
{
    int creates = 0;
    int reads = 0;
    int releases = 0;
    int lastInChannels = 0;
    int lastOutChannels = 0;
    unsigned int lastLength = 0;
    bool outputWasZero = true;
};

CountingUnit* g_Counting = nullptr;

Result CountingCreate(DSPState*)
{
    ++g_Counting->creates;
    return kOK;
}

Result CountingRelease(DSPState*)
{
    ++g_Counting->releases;
    return kOK;
}

Result CountingRead(DSPState* state, float* in, float* out, unsigned int length, int inChannels, int outChannels)
{
    ++g_Counting->reads;
    g_Counting->lastInChannels = inChannels;
    g_Counting->lastOutChannels = outChannels;
    g_Counting->lastLength = length;
    for (unsigned int i = 0; i < length * outChannels; ++i)
        g_Counting->outputWasZero = g_Counting->outputWasZero && out[i] == 0.0f;
    float gain = 0.0f;
    state->instance->getParameter(0, &gain, nullptr, 0);
    for (unsigned int i = 0; i < length * outChannels; ++i)
        out[i] = in[i] * gain;
    return kOK;
}

DSP* MakeCountingUnit(System* system)
{
    static DSPParameterDesc gain = {0.0f, 4.0f, 2.0f, "Gain", "", "Multiplies the input."};
    DSPDescription description = {};
    strcpy(description.name, "Counting");
    description.create = &CountingCreate;
    description.release = &CountingRelease;
    description.read = &CountingRead;
    description.numparameters = 1;
    description.paramdesc = &gain;
    description.userdata = &gain;
    DSP* unit = nullptr;
    EXPECT_EQ(kOK, system->createDSP(&description, &unit));
    return unit;
}

// A plug-in that fills the whole value text, leaving no terminator.
Result FillingGetParameter(DSPState*, int, float* value, char* valueText)
{
    *value = 1.5f;
    memset(valueText, 'x', 32);
    return kOK;
}

TEST_F(KitTest, APlugInsValueTextReachesTheCallerCutAndTerminated)
{
    static DSPParameterDesc level = {0.0f, 4.0f, 1.0f, "Level", "", "A level."};
    DSPDescription description = {};
    strcpy(description.name, "Filling");
    description.numparameters = 1;
    description.paramdesc = &level;
    description.getparameter = &FillingGetParameter;
    DSP* unit = nullptr;
    ASSERT_EQ(kOK, m_System->createDSP(&description, &unit));
    char text[64];
    memset(text, 'y', sizeof(text));
    float value = 0.0f;
    ASSERT_EQ(kOK, unit->getParameter(0, &value, text, sizeof(text)));
    EXPECT_EQ(1.5f, value);
    EXPECT_EQ(std::string(31, 'x'), std::string(text));
    // A shorter buffer of the caller's cuts it further.
    ASSERT_EQ(kOK, unit->getParameter(0, &value, text, 8));
    EXPECT_EQ(std::string(7, 'x'), std::string(text));
    EXPECT_EQ(kOK, unit->release());
}

TEST_F(KitTest, UnitsAddedAtAGroupHeadProcessBypassPassesAndInactivePullsNothing)
{
    CountingUnit counting;
    g_Counting = &counting;
    ChannelGroup* group = nullptr;
    ASSERT_EQ(kOK, m_System->createChannelGroup("filtered", &group));
    DSP* unit = MakeCountingUnit(m_System);
    ASSERT_EQ(1, counting.creates);
    void* userData = nullptr;
    ASSERT_EQ(kOK, unit->getUserData(&userData));
    EXPECT_NE(nullptr, userData);
    DSP* head = nullptr;
    ASSERT_EQ(kOK, group->getDSPHead(&head));
    DSP* below = nullptr;
    ASSERT_EQ(kOK, head->getInput(0, &below, nullptr));
    ASSERT_EQ(kOK, group->addDSP(unit, nullptr));
    DSP* first = nullptr;
    ASSERT_EQ(kOK, head->getInput(0, &first, nullptr));
    EXPECT_EQ(unit, first);
    DSP* second = nullptr;
    ASSERT_EQ(kOK, unit->getInput(0, &second, nullptr));
    EXPECT_EQ(below, second);

    Channel* channel = Play(Pcm16Sound(std::vector<int16_t>(2 * 8 * kBlock, 8192), 2), group);
    ASSERT_NE(nullptr, channel);
    std::vector<float> mixed = Mix(1);
    EXPECT_EQ(0.5f, mixed[0]);
    EXPECT_EQ(1, counting.reads);
    EXPECT_EQ(2, counting.lastInChannels);
    EXPECT_EQ(2, counting.lastOutChannels);
    EXPECT_EQ(kBlock, counting.lastLength);
    EXPECT_TRUE(counting.outputWasZero);

    ASSERT_EQ(kOK, unit->setBypass(true));
    mixed = Mix(1);
    EXPECT_EQ(0.25f, mixed[0]);
    EXPECT_EQ(1, counting.reads);
    ASSERT_EQ(kOK, unit->setBypass(false));
    ASSERT_EQ(kOK, unit->setActive(false));
    unsigned int before = 0;
    channel->getPosition(&before, kTimeUnitPCM);
    mixed = Mix(1);
    EXPECT_EQ(0.0f, mixed[0]);
    unsigned int after = 0;
    channel->getPosition(&after, kTimeUnitPCM);
    EXPECT_EQ(before, after);
    EXPECT_EQ(1, counting.reads);

    // Removing the unit puts its input back in its place.
    ASSERT_EQ(kOK, unit->setActive(true));
    ASSERT_EQ(kOK, unit->remove());
    ASSERT_EQ(kOK, head->getInput(0, &first, nullptr));
    EXPECT_EQ(below, first);
    int inputs = -1;
    ASSERT_EQ(kOK, unit->getNumInputs(&inputs));
    EXPECT_EQ(0, inputs);
    ASSERT_EQ(kOK, unit->release());
    EXPECT_EQ(1, counting.releases);
    g_Counting = nullptr;
}

// A restart as the engine's audio does it: a unit inserted at the master group's head is released,
// the system closed and initialised again, and a new unit inserted. The second unit sits above the
// master group's mixer as the first did, and what plays in the master group is heard again.
TEST_F(KitTest, AfterACloseAndInitTheMasterGroupsHeadLeadsToItsMixerAgain)
{
    ChannelGroup* master = nullptr;
    ASSERT_EQ(kOK, m_System->getMasterChannelGroup(&master));
    DSP* head = nullptr;
    ASSERT_EQ(kOK, master->getDSPHead(&head));
    DSP* mixer = nullptr;
    ASSERT_EQ(kOK, head->getInput(0, &mixer, nullptr));
    DSP* first = nullptr;
    ASSERT_EQ(kOK, m_System->createDSPByType(kDSPTypeEcho, &first));
    ASSERT_EQ(kOK, master->addDSP(first, nullptr));
    ASSERT_EQ(kOK, first->release());
    ASSERT_EQ(kOK, m_System->close());
    ASSERT_EQ(kOK, m_System->init(64, kInitNormal, nullptr));

    ASSERT_EQ(kOK, m_System->getMasterChannelGroup(&master));
    ASSERT_EQ(kOK, master->getDSPHead(&head));
    DSP* second = nullptr;
    ASSERT_EQ(kOK, m_System->createDSPByType(kDSPTypeEcho, &second));
    ASSERT_EQ(kOK, second->setBypass(true));
    ASSERT_EQ(kOK, master->addDSP(second, nullptr));
    DSP* below = nullptr;
    ASSERT_EQ(kOK, second->getInput(0, &below, nullptr));
    EXPECT_EQ(mixer, below);
    Channel* channel = Play(Pcm16Sound(std::vector<int16_t>(2 * 8 * kBlock, 8192), 2));
    ASSERT_NE(nullptr, channel);
    EXPECT_EQ(0.25f, Mix(1)[0]);
    EXPECT_EQ(kOK, second->release());
}

TEST_F(KitTest, AGroupTakesOnlyAUnitOfItsOwnSystemAndNoneOfTheSystemsOwnUnits)
{
    ChannelGroup* master = nullptr;
    ASSERT_EQ(kOK, m_System->getMasterChannelGroup(&master));
    DSP* head = nullptr;
    ASSERT_EQ(kOK, master->getDSPHead(&head));
    EXPECT_EQ(kErrInvalidParam, master->addDSP(head, nullptr));
    System* other = nullptr;
    ASSERT_EQ(kOK, System_Create(&other));
    ASSERT_EQ(kOK, other->setOutput(kOutputBufferNRT));
    ASSERT_EQ(kOK, other->init(8, kInitNormal, nullptr));
    DSP* foreign = nullptr;
    ASSERT_EQ(kOK, other->createDSPByType(kDSPTypeEcho, &foreign));
    EXPECT_EQ(kErrInvalidParam, master->addDSP(foreign, nullptr));
    DSP* own = nullptr;
    ASSERT_EQ(kOK, m_System->createDSPByType(kDSPTypeEcho, &own));
    EXPECT_EQ(kOK, master->addDSP(own, nullptr));
    EXPECT_EQ(kOK, own->remove());
    EXPECT_EQ(kOK, own->release());
    EXPECT_EQ(kOK, foreign->release());
    EXPECT_EQ(kOK, other->release());
}

Result InfiniteRead(DSPState*, float*, float* out, unsigned int length, int, int outChannels)
{
    std::fill(out, out + length * outChannels, INFINITY);
    return kOK;
}

Result QuarterRead(DSPState*, float*, float* out, unsigned int length, int, int outChannels)
{
    std::fill(out, out + length * outChannels, 0.25f);
    return kOK;
}

// A connection at a mix of 0 takes nothing from its input, not even a plug-in's infinities, while
// another input is summed at its own mix; at any other mix the infinities come through.
TEST_F(KitTest, AConnectionAtNoMixTakesNothingFromItsInput)
{
    const auto make = [this](const char* name, DSPReadCallback read) {
        DSPDescription description = {};
        strcpy(description.name, name);
        description.read = read;
        DSP* unit = nullptr;
        EXPECT_EQ(kOK, m_System->createDSP(&description, &unit));
        return unit;
    };
    DSP* infinite = make("Infinite", &InfiniteRead);
    DSP* quarter = make("Quarter", &QuarterRead);
    ASSERT_NE(nullptr, infinite);
    ASSERT_NE(nullptr, quarter);
    ChannelGroup* master = nullptr;
    ASSERT_EQ(kOK, m_System->getMasterChannelGroup(&master));
    DSP* head = nullptr;
    ASSERT_EQ(kOK, master->getDSPHead(&head));
    DSPConnection* toQuarter = nullptr;
    DSPConnection* toInfinite = nullptr;
    ASSERT_EQ(kOK, head->addInput(quarter, &toQuarter));
    ASSERT_EQ(kOK, toQuarter->setMix(0.5f));
    ASSERT_EQ(kOK, head->addInput(infinite, &toInfinite));
    for (const float mix : {0.0f, 0.5f})
    {
        ASSERT_EQ(kOK, toInfinite->setMix(mix));
        const std::vector<float> out = Mix(1);
        ASSERT_FALSE(out.empty());
        const bool allEighths = std::all_of(out.begin(), out.end(), [](float v) { return v == 0.125f; });
        const bool allInfinite = std::all_of(out.begin(), out.end(), [](float v) { return std::isinf(v); });
        EXPECT_EQ(mix == 0.0f, allEighths) << mix;
        EXPECT_EQ(mix != 0.0f, allInfinite) << mix;
    }
    EXPECT_EQ(kOK, infinite->release());
    EXPECT_EQ(kOK, quarter->release());
}

Result EighthRead(DSPState*, float*, float* out, unsigned int length, int, int outChannels)
{
    std::fill(out, out + length * outChannels, 0.125f);
    return kOK;
}

// Two mixer units, each fed by a plug-in of its own (a quarter and an eighth), into one parent mixer
// at full mix, as two mixer groups of the audio mixer reach their parent: the parent has two
// audible inputs and sums them (0.375), where a single audible input would pass through alone.
TEST_F(KitTest, AUnitWithTwoAudibleInputsMixesBoth)
{
    DSP* parent = nullptr;
    ASSERT_EQ(kOK, m_System->createDSPByType(kDSPTypeMixer, &parent));
    DSP* groups[2] = {};
    DSP* sources[2] = {};
    const DSPReadCallback reads[2] = {&QuarterRead, &EighthRead};
    for (int i = 0; i < 2; ++i)
    {
        DSPDescription description = {};
        strcpy(description.name, i == 0 ? "Quarter" : "Eighth");
        description.read = reads[i];
        ASSERT_EQ(kOK, m_System->createDSP(&description, &sources[i]));
        ASSERT_EQ(kOK, m_System->createDSPByType(kDSPTypeMixer, &groups[i]));
        ASSERT_EQ(kOK, groups[i]->addInput(sources[i], nullptr));
    }
    ChannelGroup* master = nullptr;
    ASSERT_EQ(kOK, m_System->getMasterChannelGroup(&master));
    DSP* head = nullptr;
    ASSERT_EQ(kOK, master->getDSPHead(&head));
    ASSERT_EQ(kOK, head->addInput(parent, nullptr));
    for (int heard = 1; heard <= 2; ++heard)
    {
        SCOPED_TRACE(testing::Message() << heard << " inputs");
        ASSERT_EQ(kOK, parent->addInput(groups[heard - 1], nullptr));
        const float expected = heard == 1 ? 0.25f : 0.375f;
        const std::vector<float> out = Mix(1);
        ASSERT_FALSE(out.empty());
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [expected](float v) { return v == expected; })) << out[0];
    }
    EXPECT_EQ(kOK, parent->release());
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(kOK, groups[i]->release());
        EXPECT_EQ(kOK, sources[i]->release());
    }
}

// A group without voices of its own over child groups, as an audio source's wet group holds its
// dry group: one child heard at full mix comes through as it is, at a lower mix scaled by it, and
// two children are summed; one of the group's own voices is added to what its children give. The
// children's voices play 0.25 (8192) and 0.125 (4096) on both sides.
TEST_F(KitTest, AGroupWithoutVoicesPassesOneChildOnAndMixesSeveral)
{
    ChannelGroup* outer = nullptr;
    ChannelGroup* first = nullptr;
    ChannelGroup* second = nullptr;
    ASSERT_EQ(kOK, m_System->createChannelGroup("outer", &outer));
    ASSERT_EQ(kOK, m_System->createChannelGroup("first", &first));
    ASSERT_EQ(kOK, m_System->createChannelGroup("second", &second));
    ASSERT_EQ(kOK, outer->addGroup(first));
    ASSERT_NE(nullptr, Play(Pcm16Sound(std::vector<int16_t>(2 * 8 * kBlock, 8192), 2), first));
    DSP* head = nullptr;
    ASSERT_EQ(kOK, outer->getDSPHead(&head));
    DSP* mixer = nullptr;
    ASSERT_EQ(kOK, head->getInput(0, &mixer, nullptr));
    DSPConnection* fromFirst = nullptr;
    ASSERT_EQ(kOK, mixer->getInput(0, nullptr, &fromFirst));
    const auto heard = [this](float expected) {
        const std::vector<float> out = Mix(1);
        ASSERT_FALSE(out.empty());
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [expected](float v) { return v == expected; })) << out[0];
    };
    heard(0.25f);
    ASSERT_EQ(kOK, fromFirst->setMix(0.5f));
    heard(0.125f);
    ASSERT_EQ(kOK, fromFirst->setMix(1.0f));
    ASSERT_EQ(kOK, outer->addGroup(second));
    ASSERT_NE(nullptr, Play(Pcm16Sound(std::vector<int16_t>(2 * 8 * kBlock, 4096), 2), second));
    heard(0.375f);
    ASSERT_EQ(kOK, second->setMute(true));
    heard(0.25f);
    ASSERT_NE(nullptr, Play(Pcm16Sound(std::vector<int16_t>(2 * 8 * kBlock, 4096), 2), outer));
    heard(0.375f);
    for (ChannelGroup* group : {first, second, outer})
        EXPECT_EQ(kOK, group->release());
}

TEST_F(KitTest, AUnitsInputsAreCountedFromZeroUpToTheirNumber)
{
    DSP* unit = nullptr;
    ASSERT_EQ(kOK, m_System->createDSPByType(kDSPTypeMixer, &unit));
    DSP* feeds[2] = {};
    for (DSP*& feed : feeds)
    {
        ASSERT_EQ(kOK, m_System->createDSPByType(kDSPTypeMixer, &feed));
        ASSERT_EQ(kOK, unit->addInput(feed, nullptr));
    }
    DSP* input = nullptr;
    ASSERT_EQ(kOK, unit->getInput(1, &input, nullptr));
    EXPECT_EQ(feeds[1], input);
    input = nullptr;
    EXPECT_EQ(kErrInvalidParam, unit->getInput(2, &input, nullptr));
    EXPECT_EQ(kErrInvalidParam, unit->getInput(-1, &input, nullptr));
    EXPECT_EQ(nullptr, input);
    EXPECT_EQ(kOK, unit->release());
    for (DSP* feed : feeds)
        EXPECT_EQ(kOK, feed->release());
}

// Busy for a fifth of a 1024-frame block at 48 kHz, so its usage is at least 2000 whatever the load.
Result BusyRead(DSPState*, float* in, float* out, unsigned int length, int, int outChannels)
{
    SpendAtLeast(std::chrono::microseconds(4267));
    memcpy(out, in, length * outChannels * sizeof(float));
    return kOK;
}

TEST_F(KitTest, AUnitsUsageIsItsShareOfTheLastBlockItProcessed)
{
    DSPDescription description = {};
    strcpy(description.name, "Busy");
    description.read = &BusyRead;
    DSP* unit = nullptr;
    ASSERT_EQ(kOK, m_System->createDSP(&description, &unit));
    ChannelGroup* group = nullptr;
    ASSERT_EQ(kOK, m_System->createChannelGroup("busy", &group));
    ASSERT_EQ(kOK, group->addDSP(unit, nullptr));
    uint16_t usage = 1;
    ASSERT_EQ(kOK, unit->getUsage(&usage));
    EXPECT_EQ(0u, usage);
    EXPECT_EQ(kErrInvalidParam, unit->getUsage(nullptr));

    ASSERT_NE(nullptr, Play(Pcm16Sound(std::vector<int16_t>(2 * 8 * kBlock, 8192), 2), group));
    Mix(1);
    ASSERT_EQ(kOK, unit->getUsage(&usage));
    EXPECT_GE(usage, 1999u);
    // A group head only passes its input on: it keeps no figure.
    DSP* head = nullptr;
    ASSERT_EQ(kOK, group->getDSPHead(&head));
    ASSERT_EQ(kOK, head->getUsage(&usage));
    EXPECT_EQ(0u, usage);
    ASSERT_EQ(kOK, unit->release());
}

TEST_F(KitTest, ParametersRefuseWhatIsOutOfRangeOrNotFiniteAndUnknownTypesAreRefused)
{
    DSP* echo = nullptr;
    ASSERT_EQ(kOK, m_System->createDSPByType(kDSPTypeEcho, &echo));
    char name[32] = {};
    ASSERT_EQ(kOK, echo->getInfo(name, nullptr, nullptr, nullptr, nullptr));
    EXPECT_STREQ("Echo", name);
    float value = 0.0f;
    ASSERT_EQ(kOK, echo->getParameter(kEchoDelay, &value, nullptr, 0));
    EXPECT_EQ(500.0f, value);
    EXPECT_EQ(kErrInvalidParam, echo->setParameter(kEchoDelay, 9000.0f));
    EXPECT_EQ(kErrInvalidFloat, echo->setParameter(kEchoDelay, NAN));
    EXPECT_EQ(kErrInvalidFloat, echo->setParameter(kEchoDelay, INFINITY));
    EXPECT_EQ(kErrInvalidParam, echo->setParameter(9, 1.0f));
    ASSERT_EQ(kOK, echo->getParameter(kEchoDelay, &value, nullptr, 0));
    EXPECT_EQ(500.0f, value);
    const struct
    {
        int32_t type;
        const char* name;
        int parameters;
    } types[] = {{kDSPTypeMixer, "Mixer", 0},        {kDSPTypeLowpass, "Lowpass", 2}, {kDSPTypeHighpass, "Highpass", 2},
                 {kDSPTypeDistortion, "Distortion", 1}, {kDSPTypeChorus, "Chorus", 8}, {kDSPTypeSFXReverb, "SFX Reverb", 14}};
    for (const auto& row : types)
    {
        DSP* unit = nullptr;
        ASSERT_EQ(kOK, m_System->createDSPByType(row.type, &unit)) << row.name;
        ASSERT_EQ(kOK, unit->getInfo(name, nullptr, nullptr, nullptr, nullptr));
        EXPECT_STREQ(row.name, name);
        int count = -1;
        ASSERT_EQ(kOK, unit->getNumParameters(&count));
        EXPECT_EQ(row.parameters, count) << row.name;
        unit->release();
    }
    DSP* none = nullptr;
    EXPECT_EQ(kErrInvalidParam, m_System->createDSPByType(2, &none));
    EXPECT_EQ(kErrInvalidParam, m_System->createDSPByType(99, &none));
    EXPECT_EQ(nullptr, none);
}

// Every parameter of every built-in unit, and a plug-in's, takes both ends of the range its info
// gives and refuses the next float past either end, keeping the value it had.
TEST_F(KitTest, EveryUnitParameterTakesBothEndsOfItsRangeAndRefusesTheNextFloatPast)
{
    CountingUnit counting;
    g_Counting = &counting;
    std::vector<DSP*> units = {MakeCountingUnit(m_System)};
    for (int32_t type : {kDSPTypeLowpass, kDSPTypeHighpass, kDSPTypeEcho, kDSPTypeDistortion, kDSPTypeChorus, kDSPTypeSFXReverb})
    {
        DSP* unit = nullptr;
        ASSERT_EQ(kOK, m_System->createDSPByType(type, &unit)) << type;
        units.push_back(unit);
    }
    for (DSP* unit : units)
    {
        char name[32] = {};
        ASSERT_EQ(kOK, unit->getInfo(name, nullptr, nullptr, nullptr, nullptr));
        int count = 0;
        ASSERT_EQ(kOK, unit->getNumParameters(&count));
        ASSERT_GT(count, 0) << name;
        for (int index = 0; index < count; ++index)
        {
            float low = 0.0f, high = 0.0f, value = 0.0f;
            ASSERT_EQ(kOK, unit->getParameterInfo(index, nullptr, nullptr, nullptr, 0, &low, &high));
            ASSERT_LT(low, high) << name << " " << index;
            for (float end : {low, high})
            {
                EXPECT_EQ(kOK, unit->setParameter(index, end)) << name << " " << index << " at " << end;
                ASSERT_EQ(kOK, unit->getParameter(index, &value, nullptr, 0));
                EXPECT_EQ(end, value) << name << " " << index;
            }
            for (float past : {std::nextafter(low, -INFINITY), std::nextafter(high, INFINITY)})
            {
                EXPECT_EQ(kErrInvalidParam, unit->setParameter(index, past)) << name << " " << index << " at " << past;
                ASSERT_EQ(kOK, unit->getParameter(index, &value, nullptr, 0));
                EXPECT_EQ(high, value) << name << " " << index;
            }
        }
    }
    for (DSP* unit : units)
        unit->release();
    g_Counting = nullptr;
}

TEST_F(KitTest, AConnectionThatWouldCloseACycleIsRefused)
{
    DSP* a = nullptr;
    DSP* b = nullptr;
    ASSERT_EQ(kOK, m_System->createDSPByType(kDSPTypeMixer, &a));
    ASSERT_EQ(kOK, m_System->createDSPByType(kDSPTypeMixer, &b));
    DSPConnection* connection = nullptr;
    ASSERT_EQ(kOK, a->addInput(b, &connection));
    ASSERT_EQ(kOK, connection->setMix(0.5f));
    float mix = 0.0f;
    ASSERT_EQ(kOK, connection->getMix(&mix));
    EXPECT_EQ(0.5f, mix);
    EXPECT_EQ(kErrDSPConnection, b->addInput(a, nullptr));
    EXPECT_EQ(kErrDSPConnection, a->addInput(a, nullptr));
}
} // namespace
