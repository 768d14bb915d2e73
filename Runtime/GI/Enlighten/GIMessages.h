#pragma once
// Every text the GI data readers and workers print, in one place: tools and tests match them.

inline const char* const kGIOpenFailedFormat = "Failed opening GI file: '%s'.\n";
inline const char* const kGIReadFailedFormat = "Failed reading from: '%s'.\n";
inline const char* const kGIMaterialDataInvalidFormat = "ReadClusterAlbedoWorkspaceMaterialData failed : invalid data format";
inline const char* const kGIInputWorkspaceInvalidFormat = "ReadInputWorkspace failed : invalid data format";
inline const char* const kGIInputWorkspaceCorrupt = "ReadInputWorkspace failed : corrupt data";
inline const char* const kGISystemCoreInvalidFormat = "ReadRadSystemCore failed : invalid data format";
inline const char* const kGISystemCoreCorrupt = "ReadRadSystemCore failed : corrupt data";
inline const char* const kGIProbeSetCoreInvalidFormat = "ReadRadProbeSetCore failed : invalid data format";
inline const char* const kGIProbeSetCoreCorrupt = "ReadRadProbeSetCore failed : corrupt data";
inline const char* const kGIWorkerThreadsFormat = "Setting up %d worker threads for Enlighten.\n";
inline const char* const kGIWorkerPriorityFormat = "  Thread -> id: %llx -> priority: %d \n";
inline const char* const kGIWorkerThreadName = "EnlightenWorker";
// The runtime manager's.
inline const char* const kGIProbeSetDataMissingFormat = "Error adding Enlighten probeset %s: Data not available.";
inline const char* const kGIProbeSetAllocateFailedFormat = "Error adding Enlighten probe set: Failed to allocate probe set %s.";
inline const char* const kGIProbeSetAddFailedFormat =
    "Error adding Enlighten probe set: Failed to add probe set %s to update manager.";
inline const char* const kGISystemDataMissingFormat = "Error adding Enlighten system data: %s. RadiosityData is missing.";
inline const char* const kGISystemAllocateFailedFormat = "Error adding Enlighten system %s: Failed to allocate system.";
inline const char* const kGISystemAddFailedFormat = "Error adding Enlighten system %s: Failed to add system to manager.";
inline const char* const kGISystemSolutionSpaceFailedFormat =
    "Error adding Enlighten system %s: Failed to allocate system solution space.";
inline const char* const kGISystemLoadFailedFormat = "Failed loading Enlighten system data for hash: 0x%s";
inline const char* const kGIAtlasInUseMessage = "Attempting to release atlas texture that is in use. Cannot release texture.";
inline const char* const kGIOutputMissingFormat = "GI output for inputsystem: %s (%s) is missing.";
inline const char* const kGIAtlasIrradianceName = "Zanth GI SystemTex RGBM";
inline const char* const kGIAtlasDirectionalityName = "Zanth GI SystemTex Directionality";
inline const char* const kGIAlbedoUpdateFailedMessage = "Failed to issue albedo update.";
