#pragma once
// The math library's start-up step, called once by engine initialisation. The library keeps no
// tables that need building: its constants (spherical-harmonics factors, the noise permutation, the
// identity matrix and the constant vectors) are constant-initialised data.

void InitializeMathTables();
