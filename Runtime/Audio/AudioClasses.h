#pragma once
// The audio module's asset classes that exist today, registered as the module registers them: the
// clip (AudioClip 83 over SampleClip 271) and the movie texture (152, over the texture base). The
// audio module's class registration calls it, before the registry numbers the class tree; until the
// player has an audio module, only the programs that need the classes register them. Main thread,
// start-up only.

class TypeRegistry;

void RegisterAudioClasses(TypeRegistry& registry);
