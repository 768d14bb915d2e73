// Lens flares in their least form: reset values, setters that store as given with no manager
// entry to refresh, the flare reference, and the stored form.
#include "Runtime/Effects/LensFlare.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/Testing/CoreClassesForTests.h"
#include "Runtime/Effects/EffectsClasses.h"
#include "Runtime/Serialize/Persistent/ObjectMemorySerialization.h"

#include <gtest/gtest.h>

namespace
{
const bool g_EffectsClassesForLensFlareTests = AddCoreClassHookInstallerForTests(&InstallEffectsClassHooks);

template<class T>
T* NewOf(ClassRecord& record)
{
    return static_cast<T*>(Object::CreateByFactory(&record, 0, kMemBaseObject, kCreateAndRegister));
}

TEST(LensFlare, ResetKeepsTheFlareAndSettersStoreAsGiven)
{
    LensFlare* lensFlare = NewOf<LensFlare>(g_LensFlareClassRecord);
    Flare* flare = NewOf<Flare>(g_FlareClassRecord);
    ASSERT_NE(nullptr, lensFlare);
    ASSERT_NE(nullptr, flare);
    lensFlare->SetFlare(flare);
    lensFlare->SetColor(ColorRGBA(2.0f, -1.0f, 0.5f, 7.0f));
    lensFlare->SetBrightness(-3.0f);
    lensFlare->SetFadeSpeed(0.0f);
    EXPECT_EQ(ColorRGBA(2.0f, -1.0f, 0.5f, 7.0f), lensFlare->GetColor());
    EXPECT_EQ(-3.0f, lensFlare->GetBrightness());
    EXPECT_EQ(flare, lensFlare->GetFlare());
    EXPECT_EQ(-1, lensFlare->GetFlareHandle());

    lensFlare->m_Directional = true;
    lensFlare->ResetToDefaults();
    EXPECT_EQ(ColorRGBA(1.0f, 1.0f, 1.0f, 0.0f), lensFlare->GetColor());
    EXPECT_EQ(1.0f, lensFlare->GetBrightness());
    EXPECT_EQ(3.0f, lensFlare->GetFadeSpeed());
    EXPECT_EQ(6u, lensFlare->m_IgnoreLayers);
    EXPECT_FALSE(lensFlare->m_Directional);
    EXPECT_EQ(flare, lensFlare->GetFlare());

    lensFlare->SetFlare(nullptr);
    EXPECT_EQ(nullptr, lensFlare->GetFlare());
    lensFlare->SetFlare(flare);
    DestroyObjectNow(flare);
    EXPECT_EQ(nullptr, lensFlare->GetFlare()) << "a destroyed flare resolves to nothing";
    DestroyObjectNow(lensFlare);
}

TEST(LensFlare, TheStoredFormCarriesTheSettings)
{
    LensFlare* lensFlare = NewOf<LensFlare>(g_LensFlareClassRecord);
    ASSERT_NE(nullptr, lensFlare);
    lensFlare->ResetToDefaults();
    lensFlare->SetColor(ColorRGBA(0.25f, 0.5f, 0.75f, 1.0f));
    lensFlare->SetBrightness(4.0f);
    lensFlare->m_IgnoreLayers = 0x30;
    lensFlare->m_Directional = true;
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(WriteObjectToVector(*lensFlare, bytes));
    LensFlare* copy = NewOf<LensFlare>(g_LensFlareClassRecord);
    ASSERT_TRUE(ReadObjectFromVector(*copy, bytes));
    EXPECT_EQ(ColorRGBA(0.25f, 0.5f, 0.75f, 1.0f), copy->GetColor());
    EXPECT_EQ(4.0f, copy->GetBrightness());
    EXPECT_EQ(0x30u, copy->m_IgnoreLayers);
    EXPECT_TRUE(copy->m_Directional);
    DestroyObjectNow(copy);
    DestroyObjectNow(lensFlare);
}
} // namespace
