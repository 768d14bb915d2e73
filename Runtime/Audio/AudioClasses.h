#pragma once
// The audio module's classes that exist today, registered in the module's order: the AudioManager
// (11, a global manager), the clip (AudioClip 83 over SampleClip 271) and the movie texture (152,
// over the texture base). The audio module's registration calls it before the registry numbers the
// class tree; programs without the module register the classes they need themselves. Main thread,
// start-up only.

class TypeRegistry;

void RegisterAudioClasses(TypeRegistry& registry);
