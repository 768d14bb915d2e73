#pragma once
// Test support that a benchmark program can use too: the Font class and the texture and shader
// classes in the object module the test programs start (with the class callbacks, which start the
// font engine), and dynamic fonts made from the fonts-dejavu-core files.

#include "Runtime/BaseClasses/Testing/CoreClassesForTests.h"
#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureClasses.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/TextRendering/Font.h"
#include "Runtime/TextRendering/FontImpl.h"
#include "Tools/Testing/ChildProcessTestSupport.h"

#include <string>
#include <vector>

inline void AddFontClassesForTests()
{
    AddCoreClassHookInstallerForTests(&InstallTextureClassHooks);
    AddCoreClassHookInstallerForTests(&InstallShaderAssetClassHooks);
    ObjectTestFixtures::AddTestClassRegistration(&RegisterFontClass);
    ObjectTestFixtures::UsePersistenceForTests(&CreatePersistentObjectManager, &DestroyPersistentObjectManager);
    ObjectTestFixtures::RunClassCallbacksForTests();
}

namespace FontTestSupport
{
// The faces of fonts-dejavu-core, which the build's dependencies install.
constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kDejaVuSansBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
constexpr const char* kDejaVuFamily = "DejaVu Sans";

inline std::vector<char> ReadFontFile(const char* path)
{
    const std::string text = ReadWholeFileForTest(path);
    return std::vector<char>(text.begin(), text.end());
}

// Makes font a dynamic font over the bytes of a font file, under the family name "Arial" as the
// built-in font has it, with texture as its own, after its after-load step (faces, metrics, a
// cleared 256 x 256 texture).
inline void SetUpDynamicFont(Font& font, Texture2D& texture, const char* path, int32_t size, int32_t mode = 1)
{
    font.ResetToDefaults();
    texture.ResetToDefaults();
    texture.SetName("FontTestTexture");
    FontImpl& impl = *font.GetImpl();
    impl.m_ConvertCase = kFontConvertCaseDynamic;
    const std::vector<char> bytes = ReadFontFile(path);
    impl.m_FontData.assign(bytes.begin(), bytes.end());
    impl.m_FontNames.push_back(InlineString("Arial", kMemFont));
    font.m_FontSize = size;
    font.m_Texture = texture.GetInstanceID();
    font.AfterLoad(mode);
}
} // namespace FontTestSupport
