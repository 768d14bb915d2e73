#pragma once
// SoundKit's seams for tests: a named operation fails once with a chosen result, the calls made
// are traced by operation in their order, the driver lists
// that the outputs and the recorders report are replaced, capture data is fed to a recording, the
// buffer output's frames are read back, and the output that automatic choice picks is forced (so a
// test never depends on a sound server). Never used by product code.
//
// Everything here takes the kit's locks; callable from the test's thread.

#include "Platform/SoundKit/SoundKit.h"

#include <string>
#include <vector>

namespace SoundKit
{
namespace Testing
{
// The next call of the operation (as "System::init", "System::setSoftwareFormat",
// "DSP::getInput"...) answers the result without doing anything. Several operations may be armed.
void FailNextCall(const char* operation, Result result);
void ClearFailures();

// From the start on, every call records its operation (as "Channel::setMute"), at most 512; the
// stop answers them in call order and ends the trace.
void StartCallTrace();
std::vector<std::string> StopCallTrace();

struct Driver
{
    std::string name;
    GUID guid;
    // The driver's own speaker mode and rate, as getDriverCaps reports them.
    int32_t speakerMode = kSpeakerModeStereo;
    int rate = 48000;
};

// Replaces the list that outputs of the type report (their own devices stay untouched); a system
// whose output has that type raises kSystemCallbackDeviceListChanged at its next update. Opening
// such a driver plays through the type's own device handling (no sound for listed devices of the
// non-real-time and no-sound outputs).
void SetOutputDrivers(int32_t outputType, const std::vector<Driver>& drivers);
// Back to the output's own list.
void ResetOutputDrivers(int32_t outputType);

// The recording drivers of every system: replaces the outputs' own lists (a running system lists
// them again at its next driver query). Recording from one of these takes its frames only from
// FeedCaptureData.
void SetRecordDrivers(const std::vector<Driver>& drivers);
void ResetRecordDrivers();
// Hands captured frames (interleaved, the recording sound's channel count) to a recording that
// runs on a listed driver: written at its record position, in the sound's format. False when the
// driver does not record.
bool FeedCaptureData(System* system, int driver, const float* frames, unsigned int frameCount);

// What automatic output choice picks (in place of the environment and the probes); path is the
// WAV writer's file. kOutputAutoDetect restores the normal choice.
void SetAutomaticOutput(int32_t outputType, const char* path = nullptr);

// The buffer output's frames so far, interleaved in the system's output channels; empty for other outputs.
std::vector<float> GetBufferOutput(System* system);
void ClearBufferOutput(System* system);

// Objects of every kind alive on the system (sounds, groups, units, reverbs, channels), so that
// tests can see what a release leaves behind.
int GetLiveObjectCount(System* system);
} // namespace Testing
} // namespace SoundKit
