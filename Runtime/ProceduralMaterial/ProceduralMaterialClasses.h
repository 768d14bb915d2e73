#pragma once
// The registration of the procedural materials: the factories of SubstanceArchive (184),
// ProceduralMaterial (185, whose initialisation and clean-up hooks make and free the Substance
// system) and ProceduralTexture (186), and the hooks lower libraries reach them through: the
// material clone of per-renderer instances, the procedural textures' rebuild after a texture-wide
// reload, and the loading code's pending-work query and update. Start-up, main thread, before the
// core classes are registered.
void InstallProceduralMaterialClassHooks();
