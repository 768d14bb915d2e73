#pragma once
// The factories of the mesh asset's classes, installed for the engine's class registration before
// the core pass runs.

void InstallMeshAssetClassHooks();
