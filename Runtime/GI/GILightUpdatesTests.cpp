// Light updates for the GI kit: the three input-light records field by field, the colour's linear
// conversion, and the command reaching the kit through a threaded and an inline worker with the
// record copied at the call.
#include "Runtime/GI/GILightUpdates.h"

#include "Platform/GIKit/GIKit.h"
#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/Testing/GILightTestFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>

namespace
{
// The kit reads these records by offset: they are the layout, not an accident of the compiler.
static_assert(sizeof(GIInputLightHeader) == 16 && offsetof(GIInputLightHeader, flag) == 4 &&
                  offsetof(GIInputLightHeader, words) == 8,
              "header layout");
static_assert(offsetof(GISpotLightRecord, position) == 16 && offsetof(GISpotLightRecord, direction) == 32 &&
                  offsetof(GISpotLightRecord, colour) == 48 && offsetof(GISpotLightRecord, next) == 64 &&
                  offsetof(GISpotLightRecord, range) == 68 && offsetof(GISpotLightRecord, coneAngle) == 72 &&
                  offsetof(GISpotLightRecord, narrowedConeAngle) == 76 && offsetof(GISpotLightRecord, falloffTable) == 80,
              "spot layout");
static_assert(offsetof(GIPointLightRecord, position) == 16 && offsetof(GIPointLightRecord, colour) == 32 &&
                  offsetof(GIPointLightRecord, next) == 48 && offsetof(GIPointLightRecord, range) == 52 &&
                  offsetof(GIPointLightRecord, falloffTable) == 56,
              "point layout");
static_assert(offsetof(GIDirectionalLightRecord, direction) == 16 && offsetof(GIDirectionalLightRecord, colour) == 32 &&
                  offsetof(GIDirectionalLightRecord, next) == 48,
              "directional layout");

class GILightUpdatesTest : public GILightTest
{
protected:
    void SetUp() override
    {
        GILightTest::SetUp();
        GIKit::SetAllocator(&m_Allocator);
    }
    void TearDown() override
    {
        GILightTest::TearDown();
        EXPECT_EQ(0, m_Allocator.GetLiveAllocationCount());
        GIKit::SetAllocator(nullptr);
    }
    GIKit::AnsiAllocator m_Allocator{static_cast<int>(kMemGI)};
};

TEST_F(GILightUpdatesTest, EachKindFillsItsRecordFieldByField)
{
    // A quarter turn about y: forward (+z) becomes +x.
    const Quaternionf quarter(0.0f, 0.70710678f, 0.0f, 0.70710678f);
    Light* spot = NewLight(kLightSpot, Vector3f(1, 2, 3), quarter);
    spot->GetWritableLightData().m_SpotAngle = 90.0f;
    spot->GetWritableLightData().m_Range = 7.0f;
    const GIKit::LightFalloffTable table{};
    GISpotLightRecord s;
    GIPointLightRecord p;
    GIDirectionalLightRecord d;
    int32_t kind = -1;
    ASSERT_TRUE(BuildGILightRecord(*spot, &table, s, p, d, kind));
    EXPECT_EQ(kGIInputLightSpot, kind);
    EXPECT_EQ(0, s.header.kind);
    EXPECT_EQ(0, s.header.flag);
    EXPECT_EQ(0, s.header.words[0]);
    EXPECT_EQ(0, s.header.words[1]);
    EXPECT_FLOAT_EQ(1.0f, s.position[0]);
    EXPECT_FLOAT_EQ(2.0f, s.position[1]);
    EXPECT_FLOAT_EQ(3.0f, s.position[2]);
    EXPECT_EQ(1.0f, s.position[3]);
    EXPECT_NEAR(1.0f, s.direction[0], 1e-6f);
    EXPECT_NEAR(0.0f, s.direction[2], 1e-6f);
    EXPECT_EQ(0.0f, s.direction[3]);
    EXPECT_EQ(0, s.next);
    EXPECT_EQ(7.0f, s.range);
    EXPECT_FLOAT_EQ(1.5707964f, s.coneAngle);
    EXPECT_NEAR(1.2464, s.narrowedConeAngle, 1e-4);
    EXPECT_EQ(&table, s.falloffTable);

    Light* point = NewLight(kLightPoint, Vector3f(-4, 5, 6));
    ASSERT_TRUE(BuildGILightRecord(*point, &table, s, p, d, kind));
    EXPECT_EQ(kGIInputLightPoint, kind);
    EXPECT_EQ(1, p.header.kind);
    EXPECT_EQ(-4.0f, p.position[0]);
    EXPECT_EQ(1.0f, p.position[3]);
    EXPECT_EQ(0, p.next);
    EXPECT_EQ(point->GetLightData().m_Range, p.range);
    EXPECT_EQ(&table, p.falloffTable);

    Light* sun = NewLight(kLightDirectional, Vector3f(9, 9, 9), quarter);
    ASSERT_TRUE(BuildGILightRecord(*sun, &table, s, p, d, kind));
    EXPECT_EQ(kGIInputLightDirectional, kind);
    EXPECT_EQ(2, d.header.kind);
    EXPECT_NEAR(1.0f, d.direction[0], 1e-6f);
    EXPECT_EQ(0.0f, d.direction[3]);
    EXPECT_EQ(-1, d.next);

    Light* area = NewLight(kLightArea, Vector3f(0, 0, 0));
    kind = 77;
    EXPECT_FALSE(BuildGILightRecord(*area, &table, s, p, d, kind));
    EXPECT_EQ(77, kind);
}

TEST_F(GILightUpdatesTest, TheColourIsScaledThenConvertedToLinear)
{
    const struct
    {
        ColorRGBA colour;
        float intensity, bounce;
        float expected[4];
    } cases[] = {
        {ColorRGBA(1, 1, 1, 1), 1.0f, 1.0f, {1, 1, 1, 1}},
        {ColorRGBA(0.5f, 1.0f, 0.02f, 0.5f), 2.0f, 1.0f, {1.0f, std::pow(2.0f, 2.2f), 0.04f / 12.92f, 1.0f}},
        {ColorRGBA(0.5f, 0.5f, 0.5f, 1.0f), 1.0f, 0.5f,
         {std::pow((0.25f + 0.055f) / 1.055f, 2.4f), std::pow((0.25f + 0.055f) / 1.055f, 2.4f),
          std::pow((0.25f + 0.055f) / 1.055f, 2.4f), 0.5f}},
    };
    for (const auto& c : cases)
    {
        Light* sun = NewLight(kLightDirectional, Vector3f(0, 0, 0));
        sun->SetColor(c.colour);
        sun->SetIntensity(c.intensity);
        sun->SetBounceIntensity(c.bounce);
        GISpotLightRecord s;
        GIPointLightRecord p;
        GIDirectionalLightRecord d;
        int32_t kind = -1;
        ASSERT_TRUE(BuildGILightRecord(*sun, nullptr, s, p, d, kind));
        for (int channel = 0; channel < 4; ++channel)
            EXPECT_FLOAT_EQ(c.expected[channel], d.colour[channel]) << c.intensity << " " << c.bounce << " " << channel;
    }
}

TEST_F(GILightUpdatesTest, TheCommandReachesTheKitWithTheRecordAsItWasAtTheCall)
{
    Light* lamp = NewLight(kLightPoint, Vector3f(1, 2, 3));
    lamp->SetColor(ColorRGBA(1, 1, 1, 1));
    lamp->SetIntensity(1.0f);
    lamp->SetBounceIntensity(1.0f);
    EXPECT_FALSE(EnqueueLightUpdate(Hash128(1, 1), *lamp, nullptr));

    for (bool threaded : {true, false})
    {
        GIKit::UpdateManagerProperties properties;
        properties.m_ThreadedWorker = threaded;
        HLRTManager* manager = HLRTManager::Create(properties);
        ASSERT_NE(nullptr, manager);
        const Hash128 id(0x1234, threaded ? 1u : 2u);
        ASSERT_TRUE(EnqueueLightUpdate(id, *lamp, manager));
        // The queued command holds its own copy: a change now is not what the kit receives.
        lamp->GetWritableLightData().m_Range = 99.0f;
        manager->FlushCommands();
        GIKit::LightRecord received;
        ASSERT_TRUE(manager->FindLight(GIKit::GeoGuid{id.hashData.u64[0], id.hashData.u64[1]}, received)) << threaded;
        EXPECT_EQ(GIKit::kLightPoint, received.m_Type);
        EXPECT_EQ(1.0f, received.m_Position[0]);
        EXPECT_EQ(3.0f, received.m_Position[2]);
        EXPECT_EQ(1.0f, received.m_Colour[1]);
        EXPECT_NE(99.0f, received.m_Range) << threaded;
        lamp->GetWritableLightData().m_Range = 10.0f;

        // A spot reaches the kit as the cosines of its half cone and of its narrowed half cone, whose
        // tangent is 0.71875 of the half cone's: cos(atan(t)) = 1 / sqrt(1 + t^2).
        for (float angle : {30.0f, 90.0f, 150.0f})
        {
            SCOPED_TRACE(angle);
            Light* spot = NewLight(kLightSpot, Vector3f(0, 1, 0));
            spot->GetWritableLightData().m_SpotAngle = angle;
            const Hash128 spotID(0x77, static_cast<uint64_t>(angle));
            ASSERT_TRUE(EnqueueLightUpdate(spotID, *spot, manager));
            manager->FlushCommands();
            GIKit::LightRecord kitSpot;
            ASSERT_TRUE(manager->FindLight(GIKit::GeoGuid{spotID.hashData.u64[0], spotID.hashData.u64[1]}, kitSpot));
            const double half = angle * 3.14159265358979 / 360.0;
            const double narrowed = 0.71875 * std::tan(half);
            EXPECT_EQ(GIKit::kLightSpot, kitSpot.m_Type);
            EXPECT_NEAR(std::cos(half), kitSpot.m_SpotCosOuter, 1e-5);
            EXPECT_NEAR(1.0 / std::sqrt(1.0 + narrowed * narrowed), kitSpot.m_SpotCosInner, 1e-5);
            EXPECT_GT(kitSpot.m_SpotCosInner, kitSpot.m_SpotCosOuter);
        }

        // No kind for an area light, and a light that bounces nothing is not sent.
        Light* area = NewLight(kLightArea, Vector3f(0, 0, 0));
        EXPECT_FALSE(EnqueueLightUpdate(Hash128(5, 5), *area, manager));
        Light* dark = NewLight(kLightSpot, Vector3f(0, 0, 0));
        dark->SetBounceIntensity(0.0f);
        EXPECT_FALSE(EnqueueLightUpdate(Hash128(6, 6), *dark, manager));
        manager->FlushCommands();
        EXPECT_FALSE(manager->FindLight(GIKit::GeoGuid{6, 6}, received));
        manager->ShutdownWorker();
        manager->Release();
    }
}
} // namespace
