#pragma once
// Hands the player's own services to the Application bindings below it (folders of this user,
// the frame-rate target, running in the background, the quit request, screenshot requests) and its
// splash screen to the SplashScreen bindings.
// The process entry calls it once, with the other binding installations, before scripts run.

void InstallApplicationServices();
