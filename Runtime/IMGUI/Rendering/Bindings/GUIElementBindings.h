#pragma once
// The natives of the screen overlays' script interface (GUIElement, GUILayer, GUITexture in area
// 17), installed into the bridge's forwarding table (Runtime/Mono/GUIBindingFunctions.h). Main
// thread, like every script call.

// Called when the GUI layer's class registers; tests call it directly.
void InstallGUIElementBindingFunctions();
