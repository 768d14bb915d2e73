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

// The local ids of "Sample/Lit" and "Sample/LitShadowed" in "sharedassets0.assets".
inline constexpr int64_t kSampleLitShaderLocalID = 10;
inline constexpr int64_t kSampleLitShadowedShaderLocalID = 11;
// The local id of "Sample/InvertColors" in "sharedassets0.assets", written for the inverting image
// filter.
inline constexpr int64_t kSampleInvertColorsShaderLocalID = 350;

// What a test fixture may change in the sample's settings.
struct SampleDataFolderOptions
{
    // The player settings' graphicsJobs: render jobs on the worker threads.
    bool graphicsJobs = false;
    // The shadow scene in place of the lit cube's: the camera looks down on the cube standing on a
    // ground quad, both drawn with "Sample/LitShadowed", under a sun with shadows of strength 1 and
    // no ambient, so that the cube's shadow on the ground is black.
    bool shadowScene = false;
    // The sun's shadow type in the shadow scene: 1 hard, 2 soft.
    int32_t lightShadows = 1;
    // Every quality level's shadows (0 none, 1 hard only, 2 all).
    int32_t qualityShadows = 2;
    // "Sample/InvertColors" in the shared assets and the ScriptMapper: the game's script then puts
    // an image filter on the main camera that blits its picture through the shader.
    bool invertingImageFilter = false;
};

// The folder must exist. False, with the reason in error, when a file could not be written.
bool WriteSampleDataFolder(const std::string& folder, std::string& error,
                           const SampleDataFolderOptions& options = SampleDataFolderOptions());
