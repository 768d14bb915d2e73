// The ellipsoid emitter's set-up of new particles: the draw count and order against an independent
// generator, the shell radius, the tangent directions and their zero cases.

#include "Runtime/ParticlesLegacy/Testing/LegacyParticleTestFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
class EllipsoidEmitterTest : public LegacyParticleTest
{
protected:
    void SetUp() override
    {
        LegacyParticleTest::SetUp();
        m_Emitter = EllipsoidOf(*NewQuietEmitter("Ellipsoid"));
    }
    EllipsoidParticleEmitter* m_Emitter = nullptr;
};


TEST_F(EllipsoidEmitterTest, AParticleTakesElevenDrawsAndTwelveWithRandomRotation)
{
    m_Emitter->Emit(2, 1.0f);
    EXPECT_EQ(NextWordAfter(3, 22), GetEllipsoidRandom().Get());
    ResetEllipsoidRandom();
    m_Emitter->rndRotation = true;
    m_Emitter->Emit(1, 1.0f);
    EXPECT_EQ(NextWordAfter(3, 12), GetEllipsoidRandom().Get());
}

TEST_F(EllipsoidEmitterTest, RangeOneSpawnsOnTheSurfaceAndTheBoundsFollow)
{
    m_Emitter->m_Ellipsoid = Vector3f(2, 3, 4);
    m_Emitter->m_MinEmitterRange = 1.0f;
    m_Emitter->Emit(200, 1.0f);
    const ParticleArray& particles = m_Emitter->GetParticles();
    ASSERT_EQ(200u, particles.size());
    for (size_t i = 0; i < particles.size(); ++i)
    {
        const Vector3f& p = particles[i].position;
        EXPECT_NEAR(1.0f, p.x * p.x / 4.0f + p.y * p.y / 9.0f + p.z * p.z / 16.0f, 1e-4f);
        EXPECT_LE(m_Emitter->GetInfo().boundsMin.x, p.x);
        EXPECT_GE(m_Emitter->GetInfo().boundsMax.z, p.z);
        EXPECT_EQ(ColorRGBA32(255, 255, 255, 255), particles[i].color);
    }
}

TEST_F(EllipsoidEmitterTest, AZeroEllipsoidIgnoresTangentVelocityAndTheRandomVelocityStaysInsideItsBounds)
{
    m_Emitter->tangentVelocity = Vector3f(5, 6, 7);
    m_Emitter->Emit(50, 1.0f);
    for (size_t i = 0; i < m_Emitter->GetParticles().size(); ++i)
        EXPECT_EQ(Vector3f(0, 0, 0), m_Emitter->GetParticles()[i].velocity);

    m_Emitter->ClearParticles();
    m_Emitter->tangentVelocity = Vector3f(0, 0, 0);
    m_Emitter->rndVelocity = Vector3f(1, 2, 3);
    m_Emitter->Emit(100, 1.0f);
    for (size_t i = 0; i < m_Emitter->GetParticles().size(); ++i)
    {
        const Vector3f& v = m_Emitter->GetParticles()[i].velocity;
        EXPECT_LE(v.x * v.x + v.y * v.y / 4.0f + v.z * v.z / 9.0f, 1.0f + 1e-5f);
    }
}

TEST_F(EllipsoidEmitterTest, OutwardTangentVelocityPointsAwayFromTheCentreWithItsLength)
{
    m_Emitter->m_Ellipsoid = Vector3f(1, 1, 1);
    m_Emitter->m_MinEmitterRange = 1.0f;
    m_Emitter->tangentVelocity = Vector3f(0, 0, 3);
    m_Emitter->minEnergy = m_Emitter->maxEnergy = 2.0f;
    m_Emitter->angularVelocity = 90.0f;
    m_Emitter->Emit(20, 1.0f);
    for (size_t i = 0; i < m_Emitter->GetParticles().size(); ++i)
    {
        const Particle& p = m_Emitter->GetParticles()[i];
        const Vector3f expected = p.position * 3.0f;
        EXPECT_NEAR(expected.x, p.velocity.x, 1e-4f);
        EXPECT_NEAR(expected.z, p.velocity.z, 1e-4f);
        EXPECT_EQ(2.0f, p.startEnergy);
        // No time manager: the frame delta is 0, the energy its start plus the margin.
        EXPECT_EQ(2.0f + 0.001f, p.energy);
        EXPECT_EQ(90.0f / 360.0f * 2.0f * 3.1415927f, p.angularVelocity);
    }
}
} // namespace
