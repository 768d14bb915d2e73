#pragma once
// The core class registration pass: the twelve message parameter pseudo types, then the engine
// core's classes in their fixed order, then every optional module's own classes. Run once by
// engine initialisation on the main thread, after the object module has made the registry and
// registered Object, and before the registry numbers the class tree.
//
// The records of the core classes are declared here, so that classes can name one another's
// records (as bases, as message parameter types, in range tests) from static storage.

#include "Runtime/BaseClasses/ClassRecord.h"

class TypeRegistry;

void RegisterCoreClasses();
// The core classes alone, in their fixed order, into a registry.
void RegisterCoreClassRecords(TypeRegistry& registry);

enum { kCoreClassCount = 84 };

typedef void (*ClassCallback)();

// The factory and class callbacks of a core class whose code lives in a library above this one
// (the transform hierarchy, for one), which cannot be named from the table here. That library
// installs them before the core pass runs; the pass then takes each non-null entry for the class's
// row. Main thread, start-up only.
struct CoreClassHooks
{
    ClassRecord::Factory factory;
    ClassCallback initializeClass;
    ClassCallback postInitializeClass;
    ClassCallback cleanupClass;
};
// A later install for the same record replaces the earlier one; false when the hook table is full.
bool InstallCoreClassHooks(const ClassRecord& record, const CoreClassHooks& hooks);

extern ClassRecord g_AssetBundleClassRecord;
extern ClassRecord g_AssetBundleManifestClassRecord;
extern ClassRecord g_BehaviourClassRecord;
extern ClassRecord g_BillboardAssetClassRecord;
extern ClassRecord g_BillboardRendererClassRecord;
extern ClassRecord g_BuildSettingsClassRecord;
extern ClassRecord g_CGProgramClassRecord;
extern ClassRecord g_CameraClassRecord;
extern ClassRecord g_ComponentClassRecord;
extern ClassRecord g_ComputeShaderClassRecord;
extern ClassRecord g_CubemapArrayClassRecord;
extern ClassRecord g_CubemapClassRecord;
extern ClassRecord g_DelayedCallManagerClassRecord;
extern ClassRecord g_DirectorPlayerClassRecord;
extern ClassRecord g_EditorExtensionClassRecord;
extern ClassRecord g_FlareClassRecord;
extern ClassRecord g_FlareLayerClassRecord;
extern ClassRecord g_GUIElementClassRecord;
extern ClassRecord g_GUILayerClassRecord;
extern ClassRecord g_GUITextureClassRecord;
extern ClassRecord g_GameManagerClassRecord;
extern ClassRecord g_GameObjectClassRecord;
extern ClassRecord g_GlobalGameManagerClassRecord;
extern ClassRecord g_GraphicsSettingsClassRecord;
extern ClassRecord g_HaloClassRecord;
extern ClassRecord g_HaloLayerClassRecord;
extern ClassRecord g_InputManagerClassRecord;
extern ClassRecord g_LODGroupClassRecord;
extern ClassRecord g_LensFlareClassRecord;
extern ClassRecord g_LevelGameManagerClassRecord;
extern ClassRecord g_LightClassRecord;
extern ClassRecord g_LightProbeGroupClassRecord;
extern ClassRecord g_LightProbeProxyVolumeClassRecord;
extern ClassRecord g_LightProbesClassRecord;
extern ClassRecord g_LightmapSettingsClassRecord;
extern ClassRecord g_LineRendererClassRecord;
extern ClassRecord g_MasterServerInterfaceClassRecord;
extern ClassRecord g_MaterialClassRecord;
extern ClassRecord g_MeshClassRecord;
extern ClassRecord g_MeshFilterClassRecord;
extern ClassRecord g_MeshRendererClassRecord;
extern ClassRecord g_MonoBehaviourClassRecord;
extern ClassRecord g_MonoManagerClassRecord;
extern ClassRecord g_MonoScriptClassRecord;
extern ClassRecord g_NamedObjectClassRecord;
extern ClassRecord g_NavMeshDataClassRecord;
extern ClassRecord g_NetworkManagerClassRecord;
extern ClassRecord g_NetworkViewClassRecord;
extern ClassRecord g_OcclusionAreaClassRecord;
extern ClassRecord g_OcclusionCullingDataClassRecord;
extern ClassRecord g_OcclusionPortalClassRecord;
extern ClassRecord g_PlayerSettingsClassRecord;
extern ClassRecord g_PreloadDataClassRecord;
extern ClassRecord g_ProceduralMaterialClassRecord;
extern ClassRecord g_ProceduralTextureClassRecord;
extern ClassRecord g_ProjectorClassRecord;
extern ClassRecord g_QualitySettingsClassRecord;
extern ClassRecord g_RectTransformClassRecord;
extern ClassRecord g_ReflectionProbeClassRecord;
extern ClassRecord g_RenderSettingsClassRecord;
extern ClassRecord g_RenderTextureClassRecord;
extern ClassRecord g_RendererClassRecord;
extern ClassRecord g_ResourceManagerClassRecord;
extern ClassRecord g_RuntimeInitializeOnLoadManagerClassRecord;
extern ClassRecord g_ScriptMapperClassRecord;
extern ClassRecord g_ShaderClassRecord;
extern ClassRecord g_ShaderVariantCollectionClassRecord;
extern ClassRecord g_SkinnedMeshRendererClassRecord;
extern ClassRecord g_SkyboxClassRecord;
extern ClassRecord g_SparseTextureClassRecord;
extern ClassRecord g_SpeedTreeWindAssetClassRecord;
extern ClassRecord g_SpriteClassRecord;
extern ClassRecord g_SpriteRendererClassRecord;
extern ClassRecord g_SubstanceArchiveClassRecord;
extern ClassRecord g_TagManagerClassRecord;
extern ClassRecord g_TextAssetClassRecord;
extern ClassRecord g_Texture2DArrayClassRecord;
extern ClassRecord g_Texture2DClassRecord;
extern ClassRecord g_Texture3DClassRecord;
extern ClassRecord g_TextureClassRecord;
extern ClassRecord g_TimeManagerClassRecord;
extern ClassRecord g_TrailRendererClassRecord;
extern ClassRecord g_TransformClassRecord;
extern ClassRecord g_WindZoneClassRecord;
