#include "Runtime/EngineClasses/EngineCoreClasses.h"

#include "Runtime/AssetBundles/Manager/AssetBundle.h"
#include "Runtime/AssetBundles/Manager/AssetBundleManifest.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/Camera/RenderLoops/RenderPaths.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Camera/Lighting/ReflectionProbe.h"
#include "Runtime/Camera/Rendering/Skybox.h"
#include "Runtime/Camera/SceneCulling/LODGroup.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/LightProbeGroup.h"
#include "Runtime/Camera/Lighting/LightProbeProxyVolume.h"
#include "Runtime/Camera/Lighting/LightProbes.h"
#include "Runtime/Camera/Lighting/LightmapSettings.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Camera/SceneCulling/OcclusionCullingData.h"
#include "Runtime/Camera/SceneCulling/OcclusionPortal.h"
#include "Runtime/Camera/SceneCulling/Renderer.h"
#include "Runtime/Effects/EffectsClasses.h"
#include "Runtime/GI/GISkyboxHarmonics.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/TextureClasses.h"
#include "Runtime/IMGUI/Rendering/GUILayer.h"
#include "Runtime/IMGUI/Rendering/GUITexture.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Mesh/Asset/MeshAssetClasses.h"
#include "Runtime/Mesh/Renderers/MeshRenderer.h"
#include "Runtime/Mesh/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Mono/Manager/MonoManager.h"
#include "Runtime/Mono/Manager/MonoScript.h"
#include "Runtime/Mono/ScriptClasses/TextAsset.h"
#include "Runtime/Navigation/Data/NavMeshData.h"
#include "Runtime/Networking/MasterServerInterface.h"
#include "Runtime/Networking/NetworkManager.h"
#include "Runtime/Networking/NetworkView.h"
#include "Runtime/Player/Application/NativePlugins.h"
#include "Runtime/Screen/Cursor.h"
#include "Runtime/ProceduralMaterial/ProceduralMaterialClasses.h"
#include "Runtime/SceneManager/PreloadData.h"
#include "Runtime/SceneManager/Resources/ResourceManager.h"
#include "Runtime/Terrain/Wind/SpeedTreeWindAsset.h"
#include "Runtime/Terrain/Wind/WindZone.h"
#include "Runtime/SceneManager/Settings/ProjectSettings.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Sprites/Sprite.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"

#include <cstring>

namespace
{
int32_t CursorTextureInstanceID(Object& texture)
{
    return texture.GetInstanceID();
}

// Objects made at run time (negative ids) are in memory or nowhere; others may still be loaded.
Object* FindCursorTexture(int32_t instanceID)
{
    Object* texture = Object::FindByInstanceID(instanceID);
    return texture != nullptr ? texture : ReadObjectByInstanceID(instanceID);
}

uint32_t CursorTextureID(Object& texture)
{
    return static_cast<Texture&>(texture).GetTextureID();
}

// The texture's pixels in BGRA with the top row first, as X cursors take them.
bool ReadCursorPixels(Object& object, CursorImage& image)
{
    if (!object.IsDerivedFrom(g_TextureClassRecord))
        return false;
    const Texture& texture = static_cast<const Texture&>(object);
    const int width = texture.GetDataWidth();
    const int height = texture.GetDataHeight();
    if (width <= 0 || height <= 0)
        return false;
    PixelImage pixels(width, height, kTexFormatBGRA32);
    if (!pixels.HasPixels() || !texture.ExtractImage(pixels, 0, false, 0))
        return false;
    pixels.FlipVertical();
    image.width = width;
    image.height = height;
    image.bgra.resize(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        memcpy(image.bgra.data() + static_cast<size_t>(y) * width * 4, pixels.GetRowPtr(y), static_cast<size_t>(width) * 4);
    return true;
}

const CursorTextureHooks kCursorTextureHooks = {&CursorTextureInstanceID, &FindCursorTexture, &CursorTextureID,
                                                &ReadCursorPixels};
} // namespace

void InstallEngineCoreClassHooks()
{
    // The cursors read their textures through the texture classes, which sit above them.
    SetCursorTextureHooks(&kCursorTextureHooks);
    Transform::InstallClassHooks();
    RectTransform::InstallClassHooks();
    InstallProjectSettingsClassHooks();
    InstallTextureClassHooks();
    InputManager::InstallClassHooks();
    ResourceManager::InstallClassHooks();
    PreloadData::InstallClassHooks();
    MonoManager::InstallClassHooks();
    TextAsset::InstallClassHooks();
    InstallShaderAssetClassHooks();
    InstallMeshAssetClassHooks();
    MonoScript::InstallClassHooks();
    MonoBehaviour::InstallClassHooks();
    Camera::InstallClassHooks();
    // The passes a camera's render runs lie above the camera.
    InstallRenderLoops();
    Renderer::InstallClassHooks();
    LODGroup::InstallClassHooks();
    Light::InstallClassHooks();
    RenderSettings::InstallClassHooks();
    // The ambient probe of a skybox scene is projected by the GI runtime, which sits above the settings.
    InstallSkyboxAmbientProbe();
    LightmapSettings::InstallClassHooks();
    LightProbes::InstallClassHooks();
    LightProbeGroup::InstallClassHooks();
    LightProbeProxyVolume::InstallClassHooks();
    OcclusionPortal::InstallClassHooks();
    OcclusionArea::InstallClassHooks();
    OcclusionCullingData::InstallClassHooks();
    Skybox::InstallClassHooks();
    WindZone::InstallClassHooks();
    SpeedTreeWindAsset::InstallClassHooks();
    InstallEffectsClassHooks();
    GUITexture::InstallClassHooks();
    GUILayer::InstallClassHooks();
    ReflectionProbe::InstallClassHooks();
    InstallMeshRendererClassHooks();
    InstallSkinnedMeshRendererClassHooks();
    InstallSpritesClassHooks();
    AssetBundle::InstallClassHooks();
    AssetBundleManifest::InstallClassHooks();
    NetworkManager::InstallClassHooks();
    NetworkView::InstallClassHooks();
    InstallProceduralMaterialClassHooks();
    NavMeshData::InstallClassHooks();
    MasterServerInterface::InstallClassHooks();
    // The build settings' start-up entry preloads the native plug-ins of the player shell.
    InstallNativePluginPreloading();
}

void RegisterEngineCoreClasses()
{
    InstallEngineCoreClassHooks();
    RegisterCoreClasses();
}
