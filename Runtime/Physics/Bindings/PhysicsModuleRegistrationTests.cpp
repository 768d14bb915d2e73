// The 3D physics module's registration: the physics manager numbered once as class 55.

#include "Runtime/Physics/Bindings/PhysicsModuleRegistration.h"

#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Physics/PhysicsManager.h"

#include <gtest/gtest.h>

namespace
{
TEST(PhysicsModule, RegistersThePhysicsManagerAsClass55OnceWithItsClassCallbacks)
{
    RegisterPhysicsModuleClasses();
    RegisterPhysicsModuleClasses();
    const ClassRecord* record = GetTypeRegistry()->FindByID(55);
    ASSERT_NE(nullptr, record);
    EXPECT_STREQ("PhysicsManager", record->className);
    EXPECT_EQ(&g_PhysicsManagerClassRecord, record);
}
} // namespace
