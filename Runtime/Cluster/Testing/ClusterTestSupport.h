#pragma once
// Test support of the cluster library: the ClusterInputManager class in the test programs' class
// registry, as the module registration puts it in the player's.
#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"
#include "Runtime/Cluster/ClusterModule.h"

namespace ClusterTesting
{
inline void AddClusterClassesForTests()
{
    ObjectTestFixtures::AddTestClassRegistration(&RegisterClusterInputClasses);
}
} // namespace ClusterTesting
