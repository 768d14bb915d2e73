#include "Runtime/Shaders/Asset/SavedMaterialProperties.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <algorithm>
#include <cstring>

namespace
{
template<class T>
SortedSavedEntries<T> SortByNameText(const SavedPropertyMap<T>& map)
{
    SortedSavedEntries<T> sorted;
    sorted.entries.reserve(map.size());
    for (const auto& entry : map)
        sorted.entries.push_back(entry);
    std::sort(sorted.entries.begin(), sorted.entries.end(), [](const auto& a, const auto& b) {
        return strcmp(a.first.GetName(), b.first.GetName()) < 0;
    });
    return sorted;
}

template<class T>
void MergeMissing(SavedPropertyMap<T>& destination, const SavedPropertyMap<T>& source)
{
    for (const auto& entry : source)
        destination.Insert(entry.first.index, entry.second);
}

// The "_ST" companion of a texture property of the sheet: its absolute index, or -1.
int FindScaleOffsetVector(const ShaderPropertySheet& sheet, int32_t textureName)
{
    FastPropertyName texture;
    texture.index = textureName;
    const char* name = texture.GetName();
    const size_t length = strlen(name);
    char companion[256];
    if (length + 4 > sizeof(companion))
        return -1;
    memcpy(companion, name, length);
    memcpy(companion + length, "_ST", 4);
    return sheet.Find(kShaderPropertyVector, PropertyNameToIndex(companion));
}
} // namespace

SortedSavedEntries<ZanthTexEnv> SortSavedTexEnvs(const SavedMaterialProperties& saved)
{
    return SortByNameText(saved.m_TexEnvs);
}

SortedSavedEntries<float> SortSavedFloats(const SavedMaterialProperties& saved)
{
    return SortByNameText(saved.m_Floats);
}

SortedSavedEntries<ColorRGBA> SortSavedColors(const SavedMaterialProperties& saved)
{
    return SortByNameText(saved.m_Colors);
}

void ApplySavedPropertiesToSheet(const SavedMaterialProperties& saved, ShaderPropertySheet& sheet)
{
    for (const auto& entry : saved.m_Floats)
    {
        if (sheet.Find(kShaderPropertyFloat, entry.first.index) >= 0)
            sheet.SetFloat(entry.first.index, entry.second, 0);
    }
    for (const auto& entry : saved.m_Colors)
    {
        if (sheet.Find(kShaderPropertyVector, entry.first.index) >= 0)
        {
            const float value[4] = {entry.second.r, entry.second.g, entry.second.b, entry.second.a};
            sheet.SetVector(entry.first.index, value, 0);
        }
    }
    for (const auto& entry : saved.m_TexEnvs)
    {
        if (sheet.Find(kShaderPropertyTexture, entry.first.index) < 0)
            continue;
        const Texture* texture = nullptr;
        if (entry.second.m_Texture.instanceID != 0)
        {
            Object* object = Object::FindByInstanceID(entry.second.m_Texture.instanceID);
            if (object != nullptr && object->IsDerivedFrom(g_TextureClassRecord))
                texture = static_cast<const Texture*>(object);
        }
        const float scale[2] = {entry.second.m_Scale.x, entry.second.m_Scale.y};
        const float offset[2] = {entry.second.m_Offset.x, entry.second.m_Offset.y};
        sheet.SetTextureWithScaleOffset(entry.first.index, texture, scale, offset);
    }
}

bool AddMissingSavedPropertiesFromSheet(SavedMaterialProperties& saved, const ShaderPropertySheet& sheet)
{
    bool added = false;
    for (int i = sheet.GetKindBegin(kShaderPropertyFloat); i < sheet.GetKindEnd(kShaderPropertyFloat); ++i)
        added |= saved.m_Floats.Insert(sheet.GetNameAt(i), sheet.GetFloatAt(i));
    for (int i = sheet.GetKindBegin(kShaderPropertyVector); i < sheet.GetKindEnd(kShaderPropertyVector); ++i)
    {
        if ((sheet.GetDescriptorAt(i) & ShaderPropertySheet::kAuxiliaryVectorFlag) != 0)
            continue;
        float value[4];
        sheet.GetVectorAt(i, value);
        added |= saved.m_Colors.Insert(sheet.GetNameAt(i), ColorRGBA{value[0], value[1], value[2], value[3]});
    }
    for (int i = sheet.GetKindBegin(kShaderPropertyTexture); i < sheet.GetKindEnd(kShaderPropertyTexture); ++i)
    {
        const int32_t name = sheet.GetNameAt(i);
        if (saved.m_TexEnvs.Contains(name))
            continue;
        ZanthTexEnv texEnv;
        const int scaleOffset = FindScaleOffsetVector(sheet, name);
        if (scaleOffset >= 0)
        {
            float value[4];
            memcpy(value, sheet.GetValueAddress(scaleOffset), sizeof(value));
            texEnv.m_Scale = Vector2f(value[0], value[1]);
            texEnv.m_Offset = Vector2f(value[2], value[3]);
        }
        added |= saved.m_TexEnvs.Insert(name, texEnv);
    }
    return added;
}

void MergeMissingSavedProperties(SavedMaterialProperties& destination, const SavedMaterialProperties& source)
{
    MergeMissing(destination.m_TexEnvs, source.m_TexEnvs);
    MergeMissing(destination.m_Floats, source.m_Floats);
    MergeMissing(destination.m_Colors, source.m_Colors);
}
