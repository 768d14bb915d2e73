#pragma once
// The built-in meshes deferred lights are drawn with, written among the built-in resources:
// "icosahedron.fbx" and "icosphere.fbx" enclose the unit sphere around their origin (every face
// plane lies at least 1 from it), "pyramid.fbx" has its apex at the origin and its base at z = 1
// over x and y from -1 to 1. Positions only, triangles clockwise seen from outside, as the sample
// cube's; readable, so that the lighting tests can measure them after loading.

class Mesh;

// 12 vertices, 20 faces.
Mesh* NewLightIcosahedronMesh();
// The icosahedron subdivided twice: 162 vertices, 320 faces.
Mesh* NewLightIcosphereMesh();
// 5 vertices, 6 faces (four sides and the base's two).
Mesh* NewLightPyramidMesh();
