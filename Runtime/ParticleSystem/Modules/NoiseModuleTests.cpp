#include "Runtime/ParticleSystem/Modules/NoiseModule.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Testing/RecordingTextureDevice.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Math/Color.h"
#include "Runtime/ParticleSystem/Modules/NoiseField.h"
#include "Runtime/ParticleSystem/Modules/NoisePreview.h"
#include "Runtime/ParticleSystem/Modules/TrailModule.h"
#include "Runtime/ParticleSystem/Core/ParticleStreams.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemState.h"
#include "Runtime/ParticleSystem/Modules/Testing/ParticleModuleRoundTrip.h"
#include "Runtime/Modules/Hooks/AnimationBindingInterface.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// count particles spread through space at ages 0 to 90 percent, at rest, with the system's seed.
struct NoiseRig
{
    explicit NoiseRig(uint32_t count, int32_t seed = 12345) : count(count)
    {
        mainState.Reset();
        mainState.randomSeed = seed;
        mainState.lengthInSec = 5.0f;
        streams = ParticleStreams::Create();
        streams->Reserve((count + 31) & ~31u);
        streams->Resize(count);
        for (uint32_t i = 0; i < count; ++i)
        {
            streams->position.x[i] = 0.37f * float(i % 17) - 2.0f;
            streams->position.y[i] = 0.23f * float(i % 11) + 1.0f;
            streams->position.z[i] = -0.41f * float(i % 7);
            streams->agePercent[i] = float(i % 10) * 10.0f;
            streams->randomSeed[i] = 0x9E3779B9u * (i + 3);
        }
        ClearVelocity();
    }
    ~NoiseRig() { streams->Release(); }
    NoiseRig(const NoiseRig&) = delete;
    NoiseRig& operator=(const NoiseRig&) = delete;

    void ClearVelocity()
    {
        // The padding up to the next group of four too: the last group writes it.
        const uint32_t padded = (count + 3) & ~3u;
        for (uint32_t i = 0; i < padded; ++i)
            streams->animatedVelocity.x[i] = streams->animatedVelocity.y[i] = streams->animatedVelocity.z[i] = 0.0f;
        for (uint32_t i = count; i < padded; ++i)
        {
            streams->position.x[i] = streams->position.y[i] = streams->position.z[i] = 0.0f;
            streams->agePercent[i] = 0.0f;
            streams->randomSeed[i] = 0;
        }
    }
    void Step(NoiseModule& module, float dt = 0.02f, float cycleTime = 1.0f)
    {
        const float steps[4] = {dt, dt, dt, dt};
        module.Update(mainState, *streams, 0, count, cycleTime, steps);
    }
    Vector3f Velocity(uint32_t i) const
    {
        return Vector3f(streams->animatedVelocity.x[i], streams->animatedVelocity.y[i], streams->animatedVelocity.z[i]);
    }

    uint32_t count;
    ParticleSystemMainState mainState;
    ParticleStreams* streams;
};

noise_scalar::Derivatives ReferenceSample(int dimension, const float c[3], float f, const NoiseModule& m)
{
    if (dimension == 1)
        return noise_scalar::FractalNoiseDerivatives1D(c[0], f, m.octaves, m.octaveScale, m.octaveMultiplier);
    if (dimension == 2)
        return noise_scalar::FractalNoiseDerivatives2D(c[0], c[1], f, m.octaves, m.octaveScale, m.octaveMultiplier);
    return noise_scalar::FractalNoiseDerivatives3D(c[0], c[1], c[2], f, m.octaves, m.octaveScale, m.octaveMultiplier);
}

// The noise one particle receives, from the module's definition, one particle at a time.
Vector3f ReferenceNoise(const NoiseModule& m, int32_t systemSeed, const ParticleStreams& s, uint32_t i)
{
    Rand offsets{uint32_t(systemSeed)};
    const float r1 = offsets.GetFloat(), r2 = offsets.GetFloat(), r3 = offsets.GetFloat();
    const float fc = std::fmax(m.frequency, 0.00001f);
    const float inv = 1.0f / fc;
    const float g = m.damping ? inv : 1.0f;
    const int dimension = m.quality + 1;
    const float t = s.agePercent[i] * 0.01f;
    Rand draws(s.randomSeed[i] + kNoiseStrengthRandomOffset);
    const float d1 = draws.GetFloat(), d2 = draws.GetFloat(), d3 = draws.GetFloat();
    float strength[3];
    if (m.separateAxes)
    {
        strength[0] = m.strength.Evaluate(t, d3) * g;
        strength[1] = m.strengthY.Evaluate(t, d2) * g;
        strength[2] = m.strengthZ.Evaluate(t, d1) * g;
    }
    else
        strength[0] = strength[1] = strength[2] = m.strength.Evaluate(t, d1) * g;
    const float x = s.position.x[i] + 100.0f * r1, y = s.position.y[i] + 100.0f * r2, z = s.position.z[i] + 100.0f * r3;
    float c1[3] = {z, y, x}, c2[3] = {x + 100.0f, z, y}, c3[3] = {y, x + 100.0f, z};
    c1[dimension - 1] += m.scrollOffset;
    c2[dimension - 1] += m.scrollOffset;
    c3[dimension - 1] += m.scrollOffset;
    const noise_scalar::Derivatives n1 = ReferenceSample(dimension, c1, fc, m);
    const noise_scalar::Derivatives n2 = ReferenceSample(dimension, c2, fc, m);
    const noise_scalar::Derivatives n3 = ReferenceSample(dimension, c3, fc, m);
    float curl[3] = {n3.p - n2.q, n1.p - n3.q, n2.p - n1.q};
    if (m.remapEnabled)
    {
        const MinMaxCurve* remaps[3] = {&m.remap, m.separateAxes ? &m.remapY : &m.remap, m.separateAxes ? &m.remapZ : &m.remap};
        for (int axis = 0; axis < 3; ++axis)
        {
            const float u = std::fmin(std::fmax(curl[axis] * inv / 4.0f + 0.5f, 0.0f), 1.0f);
            curl[axis] = remaps[axis]->Evaluate(u, 1.0f) * 2.0f * fc;
        }
    }
    return Vector3f(strength[0] * curl[0], strength[1] * curl[1], strength[2] * curl[2]);
}

void ExpectNoiseNear(const Vector3f& want, const Vector3f& got, const std::string& what)
{
    const float tolerance = 1e-5f * (1.0f + std::fabs(want.x) + std::fabs(want.y) + std::fabs(want.z));
    EXPECT_NEAR(want.x, got.x, tolerance) << what;
    EXPECT_NEAR(want.y, got.y, tolerance) << what;
    EXPECT_NEAR(want.z, got.z, tolerance) << what;
}

void SetNoiseTwoConstants(MinMaxCurve& value, float lo, float hi)
{
    value.minMaxState = kMinMaxStateTwoScalars;
    value.scalar = 1.0f;
    value.minCurve.m_Curve.clear();
    value.minCurve.m_Curve.push_back(AnimationCurve::Keyframe{0.0f, lo, 0.0f, 0.0f});
    value.maxCurve.m_Curve.clear();
    value.maxCurve.m_Curve.push_back(AnimationCurve::Keyframe{0.0f, hi, 0.0f, 0.0f});
    value.Rebuild();
}
} // namespace

TEST(NoiseModule, TheDefaultFlowHasStrengthTwoOnEveryAxis)
{
    NoiseModule module;
    EXPECT_FALSE(module.enabled);
    EXPECT_EQ(0.5f, module.frequency);
    EXPECT_TRUE(module.damping);
    EXPECT_EQ(1, module.octaves);
    EXPECT_EQ(0.5f, module.octaveMultiplier);
    EXPECT_EQ(2.0f, module.octaveScale);
    EXPECT_EQ(2, module.quality);
    EXPECT_EQ(0.0f, module.scrollSpeed.scalar);
    EXPECT_EQ(kMinMaxStateCurve, module.remap.minMaxState);
    ASSERT_EQ(2u, module.remap.maxCurve.m_Curve.size());
    EXPECT_EQ(-1.0f, module.remap.maxCurve.m_Curve[0].value);
    EXPECT_EQ(2.0f, module.remap.maxCurve.m_Curve[0].outSlope);
    EXPECT_EQ(2.0f, module.remap.maxCurve.m_Curve[1].inSlope);

    NoiseRig rig(10);
    rig.Step(module);
    NoiseModule unitStrength;
    unitStrength.damping = false;
    unitStrength.strength.SetScalar(2.0f);
    for (uint32_t i = 0; i < rig.count; ++i)
    {
        ExpectNoiseNear(ReferenceNoise(unitStrength, rig.mainState.randomSeed, *rig.streams, i), rig.Velocity(i),
                   "particle " + std::to_string(i));
        EXPECT_NE(0.0f, rig.Velocity(i).x) << i;
    }
}

TEST(NoiseModule, EveryDimensionAxisChoiceAndRemapFollowsTheCurl)
{
    for (int32_t quality : {0, 1, 2})
    {
        for (bool separate : {false, true})
        {
            for (bool remap : {false, true})
            {
                NoiseModule module;
                module.quality = quality;
                module.separateAxes = separate;
                module.remapEnabled = remap;
                module.octaves = 3;
                module.frequency = 1.3f;
                module.scrollOffset = 0.75f;
                SetNoiseTwoConstants(module.strength, 0.5f, 1.5f);
                module.strengthY.SetScalar(-2.0f);
                module.strengthZ.SetScalar(3.0f);
                // The default remap is the straight line, which would hide a missing remap.
                module.remap.maxCurve.m_Curve[1].value = 3.0f;
                module.remap.maxCurve.MakeLinear();
                module.remap.maxCurve.InvalidateCache();
                module.remapY.SetScalar(0.25f);
                NoiseRig rig(13);
                rig.Step(module, 0.0f);
                for (uint32_t i = 0; i < rig.count; ++i)
                    ExpectNoiseNear(ReferenceNoise(module, rig.mainState.randomSeed, *rig.streams, i), rig.Velocity(i),
                               "quality " + std::to_string(quality) + (separate ? ", separate" : "") +
                                   (remap ? ", remapped" : "") + ", particle " + std::to_string(i));
            }
        }
    }
}

TEST(NoiseModule, BatchesOfAboutFiveHundredInGroupsOfFour)
{
    struct Case
    {
        uint32_t n, count, length;
    };
    for (const Case c : {Case{0, 0, 0}, Case{1, 1, 4}, Case{500, 1, 500}, Case{501, 2, 252}, Case{1001, 3, 336},
                         Case{1000000, 2000, 500}})
    {
        const NoiseBatchPlan plan = PlanNoiseBatches(c.n);
        EXPECT_EQ(c.count, plan.count) << c.n;
        EXPECT_EQ(c.length, plan.length) << c.n;
    }
    // 1001 particles: 336, 336 and 329; every particle gets its noise once, with 0 and 4 workers.
    std::vector<float> results[2];
    for (int workers : {0, 4})
    {
        if (workers > 0)
            CreateMainJobWorkerPool("Zanth Job System", "Worker Thread", workers);
        NoiseModule module;
        NoiseRig rig(1001);
        rig.Step(module);
        for (uint32_t i = 0; i < rig.count; ++i)
        {
            const Vector3f v = rig.Velocity(i);
            results[workers > 0].insert(results[workers > 0].end(), {v.x, v.y, v.z});
        }
        NoiseModule unitStrength;
        unitStrength.damping = false;
        unitStrength.strength.SetScalar(2.0f);
        for (uint32_t i : {0u, 335u, 336u, 671u, 672u, 1000u})
            ExpectNoiseNear(ReferenceNoise(unitStrength, rig.mainState.randomSeed, *rig.streams, i), rig.Velocity(i),
                       std::to_string(workers) + " workers, particle " + std::to_string(i));
        if (workers > 0)
            DestroyMainJobWorkerPool();
    }
    ASSERT_EQ(results[0].size(), results[1].size());
    EXPECT_EQ(0, std::memcmp(results[0].data(), results[1].data(), sizeof(float) * results[0].size()));
}

TEST(NoiseModule, TheSystemSeedPicksTheRegionAndTheScrollMovesThroughIt)
{
    NoiseModule module;
    NoiseRig a(8, 7), b(8, 7), other(8, 8);
    a.Step(module);
    b.Step(module);
    other.Step(module);
    for (uint32_t i = 0; i < 8; ++i)
    {
        EXPECT_EQ(a.Velocity(i), b.Velocity(i)) << i;
        EXPECT_NE(a.Velocity(i), other.Velocity(i)) << i;
    }

    // Without scrolling a particle held in place gets the same noise every step.
    const Vector3f first = a.Velocity(3);
    a.ClearVelocity();
    a.Step(module);
    EXPECT_EQ(first, a.Velocity(3));
    EXPECT_EQ(0.0f, module.scrollOffset);

    // The scroll speed: the constant, the max of two constants, a curve at the cycle's fraction.
    struct Case
    {
        const char* name;
        void (*configure)(MinMaxCurve& speed);
        float cycleTime;
        float offset;
    };
    const Case cases[] = {
        {"constant", [](MinMaxCurve& v) { v.SetScalar(2.0f); }, 1.0f, 1.0f},
        {"two constants give the max", [](MinMaxCurve& v) { SetNoiseTwoConstants(v, -8.0f, 4.0f); }, 1.0f, 2.0f},
        {"a ramp at a fifth of the cycle",
         [](MinMaxCurve& v) {
             v.minMaxState = kMinMaxStateCurve;
             v.scalar = 10.0f;
             v.maxCurve.m_Curve.clear();
             v.maxCurve.m_Curve.push_back(AnimationCurve::Keyframe{0.0f, 0.0f, 1.0f, 1.0f});
             v.maxCurve.m_Curve.push_back(AnimationCurve::Keyframe{1.0f, 1.0f, 1.0f, 1.0f});
             v.maxCurve.InvalidateCache();
             v.Rebuild();
         },
         1.0f, 1.0f},
    };
    for (const Case& c : cases)
    {
        NoiseModule scrolling;
        c.configure(scrolling.scrollSpeed);
        NoiseRig rig(8, 7);
        rig.Step(scrolling, 0.5f, c.cycleTime);
        EXPECT_NEAR(c.offset, scrolling.scrollOffset, 1e-6f) << c.name;
        EXPECT_NE(first, rig.Velocity(3)) << c.name << ": the field moved";
        scrolling.ResetScrollOffset();
        EXPECT_EQ(0.0f, scrolling.scrollOffset);
    }
}

TEST(NoiseModule, BadStoredValuesAreGuardedInTheUpdate)
{
    // A quality naming no dimension: the error every step, no noise, the scroll still advancing.
    NoiseModule broken;
    broken.quality = 5;
    broken.scrollSpeed.SetScalar(1.0f);
    NoiseRig rig(8);
    {
        LogCapture log;
        rig.Step(broken, 0.5f);
        rig.Step(broken, 0.5f);
        EXPECT_EQ(2, log.Count("Unexpected number of dimensions passed to particle noise"));
        const std::vector<CapturedLogEntry> entries = log.Entries();
        ASSERT_FALSE(entries.empty());
        EXPECT_NE(0u, entries[0].mode & kLogModeError);
        EXPECT_EQ(0, entries[0].instanceID);
    }
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(Vector3f(0, 0, 0), rig.Velocity(i));
    EXPECT_EQ(1.0f, broken.scrollOffset);

    // A frequency of 0 or below samples at 0.00001 and stays as stored.
    NoiseModule smallest;
    smallest.frequency = 0.00001f;
    NoiseRig expected(8);
    expected.Step(smallest);
    for (float frequency : {0.0f, -3.0f})
    {
        NoiseModule module;
        module.frequency = frequency;
        NoiseRig got(8);
        got.Step(module);
        for (uint32_t i = 0; i < 8; ++i)
            EXPECT_EQ(expected.Velocity(i), got.Velocity(i)) << frequency;
        EXPECT_EQ(frequency, module.frequency);
    }
}

TEST(NoiseModule, LoadingClampsAndEveryTransferRoundTrips)
{
    NoiseModule module;
    module.strength.SetScalar(-2e5f);
    module.frequency = 0.0f;
    module.octaves = 9;
    module.octaveMultiplier = 2.0f;
    module.octaveScale = 0.5f;
    module.quality = -1;
    module.scrollSpeed.SetScalar(3e5f);
    module.CheckConsistency();
    EXPECT_EQ(-100000.0f, module.strength.scalar);
    EXPECT_EQ(0.0001f, module.frequency);
    EXPECT_EQ(4, module.octaves);
    EXPECT_EQ(1.0f, module.octaveMultiplier);
    EXPECT_EQ(1.0f, module.octaveScale);
    EXPECT_EQ(0, module.quality);
    EXPECT_EQ(100000.0f, module.scrollSpeed.scalar);
    EXPECT_TRUE(module.remap.isOptimized) << "the check builds the remap's fast form";

    NoiseModule stored;
    stored.enabled = true;
    stored.strengthY.SetScalar(4.0f);
    stored.separateAxes = true;
    stored.frequency = 1.5f;
    stored.damping = false;
    stored.octaves = 3;
    stored.octaveMultiplier = 0.25f;
    stored.octaveScale = 3.0f;
    stored.quality = 1;
    stored.scrollSpeed.SetScalar(0.5f);
    stored.remapEnabled = true;
    stored.scrollOffset = 9.0f;
    const std::vector<std::string> fields = {"enabled",    "strength",    "strengthY",        "strengthZ",
                                             "separateAxes", "frequency", "damping",          "octaves",
                                             "octaveMultiplier", "octaveScale", "quality",    "scrollSpeed",
                                             "remap",      "remapY",      "remapZ",           "remapEnabled"};
    EXPECT_EQ(fields, ModuleFieldNames(stored));
    ExpectEveryTransferRoundTrips(stored, [&](const NoiseModule& read, const char* kind) {
        EXPECT_TRUE(read.enabled) << kind;
        EXPECT_EQ(4.0f, read.strengthY.scalar) << kind;
        EXPECT_TRUE(read.separateAxes) << kind;
        EXPECT_EQ(1.5f, read.frequency) << kind;
        EXPECT_FALSE(read.damping) << kind;
        EXPECT_EQ(3, read.octaves) << kind;
        EXPECT_EQ(0.25f, read.octaveMultiplier) << kind;
        EXPECT_EQ(3.0f, read.octaveScale) << kind;
        EXPECT_EQ(1, read.quality) << kind;
        EXPECT_EQ(0.5f, read.scrollSpeed.scalar) << kind;
        EXPECT_EQ(3.0f, read.remap.maxCurve.m_Curve.size() + 1.0f) << kind;
        EXPECT_TRUE(read.remapEnabled) << kind;
        if (std::string(kind) != "remap")
        {
            EXPECT_EQ(0.0f, read.scrollOffset) << kind << ": the scroll is not stored";
        }
    });
}

namespace
{
// A 12-column row of preview pixels the job may write, and two more past its end that it must not.
struct PreviewBuffer
{
    PreviewBuffer(uint32_t width, uint32_t height) : width(width), height(height), pixels(width * height + 2, kUnwritten) {}
    void Run(const NoiseModule& module, uint32_t firstRow, int32_t dimension = 3)
    {
        NoisePreviewJobData job{&module, firstRow, width, height, pixels.data(), dimension};
        NoisePreviewJob(&job);
    }
    const ColorRGBA& At(uint32_t x, uint32_t y) const { return pixels[size_t(y) * width + x]; }
    bool Written(uint32_t x, uint32_t y) const { return At(x, y) != kUnwritten; }

    static constexpr ColorRGBA kUnwritten{-1.0f, -1.0f, -1.0f, -1.0f};
    uint32_t width, height;
    std::vector<ColorRGBA> pixels;
};

// The grey of one preview pixel from the definition: five lattice units of the base frequency
// across the image, the strength scalar over the frequency (and again with damping).
float ReferenceGrey(const NoiseModule& m, uint32_t x, uint32_t y, uint32_t w, uint32_t h, const MinMaxCurve& strength)
{
    const float fc = m.frequency;
    const float k = strength.scalar * (1.0f / fc) * (m.damping ? 1.0f / fc : 1.0f);
    const float c[3] = {5.0f * float(x) / float(w), 5.0f * float(y) / float(h), 0.0f};
    const float p = ReferenceSample(3, c, fc, m).p;
    return std::fmin(std::fmax(0.5f * (k * p) + 0.5f, 0.0f), 1.0f);
}
} // namespace

TEST(NoisePreview, RowBatchesOfTwelveWriteOnlyTheirRowsAndColumns)
{
    EXPECT_EQ(3u, CountNoisePreviewBatches(30));
    EXPECT_EQ(1u, CountNoisePreviewBatches(12));
    EXPECT_EQ(0u, CountNoisePreviewBatches(0));
    NoiseModule module;
    module.strength.SetScalar(0.05f);
    PreviewBuffer image(10, 30);
    image.Run(module, 24);
    for (uint32_t y = 0; y < 30; ++y)
        EXPECT_EQ(y >= 24, image.Written(0, y)) << "row " << y;
    EXPECT_TRUE(image.Written(8, 29));
    EXPECT_TRUE(image.Written(9, 29));
    EXPECT_EQ(PreviewBuffer::kUnwritten, image.pixels[300]) << "column 10 of the last row lies past the image";
    EXPECT_EQ(PreviewBuffer::kUnwritten, image.pixels[301]);
    image.Run(module, 12);
    EXPECT_TRUE(image.Written(5, 12));
    EXPECT_TRUE(image.Written(5, 23));
    EXPECT_FALSE(image.Written(5, 11));

    // Damping at frequency 0.5 makes the factor four times the strength, twice without it.
    for (bool damping : {true, false})
    {
        module.damping = damping;
        PreviewBuffer grey(10, 30);
        grey.Run(module, 24);
        for (uint32_t x : {1u, 6u, 9u})
        {
            EXPECT_FLOAT_EQ(ReferenceGrey(module, x, 27, 10, 30, module.strength), grey.At(x, 27).r) << x;
            EXPECT_EQ(grey.At(x, 27).r, grey.At(x, 27).b);
            EXPECT_EQ(1.0f, grey.At(x, 27).a);
        }
    }
}

TEST(NoisePreview, SeparateAxesShowStripsOfXYAndZ)
{
    NoiseModule module;
    module.separateAxes = true;
    module.strength.SetScalar(0.05f);
    module.strengthY.SetScalar(0.0f);
    module.strengthZ.SetScalar(1000.0f);
    for (uint32_t width : {12u, 13u})
    {
        PreviewBuffer image(width, 1);
        image.Run(module, 0);
        for (uint32_t x = 0; x < width; ++x)
        {
            const float b = image.At(x, 0).r;
            if (x < 4)
                EXPECT_FLOAT_EQ(ReferenceGrey(module, x, 0, width, 1, module.strength), b) << width << ": x at " << x;
            else if (x < 8)
                EXPECT_EQ(0.5f, b) << width << ": y at " << x;
            else
                EXPECT_TRUE(b == 0.0f || b == 1.0f || b == 0.5f) << width << ": z at " << x << " saturates";
        }
    }
    // Narrower than three columns the strips are a column wide; nothing divides by zero.
    for (uint32_t width : {1u, 2u})
    {
        PreviewBuffer image(width, 2);
        image.Run(module, 0);
        EXPECT_TRUE(image.Written(width - 1, 1)) << width;
        EXPECT_EQ(PreviewBuffer::kUnwritten, image.pixels[width * 2]) << width;
    }
}

class NoisePreviewTextureTest : public testing::Test
{
protected:
    void SetUp() override { SetGfxDevice(&m_Device); }
    void TearDown() override
    {
        if (m_Texture != nullptr)
            DeleteUnregisteredObject(m_Texture);
        SetGfxDevice(nullptr);
    }
    // The particle test program registers no texture class: a texture without an instance id.
    Texture2D* MakeTexture(int width, int height)
    {
        m_Texture = static_cast<Texture2D*>(ObjectFactory<Texture2D>(kMemBaseObject, kCreateUnregistered));
        if (m_Texture == nullptr)
            return nullptr;
        m_Texture->SetRuntimeType();
        m_Texture->ResetToDefaults();
        EXPECT_TRUE(m_Texture->InitTexture(width, height, kTexFormatRGBA32, kTexCreateMipMaps, 1, -1, 0));
        return m_Texture;
    }
    NullGfxDevice m_Device;
    // What the texture uploads: an unreadable texture keeps no pixels of its own afterwards.
    RecordingTextureDevice m_Uploads;
    Texture2D* m_Texture = nullptr;
};

TEST_F(NoisePreviewTextureTest, ThePreviewFillsTheFirstLevelAndLeavesTheTextureUnreadable)
{
    for (int quality : {2, 5})
    {
        Texture2D* texture = MakeTexture(10, 30);
        ASSERT_NE(nullptr, texture);
        const size_t levelZero = 10 * 30 * 4;
        std::memset(texture->GetTexData()->GetData(), 7, texture->GetTexData()->GetDataSize());
        NoiseModule module;
        module.quality = quality;
        module.strength.SetScalar(0.05f);
        LogCapture log;
        module.GeneratePreviewTexture(*texture);
        EXPECT_FALSE(texture->IsReadable()) << quality;
        EXPECT_EQ(quality == 5 ? 1 : 0, log.Count("Unexpected number of dimensions passed to particle noise"));
        ASSERT_FALSE(m_Uploads.uploads.empty());
        const std::vector<uint8_t>& bytes = m_Uploads.uploads.back().bytes;
        ASSERT_GT(bytes.size(), levelZero);
        for (size_t i = levelZero; i < bytes.size(); ++i)
            ASSERT_EQ(7, bytes[i]) << "the mip levels stay as they were, byte " << i;
        if (quality == 5)
        {
            for (size_t i = 0; i < levelZero; i += 4)
            {
                ASSERT_NEAR(128, bytes[i], 1) << "mid grey, byte " << i;
                ASSERT_EQ(255, bytes[i + 3]);
            }
        }
        else
        {
            EXPECT_NEAR(255.0f * ReferenceGrey(module, 3, 29, 10, 30, module.strength), float(bytes[(29 * 10 + 3) * 4]), 1.0f);
            EXPECT_NE(bytes[(29 * 10 + 3) * 4], bytes[(5 * 10 + 7) * 4]) << "the field varies";
        }
        m_Uploads.uploads.clear();
        DeleteUnregisteredObject(texture);
        m_Texture = nullptr;
    }
}
