#pragma once
// The engine's moments as callback lists: the code that owns a moment walks its list, any
// subsystem registers into it. One static object, built before any static initialiser can use it
// (constant-initialised) and never destroyed. The index of each list in the table is fixed; the
// comments give who walks it.

#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Startup/CallbackList.h"

class Camera;
struct Matrix4x4f;
class RuntimeScene;
class LoadedObjectQueue;
class RendererBase;
struct IndexList;
struct SceneList;
struct SceneCullingParameters;
struct CameraCullData;
struct ActiveLights;
struct LightCullingDepthContext;
struct LiveObjectMarker;

struct EngineCallbackLists
{
    CallbackList<> levelWasLoaded;                                                  // 0: end of a scene load
    CallbackList<> scriptAssembliesLoaded;                                          // 1: after script assemblies (re)load
    CallbackList<int> sceneUnloaded;                                                // 2: (scene handle) per unloaded scene
    CallbackList<> objectsUnloaded;                                                 // 3: objects of unloaded scenes destroyed
    CallbackList<> loadingThreadWake;                                               // 4: on the loading thread, each wake-up
    CallbackList<int, LoadedObjectQueue*, int> sceneLoadedBeforeIntegrate;          // 5: (scene handle, load data, load mode)
    CallbackList<int, LoadedObjectQueue*, int> sceneLoaded;                         // 6: same, after the objects are finished
    // 7: (marker) once per unused-asset pass; entries mark what they hold alive with MarkLiveInstanceID.
    CallbackList<LiveObjectMarker&> unusedAssetRootCallbacks;
    CallbackList<> beforeAssetGarbageCollect;                                       // 8
    CallbackList<> unused9;                                                         // 9
    CallbackList<> initializedEngineNoGraphics;                                     // 10: first start-up stage succeeded
    CallbackList<> beforeGfxDeviceCreated;                                          // 11
    CallbackList<> initializedEngineGraphics;                                       // 12
    CallbackList<> initializedPlayerGraphics;                                       // 13: second start-up stage succeeded
    CallbackList<> graphicsCapsReady;                                               // 14
    CallbackList<> beforeCleanupEngine;                                             // 15: first in engine cleanup
    CallbackList<> cleanupEngineObjects;                                            // 16: after all game objects are gone
    CallbackList<> registrationOnly17;                                              // 17: filled, never walked
    // 18: (depth context, cull data, active lights, the pass's count, index of the pass's first
    // record) after each of a camera's spot and point light passes; entries may append records of
    // that kind and raise the count.
    CallbackList<const LightCullingDepthContext*, CameraCullData*, ActiveLights*, int32_t*, int32_t> lightCulling;
    CallbackList<> unused19;                                                        // 19
    CallbackList<> unused20;                                                        // 20
    CallbackList<> unused21;                                                        // 21
    CallbackList<> audioConfigurationChanged;                                       // 22
    // 23: (session state, session id, session elapsed time, session changed, paused)
    CallbackList<int, uint64_t, uint64_t, bool, bool> analyticsSessionChanged;
    CallbackList<bool> applicationPause;                                            // 24: (paused) before "OnApplicationPause"
    CallbackList<> playerPaused;                                                    // 25: each main-loop pass while paused
    CallbackList<> applicationQuit;                                                 // 26: before engine cleanup
    CallbackList<> registrationOnly27;                                              // 27: filled, never walked
    CallbackList<> unused28;                                                        // 28
    CallbackList<> unused29;                                                        // 29
    CallbackList<> unused30;                                                        // 30
    CallbackList<> registrationOnly31;                                              // 31: filled, never walked
    CallbackList<> firstSceneStarted;                                               // 32
    CallbackList<Camera*> cameraPreRender;                                          // 33: (camera) before "OnPreRender"
    CallbackList<Camera*> cameraPreCull;                                            // 34: (camera)
    CallbackList<IndexList*, SceneList*> customCulling;                             // 35: (visible lists, scene lists) after each cull
    // 36-45: one list per renderer type 0-9: (renderers, count, camera or null, world-to-camera matrix).
    CallbackList<RendererBase**, int, Camera*, const Matrix4x4f*> rendererTypeCallbacks[10];
    // 46: (message, stack trace, log type, on main thread) for every log entry, on the logging thread.
    CallbackList<const char*, const char*, LogType, bool> logMessage;
    CallbackList<RuntimeScene*, RuntimeScene*> activeSceneChanged;                  // 47: (previous scene, new scene)
    CallbackList<void*, void*, void*, void*, void*> customRenderNodes;              // 48: five render-node state pointers
    CallbackList<> lightProbesChanged;                                              // 49
    CallbackList<int> graphicsDeviceEvent;                                          // 50: (event type)
};

enum { kEngineCallbackListCount = 51 };

// The one static table; valid from the first static initialiser on.
EngineCallbackLists& GetEngineCallbackLists();
