#include "Runtime/Startup/EngineCallbackLists.h"

#include <cstddef>

namespace
{
// Constant-initialised: a static initialiser of any other file may register before this file's
// initialisers would have run.
constinit EngineCallbackLists g_EngineCallbackLists;
}

// Lists are told apart by their position; every list has the same layout whatever its signature.
static_assert(sizeof(CallbackList<>) == sizeof(CallbackList<const char*, const char*, LogType, bool>),
              "callback lists share one layout");
static_assert(sizeof(EngineCallbackLists) == kEngineCallbackListCount * sizeof(CallbackList<>),
              "the engine table holds 51 lists and nothing else");
static_assert(offsetof(EngineCallbackLists, graphicsDeviceEvent) == 50 * sizeof(CallbackList<>), "list 50");
static_assert(offsetof(EngineCallbackLists, logMessage) == 46 * sizeof(CallbackList<>), "list 46");
static_assert(offsetof(EngineCallbackLists, rendererTypeCallbacks) == 36 * sizeof(CallbackList<>), "lists 36-45");
static_assert(offsetof(EngineCallbackLists, cameraPreRender) == 33 * sizeof(CallbackList<>), "list 33");
static_assert(offsetof(EngineCallbackLists, applicationPause) == 24 * sizeof(CallbackList<>), "list 24");
static_assert(offsetof(EngineCallbackLists, initializedEngineNoGraphics) == 10 * sizeof(CallbackList<>), "list 10");

EngineCallbackLists& GetEngineCallbackLists()
{
    return g_EngineCallbackLists;
}
