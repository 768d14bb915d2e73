// The sample game's "Particles", "Fountain" and "Trail" (sample-data-folder --fountain --particle-trail)
// played by the player
// itself, headless, at a
// capture frame rate of 60 with one job worker and with four (the player always starts a pool; the
// particle tests run the jobs inline without one): the scene's integration gives its systems their
// first update, in which the bursts are born, so that after 60 more frames (61 updates) they are
// half way through their life: the twenty still ones on their emitter (the burst's sixteen and the sample game's four), the fountain's eight risen
// by one unit from their line, drifted half a unit right and turned by a quarter of a half turn;
// after 151 the still ones are gone, their system has left the updater and is no longer alive.
// "Trail"'s one particle has drifted a unit right by then, leaving a trail of five points.
// "Sparks" (--sparks, --sparks-world) has stopped its four on the cube's top face by then, through
// its collision module's plane or the cube's box collider.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/ParticleSystem/Core/ParticleStreams.h"
#include "Runtime/ParticleSystem/Modules/TrailModule.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/Modules/Hooks/PlayerLoopHooks.h"
#include "Runtime/Player/PlayerEntry.h"
#include "Runtime/Player/Testing/SampleGameFolders.h"
#include "Runtime/Player/Testing/TestProgramChild.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Tools/Testing/ChildProcessTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <unistd.h>

namespace
{
const char* const kParticleSampleChildVariable = "ZANTH_PLAYER_PARTICLE_SAMPLE_CHILD";
const char* const kParticleSampleWorkersVariable = "ZANTH_PLAYER_PARTICLE_SAMPLE_WORKERS";
// The game the child plays: its program path, the data folder beside it.
const char* const kParticleSampleGameVariable = "ZANTH_PLAYER_PARTICLE_SAMPLE_GAME";
// The finish of the particle frame, after which this frame's particles are final.
constexpr int kParticleFinishPosition = 72;
constexpr int kHalfLifeFrame = 60;
constexpr int kEndFrame = 151;

constinit PlayerLoopFunction g_ParticleFinish = nullptr;
constinit int32_t g_SampleSystemID = 0;
constinit int32_t g_FountainSystemID = 0;
constinit int32_t g_TrailSystemID = 0;
constinit int32_t g_SparksSystemID = 0;
constinit int g_Frames = 0;

// One line of what the sample system holds after this frame.
void ReportSampleSystem()
{
    Object* object = Object::FindByInstanceID(g_SampleSystemID);
    ParticleSystem* system = object != nullptr ? static_cast<ParticleSystem*>(object) : nullptr;
    if (system == nullptr)
    {
        printf("particles|frame %d: the system is gone\n", g_Frames);
        return;
    }
    const ParticleStreams& s = system->GetStreams();
    const uint32_t n = s.GetParticleCount();
    // The particles' spread of ages and how far the farthest lies from the emitter.
    float minAge = n > 0 ? s.agePercent[0] : 0.0f;
    float maxAge = minAge;
    float farthest = 0.0f;
    for (uint32_t i = 0; i < n; ++i)
    {
        minAge = std::fmin(minAge, s.agePercent[i]);
        maxAge = std::fmax(maxAge, s.agePercent[i]);
        const float dx = s.position.x[i] - 0.0f;
        const float dy = s.position.y[i] + 1.0f;
        const float dz = s.position.z[i] + 2.0f;
        farthest = std::fmax(farthest, std::sqrt(dx * dx + dy * dy + dz * dz));
    }
    printf("particles|frame %d: %u particles, ages %.5f to %.5f, farthest %g, listed %d, alive %d, workers %u\n",
           g_Frames, n, minAge, maxAge, farthest, system->IsInLiveList() ? 1 : 0, system->IsAlive() ? 1 : 0,
           HasJobWorkerPool() ? GetJobWorkerCount() : 0u);
}

// One line of the fountain's particles: their count and the ranges of position and turn.
void ReportFountain()
{
    Object* object = Object::FindByInstanceID(g_FountainSystemID);
    if (object == nullptr)
    {
        printf("particles|fountain frame %d: the system is gone\n", g_Frames);
        return;
    }
    const ParticleStreams& s = static_cast<ParticleSystem*>(object)->GetStreams();
    const uint32_t n = s.GetParticleCount();
    float lo[4] = {1e30f, 1e30f, 1e30f, 1e30f};
    float hi[4] = {-1e30f, -1e30f, -1e30f, -1e30f};
    for (uint32_t i = 0; i < n; ++i)
    {
        const float values[4] = {s.position.x[i], s.position.y[i], s.position.z[i],
                                 s.hasAngularVelocity ? std::fabs(s.rotation.z[i]) : -1.0f};
        for (int k = 0; k < 4; ++k)
        {
            lo[k] = std::fmin(lo[k], values[k]);
            hi[k] = std::fmax(hi[k], values[k]);
        }
    }
    printf("particles|fountain frame %d: %u particles, x %.5f to %.5f, y %.5f to %.5f, z %.5f to %.5f, turn %.5f to "
           "%.5f\n",
           g_Frames, n, lo[0], hi[0], lo[1], hi[1], lo[2], hi[2], lo[3], hi[3]);
}

// One line of the trailed particle: its place, its trail's points and the vertices they need.
void ReportTrail()
{
    Object* object = Object::FindByInstanceID(g_TrailSystemID);
    if (object == nullptr)
    {
        printf("particles|trail frame %d: the system is gone\n", g_Frames);
        return;
    }
    ParticleSystem& system = *static_cast<ParticleSystem*>(object);
    const ParticleStreams& s = system.GetStreams();
    const uint32_t n = s.GetParticleCount();
    const uint32_t points = n > 0 && s.hasTrails ? s.trailCount[0] : 0;
    float gap = -1.0f;
    if (points > 0)
    {
        const ParticleTrailPoint& newest = s.trailPoints[size_t(0) * s.trailLength + s.trailHead[0]];
        const float dx = s.position.x[0] - newest.x, dy = s.position.y[0] - newest.y, dz = s.position.z[0] - newest.z;
        gap = std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    printf("particles|trail frame %d: %u particles, x %.5f, points %u, newest %.5f away, ring %u, vertices %u\n", g_Frames,
           n, n > 0 ? s.position.x[0] : 0.0f, points, gap, s.trailLength, system.trailModule->vertexTotal);
}

// One line of the sparks: their count, the range of their heights and their fastest speed.
void ReportSparks()
{
    Object* object = Object::FindByInstanceID(g_SparksSystemID);
    if (object == nullptr)
    {
        printf("particles|sparks frame %d: the system is gone\n", g_Frames);
        return;
    }
    const ParticleStreams& s = static_cast<ParticleSystem*>(object)->GetStreams();
    const uint32_t n = s.GetParticleCount();
    float low = 1e30f, high = -1e30f, fastest = 0.0f;
    for (uint32_t i = 0; i < n; ++i)
    {
        low = std::fmin(low, s.position.y[i]);
        high = std::fmax(high, s.position.y[i]);
        const float vx = s.velocity.x[i], vy = s.velocity.y[i], vz = s.velocity.z[i];
        fastest = std::fmax(fastest, std::sqrt(vx * vx + vy * vy + vz * vz));
    }
    printf("particles|sparks frame %d: %u particles, y %.5f to %.5f, fastest %g\n", g_Frames, n, low, high, fastest);
}

void ObserveParticleFinish()
{
    if (g_ParticleFinish != nullptr)
        g_ParticleFinish();
    ++g_Frames;
    if (g_Frames == kHalfLifeFrame)
    {
        ReportFountain();
        ReportTrail();
        ReportSparks();
    }
    if (g_Frames == kHalfLifeFrame || g_Frames == kEndFrame)
        ReportSampleSystem();
    if (g_Frames == kEndFrame)
    {
        fflush(stdout);
        _exit(0);
    }
}

// Before the graphics start-up makes a pool of its own: the workers asked for.
void StartAskedWorkers()
{
    GetEngineCallbackLists().initializedEngineNoGraphics.Unregister(&StartAskedWorkers);
    const char* workers = getenv(kParticleSampleWorkersVariable);
    if (workers != nullptr && atoi(workers) > 0)
        CreateMainJobWorkerPool("Zanth Job System", "Worker Thread", atoi(workers));
}

// Once the first scene is in: the frame clock, the sample system and the observer behind the
// particle finish.
void WatchSampleParticles()
{
    GetEngineCallbackLists().levelWasLoaded.Unregister(&WatchSampleParticles);
    if (TimeManager* time = GetTimeManager())
        time->SetCaptureFramerate(60);
    int32_t count = 0;
    ParticleSystem** systems = GetParticleSystemLiveList(count);
    for (int32_t i = 0; i < count; ++i)
    {
        const GameObject* owner = systems[i]->GetGameObject();
        if (owner != nullptr && strcmp(owner->GetName(), "Particles") == 0)
            g_SampleSystemID = systems[i]->GetInstanceID();
        if (owner != nullptr && strcmp(owner->GetName(), "Fountain") == 0)
            g_FountainSystemID = systems[i]->GetInstanceID();
        if (owner != nullptr && strcmp(owner->GetName(), "Trail") == 0)
            g_TrailSystemID = systems[i]->GetInstanceID();
        if (owner != nullptr && strcmp(owner->GetName(), "Sparks") == 0)
            g_SparksSystemID = systems[i]->GetInstanceID();
    }
    printf("particles|loaded: %d live, sample %s, fountain %s\n", count, g_SampleSystemID != 0 ? "listed" : "missing",
           g_FountainSystemID != 0 ? "listed" : "missing");
    g_ParticleFinish = GetPlayerLoopHook(kParticleFinishPosition);
    SetPlayerLoopHook(kParticleFinishPosition, &ObserveParticleFinish);
}

std::string ParticleLines(const std::string& output)
{
    return LinesMarkedWith(output, "particles|");
}

// The sample game's sparks after 61 updates: four, resting on the cube's top face.
void ExpectSparksAtRest(const std::string& lines, const char* what)
{
    const size_t at = lines.find("sparks frame 60:");
    ASSERT_NE(std::string::npos, at) << lines;
    unsigned count = 0;
    float low = 0.0f, high = 0.0f, fastest = -1.0f;
    ASSERT_EQ(4, sscanf(lines.c_str() + at, "sparks frame 60: %u particles, y %f to %f, fastest %f", &count, &low, &high,
                        &fastest))
        << lines;
    EXPECT_EQ(4u, count) << what;
    EXPECT_NEAR(0.6f, low, 0.001f) << what;
    EXPECT_NEAR(0.6f, high, 0.001f) << what;
    EXPECT_NEAR(0.0f, fastest, 1e-4f) << what << ": stopped dead";
}

ChildProcessResult PlaySampleGame(const std::string& game, const char* workers)
{
    return RunThisTestProgramInChild(
        kParticleSampleChildVariable, "PlayerParticleSampleChild.PlayTheSampleGameAndReport", nullptr,
        {{kParticleSampleWorkersVariable, workers}, {kChildStartsEngineVariable, "1"}, {kParticleSampleGameVariable, game.c_str()}});
}
} // namespace

// Runs only in the fresh test program the next test starts, as the player runs once per process.
TEST(PlayerParticleSampleChild, PlayTheSampleGameAndReport)
{
    if (getenv(kParticleSampleChildVariable) == nullptr)
        GTEST_SKIP() << "runs inside PlayerParticleSample.TheBurstLivesItsCourseFrameByFrame";
    GetEngineCallbackLists().initializedEngineNoGraphics.Register(&StartAskedWorkers);
    GetEngineCallbackLists().levelWasLoaded.Register(&WatchSampleParticles);
    unsetenv("DISPLAY");
    const char* game = getenv(kParticleSampleGameVariable);
    std::string program = game != nullptr ? game : ZANTH_PLAYER_PROGRAM_PATH;
    std::string logSwitch = "-logfile";
    std::string logTarget = "-";
    std::string batch = "-batchmode";
    std::string noGraphics = "-nographics";
    // A slow machine's game would quit on its clock before the last frame read here.
    std::string framesSwitch = "-sampleFramesBeforeQuit";
    std::string frames = std::to_string(kEndFrame + 5);
    char* arguments[] = {program.data(),    logSwitch.data(),    logTarget.data(), batch.data(),
                         noGraphics.data(), framesSwitch.data(), frames.data(),    nullptr};
    const int exitCode = PlayerMain(7, arguments);
    printf("particles|exit %d after %d frames\n", exitCode, g_Frames);
    fflush(stdout);
    _exit(1);
}

TEST(PlayerParticleSample, TheBurstLivesItsCourseFrameByFrame)
{
    if (getenv(kParticleSampleChildVariable) != nullptr)
        GTEST_SKIP() << "the child itself";
    const std::string game = MakeSampleGameWith({"--fountain", "--particle-trail", "--sparks"});
    ASSERT_FALSE(game.empty());
    for (const char* workers : {"1", "4"})
    {
        ChildProcessResult result = PlaySampleGame(game, workers);
        ASSERT_TRUE(result.exited) << result.standardOutput << result.standardError;
        EXPECT_EQ(0, result.exitStatus) << result.standardOutput << result.standardError;
        const std::string lines = ParticleLines(result.standardOutput);
        std::istringstream parts(lines);
        std::string loaded, fountain, trail, sparks, half, end;
        std::getline(parts, loaded);
        std::getline(parts, fountain);
        std::getline(parts, trail);
        std::getline(parts, sparks);
        std::getline(parts, half);
        std::getline(parts, end);
        EXPECT_NE(std::string::npos, loaded.find("sample listed, fountain listed")) << lines;
        unsigned risen = 0;
        float lo[4] = {}, hi[4] = {};
        ASSERT_EQ(9, sscanf(fountain.c_str(), "fountain frame 60: %u particles, x %f to %f, y %f to %f, z %f to %f, turn %f to %f",
                            &risen, &lo[0], &hi[0], &lo[1], &hi[1], &lo[2], &hi[2], &lo[3], &hi[3]))
            << lines;
        EXPECT_EQ(8u, risen) << workers;
        EXPECT_LE(1.497f, lo[0]) << workers << ": the line's left end drifted right";
        EXPECT_GE(2.503f, hi[0]) << workers;
        EXPECT_LT(0.1f, hi[0] - lo[0]) << workers << ": spread along the line";
        EXPECT_NEAR(0.0f, lo[1], 0.003f) << workers << ": risen by one unit";
        EXPECT_NEAR(0.0f, hi[1], 0.003f) << workers;
        EXPECT_NEAR(-2.0f, lo[2], 1e-5f) << workers;
        EXPECT_NEAR(-2.0f, hi[2], 1e-5f) << workers;
        EXPECT_NEAR(0.785f, lo[3], 0.003f) << workers << ": a quarter of a half turn";
        EXPECT_NEAR(0.785f, hi[3], 0.003f) << workers;
        // The trailed particle, a unit right of its start after sixty sixtieths of a second: a point
        // at birth and one each time it passed 0.21 units, five in a ring doubled from four to eight.
        unsigned trailed = 0, points = 0, ring = 0, vertices = 0;
        float trailX = 0.0f, gap = 0.0f;
        ASSERT_EQ(6, sscanf(trail.c_str(), "trail frame 60: %u particles, x %f, points %u, newest %f away, ring %u, vertices %u",
                            &trailed, &trailX, &points, &gap, &ring, &vertices))
            << lines;
        EXPECT_EQ(1u, trailed) << workers;
        EXPECT_NEAR(-0.5f, trailX, 0.003f) << workers;
        EXPECT_EQ(5u, points) << workers;
        EXPECT_LE(0.0f, gap) << workers;
        EXPECT_GE(0.21f, gap) << workers;
        EXPECT_EQ(8u, ring) << workers;
        EXPECT_EQ(14u, vertices) << workers;
        ExpectSparksAtRest(sparks, workers);
        unsigned count = 0, listed = 0, alive = 0, pool = 0;
        float minAge = 0.0f, maxAge = 0.0f, farthest = 0.0f;
        ASSERT_EQ(7, sscanf(half.c_str(), "frame 60: %u particles, ages %f to %f, farthest %f, listed %u, alive %u, workers %u",
                            &count, &minAge, &maxAge, &farthest, &listed, &alive, &pool))
            << lines;
        // The burst's sixteen and the four the sample game emits at its start.
        EXPECT_EQ(20u, count) << workers;
        EXPECT_NEAR(50.0f, minAge, 0.001f) << workers;
        EXPECT_NEAR(50.0f, maxAge, 0.001f) << workers;
        EXPECT_EQ(0.0f, farthest) << workers << ": still particles on the emitter";
        EXPECT_EQ(1u, listed);
        EXPECT_EQ(1u, alive);
        EXPECT_EQ(unsigned(atoi(workers)), pool);
        ASSERT_EQ(7, sscanf(end.c_str(), "frame 151: %u particles, ages %f to %f, farthest %f, listed %u, alive %u, workers %u",
                            &count, &minAge, &maxAge, &farthest, &listed, &alive, &pool))
            << lines;
        EXPECT_EQ(0u, count) << workers;
        EXPECT_EQ(0u, listed) << workers;
        EXPECT_EQ(0u, alive) << workers;
    }
}

TEST(PlayerParticleSample, SparksRestOnTheCubesBoxColliderToo)
{
    if (getenv(kParticleSampleChildVariable) != nullptr)
        GTEST_SKIP() << "the child itself";
    const std::string game = MakeSampleGameWith({"--sparks-world"});
    ASSERT_FALSE(game.empty());
    ChildProcessResult result = PlaySampleGame(game, "2");
    ASSERT_TRUE(result.exited) << result.standardOutput << result.standardError;
    EXPECT_EQ(0, result.exitStatus) << result.standardOutput << result.standardError;
    ExpectSparksAtRest(ParticleLines(result.standardOutput), "on the world");
}
