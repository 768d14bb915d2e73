#pragma once
// Test support: a GLSL program that draws a red triangle placed by the model-view-projection, in
// the form the cross-compiler declares it, and the vertex layout its positions take (three floats
// in stream 0).

#include "Runtime/Mesh/BatchVertices.h"

inline const char* const kRedTriangleSource = R"(#version 330 core
uniform vec4 hlslcc_mtx4x4glstate_matrix_mvp[4];
#ifdef VERTEX
in vec4 in_POSITION0;
void main()
{
    gl_Position = hlslcc_mtx4x4glstate_matrix_mvp[0] * in_POSITION0.x + hlslcc_mtx4x4glstate_matrix_mvp[1] * in_POSITION0.y
        + hlslcc_mtx4x4glstate_matrix_mvp[2] * in_POSITION0.z + hlslcc_mtx4x4glstate_matrix_mvp[3];
}
#endif
#ifdef FRAGMENT
out vec4 color;
void main() { color = vec4(1.0, 0.0, 0.0, 1.0); }
#endif
)";

// The GLSL program type of the source.
inline constexpr int kRedTriangleProgramType = 6;

struct RedTrianglePositionLayout
{
    VertexChannelLayout channels[kVertexChannelCount] = {{0, 0, 0, 3}};
};

// Its corners in the view (z 0): the centre of a square target is inside, its corners outside.
inline constexpr float kRedTriangleCorners[9] = {-0.6f, -0.6f, 0.0f, 0.0f, 0.6f, 0.0f, 0.6f, -0.6f, 0.0f};
