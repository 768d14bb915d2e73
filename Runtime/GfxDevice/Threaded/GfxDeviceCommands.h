#pragma once
// The one table of the threaded device commands: for each command its name, id, the client's
// path test (S serialize, T threaded, E either), what follows it on each side (publish, wait for
// the reply, release, reply, free scratch) and its argument items in stream order. The client's
// writer (GfxDeviceClient::Encode) and the worker's reader (GfxDeviceWorker::RunCommand) are both
// generated from these rows. Ids 10001 to 10180 that no row names are not handled by the reader.

#include "Runtime/GfxDevice/Threaded/GfxClientRecords.h"
#include "Runtime/GfxDevice/Threaded/GfxCommandItems.h"
#include "Runtime/GfxDevice/Threaded/GfxDisplayList.h"

class GfxDeviceClient;
class GfxCommandStream;

// What a display-list call writes its patch values from, and where the reader finds them.
struct GfxDisplayListCallSource
{
    const GfxDevice* device;
    const ShaderPropertySheet* sheet;
};

struct GfxPatchAreas
{
    const uint8_t* areas[kGfxPatchKindCount];
};

namespace GfxCommandItems
{
// The patch values of a display-list call: one group per kind that has entries, sized by the list
// named in item ListIndex of the same command.
template<size_t ListIndex>
struct PatchAreas
{
    using WriteArg = GfxDisplayListCallSource;
    using Value = GfxPatchAreas;

    template<class Writer, class Tuple>
    static void Write(Writer& writer, const Tuple& items, const GfxDisplayListCallSource& source)
    {
        const GfxDisplayList* list = std::get<ListIndex>(items);
        for (int kind = 0; kind < kGfxPatchKindCount; ++kind)
        {
            const uint32_t size = list->GetPatchAreaSize(kind);
            if (size == 0)
                continue;
            if (uint8_t* area = writer.Reserve(size))
                list->FillPatchArea(kind, area, *source.device, source.sheet);
        }
    }
    template<class Reader, class Tuple>
    static void Read(Reader& reader, const Tuple& items, GfxPatchAreas& value)
    {
        const GfxDisplayList* list = std::get<ListIndex>(items);
        for (int kind = 0; kind < kGfxPatchKindCount; ++kind)
        {
            const uint32_t size = list != nullptr ? list->GetPatchAreaSize(kind) : 0;
            value.areas[kind] = size != 0 ? reader.Take(size) : nullptr;
        }
    }
};
// The prepared parameter values of a pass's stages, named by the record in item RecordIndex: for
// each stage with a program, in stage order, a size word (the parameter table's prepared size, 0
// without a table) and a group of that size rounded up to 4, which the client's parameter writer
// fills in place (GfxDeviceClient::WriteStageValues).
template<size_t RecordIndex>
struct StageValues
{
    using WriteArg = GfxStageValuesSource;
    using Value = GfxStageValues;

    template<class Writer, class Tuple>
    static void Write(Writer& writer, const Tuple& items, const GfxStageValuesSource& source)
    {
        const GfxSetShadersRecord& record = std::get<RecordIndex>(items);
        for (int stage = 0; stage < 6; ++stage)
        {
            if (record.programs[stage] != nullptr)
                writer.WriteStageValues(record.layouts[stage], source);
        }
    }
    template<class Reader, class Tuple>
    static void Read(Reader& reader, const Tuple& items, GfxStageValues& value)
    {
        const GfxSetShadersRecord& record = std::get<RecordIndex>(items);
        for (int stage = 0; stage < 6; ++stage)
        {
            value.values[stage] = nullptr;
            value.sizes[stage] = 0;
            if (record.programs[stage] == nullptr)
                continue;
            uint32_t size = 0;
            Word<uint32_t>::Read(reader, items, size);
            const uint8_t* block = reader.Take(RoundUpTo4(size));
            value.sizes[stage] = size;
            value.values[stage] = record.layouts[stage] != nullptr ? block : nullptr;
        }
    }
};
} // namespace GfxCommandItems

#define ZANTH_GFX_COMMANDS(X)                                                                                          \
    X(InvalidateState, 10001, kTestSerialize, 0)                                                                      \
    X(SetMaxBufferedFrames, 10003, kTestSerialize, 0, Word<int32_t>)                                                  \
    X(Clear, 10004, kTestSerialize, kPublish | kRelease, Record<GfxClearRecord>)                                      \
    X(SetUserBackfaceMode, 10005, kTestSerialize, 0, Word<bool>)                                                      \
    X(SetForceCullMode, 10006, kTestSerialize, 0, Word<int32_t>)                                                      \
    X(SetInvertProjectionMatrix, 10007, kTestSerialize, 0, Word<bool>)                                                \
    X(RenderTargetBarrier, 10008, kTestSerialize, 0)                                                                  \
    X(CreateBlendState, 10009, kTestSerialize, kPublish | kRelease, Pointer<ClientBlendState>)                        \
    X(CreateDepthState, 10010, kTestSerialize, kPublish | kRelease, Pointer<ClientDepthState>)                        \
    X(CreateStencilState, 10011, kTestSerialize, kPublish | kRelease, Pointer<ClientStencilState>)                    \
    X(CreateRasterState, 10012, kTestSerialize, kPublish | kRelease, Pointer<ClientRasterState>)                      \
    X(SetBlendState, 10013, kTestSerialize, 0, Pointer<const ClientBlendState>)                                       \
    X(SetDepthState, 10014, kTestSerialize, 0, Pointer<const ClientDepthState>)                                       \
    X(SetStencilState, 10015, kTestSerialize, 0, Pointer<const ClientStencilState>, Word<int32_t>)                    \
    X(SetRasterState, 10016, kTestSerialize, 0, Pointer<const ClientRasterState>)                                     \
    X(SetSRGBWrite, 10017, kTestSerialize, 0, Word<bool>)                                                             \
    X(SetWorldMatrix, 10018, kTestSerialize, 0, Record<Matrix4x4f>)                                                   \
    X(SetViewMatrix, 10019, kTestSerialize, 0, Record<Matrix4x4f>)                                                    \
    X(SetProjectionMatrix, 10020, kTestSerialize, 0, Record<Matrix4x4f>)                                              \
    X(UpdateViewProjectionMatrix, 10021, kTestSerialize, 0)                                                           \
    X(SetBackfaceMode, 10026, kTestSerialize, 0, Word<bool>)                                                          \
    X(SetViewport, 10027, kTestSerialize, 0, Record<GfxRectInt>)                                                      \
    X(SetScissorRect, 10030, kTestSerialize, 0, Record<GfxRectInt>)                                                   \
    X(DisableScissor, 10031, kTestSerialize, 0)                                                                       \
    X(SetTextures, 10032, kTestSerialize, 0, Record<GfxSetTexturesRecord>,                                            \
      Array<GfxTextureBinding, CountField<0, &GfxSetTexturesRecord::count>>)                                          \
    X(SetTextureParams, 10033, kTestEither, kPublish | kRelease, Record<GfxTextureParamsRecord>)                      \
    X(SetShaderPropertiesCopied, 10034, kTestSerialize, 0, Word<uint32_t>, Blob<CountIs<0>>)                           \
    X(SetShaderPropertiesShared, 10035, kTestSerialize, 0, Pointer<ShaderPropertySheet>)                              \
    X(SetShaders, 10036, kTestSerialize, 0, Record<GfxSetShadersRecord>, StageValues<0>)                             \
    X(DestroySubProgram, 10037, kTestSerialize, 0, Pointer<ShaderSubProgram>)                                         \
    X(UpdateConstantBuffer, 10038, kTestSerialize, kRelease, Record<GfxConstantBufferRecord>,                         \
      Optional<Blob<CountField<0, &GfxConstantBufferRecord::size>>,                                                   \
               WhenNonZero<CountField<0, &GfxConstantBufferRecord::hasData>>>)                                        \
    X(EndAllGeometryJobs, 10040, kTestThreaded, kRelease)                                                             \
    X(EndGeometryJob, 10041, kTestThreaded, 0, Word<uint32_t>)                                                        \
    X(ScheduleGeometryJobs, 10043, kTestThreaded, kPublish | kRelease, Record<GfxScheduleGeometryJobsRecord>)         \
    X(AddSetPassCall, 10048, kTestThreaded, 0)                                                                        \
    X(ReleaseSharedVertexData, 10049, kTestThreaded, 0, Pointer<GfxSharedObject>)                                     \
    X(ReleaseSharedTextureData, 10050, kTestThreaded, 0, Pointer<GfxSharedObject>)                                    \
    X(ReleaseSharedObject, 10051, kTestThreaded, 0, Pointer<GfxSharedObject>)                                         \
    X(CreateGPUSkinningInfo, 10052, kTestThreaded, kPublish, Pointer<ClientGPUSkinningInfo>)                          \
    X(DeleteGPUSkinningInfo, 10053, kTestThreaded, kPublish, Pointer<ClientGPUSkinningInfo>)                          \
    X(UpdateSkinBonePoses, 10054, kTestThreaded, kPublish, Pointer<ClientGPUSkinningInfo>, Word<int32_t>,             \
      Data<CountTimes<CountIs<1>, 64>>)                                                                               \
    X(SkinOnGPU, 10055, kTestThreaded, kPublish | kRelease, Record<GfxSkinOnGPURecord>)                               \
    X(CreateColorSurfacePlatform, 10056, kTestSerialize, kRelease, Pointer<ClientRenderSurface>,                      \
      Record<RenderSurfaceBase>, Word<int32_t>)                                                                       \
    X(CreateDepthSurfacePlatform, 10057, kTestSerialize, kRelease, Pointer<ClientRenderSurface>,                      \
      Record<RenderSurfaceBase>, Word<int32_t>)                                                                       \
    X(AliasRenderSurfacePlatform, 10058, kTestSerialize, kRelease, Pointer<ClientRenderSurface>,                      \
      Record<RenderSurfaceBase>, Word<TextureID>)                                                                     \
    X(DestroyRenderSurfacePlatform, 10059, kTestSerialize, kRelease, Pointer<ClientRenderSurface>)                    \
    X(DiscardContents, 10060, kTestSerialize, kRelease, Pointer<ClientRenderSurface>)                                 \
    X(SetRenderTargets, 10061, kTestSerialize, kPublish | kRelease, Record<RenderTargetSetup>)                        \
    X(ResolveColorSurface, 10062, kTestSerialize, kRelease, Pointer<ClientRenderSurface>,                             \
      Pointer<ClientRenderSurface>)                                                                                   \
    X(ResolveDepthIntoTexture, 10063, kTestSerialize, kRelease, Record<GfxSurfacePairRecord>)                         \
    X(SetBackBufferColorDepthSurface, 10064, kTestSerialize, kPublish, Pointer<ClientRenderSurface>,                  \
      Pointer<ClientRenderSurface>)                                                                                   \
    X(SetSurfaceFlags, 10065, kTestSerialize, kRelease, Record<GfxSurfaceFlagsRecord>)                                \
    X(GenerateMips, 10066, kTestSerialize, kRelease, Pointer<ClientRenderSurface>)                                    \
    X(RegisterNativeTexture, 10067, kTestSerialize, kPublish, Record<GfxNativeTextureRecord>)                         \
    X(UnregisterNativeTexture, 10068, kTestSerialize, kPublish, Word<TextureID>)                                      \
    X(UploadTexture2D, 10069, kTestEither, kPublish | kRelease | kFreeScratch, Record<GfxUploadTexture2DRecord>,      \
      DataOrPointer<CountField<0, &GfxUploadTexture2DRecord::dataSize>,                                               \
                    WhenBit<CountField<0, &GfxUploadTexture2DRecord::uploadFlags>, 1>>)                               \
    X(UploadTextureSubData2D, 10070, kTestEither, kRelease | kFreeScratch, Record<GfxUploadTextureSubData2DRecord>,   \
      Data<CountField<0, &GfxUploadTextureSubData2DRecord::dataSize>>)                                                \
    X(UploadTextureCube, 10071, kTestEither, kPublish | kRelease | kFreeScratch, Record<GfxUploadTextureCubeRecord>,  \
      DataOrPointer<CountField<0, &GfxUploadTextureCubeRecord::dataSize>,                                             \
                    WhenBit<CountField<0, &GfxUploadTextureCubeRecord::uploadFlags>, 1>>)                             \
    X(UploadTexture3D, 10072, kTestEither, kPublish | kRelease | kFreeScratch, Record<GfxUploadTexture3DRecord>,      \
      DataOrPointer<CountField<0, &GfxUploadTexture3DRecord::dataSize>,                                               \
                    WhenBit<CountField<0, &GfxUploadTexture3DRecord::uploadFlags>, 1>>)                               \
    X(UploadTexture2DArray, 10073, kTestEither, kPublish | kRelease | kFreeScratch,                                   \
      Record<GfxUploadTexture2DArrayRecord>,                                                                          \
      DataOrPointer<CountProduct<CountField<0, &GfxUploadTexture2DArrayRecord::elementSize>,                          \
                                 CountField<0, &GfxUploadTexture2DArrayRecord::elementCount>>,                        \
                    WhenBit<CountField<0, &GfxUploadTexture2DArrayRecord::uploadFlags>, 1>>)                          \
    X(UploadTextureCubeArray, 10074, kTestEither, kPublish | kRelease | kFreeScratch,                                 \
      Record<GfxUploadTextureCubeArrayRecord>,                                                                        \
      DataOrPointer<CountTimes<CountProduct<CountField<0, &GfxUploadTextureCubeArrayRecord::faceDataSize>,            \
                                            CountField<0, &GfxUploadTextureCubeArrayRecord::cubeCount>>,              \
                               6>,                                                                                    \
                    WhenBit<CountField<0, &GfxUploadTextureCubeArrayRecord::uploadFlags>, 1>>)                        \
    X(DeleteTexture, 10075, kTestSerialize, kRelease, Word<TextureID>)                                                \
    X(CreateSparseTexture, 10076, kTestSerialize, kPublish | kWaitReply | kRelease | kReply,                          \
      Record<GfxSparseTextureRecord>)                                                                                 \
    X(UploadSparseTextureTile, 10077, kTestSerialize, kRelease | kFreeScratch, Record<GfxSparseTileRecord>,           \
      Optional<Data<CountField<0, &GfxSparseTileRecord::dataSize>>,                                                   \
               WhenNonZero<CountField<0, &GfxSparseTileRecord::hasData>>>)                                           \
    X(CopyTexture, 10078, kTestEither, kRelease, Record<GfxCopyTextureRecord>)                                        \
    X(CopyTextureElement, 10079, kTestEither, kRelease, Record<GfxCopyTextureElementRecord>)                          \
    X(CopyTextureRegion, 10080, kTestEither, kRelease, Record<GfxCopyTextureRegionRecord>)                            \
    X(BeginFrame, 10081, kTestSerialize, 0)                                                                           \
    X(EndFrame, 10082, kTestSerialize, 0)                                                                             \
    X(PresentFrame, 10083, kTestSerialize, kPublish | kRelease, Record<GfxPresentRecord>,                             \
      Optional<Record<GfxRectInt>, WhenNonZero<CountField<0, &GfxPresentRecord::hasRegion>>>)                         \
    X(Flush, 10085, kTestSerialize, kPublish | kRelease)                                                              \
    X(FinishRendering, 10086, kTestSerialize, kPublish | kWaitReply | kReply)                                         \
    X(InsertCPUFence, 10087, kTestThreaded, kPublish | kRelease)                                                      \
    X(ImmediateVertex, 10088, kTestSerialize, kPublish | kRelease, Record<GfxVector3Record>)                          \
    X(ImmediateNormal, 10089, kTestSerialize, kRelease, Record<GfxVector3Record>)                                     \
    X(ImmediateColor, 10090, kTestSerialize, kRelease, Record<GfxVector4Record>)                                      \
    X(ImmediateTexCoordAll, 10091, kTestSerialize, kRelease, Record<GfxVector3Record>)                                \
    X(ImmediateTexCoord, 10092, kTestSerialize, kRelease, Record<GfxTexCoordRecord>)                                  \
    X(ImmediateBegin, 10093, kTestSerialize, kPublish, Record<GfxImmediateBeginRecord>,                               \
      Optional<Word<uint32_t>, WhenNonZero<CountField<0, &GfxImmediateBeginRecord::hasChannels>>>)                    \
    X(ImmediateEnd, 10094, kTestSerialize, kPublish | kRelease)                                                       \
    X(CaptureScreenshot, 10095, kTestSerialize, kPublish | kWaitReply | kRelease | kReply, Record<GfxScreenshotRecord>) \
    X(ReadbackImage, 10096, kTestSerialize, kPublish | kWaitReply | kReply, Record<GfxReadbackRecord>)                \
    X(GrabIntoRenderTexture, 10097, kTestSerialize, kPublish | kRelease, Record<GfxGrabRecord>)                       \
    X(AfterContextChanged, 10098, kTestSerialize, kPublish | kWaitReply | kReply, Pointer<void>,                      \
      Pointer<ClientRenderSurface>, Pointer<ClientRenderSurface>)                                                     \
    X(BeginFrameStats, 10099, kTestSerialize, 0)                                                                      \
    X(EndClientFrameStats, 10100, kTestSerialize, 0)                                                                  \
    X(EndRenderFrameStats, 10101, kTestSerialize, 0)                                                                  \
    X(SaveStats, 10102, kTestSerialize, 0)                                                                            \
    X(RestoreStats, 10103, kTestSerialize, 0)                                                                         \
    X(SynchronizeStats, 10104, kTestThreaded, 0)                                                                      \
    X(SetGlobalDepthBias, 10105, kTestSerialize, kRelease, Word<float>, Word<float>)                                  \
    X(SetWireframe, 10107, kTestSerialize, 0, Word<bool>)                                                             \
    X(Quit, 10108, kTestThreaded, kPublish | kWaitReply | kReply)                                                     \
    X(CreateIndexBuffer, 10109, kTestSerialize, kPublish, Pointer<ClientGfxBuffer>)                                   \
    X(CreateVertexBuffer, 10110, kTestSerialize, kPublish, Pointer<ClientGfxBuffer>)                                  \
    X(DeleteBuffer, 10111, kTestSerialize, kPublish, Pointer<ClientGfxBuffer>)                                        \
    X(UpdateBuffer, 10112, kTestSerialize, 0, Record<GfxUpdateBufferRecord>,                                          \
      Optional<DataOrPointer<CountField<0, &GfxUpdateBufferRecord::size>,                                             \
                             WhenBit<CountField<0, &GfxUpdateBufferRecord::uploadFlags>, 1>>,                         \
               WhenNonZero<CountField<0, &GfxUpdateBufferRecord::hasData>>>)                                          \
    X(EndBufferWrite, 10113, kTestSerialize, 0, Record<GfxEndBufferWriteRecord>,                                      \
      Data<CountField<0, &GfxEndBufferWriteRecord::size>>)                                                            \
    X(DrawBuffers, 10115, kTestThreaded, kPublish | kRelease, Record<GfxDrawBuffersRecord>,                           \
      Array<GfxClientStream, CountField<0, &GfxDrawBuffersRecord::streamCount>>,                                      \
      Array<DrawBuffersRange, CountField<0, &GfxDrawBuffersRecord::rangeCount>>)                                      \
    X(DynamicGeometryWrite, 10116, kTestSerialize, kPublish, Record<GfxDynamicGeometryWriteRecord>,                  \
      Streamed<CountField<0, &GfxDynamicGeometryWriteRecord::byteCount>>)                                             \
    X(DynamicGeometryDraw, 10117, kTestSerialize, kPublish | kRelease, Record<GfxDynamicGeometryDrawRecord>)          \
    X(EndDynamicGeometryFrame, 10118, kTestThreaded, kPublish | kRelease, Word<int32_t>)                              \
    X(CallDisplayList, 10119, kTestSerialize, 0, Pointer<GfxDisplayList>, PatchAreas<0>)                              \
    X(EndDisplayList, 10120, kTestSerialize, 0)                                                                       \
    X(AllocRenderSurface, 10127, kTestSerialize, kRelease, Pointer<ClientRenderSurface>, Word<bool>)                  \
    X(CopyRenderSurfaceDesc, 10128, kTestSerialize, kRelease, Pointer<ClientRenderSurface>,                           \
      Pointer<const ClientRenderSurface>)                                                                             \
    X(DeallocRenderSurface, 10129, kTestSerialize, kRelease, Pointer<ClientRenderSurface>)                            \
    X(ReleaseThreadOwnership, 10130, kTestThreaded, kPublish | kWaitReply | kReply)                                   \
    X(AcquireThreadOwnership, 10131, kTestThreaded, kPublish | kWaitReply | kReply)                                   \
    X(IssuePluginEvent, 10141, kTestSerialize, 0, Word<int32_t>)                                                      \
    X(IssuePluginEventCallback, 10142, kTestSerialize, 0, Pointer<void(int)>, Word<int32_t>)                          \
    X(SetComputeBufferData, 10143, kTestSerialize, 0, Word<ComputeBufferID>, Word<uint32_t>, Streamed<CountIs<1>>)    \
    X(GetComputeBufferData, 10144, kTestSerialize, kPublish | kWaitReply | kRelease | kReply, Word<ComputeBufferID>,  \
      Word<uint32_t>, Pointer<void>)                                                                                  \
    X(SetComputeBufferCounterValue, 10145, kTestSerialize, 0, Word<ComputeBufferID>, Word<uint32_t>)                  \
    X(CopyComputeBufferCount, 10146, kTestSerialize, 0, Word<ComputeBufferID>, Word<ComputeBufferID>,                 \
      Word<uint32_t>)                                                                                                 \
    X(SetRandomWriteTargetTexture, 10147, kTestSerialize, 0, Word<int32_t>, Word<TextureID>)                          \
    X(SetRandomWriteTargetBuffer, 10148, kTestSerialize, 0, Word<int32_t>, Word<ComputeBufferID>)                     \
    X(ClearRandomWriteTargets, 10149, kTestSerialize, 0)                                                              \
    X(CreateComputeProgram, 10150, kTestSerialize, kPublish | kWaitReply | kReply, Pointer<ClientComputeProgram>,     \
      Word<uint32_t>, Streamed<CountIs<1>>)                                                                           \
    X(DestroyComputeProgram, 10151, kTestSerialize, 0, Pointer<ClientComputeProgram>)                                 \
    X(ResolveComputeProgramResources, 10152, kTestSerialize, kPublish | kWaitReply | kRelease | kReply,               \
      Record<GfxComputeResolveRecord>)                                                                                \
    X(CreateComputeConstantBuffers, 10153, kTestSerialize, 0, Word<uint32_t>,                                         \
      Array<ClientComputeConstantBuffer*, CountIs<0>>)                                                                \
    X(DestroyComputeConstantBuffers, 10154, kTestSerialize, 0, Word<uint32_t>,                                        \
      Array<ClientComputeConstantBuffer*, CountIs<0>>)                                                                \
    X(CreateComputeBuffer, 10155, kTestSerialize, 0, Word<ComputeBufferID>, Word<uint32_t>, Word<uint32_t>,           \
      Word<uint32_t>)                                                                                                 \
    X(DestroyComputeBuffer, 10156, kTestSerialize, 0, Word<ComputeBufferID>)                                          \
    X(UpdateComputeConstantBuffers, 10157, kTestSerialize, 0, Word<uint32_t>, Word<uint32_t>,                        \
      Array<GfxComputeConstantBufferEntry, CountIs<0>>, Word<uint32_t>, Streamed<CountIs<3>>)                         \
    X(SetComputeProgram, 10158, kTestSerialize, 0, Pointer<ClientComputeProgram>)                                     \
    X(SetComputeResources, 10159, kTestSerialize, kRelease, Word<uint32_t>, Array<GfxComputeTextureEntry, CountIs<0>>, \
      Word<uint32_t>, Array<uint32_t, CountIs<2>>, Word<uint32_t>, Array<GfxComputeInBufferEntry, CountIs<4>>,        \
      Word<uint32_t>, Array<GfxComputeOutEntry, CountIs<6>>)                                                          \
    X(DispatchComputeProgram, 10160, kTestSerialize, 0, Record<GfxComputeDispatchRecord>)                             \
    X(DispatchComputeProgramIndirect, 10161, kTestSerialize, 0, Pointer<ClientComputeProgram>, Word<ComputeBufferID>, \
      Word<uint32_t>)                                                                                                 \
    X(DrawProcedural, 10162, kTestSerialize, 0, Word<int32_t>, Word<int32_t>, Word<int32_t>)                          \
    X(DrawProceduralIndirect, 10163, kTestSerialize, 0, Word<int32_t>, Word<ComputeBufferID>, Word<uint32_t>)         \
    X(DrawProceduralIndexed, 10164, kTestSerialize, 0, Word<int32_t>, Pointer<ClientGfxBuffer>, Word<int32_t>,        \
      Word<int32_t>)                                                                                                  \
    X(DrawProceduralIndexedIndirect, 10165, kTestSerialize, 0, Word<int32_t>, Pointer<ClientGfxBuffer>,               \
      Word<ComputeBufferID>, Word<uint32_t>)                                                                          \
    X(SetComputeUniform, 10166, kTestSerialize, 0, Pointer<ClientComputeProgram>, Record<GfxComputeUniformRecord>, \
      Word<uint32_t>, Data<CountIs<2>>)                                                                               \
    X(DestroyGpuProgram, 10167, kTestThreaded, 0, Pointer<GpuProgram>)                                                \
    X(SetStereoTarget, 10168, kTestSerialize, 0, Word<bool>)                                                          \
    X(SetStereoMode, 10169, kTestSerialize, 0, Word<int32_t>)                                                         \
    X(VRDeviceEvent, 10170, kTestSerialize, 0, Record<GfxVRDeviceEventRecord>)                                        \
    X(ExecuteRenderJobs, 10171, kTestSerialize, 0, Pointer<GfxCommandStream>)                                         \
    X(EndRenderJob, 10172, kTestThreaded, kPublish | kRelease, Pointer<GfxDeviceClient>)                              \
    X(CreateGpuPrograms, 10173, kTestThreaded, kPublish)                                                              \
    X(SetTextureName, 10174, kTestSerialize, 0, Record<GfxNameRecord<TextureID>>,                                     \
      Blob<CountField<0, &GfxNameRecord<TextureID>::length>>)                                                         \
    X(SetRenderSurfaceName, 10175, kTestSerialize, 0, Record<GfxNameRecord<ClientRenderSurface*>>,                    \
      Blob<CountField<0, &GfxNameRecord<ClientRenderSurface*>::length>>)                                              \
    X(SetBufferName, 10176, kTestSerialize, 0, Record<GfxNameRecord<ClientGfxBuffer*>>,                               \
      Blob<CountField<0, &GfxNameRecord<ClientGfxBuffer*>::length>>)                                                  \
    X(SetGpuProgramName, 10177, kTestSerialize, 0, Record<GfxNameRecord<GpuProgram*>>,                                \
      Blob<CountField<0, &GfxNameRecord<GpuProgram*>::length>>)                                                       \
    X(SetActiveDisplay, 10178, kTestSerialize, kPublish, Word<int32_t>)                                               \
    X(AsyncUploadTimeSlice, 10179, kTestSerialize, kPublish, Word<int32_t>, Word<int32_t>, Word<int32_t>)             \
    X(AsyncUploadWait, 10180, kTestSerialize, kPublish, Word<TextureID>, Pointer<const void>, Word<uint32_t>,         \
      Word<int32_t>)

// The ids, under the names the logs and tests use (kGfxCmd_SetViewport is 10027).
enum GfxCommandId : uint32_t
{
#define ZANTH_GFX_COMMAND_ID(name, id, ...) kGfxCmd_##name = id,
    ZANTH_GFX_COMMANDS(ZANTH_GFX_COMMAND_ID)
#undef ZANTH_GFX_COMMAND_ID
};

// One descriptor type per command: GfxCmd::SetViewport::kId, ::Values, ::WriteItems, ::ReadItems.
namespace GfxCmd
{
using namespace GfxCommandItems;
#define ZANTH_GFX_COMMAND_TYPE(name, id, test, flags, ...)                                                             \
    struct name : GfxCommand<id, test, flags __VA_OPT__(, ) __VA_ARGS__>                                               \
    {                                                                                                                  \
        static constexpr const char* kName = #name;                                                                    \
    };
ZANTH_GFX_COMMANDS(ZANTH_GFX_COMMAND_TYPE)
#undef ZANTH_GFX_COMMAND_TYPE
} // namespace GfxCmd
