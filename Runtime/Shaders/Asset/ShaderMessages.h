#pragma once
// Every text the shader asset library prints or logs, in one place: tools and tests match them.

inline constexpr const char kShaderWarningPrefix[] = "WARNING: Shader ";
inline constexpr const char kShaderErrorPrefix[] = "ERROR: Shader ";

// Support problems (after one of the prefixes).
inline constexpr const char kNoVertexShaderMessage[] = "Unsupported: '%s' - Pass '%s' has no vertex shader\n";
inline constexpr const char kNoFragmentShaderMessage[] = "Unsupported: '%s' - Pass '%s' has no fragment shader\n";
inline constexpr const char kAllPassesRemovedMessage[] = "Unsupported: '%s' - All passes removed\n";
inline constexpr const char kSettingToDefaultShaderMessage[] = "Unsupported: '%s' - Setting to default shader.\n";
inline constexpr const char kNoSuitableSubShaderMessage[] =
    "Shader is not supported on this GPU (none of subshaders/fallbacks are suitable)";

// Console lines of fallbacks and dependencies.
inline constexpr const char kFallbackNotFoundMessage[] = "Shader '%s': fallback shader '%s' not found\n";
inline constexpr const char kFallbackFailedMessage[] = "Shader '%s': failed to set fallback shader '%s'\n";
inline constexpr const char kDependencyNotFoundMessage[] = "Shader '%s': dependency '%s' shader '%s' not found\n";

// Log entries.
inline constexpr const char kInvalidLightModeMessage[] = "Invalid lightMode: ";
inline constexpr const char kUndefinedQueueMessage[] = "Shader %s uses undefined Queue: '%s'";
inline constexpr const char kJobifiedRemovalMessage[] =
    "ShaderProgram is unsupported, but because jobified rendering is enabled the ShaderProgram can not be removed.";

// The built-in shaders.
inline constexpr const char kErrorShaderResourceName[] = "Internal-ErrorShader.shader";
inline constexpr const char kClearShaderResourceName[] = "Internal-Clear.shader";
