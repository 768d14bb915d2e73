// The natives of the managed class Shader: look-up by name, support and levels of detail, the global
// keyword set, the global property sheet (built-in vector and matrix names reach the calling
// thread's device instead), property ids and the warm-up of every loaded shader. A null or destroyed
// self raises NullReferenceException in the generated entry; no static binding raises.
//
// Main thread, like every script.

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Shaders/Bindings/ShaderBindingSupport.h"
#include "Runtime/Shaders/Bindings/ShaderPropertyBindingRoutines.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/SceneManager/Resources/BuiltinResources.h"
#include "Runtime/Shaders/Asset/ParsedShader.h"
#include "Runtime/Shaders/Asset/ScriptMapper.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Asset/ShaderWarmup.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <string>

namespace
{
constexpr int32_t kNoProperty = -1;

Object* NativeOrNull(ScriptingObject* wrapper)
{
    return wrapper != nullptr ? GetScriptingObjectNativePointer(wrapper) : nullptr;
}

ScriptingObject* WrapperOrNull(Object* object)
{
    return object != nullptr ? GetManagedWrapper(object) : nullptr;
}

ShaderKeywordSet* GlobalKeywords()
{
    ShaderPassContext* context = GetDefaultShaderPassContext();
    return context != nullptr ? &context->globalKeywords : nullptr;
}

// The keyword's index, registered when new; false for a name the full keyword table refuses, which
// then sets, clears and tests nothing.
bool KeywordIndex(ScriptingObject* keyword, int* index)
{
    const std::string name = ScriptingStringToCpp(ScriptingObjectRef{keyword});
    return ShaderKeyword::TryCreate(name.c_str(), index);
}

struct ListView
{
    ScriptingArrayPtr items = nullptr;
    int32_t count = 0;
};
ListView ReadList(ScriptingObject* list)
{
    ListView view;
    ReadManagedList(list, &view.items, &view.count);
    return view;
}

// The float as an int, truncated toward zero; NaN and values outside the int range, whose cast is
// undefined, give INT_MIN.
int32_t TruncateToInt(float value)
{
    if (!(value > -2147483904.0f && value < 2147483648.0f))
        return INT32_MIN;
    return static_cast<int32_t>(value);
}
} // namespace

// ---- Look-up, support, levels of detail ----

ScriptingObject* Shader_CUSTOM_Find(ScriptingObject* name)
{
    const std::string text = ScriptingStringToCpp(ScriptingObjectRef{name});
    // Before the project's settings are loaded there is no mapper to ask.
    const ScriptMapper* mapper = GetScriptMapperPtr();
    return mapper != nullptr ? WrapperOrNull(Shader::FindShaderByName(*mapper, text.c_str())) : nullptr;
}

ScriptingObject* Shader_CUSTOM_FindBuiltin(ScriptingObject* name)
{
    const std::string text = ScriptingStringToCpp(ScriptingObjectRef{name});
    BuiltinResourceManager* resources = GetBuiltinResourceManager();
    return resources != nullptr ? WrapperOrNull(resources->GetResource(&g_ShaderClassRecord, text.c_str())) : nullptr;
}

bool Shader_Get_Custom_PropIsSupported(Shader& self)
{
    return self.IsSupported();
}

void Shader_CUSTOM_EnableKeyword(ScriptingObject* keyword)
{
    int index = 0;
    ShaderKeywordSet* keywords = GlobalKeywords();
    if (KeywordIndex(keyword, &index) && keywords != nullptr)
        keywords->Enable(index);
}

void Shader_CUSTOM_DisableKeyword(ScriptingObject* keyword)
{
    int index = 0;
    ShaderKeywordSet* keywords = GlobalKeywords();
    if (KeywordIndex(keyword, &index) && keywords != nullptr)
        keywords->Disable(index);
}

bool Shader_CUSTOM_IsKeywordEnabled(ScriptingObject* keyword)
{
    int index = 0;
    const ShaderKeywordSet* keywords = GlobalKeywords();
    return KeywordIndex(keyword, &index) && keywords != nullptr && keywords->IsEnabled(index);
}

int32_t Shader_Get_Custom_PropMaximumLOD(Shader& self)
{
    return self.GetMaximumLOD();
}

void Shader_Set_Custom_PropMaximumLOD(Shader& self, int32_t value)
{
    self.SetMaximumLOD(value);
}

int32_t Shader_Get_Custom_PropGlobalMaximumLOD()
{
    return Shader::GetGlobalMaximumLOD();
}

void Shader_Set_Custom_PropGlobalMaximumLOD(int32_t value)
{
    Shader::SetGlobalMaximumLOD(value);
}

int32_t Shader_Get_Custom_PropRenderQueue(Shader& self)
{
    const ParsedShader* parsed = self.GetParsedShader();
    return parsed != nullptr ? parsed->queue : 2000;
}

int32_t Shader_Get_Custom_PropDisableBatching(Shader& self)
{
    const ParsedShader* parsed = self.GetParsedShader();
    return parsed != nullptr ? parsed->batchingMode : 0;
}

// ---- Global values ----

void Shader_CUSTOM_INTERNAL_CALL_SetGlobalVector(int32_t nameID, const float* vec)
{
    if (nameID != kNoProperty)
        SetGlobalShaderVector(nameID, vec);
}

void Shader_CUSTOM_SetGlobalFloat(int32_t nameID, float value)
{
    if (nameID != kNoProperty)
        SetGlobalShaderFloat(nameID, value);
}

void Shader_CUSTOM_INTERNAL_CALL_SetGlobalMatrix(int32_t nameID, const float* mat)
{
    if (nameID != kNoProperty)
        SetGlobalShaderMatrix(nameID, mat);
}

void Shader_CUSTOM_SetGlobalTexture(int32_t nameID, ScriptingObject* tex)
{
    if (nameID != kNoProperty)
        SetGlobalShaderTexture(nameID, static_cast<Texture*>(NativeOrNull(tex)));
}

void Shader_CUSTOM_SetGlobalBuffer(int32_t nameID, ScriptingObject* buffer)
{
    ShaderPropertySheet* sheet = GetGlobalShaderPropertySheet();
    if (nameID == kNoProperty || sheet == nullptr)
        return;
    sheet->SetBuffer(nameID, static_cast<int32_t>(ComputeBufferHandleOf(buffer)));
}

float Shader_CUSTOM_GetGlobalFloat(int32_t nameID)
{
    return GetGlobalShaderFloat(nameID);
}

int32_t Shader_CUSTOM_GetGlobalInt(int32_t nameID)
{
    return TruncateToInt(GetGlobalShaderFloat(nameID));
}

void Shader_CUSTOM_INTERNAL_CALL_GetGlobalVector(int32_t nameID, float* value)
{
    float read[4];
    GetGlobalShaderVector(nameID, read);
    for (int i = 0; i < 4; ++i)
        value[i] = read[i];
}

void Shader_CUSTOM_INTERNAL_CALL_GetGlobalColor(int32_t nameID, float* value)
{
    Shader_CUSTOM_INTERNAL_CALL_GetGlobalVector(nameID, value);
}

void Shader_CUSTOM_INTERNAL_CALL_GetGlobalMatrix(int32_t nameID, float* value)
{
    float read[16];
    GetGlobalShaderMatrix(nameID, read);
    for (int i = 0; i < 16; ++i)
        value[i] = read[i];
}

ScriptingObject* Shader_CUSTOM_GetGlobalTexture(int32_t nameID)
{
    return GetGlobalShaderTexture(nameID);
}

// ---- Global arrays ----
// A null list changes nothing and reads into nothing.

void Shader_CUSTOM_SetGlobalFloatArrayImplList(int32_t nameID, ScriptingObject* values)
{
    ShaderPropertySheet* sheet = GetGlobalShaderPropertySheet();
    const ListView list = ReadList(values);
    if (sheet != nullptr && values != nullptr)
        SetFloatArrayFromList(*sheet, nameID, list.items, list.count);
}

void Shader_CUSTOM_SetGlobalFloatArrayImpl(int32_t nameID, ScriptingObject* values)
{
    if (ShaderPropertySheet* sheet = GetGlobalShaderPropertySheet())
        SetFloatArrayFromList(*sheet, nameID, values, ManagedArrayLength(values));
}

void Shader_CUSTOM_SetGlobalVectorArrayImplList(int32_t nameID, ScriptingObject* values)
{
    ShaderPropertySheet* sheet = GetGlobalShaderPropertySheet();
    const ListView list = ReadList(values);
    if (sheet != nullptr && values != nullptr)
        SetVectorArrayFromList(*sheet, nameID, list.items, list.count);
}

void Shader_CUSTOM_SetGlobalVectorArrayImpl(int32_t nameID, ScriptingObject* values)
{
    if (ShaderPropertySheet* sheet = GetGlobalShaderPropertySheet())
        SetVectorArrayFromList(*sheet, nameID, values, ManagedArrayLength(values));
}

void Shader_CUSTOM_SetGlobalMatrixArrayImplList(int32_t nameID, ScriptingObject* values)
{
    ShaderPropertySheet* sheet = GetGlobalShaderPropertySheet();
    const ListView list = ReadList(values);
    if (sheet != nullptr && values != nullptr)
        SetMatrixArrayFromList(*sheet, nameID, list.items, list.count);
}

void Shader_CUSTOM_SetGlobalMatrixArrayImpl(int32_t nameID, ScriptingObject* values)
{
    if (ShaderPropertySheet* sheet = GetGlobalShaderPropertySheet())
        SetMatrixArrayFromList(*sheet, nameID, values, ManagedArrayLength(values));
}

void Shader_CUSTOM_GetGlobalFloatArrayImplList(int32_t nameID, ScriptingObject* values)
{
    const ShaderPropertySheet* sheet = GetGlobalShaderPropertySheet();
    if (sheet != nullptr && values != nullptr)
        GetFloatArrayIntoList(*sheet, nameID, values);
}

ScriptingObject* Shader_CUSTOM_GetGlobalFloatArrayImpl(int32_t nameID)
{
    const ShaderPropertySheet* sheet = GetGlobalShaderPropertySheet();
    return sheet != nullptr ? GetFloatArrayManaged(*sheet, nameID) : nullptr;
}

void Shader_CUSTOM_GetGlobalVectorArrayImplList(int32_t nameID, ScriptingObject* values)
{
    const ShaderPropertySheet* sheet = GetGlobalShaderPropertySheet();
    if (sheet != nullptr && values != nullptr)
        GetVectorArrayIntoList(*sheet, nameID, values, false);
}

ScriptingObject* Shader_CUSTOM_GetGlobalVectorArrayImpl(int32_t nameID)
{
    const ShaderPropertySheet* sheet = GetGlobalShaderPropertySheet();
    return sheet != nullptr ? GetVectorArrayManaged(*sheet, nameID, false) : nullptr;
}

void Shader_CUSTOM_GetGlobalMatrixArrayImplList(int32_t nameID, ScriptingObject* values)
{
    const ShaderPropertySheet* sheet = GetGlobalShaderPropertySheet();
    if (sheet != nullptr && values != nullptr)
        GetMatrixArrayIntoList(*sheet, nameID, values);
}

ScriptingObject* Shader_CUSTOM_GetGlobalMatrixArrayImpl(int32_t nameID)
{
    const ShaderPropertySheet* sheet = GetGlobalShaderPropertySheet();
    return sheet != nullptr ? GetMatrixArrayManaged(*sheet, nameID) : nullptr;
}

// ---- Property ids, warm-up ----

int32_t Shader_CUSTOM_PropertyToID(ScriptingObject* name)
{
    return ScriptingStringToPropertyID(name);
}

void Shader_CUSTOM_WarmupAllShaders()
{
    WarmupAllShaders();
}
