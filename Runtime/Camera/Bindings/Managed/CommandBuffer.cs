// A script's list of rendering commands beside its generated externs: the buffer's life, the
// identifiers of render targets, and the overloads with their default arguments. The native buffer
// is released by Release or Dispose, or by the finalizer when a script forgets it.
using System;
using System.Collections.Generic;

namespace ZanthEngine.Rendering
{
    public enum ShadowSamplingMode
    {
        CompareDepths = 0,
        RawDepth = 1,
    }

    public enum BuiltinRenderTextureType
    {
        None = 0,
        CurrentActive = 1,
        CameraTarget = 2,
        Depth = 3,
        DepthNormals = 4,
    }

    // Names a render target: a built-in one (type 1 to 15), a temporary by name id, or a texture.
    public struct RenderTargetIdentifier
    {
        internal int m_Type;
        internal int m_NameID;
        internal int m_InstanceID;

        public RenderTargetIdentifier(BuiltinRenderTextureType type)
        {
            m_Type = (int)type;
            m_NameID = -1;
            m_InstanceID = 0;
        }

        public RenderTargetIdentifier(int nameID)
        {
            m_Type = 16;
            m_NameID = nameID;
            m_InstanceID = 0;
        }

        public RenderTargetIdentifier(Texture tex)
        {
            m_Type = 16;
            m_NameID = -1;
            m_InstanceID = (object)tex != null ? tex.GetInstanceID() : 0;
        }

        public static implicit operator RenderTargetIdentifier(BuiltinRenderTextureType type) { return new RenderTargetIdentifier(type); }
        public static implicit operator RenderTargetIdentifier(int nameID) { return new RenderTargetIdentifier(nameID); }
        public static implicit operator RenderTargetIdentifier(Texture tex) { return new RenderTargetIdentifier(tex); }
    }

    public sealed partial class CommandBuffer : IDisposable
    {
        internal IntPtr m_Ptr;

        public CommandBuffer()
        {
            m_Ptr = IntPtr.Zero;
            InitBuffer(this);
        }

        ~CommandBuffer() { Dispose(false); }

        public void Dispose()
        {
            Dispose(true);
            GC.SuppressFinalize(this);
        }

        void Dispose(bool disposing)
        {
            ReleaseBuffer(this);
            m_Ptr = IntPtr.Zero;
        }

        public void Release() { Dispose(); }

        public void DrawMesh(Mesh mesh, Matrix4x4 matrix, Material material)
        {
            INTERNAL_CALL_Internal_DrawMesh(this, mesh, ref matrix, material, 0, -1, null);
        }
        public void DrawMesh(Mesh mesh, Matrix4x4 matrix, Material material, int submeshIndex, int shaderPass, MaterialPropertyBlock properties)
        {
            INTERNAL_CALL_Internal_DrawMesh(this, mesh, ref matrix, material, submeshIndex, shaderPass, properties);
        }
        public void DrawRenderer(Renderer renderer, Material material) { Internal_DrawRenderer(renderer, material, 0, -1); }
        public void DrawRenderer(Renderer renderer, Material material, int submeshIndex, int shaderPass)
        {
            Internal_DrawRenderer(renderer, material, submeshIndex, shaderPass);
        }
        public void DrawProcedural(Matrix4x4 matrix, Material material, int shaderPass, MeshTopology topology, int vertexCount)
        {
            INTERNAL_CALL_Internal_DrawProcedural(this, ref matrix, material, shaderPass, topology, vertexCount, 1, null);
        }
        public void DrawMeshInstanced(Mesh mesh, int submeshIndex, Material material, int shaderPass, Matrix4x4[] matrices, int count)
        {
            Internal_DrawMeshInstanced(mesh, submeshIndex, material, shaderPass, matrices, count, null);
        }

        public void SetRenderTarget(RenderTargetIdentifier rt) { SetRenderTarget_Single(ref rt, 0, CubemapFace.Unknown, 0); }
        public void SetRenderTarget(RenderTargetIdentifier rt, int mipLevel) { SetRenderTarget_Single(ref rt, mipLevel, CubemapFace.Unknown, 0); }
        public void SetRenderTarget(RenderTargetIdentifier color, RenderTargetIdentifier depth)
        {
            SetRenderTarget_ColDepth(ref color, ref depth, 0, CubemapFace.Unknown, 0);
        }
        public void SetRenderTarget(RenderTargetIdentifier[] colors, RenderTargetIdentifier depth) { SetRenderTarget_Multiple(colors, ref depth); }

        public void Blit(Texture source, RenderTargetIdentifier dest) { Blit_Texture(source, ref dest, null, -1); }
        public void Blit(Texture source, RenderTargetIdentifier dest, Material mat) { Blit_Texture(source, ref dest, mat, -1); }
        public void Blit(Texture source, RenderTargetIdentifier dest, Material mat, int pass) { Blit_Texture(source, ref dest, mat, pass); }
        public void Blit(RenderTargetIdentifier source, RenderTargetIdentifier dest) { Blit_Identifier(ref source, ref dest, null, -1); }
        public void Blit(RenderTargetIdentifier source, RenderTargetIdentifier dest, Material mat) { Blit_Identifier(ref source, ref dest, mat, -1); }
        public void Blit(RenderTargetIdentifier source, RenderTargetIdentifier dest, Material mat, int pass)
        {
            Blit_Identifier(ref source, ref dest, mat, pass);
        }

        public void GetTemporaryRT(int nameID, int width, int height)
        {
            GetTemporaryRT(nameID, width, height, 0, FilterMode.Point, RenderTextureFormat.Default, RenderTextureReadWrite.Default, 1);
        }
        public void GetTemporaryRT(int nameID, int width, int height, int depthBuffer)
        {
            GetTemporaryRT(nameID, width, height, depthBuffer, FilterMode.Point, RenderTextureFormat.Default, RenderTextureReadWrite.Default, 1);
        }

        public void ClearRenderTarget(bool clearDepth, bool clearColor, Color backgroundColor)
        {
            INTERNAL_CALL_ClearRenderTarget(this, clearDepth, clearColor, ref backgroundColor, 1.0f);
        }
        public void ClearRenderTarget(bool clearDepth, bool clearColor, Color backgroundColor, float depth)
        {
            INTERNAL_CALL_ClearRenderTarget(this, clearDepth, clearColor, ref backgroundColor, depth);
        }

        public void SetGlobalVector(int nameID, Vector4 value) { INTERNAL_CALL_SetGlobalVector(this, nameID, ref value); }
        public void SetGlobalColor(int nameID, Color value) { INTERNAL_CALL_SetGlobalColor(this, nameID, ref value); }
        public void SetGlobalMatrix(int nameID, Matrix4x4 value) { INTERNAL_CALL_SetGlobalMatrix(this, nameID, ref value); }
        public void SetGlobalFloatArray(int nameID, List<float> values) { SetGlobalFloatArrayListImpl(nameID, values); }
        public void SetGlobalVectorArray(int nameID, List<Vector4> values) { SetGlobalVectorArrayListImpl(nameID, values); }
        public void SetGlobalMatrixArray(int nameID, List<Matrix4x4> values) { SetGlobalMatrixArrayListImpl(nameID, values); }
        public void SetGlobalTexture(int nameID, RenderTargetIdentifier value) { SetGlobalTexture_Impl(nameID, ref value); }
        public void SetShadowSamplingMode(RenderTargetIdentifier shadowmap, ShadowSamplingMode mode) { SetShadowSamplingMode_Impl(ref shadowmap, mode); }
        public void IssuePluginEvent(IntPtr callback, int eventID) { IssuePluginEventInternal(callback, eventID); }
    }
}
