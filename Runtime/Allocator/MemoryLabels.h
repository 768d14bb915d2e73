#pragma once
// Memory labels: every allocation of the engine names one, so that the memory manager can route it
// to the allocator that serves its kind of memory and so that statistics can be grouped by use.
// Labels 0-127 are built in (the names below are stored and printed); 128-639 are custom labels
// bound to an allocator at run time.
//
// A label is a type of its own, not a number: a number does not become a label, and a label does
// not become a number or an element, so that `dynamic_array<float> values{kMemTempAlloc}` means
// the label and a label passed where a count or a value is expected fails to compile. Its number
// (ToIndex) is what is stored, printed and used to index the label tables.

#include <cstddef>
#include <cstdint>

enum class MemoryLabel : int32_t
{
    kMemTempLabels = 0, kMemTempAlloc, kMemTempJobAlloc, kMemTempOverflow, kMemRegularLabels,
    kMemDefault, kMemPermanent, kMemLog, kMemNewDelete, kMemMallocFree, kMemThread, kMemPVS, kMemManager,
    kMemDynamicGeometry, kMemVertexData, kMemImmediateGeometry, kMemGeometry, kMemBatchedGeometry,
    kMemParticles, kMemTexture, kMemShader, kMemMaterial, kMemTextureCache, kMemGfxDevice, kMemGfxThread,
    kMemAnimation, kMemAudio, kMemAudioData, kMemAudioProcessing, kMemAudioTemp, kMemFMOD, kMemFMODStream,
    kMemFMODSample, kMemFMODExtraDSP, kMemFont, kMemPhysics, kMemPhysics2D, kMemSerialization, kMemInput,
    kMemIO, kMemIO2, kMemThreadStack, kMemJobScheduler, kMemTextAsset, kMemGarbageCollector, kMemGLib,
    kMemGLibImage, kMemMono, kMemMonoCode, kMemScriptingNativeRuntime, kMemBaseObject, kMemResource,
    kMemRenderer, kMemTransform, kMemFile, kMemNetwork, kMemWebCam, kMemProfiler, kMemMemoryProfiler,
    kMemMemoryProfilerString, kMemCulling, kMemSkinning, kMemTerrain, kMemTerrainPhysics, kMemShadow,
    kMemSTL, kMemString, kMemStaticString, kMemDynamicArray, kMemUTF16String, kMemUtility, kMemCurl,
    kMemPoolAlloc, kMemAI, kMemRemoteCache, kMemTypeTree, kMemScriptManager, kMemSubstance, kMemSprites,
    kMemGI, kMemZnet, kMemClusterRenderer, kMemClusterInput, kMemDirector, kMemGPUMemory, kMemCloudService,
    kMemWebRequest, kMemVR, kMemSceneManager, kMemLazyScriptCache, kMemSpeech, kMemManagedAttributeManager,
    kMemTest, kMemEditorGui, kMemEditorUtility, kMemVersionControl, kMemUndoBuffer, kMemUndo,
    kMemAssetDatabase, kMemAssetUsage, kMemStreamingManager, kMemPreviewImage, kMemAssetImporter,
    kMemRestService, kMemFBXImporter, kMemEditorGi, kMemYaml, kMemEditorSession, kMemCADImporter,
    kMemZanthConnect, kMemWebViewCallback, kMemTeamSharing, kMemPSP2GXMBuffers, kMemPSP2GXMVertexData,
    kMemPS4ShaderUcode, kMemWinRTTLS, kMemXboxOneGpuMemory, kMemWiiUMP4, kMemCafeOSDynLoad, kMemInvalidAlloc,
    kMemSketchUp, kMemEditorMetric, kMemSpatialMapping, kMemGestureRecognition, kMemHolographicPersistence,
    kMemHolographicSharing, kMemHolographicAnchors, kMemAssetReference,

    kMemFirstCustomLabel,                   // 128
};

// The names stay unqualified: kMemTempAlloc, not MemoryLabel::kMemTempAlloc.
using enum MemoryLabel;

// A label's number, and the label of a number (a custom label computed from its slot, a label read
// back from where it was stored).
constexpr int32_t ToIndex(MemoryLabel label)
{
    return static_cast<int32_t>(label);
}
constexpr MemoryLabel MemoryLabelFromIndex(int32_t index)
{
    return static_cast<MemoryLabel>(index);
}

// How many labels of each kind there are: counts, not labels.
constexpr int32_t kMemBuiltinLabelCount = ToIndex(kMemFirstCustomLabel);
constexpr int32_t kMemCustomLabelCount = 512;

static_assert(kMemBuiltinLabelCount == 128, "the built-in label table has 128 rows");

// The names of labels 0-127, indexed by label.
extern const char* const MemoryLabelNames[kMemBuiltinLabelCount];

// Allocation options. Bit 0 asks for a silent null on failure instead of the out-of-memory report.
enum : uint32_t
{
    kAllocateOptionNone = 0,
    kAllocateOptionReturnNullIfOutOfMemory = 1,
};

// Every alignment is rounded up to a multiple of 16 before an allocator sees it.
constexpr inline size_t AlignmentForAllocator(size_t alignment)
{
    return ((alignment - 1) | 15) + 1;
}
