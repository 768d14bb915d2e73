#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/ParticleSystem/Modules/InitialModule.h"
#include "Runtime/ParticleSystem/Modules/TriggerModule.h"
#include "Runtime/ParticleSystem/Modules/UVModule.h"
#include "Runtime/ParticleSystem/Core/ParticleStreams.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemScriptAccess.h"
#include "Runtime/ParticleSystem/Testing/ParticleSystemTestFixture.h"
#include "Runtime/ParticleSystem/Testing/TextureSheetTiles.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
class ParticleScriptAccessTest : public ParticleSystemTest
{
protected:
    // n particles, particle i at (i, 0, 0) with velocity (0, i, 0), seed 100 + i, lifetime 2 s at
    // 25 percent of its life.
    ParticleSystem* NewFilledSystem(uint32_t n)
    {
        ParticleSystem* system = NewSystem(false);
        ParticleStreams& s = system->GetStreams();
        s.Reserve(32);
        s.Resize(n);
        for (uint32_t i = 0; i < n; ++i)
        {
            ParticleSystemParticle p = {};
            p.position[0] = float(i);
            p.velocity[1] = float(i);
            p.size[0] = 1.0f;
            p.color = 0xffffffffu;
            p.randomSeed = 100 + i;
            p.startLifetime = 2.0f;
            p.remainingLifetime = 1.5f;
            s.WriteParticles(&p, 1, i);
        }
        return system;
    }
    static void SetTriggerList(ParticleSystem& system, int32_t type, std::vector<uint32_t> entries)
    {
        dynamic_array<uint32_t>& list = system.GetStreams().triggerLists[type];
        list.resize(entries.size());
        for (size_t i = 0; i < entries.size(); ++i)
            list[i] = entries[i];
    }
};

TEST_F(ParticleScriptAccessTest, StartColorRoundsClampsAndSendsNaNToZero)
{
    ParticleSystem* system = NewSystem(false);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    SetScriptStartColor(*system, ColorRGBA(1.2f, -0.5f, 0.5f, nan));
    const ColorRGBA32 c = system->initialModule->startColor.maxColor;
    EXPECT_EQ(255, c.r);
    EXPECT_EQ(0, c.g);
    EXPECT_EQ(128, c.b);
    EXPECT_EQ(0, c.a);
    const ColorRGBA back = GetScriptStartColor(*system);
    EXPECT_FLOAT_EQ(1.0f, back.r);
    EXPECT_FLOAT_EQ(128.0f / 255.0f, back.b);
}

TEST_F(ParticleScriptAccessTest, RotationsSeedAndSheetTiles)
{
    ParticleSystem* system = NewSystem(false);
    SetScriptStartRotation3D(*system, Vector3f(1.0f, 2.0f, 3.0f));
    const Vector3f r = GetScriptStartRotation3D(*system);
    EXPECT_EQ(Vector3f(1.0f, 2.0f, 3.0f), r);
    // The fast form follows the new scalar.
    EXPECT_FLOAT_EQ(2.0f, system->initialModule->startRotationY.Evaluate(0.5f, 0.5f));

    system->GetMainState().autoRandomSeed = true;
    SetScriptRandomSeed(*system, 77);
    EXPECT_FALSE(system->GetMainState().autoRandomSeed);
    EXPECT_EQ(77, system->GetMainState().randomSeed);

    system->uvModule->tilesX = 4;
    system->uvModule->tilesY = 3;
    int32_t x = 0, y = 0;
    system->uvModule->enabled = false;
    GetTextureSheetTiles(*system, x, y);
    EXPECT_EQ(1, x);
    EXPECT_EQ(1, y);
    system->uvModule->enabled = true;
    GetTextureSheetTiles(*system, x, y);
    EXPECT_EQ(4, x);
    EXPECT_EQ(3, y);
}

TEST_F(ParticleScriptAccessTest, GetParticlesFillsTheRecordsWithTheAbsentStreamsDefaults)
{
    ParticleSystem* system = NewFilledSystem(3);
    ParticleSystemParticle out[3];
    std::memset(out, 0xcd, sizeof(out));
    system->GetParticles(out, 3);
    EXPECT_TRUE(system->GetStreams().hasAxisOfRotation);
    EXPECT_EQ(2, system->GetStreams().accumulatorCount);
    for (uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_FLOAT_EQ(float(i), out[i].position[0]);
        EXPECT_FLOAT_EQ(float(i), out[i].velocity[1]);
        EXPECT_EQ(100 + i, out[i].randomSeed);
        EXPECT_NEAR(1.5f, out[i].remainingLifetime, 1e-5f);
        EXPECT_FLOAT_EQ(2.0f, out[i].startLifetime);
        EXPECT_FLOAT_EQ(1.0f, out[i].size[2]);
        EXPECT_FLOAT_EQ(0.0f, out[i].emitAccumulator[1]);
        EXPECT_FLOAT_EQ(0.0f, out[i].initialVelocity[0]);
    }
}

TEST_F(ParticleScriptAccessTest, CustomDataGrowsPastTheParticleCountAndReadsZerosBeyondWhatWasWritten)
{
    ParticleSystem* system = NewFilledSystem(2);
    const Vector4f in[5] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}, {17, 18, 19, 20}};
    system->SetCustomParticleData(in, 1, 5);
    const dynamic_array<Vector4f>& data = system->GetStreams().customData[1];
    EXPECT_EQ(5u, data.size());
    EXPECT_GE(data.capacity(), 32u);
    EXPECT_EQ(in[4], data[4]);

    Vector4f out[2];
    system->GetCustomParticleData(out, 0, 2);
    EXPECT_EQ(Vector4f(0, 0, 0, 0), out[1]);
    EXPECT_EQ(2u, system->GetStreams().customData[0].size());

    // Stream 2 and a negative stream are refused without a write.
    Vector4f untouched = Vector4f(7, 7, 7, 7);
    system->GetCustomParticleData(&untouched, 2, 1);
    system->GetCustomParticleData(&untouched, -1, 1);
    EXPECT_EQ(Vector4f(7, 7, 7, 7), untouched);
}

// An empty list sets a stream to the particle count of zeros, as a longer one sets it to its own
// length; a negative count is refused and leaves the stream as it was.
TEST_F(ParticleScriptAccessTest, AnEmptyCustomDataListSizesTheStreamToTheParticlesWithZeros)
{
    ParticleSystem* system = NewFilledSystem(3);
    const Vector4f none[1] = {{9, 9, 9, 9}};
    system->SetCustomParticleData(none, 0, -1);
    EXPECT_EQ(0u, system->GetStreams().customData[0].size()) << "a negative count";
    system->SetCustomParticleData(none, 0, 0);
    const dynamic_array<Vector4f>& data = system->GetStreams().customData[0];
    ASSERT_EQ(3u, data.size());
    for (size_t i = 0; i < data.size(); ++i)
        EXPECT_EQ(Vector4f(0, 0, 0, 0), data[i]) << i;
    system->SetCustomParticleData(none, 1, 0);
    EXPECT_EQ(3u, system->GetStreams().customData[1].size()) << "stream 1";
    system->SetCustomParticleData(none, 1, -1);
    EXPECT_EQ(3u, system->GetStreams().customData[1].size()) << "a negative count after an empty one";
}

TEST_F(ParticleScriptAccessTest, CollisionEventsAreTheRunOfTheGameObjectsGroup)
{
    ParticleSystem* system = NewSystem(false);
    ParticleSystem* other = NewSystem(false);
    GameObject* hitObject = other->GetGameObject();
    dynamic_array<ParticleCollisionEvent>& events = system->GetStreams().collisionEvents;
    const int32_t groups[] = {system->GetInstanceID(), other->GetInstanceID(), other->GetInstanceID(),
                              other->GetInstanceID()};
    for (int32_t k = 0; k < 4; ++k)
    {
        ParticleCollisionEvent e = {};
        e.intersection[0] = float(k);
        e.colliderInstanceID = 500 + k;
        e.groupInstanceID = groups[k];
        events.push_back(e);
    }
    SortCollisionEvents(events.data(), events.size());
    EXPECT_EQ(4, system->GetCollisionEventCount());

    struct ScriptEvent
    {
        float values[9];
        int32_t collider;
    };
    static_assert(sizeof(ScriptEvent) == 40, "the script record");
    ScriptEvent out[4] = {};
    EXPECT_EQ(3, system->GetCollisionEvents(hitObject->GetInstanceID(), out, 4));
    for (int32_t k = 0; k < 3; ++k)
        EXPECT_GE(out[k].collider, 501);
    // Capacity bounds the copy; the record after it is left alone.
    std::memset(out, 0, sizeof(out));
    EXPECT_EQ(2, system->GetCollisionEvents(hitObject->GetInstanceID(), out, 2));
    EXPECT_EQ(0, out[2].collider);
    // A game object without events.
    ParticleSystem* third = NewSystem(false);
    EXPECT_EQ(0, system->GetCollisionEvents(third->GetGameObject()->GetInstanceID(), out, 4));
    EXPECT_EQ(1, system->GetCollisionEvents(system->GetGameObject()->GetInstanceID(), out, 4));
}

TEST_F(ParticleScriptAccessTest, TriggerListsReachScriptsOnlyForTheCallbackAction)
{
    ParticleSystem* system = NewFilledSystem(4);
    TriggerModule& trigger = *system->triggerModule;
    trigger.inside = 0;
    trigger.enter = 2;
    SetTriggerList(*system, 0, {0, 1});
    SetTriggerList(*system, 2, {3, 1});
    const struct
    {
        int32_t type;
        int32_t expected;
    } cases[] = {{0, 0}, {2, 2}, {-1, 0}, {4, 0}, {1, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, system->GetTriggerParticleCount(c.type)) << c.type;

    ParticleSystemParticle out[4] = {};
    EXPECT_EQ(0, system->GetTriggerParticles(0, out, 4));
    EXPECT_EQ(1, system->GetTriggerParticles(2, out, 1));
    EXPECT_FLOAT_EQ(3.0f, out[0].position[0]);
    EXPECT_EQ(2, system->GetTriggerParticles(2, out, 4));
    EXPECT_FLOAT_EQ(1.0f, out[1].position[0]);

    // An entry left by a particle removed later in the frame is passed over.
    SetTriggerList(*system, 2, {9, 2});
    EXPECT_EQ(1, system->GetTriggerParticles(2, out, 4));
    EXPECT_FLOAT_EQ(2.0f, out[0].position[0]);
    ParticleSystemParticle record = out[0];
    record.position[1] = 60.0f;
    const ParticleSystemParticle both[2] = {record, record};
    system->SetTriggerParticles(2, both, 0, 2);
    EXPECT_FLOAT_EQ(60.0f, system->GetStreams().position.y[2]);
    EXPECT_EQ(4u, system->GetStreams().GetParticleCount());
}

TEST_F(ParticleScriptAccessTest, TriggerWritesStopAtTheListsEndWithOneError)
{
    struct Case
    {
        int32_t type;
        int32_t offset;
        int32_t count;
        int32_t written;
        bool logged;
    };
    const Case cases[] = {
        {2, 0, 2, 2, false}, // the whole list
        {2, 1, 3, 1, true},  // past the end: what fits, then the error once
        {2, -1, 2, 0, true}, // a negative offset is past the end
        {5, 0, 1, 0, true},  // a type that has no list
        {-1, 0, 1, 0, true},
    };
    for (const Case& c : cases)
    {
        ParticleSystem* system = NewFilledSystem(4);
        ParticleStreams& s = system->GetStreams();
        s.SetInsideFlags(true);
        s.insideFlags.Set(3, true);
        SetTriggerList(*system, 2, {3, 1});
        ParticleSystemParticle src[3];
        system->GetParticles(src, 3);
        for (ParticleSystemParticle& p : src)
            p.position[1] = 50.0f;
        LogCapture log;
        system->SetTriggerParticles(c.type, src, c.offset, c.count);
        EXPECT_EQ(c.logged ? 1 : 0, log.Count(kTriggerParticlesWrongTypeMessage)) << c.type << " " << c.offset;
        int32_t written = 0;
        for (uint32_t i = 0; i < 4; ++i)
            written += s.position.y[i] == 50.0f ? 1 : 0;
        EXPECT_EQ(c.written, written) << c.type << " " << c.offset;
        // The script's write keeps the inside flag and the storage's flag setting.
        EXPECT_TRUE(s.hasInsideFlags);
        EXPECT_TRUE(s.insideFlags.Test(3));
    }
}
} // namespace
