#pragma once
// The core managed class table: every class and method of the engine assembly that native code
// calls or creates at a fixed point (engine exceptions, coroutine trampolines, log and scene event
// forwarding, attribute queries, managed records, stack-trace formatting), resolved once per domain
// load into one record. `GetCoreManagedClasses` builds it on first use and registers its rebuild and
// release with the scripting init and cleanup lists, so the table follows every reload. Fields
// never change while a table is current; a missing class or method is null (users test before use).
//
// Main thread, while no script runs (domain load and reload).

#include "Runtime/Mono/ScriptingAPI.h"

// The rows in their fixed order: CLASS(field, namespace, type, logged) and
// METHOD(field, namespace, type, method, logged). Logged rows report a missing entry.
#define ZANTH_CORE_MANAGED_CLASS_ROWS(CLASS, METHOD)                                                          \
    CLASS(androidJNIHelperInternal, "ZanthEngine", "_AndroidJNIHelper", false)                                 \
    CLASS(androidJNIHelper, "ZanthEngine", "AndroidJNIHelper", false)                                          \
    CLASS(animationCurve, "ZanthEngine", "AnimationCurve", true)                                               \
    CLASS(animator, "ZanthEngine", "Animator", false)                                                          \
    METHOD(application_CallLogCallback, "ZanthEngine", "Application", "CallLogCallback", true)                 \
    CLASS(assemblyIsEditorAssembly, "ZanthEngine", "AssemblyIsEditorAssembly", true)                           \
    CLASS(assetBundleCreateRequest, "ZanthEngine", "AssetBundleCreateRequest", true)                           \
    CLASS(assetBundleRequest, "ZanthEngine", "AssetBundleRequest", true)                                       \
    CLASS(asyncOperation, "ZanthEngine", "AsyncOperation", true)                                               \
    METHOD(attributeHelperEngine_CheckIsEditorScript, "ZanthEngine", "AttributeHelperEngine", "CheckIsEditorScript", true) \
    METHOD(attributeHelperEngine_GetDefaultExecutionOrderFor, "ZanthEngine", "AttributeHelperEngine", "GetDefaultExecutionOrderFor", true) \
    METHOD(attributeHelperEngine_GetParentTypeDisallowingMultipleInclusion, "ZanthEngine", "AttributeHelperEngine", "GetParentTypeDisallowingMultipleInclusion", true) \
    METHOD(attributeHelperEngine_GetRequiredComponents, "ZanthEngine", "AttributeHelperEngine", "GetRequiredComponents", true) \
    METHOD(audioSettings_InvokeOnAudioConfigurationChanged, "ZanthEngine", "AudioSettings", "InvokeOnAudioConfigurationChanged", true) \
    CLASS(bitStream, "ZanthEngine", "BitStream", true)                                                         \
    CLASS(boneWeight, "ZanthEngine", "BoneWeight", false)                                                      \
    CLASS(bounds, "ZanthEngine", "Bounds", false)                                                              \
    CLASS(cacheIndex, "ZanthEngine", "CacheIndex", false)                                                      \
    CLASS(camera, "ZanthEngine", "Camera", false)                                                              \
    METHOD(camera_FireOnPostRender, "ZanthEngine", "Camera", "FireOnPostRender", true)                         \
    METHOD(camera_FireOnPreCull, "ZanthEngine", "Camera", "FireOnPreCull", true)                               \
    METHOD(camera_FireOnPreRender, "ZanthEngine", "Camera", "FireOnPreRender", true)                           \
    CLASS(color, "ZanthEngine", "Color", false)                                                                \
    CLASS(color32, "ZanthEngine", "Color32", false)                                                            \
    CLASS(component, "ZanthEngine", "Component", true)                                                         \
    CLASS(coroutine, "ZanthEngine", "Coroutine", true)                                                         \
    METHOD(cullingGroup_SendEvents, "ZanthEngine", "CullingGroup", "SendEvents", true)                         \
    CLASS(defaultExecutionOrder, "ZanthEngine", "DefaultExecutionOrder", false)                                \
    CLASS(diagnosticSwitch, "ZanthEngine", "DiagnosticSwitch", false)                                          \
    METHOD(diagnosticSwitch_AppendDiagnosticSwitchToList, "ZanthEngine", "DiagnosticSwitch", "AppendDiagnosticSwitchToList", false) \
    CLASS(display, "ZanthEngine", "Display", false)                                                            \
    METHOD(display_FireDisplaysUpdated, "ZanthEngine", "Display", "FireDisplaysUpdated", true)                 \
    METHOD(display_RecreateDisplayList, "ZanthEngine", "Display", "RecreateDisplayList", true)                 \
    METHOD(enumInfo_CreateEnumInfoFromNativeEnum, "ZanthEngine", "EnumInfo", "CreateEnumInfoFromNativeEnum", false) \
    CLASS(genericMixerPlayable, "ZanthEngine.Experimental.Director", "GenericMixerPlayable", true)            \
    CLASS(playable, "ZanthEngine.Experimental.Director", "Playable", false)                                   \
    CLASS(scriptPlayable, "ZanthEngine.Experimental.Director", "ScriptPlayable", true)                        \
    CLASS(gradient, "ZanthEngine", "Gradient", true)                                                           \
    CLASS(gradientAlphaKey, "ZanthEngine", "GradientAlphaKey", false)                                          \
    CLASS(gradientColorKey, "ZanthEngine", "GradientColorKey", false)                                          \
    CLASS(hideInInspector, "ZanthEngine", "HideInInspector", false)                                            \
    CLASS(hostData, "ZanthEngine", "HostData", true)                                                           \
    CLASS(imageEffectOpaque, "ZanthEngine", "ImageEffectOpaque", false)                                        \
    CLASS(imageEffectTransformsToLDR, "ZanthEngine", "ImageEffectTransformsToLDR", false)                      \
    CLASS(iSerializationCallbackReceiver, "ZanthEngine", "ISerializationCallbackReceiver", true)               \
    METHOD(iSerializationCallbackReceiver_OnAfterDeserialize, "ZanthEngine", "ISerializationCallbackReceiver", "OnAfterDeserialize", false) \
    METHOD(iSerializationCallbackReceiver_OnBeforeSerialize, "ZanthEngine", "ISerializationCallbackReceiver", "OnBeforeSerialize", false) \
    CLASS(keyframe, "ZanthEngine", "Keyframe", true)                                                           \
    CLASS(layerMask, "ZanthEngine", "LayerMask", false)                                                        \
    CLASS(lightmapData, "ZanthEngine", "LightmapData", false)                                                  \
    CLASS(lod, "ZanthEngine", "LOD", false)                                                                    \
    CLASS(matrix4x4, "ZanthEngine", "Matrix4x4", false)                                                        \
    CLASS(monoBehaviour, "ZanthEngine", "MonoBehaviour", true)                                                 \
    CLASS(networkMessageInfo, "ZanthEngine", "NetworkMessageInfo", true)                                       \
    CLASS(networkPlayer, "ZanthEngine", "NetworkPlayer", true)                                                 \
    CLASS(networkViewID, "ZanthEngine", "NetworkViewID", true)                                                 \
    CLASS(object, "ZanthEngine", "Object", true)                                                               \
    CLASS(preferBinarySerialization, "ZanthEngine", "PreferBinarySerialization", true)                         \
    CLASS(proceduralPropertyDescription, "ZanthEngine", "ProceduralPropertyDescription", false)                \
    CLASS(sampler, "ZanthEngine.Profiling", "Sampler", false)                                                  \
    CLASS(quaternion, "ZanthEngine", "Quaternion", false)                                                      \
    CLASS(rect, "ZanthEngine", "Rect", false)                                                                  \
    CLASS(rectOffset, "ZanthEngine", "RectOffset", false)                                                      \
    METHOD(rectTransform_SendReapplyDrivenProperties, "ZanthEngine", "RectTransform", "SendReapplyDrivenProperties", true) \
    CLASS(commandBuffer, "ZanthEngine.Rendering", "CommandBuffer", false)                                      \
    CLASS(graphicsDeviceType, "ZanthEngine.Rendering", "GraphicsDeviceType", false)                            \
    CLASS(reflectionProbeBlendInfo, "ZanthEngine.Rendering", "ReflectionProbeBlendInfo", false)                \
    CLASS(sphericalHarmonicsL2, "ZanthEngine.Rendering", "SphericalHarmonicsL2", false)                        \
    CLASS(renderTexture, "ZanthEngine", "RenderTexture", false)                                                \
    CLASS(resolution, "ZanthEngine", "Resolution", false)                                                      \
    CLASS(resourceRequest, "ZanthEngine", "ResourceRequest", true)                                             \
    CLASS(rpc, "ZanthEngine", "RPC", true)                                                                     \
    CLASS(sceneManager, "ZanthEngine.SceneManagement", "SceneManager", true)                                   \
    METHOD(sceneManager_Internal_ActiveSceneChanged, "ZanthEngine.SceneManagement", "SceneManager", "Internal_ActiveSceneChanged", true) \
    METHOD(sceneManager_Internal_SceneLoaded, "ZanthEngine.SceneManagement", "SceneManager", "Internal_SceneLoaded", true) \
    METHOD(sceneManager_Internal_SceneUnloaded, "ZanthEngine.SceneManagement", "SceneManager", "Internal_SceneUnloaded", true) \
    CLASS(scriptableObject, "ZanthEngine", "ScriptableObject", true)                                           \
    METHOD(sendMouseEvents_DoSendMouseEvents, "ZanthEngine", "SendMouseEvents", "DoSendMouseEvents", true)     \
    METHOD(sendMouseEvents_SetMouseMoved, "ZanthEngine", "SendMouseEvents", "SetMouseMoved", true)             \
    CLASS(formerlySerializedAsAttribute, "ZanthEngine.Serialization", "FormerlySerializedAsAttribute", true)   \
    CLASS(serializeField, "ZanthEngine", "SerializeField", true)                                               \
    CLASS(serializePrivateVariables, "ZanthEngine", "SerializePrivateVariables", true)                         \
    CLASS(setupCoroutine, "ZanthEngine", "SetupCoroutine", true)                                               \
    METHOD(setupCoroutine_InvokeMember, "ZanthEngine", "SetupCoroutine", "InvokeMember", true)                 \
    METHOD(setupCoroutine_InvokeMoveNext, "ZanthEngine", "SetupCoroutine", "InvokeMoveNext", true)             \
    CLASS(sharedBetweenAnimatorsAttribute, "ZanthEngine", "SharedBetweenAnimatorsAttribute", true)             \
    METHOD(stackTraceUtility_ExtractStackTrace, "ZanthEngine", "StackTraceUtility", "ExtractStackTrace", true) \
    METHOD(stackTraceUtility_PostprocessStacktrace, "ZanthEngine", "StackTraceUtility", "PostprocessStacktrace", true) \
    METHOD(stackTraceUtility_ExtractStringFromExceptionInternal, "ZanthEngine", "StackTraceUtility", "ExtractStringFromExceptionInternal", true) \
    METHOD(stackTraceUtility_SetProjectFolder, "ZanthEngine", "StackTraceUtility", "SetProjectFolder", true)   \
    CLASS(stateMachineBehaviour, "ZanthEngine", "StateMachineBehaviour", true)                                 \
    CLASS(zanthException, "ZanthEngine", "ZanthException", true)                                               \
    CLASS(vector2, "ZanthEngine", "Vector2", false)                                                            \
    CLASS(vector3, "ZanthEngine", "Vector3", false)                                                            \
    CLASS(vector4, "ZanthEngine", "Vector4", false)                                                            \
    CLASS(waitForEndOfFrame, "ZanthEngine", "WaitForEndOfFrame", true)                                         \
    CLASS(waitForFixedUpdate, "ZanthEngine", "WaitForFixedUpdate", true)                                       \
    CLASS(waitForSeconds, "ZanthEngine", "WaitForSeconds", true)                                               \
    METHOD(dictationRecognizer_InvokeCompletedEvent, "ZanthEngine.Windows.Speech", "DictationRecognizer", "DictationRecognizer_InvokeCompletedEvent", true) \
    METHOD(dictationRecognizer_InvokeErrorEvent, "ZanthEngine.Windows.Speech", "DictationRecognizer", "DictationRecognizer_InvokeErrorEvent", true) \
    METHOD(dictationRecognizer_InvokeHypothesisGeneratedEvent, "ZanthEngine.Windows.Speech", "DictationRecognizer", "DictationRecognizer_InvokeHypothesisGeneratedEvent", true) \
    METHOD(dictationRecognizer_InvokeResultGeneratedEvent, "ZanthEngine.Windows.Speech", "DictationRecognizer", "DictationRecognizer_InvokeResultGeneratedEvent", true) \
    METHOD(phraseRecognitionSystem_InvokeErrorEvent, "ZanthEngine.Windows.Speech", "PhraseRecognitionSystem", "PhraseRecognitionSystem_InvokeErrorEvent", true) \
    METHOD(phraseRecognitionSystem_InvokeStatusChangedEvent, "ZanthEngine.Windows.Speech", "PhraseRecognitionSystem", "PhraseRecognitionSystem_InvokeStatusChangedEvent", true) \
    METHOD(phraseRecognizer_InvokePhraseRecognizedEvent, "ZanthEngine.Windows.Speech", "PhraseRecognizer", "InvokePhraseRecognizedEvent", true) \
    METHOD(phraseRecognizer_MarshalSemanticMeaning, "ZanthEngine.Windows.Speech", "PhraseRecognizer", "MarshalSemanticMeaning", true) \
    CLASS(www, "ZanthEngine", "WWW", false)

struct CoreManagedClasses
{
#define ZANTH_CORE_CLASS_FIELD(field, classNamespace, type, logged) ScriptingClassPtr field;
#define ZANTH_CORE_METHOD_FIELD(field, classNamespace, type, method, logged) ScriptingMethod field;
    ZANTH_CORE_MANAGED_CLASS_ROWS(ZANTH_CORE_CLASS_FIELD, ZANTH_CORE_METHOD_FIELD)
#undef ZANTH_CORE_CLASS_FIELD
#undef ZANTH_CORE_METHOD_FIELD
};

enum
{
    kCoreManagedClassRowCount = 107,
    kCoreManagedClassFieldCount = 71,
    kCoreManagedMethodFieldCount = 36,
};

// The current table; built (and its rebuild and release registered, once) when none exists.
const CoreManagedClasses& GetCoreManagedClasses();
// Allocates a new table (label ScriptManager), makes it current and fills it in row order.
void BuildCoreManagedClasses();
// Frees the current table; the next GetCoreManagedClasses builds a new one.
void ReleaseCoreManagedClasses();
// Whether a table is current.
bool HasCoreManagedClasses();
