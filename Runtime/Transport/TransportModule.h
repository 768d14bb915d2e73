#pragma once
// The ZNET transport module's registration: one entry in each of the global initialise,
// binding-registration and clean-up lists, the binding entry installing area 81. The player adds
// it with AddModuleRegistration. Main thread, start-up only.

// Once per process; later calls do nothing.
void RegisterZNETTransportModule();
