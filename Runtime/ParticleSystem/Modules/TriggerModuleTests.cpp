#include "Runtime/ParticleSystem/Modules/TriggerModule.h"

#include "Runtime/ParticleSystem/Modules/Testing/ParticleModuleRoundTrip.h"

#include <gtest/gtest.h>

TEST(TriggerModule, DefaultsValidationAndStoredForm)
{
    TriggerModule module;
    EXPECT_FALSE(module.enabled);
    EXPECT_EQ(kTriggerActionKill, module.inside);
    EXPECT_EQ(kTriggerActionIgnore, module.outside);
    EXPECT_EQ(kTriggerActionIgnore, module.enter);
    EXPECT_EQ(kTriggerActionIgnore, module.exit);
    EXPECT_EQ(1.0f, module.radiusScale);
    module.collisionShape4.instanceID = 9;
    module.radiusScale = 0.0f;
    module.CheckConsistency();
    EXPECT_EQ(0.01f, module.radiusScale);
    module.enter = 2;
    module.Reset();
    EXPECT_EQ(9, module.collisionShape4.instanceID) << "a reset keeps the colliders";
    EXPECT_EQ(kTriggerActionIgnore, module.enter);

    module.outside = 2;
    module.radiusScale = 3.0f;
    ExpectEveryTransferRoundTrips(module, [](const TriggerModule& read, const char* kind) {
        EXPECT_EQ(2, read.outside) << kind;
        EXPECT_EQ(3.0f, read.radiusScale) << kind;
    });
}
