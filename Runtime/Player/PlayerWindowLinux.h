#pragma once
// The Linux player's window road: the process entry's window services over X11 and GLX (the input
// method, the screen selector, the screen manager's window, the master and window contexts, the
// window pass of the main loop, the input pump and the screen saver).

// Installs them into the process entry (SetPlayerWindowFunctions).
void InstallLinuxPlayerWindow();

// The OpenGL device for types 8, 11 and 17 (the device layer's factory) and the native plug-ins'
// device events; before the device is created.
void InstallLinuxOpenGLDevice();

// Engine start-up: the screen manager, the display manager (unless the null device was forced)
// and the input layer.
void StartLinuxScreenServices();
// Engine clean-up: the screen manager goes (its display stays open for the screen saver).
void StopLinuxScreenServices();
// In batch mode no GLX context is made.
void SetLinuxGraphicsContextsDisabled(bool disabled);

// The display manager's displays for the render step: how many there are (at least display 0) and
// whether one renders this frame (display 0 always).
int GetPlayerDisplayCount();
bool IsPlayerDisplayActive(int display);
// The rendering size of a display in the display manager's table, for cameras with a target
// display; false for a display it has no record of.
bool GetPlayerDisplayRenderingSize(int display, float& width, float& height);
