#include "Runtime/Allocator/MemoryLabels.h"

// Stored and printed names: the memory report and the profiler match them.
const char* const MemoryLabelNames[kMemBuiltinLabelCount] = {
    "TempLabels", "TempAlloc", "TempJobAlloc", "TempOverflow", "RegularLabels", "Default",
    "Permanent", "Log", "NewDelete", "MallocFree", "Thread", "PVS",
    "Manager", "DynamicGeometry", "VertexData", "ImmediateGeometry", "Geometry", "BatchedGeometry",
    "Particles", "Texture", "Shader", "Material", "TextureCache", "GfxDevice",
    "GfxThread", "Animation", "Audio", "AudioData", "AudioProcessing", "AudioTemp",
    "FMOD", "FMODStream", "FMODSample", "FMODExtraDSP", "Font", "Physics",
    "Physics2D", "Serialization", "Input", "IO", "IO2", "ThreadStack",
    "JobScheduler", "TextAsset", "GarbageCollector", "GLib", "GLibImage", "Mono",
    "MonoCode", "ScriptingNativeRuntime", "BaseObject", "Resource", "Renderer", "Transform",
    "File", "Network", "WebCam", "Profiler", "MemoryProfiler", "MemoryProfilerString",
    "Culling", "Skinning", "Terrain", "TerrainPhysics", "Shadow", "STL",
    "String", "StaticString", "DynamicArray", "UTF16String", "Utility", "Curl",
    "PoolAlloc", "AI", "RemoteCache", "TypeTree", "ScriptManager", "Substance",
    "Sprites", "GI", "Znet", "ClusterRenderer", "ClusterInput", "Director",
    "GPUMemory", "CloudService", "WebRequest", "VR", "SceneManager", "LazyScriptCache",
    "Speech", "ManagedAttributeManager", "Test", "EditorGui", "EditorUtility", "VersionControl",
    "UndoBuffer", "Undo", "AssetDatabase", "AssetUsage", "StreamingManager", "PreviewImage",
    "AssetImporter", "RestService", "FBXImporter", "EditorGi", "Yaml", "EditorSession",
    "CADImporter", "ZanthConnect", "WebViewCallback", "TeamSharing", "PSP2GXMBuffers", "PSP2GXMVertexData",
    "PS4ShaderUcode", "WinRTTLS", "XboxOneGpuMemory", "WiiUMP4", "CafeOSDynLoad", "InvalidAlloc",
    "SketchUp", "EditorMetric", "SpatialMapping", "GestureRecognition", "HolographicPersistence", "HolographicSharing",
    "HolographicAnchors", "AssetReference",
};
