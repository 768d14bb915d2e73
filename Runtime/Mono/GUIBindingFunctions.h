#pragma once
// The bindings of the immediate-mode GUI's value shells (`RectOffset`, `GUIStyleState`, `GUIStyle`:
// Init and Cleanup) and of the screen overlays (`GUIElement`, `GUILayer`, `GUITexture`), all in area
// 17 of the binding tables, are registered by the bridge, but the native values and components
// belong to the GUI libraries above it. The GUI module installs the shells' operations when it
// registers, the GUI drawing library the overlays' when its classes register; the natives forward to
// them. Without the module Init leaves the shell's native address null and Cleanup does nothing, the
// offsets' fields read 0 and their rectangles come back unchanged;
// without the drawing library the overlays' natives leave their outputs zero and answer null or
// false.
//
// Installed on the main thread at start-up, before any script runs.

#include "Runtime/Mono/ScriptingTypes.h"

#include <cstdint>

struct GUIBindingFunctions
{
    // Each Init stores the address of a new native value with the defaults in the shell's first
    // field; each Cleanup frees the value the field holds.
    void (*rectOffsetInit)(ScriptingObjectPtr self);
    void (*rectOffsetCleanup)(ScriptingObjectPtr self);
    void (*styleStateInit)(ScriptingObjectPtr self);
    void (*styleStateCleanup)(ScriptingObjectPtr self);
    void (*styleInit)(ScriptingObjectPtr self);
    void (*styleCleanup)(ScriptingObjectPtr self);
    // A rect offset's fields by index (left, right, top, bottom); a null shell or record raises
    // NullReferenceException "GetRef". Apply writes the rectangle grown by the offsets (add) or
    // shrunk by them.
    int32_t (*rectOffsetGet)(ScriptingObjectPtr self, int field);
    void (*rectOffsetSet)(ScriptingObjectPtr self, int field, int32_t value);
    void (*rectOffsetApply)(ScriptingObjectPtr self, const float* rect, float* result, bool add);

    // Each takes the component's wrapper and raises the empty NullReferenceException for a null or
    // destroyed one. Rectangles are x, y, width, height; points x, y, z; colours r, g, b, a.
    void (*elementGetScreenRect)(ScriptingObjectPtr self, ScriptingObjectPtr camera, float* result);
    bool (*elementHitTest)(ScriptingObjectPtr self, const float* screenPosition, ScriptingObjectPtr camera);
    ScriptingObjectPtr (*layerHitTest)(ScriptingObjectPtr self, const float* screenPosition);
    void (*textureGetColor)(ScriptingObjectPtr self, float* value);
    void (*textureSetColor)(ScriptingObjectPtr self, const float* value);
    ScriptingObjectPtr (*textureGetTexture)(ScriptingObjectPtr self);
    void (*textureSetTexture)(ScriptingObjectPtr self, ScriptingObjectPtr value);
    void (*textureGetPixelInset)(ScriptingObjectPtr self, float* value);
    void (*textureSetPixelInset)(ScriptingObjectPtr self, const float* value);
    ScriptingObjectPtr (*textureGetBorder)(ScriptingObjectPtr self);
    void (*textureSetBorder)(ScriptingObjectPtr self, ScriptingObjectPtr value);
};

// The process-wide table, all null until the GUI module installs it.
GUIBindingFunctions& GetGUIBindingFunctions();
