#pragma once
// Script playables: managed objects paired with a generic playable that keeps them alive and hands
// them the graph's events through five optional managed methods, looked up once per managed class
// and cached until exit from play mode; and the handle checks every playable binding runs before it
// touches a playable. Main thread: managed calls and the class cache are never touched elsewhere.

#include "Runtime/Director/Playable.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <cstdint>

enum ScriptPlayableCallback : int32_t
{
    kScriptPlayablePrepareFrame = 0,
    kScriptPlayableProcessFrame = 1,
    kScriptPlayableOnSetTime = 2,
    kScriptPlayableOnSetPlayState = 3,
    kScriptPlayableOnDestroy = 4,
    kScriptPlayableCallbackCount = 5,
};

// The methods one managed class defines, in callback order; a null method where it has none.
struct ScriptPlayableCallbacks
{
    ScriptingMethod methods[kScriptPlayableCallbackCount];
};

// The class's 1-based callback record, made on first sight; -1 for a class with none of the five.
// Classes that differ only in generic arguments share the record of their first non-generic base.
int16_t RegisterScriptClass(ScriptingClassPtr klass);
// Null for 0, -1 or an index the cache no longer holds.
const ScriptPlayableCallbacks* GetScriptPlayableCallbacks(int16_t index);

// Delivers one callback to the playable's managed instance when its class defines it. A thrown
// exception is logged and the caller goes on. Answers whether the method exists.
bool InvokeScriptPlayableCallback(const Playable& playable, ScriptPlayableCallback callback, const FrameInfo* info,
                                  double time, int32_t playState);

// A new managed object of the class (its constructor run after it got its handle) paired with a new
// generic playable; null for a null class.
ScriptingObjectPtr CreateScriptPlayable(ScriptingClassPtr klass);
// Gives the object the handle (a value type's first two fields, else its "SetHandle"), then runs
// its parameterless constructor. Answers the object.
ScriptingObjectPtr BindPlayableHandle(ScriptingObjectPtr object, const PlayableRef& handle);
// A new object of the class naming the playable when that is exactly its managed class, else null.
ScriptingObjectPtr CastPlayable(Playable* playable, ScriptingClassPtr klass);
ScriptingObjectPtr GetPlayableScriptType(const Playable* playable);
// The managed Playable class, the script class of a playable without a managed instance.
ScriptingClassPtr GetManagedPlayableClass();

// Raise the managed exception of the first failed check and never return then.
bool CheckPlayableValidOrRaise(const PlayableRef& handle);
bool CheckPlayableArgumentOrRaise(const PlayableRef& handle, bool allowNull);
