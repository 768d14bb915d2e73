#pragma once
// The online services' module registration: the connect settings (310) and ads manager (292)
// classes, the runtime initialisation entries of the player session tracker and the analytics
// session service, and the module's three global callbacks. Once per process, from the player's
// module registrations; main thread.

void RegisterAnalyticsModule();
