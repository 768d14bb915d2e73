// The shader, material and variant-collection classes' managed side beside their generated
// externs: constructors, the overloads that take property names, and the value-type wrappers of
// the INTERNAL_CALL_ natives.
using System;
using System.Collections.Generic;

namespace ZanthEngine
{
    public enum PassType
    {
        Normal = 0,
        Vertex = 1,
        VertexLM = 2,
        VertexLMRGBM = 3,
        ForwardBase = 4,
        ForwardAdd = 5,
        LightPrePassBase = 6,
        LightPrePassFinal = 7,
        ShadowCaster = 8,
        Deferred = 10,
        Meta = 11,
        MotionVectors = 12,
    }

    [Flags]
    public enum MaterialGlobalIlluminationFlags
    {
        None = 0,
        RealtimeEmissive = 1,
        BakedEmissive = 2,
        EmissiveIsBlack = 4,
        AnyEmissive = 3,
    }

    public sealed partial class Shader : Object
    {
        Shader() {}

        public static void SetGlobalVector(int nameID, Vector4 vec) { INTERNAL_CALL_SetGlobalVector(nameID, ref vec); }
        public static void SetGlobalVector(string propertyName, Vector4 vec) { SetGlobalVector(PropertyToID(propertyName), vec); }
        public static void SetGlobalColor(int nameID, Color color)
        {
            Vector4 vec;
            vec.x = color.r; vec.y = color.g; vec.z = color.b; vec.w = color.a;
            INTERNAL_CALL_SetGlobalVector(nameID, ref vec);
        }
        public static void SetGlobalFloat(string propertyName, float value) { SetGlobalFloat(PropertyToID(propertyName), value); }
        public static void SetGlobalInt(int nameID, int value) { SetGlobalFloat(nameID, (float)value); }
        public static void SetGlobalMatrix(int nameID, Matrix4x4 mat) { INTERNAL_CALL_SetGlobalMatrix(nameID, ref mat); }
        public static void SetGlobalTexture(string propertyName, Texture tex) { SetGlobalTexture(PropertyToID(propertyName), tex); }
        public static float GetGlobalFloat(string propertyName) { return GetGlobalFloat(PropertyToID(propertyName)); }
        public static Vector4 GetGlobalVector(int nameID)
        {
            Vector4 value;
            INTERNAL_CALL_GetGlobalVector(nameID, out value);
            return value;
        }
        public static Color GetGlobalColor(int nameID)
        {
            Color value;
            INTERNAL_CALL_GetGlobalColor(nameID, out value);
            return value;
        }
        public static Matrix4x4 GetGlobalMatrix(int nameID)
        {
            Matrix4x4 value;
            INTERNAL_CALL_GetGlobalMatrix(nameID, out value);
            return value;
        }
        public static void SetGlobalFloatArray(int nameID, float[] values) { SetGlobalFloatArrayImpl(nameID, values); }
        public static void SetGlobalFloatArray(int nameID, List<float> values) { SetGlobalFloatArrayImplList(nameID, values); }
        public static void SetGlobalVectorArray(int nameID, Vector4[] values) { SetGlobalVectorArrayImpl(nameID, values); }
        public static void SetGlobalVectorArray(int nameID, List<Vector4> values) { SetGlobalVectorArrayImplList(nameID, values); }
        public static void SetGlobalMatrixArray(int nameID, Matrix4x4[] values) { SetGlobalMatrixArrayImpl(nameID, values); }
        public static void SetGlobalMatrixArray(int nameID, List<Matrix4x4> values) { SetGlobalMatrixArrayImplList(nameID, values); }
        public static float[] GetGlobalFloatArray(int nameID) { return GetGlobalFloatArrayImpl(nameID); }
        public static void GetGlobalFloatArray(int nameID, List<float> values) { GetGlobalFloatArrayImplList(nameID, values); }
        public static Vector4[] GetGlobalVectorArray(int nameID) { return GetGlobalVectorArrayImpl(nameID); }
        public static void GetGlobalVectorArray(int nameID, List<Vector4> values) { GetGlobalVectorArrayImplList(nameID, values); }
        public static Matrix4x4[] GetGlobalMatrixArray(int nameID) { return GetGlobalMatrixArrayImpl(nameID); }
        public static void GetGlobalMatrixArray(int nameID, List<Matrix4x4> values) { GetGlobalMatrixArrayImplList(nameID, values); }
    }

    public partial class Material : Object
    {
        public Material(string contents) { Internal_CreateWithString(this, contents); }
        public Material(Shader shader) { Internal_CreateWithShader(this, shader); }
        public Material(Material source) { Internal_CreateWithMaterial(this, source); }
        // For the subclasses whose objects only the engine makes.
        internal Material() {}

        public Color color
        {
            get { return GetColor(Shader.PropertyToID("_Color")); }
            set { SetColor(Shader.PropertyToID("_Color"), value); }
        }

        // The "_MainTex" property's texture, offset and scale.
        public Texture mainTexture
        {
            get { return GetTexture("_MainTex"); }
            set { SetTexture("_MainTex", value); }
        }
        public Vector2 mainTextureOffset
        {
            get { return GetTextureOffset("_MainTex"); }
            set { SetTextureOffset("_MainTex", value); }
        }
        public Vector2 mainTextureScale
        {
            get { return GetTextureScale("_MainTex"); }
            set { SetTextureScale("_MainTex", value); }
        }

        public void SetColor(int nameID, Color color) { INTERNAL_CALL_SetColor(this, nameID, ref color); }
        public void SetColor(string propertyName, Color color) { SetColor(Shader.PropertyToID(propertyName), color); }
        public Color GetColor(int nameID)
        {
            Color value;
            INTERNAL_CALL_GetColor(this, nameID, out value);
            return value;
        }
        public void SetVector(int nameID, Vector4 vector)
        {
            Color color;
            color.r = vector.x; color.g = vector.y; color.b = vector.z; color.a = vector.w;
            SetColor(nameID, color);
        }
        public Vector4 GetVector(int nameID)
        {
            Color color = GetColor(nameID);
            Vector4 vector;
            vector.x = color.r; vector.y = color.g; vector.z = color.b; vector.w = color.a;
            return vector;
        }
        public void SetFloat(string propertyName, float value) { SetFloat(Shader.PropertyToID(propertyName), value); }
        public float GetFloat(string propertyName) { return GetFloat(Shader.PropertyToID(propertyName)); }
        public void SetInt(int nameID, int value) { SetFloat(nameID, (float)value); }
        public int GetInt(int nameID) { return (int)GetFloat(nameID); }
        public bool HasProperty(string propertyName) { return HasProperty(Shader.PropertyToID(propertyName)); }
        public void SetTexture(string propertyName, Texture texture) { SetTexture(Shader.PropertyToID(propertyName), texture); }
        public Texture GetTexture(string propertyName) { return GetTexture(Shader.PropertyToID(propertyName)); }
        public void SetMatrix(int nameID, Matrix4x4 matrix) { INTERNAL_CALL_SetMatrix(this, nameID, ref matrix); }
        public Matrix4x4 GetMatrix(int nameID)
        {
            Matrix4x4 value;
            INTERNAL_CALL_GetMatrix(this, nameID, out value);
            return value;
        }
        public void SetBuffer(string propertyName, ComputeBuffer buffer) { SetBufferImpl(Shader.PropertyToID(propertyName), buffer); }
        public Vector2 GetTextureOffset(string propertyName)
        {
            Vector4 st;
            Internal_GetTextureScaleAndOffset(this, propertyName, out st);
            Vector2 offset;
            offset.x = st.z; offset.y = st.w;
            return offset;
        }
        public Vector2 GetTextureScale(string propertyName)
        {
            Vector4 st;
            Internal_GetTextureScaleAndOffset(this, propertyName, out st);
            Vector2 scale;
            scale.x = st.x; scale.y = st.y;
            return scale;
        }
        public void SetTextureOffset(string propertyName, Vector2 offset) { INTERNAL_CALL_SetTextureOffset(this, propertyName, ref offset); }
        public void SetTextureScale(string propertyName, Vector2 scale) { INTERNAL_CALL_SetTextureScale(this, propertyName, ref scale); }
        public void SetFloatArray(int nameID, float[] values) { SetFloatArrayImpl(nameID, values); }
        public void SetFloatArray(int nameID, List<float> values) { SetFloatArrayImplList(nameID, values); }
        public void SetVectorArray(int nameID, Vector4[] values) { SetVectorArrayImpl(nameID, values); }
        public void SetVectorArray(int nameID, List<Vector4> values) { SetVectorArrayImplList(nameID, values); }
        public void SetColorArray(int nameID, Color[] values) { SetColorArrayImpl(nameID, values); }
        public void SetColorArray(int nameID, List<Color> values) { SetColorArrayImplList(nameID, values); }
        public void SetMatrixArray(int nameID, Matrix4x4[] values) { SetMatrixArrayImpl(nameID, values); }
        public void SetMatrixArray(int nameID, List<Matrix4x4> values) { SetMatrixArrayImplList(nameID, values); }
        public float[] GetFloatArray(int nameID) { return GetFloatArrayImpl(nameID); }
        public void GetFloatArray(int nameID, List<float> values) { GetFloatArrayImplList(nameID, values); }
        public Vector4[] GetVectorArray(int nameID) { return GetVectorArrayImpl(nameID); }
        public void GetVectorArray(int nameID, List<Vector4> values) { GetVectorArrayImplList(nameID, values); }
        public Color[] GetColorArray(int nameID) { return GetColorArrayImpl(nameID); }
        public void GetColorArray(int nameID, List<Color> values) { GetColorArrayImplList(nameID, values); }
        public Matrix4x4[] GetMatrixArray(int nameID) { return GetMatrixArrayImpl(nameID); }
        public void GetMatrixArray(int nameID, List<Matrix4x4> values) { GetMatrixArrayImplList(nameID, values); }
        public string GetTag(string tag, bool searchFallbacks) { return GetTag(tag, searchFallbacks, ""); }
    }

    public sealed partial class ShaderVariantCollection : Object
    {
        public partial struct ShaderVariant
        {
            public Shader shader;
            public PassType passType;
            public string[] keywords;

            public ShaderVariant(Shader shader, PassType passType, params string[] keywords)
            {
                this.shader = shader;
                this.passType = passType;
                this.keywords = keywords;
                Internal_CheckVariant(shader, passType, keywords);
            }
        }

        public ShaderVariantCollection() { Internal_Create(this); }

        public bool Add(ShaderVariant variant) { return AddInternal(variant.shader, variant.passType, variant.keywords); }
        public bool Remove(ShaderVariant variant) { return RemoveInternal(variant.shader, variant.passType, variant.keywords); }
        public bool Contains(ShaderVariant variant) { return ContainsInternal(variant.shader, variant.passType, variant.keywords); }
    }
}
