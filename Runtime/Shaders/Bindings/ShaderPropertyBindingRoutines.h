#pragma once
// What the property-block, material and shader bindings share when they move values between
// scripts and a shader property sheet: array properties out as new managed arrays or into a
// script's List<T>, arrays in from a managed array, a block's texture, and the global shader
// properties (built-in vector and matrix names go to the calling thread's device instead).
//
// Main thread. The list and array arguments come from bindings whose managed signatures fix their
// element types; a list of another element type is left alone.

#include "Runtime/Mono/ScriptingTypes.h"

#include <cstdint>

class Material;
class ShaderPropertySheet;
class Texture;

// A new float[] / Vector4[] (Color[] when asColor) / Matrix4x4[] holding a copy of the array
// property; null when the name is not an array of that kind (a plain value counts as none).
ScriptingArrayPtr GetFloatArrayManaged(const ShaderPropertySheet& sheet, int32_t name);
ScriptingArrayPtr GetVectorArrayManaged(const ShaderPropertySheet& sheet, int32_t name, bool asColor);
ScriptingArrayPtr GetMatrixArrayManaged(const ShaderPropertySheet& sheet, int32_t name);

// The array property into the list: its backing array is kept when long enough, else replaced by
// one of exactly the property's length; the size becomes the length (0 when the name is missing)
// and the version grows by one either way, so that the list's enumerators notice.
void GetFloatArrayIntoList(const ShaderPropertySheet& sheet, int32_t name, ScriptingObjectPtr list);
void GetVectorArrayIntoList(const ShaderPropertySheet& sheet, int32_t name, ScriptingObjectPtr list, bool asColor);
void GetMatrixArrayIntoList(const ShaderPropertySheet& sheet, int32_t name, ScriptingObjectPtr list);

// The first count elements of the managed array as the array property (count 0 changes nothing).
// A count beyond the array's length takes only the elements the array has.
void SetFloatArrayFromList(ShaderPropertySheet& sheet, int32_t name, ScriptingArrayPtr values, int32_t count);
void SetVectorArrayFromList(ShaderPropertySheet& sheet, int32_t name, ScriptingArrayPtr values, int32_t count);
void SetMatrixArrayFromList(ShaderPropertySheet& sheet, int32_t name, ScriptingArrayPtr values, int32_t count);

// The same for a material: its property data is made its own first and its state updated for the
// name (Material::SetFloatArray and its siblings).
void SetFloatArrayFromManaged(Material& material, int32_t name, ScriptingArrayPtr values, int32_t count);
void SetVectorArrayFromManaged(Material& material, int32_t name, ScriptingArrayPtr values, int32_t count);
void SetMatrixArrayFromManaged(Material& material, int32_t name, ScriptingArrayPtr values, int32_t count);

// The texture id of the block's texture property, 0 when the name is no texture of the block.
uint32_t PropertyBlockGetTexture(const ShaderPropertySheet& sheet, int32_t name);

// The global properties. Values are stored as given (no colour-space conversion). Without a
// global sheet (or, for built-in names, without a device) writes do nothing and reads answer the
// missing value: 0, (0, 0, 0, 0), the identity.
void SetGlobalShaderFloat(int32_t name, float value);
void SetGlobalShaderVector(int32_t name, const float value[4]);
void SetGlobalShaderMatrix(int32_t name, const float value[16]);
float GetGlobalShaderFloat(int32_t name);
void GetGlobalShaderVector(int32_t name, float value[4]);
void GetGlobalShaderMatrix(int32_t name, float value[16]);
// The texture (null: none) as the global texture property, with its texel size and HDR values.
void SetGlobalShaderTexture(int32_t name, Texture* texture);
// The managed wrapper of the global texture property's texture; null when the name is missing or
// no texture has its id.
ScriptingObjectPtr GetGlobalShaderTexture(int32_t name);
