#pragma once
// The text rendering module's entry points. Registration (main thread, during the engine's
// module-registration pass; a second call does nothing) registers the Font class (whose class
// callbacks start and stop the font engine) and TextMesh, then appends the module's initialise and
// clean-up to the global callback lists 0 and 2. The initialise publishes the module's interface,
// sets the text frame hook to the layout cache's ageing pass and flushes the cache after every
// scene load; the clean-up withdraws the interface and empties the cache.

void RegisterTextRenderingModule();
void InitializeTextRendering();
void CleanupTextRendering();
