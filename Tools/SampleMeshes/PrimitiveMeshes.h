#pragma once
// The built-in primitive meshes besides the cube and the quad (SampleCube.h), written among the
// built-in resources: "New-Sphere.fbx", a sphere of radius 0.5; "New-Capsule.fbx", a capsule of radius
// 0.5 and height 2 along y; "New-Cylinder.fbx", a closed cylinder of radius 0.5 and height 2 along y;
// "New-Plane.fbx", a 10 x 10 plane in y = 0 facing +y, made of 10 x 10 cells. All are centred on the
// origin, with positions, normals and uv0, triangles clockwise seen from outside (as the cube's), and
// readable, so that tests can measure them after loading.
class Mesh;

// A new mesh each, or null when the class is not registered.
Mesh* NewSampleSphere();
Mesh* NewSampleCapsule();
Mesh* NewSampleCylinder();
Mesh* NewSamplePlane();
