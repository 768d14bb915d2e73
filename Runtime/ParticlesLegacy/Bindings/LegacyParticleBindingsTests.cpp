// The legacy particle binding area: its 75 names in registration order, and the natives' own rules
// called directly on components: the clamping setters, the particle records in and out (a null array
// clears), script emission, the colour keys and the frame rectangles.

#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/ParticlesLegacy/Bindings/LegacyParticleBindings.h"
#include "Runtime/ParticlesLegacy/Testing/LegacyParticleTestFixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

const ScriptingBindingArea& GetLegacyParticlesNativesArea();
void ParticleEmitter_Set_Custom_PropMinSize(ParticleEmitter& self, float value);
void ParticleEmitter_Set_Custom_PropRndAngularVelocity(ParticleEmitter& self, float value);
void ParticleEmitter_Set_Custom_PropAngularVelocity(ParticleEmitter& self, float value);
void ParticleEmitter_Set_Custom_PropEmitterVelocityScale(ParticleEmitter& self, float value);
void ParticleEmitter_Set_Custom_PropParticles(ParticleEmitter& self, ScriptingArrayPtr value);
void ParticleEmitter_CUSTOM_Emit2(ParticleEmitter& self, int32_t count);
void ParticleEmitter_CUSTOM_Emit3(ParticleEmitter& self, const ParticleEmitArguments* args);
void ParticleEmitter_CUSTOM_Simulate(ParticleEmitter& self, float deltaTime);
void ParticleAnimator_Set_Custom_PropDamping(ParticleAnimator& self, float value);
void ParticleAnimator_Set_Custom_PropAutodestruct(ParticleAnimator& self, uint8_t value);
void ParticleRenderer_Set_Custom_PropUvAnimationYTile(ParticleRenderer& self, int32_t value);
int32_t ParticleRenderer_Get_Custom_PropUvAnimationYTile(ParticleRenderer& self);
void ParticleRenderer_Set_Custom_PropParticleRenderMode(ParticleRenderer& self, int32_t value);
int32_t ParticleRenderer_Get_Custom_PropParticleRenderMode(ParticleRenderer& self);

namespace
{
TEST(LegacyParticleBindingArea, HoldsTheSeventyFiveBindingsInRegistrationOrder)
{
    const ScriptingBindingArea& area = GetLegacyParticlesNativesArea();
    EXPECT_EQ(85, area.number);
    EXPECT_STREQ("LegacyParticles", area.name);
    std::vector<std::string> names;
    for (int i = 0; area.names[i] != nullptr; ++i)
    {
        names.push_back(area.names[i]);
        EXPECT_NE(nullptr, area.functions[i]) << area.names[i];
    }
    ASSERT_EQ(75u, names.size());
    const char* const emitter = "ZanthEngine.ParticleEmitter::";
    const char* const animator = "ZanthEngine.ParticleAnimator::";
    const char* const renderer = "ZanthEngine.ParticleRenderer::";
    const std::vector<std::pair<size_t, std::string>> expected = {
        {0, std::string(emitter) + "get_emit"},
        {3, std::string(emitter) + "set_minSize"},
        {16, std::string(emitter) + "INTERNAL_get_worldVelocity"},
        {30, std::string(emitter) + "get_particles"},
        {33, std::string(emitter) + "INTERNAL_CALL_ClearParticles"},
        {34, std::string(emitter) + "Emit2"},
        {35, std::string(emitter) + "Emit3"},
        {36, std::string(emitter) + "Simulate"},
        {38, std::string(emitter) + "set_enabled"},
        {39, std::string(animator) + "get_doesAnimateColor"},
        {55, std::string(animator) + "get_colorAnimation"},
        {56, std::string(animator) + "set_colorAnimation"},
        {57, std::string(renderer) + "get_particleRenderMode"},
        {73, std::string(renderer) + "get_uvTiles"},
        {74, std::string(renderer) + "set_uvTiles"},
    };
    for (const auto& [index, name] : expected)
        EXPECT_EQ(name, names[index]) << index;
}

class LegacyParticleNativesTest : public LegacyParticleTest
{
protected:
    void SetUp() override
    {
        LegacyParticleTest::SetUp();
        m_Object = NewQuietEmitter("Scripted", {12, 26});
        m_Emitter = EmitterOf(*m_Object);
    }
    GameObject* m_Object = nullptr;
    ParticleEmitter* m_Emitter = nullptr;
};

TEST_F(LegacyParticleNativesTest, SettersClampWhereScriptsExpectAndStoreAsGivenElsewhere)
{
    ParticleEmitter_Set_Custom_PropMinSize(*m_Emitter, -1.0f);
    EXPECT_EQ(0.0f, m_Emitter->minSize);
    ParticleEmitter_Set_Custom_PropRndAngularVelocity(*m_Emitter, -10.0f);
    EXPECT_EQ(0.0f, m_Emitter->rndAngularVelocity);
    ParticleEmitter_Set_Custom_PropAngularVelocity(*m_Emitter, -90.0f);
    EXPECT_EQ(-90.0f, m_Emitter->angularVelocity);
    ParticleEmitter_Set_Custom_PropEmitterVelocityScale(*m_Emitter, -1.0f);
    EXPECT_EQ(-1.0f, m_Emitter->emitterVelocityScale);

    ParticleAnimator& animator = *AnimatorOf(*m_Object);
    ParticleAnimator_Set_Custom_PropDamping(animator, 2.0f);
    EXPECT_EQ(2.0f, animator.damping);
    ParticleAnimator_Set_Custom_PropAutodestruct(animator, 1);
    EXPECT_EQ(1, animator.GetAutodestructState());

    ParticleRenderer& renderer = *ParticleRendererOf(*m_Object);
    ParticleRenderer_Set_Custom_PropUvAnimationYTile(renderer, 0);
    EXPECT_EQ(1, ParticleRenderer_Get_Custom_PropUvAnimationYTile(renderer));
    ParticleRenderer_Set_Custom_PropParticleRenderMode(renderer, 7);
    EXPECT_EQ(7, ParticleRenderer_Get_Custom_PropParticleRenderMode(renderer));
}

TEST_F(LegacyParticleNativesTest, ScriptEmissionConvertsColoursResamplesThePositionAndNullParticlesClear)
{
    ParticleEmitArguments args = {};
    args.position = Vector3f(1, 2, 3);
    args.size = 1.0f;
    args.energy = 2.0f;
    args.color[0] = 2.0f;
    args.color[1] = -1.0f;
    args.color[2] = 0.5f;
    args.color[3] = 1.0f;
    args.rotation = 180.0f;
    ParticleEmitter_CUSTOM_Emit3(*m_Emitter, &args);
    ASSERT_EQ(1u, m_Emitter->GetParticles().size());
    EXPECT_EQ(ColorRGBA32(255, 0, 128, 255), m_Emitter->GetParticles()[0].color);
    EXPECT_EQ(3.1415927f, m_Emitter->GetParticles()[0].rotation);

    // A negative count takes the position sample and emits nothing.
    TransformOf(*m_Object)->SetPosition(Vector3f(5, 0, 0));
    ParticleEmitter_CUSTOM_Emit2(*m_Emitter, -3);
    EXPECT_EQ(1u, m_Emitter->GetParticles().size());
    EXPECT_EQ(Vector3f(5, 0, 0), m_Emitter->GetEmitterPosition());
    ParticleEmitter_CUSTOM_Emit2(*m_Emitter, 2);
    EXPECT_EQ(3u, m_Emitter->GetParticles().size());

    m_Emitter->SetEnabled(false);
    ParticleEmitter_CUSTOM_Simulate(*m_Emitter, 1.0f);
    EXPECT_EQ(2.0f, m_Emitter->GetParticles()[0].energy);
    m_Emitter->SetEnabled(true);
    ParticleEmitter_CUSTOM_Simulate(*m_Emitter, 1.0f);
    EXPECT_EQ(1.0f, m_Emitter->GetParticles()[0].energy);

    ParticleEmitter_Set_Custom_PropParticles(*m_Emitter, nullptr);
    EXPECT_EQ(0u, m_Emitter->GetParticles().size());
}
} // namespace
