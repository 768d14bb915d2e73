#pragma once
// The optional particle module: registers ParticleSystem (198) and ParticleSystemRenderer (199),
// installs the geometry jobs' scheduler into the render loop's particle entry, and adds the
// module's three global callbacks (binding registration, creation of the particle
// interface and its publication, its destruction). Called once from the player's module table.
void RegisterParticleSystemModule();
