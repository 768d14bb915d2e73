// The natives of the managed ShaderVariantCollection and its ShaderVariant: creation, counts,
// adding, removing and finding variants, warm-up. A null shader is passed on (the collection then
// answers false); the keyword array becomes a mask before anything is checked.
//
// Main thread, like every script.

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/Shaders/Bindings/ShaderBindingSupport.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/Wrappers/ScriptingWrappers.h"
#include "Runtime/Shaders/Asset/ShaderVariantCollection.h"

#include <cstdint>

namespace
{
Shader* ShaderOrNull(ScriptingObject* wrapper)
{
    return wrapper != nullptr ? static_cast<Shader*>(GetScriptingObjectNativePointer(wrapper)) : nullptr;
}
} // namespace

void ShaderVariant_CUSTOM_Internal_CheckVariant(ScriptingObject* shader, int32_t passType, ScriptingObject* keywords)
{
    // The player has nothing to check.
    (void)shader;
    (void)passType;
    (void)keywords;
}

void ShaderVariantCollection_CUSTOM_Internal_Create(ScriptingObject* mono)
{
    Object* object = Object::CreateByFactory(&g_ShaderVariantCollectionClassRecord, 0, kMemBaseObject, kCreateAndRegister);
    if (object == nullptr)
        return;
    object->ResetToDefaults();
    BindManagedWrapper(mono, object);
    object->AfterLoad(kAfterLoadCreatedByCode);
}

int32_t ShaderVariantCollection_Get_Custom_PropShaderCount(ShaderVariantCollection& self)
{
    return self.GetShaderCount();
}

int32_t ShaderVariantCollection_Get_Custom_PropVariantCount(ShaderVariantCollection& self)
{
    return self.GetVariantCount();
}

bool ShaderVariantCollection_CUSTOM_AddInternal(ShaderVariantCollection& self, ScriptingObject* shader, int32_t passType,
                                                ScriptingObject* keywords)
{
    const ShaderKeywordSet mask = KeywordMaskFromScriptingArray(keywords);
    return self.AddVariant(ShaderOrNull(shader), passType, mask);
}

bool ShaderVariantCollection_CUSTOM_RemoveInternal(ShaderVariantCollection& self, ScriptingObject* shader, int32_t passType,
                                                   ScriptingObject* keywords)
{
    const ShaderKeywordSet mask = KeywordMaskFromScriptingArray(keywords);
    return self.RemoveVariant(ShaderOrNull(shader), passType, mask);
}

bool ShaderVariantCollection_CUSTOM_ContainsInternal(ShaderVariantCollection& self, ScriptingObject* shader,
                                                     int32_t passType, ScriptingObject* keywords)
{
    const ShaderKeywordSet mask = KeywordMaskFromScriptingArray(keywords);
    return self.ContainsVariant(ShaderOrNull(shader), passType, mask);
}

void ShaderVariantCollection_CUSTOM_Clear(ShaderVariantCollection& self)
{
    self.ClearVariants();
}

bool ShaderVariantCollection_Get_Custom_PropIsWarmedUp(ShaderVariantCollection& self)
{
    return self.IsWarmedUp();
}

void ShaderVariantCollection_CUSTOM_WarmUp(ShaderVariantCollection& self)
{
    self.WarmUp();
}
