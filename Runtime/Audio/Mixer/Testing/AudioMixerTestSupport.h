#pragma once
// Test support for the mixer: constants read by the engine from the fixture writer's stored bytes.
// Including it starts and registers nothing: a program whose tests make the mixer's objects asks
// for its classes in the test registry from one of its test files, with
//   const bool g_AudioMixerClassesForTests = ObjectTestFixtures::AddTestClassRegistration(&RegisterAudioMixerClasses);

#include "Runtime/Audio/Mixer/AudioMixerClasses.h"
#include "Runtime/Audio/Mixer/AudioMixerConstant.h"
#include "Runtime/Serialize/BlobArray.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/Testing/RecordingRuntimeAllocator.h"
#include "Tools/AudioMixerWriter/AudioMixerWriter.h"

#include <gtest/gtest.h>

#include <vector>

// The mixer's class rows alone; the player registers every audio table at once.
inline void RegisterAudioMixerClasses(TypeRegistry& registry)
{
    RegisterAudioClassRows(registry, GetAudioMixerClassTable(), kAudioMixerClassRowCount);
}

// Reads stored bytes into the constant with the streamed reader of the byte order; false when the
// reader reported the data as corrupted.
inline bool ReadMixerConstantBytes(AudioMixerConstant& constant, const std::vector<uint8_t>& stored, bool swapped,
                                   RuntimeAllocator& allocator)
{
    dynamic_array<uint8_t> bytes(stored.begin(), stored.end(), kMemTest);
    MemoryCacheReader cache(bytes);
    if (swapped)
    {
        StreamedBinaryReaderSwapped reader(0, kMemTest);
        reader.SetTransferAllocator(&allocator);
        reader.GetCachedReader().InitRead(cache, 0, static_cast<uint32_t>(bytes.size()));
        constant.Transfer(reader);
        reader.GetCachedReader().End();
        return !reader.GetCachedReader().IsOutOfBounds();
    }
    StreamedBinaryReader reader(0, kMemTest);
    reader.SetTransferAllocator(&allocator);
    reader.GetCachedReader().InitRead(cache, 0, static_cast<uint32_t>(bytes.size()));
    constant.Transfer(reader);
    const uint32_t end = reader.GetCachedReader().End();
    const bool inBounds = !reader.GetCachedReader().IsOutOfBounds();
    if (inBounds)
    {
        EXPECT_EQ(bytes.size(), end);
    }
    return inBounds;
}

// A constant read from the description's bytes, freed with its allocator at the end of the scope.
struct TestMixerConstant
{
    RecordingRuntimeAllocator allocator;
    AudioMixerConstant* constant = nullptr;
    TestMixerConstant() { constant = CreateEmptyMixerConstant(allocator); }
    explicit TestMixerConstant(const AudioMixerWriter::Mixer& mixer) : TestMixerConstant()
    {
        EXPECT_TRUE(ReadMixerConstantBytes(*constant, AudioMixerWriter::WriteConstant(mixer), false, allocator));
    }
    ~TestMixerConstant() { FreeMixerConstant(constant, allocator); }
    TestMixerConstant(const TestMixerConstant&) = delete;
    TestMixerConstant& operator=(const TestMixerConstant&) = delete;
};
