// What script field serialization reads of the engine assembly: the receiver interface scripts
// implement to hear about their serialization, and the fields of the math structs, whose memory
// layout native code shares word for word (every component a 32-bit float unless stated).
// The private storage fields are reached by native code only.
#pragma warning disable 169, 649
namespace ZanthEngine
{
    public interface ISerializationCallbackReceiver
    {
        void OnBeforeSerialize();
        void OnAfterDeserialize();
    }

    public partial struct Vector2 { public float x; public float y; }
    public partial struct Vector3 { public float x; public float y; public float z; }
    public partial struct Vector4 { public float x; public float y; public float z; public float w; }
    public partial struct Quaternion { public float x; public float y; public float z; public float w; }
    public partial struct Rect { private float m_XMin; private float m_YMin; private float m_Width; private float m_Height; }
    public partial struct Color { public float r; public float g; public float b; public float a; }
    public partial struct Bounds { private Vector3 m_Center; private Vector3 m_Extents; }
    // Column by column: element (row, column) is m<row><column> at slot 4 * column + row.
    public partial struct Matrix4x4
    {
        public float m00; public float m10; public float m20; public float m30;
        public float m01; public float m11; public float m21; public float m31;
        public float m02; public float m12; public float m22; public float m32;
        public float m03; public float m13; public float m23; public float m33;
    }
    public partial struct Color32 { public byte r; public byte g; public byte b; public byte a; }
    public partial struct LayerMask { private int m_Mask; }
}
