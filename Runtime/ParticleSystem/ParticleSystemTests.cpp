// The ParticleSystem component and its renderer: defaults, reset, the stored form in every kind with the upgrades of
// older data, the consistency rules, after-load, the shared teardown, bounds, the procedural test,
// the capacity estimate, the clock, the live list and culling, the module registration, and the
// renderer's layouts, bounds, render nodes and draws on a recording device.
#include "Runtime/ParticleSystem/ParticleSystem.h"

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageDescriptors.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"
#include "Runtime/BaseClasses/Testing/SafeReadObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/RenderQueue/MeshDrawing.h"
#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"
#include "Runtime/Camera/RenderQueue/Testing/DrawRecordingDevice.h"
#include "Runtime/Mesh/Asset/Testing/MeshTestSupport.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Mesh/VertexLayout.h"
#include "Runtime/ParticleSystem/Modules/ClampVelocityModule.h"
#include "Runtime/ParticleSystem/Modules/CollisionModule.h"
#include "Runtime/ParticleSystem/Modules/ColorModule.h"
#include "Runtime/ParticleSystem/Modules/ForceModule.h"
#include "Runtime/ParticleSystem/Modules/InheritVelocityModule.h"
#include "Runtime/ParticleSystem/Modules/InitialModule.h"
#include "Runtime/ParticleSystem/Modules/LightsModule.h"
#include "Runtime/ParticleSystem/Modules/NoiseModule.h"
#include "Runtime/ParticleSystem/ParticleSystemPropertyBinding.h"
#include "Runtime/ParticleSystem/Modules/RotationBySpeedModule.h"
#include "Runtime/ParticleSystem/Modules/RotationModule.h"
#include "Runtime/ParticleSystem/Modules/SizeModule.h"
#include "Runtime/ParticleSystem/SubModule.h"
#include "Runtime/ParticleSystem/Modules/TrailModule.h"
#include "Runtime/ParticleSystem/Modules/TriggerModule.h"
#include "Runtime/ParticleSystem/Modules/VelocityModule.h"
#include "Runtime/ParticleSystem/ParticleBounds.h"
#include "Runtime/ParticleSystem/Core/ParticleStreams.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"
#include "Runtime/ParticleSystem/Modules/Testing/ParticleModuleRoundTrip.h"
#include "Runtime/ParticleSystem/Modules/Testing/ParticleModuleStoredForms.h"
#include "Runtime/ParticleSystem/Testing/ParticleSystemTestFixture.h"
#include "Runtime/Modules/Hooks/AnimationBindingInterface.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Modules/Hooks/PlayerLoopHooks.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/Testing/ByteOrderRoundTrip.h"
#include "Runtime/Serialize/Testing/SafeReadTestSupport.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Runtime/Startup/GlobalCallbacks.h"
#include "Runtime/Transform/Testing/TransformTestFixtures.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Crc32.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{
constexpr int32_t kDefaultStreams = 27;

// The component as a value for the stored-form helpers.
struct StoredParticleSystem
{
    ParticleSystem* system;
    static const char* GetTypeName() { return "ParticleSystem"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        system->Transfer(transfer);
    }
};

// A "PPtr<GameObject>" as the component base stores it.
struct GameObjectLink
{
    int32_t instanceID = 0;
};
} // namespace

template<>
struct SerializeTraits<GameObjectLink>
{
    static const char* GetTypeName() { return "PPtr<GameObject>"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 12;
    template<class TransferFunction>
    static void Transfer(GameObjectLink& data, TransferFunction& transfer)
    {
        transfer.TransferReference(data.instanceID);
    }
};

namespace
{
// The initial module as data of version 1 held it: the flag and the legacy inherit velocity.
struct InitialModuleVersion1
{
    bool enabled = true;
    float inheritVelocity = 0.5f;
    static const char* GetTypeName() { return "InitialModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(enabled, "enabled");
        transfer.Align();
        transfer.Transfer(inheritVelocity, "inheritVelocity");
    }
};

// The component of version 1 (a float start delay, no scaling mode) or 4 (a bool simulation space).
struct ParticleSystemOldForm
{
    int version = 1;
    GameObjectLink gameObject;
    float lengthInSec = 3.0f;
    float simulationSpeed = 1.0f;
    bool looping = true;
    bool prewarm = false;
    bool playOnAwake = true;
    bool autoRandomSeed = true;
    float startDelay = 2.5f;
    MinMaxCurve startDelayCurve;
    bool moveWithTransform = false;
    bool storeMoveWithTransform = true;
    ParticleObjectReference<kParticleRefTransform> custom;
    int32_t scalingMode = 0;
    int32_t randomSeed = 1234;
    InitialModuleVersion1 initial;
    // Older data stored the simulation speed as "speed".
    const char* simulationSpeedName = "simulationSpeed";

    static const char* GetTypeName() { return "ParticleSystem"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.SetVersion(version);
        transfer.Transfer(lengthInSec, "lengthInSec");
        transfer.Transfer(simulationSpeed, simulationSpeedName);
        transfer.Transfer(looping, "looping");
        transfer.Transfer(prewarm, "prewarm");
        transfer.Transfer(playOnAwake, "playOnAwake");
        transfer.Transfer(autoRandomSeed, "autoRandomSeed");
        transfer.Align();
        if (version <= 1)
            transfer.Transfer(startDelay, "startDelay");
        else
            transfer.Transfer(startDelayCurve, "startDelay");
        transfer.Align();
        if (storeMoveWithTransform)
            transfer.Transfer(moveWithTransform, "moveWithTransform");
        transfer.Align();
        transfer.Transfer(custom, "moveWithCustomTransform");
        if (version > 1)
            transfer.Transfer(scalingMode, "scalingMode");
        transfer.Transfer(randomSeed, "randomSeed");
        transfer.Transfer(initial, "InitialModule");
    }
};

// A component whose stored emission module is of an older version; the other fields are absent,
// so a checked read keeps the values the component had.
struct ParticleSystemWithOldEmission
{
    EmissionModuleOldForm emission;
    static const char* GetTypeName() { return "ParticleSystem"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(ParticleSystem::kStoredVersion);
        transfer.Transfer(emission, "EmissionModule");
    }
};

// The renderer as a value for the stored-form helpers.
struct StoredParticleRenderer
{
    ParticleSystemRenderer* renderer;
    static const char* GetTypeName() { return "ParticleSystemRenderer"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        renderer->Transfer(transfer);
    }
};

// The renderer's own fields as data of version 1 held them (the renderer base's fields absent).
struct ParticleRendererVersion1
{
    GameObjectLink gameObject;
    uint16_t renderMode = 0;
    uint16_t sortMode = 0;
    float minParticleSize = 0.0f;
    bool useCustomStreams = false;
    int32_t streamMask = 27;

    static const char* GetTypeName() { return "ParticleSystemRenderer"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.SetVersion(1);
        transfer.Transfer(renderMode, "m_RenderMode");
        transfer.Transfer(sortMode, "m_SortMode");
        transfer.Transfer(minParticleSize, "m_MinParticleSize");
        transfer.Transfer(useCustomStreams, "m_UseCustomVertexStreams");
        transfer.Align();
        transfer.Transfer(streamMask, "m_VertexStreamMask");
    }
};

TEST_F(ParticleSystemTest, NewComponentHoldsTheDefaults)
{
    ParticleSystem* system = NewLooseSystem();
    const ParticleSystemMainState& m = system->GetMainState();
    EXPECT_EQ(5.0f, m.lengthInSec);
    EXPECT_EQ(1.0f, m.simulationSpeed);
    EXPECT_TRUE(m.looping);
    EXPECT_TRUE(m.playOnAwake);
    EXPECT_TRUE(m.autoRandomSeed);
    EXPECT_FALSE(m.prewarm);
    EXPECT_EQ(kSimulationSpaceLocal, m.moveWithTransform);
    EXPECT_EQ(1, m.scalingMode);
    EXPECT_EQ(kMinMaxStateScalar, m.startDelay.minMaxState);
    EXPECT_EQ(0.0f, m.startDelay.scalar);
    EXPECT_TRUE(m.startDelay.isOptimized);
    EXPECT_EQ(-1, system->updaterIndex);
    EXPECT_EQ(1.0f, system->updateDeltaTime);
    EXPECT_EQ(1, system->GetStreams().refCount.load());
    EXPECT_TRUE(system->initialModule->enabled) << "the initial module is always on";
    EXPECT_TRUE(system->emissionModule.enabled);
    EXPECT_EQ(10.0f, system->emissionModule.data.rateOverTime.scalar);
    EXPECT_FALSE(system->clampVelocityModule->enabled);
    EXPECT_EQ(1.0f, system->clampVelocityModule->dampen);
    EXPECT_EQ(kMinMaxGradientGradient, system->colorModule->gradient.minMaxState);
    EXPECT_TRUE(system->GetState().needRestart);
    EXPECT_TRUE(system->GetState().procedural);
    // Four identical lanes seeded with 0.
    EXPECT_EQ(0x714ACB3Fu, system->initialModule->random.w[3]);
    EXPECT_EQ(0x6C078966u, system->collisionModule->random.z[0]);
}

TEST_F(ParticleSystemTest, ResetAddsTheRendererAndDrawsANewSeedKeepingParticles)
{
    ParticleSystem* system = NewSystem(false);
    GameObject* gameObject = system->GetGameObject();
    ASSERT_EQ(nullptr, system->GetRenderer());
    system->GetStreams().Reserve(32);
    system->GetStreams().Resize(3);
    system->GetState().playState = 1;
    system->GetMainState().lengthInSec = 9.0f;
    system->emissionModule.data.m_BurstCount = 2;
    // Every module switched the other way from how a new system has it.
    ParticleSystemModule* const modules[] = {
        system->initialModule,          &system->shapeModule,           &system->emissionModule,
        system->sizeModule,             system->rotationModule,         system->colorModule,
        system->uvModule,               system->velocityModule,         system->inheritVelocityModule,
        system->forceModule,            system->externalForcesModule,   system->clampVelocityModule,
        system->noiseModule,            system->sizeBySpeedModule,      system->rotationBySpeedModule,
        system->colorBySpeedModule,     system->collisionModule,        system->triggerModule,
        system->subModule,              system->lightsModule,           system->trailModule};
    const size_t kModuleCount = sizeof(modules) / sizeof(modules[0]);
    for (size_t m = 0; m < kModuleCount; ++m)
        modules[m]->enabled = m >= 3;
    // The space switches of the velocity modules too: a reset system simulates their limits and
    // values in local space again.
    system->velocityModule->inWorldSpace = true;
    system->forceModule->inWorldSpace = true;
    system->clampVelocityModule->inWorldSpace = true;
    system->PostReset();
    EXPECT_FALSE(system->velocityModule->inWorldSpace);
    EXPECT_FALSE(system->forceModule->inWorldSpace);
    EXPECT_FALSE(system->clampVelocityModule->inWorldSpace);
    // The start values, shape and emission are on again and the others off, but for the force
    // over lifetime, whose reset keeps its flag as it was.
    for (size_t m = 0; m < kModuleCount; ++m)
        EXPECT_EQ(m < 3 || modules[m] == system->forceModule, modules[m]->enabled) << "module " << m;
    ParticleSystemRenderer* renderer = system->GetRenderer();
    ASSERT_NE(nullptr, renderer);
    EXPECT_EQ(gameObject, renderer->GetGameObject());
    EXPECT_EQ(5.0f, system->GetMainState().lengthInSec);
    EXPECT_EQ(0, system->emissionModule.data.m_BurstCount);
    EXPECT_EQ(3u, system->GetStreams().GetParticleCount());
    EXPECT_EQ(1, system->GetState().playState);
    const int32_t firstSeed = system->GetMainState().randomSeed;
    system->PostReset();
    EXPECT_NE(firstSeed, system->GetMainState().randomSeed) << "a new seed even with auto seeding on";
    EXPECT_EQ(renderer, system->GetRenderer()) << "no second renderer";
}

TEST(ParticleSystemMainState, ChecksRepairStoredValues)
{
    struct Case
    {
        float duration, speed, expectedDuration, expectedSpeed;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN takes the low end.
    const Case cases[] = {{0.0f, -1.0f, 0.1f, 0.0f}, {1e6f, 500.0f, 100000.0f, 100.0f}, {3.0f, 2.0f, 3.0f, 2.0f},
                          {nan, nan, 0.1f, 0.0f}};
    for (const Case& c : cases)
    {
        ParticleSystemMainState m;
        m.lengthInSec = c.duration;
        m.simulationSpeed = c.speed;
        m.CheckConsistency();
        EXPECT_EQ(c.expectedDuration, m.lengthInSec) << c.duration;
        EXPECT_EQ(c.expectedSpeed, m.simulationSpeed) << c.speed;
    }
    ParticleSystemMainState delayed;
    delayed.startDelay.SetScalar(-2.0f);
    delayed.looping = false;
    delayed.prewarm = true;
    delayed.CheckConsistency();
    EXPECT_EQ(0.0f, delayed.startDelay.scalar);
    EXPECT_FALSE(delayed.prewarm) << "prewarm needs looping";
    ParticleSystemMainState prewarmed;
    prewarmed.startDelay.minMaxState = kMinMaxStateTwoScalars;
    prewarmed.startDelay.scalar = 4.0f;
    prewarmed.prewarm = true;
    prewarmed.CheckConsistency();
    EXPECT_EQ(kMinMaxStateScalar, prewarmed.startDelay.minMaxState);
    EXPECT_EQ(0.0f, prewarmed.startDelay.scalar);
}

TEST_F(ParticleSystemTest, StoredFormRoundTripsInEveryKindWithTheTrailModuleLast)
{
    ParticleSystem* source = NewLooseSystem();
    source->GetMainState().lengthInSec = 7.5f;
    source->GetMainState().randomSeed = 99;
    source->GetMainState().moveWithTransform = kSimulationSpaceCustom;
    source->GetMainState().scalingMode = 0;
    source->emissionModule.data.m_BurstCount = 1;
    source->emissionModule.data.cnt[0] = 12;
    source->emissionModule.data.cntmax[0] = 40;
    source->trailModule->enabled = true;
    source->trailModule->ratio = 0.25f;
    source->clampVelocityModule->dampen = 0.5f;
    source->subModule->subEmitters.clear();
    source->subModule->subEmitters.push_back(SubEmitterData{{77}, 2, 5});
    source->colorModule->gradient.maxColor = ColorRGBA32(1, 2, 3, 4);

    auto expectCopy = [](ParticleSystem& read, const char* kind) {
        EXPECT_EQ(7.5f, read.GetMainState().lengthInSec) << kind;
        EXPECT_EQ(99, read.GetMainState().randomSeed) << kind;
        EXPECT_EQ(kSimulationSpaceCustom, read.GetMainState().moveWithTransform) << kind;
        EXPECT_EQ(40, read.emissionModule.data.cntmax[0]) << kind;
        EXPECT_TRUE(read.trailModule->enabled) << kind;
        EXPECT_EQ(0.25f, read.trailModule->ratio) << kind;
        EXPECT_EQ(0.5f, read.clampVelocityModule->dampen) << kind;
        ASSERT_EQ(1u, read.subModule->subEmitters.size()) << kind;
        EXPECT_EQ(2, read.subModule->subEmitters[0].type) << kind;
        EXPECT_EQ(ColorRGBA32(1, 2, 3, 4), read.colorModule->gradient.maxColor) << kind;
        EXPECT_TRUE(read.GetState().scriptModified) << kind << ": every read marks the system";
        EXPECT_TRUE(read.GetState().scalingModeChanged) << kind;
        EXPECT_FALSE(read.GetState().procedural) << kind << ": custom space";
    };

    for (bool swapped : {false, true})
    {
        dynamic_array<uint8_t> bytes(kMemTest);
        ASSERT_TRUE(WriteInByteOrder(*source, swapped, bytes));
        ParticleSystem* read = NewLooseSystem();
        EXPECT_EQ(bytes.size(), ReadInByteOrder(*read, swapped, bytes, kMemTest));
        expectCopy(*read, swapped ? "swapped" : "native");
    }

    StoredParticleSystem stored{source};
    for (bool swapped : {false, true})
    {
        const StoredObject file = StoreLikeAFile(stored, swapped);
        const std::vector<std::string> names = TopLevelFieldNames(file.tree);
        ASSERT_GE(names.size(), 21u);
        EXPECT_EQ("TrailModule", names.back());
        EXPECT_EQ("LightsModule", names[names.size() - 2]);
        EXPECT_EQ("InitialModule", names[names.size() - 21]);
        ParticleSystem* read = NewLooseSystem();
        StoredParticleSystem target{read};
        ASSERT_TRUE(SafeReadStored(target, file, swapped ? uint32_t(kTransferFlagSwapEndian) : 0u));
        expectCopy(*read, "checked");
    }

    // The remap pass visits the references: the custom transform and the sub-emitter.
    struct CountingFunctor : RemapFunctor
    {
        std::vector<int32_t> seen;
        int32_t GenerateInstanceID(int32_t id, uint32_t) override
        {
            seen.push_back(id);
            return id;
        }
    } functor;
    source->GetMainState().moveWithCustomTransform.instanceID = 55;
    PPtrRemapper remapper(0, true);
    remapper.SetGenerateIDFunctor(&functor);
    source->SerializeRemap(remapper);
    EXPECT_NE(std::find(functor.seen.begin(), functor.seen.end(), 55), functor.seen.end());
    EXPECT_NE(std::find(functor.seen.begin(), functor.seen.end(), 77), functor.seen.end());
}

// A stored maximum and emission rates size the particle storage: above 2097152 each is held there
// when the system is read, in every kind, with one warning naming the stored value and the bound;
// at the bound each is kept as stored.
TEST_F(ParticleSystemTest, AStoredMaximumAndRatesAreHeldToTheirBoundWithOneWarningEach)
{
    const struct
    {
        int32_t maximum;
        float overTime;
        float overDistance;
        int32_t readMaximum;
        float readOverTime;
        float readOverDistance;
        std::vector<std::string> warnings;
    } cases[] = {
        {2097152, 2097152.0f, 2097152.0f, 2097152, 2097152.0f, 2097152.0f, {}},
        {2097153, 2097152.25f, 1e9f, 2097152, 2097152.0f, 2097152.0f,
         {"Particle system maximum of 2097153 particles is above 2097152: it is set to 2097152",
          "Particle system emission rate over time of 2.09715e+06 is above 2097152: it is set to 2097152",
          "Particle system emission rate over distance of 1e+09 is above 2097152: it is set to 2097152"}},
        {2147483647, std::numeric_limits<float>::infinity(), 500.0f, 2097152, 2097152.0f, 500.0f,
         {"Particle system maximum of 2147483647 particles is above 2097152: it is set to 2097152",
          "Particle system emission rate over time of inf is above 2097152: it is set to 2097152"}},
        {1000, 500.0f, 0.0f, 1000, 500.0f, 0.0f, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.maximum);
        ParticleSystem* source = NewLooseSystem();
        source->initialModule->maxNumParticles = c.maximum;
        source->emissionModule.data.rateOverTime.SetScalar(c.overTime);
        source->emissionModule.data.rateOverDistance.SetScalar(c.overDistance);
        auto expectRead = [&](ParticleSystem& read, const LogCapture& log, const char* kind) {
            EXPECT_EQ(c.readMaximum, read.initialModule->maxNumParticles) << kind;
            EXPECT_EQ(c.readOverTime, read.emissionModule.data.rateOverTime.scalar) << kind;
            EXPECT_EQ(c.readOverDistance, read.emissionModule.data.rateOverDistance.scalar) << kind;
            std::vector<std::string> warnings;
            for (const CapturedLogEntry& entry : log.Entries())
            {
                warnings.push_back(entry.message);
                EXPECT_EQ(read.GetInstanceID(), entry.instanceID) << kind;
            }
            EXPECT_EQ(c.warnings, warnings) << kind;
        };
        for (bool swapped : {false, true})
        {
            dynamic_array<uint8_t> bytes(kMemTest);
            ASSERT_TRUE(WriteInByteOrder(*source, swapped, bytes));
            ParticleSystem* read = NewLooseSystem();
            LogCapture log;
            EXPECT_EQ(bytes.size(), ReadInByteOrder(*read, swapped, bytes, kMemTest));
            expectRead(*read, log, swapped ? "swapped" : "native");
        }
        StoredParticleSystem stored{source};
        const StoredObject file = StoreLikeAFile(stored, false);
        ParticleSystem* read = NewLooseSystem();
        StoredParticleSystem target{read};
        LogCapture log;
        ASSERT_TRUE(SafeReadStored(target, file, 0u));
        expectRead(*read, log, "checked");
        EXPECT_EQ(c.maximum, source->initialModule->maxNumParticles) << "a script's own value stays as it was set";
    }
}

TEST_F(ParticleSystemTest, ShapeAndMotionModulesRoundTripThroughADataFileInEveryKind)
{
    ParticleSystem* source = NewLooseSystem();
    source->shapeModule.enabled = true;
    source->shapeModule.type = ShapeModule::kLineSegment;
    source->shapeModule.radius = 3.0f;
    source->shapeModule.m_Mesh.instanceID = 81;
    source->shapeModule.m_MeshRenderer.instanceID = 82;
    source->shapeModule.m_SkinnedMeshRenderer.instanceID = 83;
    source->velocityModule->enabled = true;
    source->velocityModule->y.SetScalar(-4.0f);
    source->velocityModule->inWorldSpace = true;
    source->rotationModule->enabled = true;
    source->rotationModule->separateAxes = true;
    source->rotationModule->x.SetScalar(1.5f);
    source->rotationBySpeedModule->enabled = true;
    source->rotationBySpeedModule->curve.SetScalar(2.5f);
    // Stored unrepaired, as a script may leave it; every read repairs it.
    source->rotationBySpeedModule->range = Vector2f(3.0f, 2.0f);

    auto expectCopy = [](ParticleSystem& read, const char* kind) {
        EXPECT_TRUE(read.shapeModule.enabled) << kind;
        EXPECT_EQ(ShapeModule::kLineSegment, read.shapeModule.type) << kind;
        EXPECT_EQ(3.0f, read.shapeModule.radius) << kind;
        EXPECT_TRUE(read.velocityModule->enabled) << kind;
        EXPECT_EQ(-4.0f, read.velocityModule->y.scalar) << kind;
        EXPECT_TRUE(read.velocityModule->y.isOptimized) << kind;
        EXPECT_TRUE(read.velocityModule->inWorldSpace) << kind;
        EXPECT_TRUE(read.rotationModule->separateAxes) << kind;
        EXPECT_EQ(1.5f, read.rotationModule->x.scalar) << kind;
        EXPECT_EQ(0.7853982f, read.rotationModule->curve.scalar) << kind;
        EXPECT_EQ(2.5f, read.rotationBySpeedModule->curve.scalar) << kind;
        EXPECT_EQ(Vector2f(3.0f, 3.001f), read.rotationBySpeedModule->range) << kind;
    };

    for (bool swapped : {false, true})
    {
        dynamic_array<uint8_t> bytes(kMemTest);
        ASSERT_TRUE(WriteInByteOrder(*source, swapped, bytes));
        ParticleSystem* read = NewLooseSystem();
        EXPECT_EQ(bytes.size(), ReadInByteOrder(*read, swapped, bytes, kMemTest));
        expectCopy(*read, swapped ? "streamed, swapped" : "streamed");
    }

    StoredParticleSystem stored{source};
    for (bool bigEndian : {false, true})
    {
        SerializedFileWriter writer;
        writer.SetBigEndian(bigEndian);
        writer.AddObject(1, g_ParticleSystemClassRecord.classID, stored);
        dynamic_array<uint8_t> file(kMemTest);
        ASSERT_TRUE(writer.WriteToBuffer(file));
        const TypeTree& tree = writer.GetType(writer.GetObject(0).typeIndex).tree;
        std::vector<std::string> velocityFields;
        bool inVelocity = false;
        for (int i = 0; i < tree.GetNodeCount(); ++i)
        {
            TypeTreeIterator node(&tree, i);
            if (node.GetNode().m_Depth == 1)
                inVelocity = node.Name() == std::string("VelocityModule");
            else if (inVelocity && node.GetNode().m_Depth == 2)
                velocityFields.push_back(node.Name());
        }
        EXPECT_EQ((std::vector<std::string>{"enabled", "x", "y", "z", "inWorldSpace"}), velocityFields);

        const uint32_t at = writer.GetLayout().objectDataPositions[0];
        const uint32_t size = uint32_t(writer.GetObject(0).nativeData.size());
        ASSERT_LE(size_t(at) + size, file.size());
        dynamic_array<uint8_t> bytes(file.begin() + at, file.begin() + at + size, kMemTest);
        MemoryCacheReader cache(bytes);
        ParticleSystem* read = NewLooseSystem();
        ASSERT_TRUE(SafeReadObject(*read, tree.Root(), cache, 0, size, bigEndian ? uint32_t(kTransferFlagSwapEndian) : 0u));
        expectCopy(*read, bigEndian ? "checked, big-endian" : "checked");
    }

    struct CountingFunctor : RemapFunctor
    {
        std::vector<int32_t> seen;
        int32_t GenerateInstanceID(int32_t id, uint32_t) override
        {
            seen.push_back(id);
            return id;
        }
    } functor;
    PPtrRemapper remapper(0, true);
    remapper.SetGenerateIDFunctor(&functor);
    source->SerializeRemap(remapper);
    for (int32_t id : {81, 82, 83})
        EXPECT_NE(std::find(functor.seen.begin(), functor.seen.end(), id), functor.seen.end()) << id;
}

TEST_F(ParticleSystemTest, VersionOneDataIsUpgraded)
{
    ParticleSystemOldForm old;
    const StoredObject file = StoreLikeAFile(old);
    ParticleSystem* read = NewLooseSystem();
    StoredParticleSystem target{read};
    ASSERT_TRUE(SafeReadStored(target, file));
    const ParticleSystemMainState& m = read->GetMainState();
    EXPECT_EQ(3.0f, m.lengthInSec);
    EXPECT_EQ(kMinMaxStateScalar, m.startDelay.minMaxState);
    EXPECT_EQ(2.5f, m.startDelay.scalar);
    EXPECT_TRUE(m.startDelay.isOptimized);
    EXPECT_EQ(2, m.scalingMode);
    EXPECT_EQ(1234, m.randomSeed);
    EXPECT_FALSE(m.autoRandomSeed) << "a stored seed fixes it";
    EXPECT_EQ(kSimulationSpaceWorld, m.moveWithTransform) << "a bool false moved with the world";
    EXPECT_TRUE(read->inheritVelocityModule->enabled);
    EXPECT_EQ(kMinMaxStateScalar, read->inheritVelocityModule->m_Curve.minMaxState);
    EXPECT_EQ(0.5f, read->inheritVelocityModule->m_Curve.scalar);

    // A zero seed turns auto seeding on, and no legacy velocity leaves the module alone.
    ParticleSystemOldForm zero;
    zero.randomSeed = 0;
    zero.initial.inheritVelocity = 0.0f;
    zero.moveWithTransform = true;
    ParticleSystem* second = NewLooseSystem();
    second->GetMainState().autoRandomSeed = false;
    StoredParticleSystem secondTarget{second};
    ASSERT_TRUE(SafeReadStored(secondTarget, StoreLikeAFile(zero)));
    EXPECT_TRUE(second->GetMainState().autoRandomSeed);
    EXPECT_EQ(0, second->GetMainState().randomSeed);
    EXPECT_EQ(kSimulationSpaceLocal, second->GetMainState().moveWithTransform);
    EXPECT_FALSE(second->inheritVelocityModule->enabled);
}

TEST_F(ParticleSystemTest, OlderEmissionModulesInADataFileAreUpgraded)
{
    struct Case
    {
        const char* what;
        int version;
        int32_t kind;
        int32_t burstCount;
        float rateOverTime;
        float rateOverDistance;
        int32_t expectedBursts;
        int32_t expectedMaxima[4];
    };
    const Case cases[] = {
        {"version 1 over time copies each count into its maximum", 1, 0, 2, 12.0f, 0.0f, 2, {5, 6, 7, 8}},
        {"version 2 over distance drops the bursts", 2, 1, 2, 0.0f, 12.0f, 0, {50, 60, 70, 80}},
        {"version 2 over time keeps its maxima", 2, 0, 3, 12.0f, 0.0f, 3, {50, 60, 70, 80}},
        {"a stored count of 7 reads as 4", 2, 0, 7, 12.0f, 0.0f, 4, {50, 60, 70, 80}},
    };
    for (bool bigEndian : {false, true})
    {
        for (const Case& c : cases)
        {
            ParticleSystemWithOldEmission stored;
            stored.emission.version = c.version;
            stored.emission.kind = c.kind;
            stored.emission.burstCount = c.burstCount;
            stored.emission.rate.SetScalar(12.0f);
            SerializedFileWriter writer;
            writer.SetBigEndian(bigEndian);
            writer.AddObject(1, g_ParticleSystemClassRecord.classID, stored);
            dynamic_array<uint8_t> file(kMemTest);
            ASSERT_TRUE(writer.WriteToBuffer(file));

            const uint32_t at = writer.GetLayout().objectDataPositions[0];
            const uint32_t size = uint32_t(writer.GetObject(0).nativeData.size());
            ASSERT_LE(size_t(at) + size, file.size());
            dynamic_array<uint8_t> bytes(file.begin() + at, file.begin() + at + size, kMemTest);
            MemoryCacheReader cache(bytes);
            ParticleSystem* read = NewLooseSystem();
            read->emissionModule.data.rateOverDistance.SetScalar(3.0f);
            ASSERT_TRUE(SafeReadObject(*read, writer.GetType(writer.GetObject(0).typeIndex).tree.Root(), cache, 0, size,
                                       bigEndian ? uint32_t(kTransferFlagSwapEndian) : 0u))
                << c.what;
            const EmissionData& data = read->emissionModule.data;
            EXPECT_EQ(c.rateOverTime, data.rateOverTime.scalar) << c.what;
            EXPECT_EQ(c.rateOverDistance, data.rateOverDistance.scalar) << c.what;
            EXPECT_TRUE(data.rateOverTime.isOptimized && data.rateOverDistance.isOptimized) << c.what;
            EXPECT_EQ(c.expectedBursts, data.m_BurstCount) << c.what << (bigEndian ? ", big-endian" : "");
            for (int i = 0; i < 4; ++i)
            {
                EXPECT_EQ(stored.emission.cnt[i], data.cnt[i]) << c.what;
                EXPECT_EQ(c.expectedMaxima[i], data.cntmax[i]) << c.what << " burst " << i;
                EXPECT_EQ(stored.emission.time[i], data.time[i]) << c.what;
            }
        }
    }
}

TEST_F(ParticleSystemTest, AStoredSpeedIsReadAsTheSimulationSpeed)
{
    ParticleSystemOldForm old;
    old.simulationSpeedName = "speed";
    old.simulationSpeed = 3.0f;
    ParticleSystem* read = NewLooseSystem();
    StoredParticleSystem target{read};
    ASSERT_TRUE(SafeReadStored(target, StoreLikeAFile(old)));
    EXPECT_EQ(3.0f, read->GetMainState().simulationSpeed);
}

TEST_F(ParticleSystemTest, VersionFourWithoutTheSimulationSpaceKeepsTheOneItHad)
{
    ParticleSystemOldForm old;
    old.version = 4;
    old.storeMoveWithTransform = false;
    old.scalingMode = 1;
    ParticleSystem* read = NewLooseSystem();
    read->GetMainState().moveWithTransform = kSimulationSpaceCustom;
    StoredParticleSystem target{read};
    ASSERT_TRUE(SafeReadStored(target, StoreLikeAFile(old)));
    EXPECT_EQ(kSimulationSpaceCustom, read->GetMainState().moveWithTransform);
    EXPECT_EQ(1.0f, read->GetMainState().startDelay.scalar) << "version 4 stores a curve";
    EXPECT_EQ(1, read->GetMainState().scalingMode);
}

TEST_F(ParticleSystemTest, AfterLoadOfAnimatedValuesChangesNothingMore)
{
    ParticleSystem* system = NewSystem(true, Vector3f(1, 2, 3));
    system->GetState().scriptModified = true;
    system->AfterLoad(kAfterLoadAnimatedProperty);
    EXPECT_TRUE(system->GetState().scriptModified);
    EXPECT_EQ(Vector3f(0, 0, 0), system->GetState().localToWorld.GetPosition());
    EXPECT_FALSE(system->IsInLiveList());

    system->AfterLoad(kAfterLoadChangedInPlace);
    EXPECT_TRUE(system->GetState().scriptModified) << "mode 0 runs only the module steps";

    system->GetMainState().startDelay.SetScalar(1.5f);
    system->AfterLoad(kAfterLoadFromSerializedFile);
    EXPECT_FALSE(system->GetState().scriptModified);
    EXPECT_EQ(Vector3f(1, 2, 3), system->GetState().localToWorld.GetPosition());
    EXPECT_EQ(Vector3f(-1, -2, -3), system->GetState().worldToLocal.GetPosition());
    EXPECT_EQ(1, system->GetState().playState) << "play on awake in a playing engine";
    EXPECT_TRUE(system->IsPlaying());
    EXPECT_EQ(1.5f, system->GetState().delayRemaining) << "a loaded system plays, not merely marked to";
    EXPECT_TRUE(system->IsInLiveList());
    EXPECT_EQ(64u, system->GetStreams().GetCapacity()) << "10 per second for 5 seconds, rounded up to 32";
}

// The n-th word (from 1) of lane k of a four-lane generator seeded with seed: the lane's own xorshift
// generator starts from seed + 367 k.
uint32_t LaneWord(uint32_t seed, int k, int n)
{
    Rand lane(seed + 367u * uint32_t(k));
    uint32_t word = 0;
    for (int i = 0; i < n; ++i)
        word = lane.Get();
    return word;
}

// Whether a four-lane generator's next words are the first ones of a generator seeded with seed;
// the copy leaves the module's own generator where it is.
bool StartsFromSeed(SimdRandom generator, uint32_t seed)
{
    uint32_t words[4];
    generator.Get(words);
    for (int k = 0; k < 4; ++k)
        if (words[k] != LaneWord(seed, k, 1))
            return false;
    return true;
}

TEST_F(ParticleSystemTest, ALoadedSystemEmitsFromItsStoredSeedBeforeAnyRestart)
{
    constexpr uint32_t kStoredSeed = 1234;
    ParticleSystem* system = NewSystem(true);
    // As the load read it: a fixed seed, and no play on awake, so that nothing restarts it.
    ParticleSystemMainState& mainState = system->GetMainState();
    mainState.randomSeed = int32_t(kStoredSeed);
    mainState.autoRandomSeed = false;
    mainState.playOnAwake = false;
    MinMaxCurve& lifetime = system->initialModule->startLifetime;
    lifetime.minMaxState = kMinMaxStateTwoScalars;
    lifetime.scalar = 1.0f;
    SetCurveConstant(lifetime.minCurve, lifetime.optimizedMin, 1.0f);
    SetCurveConstant(lifetime.maxCurve, lifetime.optimizedMax, 5.0f);
    lifetime.Rebuild();
    system->lightsModule->ratioAccumulator = 0.5f;

    // Every generator the modules own, each with whether it stands at the start of the stored seed.
    struct Generator
    {
        const char* module;
        std::function<bool(const ParticleSystem&)> startsFromStoredSeed;
    };
    const Generator generators[] = {
        {"initial", [](const ParticleSystem& s) { return StartsFromSeed(s.initialModule->random, kStoredSeed); }},
        {"shape", [](const ParticleSystem& s) { return StartsFromSeed(s.shapeModule.random, kStoredSeed); }},
        {"collision", [](const ParticleSystem& s) { return StartsFromSeed(s.collisionModule->random, kStoredSeed); }},
        {"force", [](const ParticleSystem& s) { return StartsFromSeed(s.forceModule->perFrameRandom, kStoredSeed); }},
        {"lights",
         [](const ParticleSystem& s) {
             Rand copy = s.lightsModule->ratioRandom;
             return copy.Get() == Rand(kStoredSeed).Get() && s.lightsModule->ratioAccumulator == 0.0f;
         }},
    };

    // Values written by animation are no load: the generators stay where construction left them.
    system->AfterLoad(kAfterLoadAnimatedProperty);
    for (const Generator& g : generators)
        EXPECT_FALSE(g.startsFromStoredSeed(*system)) << g.module;

    system->AfterLoad(kAfterLoadFromSerializedFile);
    ASSERT_FALSE(system->IsPlaying()) << "no restart has reseeded it";
    for (const Generator& g : generators)
        EXPECT_TRUE(g.startsFromStoredSeed(*system)) << g.module;

    // Emitting before any restart: the particles' seeds are the first words of the stored seed's
    // lanes, the same as after a restart, which keeps a fixed seed.
    ParticleStreams& s = system->GetStreams();
    system->EmitCount(4);
    ASSERT_EQ(4u, s.GetParticleCount());
    std::vector<uint32_t> seedsAfterLoad(s.randomSeed.data, s.randomSeed.data + 4);
    std::vector<float> lifetimesAfterLoad(s.invStartLifetime.data, s.invStartLifetime.data + 4);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(LaneWord(kStoredSeed, k, 1), seedsAfterLoad[size_t(k)]) << k;

    // A further load of animated values continues the sequence instead of repeating it.
    system->AfterLoad(kAfterLoadAnimatedProperty);
    system->EmitCount(4);
    ASSERT_EQ(8u, s.GetParticleCount());
    for (int k = 0; k < 4; ++k)
        EXPECT_NE(seedsAfterLoad[size_t(k)], s.randomSeed.data[4 + k]) << k;

    system->Stop(0);
    system->Play(false);
    ASSERT_EQ(int32_t(kStoredSeed), mainState.randomSeed);
    system->EmitCount(4);
    ASSERT_EQ(4u, s.GetParticleCount());
    EXPECT_EQ(seedsAfterLoad, std::vector<uint32_t>(s.randomSeed.data, s.randomSeed.data + 4));
    EXPECT_EQ(lifetimesAfterLoad, std::vector<float>(s.invStartLifetime.data, s.invStartLifetime.data + 4));
}

TEST_F(ParticleSystemTest, DestructionWithAHeldStorageLeavesTheSharedPartsToTheLastRelease)
{
    BaseAllocator* allocator = GetMemoryManager().GetAllocatorForLabel(kMemParticles);
    ASSERT_NE(nullptr, allocator);
    ParticleSystem* system = NewLooseSystem();
    m_Loose.clear();
    ParticleStreams* streams = &system->GetStreams();
    streams->AddRef();
    InitialModule* shared = system->initialModule;
    shared->maxNumParticles = 4321;
    // The system allocator of the sanitizer build keeps no counts; there the sanitizer itself
    // catches a shared part freed too early or twice.
    const uint32_t before = allocator->GetNumberOfAllocations();
    const bool counted = before > 0;
    DestroyObjectNow(system);
    const uint32_t afterDestroy = allocator->GetNumberOfAllocations();
    // The twelve component-owned modules and the two state records go at once.
    if (counted)
    {
        EXPECT_GE(before - afterDestroy, 14u);
    }
    EXPECT_EQ(4321, shared->maxNumParticles) << "the shared modules live on";
    EXPECT_EQ(1, streams->refCount.load());
    EXPECT_TRUE(streams->Release());
    // The nine shared modules, their record and the storage record, and the two key arrays of each
    // of their curves: initial 9, size 3, rotation 3, texture sheet 2, size and rotation by speed 3
    // each, trails 2.
    const uint32_t curves = 9 + 3 + 3 + 2 + 3 + 3 + 2;
    if (counted)
    {
        EXPECT_EQ(9u + 1u + 1u + 2u * curves, afterDestroy - allocator->GetNumberOfAllocations());
    }
}

TEST_F(ParticleSystemTest, WorldSpaceBoundsWithoutParticlesSitOnTheEmitter)
{
    ParticleSystem* system = NewSystem(true, Vector3f(4, 5, 6), Vector3f(1, 3, 2));
    system->AfterLoad(kAfterLoadFromSerializedFile);
    system->GetStreams().Resize(0);
    system->GetMainState().moveWithTransform = kSimulationSpaceWorld;
    system->GetState().procedural = false;
    system->initialModule->startSize.SetScalar(2.0f);
    system->GetRenderer()->m_Pivot = Vector3f(0.0f, -0.5f, 0.25f);
    system->UpdateBounds();
    // 0.71 x 2 x the largest scale component 3, plus the largest pivot component 0.5.
    const float pad = 0.71f * 2.0f * 3.0f + 0.5f;
    EXPECT_FLOAT_EQ(4.0f - pad, system->GetState().boundsMin.x);
    EXPECT_FLOAT_EQ(6.0f + pad, system->GetState().boundsMax.z);
    const AABB world = system->GetWorldAABB();
    EXPECT_FLOAT_EQ(5.0f, world.m_Center.y) << "world space is not transformed";
}

TEST_F(ParticleSystemTest, ProceduralBoundsReachTheFastestTravel)
{
    ParticleSystem* system = NewSystem(true);
    system->initialModule->startLifetime.SetScalar(2.0f);
    MinMaxCurve& speed = system->initialModule->startSpeed;
    speed.minMaxState = kMinMaxStateTwoScalars;
    speed.scalar = 1.0f;
    SetCurveConstant(speed.minCurve, speed.optimizedMin, 1.0f);
    SetCurveConstant(speed.maxCurve, speed.optimizedMax, 3.0f);
    speed.Rebuild();
    system->initialModule->startSize.SetScalar(1.0f);
    system->GetState().procedural = true;
    system->GetState().scriptModified = false;
    system->UpdateBounds();
    EXPECT_FLOAT_EQ(-0.71f, system->GetState().boundsMin.z);
    EXPECT_FLOAT_EQ(6.0f + 0.71f, system->GetState().boundsMax.z) << "lifetime 2 at speed 3";
    EXPECT_FLOAT_EQ(0.71f, system->GetState().boundsMax.x);

    // Stretched billboards grow by e x 0.5 x the top speed.
    system->GetRenderer()->m_RenderMode = kParticleRenderModeStretch;
    system->GetRenderer()->m_VelocityScale = 1.0f;
    system->GetRenderer()->m_LengthScale = 3.0f;
    system->UpdateBounds();
    const float e = 1.0f + 3.0f * 1.0f / 3.0f;
    EXPECT_FLOAT_EQ(0.71f + e * 0.5f * 3.0f, system->GetState().boundsMax.x);
}

TEST_F(ParticleSystemTest, ParticleBoundsCoverPositionsTailsAndTrails)
{
    ParticleSystem* system = NewSystem(true);
    system->GetState().procedural = false;
    system->initialModule->startSize.SetScalar(0.0f);
    ParticleStreams& s = system->GetStreams();
    s.Reserve(32);
    s.Resize(5);
    for (uint32_t i = 0; i < 5; ++i)
    {
        s.position.x[i] = float(i);
        s.position.y[i] = -float(i);
        s.position.z[i] = 0.0f;
        s.velocity.x[i] = s.velocity.y[i] = s.velocity.z[i] = 0.0f;
        s.animatedVelocity.x[i] = s.animatedVelocity.y[i] = s.animatedVelocity.z[i] = 0.0f;
        s.size.x[i] = 1.0f;
        s.rotation.z[i] = 0.0f;
        s.agePercent[i] = 0.0f;
    }
    system->UpdateBounds();
    EXPECT_EQ(Vector3f(0, -4, 0), system->GetState().boundsMin);
    EXPECT_EQ(Vector3f(4, 0, 0), system->GetState().boundsMax);
    EXPECT_EQ(4.0f, s.position.x[7]) << "padded with the last particle";
    EXPECT_EQ(5u, s.GetParticleCount());

    // A still stretched particle adds nothing beyond the velocity-scale term (zero here); a moving
    // one adds its tail.
    system->GetRenderer()->m_RenderMode = kParticleRenderModeStretch;
    system->GetRenderer()->m_LengthScale = 2.0f;
    system->UpdateBounds();
    EXPECT_EQ(Vector3f(4, 0, 0), system->GetState().boundsMax);
    s.velocity.x[0] = -2.0f;
    system->UpdateBounds();
    // Tail of particle 0: p - v * (2 * 1 / 2) = (2, 0, 0); inside already. Particle 4 moves left:
    s.velocity.x[4] = -1.0f;
    system->UpdateBounds();
    EXPECT_NEAR(6.0f, system->GetState().boundsMax.x, 1e-3f) << "4 - (-1) * 2";

    // The oldest trail point of each particle with a trail counts.
    system->GetRenderer()->m_RenderMode = kParticleRenderModeBillboard;
    system->trailModule->enabled = true;
    s.RequireTrails();
    s.trailPoints[2 * s.trailLength + 0] = ParticleTrailPoint{0.0f, 0.0f, 9.0f, 0.0f};
    s.trailCount[2] = 1;
    s.trailStart[2] = 0;
    system->UpdateBounds();
    EXPECT_EQ(9.0f, system->GetState().boundsMax.z);
}

TEST(ParticleBounds, FourLanePassMatchesItsScalarTwin)
{
    alignas(16) float position[3][64];
    alignas(16) float velocity[3][64];
    alignas(16) float animated[3][64];
    alignas(16) float size[64];
    for (int i = 0; i < 64; ++i)
    {
        for (int axis = 0; axis < 3; ++axis)
        {
            position[axis][i] = Random01FromSeed(uint32_t(i * 3 + axis)) * 20.0f - 10.0f;
            velocity[axis][i] = i % 7 == 0 ? 0.0f : Random01FromSeed(uint32_t(500 + i * 3 + axis)) - 0.5f;
            animated[axis][i] = 0.0f;
        }
        size[i] = 0.5f + Random01FromSeed(uint32_t(900 + i));
    }
    ParticleBoundsInput input = {{position[0], position[1], position[2]}, 64};
    for (bool tails : {false, true})
    {
        if (tails)
        {
            for (int axis = 0; axis < 3; ++axis)
            {
                input.velocity[axis] = velocity[axis];
                input.animatedVelocity[axis] = animated[axis];
            }
            input.size = size;
            input.lengthScale = 2.0f;
            input.velocityScale = 0.5f;
        }
        Vector3f simdMin(1e30f, 1e30f, 1e30f), simdMax(-1e30f, -1e30f, -1e30f);
        Vector3f scalarMin = simdMin, scalarMax = simdMax;
        particle_bounds_kernels::ParticleBounds4Simd(input, simdMin, simdMax);
        particle_bounds_kernels::ParticleBounds4Scalar(input, scalarMin, scalarMax);
        EXPECT_EQ(scalarMin, simdMin) << tails;
        EXPECT_EQ(scalarMax, simdMax) << tails;
    }
}

// The tail of a stretched particle is p - v * (lengthScale * size / |v| + velocityScale), v being its
// velocity plus its animated velocity: velocity over lifetime stretches it as the motion does. One
// particle at (1, 2, 3) of size 2, in its group of four, through both forms of the pass; the bounds
// start at the particle, so low and high are the particle and its tail.
TEST(ParticleBounds, AStretchedTailFollowsVelocityAndVelocityOverLifetimeTogether)
{
    struct Case
    {
        const char* what;
        Vector3f velocity;
        Vector3f animated;
        float lengthScale;
        float velocityScale;
        Vector3f tail;
        // The length term takes the processor's reciprocal square root, refined once.
        float tolerance;
    };
    const Case cases[] = {
        {"velocity alone", {1, 0, 0}, {0, 0, 0}, 0.0f, 1.0f, {0, 2, 3}, 0.0f},
        {"animated alone", {0, 0, 0}, {0, 2, 0}, 0.0f, 1.0f, {1, 0, 3}, 0.0f},
        {"the two added", {1, 0, 0}, {0, 2, 0}, 0.0f, 1.0f, {0, 0, 3}, 0.0f},
        {"animated cancelling the velocity leaves no tail", {0, -2, 0}, {0, 2, 0}, 0.0f, 1.0f, {1, 2, 3}, 0.0f},
        {"animated turning the motion back", {2, 0, 0}, {-4, 0, 0}, 0.0f, 1.0f, {3, 2, 3}, 0.0f},
        // |v| = 4: 1 * 2 / 4 = 0.5 of v, where the velocity alone would give 2 / 3 of (0, 0, 3).
        {"the length term over the summed speed", {0, 0, 3}, {0, 0, 1}, 1.0f, 0.0f, {1, 2, 1}, 1e-3f},
    };
    for (const Case& c : cases)
    {
        alignas(16) float position[3][4];
        alignas(16) float velocity[3][4];
        alignas(16) float animated[3][4];
        alignas(16) float size[4];
        const float p[3] = {1.0f, 2.0f, 3.0f};
        const float v[3] = {c.velocity.x, c.velocity.y, c.velocity.z};
        const float a[3] = {c.animated.x, c.animated.y, c.animated.z};
        for (int i = 0; i < 4; ++i)
        {
            for (int axis = 0; axis < 3; ++axis)
            {
                position[axis][i] = p[axis];
                velocity[axis][i] = v[axis];
                animated[axis][i] = a[axis];
            }
            size[i] = 2.0f;
        }
        ParticleBoundsInput input = {{position[0], position[1], position[2]}, 4};
        for (int axis = 0; axis < 3; ++axis)
        {
            input.velocity[axis] = velocity[axis];
            input.animatedVelocity[axis] = animated[axis];
        }
        input.size = size;
        input.lengthScale = c.lengthScale;
        input.velocityScale = c.velocityScale;
        const Vector3f at(1.0f, 2.0f, 3.0f);
        const Vector3f low(std::fmin(at.x, c.tail.x), std::fmin(at.y, c.tail.y), std::fmin(at.z, c.tail.z));
        const Vector3f high(std::fmax(at.x, c.tail.x), std::fmax(at.y, c.tail.y), std::fmax(at.z, c.tail.z));
        for (bool simd : {true, false})
        {
            Vector3f boundsMin = at, boundsMax = at;
            if (simd)
                particle_bounds_kernels::ParticleBounds4Simd(input, boundsMin, boundsMax);
            else
                particle_bounds_kernels::ParticleBounds4Scalar(input, boundsMin, boundsMax);
            const char* form = simd ? ", four lanes" : ", scalar";
            EXPECT_NEAR(low.x, boundsMin.x, c.tolerance) << c.what << form;
            EXPECT_NEAR(low.y, boundsMin.y, c.tolerance) << c.what << form;
            EXPECT_NEAR(low.z, boundsMin.z, c.tolerance) << c.what << form;
            EXPECT_NEAR(high.x, boundsMax.x, c.tolerance) << c.what << form;
            EXPECT_NEAR(high.y, boundsMax.y, c.tolerance) << c.what << form;
            EXPECT_NEAR(high.z, boundsMax.z, c.tolerance) << c.what << form;
        }
    }
}

TEST_F(ParticleSystemTest, ProceduralTestRefusesWhatNeedsSimulation)
{
    ParticleSystem* system = NewLooseSystem();
    EXPECT_TRUE(system->CanSimulateProcedurally());
    struct Case
    {
        const char* name;
        void (*change)(ParticleSystem&);
    };
    const Case cases[] = {
        {"world space", [](ParticleSystem& s) { s.GetMainState().moveWithTransform = kSimulationSpaceWorld; }},
        {"custom space", [](ParticleSystem& s) { s.GetMainState().moveWithTransform = kSimulationSpaceCustom; }},
        {"rate over distance", [](ParticleSystem& s) { s.emissionModule.data.rateOverDistance.SetScalar(1.0f); }},
        {"clamp velocity", [](ParticleSystem& s) { s.clampVelocityModule->enabled = true; }},
        {"collision", [](ParticleSystem& s) { s.collisionModule->enabled = true; }},
        {"trigger", [](ParticleSystem& s) { s.triggerModule->enabled = true; }},
        {"sub-emitters", [](ParticleSystem& s) { s.subModule->enabled = true; }},
        {"noise", [](ParticleSystem& s) { s.noiseModule->enabled = true; }},
        {"trails", [](ParticleSystem& s) { s.trailModule->enabled = true; }},
        {"gravity curve", [](ParticleSystem& s) { s.initialModule->gravityModifier.minMaxState = kMinMaxStateCurve; }},
        {"per-frame force", [](ParticleSystem& s) {
             s.forceModule->enabled = true;
             s.forceModule->randomizePerFrame = true;
         }},
    };
    for (const Case& c : cases)
    {
        ParticleSystem* changed = NewLooseSystem();
        c.change(*changed);
        EXPECT_FALSE(changed->CanSimulateProcedurally()) << c.name;
    }
    // A rotation curve of ten segments has no integrable form.
    ParticleSystem* rotating = NewLooseSystem();
    rotating->rotationModule->enabled = true;
    rotating->rotationModule->curve.minMaxState = kMinMaxStateCurve;
    rotating->rotationModule->curve.maxCurve.m_Curve.clear();
    for (int i = 0; i < 9; ++i)
        rotating->rotationModule->curve.maxCurve.m_Curve.push_back(
            AnimationCurve::Keyframe{0.1f + 0.1f * float(i), 1.0f, 0.0f, 0.0f});
    EXPECT_FALSE(rotating->CanSimulateProcedurally());
}

TEST_F(ParticleSystemTest, CapacityEstimateTakesTheMinimumRateAndTheDensestBursts)
{
    ParticleSystem* system = NewLooseSystem();
    system->initialModule->startLifetime.SetScalar(5.0f);
    EXPECT_EQ(50u, system->EstimateParticleCapacity());

    EmissionData& emission = system->emissionModule.data;
    emission.rateOverTime.SetScalar(0.0f);
    emission.m_BurstCount = 3;
    const float times[3] = {0.0f, 1.0f, 5.0f};
    const int32_t counts[3] = {10, 20, 30};
    for (int i = 0; i < 3; ++i)
    {
        emission.time[i] = times[i];
        emission.cntmax[i] = counts[i];
    }
    system->initialModule->startLifetime.SetScalar(2.0f);
    EXPECT_EQ(30u, system->EstimateParticleCapacity()) << "10 + 20, then 20, then 30";

    // Stored counts above four read four bursts; rates that overflow are bounded before conversion.
    emission.m_BurstCount = 1000;
    EXPECT_GE(system->EstimateParticleCapacity(), 30u);
    struct Case
    {
        float rate;
        uint32_t expected;
    };
    const Case rates[] = {{-10.0f, 0u}, {__builtin_nanf(""), 0u}, {1e30f, 50000u}};
    emission.m_BurstCount = 0;
    for (const Case& c : rates)
    {
        emission.rateOverTime.scalar = c.rate;
        emission.rateOverTime.Rebuild();
        EXPECT_EQ(c.expected, system->EstimateParticleCapacity()) << c.rate;
    }
}

TEST(ParticleSystemState, ClockWrapsOnceOrStopsAtTheDuration)
{
    ParticleSystemMainState main;
    main.lengthInSec = 5.0f;
    ParticleSystemState state;
    state.time = 4.9f;
    state.AdvanceTime(main, 0.2f);
    EXPECT_NEAR(0.1f, state.time, 1e-5f);
    EXPECT_EQ(1, state.loopCount);
    main.looping = false;
    ParticleSystemState once;
    once.time = 4.9f;
    once.AdvanceTime(main, 0.2f);
    EXPECT_EQ(5.0f, once.time);
    EXPECT_EQ(0, once.loopCount);
}

TEST_F(ParticleSystemTest, LiveListMovesTheLastIntoTheHole)
{
    ParticleSystem* a = NewLooseSystem();
    ParticleSystem* b = NewLooseSystem();
    ParticleSystem* c = NewLooseSystem();
    a->AddToLiveList();
    b->AddToLiveList();
    c->AddToLiveList();
    a->AddToLiveList();
    EXPECT_EQ(3, LiveCount());
    c->RemoveFromUpdater();
    EXPECT_EQ(2, LiveCount());
    EXPECT_EQ(1, b->updaterIndex) << "removing the last touches no other";
    a->RemoveFromUpdater();
    EXPECT_EQ(0, b->updaterIndex);
    EXPECT_EQ(-1, a->updaterIndex);
    a->RemoveFromUpdater();
    EXPECT_EQ(1, LiveCount());
    // A listed system destroyed without deactivation leaves the list.
    m_Loose.erase(std::find(m_Loose.begin(), m_Loose.end(), b));
    DestroyObjectNow(b);
    EXPECT_EQ(0, LiveCount());
}

TEST_F(ParticleSystemTest, BecomingInvisibleCullsOnlyAProceduralUnmodifiedSystemInTheScene)
{
    ParticleSystem* system = NewSystem(true);
    system->AddToLiveList();
    system->GetState().scriptModified = false;
    // Not in the render scene: nothing happens.
    system->GetRenderer()->BecameInvisible();
    EXPECT_FALSE(system->GetState().culled);
    EXPECT_TRUE(system->IsInLiveList());
    system->GetRenderer()->SetSceneHandle(0);
    system->GetState().scriptModified = true;
    system->BecameInvisible();
    EXPECT_FALSE(system->GetState().culled) << "a script changed it";
    system->GetState().scriptModified = false;
    system->GetState().procedural = false;
    system->BecameInvisible();
    EXPECT_FALSE(system->GetState().culled) << "not procedural";
    system->GetState().procedural = true;
    system->BecameInvisible();
    EXPECT_TRUE(system->GetState().culled);
    EXPECT_FALSE(system->IsInLiveList());
    system->GetRenderer()->SetSceneHandle(kInvalidSceneHandle);
}

} // namespace

namespace
{
TEST_F(ParticleSystemTest, RendererVertexLayoutsFollowTheStreamFlags)
{
    NewSystem(true);
    ParticleSystemRenderer* renderer = static_cast<ParticleSystemRenderer*>(
        m_GameObjects.back()->FindComponentOfType(g_ParticleSystemRendererClassRecord));
    ASSERT_NE(nullptr, renderer);
    renderer->UpdateVertexLayout();
    EXPECT_EQ(36, renderer->vertexStride) << "position, normal, colour and one 2-float UV";
    EXPECT_EQ(1, renderer->texCoordChannelCount);
    EXPECT_EQ(27, renderer->cachedStreamMask);
    EXPECT_EQ(27, renderer->layoutStreamMask);
    // The shared layout packs the channels in channel order: colour as four normalised bytes.
    ASSERT_NE(nullptr, GetVertexLayoutRegistry());
    VertexLayout* defaultLayout = renderer->renderData.vertexLayout;
    ASSERT_NE(nullptr, defaultLayout);
    EXPECT_EQ(0x0Fu, defaultLayout->GetChannelMask()) << "VERTEX, NORMAL, COLOR, TEXCOORD0";
    const VertexChannelLayout* channels = defaultLayout->GetChannels();
    EXPECT_EQ(kVertexFormatUNorm8, channels[kVertexChannelColor].format);
    EXPECT_EQ(4, channels[kVertexChannelColor].dimension);
    EXPECT_EQ(24, channels[kVertexChannelColor].offset);
    EXPECT_EQ(kVertexFormatFloat, channels[kVertexChannelTexCoord0].format);
    EXPECT_EQ(2, channels[kVertexChannelTexCoord0].dimension);
    EXPECT_EQ(28, channels[kVertexChannelTexCoord0].offset);

    struct Case
    {
        int32_t mask;
        uint16_t stride;
        uint16_t texCoords;
        uint8_t texCoord3Components;
    };
    const Case cases[] = {
        {1 | 8 | 16 | 32, 12 + 4 + 8 + 16, 2, 0},
        // From the fourth texture stream on they all land on TEXCOORD3, the last one describing it.
        {1 | 16 | 32 | 64 | 128 | 256 | 1024, 12 + 8 + 16 + 16 + 12 + 12 + 8, 2, 2},
        {1 | 4 | 16384, 12 + 16, 0, 0},
    };
    for (const Case& c : cases)
    {
        renderer->m_UseCustomVertexStreams = true;
        renderer->m_VertexStreamMask = c.mask;
        renderer->UpdateVertexLayout();
        EXPECT_EQ(c.stride, renderer->vertexStride) << c.mask;
        EXPECT_EQ(c.texCoords, renderer->texCoordChannelCount) << c.mask;
        EXPECT_EQ(c.texCoord3Components, renderer->channelDimensions[6]) << c.mask;
        EXPECT_EQ(c.mask, renderer->layoutStreamMask);
        ASSERT_NE(nullptr, renderer->renderData.vertexLayout);
        EXPECT_EQ(c.texCoord3Components, renderer->renderData.vertexLayout->GetChannels()[6].dimension) << c.mask;
        EXPECT_NE(defaultLayout, renderer->renderData.vertexLayout) << c.mask;
    }
    // Another set gave another layout; the default set comes back to the same registry entry.
    renderer->m_VertexStreamMask = kDefaultStreams;
    renderer->UpdateVertexLayout();
    EXPECT_EQ(defaultLayout, renderer->renderData.vertexLayout);
    renderer->m_VertexStreamMask = 1 | 4 | 16384;
    renderer->UpdateVertexLayout();
    // An unchanged set keeps the layout.
    renderer->vertexStride = 1;
    renderer->UpdateVertexLayout();
    EXPECT_EQ(1, renderer->vertexStride);
    // Mesh particles without custom streams take position and colour.
    renderer->m_UseCustomVertexStreams = false;
    renderer->m_RenderMode = kParticleRenderModeMesh;
    renderer->UpdateVertexLayout();
    EXPECT_EQ(16, renderer->vertexStride);
    EXPECT_EQ(9, renderer->layoutStreamMask);
}

TEST_F(ParticleSystemTest, RendererChecksRepairSizesAndNormalBending)
{
    NewSystem(true);
    ParticleSystemRenderer* renderer = static_cast<ParticleSystemRenderer*>(
        m_GameObjects.back()->FindComponentOfType(g_ParticleSystemRendererClassRecord));
    ASSERT_NE(nullptr, renderer);
    struct Case
    {
        float minSize, maxSize, normal;
        float expectedMin, expectedMax, expectedNormal;
    };
    const Case cases[] = {{__builtin_nanf(""), 0.5f, __builtin_nanf(""), 0.0f, 0.5f, 0.0f},
                          {0.3f, 0.1f, -2.0f, 0.3f, 0.3f, 0.0f},
                          {0.1f, __builtin_nanf(""), 4.0f, 0.1f, 0.1f, 1.0f},
                          {0.0f, 0.5f, 0.25f, 0.0f, 0.5f, 0.25f}};
    for (const Case& c : cases)
    {
        renderer->m_MinParticleSize = c.minSize;
        renderer->m_MaxParticleSize = c.maxSize;
        renderer->m_NormalDirection = c.normal;
        renderer->CheckConsistency();
        EXPECT_EQ(c.expectedMin, renderer->m_MinParticleSize);
        EXPECT_EQ(c.expectedMax, renderer->m_MaxParticleSize);
        EXPECT_EQ(c.expectedNormal, renderer->m_NormalDirection);
    }
}
// The message table with the renderer's mesh-deletion handler, for the life of the scope.
// Four vertices, one submesh of the given topology (a strip of four is two triangles), and a box.
void MakeParticleMesh(Mesh& mesh, int32_t topology, const Vector3f& extent)
{
    const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 1, 0)};
    mesh.SetVertices(positions, 4);
    const uint16_t strip[4] = {0, 1, 2, 3};
    const uint16_t triangles[6] = {0, 1, 2, 2, 1, 3};
    if (topology == kTopologyTriangleStrip)
        ASSERT_TRUE(mesh.SetTriangles16(strip, 4, 0, topology, false));
    else
        ASSERT_TRUE(mesh.SetTriangles16(triangles, 6, 0, topology, false));
    mesh.SetBounds(AABB(Vector3f(0, 0, 0), extent));
}

TEST_F(ParticleSystemTest, RendererMeshCacheKeepsUsableMeshesInSlotOrderUntilTheyAreDeleted)
{
    NewSystem(true);
    ParticleSystemRenderer* renderer = static_cast<ParticleSystemRenderer*>(
        m_GameObjects.back()->FindComponentOfType(g_ParticleSystemRendererClassRecord));
    ASSERT_NE(nullptr, renderer);
    NewMesh a, b, c;
    MakeParticleMesh(*a, kTopologyTriangleStrip, Vector3f(1, 2, 2));
    MakeParticleMesh(*b, kTopologyTriangles, Vector3f(10, 10, 10));
    b->SetSubMeshCount(2, false);
    MakeParticleMesh(*c, kTopologyTriangles, Vector3f(0, 3, 4));
    auto slots = [renderer](Mesh* m0, Mesh* m1, Mesh* m2, Mesh* m3) {
        Mesh* meshes[4] = {m0, m1, m2, m3};
        for (int i = 0; i < 4; ++i)
            renderer->m_Mesh[i].instanceID = meshes[i] != nullptr ? meshes[i]->GetInstanceID() : 0;
        renderer->UpdateCachedMeshes();
    };
    auto cached = [renderer]() {
        return std::vector<Mesh*>(renderer->cachedMeshes, renderer->cachedMeshes + 4);
    };

    // An empty slot and a two-submesh mesh are skipped; the strip becomes a triangle list.
    slots(nullptr, &*a, &*b, &*c);
    EXPECT_EQ((std::vector<Mesh*>{&*a, &*c, nullptr, nullptr}), cached());
    EXPECT_EQ(6u, renderer->stripIndexCache[0].size()) << "a strip of four is two triangles";
    EXPECT_EQ(0u, renderer->stripIndexCache[1].size()) << "a triangle list draws its own indices";
    EXPECT_EQ(5.0f, renderer->maxMeshExtent) << "the longer extent of A's 3 and C's 5";
    // A refresh without meshes forgets the lists and the extent.
    slots(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ((std::vector<Mesh*>{nullptr, nullptr, nullptr, nullptr}), cached());
    EXPECT_EQ(0u, renderer->stripIndexCache[0].size());
    EXPECT_EQ(0.0f, renderer->maxMeshExtent);

    // A mesh in two slots is heard once and leaves both when deleted; the others stay.
    slots(&*a, &*c, &*a, nullptr);
    EXPECT_EQ((std::vector<Mesh*>{&*a, &*c, &*a, nullptr}), cached());
    a.Destroy();
    EXPECT_EQ((std::vector<Mesh*>{nullptr, &*c, nullptr, nullptr}), cached());

    // A mesh that moves to another slot is still heard after the slot that first linked it empties.
    NewMesh d;
    MakeParticleMesh(*d, kTopologyTriangles, Vector3f(1, 1, 1));
    slots(&*c, &*d, nullptr, nullptr);
    slots(&*d, nullptr, nullptr, nullptr);
    EXPECT_EQ((std::vector<Mesh*>{&*d, nullptr, nullptr, nullptr}), cached());
    d.Destroy();
    EXPECT_EQ((std::vector<Mesh*>{nullptr, nullptr, nullptr, nullptr}), cached());

    // A destroyed renderer leaves the user lists of its meshes (the sanitizer build sees a stale node).
    ParticleSystemRenderer* loose = static_cast<ParticleSystemRenderer*>(
        Object::CreateByFactory(&g_ParticleSystemRendererClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_NE(nullptr, loose);
    loose->m_Mesh[0].instanceID = c->GetInstanceID();
    loose->UpdateCachedMeshes();
    EXPECT_EQ(&*c, loose->cachedMeshes[0]);
    DestroyObjectNow(loose);
    c.Destroy();
}

TEST_F(ParticleSystemTest, RendererMeshParticlesWithoutCustomStreamsTakeTheFirstMeshsChannels)
{
    NewSystem(true);
    ParticleSystemRenderer* renderer = static_cast<ParticleSystemRenderer*>(
        m_GameObjects.back()->FindComponentOfType(g_ParticleSystemRendererClassRecord));
    ASSERT_NE(nullptr, renderer);
    renderer->m_RenderMode = kParticleRenderModeMesh;
    struct Case
    {
        bool normals, tangents;
        int uvSets;
        int32_t flags;
        uint16_t stride;
        uint16_t texCoords;
        uint8_t texCoordComponents[4];
    };
    const Case cases[] = {
        {false, false, 0, 9, 12 + 4, 0, {0, 0, 0, 0}},
        {true, false, 1, 11, 12 + 12 + 4 + 8, 1, {2, 0, 0, 0}},
        // The second UV set is 4 floats, counted as 8 bytes more.
        {true, true, 3, 15, 12 + 12 + 16 + 4 + 3 * 8 + 8, 3, {2, 4, 2, 0}},
    };
    const Vector3f normals[4] = {Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1)};
    const Vector4f tangents[4] = {Vector4f(1, 0, 0, 1), Vector4f(1, 0, 0, 1), Vector4f(1, 0, 0, 1), Vector4f(1, 0, 0, 1)};
    const float uvs[8] = {0, 0, 1, 0, 0, 1, 1, 1};
    for (const Case& c : cases)
    {
        NewMesh mesh;
        MakeParticleMesh(*mesh, kTopologyTriangles, Vector3f(1, 1, 1));
        if (c.normals)
            mesh->SetNormals(normals, 4);
        if (c.tangents)
            mesh->SetTangents(tangents, 4);
        for (int set = 0; set < c.uvSets; ++set)
            mesh->SetUVs(set, uvs, 2, 4);
        renderer->m_Mesh[0].instanceID = mesh->GetInstanceID();
        renderer->UpdateCachedMeshes();
        renderer->UpdateVertexLayout();
        EXPECT_EQ(c.flags, renderer->layoutStreamMask) << c.uvSets;
        EXPECT_EQ(c.stride, renderer->vertexStride) << c.uvSets;
        EXPECT_EQ(c.texCoords, renderer->texCoordChannelCount) << c.uvSets;
        ASSERT_NE(nullptr, renderer->renderData.vertexLayout);
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_EQ(c.texCoordComponents[k], renderer->channelDimensions[3 + k]) << c.uvSets << " TEXCOORD" << k;
            EXPECT_EQ(c.texCoordComponents[k], renderer->renderData.vertexLayout->GetChannels()[3 + k].dimension)
                << c.uvSets << " TEXCOORD" << k;
        }
        EXPECT_EQ(c.tangents ? 0x80u : 0u, renderer->renderData.vertexLayout->GetChannelMask() & 0x80u) << c.uvSets;
        // The layout follows the mesh at every call, even with the stored set unchanged.
        renderer->vertexStride = 1;
        renderer->UpdateVertexLayout();
        EXPECT_EQ(c.stride, renderer->vertexStride) << c.uvSets;
    }
}

ParticleSystemRenderer* RendererOf(GameObject& gameObject)
{
    return static_cast<ParticleSystemRenderer*>(gameObject.FindComponentOfType(g_ParticleSystemRendererClassRecord));
}

TEST_F(ParticleSystemTest, RendererCullsWithTheHandedOverBoundsAndTakesItsLocalBoundsFromThem)
{
    NewSystem(true, Vector3f(10, 0, 0), Vector3f(2, 2, 2));
    GameObject& gameObject = *m_GameObjects.back();
    Transform& transform = *static_cast<Transform*>(gameObject.GetTransformComponent());
    // A quarter turn about z: a box grown around the transformed local box would differ from the
    // one handed over.
    transform.SetRotation(Quaternionf(0, 0, std::sqrt(0.5f), std::sqrt(0.5f)));
    ParticleSystemRenderer* renderer = RendererOf(gameObject);
    ASSERT_NE(nullptr, renderer);
    renderer->SetInUpdateList(false);
    const AABB handedOver(Vector3f(10, 4, 0), Vector3f(1, 3, 0.5f));
    renderer->SetWorldBounds(handedOver);
    EXPECT_TRUE(renderer->IsInUpdateList()) << "the handed-over bounds reach the scene through the update list";
    renderer->SetTransformInfoDirty();

    const AABB& world = renderer->GetWorldAABB();
    EXPECT_EQ(handedOver.m_Center, world.m_Center);
    EXPECT_EQ(handedOver.m_Extent, world.m_Extent);
    // World (10, 4, 0) is local (2, 0, 0) after the half scale and the turn back; the extents swap
    // x and y and halve.
    const AABB& local = renderer->GetLocalAABB();
    EXPECT_NEAR(2.0f, local.m_Center.x, 1e-5f);
    EXPECT_NEAR(0.0f, local.m_Center.y, 1e-5f);
    EXPECT_NEAR(1.5f, local.m_Extent.x, 1e-5f);
    EXPECT_NEAR(0.5f, local.m_Extent.y, 1e-5f);
    EXPECT_NEAR(0.25f, local.m_Extent.z, 1e-5f);
    Matrix4x4f expectedMatrix;
    transform.CopyLocalToWorldMatrix(expectedMatrix);
    EXPECT_EQ(0, memcmp(expectedMatrix.m_Data, renderer->GetRendererData().worldMatrix.m_Data, sizeof(expectedMatrix.m_Data)));
    EXPECT_EQ(uint32_t(transform.GetCombinedScaleFlags()), renderer->GetRendererData().transformType);
}

TEST_F(ParticleSystemTest, RendererIsVisibleCapableOnlyBesideAParticleSystem)
{
    NewSystem(true);
    ParticleSystemRenderer* beside = RendererOf(*m_GameObjects.back());
    ASSERT_NE(nullptr, beside);
    // A renderer alone on its game object.
    Transform* transform = TransformTestFixtures::NewTransform();
    GameObject* alone = TransformTestFixtures::Attach(*transform, "Alone");
    m_GameObjects.push_back(alone);
    ParticleSystemRenderer* lonely = static_cast<ParticleSystemRenderer*>(
        Object::CreateByFactory(&g_ParticleSystemRendererClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_NE(nullptr, lonely);
    alone->AppendComponentPair(*lonely);
    EXPECT_FALSE(lonely->GetVisibleFlag()) << "new renderers wait for a particle system";

    lonely->SetInUpdateList(true);
    lonely->UpdateSceneMembership();
    EXPECT_FALSE(lonely->GetVisibleFlag());
    EXPECT_FALSE(lonely->IsInUpdateList());
    beside->UpdateSceneMembership();
    EXPECT_TRUE(beside->GetVisibleFlag());
}

// Render nodes and their draws on the recording device.
class ParticleRenderNodeTest : public ParticleSystemTest
{
protected:
    void SetUp() override
    {
        ParticleSystemTest::SetUp();
        SetGfxDevice(&m_Device);
    }
    void TearDown() override
    {
        m_Queue.Cleanup();
        SetGfxDevice(nullptr);
        ParticleSystemTest::TearDown();
    }
    // A renderer whose scheduler left `particles` particles at vertex byte 100 of chunk 7 and
    // `trailVertices` trail vertices at byte 40 of chunk 9.
    ParticleSystemRenderer* NewRenderer(uint16_t renderMode, int32_t particles, int32_t trailVertices)
    {
        NewSystem(true);
        ParticleSystemRenderer* renderer = RendererOf(*m_GameObjects.back());
        EXPECT_NE(nullptr, renderer);
        renderer->m_RenderMode = renderMode;
        renderer->UpdateVertexLayout();
        ParticleSystemRenderData& data = renderer->renderData;
        data.geometryHandle.id = 7;
        data.vertexByteOffset = 100;
        data.particleCount = particles;
        data.vertexStrideCopy = renderer->vertexStride;
        data.trailGeometryHandle.id = 9;
        data.trailVertexCount = trailVertices;
        data.trailFirstVertexByte = 40;
        return renderer;
    }
    int AddNode(ParticleSystemRenderer& renderer)
    {
        const int index = m_Queue.AddNode();
        const RenderNodeRequest request = {&renderer, 0.0f, index, &m_Queue.GetScratch()};
        EXPECT_EQ(index, renderer.AddAsRenderNode(m_Queue, request));
        return index;
    }
    const ParticleNodeRecord& RecordOf(int index)
    {
        return *reinterpret_cast<const ParticleNodeRecord*>(m_Queue.GetNode(index).kindWords[kRenderNodeDataKindWord]);
    }
    void DrawBatch(uintptr_t drawWord, const std::vector<RenderNodeBatchEntry>& entries)
    {
        const uint32_t channels = 0xFF;
        reinterpret_cast<RenderNodeBatchDrawFunction>(drawWord)(
            m_Queue, RenderNodeBatch{entries.data(), int32_t(entries.size())}, &channels);
    }
    uintptr_t Word(int index, int word) { return m_Queue.GetNode(index).kindWords[word]; }

    DrawRecordingDevice m_Device;
    RenderNodeQueue m_Queue{kMemTest};
};

TEST_F(ParticleRenderNodeTest, NodesCarryACopyOfTheRenderDataAndBatchQuadsOfOneStreamSet)
{
    ParticleSystemRenderer* quads = NewRenderer(kParticleRenderModeBillboard, 12, 0);
    quads->m_SortingFudge = 3.5f;
    quads->m_UseCustomVertexStreams = true;
    quads->m_VertexStreamMask = 1 | 8 | 16 | 32;
    ParticleSystemRenderer* meshes = NewRenderer(kParticleRenderModeMesh, 5, 0);
    const int quadNode = AddNode(*quads);
    const int meshNode = AddNode(*meshes);

    EXPECT_EQ((uintptr_t(1 | 8 | 16 | 32) << 16) + 1, Word(quadNode, kRenderNodeBatchFlagsKindWord));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&ParticleSystemRenderer::DrawQuadNode), Word(quadNode, kRenderNodeDrawKindWord));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&ParticleSystemRenderer::DrawQuadNodes),
              Word(quadNode, kRenderNodeBatchDrawKindWord));
    EXPECT_EQ(3.5f, m_Queue.GetNode(quadNode).sortingDistanceBias);
    EXPECT_EQ(1u, Word(meshNode, kRenderNodeBatchFlagsKindWord)) << "mesh particles batch by their callbacks alone";
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&ParticleSystemRenderer::DrawMeshNode), Word(meshNode, kRenderNodeDrawKindWord));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&ParticleSystemRenderer::DrawMeshNodes),
              Word(meshNode, kRenderNodeBatchDrawKindWord));

    // The record holds the data as it was: the scheduler may rewrite the renderer's for the next camera.
    quads->renderData.particleCount = 99;
    const ParticleNodeRecord& record = RecordOf(quadNode);
    EXPECT_EQ(12, record.renderData.particleCount);
    EXPECT_EQ(7, record.renderData.geometryHandle.id);
    EXPECT_EQ(kParticleRenderModeBillboard, record.renderMode);
    EXPECT_EQ(kParticleRenderModeMesh, RecordOf(meshNode).renderMode);
    EXPECT_EQ(0, memcmp(Matrix4x4f::kIdentity.m_Data, record.cameraToWorld.m_Data, sizeof(record.cameraToWorld.m_Data)))
        << "no current camera";
}

TEST_F(ParticleRenderNodeTest, QuadsDrawInRangesOfAtMost16384ParticlesInOneDraw)
{
    ParticleSystemRenderer* renderer = NewRenderer(kParticleRenderModeBillboard, 40000, 0);
    ASSERT_EQ(36, renderer->vertexStride);
    const int node = AddNode(*renderer);
    DrawBatch(Word(node, kRenderNodeBatchDrawKindWord), {{node, 0}});

    ASSERT_EQ(1u, m_Device.chunkDraws.size());
    const RecordedChunkDraw& draw = m_Device.chunkDraws[0];
    EXPECT_EQ(7, draw.handle.id);
    EXPECT_EQ(0x0Fu, draw.channelMask) << "the channels of the renderer's layout";
    const int32_t particles[3] = {16384, 16384, 7232};
    ASSERT_EQ(3u, draw.ranges.size());
    int32_t vertexByte = 100;
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(36, draw.ranges[i].stride);
        EXPECT_EQ(vertexByte, draw.ranges[i].firstVertexByte) << i;
        EXPECT_EQ(4 * particles[i], draw.ranges[i].vertexCount) << i;
        EXPECT_EQ(0, draw.ranges[i].firstIndexByte) << "every range starts the shared quad indices anew";
        EXPECT_EQ(6 * particles[i], draw.ranges[i].indexCount) << i;
        vertexByte += 4 * particles[i] * 36;
    }
    EXPECT_EQ(0, memcmp(Matrix4x4f::kIdentity.m_Data, m_Device.GetWorldMatrix().m_Data, sizeof(Matrix4x4f::kIdentity.m_Data)));
}

TEST_F(ParticleRenderNodeTest, TrailsDrawFirstAndModeFiveDrawsTrailsOnly)
{
    ParticleSystemRenderer* trailsOnly = NewRenderer(kParticleRenderModeNone, 10, 30);
    ParticleSystemRenderer* both = NewRenderer(kParticleRenderModeBillboard, 3, 12);
    both->renderData.trailFirstVertexByte = 40 + 30 * 24;
    // No particles: neither particles nor trails.
    ParticleSystemRenderer* empty = NewRenderer(kParticleRenderModeBillboard, 0, 6);
    const int a = AddNode(*trailsOnly);
    const int b = AddNode(*both);
    const int c = AddNode(*empty);
    ShaderPropertySheet* sheet = ShaderPropertySheet::Create(kMemShader);
    m_Queue.GetNode(b).block.customProperties = sheet;
    DrawBatch(Word(a, kRenderNodeBatchDrawKindWord), {{a, 0}, {a, 1}, {b, 0}, {b, 1}, {c, 0}, {c, 1}});
    m_Queue.GetNode(b).block.customProperties = nullptr;
    sheet->Release();

    ASSERT_EQ(2u, m_Device.chunkDraws.size());
    const RecordedChunkDraw& trails = m_Device.chunkDraws[0];
    EXPECT_EQ(9, trails.handle.id);
    EXPECT_EQ(kLineVertexChannels, trails.channelMask);
    ASSERT_EQ(2u, trails.ranges.size());
    EXPECT_EQ((std::vector<int32_t>{24, 40, 30, 0, 0}),
              (std::vector<int32_t>{trails.ranges[0].stride, trails.ranges[0].firstVertexByte, trails.ranges[0].vertexCount,
                                    trails.ranges[0].firstIndexByte, trails.ranges[0].indexCount}));
    EXPECT_EQ(40 + 30 * 24, trails.ranges[1].firstVertexByte);
    EXPECT_EQ(12, trails.ranges[1].vertexCount);
    const RecordedChunkDraw& quads = m_Device.chunkDraws[1];
    EXPECT_EQ(7, quads.handle.id);
    ASSERT_EQ(1u, quads.ranges.size()) << "mode 5 and an empty system add no quads";
    EXPECT_EQ(12, quads.ranges[0].vertexCount);
    ASSERT_FALSE(m_Device.appliedSheets.empty());
    EXPECT_EQ(sheet, m_Device.appliedSheets.back());

    // The single callback draws its own entry alone: here only the trail.
    m_Device.chunkDraws.clear();
    const uint32_t channels = 0xFF;
    ParticleSystemRenderer::DrawQuadNode(m_Queue, a, &channels, 1);
    ASSERT_EQ(1u, m_Device.chunkDraws.size());
    EXPECT_EQ(kLineVertexChannels, m_Device.chunkDraws[0].channelMask);
}

TEST_F(ParticleRenderNodeTest, OneBatchDrawsFromTheFirstDrawnRecordsChunkAndLayout)
{
    // Records the draw skips come first, each with a chunk of its own: they must not lend theirs.
    ParticleSystemRenderer* trailsOnly = NewRenderer(kParticleRenderModeNone, 4, 0);
    trailsOnly->renderData.geometryHandle.id = 5;
    ParticleSystemRenderer* empty = NewRenderer(kParticleRenderModeBillboard, 0, 6);
    empty->renderData.geometryHandle.id = 6;
    empty->renderData.trailGeometryHandle.id = 3;
    ParticleSystemRenderer* first = NewRenderer(kParticleRenderModeBillboard, 2, 8);
    // The later record's own chunk, trail chunk and layout (position and colour only) differ.
    ParticleSystemRenderer* second = NewRenderer(kParticleRenderModeBillboard, 3, 10);
    second->m_UseCustomVertexStreams = true;
    second->m_VertexStreamMask = 1 | 4 | 16384;
    second->UpdateVertexLayout();
    second->renderData.vertexStrideCopy = second->vertexStride;
    second->renderData.geometryHandle.id = 8;
    second->renderData.trailGeometryHandle.id = 10;
    ASSERT_NE(first->renderData.vertexLayout->GetChannelMask(), second->renderData.vertexLayout->GetChannelMask());
    const int a = AddNode(*trailsOnly);
    const int b = AddNode(*empty);
    const int c = AddNode(*first);
    const int d = AddNode(*second);
    DrawBatch(Word(c, kRenderNodeBatchDrawKindWord), {{a, 0}, {b, 0}, {b, 1}, {c, 0}, {c, 1}, {d, 0}, {d, 1}});

    ASSERT_EQ(2u, m_Device.chunkDraws.size());
    const RecordedChunkDraw& trails = m_Device.chunkDraws[0];
    EXPECT_EQ(9, trails.handle.id) << "the first trail with vertices and particles";
    ASSERT_EQ(2u, trails.ranges.size());
    EXPECT_EQ(8, trails.ranges[0].vertexCount);
    EXPECT_EQ(10, trails.ranges[1].vertexCount);
    const RecordedChunkDraw& quads = m_Device.chunkDraws[1];
    EXPECT_EQ(7, quads.handle.id) << "the first record with quads, not the last";
    EXPECT_EQ(first->renderData.vertexLayout->GetChannelMask(), quads.channelMask);
    ASSERT_EQ(2u, quads.ranges.size());
    EXPECT_EQ(4 * 2, quads.ranges[0].vertexCount);
    EXPECT_EQ(4 * 3, quads.ranges[1].vertexCount);
    EXPECT_EQ(second->vertexStride, quads.ranges[1].stride) << "each record keeps its own stride";
}

TEST_F(ParticleRenderNodeTest, MeshParticlesDrawEachBatchWithTheirMatrixAndWinding)
{
    ParticleSystemRenderer* renderer = NewRenderer(kParticleRenderModeMesh, 8, 0);
    ParticleSystemRenderData& data = renderer->renderData;
    data.vertexStrideCopy = 16;
    data.indexByteOffset = 64;
    data.meshMatrix = TranslationMatrix(1, 2, 3);
    data.flipWinding = 1;
    data.meshBatches.batchCount = 2;
    data.meshBatches.batchEndVertex[0] = 300;
    data.meshBatches.batchEndIndex[0] = 900;
    data.meshBatches.batchEndVertex[1] = 420;
    data.meshBatches.batchEndIndex[1] = 1260;
    const int node = AddNode(*renderer);
    DrawBatch(Word(node, kRenderNodeBatchDrawKindWord), {{node, 0}});

    ASSERT_EQ(2u, m_Device.chunkDraws.size()) << "one draw a batch";
    const DynamicGeometryRange& first = m_Device.chunkDraws[0].ranges.at(0);
    const DynamicGeometryRange& second = m_Device.chunkDraws[1].ranges.at(0);
    EXPECT_EQ((std::vector<int32_t>{16, 100, 300, 64, 900}),
              (std::vector<int32_t>{first.stride, first.firstVertexByte, first.vertexCount, first.firstIndexByte,
                                    first.indexCount}));
    EXPECT_EQ((std::vector<int32_t>{16, 100 + 300 * 16, 120, 64 + 2 * 900, 360}),
              (std::vector<int32_t>{second.stride, second.firstVertexByte, second.vertexCount, second.firstIndexByte,
                                    second.indexCount}));
    EXPECT_EQ(0, memcmp(data.meshMatrix.m_Data, m_Device.GetWorldMatrix().m_Data, sizeof(data.meshMatrix.m_Data)));
    ASSERT_FALSE(m_Device.backfaceModes.empty());
    EXPECT_TRUE(m_Device.backfaceModes.back()) << "one or three negative scales reverse the winding";
}

TEST_F(ParticleSystemTest, ClassInitialisationSetsTheLoopStepsAndHearsTheShapesMesh)
{
    EXPECT_EQ(&UpdateAllParticleSystems, GetPlayerLoopHook(62));
    EXPECT_EQ(&FinishAllParticleSystems, GetPlayerLoopHook(72));
    ParticleSystem* system = NewSystem(false);
    NewMesh mesh;
    const Vector3f corners[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
    const uint16_t triangle[3] = {0, 1, 2};
    mesh->SetVertices(corners, 3);
    ASSERT_TRUE(mesh->SetTriangles16(triangle, 3, 0, kTopologyTriangles, true));
    system->shapeModule.cachedMesh = &*mesh;
    MessageData modified;
    DeliverMessageToComponent(*system, kOnDidModifyMesh, modified);
    EXPECT_EQ(&*mesh, system->shapeModule.cachedMesh) << "a changed mesh is kept";
    EXPECT_EQ(1u, system->shapeModule.triangles.size()) << "and its triangles counted again";
    MessageData deleted = MessageData::FromPointer(&g_MeshClassRecord, &*mesh);
    DeliverMessageToComponent(*system, kOnDidModifyMeshDelete, deleted);
    EXPECT_EQ(nullptr, system->shapeModule.cachedMesh);
}

TEST_F(ParticleSystemTest, ATransformChangeMovesTheRenderersBoundsWithTheTransform)
{
    ParticleSystem* system = NewSystem(true);
    system->GetState().boundsMin = Vector3f(-1, -2, -3);
    system->GetState().boundsMax = Vector3f(1, 2, 3);
    Transform& transform = *static_cast<Transform*>(m_GameObjects.back()->GetTransformComponent());
    transform.SetPosition(Vector3f(5, 0, 0));
    MessageData change = MessageData::FromInt(1);
    DeliverMessageToComponent(*system, kOnTransformChanged, change);
    // The state's matrices are still those of the last update, at the origin.
    const AABB& moved = system->GetRenderer()->GetWorldBounds();
    EXPECT_EQ(Vector3f(5, 0, 0), moved.m_Center);
    EXPECT_EQ(Vector3f(1, 2, 3), moved.m_Extent);
    EXPECT_TRUE(system->GetRenderer()->IsInUpdateList());

    // An inactive game object leaves the bounds where they are.
    m_GameObjects.back()->Deactivate(0);
    transform.SetPosition(Vector3f(9, 0, 0));
    DeliverMessageToComponent(*system, kOnTransformChanged, change);
    EXPECT_EQ(Vector3f(5, 0, 0), system->GetRenderer()->GetWorldBounds().m_Center);
}

TEST_F(ParticleSystemTest, TheFinishStepRetiresStoppedSystemsWithoutParticles)
{
    ParticleSystem* done = NewSystem(false);
    ParticleSystem* running = NewSystem(false);
    ParticleSystem* draining = NewSystem(false);
    for (ParticleSystem* system : {done, running, draining})
    {
        system->AddToLiveList();
        system->GetState().playState = 1;
    }
    done->GetState().stopped = true;
    draining->GetState().stopped = true;
    draining->GetStreams().Resize(1);
    FinishAllParticleSystems();
    EXPECT_FALSE(done->IsInLiveList());
    EXPECT_EQ(0, done->GetState().playState);
    EXPECT_TRUE(running->IsInLiveList());
    EXPECT_TRUE(draining->IsInLiveList()) << "its particles still run out";
    EXPECT_EQ(2, LiveCount());
}

TEST_F(ParticleSystemTest, TheParticleLightsCullingIsRegisteredOnceAndLeftAtCleanup)
{
    auto& callbacks = GetEngineCallbackLists().lightCulling;
    const uint32_t before = callbacks.GetCount();
    EnsureParticleLightsCulling();
    EnsureParticleLightsCulling();
    EXPECT_TRUE(callbacks.IsRegistered(&ParticleLightsCallback));
    EXPECT_EQ(before + 1, callbacks.GetCount());
    ParticleSystem::CleanupClass();
    EXPECT_FALSE(callbacks.IsRegistered(&ParticleLightsCallback));
    EXPECT_EQ(before, callbacks.GetCount());
    ParticleSystem::InitializeClass();
}

TEST_F(ParticleSystemTest, RendererStoredFormRoundTripsAndOlderStreamSetsMeanCustomStreams)
{
    NewSystem(true);
    ParticleSystemRenderer* source = RendererOf(*m_GameObjects.back());
    ASSERT_NE(nullptr, source);
    source->m_RenderMode = kParticleRenderModeMesh;
    source->m_SortMode = 2;
    source->m_MaxParticleSize = 0.75f;
    source->m_Pivot = Vector3f(0.5f, -1.0f, 2.0f);
    source->m_UseCustomVertexStreams = true;
    source->m_VertexStreamMask = 1 | 8 | 16 | 64;
    StoredParticleRenderer stored{source};
    for (bool swapped : {false, true})
    {
        const StoredObject file = StoreLikeAFile(stored, swapped);
        NewSystem(true);
        ParticleSystemRenderer* read = RendererOf(*m_GameObjects.back());
        read->UpdateVertexLayout();
        ASSERT_EQ(read->m_UseCustomVertexStreams, read->cachedUseCustomStreams);
        StoredParticleRenderer target{read};
        ASSERT_TRUE(SafeReadStored(target, file, swapped ? uint32_t(kTransferFlagSwapEndian) : 0u));
        EXPECT_EQ(kParticleRenderModeMesh, read->m_RenderMode);
        EXPECT_EQ(2, read->m_SortMode);
        EXPECT_EQ(0.75f, read->m_MaxParticleSize);
        EXPECT_EQ(Vector3f(0.5f, -1.0f, 2.0f), read->m_Pivot);
        EXPECT_TRUE(read->m_UseCustomVertexStreams);
        EXPECT_EQ(1 | 8 | 16 | 64, read->m_VertexStreamMask);
        EXPECT_NE(read->m_UseCustomVertexStreams, read->cachedUseCustomStreams)
            << "a changed render mode asks for a new layout";
    }

    struct Case
    {
        int32_t mask;
        bool custom;
    };
    for (const Case& c : {Case{27, false}, Case{1 | 8, true}})
    {
        ParticleRendererVersion1 old;
        old.streamMask = c.mask;
        NewSystem(true);
        ParticleSystemRenderer* read = RendererOf(*m_GameObjects.back());
        StoredParticleRenderer target{read};
        ASSERT_TRUE(SafeReadStored(target, StoreLikeAFile(old)));
        EXPECT_EQ(c.mask, read->m_VertexStreamMask);
        EXPECT_EQ(c.custom, read->m_UseCustomVertexStreams) << c.mask;
    }
}

TEST_F(ParticleSystemTest, RendererResetRestoresSettingsButKeepsMaterialsAndTheMeshCache)
{
    NewSystem(true);
    ParticleSystemRenderer* renderer = RendererOf(*m_GameObjects.back());
    ASSERT_NE(nullptr, renderer);
    NewMesh mesh;
    MakeParticleMesh(*mesh, kTopologyTriangles, Vector3f(1, 1, 1));
    renderer->m_Mesh[0].instanceID = mesh->GetInstanceID();
    renderer->UpdateCachedMeshes();
    renderer->SetMaterialCount(2);
    renderer->m_RenderMode = kParticleRenderModeStretch;
    renderer->m_LengthScale = 9.0f;
    renderer->m_VertexStreamMask = 1;
    renderer->m_UseCustomVertexStreams = true;
    renderer->UpdateVertexLayout();
    renderer->SetWorldBounds(AABB(Vector3f(1, 1, 1), Vector3f(2, 2, 2)));

    renderer->ResetToDefaults();
    EXPECT_EQ(kParticleRenderModeBillboard, renderer->m_RenderMode);
    EXPECT_EQ(2.0f, renderer->m_LengthScale);
    EXPECT_EQ(kDefaultStreams, renderer->m_VertexStreamMask);
    EXPECT_FALSE(renderer->m_UseCustomVertexStreams);
    EXPECT_EQ(0, renderer->m_Mesh[0].instanceID);
    EXPECT_EQ(0, renderer->cachedStreamMask);
    EXPECT_EQ(0, renderer->vertexStride);
    EXPECT_EQ(0.0f, renderer->maxMeshExtent);
    EXPECT_EQ(Vector3f(0, 0, 0), renderer->GetWorldBounds().m_Extent);
    EXPECT_EQ(&*mesh, renderer->cachedMeshes[0]) << "the cache waits for the next refresh";
    EXPECT_EQ(2, renderer->GetMaterialCount());
    // The next layout request builds anew.
    renderer->UpdateVertexLayout();
    EXPECT_EQ(36, renderer->vertexStride);
}
} // namespace

namespace
{
int g_ParticleJobSyncs = 0;
void CountParticleJobSync(bool waitForGeometry)
{
    EXPECT_TRUE(waitForGeometry);
    ++g_ParticleJobSyncs;
}

// The animation module's side as far as the particle registry sees it: what was registered.
class RecordingBindingInterface final : public AnimationBindingInterface
{
public:
    void RegisterCustomBinding(int32_t classID, int32_t kindNumber, AnimationBindingKind* kind) override
    {
        registeredClass = classID;
        registeredKind = kindNumber;
        registered = kind;
        ++registrations;
    }
    int32_t registeredClass = 0;
    int32_t registeredKind = 0;
    AnimationBindingKind* registered = nullptr;
    int registrations = 0;
};

// The registry built with a recording animation module for one test, the job waits counted.
class ParticlePropertyBindingScope
{
public:
    ParticlePropertyBindingScope()
    {
        EXPECT_EQ(nullptr, GetParticleSystemPropertyBinding()) << "nothing registers without an animation module";
        SetAnimationBindingInterface(&animation);
        RegisterParticleSystemPropertyBinding();
        kind = GetParticleSystemPropertyBinding();
        g_ParticleJobSyncs = 0;
        SetParticleJobSyncObserver(&CountParticleJobSync);
    }
    ~ParticlePropertyBindingScope()
    {
        SetParticleJobSyncObserver(nullptr);
        SetAnimationBindingInterface(nullptr);
        DestroyParticleSystemPropertyBinding();
    }
    // Binds name on system as the animation module would; the bound type, or -1.
    int32_t Bind(ParticleSystem& system, const char* name, BoundProperty& bound, bool objectCurve = false)
    {
        GenericBinding binding;
        binding.isPPtrCurve = objectCurve ? 1 : 0;
        if (!kind->MakeBinding(name, objectCurve, binding))
            return kBoundTypeRefused;
        bound.kind = kind;
        bound.targetObject = &system;
        return kind->BindTarget(system, binding, bound);
    }
    RecordingBindingInterface animation;
    AnimationBindingKind* kind = nullptr;
};

TEST_F(ParticleSystemTest, AnimatedPropertyNamesRegisterOnceInSignedHashOrder)
{
    ParticlePropertyBindingScope scope;
    AnimationBindingKind* kind = scope.kind;
    ASSERT_NE(nullptr, kind);
    RecordingBindingInterface& m_Animation = scope.animation;
    EXPECT_EQ(1, m_Animation.registrations);
    EXPECT_EQ(198, m_Animation.registeredClass);
    EXPECT_EQ(27, m_Animation.registeredKind);
    EXPECT_EQ(kind, m_Animation.registered);
    RegisterParticleSystemPropertyBinding();
    EXPECT_EQ(1, m_Animation.registrations) << "a second start-up keeps the first registry";

    int32_t count = 0;
    const AnimatedPropertyEntry* entries = GetParticleSystemPropertyEntries(count);
    ASSERT_EQ(138, count);
    for (int32_t i = 1; i < count; ++i)
        EXPECT_LT(int32_t(entries[i - 1].nameHash), int32_t(entries[i].nameHash)) << i;
    int32_t listed = 0;
    for (int32_t order = 0; order < kModulePropertyAccessorCount; ++order)
    {
        const ModulePropertyAccessor& accessor = GetModulePropertyAccessor(order);
        for (int32_t index = 0; index < accessor.GetPropertyCount(); ++index, ++listed)
        {
            const char* name = accessor.GetPropertyName(index);
            const uint32_t hash = Crc32Finish(Crc32Update(Crc32Init(), name, strlen(name)));
            const AnimatedPropertyEntry* entry =
                std::find_if(entries, entries + count, [&](const AnimatedPropertyEntry& e) { return e.nameHash == hash; });
            ASSERT_NE(entries + count, entry) << name;
            EXPECT_EQ(&accessor, entry->accessor) << name;
            EXPECT_EQ(index, entry->index) << name;
        }
    }
    EXPECT_EQ(138, listed);
    EXPECT_STREQ("ClampVelocityModule.x.scalar", GetModulePropertyAccessor(0).GetPropertyName(0));
    EXPECT_STREQ("looping", GetModulePropertyAccessor(8).GetPropertyName(0));
    EXPECT_STREQ("VelocityModule.z.scalar", GetModulePropertyAccessor(19).GetPropertyName(2));

    // The rate over time's CRC has its top bit set: read as signed it sorts first.
    const auto position = [&](const char* name) {
        const uint32_t hash = Crc32Finish(Crc32Update(Crc32Init(), name, strlen(name)));
        return std::find_if(entries, entries + count, [&](const AnimatedPropertyEntry& e) { return e.nameHash == hash; }) - entries;
    };
    EXPECT_LT(position("EmissionModule.rateOverTime.scalar"), position("EmissionModule.rateOverDistance.scalar"));
}

TEST_F(ParticleSystemTest, AnimatedPropertyCurvesBindByTheirExactNames)
{
    ParticlePropertyBindingScope scope;
    AnimationBindingKind* kind = scope.kind;
    ASSERT_NE(nullptr, kind);
    ParticleSystem* system = NewLooseSystem();
    struct Case
    {
        const char* name;
        bool objectCurve;
        int32_t expected;
    };
    const Case cases[] = {
        {"EmissionModule.rateOverTime.scalar", false, kBoundTypeFloat},
        {"EmissionModule.rateOverDistance.scalar", false, kBoundTypeFloat},
        {"EmissionModule.rateOverTime", false, kBoundTypeRefused},
        {"ClampVelocityModule.magnitude", false, kBoundTypeFloat},
        {"EmissionModule.rateOverTime.scalar", true, kBoundTypeRefused},
        {"looping", false, kBoundTypeBool},
        {"LightsModule.useParticleColor", false, kBoundTypeBool},
        {"TrailModule.colorOverTrail.maxColor.a", false, kBoundTypeFloat},
        {"", false, kBoundTypeRefused},
    };
    for (const Case& c : cases)
    {
        BoundProperty bound;
        EXPECT_EQ(c.expected, scope.Bind(*system, c.name, bound, c.objectCurve)) << c.name << (c.objectCurve ? " as object curve" : "");
    }
    // The attribute hash is stored even when no module lists the name.
    GenericBinding unbound;
    EXPECT_FALSE(kind->MakeBinding("EmissionModule.rateOverTime", false, unbound));
    EXPECT_EQ(Crc32Finish(Crc32Update(Crc32Init(), "EmissionModule.rateOverTime", 27)), unbound.attribute);
    char text[16] = "x";
    EXPECT_FALSE(kind->AttributeName(system, unbound.attribute, text, sizeof(text)));
    EXPECT_STREQ("", text);
}

TEST_F(ParticleSystemTest, AnimatedPropertyWritesConvertWaitForTheJobsAndReadBack)
{
    ParticlePropertyBindingScope scope;
    AnimationBindingKind* kind = scope.kind;
    ASSERT_NE(nullptr, kind);
    ParticleSystem* system = NewLooseSystem();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* name;
        float written;
        float readBack;
    };
    const Case cases[] = {
        {"EmissionModule.cnt1", 2.9f, 2.0f},
        {"EmissionModule.cnt1", -2.9f, -2.0f},
        {"EmissionModule.m_BurstCount", nan, -2147483648.0f},
        {"EmissionModule.cntmax0", 3.0e9f, -2147483648.0f},
        {"InitialModule.startColor.minColor.r", 300.7f, 44.0f},
        {"InitialModule.startColor.minColor.r", -1.0f, 255.0f},
        {"ColorModule.gradient.maxColor.a", nan, 0.0f},
        {"ColorModule.gradient.maxColor.r", 127.9f, 127.0f},
        {"looping", 0.0f, 0.0f},
        {"looping", nan, 1.0f},
        {"NoiseModule.damping", 0.25f, 1.0f},
        {"ClampVelocityModule.dampen", 7.5f, 7.5f},
        {"EmissionModule.rateOverTime.scalar", -4.0f, -4.0f},
        {"ShapeModule.m_MeshMaterialIndex", 5.99f, 5.0f},
    };
    int expectedSyncs = 0;
    for (const Case& c : cases)
    {
        BoundProperty bound;
        ASSERT_NE(kBoundTypeRefused, scope.Bind(*system, c.name, bound)) << c.name;
        kind->WriteFloat(bound, c.written);
        EXPECT_EQ(++expectedSyncs, g_ParticleJobSyncs) << c.name << ": every write waits first";
        EXPECT_EQ(c.readBack, kind->ReadFloat(bound)) << c.name << " = " << c.written;
    }
    // The fields themselves, not only their reads.
    EXPECT_EQ(-2, system->emissionModule.data.cnt[1]);
    EXPECT_EQ(INT32_MIN, system->emissionModule.data.m_BurstCount);
    EXPECT_EQ(255, system->initialModule->startColor.minColor.r);
    EXPECT_TRUE(system->GetMainState().looping);
    EXPECT_EQ(5, system->shapeModule.m_MeshMaterialIndex);

    // A scalar write rebuilds the fast form, with no clamp: the rate of -4 stays until a load.
    const MinMaxCurve& rate = system->emissionModule.data.rateOverTime;
    EXPECT_EQ(-4.0f, rate.scalar);
    EXPECT_TRUE(rate.isOptimized);
    EXPECT_EQ(-4.0f, rate.Evaluate(0.5f, 0.5f));

    // Past the list: no write and no wait; the read gives 0.
    const ModulePropertyAccessor& emission = GetModulePropertyAccessor(5);
    ASSERT_STREQ("EmissionModule.rateOverTime.scalar", emission.GetPropertyName(0));
    const int before = g_ParticleJobSyncs;
    const EmissionData saved = system->emissionModule.data;
    for (int32_t index : {15, 100, -1})
    {
        emission.SetValue(*system, index, 9.0f);
        EXPECT_EQ(0.0f, emission.GetValue(*system, index)) << index;
    }
    EXPECT_EQ(before, g_ParticleJobSyncs);
    EXPECT_EQ(0, std::memcmp(saved.cnt, system->emissionModule.data.cnt, sizeof(saved.cnt)));
    EXPECT_EQ(saved.m_BurstCount, system->emissionModule.data.m_BurstCount);

    // A target that is not a particle system reads 0 and takes nothing.
    BoundProperty stray;
    ASSERT_EQ(kBoundTypeFloat, scope.Bind(*system, "EmissionModule.time0", stray));
    stray.targetObject = nullptr;
    kind->WriteFloat(stray, 3.0f);
    EXPECT_EQ(0.0f, kind->ReadFloat(stray));
}

TEST_F(ParticleSystemTest, ASubEmitterTemplateCopiesTheEmissionDeepAndTakesTheSystemOver)
{
    ParticleSystem* sub = NewLooseSystem();
    EmissionData& source = sub->emissionModule.data;
    MinMaxCurve& rate = source.rateOverTime;
    rate.minMaxState = kMinMaxStateCurve;
    rate.scalar = 20.0f;
    rate.maxCurve.m_Curve.clear();
    for (float t : {0.0f, 0.5f, 1.0f})
        rate.maxCurve.m_Curve.push_back(AnimationCurve::Keyframe{t, 1.0f - t, -1.0f, -1.0f});
    rate.maxCurve.InvalidateCache();
    rate.Rebuild();
    source.m_BurstCount = 2;
    source.time[1] = 0.75f;
    source.cnt[1] = 4;
    source.cntmax[1] = 9;

    SubEmitterTemplate target;
    InitSubEmitterTemplate(target);
    EXPECT_EQ(nullptr, target.system);
    EXPECT_EQ(0, target.emission.m_BurstCount);
    EXPECT_EQ(0.0f, target.lifetimeScalar);
    EXPECT_EQ(0.0f, target.startDelay);
    EXPECT_EQ(0.0f, target.duration);
    EXPECT_EQ(0, target.inheritFlags);

    CaptureSubEmitterEmission(target, *sub, 5);
    EXPECT_EQ(sub, target.system);
    EXPECT_EQ(5, target.inheritFlags);
    EXPECT_TRUE(sub->GetState().stopped);
    EXPECT_TRUE(sub->GetState().subEmitter);
    EXPECT_TRUE(sub->GetState().scriptModified);
    const EmissionData& copy = target.emission;
    EXPECT_EQ(2, copy.m_BurstCount);
    EXPECT_EQ(0.75f, copy.time[1]);
    EXPECT_EQ(9, copy.cntmax[1]);
    ASSERT_EQ(3, copy.rateOverTime.maxCurve.GetKeyCount());
    EXPECT_NE(rate.maxCurve.m_Curve.data(), copy.rateOverTime.maxCurve.m_Curve.data()) << "a copy, not a view";
    EXPECT_EQ(rate.isOptimized, copy.rateOverTime.isOptimized);
    EXPECT_EQ(0, std::memcmp(&rate.optimizedMax, &copy.rateOverTime.optimizedMax, sizeof(OptimizedCurve)));

    // The job counts on the copy as it would on the system's own settings.
    EmissionState fromCopy, fromSource;
    fromCopy.random = Rand(3);
    fromSource.random = Rand(3);
    int32_t rateCopy = 0, rateSource = 0;
    for (float t = 0.0f; t < 4.9f; t += 0.25f)
    {
        ASSERT_EQ(CountEmissionOverTime(fromSource, rateSource, source, t, t + 0.25f, 5.0f),
                  CountEmissionOverTime(fromCopy, rateCopy, copy, t, t + 0.25f, 5.0f));
        ASSERT_EQ(rateSource, rateCopy);
    }

    // The system's later edits leave the copy alone, and a recapture with no more keys reuses the
    // template's storage.
    const AnimationCurve::Keyframe* storage = copy.rateOverTime.maxCurve.m_Curve.data();
    rate.maxCurve.m_Curve.pop_back();
    rate.maxCurve.InvalidateCache();
    EXPECT_EQ(3, copy.rateOverTime.maxCurve.GetKeyCount());
    CaptureSubEmitterEmission(target, *sub, 0);
    EXPECT_EQ(2, copy.rateOverTime.maxCurve.GetKeyCount());
    EXPECT_EQ(storage, copy.rateOverTime.maxCurve.m_Curve.data());
}
} // namespace
