// The renderers' managed side beside their generated externs: the settings enums, the value-type
// wrappers of the INTERNAL_ natives, the property block's life, the sorting-layer value type, the
// mesh components and static batching.
using System;
using System.Collections.Generic;

namespace ZanthEngine.Rendering
{
    public enum ShadowCastingMode { Off = 0, On = 1, TwoSided = 2, ShadowsOnly = 3 }
    public enum LightProbeUsage { Off = 0, BlendProbes = 1, UseProxyVolume = 2 }
    public enum ReflectionProbeUsage { Off = 0, BlendProbes = 1, BlendProbesAndSkybox = 2, Simple = 3 }

    // One probe that lights a renderer and its blend weight, as the renderer fills lists of them.
    public partial struct ReflectionProbeBlendInfo
    {
        public ReflectionProbe probe;
        public float weight;
    }
}

namespace ZanthEngine
{
    using ZanthEngine.Rendering;

    public enum MotionVectorGenerationMode { Camera = 0, Object = 1, ForceNoMotion = 2 }
    public enum SkinQuality { Auto = 0, Bone1 = 1, Bone2 = 2, Bone4 = 4 }

    public sealed partial class ReflectionProbe : Behaviour {}

    public partial class Renderer : Component
    {
        public Bounds bounds { get { Bounds value; INTERNAL_get_bounds(out value); return value; } }
        public Matrix4x4 worldToLocalMatrix { get { Matrix4x4 value; INTERNAL_get_worldToLocalMatrix(out value); return value; } }
        public Matrix4x4 localToWorldMatrix { get { Matrix4x4 value; INTERNAL_get_localToWorldMatrix(out value); return value; } }

        public Vector4 lightmapScaleOffset
        {
            get { Vector4 value; INTERNAL_get_lightmapScaleOffset(out value); return value; }
            set { INTERNAL_set_lightmapScaleOffset(ref value); }
        }

        public Vector4 realtimeLightmapScaleOffset
        {
            get { Vector4 value; INTERNAL_get_realtimeLightmapScaleOffset(out value); return value; }
            set { INTERNAL_set_realtimeLightmapScaleOffset(ref value); }
        }


        public void GetClosestReflectionProbes(List<ReflectionProbeBlendInfo> result)
        {
            GetClosestReflectionProbesInternal(result);
        }
    }

    public partial class MeshRenderer : Renderer {}

    public partial class SkinnedMeshRenderer : Renderer
    {
        public Bounds localBounds
        {
            get { Bounds value; INTERNAL_get_localBounds(out value); return value; }
            set { INTERNAL_set_localBounds(ref value); }
        }
    }

    public sealed partial class MeshFilter : Component {}

    // A set of shader property values for one renderer or one draw. The native sheet lives from the
    // constructor to the finalizer.
    public sealed partial class MaterialPropertyBlock
    {
        internal IntPtr m_Ptr;

        public MaterialPropertyBlock() { InitBlock(); }
        ~MaterialPropertyBlock() { DestroyBlock(); }

        public void SetFloat(string name, float value) { SetFloat(Shader.PropertyToID(name), value); }
        public void SetVector(int nameID, Vector4 value) { INTERNAL_CALL_SetVector(this, nameID, ref value); }
        public void SetVector(string name, Vector4 value) { SetVector(Shader.PropertyToID(name), value); }
        public void SetColor(int nameID, Color value) { INTERNAL_CALL_SetColor(this, nameID, ref value); }
        public void SetColor(string name, Color value) { SetColor(Shader.PropertyToID(name), value); }
        public void SetMatrix(int nameID, Matrix4x4 value) { INTERNAL_CALL_SetMatrix(this, nameID, ref value); }
        public void SetMatrix(string name, Matrix4x4 value) { SetMatrix(Shader.PropertyToID(name), value); }
        public void SetTexture(string name, Texture value) { SetTexture(Shader.PropertyToID(name), value); }
        public void SetBuffer(string name, ComputeBuffer value) { SetBuffer(Shader.PropertyToID(name), value); }
        public float GetFloat(string name) { return GetFloat(Shader.PropertyToID(name)); }
        public Vector4 GetVector(int nameID) { Vector4 value; INTERNAL_CALL_GetVector(this, nameID, out value); return value; }
        public Vector4 GetVector(string name) { return GetVector(Shader.PropertyToID(name)); }
        public Matrix4x4 GetMatrix(int nameID) { Matrix4x4 value; INTERNAL_CALL_GetMatrix(this, nameID, out value); return value; }
        public Matrix4x4 GetMatrix(string name) { return GetMatrix(Shader.PropertyToID(name)); }
        public Texture GetTexture(string name) { return GetTexture(Shader.PropertyToID(name)); }

        public void SetFloatArray(int nameID, float[] values) { SetFloatArrayImpl(nameID, values); }
        public void SetFloatArray(int nameID, List<float> values) { SetFloatArrayImplList(nameID, values); }
        public void SetVectorArray(int nameID, Vector4[] values) { SetVectorArrayImpl(nameID, values); }
        public void SetVectorArray(int nameID, List<Vector4> values) { SetVectorArrayImplList(nameID, values); }
        public void SetMatrixArray(int nameID, Matrix4x4[] values) { SetMatrixArrayImpl(nameID, values); }
        public void SetMatrixArray(int nameID, List<Matrix4x4> values) { SetMatrixArrayImplList(nameID, values); }
        public void GetFloatArray(int nameID, List<float> values) { GetFloatArrayImplList(nameID, values); }
        public void GetVectorArray(int nameID, List<Vector4> values) { GetVectorArrayImplList(nameID, values); }
        public void GetMatrixArray(int nameID, List<Matrix4x4> values) { GetMatrixArrayImplList(nameID, values); }
    }

    public partial struct SortingLayer
    {
        private int m_Id;

        public int id { get { return m_Id; } }
        public string name { get { return IDToName(m_Id); } }
        public int value { get { return GetLayerValueFromID(m_Id); } }

        public static SortingLayer[] layers
        {
            get
            {
                int[] ids = GetSortingLayerIDsInternal();
                SortingLayer[] result = new SortingLayer[ids.Length];
                for (int i = 0; i < ids.Length; ++i)
                    result[i].m_Id = ids[i];
                return result;
            }
        }
    }

    // One mesh instance of a combined mesh's vertices, and one submesh of its triangles, laid out as
    // the static batching natives read them.
    internal struct StaticBatchMeshInstance
    {
        public int meshInstanceID;
        public int vertexOffset;
        public int additionalVertexStreamsMeshInstanceID;
        public Matrix4x4 transform;
        public Vector4 lightmapScaleOffset;
        public Vector4 realtimeLightmapScaleOffset;
    }

    internal struct StaticBatchSubMeshInstance
    {
        public int meshInstanceID;
        public int vertexOffset;
        public int gameObjectInstanceID;
        public int subMeshIndex;
        public Matrix4x4 transform;
    }

    // Merges the meshes of static renderers into shared meshes, one submesh per renderer material.
    public sealed partial class StaticBatchingUtility
    {
        const int kMaxBatchVertices = 65535;

        public static void Combine(GameObject staticBatchRoot)
        {
            List<GameObject> objects = new List<GameObject>();
            if (staticBatchRoot != null)
                foreach (MeshFilter filter in staticBatchRoot.GetComponentsInChildren<MeshFilter>())
                    objects.Add(filter.gameObject);
            Combine(objects.ToArray(), staticBatchRoot);
        }

        // The renderers of the objects, in order, into combined meshes of at most 65535 vertices
        // each; every renderer then draws its range of submeshes of its batch's mesh, placed by the
        // root (or the world when there is none).
        public static void Combine(GameObject[] gos, GameObject staticBatchRoot)
        {
            if (gos == null)
                return;
            Matrix4x4 rootWorldToLocal = Identity();
            Transform rootTransform = null;
            if (staticBatchRoot != null)
            {
                rootTransform = staticBatchRoot.transform;
                rootWorldToLocal = rootTransform.worldToLocalMatrix;
            }
            List<MeshRenderer> batch = new List<MeshRenderer>();
            int batchVertices = 0;
            int batchNumber = 0;
            foreach (GameObject go in gos)
            {
                if (go == null)
                    continue;
                MeshFilter filter = go.GetComponent<MeshFilter>();
                MeshRenderer renderer = go.GetComponent<MeshRenderer>();
                if (filter == null || renderer == null || renderer.isPartOfStaticBatch)
                    continue;
                Mesh mesh = filter.sharedMesh;
                if (mesh == null || mesh.vertexCount == 0 || mesh.vertexCount > kMaxBatchVertices)
                    continue;
                if (batchVertices + mesh.vertexCount > kMaxBatchVertices)
                {
                    MakeBatch(batch, rootWorldToLocal, rootTransform, batchNumber++);
                    batch.Clear();
                    batchVertices = 0;
                }
                batch.Add(renderer);
                batchVertices += mesh.vertexCount;
            }
            MakeBatch(batch, rootWorldToLocal, rootTransform, batchNumber);
        }

        static void MakeBatch(List<MeshRenderer> renderers, Matrix4x4 rootWorldToLocal, Transform rootTransform, int number)
        {
            if (renderers.Count == 0)
                return;
            StaticBatchMeshInstance[] meshes = new StaticBatchMeshInstance[renderers.Count];
            List<StaticBatchSubMeshInstance> submeshes = new List<StaticBatchSubMeshInstance>();
            int[] firstSubMesh = new int[renderers.Count];
            int[] subMeshCount = new int[renderers.Count];
            int vertexOffset = 0;
            for (int i = 0; i < renderers.Count; ++i)
            {
                MeshRenderer renderer = renderers[i];
                Mesh mesh = renderer.GetComponent<MeshFilter>().sharedMesh;
                Matrix4x4 placement = Multiply(rootWorldToLocal, renderer.transform.localToWorldMatrix);
                meshes[i].meshInstanceID = mesh.GetInstanceID();
                meshes[i].vertexOffset = vertexOffset;
                meshes[i].additionalVertexStreamsMeshInstanceID =
                    renderer.additionalVertexStreams != null ? renderer.additionalVertexStreams.GetInstanceID() : 0;
                meshes[i].transform = placement;
                meshes[i].lightmapScaleOffset = renderer.lightmapScaleOffset;
                meshes[i].realtimeLightmapScaleOffset = renderer.realtimeLightmapScaleOffset;

                firstSubMesh[i] = submeshes.Count;
                int materials = Math.Min(renderer.sharedMaterials.Length, mesh.subMeshCount);
                for (int s = 0; s < materials; ++s)
                {
                    StaticBatchSubMeshInstance submesh;
                    submesh.meshInstanceID = mesh.GetInstanceID();
                    submesh.vertexOffset = vertexOffset;
                    submesh.gameObjectInstanceID = renderer.gameObject.GetInstanceID();
                    submesh.subMeshIndex = s;
                    submesh.transform = placement;
                    submeshes.Add(submesh);
                }
                subMeshCount[i] = submeshes.Count - firstSubMesh[i];
                vertexOffset += mesh.vertexCount;
            }
            Mesh combined = InternalCombineVertices(meshes, "Combined Mesh (root: " +
                                                            (rootTransform != null ? rootTransform.name : "scene") + ")" +
                                                            (number > 0 ? " " + number : ""));
            InternalCombineIndices(submeshes.ToArray(), combined);
            for (int i = 0; i < renderers.Count; ++i)
            {
                MeshRenderer renderer = renderers[i];
                renderer.GetComponent<MeshFilter>().sharedMesh = combined;
                renderer.SetStaticBatchInfo(firstSubMesh[i], subMeshCount[i]);
                renderer.staticBatchRootTransform = rootTransform;
            }
        }

        static Matrix4x4 Identity()
        {
            Matrix4x4 m = new Matrix4x4();
            m.m00 = 1; m.m11 = 1; m.m22 = 1; m.m33 = 1;
            return m;
        }

        static float At(Matrix4x4 m, int row, int column)
        {
            switch (column * 4 + row)
            {
                case 0: return m.m00; case 1: return m.m10; case 2: return m.m20; case 3: return m.m30;
                case 4: return m.m01; case 5: return m.m11; case 6: return m.m21; case 7: return m.m31;
                case 8: return m.m02; case 9: return m.m12; case 10: return m.m22; case 11: return m.m32;
                case 12: return m.m03; case 13: return m.m13; case 14: return m.m23; default: return m.m33;
            }
        }

        static Matrix4x4 Multiply(Matrix4x4 a, Matrix4x4 b)
        {
            float[] r = new float[16];
            for (int column = 0; column < 4; ++column)
                for (int row = 0; row < 4; ++row)
                {
                    float sum = 0;
                    for (int k = 0; k < 4; ++k)
                        sum += At(a, row, k) * At(b, k, column);
                    r[column * 4 + row] = sum;
                }
            Matrix4x4 m;
            m.m00 = r[0]; m.m10 = r[1]; m.m20 = r[2]; m.m30 = r[3];
            m.m01 = r[4]; m.m11 = r[5]; m.m21 = r[6]; m.m31 = r[7];
            m.m02 = r[8]; m.m12 = r[9]; m.m22 = r[10]; m.m32 = r[11];
            m.m03 = r[12]; m.m13 = r[13]; m.m23 = r[14]; m.m33 = r[15];
            return m;
        }
    }
}
