#pragma once
// The displays as the scripting bindings reach them: sizes, activation and the requests this
// platform accepts without effect. The player's display manager, which sits above the bindings,
// installs its functions when it scans the displays; until then there are none and the bindings
// leave their out values alone.
//
// Main thread only, like the display manager.

struct DisplayFunctions
{
    // Out values untouched for an index outside the displays.
    void (*getSystemSize)(int display, int& width, int& height);
    void (*getRenderingSize)(int display, int& width, int& height);
    // The addresses of the two surface words to fill.
    void (*getRenderingBuffers)(int display, void** colorSurface, void** depthSurface);
    void (*setRenderingResolution)(int display, int width, int height);
    // The main display's activation result.
    bool (*activate)(int display);
    int (*setParams)(int display);
    // The display under the position; the position relative to it in the outputs.
    int (*relativeMouseAt)(int x, int y, int& relativeX, int& relativeY);
};

// Not owned; null removes them.
void SetDisplayFunctions(const DisplayFunctions* functions);
// Null until installed.
const DisplayFunctions* GetDisplayFunctions();
