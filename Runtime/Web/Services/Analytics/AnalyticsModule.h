#pragma once
// The online services' module registration: the connect settings (310) and ads manager (292)
// classes, the runtime initialisation entry of the player session tracker, the cleanup of the
// analytics session service (made by the module's initialisation), and the three global callbacks. Once per process, from the player's
// module registrations; main thread.

void RegisterAnalyticsModule();
