#include "Runtime/BaseClasses/CoreClassRegistration.h"

#include "Runtime/BaseClasses/BehaviourUpdateManager.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/RuntimeInitializeOnLoadManager.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Startup/GlobalCallbacks.h"

namespace
{
constexpr const char* kNoTypeRegistryMessage = "The core classes cannot be registered: the type registry does not exist.";

constexpr ClassRecord UnregisteredCoreClassRecord()
{
    return ClassRecord{nullptr, nullptr, "[UNREGISTERED]", "", -1, -1, kClassRecordUnnumbered, 0,
                       false, false, false, false, false};
}

// One core class as the registry receives it. A class that is not part of the player yet registers
// its record without a factory or callbacks; its module fills in both when it lands (the comment of
// a row names the callbacks the class brings: I initialise, P post-initialise, C clean up).
struct CoreClassRow
{
    ClassRecord* record;
    const ClassRecord* base;
    const char* className;
    const char* classNamespace;
    int32_t classID;
    int32_t size;
    bool isAbstract;
    bool secondFlag;
    ClassRecord::Factory factory;
    ClassCallback initializeClass;
    ClassCallback postInitializeClass;
    ClassCallback cleanupClass;
};
}

constinit ClassRecord g_AssetBundleClassRecord = UnregisteredCoreClassRecord();
constinit ClassRecord g_AssetBundleManifestClassRecord = UnregisteredCoreClassRecord();
constinit ClassRecord g_BehaviourClassRecord = UnregisteredCoreClassRecord();
constinit ClassRecord g_BillboardAssetClassRecord = UnregisteredCoreClassRecord();
constinit ClassRecord g_BillboardRendererClassRecord = UnregisteredCoreClassRecord();
constinit ClassRecord g_BuildSettingsClassRecord = UnregisteredCoreClassRecord();
constinit ClassRecord g_CameraClassRecord = UnregisteredCoreClassRecord();
constinit ClassRecord g_ComputeShaderClassRecord = UnregisteredCoreClassRecord();
constinit ClassRecord g_CubemapClassRecord = UnregisteredCoreClassRecord();
constinit ClassRecord g_CubemapArrayClassRecord = UnregisteredCoreClassRecord();
constinit ClassRecord g_CGProgramClassRecord = UnregisteredCoreClassRecord();
constinit ClassRecord g_DelayedCallManagerClassRecord = UnregisteredCoreClassRecord();
constinit ClassRecord g_DirectorPlayerClassRecord = UnregisteredCoreClassRecord();
constinit ClassRecord g_FlareClassRecord = UnregisteredCoreClassRecord();
constinit ClassRecord g_FlareLayerClassRecord = UnregisteredCoreClassRecord();
constinit ClassRecord g_GameManagerClassRecord = UnregisteredCoreClassRecord();
constinit ClassRecord g_GlobalGameManagerClassRecord = UnregisteredCoreClassRecord();
constinit ClassRecord g_GraphicsSettingsClassRecord = UnregisteredCoreClassRecord();
constinit ClassRecord g_GUIElementClassRecord = UnregisteredCoreClassRecord();
constinit ClassRecord g_GUILayerClassRecord = UnregisteredCoreClassRecord();
constinit ClassRecord g_GUITextureClassRecord = UnregisteredCoreClassRecord();
constinit ClassRecord g_HaloClassRecord = UnregisteredCoreClassRecord();
constinit ClassRecord g_HaloLayerClassRecord = UnregisteredCoreClassRecord();
constinit ClassRecord g_InputManagerClassRecord = UnregisteredCoreClassRecord();
constinit ClassRecord g_LensFlareClassRecord = UnregisteredCoreClassRecord();
constinit ClassRecord g_LevelGameManagerClassRecord = UnregisteredCoreClassRecord();
constinit ClassRecord g_LightClassRecord = UnregisteredCoreClassRecord();
constinit ClassRecord g_LightProbeGroupClassRecord = UnregisteredCoreClassRecord();
constinit ClassRecord g_LightProbeProxyVolumeClassRecord = UnregisteredCoreClassRecord();
constinit ClassRecord g_LightProbesClassRecord = UnregisteredCoreClassRecord();
constinit ClassRecord g_LightmapSettingsClassRecord = UnregisteredCoreClassRecord();
constinit ClassRecord g_LineRendererClassRecord = UnregisteredCoreClassRecord();
constinit ClassRecord g_LODGroupClassRecord = UnregisteredCoreClassRecord();
constinit ClassRecord g_MaterialClassRecord = UnregisteredCoreClassRecord();
constinit ClassRecord g_MeshFilterClassRecord = UnregisteredCoreClassRecord();
constinit ClassRecord g_MeshRendererClassRecord = UnregisteredCoreClassRecord();
constinit ClassRecord g_OcclusionAreaClassRecord = UnregisteredCoreClassRecord();
constinit ClassRecord g_OcclusionCullingDataClassRecord = UnregisteredCoreClassRecord();
constinit ClassRecord g_OcclusionPortalClassRecord = UnregisteredCoreClassRecord();
constinit ClassRecord g_PlayerSettingsClassRecord = UnregisteredCoreClassRecord();
constinit ClassRecord g_PreloadDataClassRecord = UnregisteredCoreClassRecord();
constinit ClassRecord g_ProceduralMaterialClassRecord = UnregisteredCoreClassRecord();
constinit ClassRecord g_ProceduralTextureClassRecord = UnregisteredCoreClassRecord();
constinit ClassRecord g_ProjectorClassRecord = UnregisteredCoreClassRecord();
constinit ClassRecord g_ReflectionProbeClassRecord = UnregisteredCoreClassRecord();
constinit ClassRecord g_RendererClassRecord = UnregisteredCoreClassRecord();
constinit ClassRecord g_RenderSettingsClassRecord = UnregisteredCoreClassRecord();
constinit ClassRecord g_RenderTextureClassRecord = UnregisteredCoreClassRecord();
constinit ClassRecord g_ResourceManagerClassRecord = UnregisteredCoreClassRecord();
constinit ClassRecord g_RuntimeInitializeOnLoadManagerClassRecord = UnregisteredCoreClassRecord();
constinit ClassRecord g_ScriptMapperClassRecord = UnregisteredCoreClassRecord();
constinit ClassRecord g_ShaderClassRecord = UnregisteredCoreClassRecord();
constinit ClassRecord g_ShaderVariantCollectionClassRecord = UnregisteredCoreClassRecord();
constinit ClassRecord g_SkinnedMeshRendererClassRecord = UnregisteredCoreClassRecord();
constinit ClassRecord g_SkyboxClassRecord = UnregisteredCoreClassRecord();
constinit ClassRecord g_SparseTextureClassRecord = UnregisteredCoreClassRecord();
constinit ClassRecord g_SpeedTreeWindAssetClassRecord = UnregisteredCoreClassRecord();
constinit ClassRecord g_SpriteRendererClassRecord = UnregisteredCoreClassRecord();
constinit ClassRecord g_SpriteClassRecord = UnregisteredCoreClassRecord();
constinit ClassRecord g_SubstanceArchiveClassRecord = UnregisteredCoreClassRecord();
constinit ClassRecord g_TagManagerClassRecord = UnregisteredCoreClassRecord();
constinit ClassRecord g_TimeManagerClassRecord = UnregisteredCoreClassRecord();
constinit ClassRecord g_TextAssetClassRecord = UnregisteredCoreClassRecord();
constinit ClassRecord g_TextureClassRecord = UnregisteredCoreClassRecord();
constinit ClassRecord g_Texture2DClassRecord = UnregisteredCoreClassRecord();
constinit ClassRecord g_Texture2DArrayClassRecord = UnregisteredCoreClassRecord();
constinit ClassRecord g_Texture3DClassRecord = UnregisteredCoreClassRecord();
constinit ClassRecord g_TrailRendererClassRecord = UnregisteredCoreClassRecord();
constinit ClassRecord g_TransformClassRecord = UnregisteredCoreClassRecord();
constinit ClassRecord g_QualitySettingsClassRecord = UnregisteredCoreClassRecord();
constinit ClassRecord g_WindZoneClassRecord = UnregisteredCoreClassRecord();
constinit ClassRecord g_RectTransformClassRecord = UnregisteredCoreClassRecord();
constinit ClassRecord g_MonoBehaviourClassRecord = UnregisteredCoreClassRecord();
constinit ClassRecord g_MonoManagerClassRecord = UnregisteredCoreClassRecord();
constinit ClassRecord g_MonoScriptClassRecord = UnregisteredCoreClassRecord();
constinit ClassRecord g_MasterServerInterfaceClassRecord = UnregisteredCoreClassRecord();
constinit ClassRecord g_NetworkManagerClassRecord = UnregisteredCoreClassRecord();
constinit ClassRecord g_NetworkViewClassRecord = UnregisteredCoreClassRecord();
constinit ClassRecord g_NavMeshDataClassRecord = UnregisteredCoreClassRecord();

namespace
{
// The fixed order decides which of two registrations of one id would win; type indices come from
// the class tree, not from here.
const CoreClassRow kCoreClassRows[] = {
    {&g_AssetBundleClassRecord, &g_NamedObjectClassRecord, "AssetBundle", "", 142, 268, false, false, nullptr, nullptr, nullptr, nullptr},
    {&g_AssetBundleManifestClassRecord, &g_NamedObjectClassRecord, "AssetBundleManifest", "", 290, 72, false, false, nullptr, nullptr, nullptr, nullptr},
    {&g_BehaviourClassRecord, &g_ComponentClassRecord, "Behaviour", "", 8, 32, true, false, nullptr, &InitializeBehaviourClass, nullptr, &CleanupBehaviourClass},
    {&g_BillboardAssetClassRecord, &g_NamedObjectClassRecord, "BillboardAsset", "", 226, 44, false, true, nullptr, nullptr, nullptr, nullptr},
    {&g_BillboardRendererClassRecord, &g_RendererClassRecord, "BillboardRenderer", "", 227, 372, false, true, nullptr, nullptr, nullptr, nullptr},
    {&g_BuildSettingsClassRecord, &g_GlobalGameManagerClassRecord, "BuildSettings", "", 141, 144, false, false, nullptr, nullptr, nullptr, nullptr},
    {&g_CameraClassRecord, &g_BehaviourClassRecord, "Camera", "", 20, 1288, false, true, nullptr, nullptr, nullptr, nullptr},  // class callbacks: IC
    {&g_ComputeShaderClassRecord, &g_NamedObjectClassRecord, "ComputeShader", "", 72, 252, false, false, nullptr, nullptr, nullptr, nullptr},
    {&g_CubemapClassRecord, &g_Texture2DClassRecord, "Cubemap", "", 89, 148, false, false, nullptr, nullptr, nullptr, nullptr},
    {&g_CubemapArrayClassRecord, &g_TextureClassRecord, "CubemapArray", "", 188, 104, false, false, nullptr, nullptr, nullptr, nullptr},
    {&g_CGProgramClassRecord, &g_TextAssetClassRecord, "CGProgram", "", 109, 44, false, false, nullptr, nullptr, nullptr, nullptr},
    {&g_DelayedCallManagerClassRecord, &g_GlobalGameManagerClassRecord, "DelayedCallManager", "", 98, 56, false, false, &ObjectFactory<DelayedCallManager>, nullptr, nullptr, nullptr},
    {&g_DirectorPlayerClassRecord, &g_BehaviourClassRecord, "DirectorPlayer", "", 320, 36, true, false, nullptr, nullptr, nullptr, nullptr},
    {&g_EditorExtensionClassRecord, &g_ObjectClassRecord, "EditorExtension", "", 18, 24, true, false, nullptr, nullptr, nullptr, nullptr},
    {&g_FlareClassRecord, &g_NamedObjectClassRecord, "Flare", "", 121, 52, false, false, nullptr, nullptr, nullptr, nullptr},
    {&g_FlareLayerClassRecord, &g_BehaviourClassRecord, "FlareLayer", "", 124, 32, false, false, nullptr, nullptr, nullptr, nullptr},
    {&g_GameObjectClassRecord, &g_EditorExtensionClassRecord, "GameObject", "", 1, 72, false, false, &GameObject::Produce, &GameObject::InitializeClass, nullptr, &GameObject::CleanupClass},
    {&g_GameManagerClassRecord, &g_ObjectClassRecord, "GameManager", "", 9, 24, true, false, nullptr, nullptr, nullptr, nullptr},
    {&g_GlobalGameManagerClassRecord, &g_GameManagerClassRecord, "GlobalGameManager", "", 6, 24, true, false, nullptr, nullptr, nullptr, nullptr},
    {&g_GraphicsSettingsClassRecord, &g_GlobalGameManagerClassRecord, "GraphicsSettings", "", 30, 140, false, false, nullptr, nullptr, nullptr, nullptr},  // class callbacks: IC
    {&g_GUIElementClassRecord, &g_BehaviourClassRecord, "GUIElement", "", 133, 32, true, false, nullptr, nullptr, nullptr, nullptr},
    {&g_GUILayerClassRecord, &g_BehaviourClassRecord, "GUILayer", "", 92, 32, false, false, nullptr, nullptr, nullptr, nullptr},  // class callbacks: IC
    {&g_GUITextureClassRecord, &g_GUIElementClassRecord, "GUITexture", "", 131, 100, false, false, nullptr, nullptr, nullptr, nullptr},  // class callbacks: IC
    {&g_HaloClassRecord, &g_BehaviourClassRecord, "Halo", "", 122, 44, false, false, nullptr, nullptr, nullptr, nullptr},  // class callbacks: IC
    {&g_HaloLayerClassRecord, &g_BehaviourClassRecord, "HaloLayer", "", 125, 32, false, false, nullptr, nullptr, nullptr, nullptr},
    {&g_InputManagerClassRecord, &g_GlobalGameManagerClassRecord, "InputManager", "", 13, 160, false, false, nullptr, nullptr, nullptr, nullptr},  // class callbacks: IC
    {&g_LensFlareClassRecord, &g_BehaviourClassRecord, "LensFlare", "", 123, 72, false, false, nullptr, nullptr, nullptr, nullptr},  // class callbacks: IC
    {&g_LevelGameManagerClassRecord, &g_GameManagerClassRecord, "LevelGameManager", "", 3, 24, true, false, nullptr, nullptr, nullptr, nullptr},
    {&g_LightClassRecord, &g_BehaviourClassRecord, "Light", "", 108, 60, false, true, nullptr, nullptr, nullptr, nullptr},  // class callbacks: IC
    {&g_LightProbeGroupClassRecord, &g_BehaviourClassRecord, "LightProbeGroup", "", 220, 44, false, false, nullptr, nullptr, nullptr, nullptr},
    {&g_LightProbeProxyVolumeClassRecord, &g_BehaviourClassRecord, "LightProbeProxyVolume", "", 259, 164, false, true, nullptr, nullptr, nullptr, nullptr},
    {&g_LightProbesClassRecord, &g_NamedObjectClassRecord, "LightProbes", "", 258, 160, false, false, nullptr, nullptr, nullptr, nullptr},  // class callbacks: IC
    {&g_LightmapSettingsClassRecord, &g_LevelGameManagerClassRecord, "LightmapSettings", "", 157, 204, false, false, nullptr, nullptr, nullptr, nullptr},
    {&g_LineRendererClassRecord, &g_RendererClassRecord, "LineRenderer", "", 120, 496, false, false, nullptr, nullptr, nullptr, nullptr},  // class callbacks: IC
    {&g_LODGroupClassRecord, &g_ComponentClassRecord, "LODGroup", "", 205, 88, false, false, nullptr, nullptr, nullptr, nullptr},  // class callbacks: IC
    {&g_MaterialClassRecord, &g_NamedObjectClassRecord, "Material", "", 21, 124, false, false, nullptr, nullptr, nullptr, nullptr},  // class callbacks: IC
    {&g_MeshClassRecord, &g_NamedObjectClassRecord, "Mesh", "", 43, 228, false, false, nullptr, nullptr, nullptr, nullptr},
    {&g_MeshFilterClassRecord, &g_ComponentClassRecord, "MeshFilter", "", 33, 32, false, false, nullptr, nullptr, nullptr, nullptr},  // class callbacks: IC
    {&g_MeshRendererClassRecord, &g_RendererClassRecord, "MeshRenderer", "", 23, 376, false, true, nullptr, nullptr, nullptr, nullptr},  // class callbacks: I
    {&g_NamedObjectClassRecord, &g_EditorExtensionClassRecord, "NamedObject", "", 130, 28, true, false, nullptr, nullptr, nullptr, nullptr},
    {&g_OcclusionAreaClassRecord, &g_ComponentClassRecord, "OcclusionArea", "", 192, 56, false, false, nullptr, nullptr, nullptr, nullptr},  // class callbacks: IC
    {&g_OcclusionCullingDataClassRecord, &g_NamedObjectClassRecord, "OcclusionCullingData", "", 363, 48, false, false, nullptr, nullptr, nullptr, nullptr},
    {&g_OcclusionPortalClassRecord, &g_ComponentClassRecord, "OcclusionPortal", "", 41, 72, false, false, nullptr, nullptr, nullptr, nullptr},
    {&g_PlayerSettingsClassRecord, &g_GlobalGameManagerClassRecord, "PlayerSettings", "", 129, 452, false, false, nullptr, nullptr, nullptr, nullptr},  // class callbacks: IPC
    {&g_PreloadDataClassRecord, &g_NamedObjectClassRecord, "PreloadData", "", 150, 56, false, false, nullptr, nullptr, nullptr, nullptr},
    {&g_ProceduralMaterialClassRecord, &g_MaterialClassRecord, "ProceduralMaterial", "", 185, 292, false, false, nullptr, nullptr, nullptr, nullptr},  // class callbacks: IPC
    {&g_ProceduralTextureClassRecord, &g_TextureClassRecord, "ProceduralTexture", "", 186, 212, false, false, nullptr, nullptr, nullptr, nullptr},
    {&g_ProjectorClassRecord, &g_BehaviourClassRecord, "Projector", "", 119, 64, false, false, nullptr, nullptr, nullptr, nullptr},  // class callbacks: IC
    {&g_ReflectionProbeClassRecord, &g_BehaviourClassRecord, "ReflectionProbe", "", 215, 176, false, true, nullptr, nullptr, nullptr, nullptr},  // class callbacks: IC
    {&g_RendererClassRecord, &g_ComponentClassRecord, "Renderer", "", 25, 332, true, false, nullptr, nullptr, nullptr, nullptr},  // class callbacks: IPC
    {&g_RenderSettingsClassRecord, &g_LevelGameManagerClassRecord, "RenderSettings", "", 104, 404, false, false, nullptr, nullptr, nullptr, nullptr},  // class callbacks: IPC
    {&g_RenderTextureClassRecord, &g_TextureClassRecord, "RenderTexture", "", 84, 156, false, false, nullptr, nullptr, nullptr, nullptr},
    {&g_ResourceManagerClassRecord, &g_GlobalGameManagerClassRecord, "ResourceManager", "", 147, 64, false, false, nullptr, nullptr, nullptr, nullptr},
    {&g_RuntimeInitializeOnLoadManagerClassRecord, &g_GlobalGameManagerClassRecord, "RuntimeInitializeOnLoadManager", "", 300, 132, false, false, &ObjectFactory<RuntimeInitializeOnLoadManager>, &RuntimeInitializeOnLoadManager::InitializeClass, nullptr, &RuntimeInitializeOnLoadManager::CleanupClass},  // class callbacks: IC
    {&g_ScriptMapperClassRecord, &g_GlobalGameManagerClassRecord, "ScriptMapper", "", 94, 80, false, false, nullptr, nullptr, nullptr, nullptr},
    {&g_ShaderClassRecord, &g_NamedObjectClassRecord, "Shader", "", 48, 80, false, false, nullptr, nullptr, nullptr, nullptr},
    {&g_ShaderVariantCollectionClassRecord, &g_NamedObjectClassRecord, "ShaderVariantCollection", "", 200, 56, false, false, nullptr, nullptr, nullptr, nullptr},
    {&g_SkinnedMeshRendererClassRecord, &g_RendererClassRecord, "SkinnedMeshRenderer", "", 137, 512, false, false, nullptr, nullptr, nullptr, nullptr},  // class callbacks: IC
    {&g_SkyboxClassRecord, &g_BehaviourClassRecord, "Skybox", "", 45, 36, false, false, nullptr, nullptr, nullptr, nullptr},
    {&g_SparseTextureClassRecord, &g_TextureClassRecord, "SparseTexture", "", 171, 100, false, false, nullptr, nullptr, nullptr, nullptr},
    {&g_SpeedTreeWindAssetClassRecord, &g_NamedObjectClassRecord, "SpeedTreeWindAsset", "", 228, 1888, false, false, nullptr, nullptr, nullptr, nullptr},  // class callbacks: IC
    {&g_SpriteRendererClassRecord, &g_RendererClassRecord, "SpriteRenderer", "", 212, 372, false, true, nullptr, nullptr, nullptr, nullptr},  // class callbacks: IC
    {&g_SpriteClassRecord, &g_NamedObjectClassRecord, "Sprite", "", 213, 156, false, false, nullptr, nullptr, nullptr, nullptr},
    {&g_SubstanceArchiveClassRecord, &g_NamedObjectClassRecord, "SubstanceArchive", "", 184, 48, false, false, nullptr, nullptr, nullptr, nullptr},
    {&g_TagManagerClassRecord, &g_GlobalGameManagerClassRecord, "TagManager", "", 78, 952, false, true, &ObjectFactory<TagManager>, nullptr, nullptr, nullptr},
    {&g_TimeManagerClassRecord, &g_GlobalGameManagerClassRecord, "TimeManager", "", 5, 204, false, false, &ObjectFactory<TimeManager>, nullptr, nullptr, nullptr},
    {&g_TextAssetClassRecord, &g_NamedObjectClassRecord, "TextAsset", "", 49, 36, false, false, nullptr, nullptr, nullptr, nullptr},
    {&g_TextureClassRecord, &g_NamedObjectClassRecord, "Texture", "", 27, 76, true, false, nullptr, nullptr, nullptr, nullptr},  // class callbacks: IC
    {&g_Texture2DClassRecord, &g_TextureClassRecord, "Texture2D", "", 28, 136, false, false, nullptr, nullptr, nullptr, nullptr},  // class callbacks: IC
    {&g_Texture2DArrayClassRecord, &g_TextureClassRecord, "Texture2DArray", "", 187, 108, false, false, nullptr, nullptr, nullptr, nullptr},
    {&g_Texture3DClassRecord, &g_TextureClassRecord, "Texture3D", "", 117, 104, false, false, nullptr, nullptr, nullptr, nullptr},
    {&g_TrailRendererClassRecord, &g_RendererClassRecord, "TrailRenderer", "", 96, 544, false, false, nullptr, nullptr, nullptr, nullptr},  // class callbacks: IC
    {&g_TransformClassRecord, &g_ComponentClassRecord, "Transform", "", 4, 112, false, false, nullptr, nullptr, nullptr, nullptr},  // class callbacks: IC
    {&g_QualitySettingsClassRecord, &g_GlobalGameManagerClassRecord, "QualitySettings", "", 47, 44, false, false, nullptr, nullptr, nullptr, nullptr},  // class callbacks: IC
    {&g_WindZoneClassRecord, &g_BehaviourClassRecord, "WindZone", "", 182, 68, false, false, nullptr, nullptr, nullptr, nullptr},
    {&g_ComponentClassRecord, &g_EditorExtensionClassRecord, "Component", "Zanth", 2, 28, false, false, &Component::Produce, nullptr, nullptr, nullptr},
    {&g_RectTransformClassRecord, &g_TransformClassRecord, "RectTransform", "UI", 224, 172, false, true, nullptr, nullptr, nullptr, nullptr},  // class callbacks: IC
    {&g_MonoBehaviourClassRecord, &g_BehaviourClassRecord, "MonoBehaviour", "", 114, 132, false, true, nullptr, nullptr, nullptr, nullptr},  // class callbacks: IC
    {&g_MonoManagerClassRecord, &g_GlobalGameManagerClassRecord, "MonoManager", "", 116, 244, false, false, nullptr, nullptr, nullptr, nullptr},
    {&g_MonoScriptClassRecord, &g_TextAssetClassRecord, "MonoScript", "", 115, 76, false, false, nullptr, nullptr, nullptr, nullptr},
    {&g_MasterServerInterfaceClassRecord, &g_GlobalGameManagerClassRecord, "MasterServerInterface", "", 155, 808, false, false, nullptr, nullptr, nullptr, nullptr},
    {&g_NetworkManagerClassRecord, &g_GlobalGameManagerClassRecord, "NetworkManager", "", 149, 912, false, false, nullptr, nullptr, nullptr, nullptr},  // class callbacks: IC
    {&g_NetworkViewClassRecord, &g_BehaviourClassRecord, "NetworkView", "", 148, 148, false, false, nullptr, nullptr, nullptr, nullptr},  // class callbacks: IC
    {&g_NavMeshDataClassRecord, &g_NamedObjectClassRecord, "NavMeshData", "", 238, 104, false, false, nullptr, nullptr, nullptr, nullptr},
};
static_assert(sizeof(kCoreClassRows) / sizeof(kCoreClassRows[0]) == kCoreClassCount, "84 core classes");
}

namespace
{
struct InstalledCoreClassHooks
{
    const ClassRecord* record;
    CoreClassHooks hooks;
};

// Every class above the object model installs one entry; the engine has dozens of them.
enum { kMaxCoreClassHooks = 128 };
constinit InstalledCoreClassHooks g_CoreClassHooks[kMaxCoreClassHooks] = {};
constinit int g_CoreClassHookCount = 0;

const CoreClassHooks* FindCoreClassHooks(const ClassRecord* record)
{
    for (int i = 0; i < g_CoreClassHookCount; ++i)
    {
        if (g_CoreClassHooks[i].record == record)
            return &g_CoreClassHooks[i].hooks;
    }
    return nullptr;
}

template<class T>
T HookOr(T own, T hooked)
{
    return own != nullptr ? own : hooked;
}
}

bool InstallCoreClassHooks(const ClassRecord& record, const CoreClassHooks& hooks)
{
    for (int i = 0; i < g_CoreClassHookCount; ++i)
    {
        if (g_CoreClassHooks[i].record == &record)
        {
            g_CoreClassHooks[i].hooks = hooks;
            return true;
        }
    }
    if (g_CoreClassHookCount == kMaxCoreClassHooks)
        return false;
    g_CoreClassHooks[g_CoreClassHookCount++] = InstalledCoreClassHooks{&record, hooks};
    return true;
}

void RegisterCoreClassRecords(TypeRegistry& registry)
{
    for (const CoreClassRow& row : kCoreClassRows)
    {
        const CoreClassHooks none = {nullptr, nullptr, nullptr, nullptr};
        const CoreClassHooks* hooked = FindCoreClassHooks(row.record);
        const CoreClassHooks& hooks = hooked != nullptr ? *hooked : none;
        RegisterClass(registry, ClassRegistration{row.base, HookOr(row.factory, hooks.factory), row.className,
                                                  row.classNamespace, row.classID, row.size, kClassRecordUnnumbered,
                                                  0, row.isAbstract, row.secondFlag, false, false, false, row.record,
                                                  HookOr(row.initializeClass, hooks.initializeClass),
                                                  HookOr(row.postInitializeClass, hooks.postInitializeClass),
                                                  HookOr(row.cleanupClass, hooks.cleanupClass)});
    }
}

void RegisterCoreClasses()
{
    TypeRegistry* registry = GetTypeRegistry();
    if (registry == nullptr)
    {
        EmitLogMessage(kNoTypeRegistryMessage, 0, "", 0, kLogModeError, 0, 0, 0);
        return;
    }
    RegisterMessageParameterTypes();
    RegisterCoreClassRecords(*registry);
    // Each optional module registers its own classes here, once per process.
    GetGlobalCallbacks().InitializeModulesOnce();
}
