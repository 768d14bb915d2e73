#pragma once
// The audio core's classes, and what every audio library registers its classes with. The audio
// module registers all its libraries' classes from one table in the module's order (AudioClasses.h);
// each library keeps the rows of its own classes in that order, so that a program built on one
// library registers exactly the classes it holds. A row whose class does not exist yet has no
// registration and is skipped. Main thread, start-up only.

#include "Runtime/BaseClasses/ClassRecord.h"

#include <cstdint>

class TypeRegistry;
struct ClassRegistration;

struct AudioClassRow
{
    int32_t classID;
    const char* name;
    // Registers the class with its base and factory; null while the class does not exist.
    void (*registerClass)(TypeRegistry& registry);
};

// The registration of an audio class with its base and factory, and that of an abstract base,
// which makes nothing of its own.
ClassRegistration AudioClassRegistration(const ClassRecord& base, ClassRecord::Factory factory, const char* name,
                                         int32_t classID, int32_t size, ClassRecord& record);
ClassRegistration AbstractAudioClassRegistration(const ClassRecord& base, const char* name, int32_t classID,
                                                 int32_t size, ClassRecord& record);
// Registers the rows that have a registration, in order.
void RegisterAudioClassRows(TypeRegistry& registry, const AudioClassRow* rows, int count);

// AudioManager (11), AudioListener (81), AudioSource (82), AudioClip (83), AudioBehaviour (180),
// SampleClip (271), AudioReverbFilter (164), AudioHighPassFilter (165), AudioChorusFilter (166),
// AudioReverbZone (167), AudioEchoFilter (168), AudioLowPassFilter (169), AudioDistortionFilter
// (170), AudioFilter (181).
constexpr int kAudioCoreClassRowCount = 14;
const AudioClassRow* GetAudioCoreClassTable();
