// The Mesh class's managed side beside its generated externs: the channel arrays and lists, the
// triangle and index accessors with their submesh checks, and the value types meshes exchange.
// Lists are filled in place: the natives read and write a list's backing array, count and version.
using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;

namespace ZanthEngine
{
    public enum MeshTopology
    {
        Triangles = 0,
        Quads = 2,
        Lines = 3,
        LineStrip = 4,
        Points = 5,
    }

    // 32 bytes, as the mesh stores a vertex's skin: four weights, then four bone indices.
    [StructLayout(LayoutKind.Sequential)]
    public partial struct BoneWeight
    {
        private float m_Weight0;
        private float m_Weight1;
        private float m_Weight2;
        private float m_Weight3;
        private int m_BoneIndex0;
        private int m_BoneIndex1;
        private int m_BoneIndex2;
        private int m_BoneIndex3;

        public float weight0 { get { return m_Weight0; } set { m_Weight0 = value; } }
        public float weight1 { get { return m_Weight1; } set { m_Weight1 = value; } }
        public float weight2 { get { return m_Weight2; } set { m_Weight2 = value; } }
        public float weight3 { get { return m_Weight3; } set { m_Weight3 = value; } }
        public int boneIndex0 { get { return m_BoneIndex0; } set { m_BoneIndex0 = value; } }
        public int boneIndex1 { get { return m_BoneIndex1; } set { m_BoneIndex1 = value; } }
        public int boneIndex2 { get { return m_BoneIndex2; } set { m_BoneIndex2 = value; } }
        public int boneIndex3 { get { return m_BoneIndex3; } set { m_BoneIndex3 = value; } }
    }

    // 72 bytes: the mesh by instance id (0 for none), the submesh and the placement.
    [StructLayout(LayoutKind.Sequential)]
    public partial struct CombineInstance
    {
        private int m_MeshInstanceID;
        private int m_SubMeshIndex;
        private Matrix4x4 m_Transform;

        public Mesh mesh
        {
            get { return InternalGetMesh(m_MeshInstanceID); }
            set { m_MeshInstanceID = (object)value != null ? value.GetInstanceID() : 0; }
        }
        public int subMeshIndex { get { return m_SubMeshIndex; } set { m_SubMeshIndex = value; } }
        public Matrix4x4 transform { get { return m_Transform; } set { m_Transform = value; } }
    }

    public sealed partial class Mesh : Object
    {
        // The channel numbers the natives take.
        internal enum InternalShaderChannel
        {
            Vertex = 0,
            Normal = 1,
            Color = 2,
            TexCoord0 = 3,
            TexCoord1 = 4,
            TexCoord2 = 5,
            TexCoord3 = 6,
            Tangent = 7,
        }

        // The format argument of the colour channel.
        internal enum InternalVertexChannelType
        {
            Float = 0,
            Color = 2,
        }

        public Mesh()
        {
            Internal_Create(this);
        }

        public void Clear()
        {
            Clear(true);
        }

        T[] GetAllocArrayFromChannel<T>(InternalShaderChannel channel, InternalVertexChannelType format, int dim)
        {
            if (get_canAccess())
            {
                if (HasChannel((int)channel))
                    return (T[])GetAllocArrayFromChannelImpl((int)channel, (int)format, dim);
            }
            else
            {
                PrintErrorCantAccessMesh((int)channel);
            }
            return new T[0];
        }

        T[] GetAllocArrayFromChannel<T>(InternalShaderChannel channel)
        {
            return GetAllocArrayFromChannel<T>(channel, InternalVertexChannelType.Float, DefaultDimensionForChannel(channel));
        }

        void SetSizedArrayForChannel(InternalShaderChannel channel, InternalVertexChannelType format, int dim, Array values,
                                     int valuesCount)
        {
            if (get_canAccess())
                SetArrayForChannelImpl((int)channel, (int)format, dim, values, valuesCount);
            else
                PrintErrorCantAccessMesh((int)channel);
        }

        void SetArrayForChannel<T>(InternalShaderChannel channel, T[] values)
        {
            SetSizedArrayForChannel(channel, InternalVertexChannelType.Float, DefaultDimensionForChannel(channel), values,
                                    values != null ? values.Length : 0);
        }

        void SetListForChannel<T>(InternalShaderChannel channel, InternalVertexChannelType format, int dim, List<T> values)
        {
            SetSizedArrayForChannel(channel, format, dim, ExtractArrayFromList(values), values != null ? values.Count : 0);
        }

        void GetListForChannel<T>(List<T> buffer, int capacity, InternalShaderChannel channel,
                                  InternalVertexChannelType format, int dim)
        {
            if (buffer == null)
                throw new ArgumentNullException("The result buffer must not be null.");
            buffer.Clear();
            if (!get_canAccess())
            {
                PrintErrorCantAccessMesh((int)channel);
                return;
            }
            if (!HasChannel((int)channel))
                return;
            if (buffer.Capacity < capacity)
                buffer.Capacity = capacity;
            ResizeList(buffer, capacity);
            GetArrayFromChannelImpl((int)channel, (int)format, dim, ExtractArrayFromList(buffer));
        }

        static int DefaultDimensionForChannel(InternalShaderChannel channel)
        {
            if (channel == InternalShaderChannel.Vertex || channel == InternalShaderChannel.Normal)
                return 3;
            if (channel >= InternalShaderChannel.TexCoord0 && channel <= InternalShaderChannel.TexCoord3)
                return 2;
            return 4;
        }

        public Vector3[] vertices
        {
            get { return GetAllocArrayFromChannel<Vector3>(InternalShaderChannel.Vertex); }
            set { SetArrayForChannel(InternalShaderChannel.Vertex, value); }
        }

        public Vector3[] normals
        {
            get { return GetAllocArrayFromChannel<Vector3>(InternalShaderChannel.Normal); }
            set { SetArrayForChannel(InternalShaderChannel.Normal, value); }
        }

        public Vector4[] tangents
        {
            get { return GetAllocArrayFromChannel<Vector4>(InternalShaderChannel.Tangent); }
            set { SetArrayForChannel(InternalShaderChannel.Tangent, value); }
        }

        public Vector2[] uv
        {
            get { return GetAllocArrayFromChannel<Vector2>(InternalShaderChannel.TexCoord0); }
            set { SetArrayForChannel(InternalShaderChannel.TexCoord0, value); }
        }

        public Vector2[] uv2
        {
            get { return GetAllocArrayFromChannel<Vector2>(InternalShaderChannel.TexCoord1); }
            set { SetArrayForChannel(InternalShaderChannel.TexCoord1, value); }
        }

        public Vector2[] uv3
        {
            get { return GetAllocArrayFromChannel<Vector2>(InternalShaderChannel.TexCoord2); }
            set { SetArrayForChannel(InternalShaderChannel.TexCoord2, value); }
        }

        public Vector2[] uv4
        {
            get { return GetAllocArrayFromChannel<Vector2>(InternalShaderChannel.TexCoord3); }
            set { SetArrayForChannel(InternalShaderChannel.TexCoord3, value); }
        }

        public Color[] colors
        {
            get { return GetAllocArrayFromChannel<Color>(InternalShaderChannel.Color, InternalVertexChannelType.Float, 4); }
            set
            {
                SetSizedArrayForChannel(InternalShaderChannel.Color, InternalVertexChannelType.Float, 4, value,
                                        value != null ? value.Length : 0);
            }
        }

        public Color32[] colors32
        {
            get { return GetAllocArrayFromChannel<Color32>(InternalShaderChannel.Color, InternalVertexChannelType.Color, 1); }
            set
            {
                SetSizedArrayForChannel(InternalShaderChannel.Color, InternalVertexChannelType.Color, 1, value,
                                        value != null ? value.Length : 0);
            }
        }

        public void GetVertices(List<Vector3> vertices)
        {
            GetListForChannel(vertices, vertexCount, InternalShaderChannel.Vertex, InternalVertexChannelType.Float, 3);
        }

        public void SetVertices(List<Vector3> inVertices)
        {
            SetListForChannel(InternalShaderChannel.Vertex, InternalVertexChannelType.Float, 3, inVertices);
        }

        public void GetNormals(List<Vector3> normals)
        {
            GetListForChannel(normals, vertexCount, InternalShaderChannel.Normal, InternalVertexChannelType.Float, 3);
        }

        public void SetNormals(List<Vector3> inNormals)
        {
            SetListForChannel(InternalShaderChannel.Normal, InternalVertexChannelType.Float, 3, inNormals);
        }

        public void GetTangents(List<Vector4> tangents)
        {
            GetListForChannel(tangents, vertexCount, InternalShaderChannel.Tangent, InternalVertexChannelType.Float, 4);
        }

        public void SetTangents(List<Vector4> inTangents)
        {
            SetListForChannel(InternalShaderChannel.Tangent, InternalVertexChannelType.Float, 4, inTangents);
        }

        public void GetColors(List<Color> colors)
        {
            GetListForChannel(colors, vertexCount, InternalShaderChannel.Color, InternalVertexChannelType.Float, 4);
        }

        public void SetColors(List<Color> inColors)
        {
            SetListForChannel(InternalShaderChannel.Color, InternalVertexChannelType.Float, 4, inColors);
        }

        public void GetColors(List<Color32> colors)
        {
            GetListForChannel(colors, vertexCount, InternalShaderChannel.Color, InternalVertexChannelType.Color, 1);
        }

        public void SetColors(List<Color32> inColors)
        {
            SetListForChannel(InternalShaderChannel.Color, InternalVertexChannelType.Color, 1, inColors);
        }

        static InternalShaderChannel UVChannel(int channel)
        {
            if (channel < 0 || channel > 3)
                throw new ArgumentException("The uv index is invalid (must be in [0..3]).");
            return InternalShaderChannel.TexCoord0 + channel;
        }

        public void SetUVs(int channel, List<Vector2> uvs)
        {
            SetListForChannel(UVChannel(channel), InternalVertexChannelType.Float, 2, uvs);
        }

        public void SetUVs(int channel, List<Vector3> uvs)
        {
            SetListForChannel(UVChannel(channel), InternalVertexChannelType.Float, 3, uvs);
        }

        public void SetUVs(int channel, List<Vector4> uvs)
        {
            SetListForChannel(UVChannel(channel), InternalVertexChannelType.Float, 4, uvs);
        }

        public void GetUVs(int channel, List<Vector2> uvs)
        {
            GetListForChannel(uvs, vertexCount, UVChannel(channel), InternalVertexChannelType.Float, 2);
        }

        public void GetUVs(int channel, List<Vector3> uvs)
        {
            GetListForChannel(uvs, vertexCount, UVChannel(channel), InternalVertexChannelType.Float, 3);
        }

        public void GetUVs(int channel, List<Vector4> uvs)
        {
            GetListForChannel(uvs, vertexCount, UVChannel(channel), InternalVertexChannelType.Float, 4);
        }

        public Bounds bounds
        {
            get
            {
                Bounds value;
                INTERNAL_get_bounds(out value);
                return value;
            }
            set { INTERNAL_set_bounds(ref value); }
        }

        bool CheckCanAccessSubmesh(int submesh, bool errorAboutTriangles)
        {
            if (!get_canAccess())
            {
                PrintErrorCantAccessMeshForIndices();
                return false;
            }
            if (submesh < 0 || submesh >= subMeshCount)
            {
                if (errorAboutTriangles)
                    PrintErrorBadSubmeshIndexTriangles();
                else
                    PrintErrorBadSubmeshIndexIndices();
                return false;
            }
            return true;
        }

        public int[] triangles
        {
            get
            {
                if (get_canAccess())
                    return GetTrianglesImpl(-1);
                PrintErrorCantAccessMeshForIndices();
                return new int[0];
            }
            set
            {
                if (get_canAccess())
                    SetTrianglesImpl(-1, value, value != null ? value.Length : 0, true);
                else
                    PrintErrorCantAccessMeshForIndices();
            }
        }

        public int[] GetTriangles(int submesh)
        {
            return CheckCanAccessSubmesh(submesh, true) ? GetTrianglesImpl(submesh) : new int[0];
        }

        public void GetTriangles(List<int> triangles, int submesh)
        {
            if (triangles == null)
                throw new ArgumentNullException("The result triangles list cannot be null.");
            if (CheckCanAccessSubmesh(submesh, true))
                GetTrianglesNonAllocImpl(triangles, submesh);
            else
                triangles.Clear();
        }

        public int[] GetIndices(int submesh)
        {
            return CheckCanAccessSubmesh(submesh, false) ? GetIndicesImpl(submesh) : new int[0];
        }

        public void GetIndices(List<int> indices, int submesh)
        {
            if (indices == null)
                throw new ArgumentNullException("The result indices list cannot be null.");
            if (CheckCanAccessSubmesh(submesh, false))
                GetIndicesNonAllocImpl(indices, submesh);
            else
                indices.Clear();
        }

        public void SetTriangles(int[] triangles, int submesh)
        {
            SetTriangles(triangles, submesh, true);
        }

        public void SetTriangles(int[] triangles, int submesh, bool calculateBounds)
        {
            if (get_canAccess())
                SetTrianglesImpl(submesh, triangles, triangles != null ? triangles.Length : 0, calculateBounds);
            else
                PrintErrorCantAccessMeshForIndices();
        }

        public void SetTriangles(List<int> triangles, int submesh)
        {
            SetTriangles(triangles, submesh, true);
        }

        public void SetTriangles(List<int> triangles, int submesh, bool calculateBounds)
        {
            if (get_canAccess())
                SetTrianglesImpl(submesh, ExtractArrayFromList(triangles), triangles != null ? triangles.Count : 0,
                                 calculateBounds);
            else
                PrintErrorCantAccessMeshForIndices();
        }

        public void SetIndices(int[] indices, MeshTopology topology, int submesh)
        {
            SetIndices(indices, topology, submesh, true);
        }

        public void SetIndices(int[] indices, MeshTopology topology, int submesh, bool calculateBounds)
        {
            if (get_canAccess())
                SetIndicesImpl(submesh, topology, indices, indices != null ? indices.Length : 0, calculateBounds);
            else
                PrintErrorCantAccessMeshForIndices();
        }

        public void GetBoneWeights(List<BoneWeight> boneWeights)
        {
            if (boneWeights == null)
                throw new ArgumentNullException("The result boneWeights list cannot be null.");
            GetBoneWeightsNonAllocImpl(boneWeights);
        }

        public void GetBindposes(List<Matrix4x4> bindposes)
        {
            if (bindposes == null)
                throw new ArgumentNullException("The result bindposes list cannot be null.");
            GetBindposesNonAllocImpl(bindposes);
        }

        public IntPtr GetNativeVertexBufferPtr(int bufferIndex)
        {
            IntPtr value;
            INTERNAL_CALL_GetNativeVertexBufferPtr(this, bufferIndex, out value);
            return value;
        }

        public IntPtr GetNativeIndexBufferPtr()
        {
            IntPtr value;
            INTERNAL_CALL_GetNativeIndexBufferPtr(this, out value);
            return value;
        }

        public void CombineMeshes(CombineInstance[] combine)
        {
            CombineMeshes(combine, true, true);
        }

        public void CombineMeshes(CombineInstance[] combine, bool mergeSubMeshes)
        {
            CombineMeshes(combine, mergeSubMeshes, true);
        }
    }
}
