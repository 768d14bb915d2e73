#pragma once
// Test support for the connected services: classes 292 and 310 registered once per test program.

#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"
#include "Runtime/Web/Services/Connect/ZanthConnectSettings.h"

inline void AddConnectClassesForTests()
{
    ObjectTestFixtures::AddTestClassRegistration(&RegisterConnectSettingsClasses);
}
