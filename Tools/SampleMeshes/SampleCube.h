#pragma once
// The sample scene's unit cube, "SampleCube": 24 vertices (four a face, so each face has its own
// normal), positions, normals and uv0, 36 indices, centred on the origin. Each face's uvs run from
// (0, 0) at its lower left to (1, 1), seen from outside the cube.

class Mesh;

// A new readable mesh, or null when the class is not registered.
Mesh* NewSampleCube();

// The shadow scene's ground, "SampleGround": one quad of the given side in the plane y = 0 facing
// up (+y), centred on the origin, four vertices with positions, normals and uv0 (0, 0) at -x -z to
// (1, 1) at +x +z, two triangles clockwise seen from above.
Mesh* NewSampleGroundQuad(float side);

// The built-in "Quad.fbx": a unit quad in the plane z = 0 facing -z, centred on the origin, four
// vertices with positions, normals and uv0 (0, 0) at its lower left, two triangles.
Mesh* NewSampleQuad();
