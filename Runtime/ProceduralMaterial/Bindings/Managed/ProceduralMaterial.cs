// Procedural materials and their textures as scripts see them beside their generated externs: the
// vector and colour forms of the inputs, and the description of an input.
namespace ZanthEngine
{
    public enum ProceduralPropertyType
    {
        Boolean = 0,
        Float = 1,
        Vector2 = 2,
        Vector3 = 3,
        Vector4 = 4,
        Color3 = 5,
        Color4 = 6,
        Enum = 7,
        Texture = 8,
    }

    // One input of a material, filled by GetProceduralPropertyDescriptions in this field order.
    public sealed partial class ProceduralPropertyDescription
    {
        public string name;
        public string label;
        public string group;
        public ProceduralPropertyType type;
        public bool hasRange;
        public float minimum;
        public float maximum;
        public float step;
        public string[] enumOptions;
        public string[] componentLabels;
    }

    public sealed partial class ProceduralMaterial : Material
    {
        public Vector4 GetProceduralVector(string inputName)
        {
            Vector4 value;
            INTERNAL_CALL_GetProceduralVector(this, inputName, out value);
            return value;
        }
        public void SetProceduralVector(string inputName, Vector4 inputVector)
        {
            INTERNAL_CALL_SetProceduralVector(this, inputName, ref inputVector);
        }
        public Color GetProceduralColor(string inputName)
        {
            Color value;
            INTERNAL_CALL_GetProceduralColor(this, inputName, out value);
            return value;
        }
        public void SetProceduralColor(string inputName, Color color)
        {
            INTERNAL_CALL_SetProceduralColor(this, inputName, ref color);
        }
    }

    public sealed partial class ProceduralTexture : Texture
    {
    }
}
