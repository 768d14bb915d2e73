#include "Runtime/Camera/RenderQueue/ObjectDrawSetup.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/SceneManager/Settings/QualitySettings.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/ParsedShader.h"
#include "Runtime/Shaders/Asset/Shader.h"

#include <algorithm>

namespace
{
const SubShader* ActiveSubShader(const Shader* shader)
{
    const ParsedShader* parsed = shader != nullptr ? shader->GetParsedShader() : nullptr;
    return parsed != nullptr ? parsed->GetActiveSubShader() : nullptr;
}

// The tag map is sorted by key.
int32_t FindMaterialTag(const dynamic_array<MaterialTag>& tags, int32_t key)
{
    const MaterialTag* first = tags.data();
    const MaterialTag* last = first + tags.size();
    const MaterialTag* found =
        std::lower_bound(first, last, key, [](const MaterialTag& tag, int32_t wanted) { return tag.tag < wanted; });
    return found != last && found->tag == key ? found->value : -1;
}
} // namespace

void SetDeviceWorldMatrix(const Matrix4x4f& matrix, int transformType)
{
    if (GfxDevice* device = GetGfxDevice())
        device->SetWorldMatrixAndType(matrix, transformType);
}

bool GetSoftVegetation()
{
    const QualitySettings* settings = GetQualitySettingsOrNull();
    return settings != nullptr && settings->GetCurrent().softVegetation;
}

bool IsPassEnabledByQuality(int passIndex, const Material& material)
{
    const SubShader* subShader = ActiveSubShader(material.GetShaderOrErrorShader());
    if (subShader == nullptr || passIndex < 0 || passIndex >= static_cast<int>(subShader->passes.size()))
        return true;
    const Pass* pass = subShader->GetPass(passIndex);
    if (pass == nullptr || (pass->passFlags & kPassFlagSoftVegetation) == 0)
        return true;
    return GetSoftVegetation();
}

int GetReplacementSubShaderIndex(const Shader* objectShader, const Shader* replacementShader, int32_t replacementTagKey,
                                 const dynamic_array<MaterialTag>& materialTags)
{
    if (replacementShader == nullptr)
        return objectShader != nullptr ? objectShader->GetActiveSubShaderIndex() : 0;
    if (replacementTagKey < 0)
        return 0;
    int32_t value = FindMaterialTag(materialTags, replacementTagKey);
    if (value == -1)
    {
        const SubShader* subShader = ActiveSubShader(objectShader);
        value = subShader != nullptr ? subShader->tags.Find(replacementTagKey) : -1;
    }
    if (value == -1)
        return -1;
    return replacementShader->FindSubShaderWithTag(replacementTagKey, value);
}
