#pragma once
// The video textures' classes in the test registry, for the test programs that make video textures
// (the benchmarks register their classes themselves).

#include "Runtime/Audio/Video/VideoTextureClasses.h"
#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"

// The video textures' rows alone; the player registers every audio table at once.
inline void RegisterVideoTextureClasses(TypeRegistry& registry)
{
    RegisterAudioClassRows(registry, GetVideoTextureClassTable(), kVideoTextureClassRowCount);
}

inline void AddVideoTextureClassesForTests()
{
    ObjectTestFixtures::AddTestClassRegistration(&RegisterVideoTextureClasses);
}
