#pragma once
// The text rendering module's entry point, which the player's module registrations name. Today it
// registers the Font class (with its class callbacks, which start and stop the font engine); the
// text components, the module's interface and its callback-list entries join it with them.

// Main thread, during the engine's module-registration pass; a second call does nothing.
void RegisterTextRenderingModule();
