// A material's inputs as scripts read and write them: lookup by name then label, the getters'
// defaults, the setters' BakeAndDiscard rule, and how a value is stored (enumeration, clamping,
// rounding, the change record and the reserved inputs that relink).
#include "Runtime/ProceduralMaterial/ProceduralMaterial.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/ProceduralMaterial/SubstanceArchive.h"
#include "Runtime/ProceduralMaterial/SubstanceSystem.h"

#include <cstring>

namespace ProceduralInputsDetail
{
bool SameText(const InlineString& stored, const char* text, size_t length)
{
    return stored.size() == length && memcmp(stored.c_str(), text, length) == 0;
}

float RoundHalfUp(float value)
{
    return static_cast<float>(TruncateSubstanceScalar(value + 0.5f));
}
} // namespace ProceduralInputsDetail

using namespace ProceduralInputsDetail;

SubstanceInput* ProceduralMaterial::FindInput(const char* name)
{
    return const_cast<SubstanceInput*>(static_cast<const ProceduralMaterial*>(this)->FindInput(name));
}

const SubstanceInput* ProceduralMaterial::FindInput(const char* name) const
{
    const size_t length = strlen(name);
    for (const SubstanceInput& input : m_SubstanceData.m_Inputs)
    {
        if (SameText(input.name, name, length))
            return &input;
    }
    for (const SubstanceInput& input : m_SubstanceData.m_Inputs)
    {
        if (SameText(input.label, name, length))
            return &input;
    }
    return nullptr;
}

bool ProceduralMaterial::HasProceduralProperty(const char* name) const
{
    return FindInput(name) != nullptr;
}

bool ProceduralMaterial::GetProceduralBoolean(const char* name) const
{
    const SubstanceInput* input = FindInput(name);
    return input != nullptr && input->value.scalar[0] > 0.5f;
}

float ProceduralMaterial::GetProceduralFloat(const char* name) const
{
    const SubstanceInput* input = FindInput(name);
    return input != nullptr ? input->value.scalar[0] : 0.0f;
}

void ProceduralMaterial::GetProceduralVector(const char* name, float out[4]) const
{
    const SubstanceInput* input = FindInput(name);
    for (int c = 0; c < 4; ++c)
        out[c] = input != nullptr ? input->value.scalar[c] : 0.0f;
}

int32_t ProceduralMaterial::GetProceduralEnum(const char* name) const
{
    const SubstanceInput* input = FindInput(name);
    if (input == nullptr || input->enumValues.empty())
        return -1;
    const int32_t value = TruncateSubstanceScalar(input->value.scalar[0]);
    for (size_t i = 0; i < input->enumValues.size(); ++i)
    {
        if (input->enumValues[i].value == value)
            return static_cast<int32_t>(i);
    }
    return -1;
}

Texture* ProceduralMaterial::GetProceduralTexture(const char* name) const
{
    const SubstanceInput* input = FindInput(name);
    if (input == nullptr || input->internalType != kSubstanceInternalImage || input->value.texture.instanceID == 0)
        return nullptr;
    Object* object = Object::FindByInstanceID(input->value.texture.instanceID);
    return object != nullptr && object->IsDerivedFrom(g_TextureClassRecord) ? static_cast<Texture*>(object) : nullptr;
}

bool ProceduralMaterial::IsProceduralPropertyCached(const char* name) const
{
    const SubstanceInput* input = FindInput(name);
    return input != nullptr && (input->flags & kSubstanceInputCached) != 0;
}

bool ProceduralMaterial::IsProceduralPropertyVisible(const char* name)
{
    const InlineString copy(name, kMemTempAlloc);
    return EvaluateVisibleIf(copy.c_str());
}

void ProceduralMaterial::SetProceduralFloat(const char* name, float value)
{
    if (IsBakeAndDiscardWhilePlaying())
    {
        ReportBakeAndDiscard();
        return;
    }
    SubstanceValue stored;
    stored.scalar[0] = value;
    SetInputValueByName(name, stored);
}

void ProceduralMaterial::SetProceduralBoolean(const char* name, bool value)
{
    SetProceduralFloat(name, value ? 1.0f : 0.0f);
}

void ProceduralMaterial::SetProceduralVector(const char* name, const float value[4])
{
    if (IsBakeAndDiscardWhilePlaying())
    {
        ReportBakeAndDiscard();
        return;
    }
    SubstanceValue stored;
    for (int c = 0; c < 4; ++c)
        stored.scalar[c] = value[c];
    SetInputValueByName(name, stored);
}

namespace ProceduralInputsDetail
{
void UpdateValue(ProceduralMaterial& material, SubstanceInput* input, const SubstanceValue& value)
{
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->UpdateInputValue(material, input, value);
    else if (!material.IsBroken())
        material.StoreInputValue(input, value);
}
} // namespace ProceduralInputsDetail

void ProceduralMaterial::SetProceduralEnum(const char* name, int32_t index)
{
    if (IsBakeAndDiscardWhilePlaying())
    {
        ReportBakeAndDiscard();
        return;
    }
    SubstanceInput* input = FindInput(name);
    if (input == nullptr || index < 0 || static_cast<size_t>(index) >= input->enumValues.size())
        return;
    SubstanceValue value;
    value.scalar[0] = static_cast<float>(input->enumValues[index].value);
    UpdateValue(*this, input, value);
}

void ProceduralMaterial::SetProceduralTexture(const char* name, Texture* texture)
{
    if (IsBakeAndDiscardWhilePlaying())
    {
        ReportBakeAndDiscard();
        return;
    }
    const size_t length = strlen(name);
    SubstanceInput* found = nullptr;
    size_t textureInputsBefore = 0;
    for (SubstanceInput& input : m_SubstanceData.m_Inputs)
    {
        if (SameText(input.name, name, length))
        {
            found = &input;
            break;
        }
        if (input.type == kSubstancePropertyTexture)
            ++textureInputsBefore;
    }
    if (found == nullptr || found->type != kSubstancePropertyTexture ||
        textureInputsBefore >= m_SubstanceData.m_TextureInputs.size())
        return;
    const int32_t id = texture != nullptr ? texture->GetInstanceID() : 0;
    m_SubstanceData.m_TextureInputs[textureInputsBefore].texture = id;
    SubstanceValue value;
    value.texture.instanceID = id;
    UpdateValue(*this, found, value);
}

void ProceduralMaterial::CacheProceduralProperty(const char* name, bool cached)
{
    SubstanceInput* input = FindInput(name);
    if (input == nullptr)
        return;
    input->flags = cached ? (input->flags | kSubstanceInputCached) : (input->flags & ~uint32_t(kSubstanceInputCached));
}

void ProceduralMaterial::SetInputValueByName(const char* name, const SubstanceValue& value)
{
    UpdateValue(*this, FindInput(name), value);
}

void ProceduralMaterial::StoreInputValue(SubstanceInput* input, const SubstanceValue& given)
{
    if (input == nullptr)
        return;
    SubstanceValue value = given;
    const int32_t components = SubstanceComponentCount(input->internalType);
    const bool integer = IsSubstanceIntegerType(input->internalType);
    if (input->type == kSubstancePropertyEnum && !input->enumValues.empty())
    {
        const int32_t wanted = TruncateSubstanceScalar(value.scalar[0]);
        bool known = false;
        for (const SubstanceEnumItem& item : input->enumValues)
            known = known || item.value == wanted;
        if (!known)
            value.scalar[0] = static_cast<float>(input->enumValues[0].value);
    }
    else if ((input->flags & kSubstanceInputClamped) != 0)
    {
        for (int32_t i = 0; i < components; ++i)
        {
            if (integer)
            {
                const int32_t rounded = TruncateSubstanceScalar(value.scalar[i] + 0.5f);
                const int32_t low = TruncateSubstanceScalar(input->minimum);
                const int32_t high = TruncateSubstanceScalar(input->maximum);
                value.scalar[i] = static_cast<float>(low > rounded ? low : (rounded < high ? rounded : high));
            }
            else
                value.scalar[i] = input->minimum > value.scalar[i]
                                      ? input->minimum
                                      : (input->maximum < value.scalar[i] ? input->maximum : value.scalar[i]);
        }
    }
    else if (integer)
    {
        for (int32_t i = 0; i < components; ++i)
            value.scalar[i] = RoundHalfUp(value.scalar[i]);
    }

    bool changed = true;
    if (input->type == kSubstancePropertyTexture)
        input->value.texture = value.texture;
    else
    {
        changed = false;
        for (int32_t i = 0; i < components; ++i)
            changed = changed || input->value.scalar[i] != value.scalar[i];
        for (int32_t i = 0; i < components && changed; ++i)
            input->value.scalar[i] = value.scalar[i];
    }
    if (changed)
    {
        input->flags |= kSubstanceInputChanged;
        const int32_t behavior = m_SubstanceData.m_LoadingBehavior;
        if (behavior == kProceduralGenerateAtLoadAndCache || behavior == kProceduralManualAndCache)
        {
            m_SubstanceData.SetFlag(kProceduralCacheOutdated, true);
            m_SubstanceData.SetAllInputsDirty(true);
        }
    }
    if (m_SubstanceData.HasFlag(kProceduralRelinkOnSizeOrSeed) && ProceduralMaterialData::IsSizeOrSeedName(input->name))
    {
        m_SubstanceData.SetFlag(kProceduralRelinkOnSizeOrSeed, false);
        ReleaseHandle();
        Object* archive = m_SubstancePackage.instanceID != 0 ? Object::FindByInstanceID(m_SubstancePackage.instanceID) : nullptr;
        if (archive != nullptr && archive->IsDerivedFrom(g_SubstanceArchiveClassRecord))
            m_SubstanceData.SetPackageData(static_cast<SubstanceArchive*>(archive)->GetPackage());
    }
}
