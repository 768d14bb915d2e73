// Drawing for a frame or at once, blits and random-write targets as scripts see them beside the
// generated externs: the overloads and their default arguments.
using System;
using System.Collections.Generic;

namespace ZanthEngine.Rendering
{
    public enum RenderBufferLoadAction
    {
        Load = 0,
        DontCare = 2,
    }

    public enum RenderBufferStoreAction
    {
        Store = 0,
        DontCare = 1,
    }
}

namespace ZanthEngine
{
    public sealed partial class RenderBufferHelper
    {
        internal static IntPtr GetNativeRenderBufferPtr(IntPtr rb)
        {
            IntPtr value;
            INTERNAL_CALL_GetNativeRenderBufferPtr(rb, out value);
            return value;
        }
    }

    [System.Runtime.InteropServices.StructLayout(System.Runtime.InteropServices.LayoutKind.Sequential)]
    internal struct Internal_DrawMeshMatrixArguments
    {
        public int layer;
        public int submeshIndex;
        public Matrix4x4 matrix;
        public int castShadows;
        public int receiveShadows;
        public int reflectionProbeAnchorInstanceID;
        public byte useLightProbes;
    }

    [System.Runtime.InteropServices.StructLayout(System.Runtime.InteropServices.LayoutKind.Sequential)]
    internal struct Internal_DrawTextureArguments
    {
        public Rect screenRect;
        public Texture texture;
        public Rect sourceRect;
        public int leftBorder;
        public int rightBorder;
        public int topBorder;
        public int bottomBorder;
        public Color32 color;
        public Material mat;
        public int pass;
    }

    public partial class Graphics
    {
        public static void DrawTexture(Rect screenRect, Texture texture) { DrawTexture(screenRect, texture, null, -1); }
        public static void DrawTexture(Rect screenRect, Texture texture, Material mat, int pass = -1)
        {
            DrawTexture(screenRect, texture, 0, 0, 0, 0, mat, pass);
        }
        public static void DrawTexture(Rect screenRect, Texture texture, int leftBorder, int rightBorder, int topBorder,
                                       int bottomBorder, Material mat = null, int pass = -1)
        {
            Color32 gray;
            gray.r = 128; gray.g = 128; gray.b = 128; gray.a = 128;
            DrawTexture(screenRect, texture, new Rect(0, 0, 1, 1), leftBorder, rightBorder, topBorder, bottomBorder, gray, mat, pass);
        }
        public static void DrawTexture(Rect screenRect, Texture texture, Rect sourceRect, int leftBorder, int rightBorder,
                                       int topBorder, int bottomBorder, Color color, Material mat = null, int pass = -1)
        {
            Color32 tint;
            tint.r = ToByte(color.r); tint.g = ToByte(color.g); tint.b = ToByte(color.b); tint.a = ToByte(color.a);
            DrawTexture(screenRect, texture, sourceRect, leftBorder, rightBorder, topBorder, bottomBorder, tint, mat, pass);
        }

        static byte ToByte(float value)
        {
            return (byte)(value <= 0 ? 0 : value >= 1 ? 255 : (int)(value * 255 + 0.5f));
        }

        static void DrawTexture(Rect screenRect, Texture texture, Rect sourceRect, int leftBorder, int rightBorder, int topBorder,
                                int bottomBorder, Color32 color, Material mat, int pass)
        {
            Internal_DrawTextureArguments arguments = new Internal_DrawTextureArguments();
            arguments.screenRect = screenRect;
            arguments.texture = texture;
            arguments.sourceRect = sourceRect;
            arguments.leftBorder = leftBorder;
            arguments.rightBorder = rightBorder;
            arguments.topBorder = topBorder;
            arguments.bottomBorder = bottomBorder;
            arguments.color = color;
            arguments.mat = mat;
            arguments.pass = pass;
            DrawTexture(ref arguments);
        }

        public static void DrawMesh(Mesh mesh, Matrix4x4 matrix, Material material, int layer)
        {
            Internal_DrawMeshMatrixArguments arguments;
            arguments.layer = layer;
            arguments.submeshIndex = 0;
            arguments.matrix = matrix;
            arguments.castShadows = 1;
            arguments.receiveShadows = 1;
            arguments.reflectionProbeAnchorInstanceID = 0;
            arguments.useLightProbes = 1;
            Internal_DrawMeshMatrix(ref arguments, null, material, mesh, null);
        }
        public static void DrawMesh(Mesh mesh, Matrix4x4 matrix, Material material, int layer, Camera camera, int submeshIndex,
                                    MaterialPropertyBlock properties, bool castShadows, bool receiveShadows)
        {
            Internal_DrawMeshMatrixArguments arguments = new Internal_DrawMeshMatrixArguments();
            arguments.layer = layer;
            arguments.submeshIndex = submeshIndex;
            arguments.matrix = matrix;
            arguments.castShadows = castShadows ? 1 : 0;
            arguments.receiveShadows = receiveShadows ? 1 : 0;
            arguments.useLightProbes = 1;
            Internal_DrawMeshMatrix(ref arguments, properties, material, mesh, camera);
        }

        public static void DrawMeshInstanced(Mesh mesh, int submeshIndex, Material material, Matrix4x4[] matrices)
        {
            DrawMeshInstanced(mesh, submeshIndex, material, matrices, matrices == null ? 0 : matrices.Length);
        }
        public static void DrawMeshInstanced(Mesh mesh, int submeshIndex, Material material, Matrix4x4[] matrices, int count,
                                             MaterialPropertyBlock properties = null,
                                             Rendering.ShadowCastingMode castShadows = Rendering.ShadowCastingMode.On,
                                             bool receiveShadows = true, int layer = 0, Camera camera = null)
        {
            Internal_DrawMeshInstanced(mesh, submeshIndex, material, matrices, count, properties, castShadows, receiveShadows, layer,
                                       camera);
        }
        public static void DrawMeshInstanced(Mesh mesh, int submeshIndex, Material material, List<Matrix4x4> matrices,
                                             MaterialPropertyBlock properties = null,
                                             Rendering.ShadowCastingMode castShadows = Rendering.ShadowCastingMode.On,
                                             bool receiveShadows = true, int layer = 0, Camera camera = null)
        {
            Internal_DrawMeshInstancedList(mesh, submeshIndex, material, matrices, properties, castShadows, receiveShadows, layer,
                                           camera);
        }

        public static void DrawMeshNow(Mesh mesh, Vector3 position, Quaternion rotation) { DrawMeshNow(mesh, position, rotation, -1); }
        public static void DrawMeshNow(Mesh mesh, Vector3 position, Quaternion rotation, int materialIndex)
        {
            INTERNAL_CALL_Internal_DrawMeshNow1(mesh, ref position, ref rotation, materialIndex);
        }
        public static void DrawMeshNow(Mesh mesh, Matrix4x4 matrix) { DrawMeshNow(mesh, matrix, -1); }
        public static void DrawMeshNow(Mesh mesh, Matrix4x4 matrix, int materialIndex)
        {
            INTERNAL_CALL_Internal_DrawMeshNow2(mesh, ref matrix, materialIndex);
        }

        public static void DrawProcedural(MeshTopology topology, int vertexCount) { DrawProcedural(topology, vertexCount, 1); }
        public static void DrawProceduralIndirect(MeshTopology topology, ComputeBuffer bufferWithArgs)
        {
            DrawProceduralIndirect(topology, bufferWithArgs, 0);
        }

        public static void Blit(Texture source, Material mat) { Internal_BlitMaterial(source, null, mat, -1, false); }
        public static void Blit(Texture source, Material mat, int pass) { Internal_BlitMaterial(source, null, mat, pass, false); }
        public static void Blit(Texture source, RenderTexture dest, Material mat) { Internal_BlitMaterial(source, dest, mat, -1, true); }
        public static void Blit(Texture source, RenderTexture dest, Material mat, int pass)
        {
            Internal_BlitMaterial(source, dest, mat, pass, true);
        }
        public static void BlitMultiTap(Texture source, RenderTexture dest, Material mat, params Vector2[] offsets)
        {
            Internal_BlitMultiTap(source, dest, mat, offsets);
        }

        public static RenderBuffer activeColorBuffer { get { return GetActiveColorBuffer(); } }
        public static RenderBuffer activeDepthBuffer { get { return GetActiveDepthBuffer(); } }

        public static void SetRenderTarget(RenderTexture rt)
        {
            if ((object)rt == null)
            {
                Internal_SetNullRT();
                return;
            }
            RenderBuffer color = rt.colorBuffer;
            RenderBuffer depth = rt.depthBuffer;
            Internal_SetRTSimple(ref color, ref depth, 0, -1, 0);
        }
        public static void SetRenderTarget(RenderBuffer colorBuffer, RenderBuffer depthBuffer)
        {
            Internal_SetRTSimple(ref colorBuffer, ref depthBuffer, 0, -1, 0);
        }
        public static void SetRenderTarget(RenderBuffer[] colorBuffers, RenderBuffer depthBuffer)
        {
            Internal_SetMRTSimple(colorBuffers, ref depthBuffer, 0, -1, 0);
        }
        public static void SetRenderTarget(RenderBuffer[] colorBuffers, RenderBuffer depthBuffer,
                                           Rendering.RenderBufferLoadAction[] colorLoadActions,
                                           Rendering.RenderBufferStoreAction[] colorStoreActions,
                                           Rendering.RenderBufferLoadAction depthLoadAction,
                                           Rendering.RenderBufferStoreAction depthStoreAction)
        {
            Internal_SetMRTFullSetup(colorBuffers, ref depthBuffer, 0, -1, 0, colorLoadActions, colorStoreActions, depthLoadAction,
                                     depthStoreAction);
        }

        public static void SetRandomWriteTarget(int index, RenderTexture uav) { Internal_SetRandomWriteTargetRT(index, uav); }
        public static void SetRandomWriteTarget(int index, ComputeBuffer uav) { Internal_SetRandomWriteTargetBuffer(index, uav, false); }
        public static void SetRandomWriteTarget(int index, ComputeBuffer uav, bool preserveCounterValue)
        {
            Internal_SetRandomWriteTargetBuffer(index, uav, preserveCounterValue);
        }
    }
}
