#pragma once
// The checked reads of the engine's arrays of two- and four-component float vectors ("vector" of
// "Vector2f" or "Vector4f"), shared by every class that stores one. The array takes exactly the
// stored count; each element's "x", "y" (and "z", "w") are found by name, converted when stored
// as another type and kept when missing. An array that is not stored is left as it is.

#include "Runtime/Utilities/dynamic_array.h"

class SafeBinaryReader;
struct Vector2f;
struct Vector4f;

void SerializeVectorArray(SafeBinaryReader& reader, dynamic_array<Vector2f>& data, const char* name);
void SerializeVector4Array(SafeBinaryReader& reader, dynamic_array<Vector4f>& data, const char* name);
