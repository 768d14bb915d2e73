#pragma once
// Unused-asset unloading: one pass frees every object that nothing in use refers to any more, the
// assets loaded from files that no scene object, script, manager or other live object references
// and the objects made at run time that lost their last reference. A stored object keeps its
// remapper entry, so referencing its id later loads it again; objects made at run time are gone.
//
// The pass runs on the main thread as the main-thread step of the loading queue's unload
// operation (UnloadUnusedAssetsOperation), while the loading thread waits for it; it reads the
// object table without the object mutex and relies on no other thread registering or destroying
// objects meanwhile. Both console lines (the summary and the timing) are printed on every pass.

struct LiveObjectTable;

// One complete pass. With script references the scripting runtime's liveness walk decides which
// script objects are in use; without a loaded runtime script references add nothing.
void UnloadUnusedAssets(bool includeScriptReferences);
// Fills the table's mapping: instance id -> entry index for every unmarked entry, in table order.
void CreateObjectMapping(LiveObjectTable& table);

// Installs the pass into the unload operation (SetUnloadUnusedAssetsFunction). The runtime
// initialisation table calls it at start-up; idempotent.
void InstallUnusedAssetUnloading();

extern const char* const kUnloadUnusedAssetsInconsistentMessage;
extern const char* const kUnloadUnusedAssetsSummaryFormat;
extern const char* const kUnloadUnusedAssetsTimingFormat;
