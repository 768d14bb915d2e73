#pragma once
// Handles of GL objects that GL does not share between contexts: the GL name and the GLX context
// that made it. A handle of another context reaches GL as kGLInvalidName, so GL reports the misuse
// instead of touching an unrelated object; name 0 (the default object) is valid in every context.

#include <cstdint>

constexpr uint32_t kGLInvalidName = 0xFFFFFFFF;

struct GLVertexArrayHandle
{
    uint32_t name;
    uintptr_t context;
    bool operator==(const GLVertexArrayHandle& other) const { return name == other.name && context == other.context; }
};

struct GLFramebufferHandle
{
    uint32_t name;
    uintptr_t context;
    bool operator==(const GLFramebufferHandle& other) const { return name == other.name && context == other.context; }
};
