// Procedural materials and their textures as scripts see them beside their generated externs: the
// vector and colour forms of the inputs.
namespace ZanthEngine
{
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
