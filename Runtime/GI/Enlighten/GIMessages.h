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
