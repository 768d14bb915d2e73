#pragma once
// The built-in game-controller mapping lines ("<guid>,<name>,<entry>,..."), tried after the
// environment's lines.

enum
{
    kBuiltinControllerMappingCount = 45,
};
extern const char* const kBuiltinControllerMappings[kBuiltinControllerMappingCount];
