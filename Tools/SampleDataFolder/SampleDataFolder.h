#pragma once
// Writes the sample game's data folder: "globalgamemanagers" with the project settings and the
// managers the start-up loads (the ScriptMapper naming "Sample/Lit" among them),
// "globalgamemanagers.assets" with its PreloadData, the first scene "level0" (with the game's script
// object and "Main Camera") and its
// "sharedassets0.assets" (with the shader "Sample/Lit", the scene's albedo texture
// "SampleChecker" and "SampleMaterial", which draws the one with the other), and the built-in resource file "Resources/zanth default resources" with the
// internal shaders. The engine's classes must be registered and numbered
// (RegisterEngineCoreClasses, then the type registry's initialisation) before it runs.

#include <cstdint>
#include <string>

// The local id of "Sample/Lit" in "sharedassets0.assets".
inline constexpr int64_t kSampleLitShaderLocalID = 10;

// What a test fixture may change in the sample's settings.
struct SampleDataFolderOptions
{
    // The player settings' graphicsJobs: render jobs on the worker threads.
    bool graphicsJobs = false;
};

// The folder must exist. False, with the reason in error, when a file could not be written.
bool WriteSampleDataFolder(const std::string& folder, std::string& error,
                           const SampleDataFolderOptions& options = SampleDataFolderOptions());
