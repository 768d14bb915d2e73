namespace ZanthEngine
{
    // A splat layer as scripts give it: two textures, the tiling and the material values. The
    // native side reads and writes the fields in this order.
    public sealed partial class SplatPrototype
    {
        Texture2D m_Texture;
        Texture2D m_NormalMap;
        Vector2 m_TileSize;
        Vector2 m_TileOffset;
        Color m_SpecularMetallic;
        float m_Smoothness;

        public SplatPrototype()
        {
            m_TileSize.x = 15;
            m_TileSize.y = 15;
        }

        public Texture2D texture { get { return m_Texture; } set { m_Texture = value; } }
        public Texture2D normalMap { get { return m_NormalMap; } set { m_NormalMap = value; } }
        public Vector2 tileSize { get { return m_TileSize; } set { m_TileSize = value; } }
        public Vector2 tileOffset { get { return m_TileOffset; } set { m_TileOffset = value; } }
        public Color specular
        {
            get { Color c = m_SpecularMetallic; c.a = 1; return c; }
            set { float metallic = m_SpecularMetallic.a; m_SpecularMetallic = value; m_SpecularMetallic.a = metallic; }
        }
        public float metallic { get { return m_SpecularMetallic.a; } set { m_SpecularMetallic.a = value; } }
        public float smoothness { get { return m_Smoothness; } set { m_Smoothness = value; } }
    }

    public enum DetailRenderMode
    {
        GrassBillboard = 0,
        VertexLit = 1,
        Grass = 2
    }

    // A detail layer as scripts give it: a prefab or a texture, the colours and size ranges.
    public sealed partial class DetailPrototype
    {
        GameObject m_Prototype;
        Texture2D m_PrototypeTexture;
        Color m_HealthyColor;
        Color m_DryColor;
        float m_MinWidth = 1;
        float m_MaxWidth = 2;
        float m_MinHeight = 1;
        float m_MaxHeight = 2;
        float m_NoiseSpread = 10;
        float m_BendFactor = 1;
        int m_RenderMode = (int)DetailRenderMode.Grass;
        int m_UsePrototypeMesh;

        public DetailPrototype()
        {
            m_HealthyColor.r = 67 / 255.0f;
            m_HealthyColor.g = 249 / 255.0f;
            m_HealthyColor.b = 42 / 255.0f;
            m_HealthyColor.a = 1;
            m_DryColor.r = 205 / 255.0f;
            m_DryColor.g = 188 / 255.0f;
            m_DryColor.b = 26 / 255.0f;
            m_DryColor.a = 1;
        }

        public GameObject prototype { get { return m_Prototype; } set { m_Prototype = value; } }
        public Texture2D prototypeTexture { get { return m_PrototypeTexture; } set { m_PrototypeTexture = value; } }
        public Color healthyColor { get { return m_HealthyColor; } set { m_HealthyColor = value; } }
        public Color dryColor { get { return m_DryColor; } set { m_DryColor = value; } }
        public float minWidth { get { return m_MinWidth; } set { m_MinWidth = value; } }
        public float maxWidth { get { return m_MaxWidth; } set { m_MaxWidth = value; } }
        public float minHeight { get { return m_MinHeight; } set { m_MinHeight = value; } }
        public float maxHeight { get { return m_MaxHeight; } set { m_MaxHeight = value; } }
        public float noiseSpread { get { return m_NoiseSpread; } set { m_NoiseSpread = value; } }
        public float bendFactor { get { return m_BendFactor; } set { m_BendFactor = value; } }
        public DetailRenderMode renderMode { get { return (DetailRenderMode)m_RenderMode; } set { m_RenderMode = (int)value; } }
        public bool usePrototypeMesh { get { return m_UsePrototypeMesh != 0; } set { m_UsePrototypeMesh = value ? 1 : 0; } }
    }

    // One placed tree, laid out as the terrain stores it: position in normalised terrain units,
    // scales, rotation in radians, the colours, the prototype and the renderer's scratch distance.
    public partial struct TreeInstance
    {
        public Vector3 position;
        public float widthScale;
        public float heightScale;
        public float rotation;
        public Color32 color;
        public Color32 lightmapColor;
        public int prototypeIndex;
        internal float temporaryDistance;
    }

    // A tree kind as scripts give it: the prefab and how much it bends in the wind.
    public sealed partial class TreePrototype
    {
        GameObject m_Prefab;
        float m_BendFactor = 1;

        public GameObject prefab { get { return m_Prefab; } set { m_Prefab = value; } }
        public float bendFactor { get { return m_BendFactor; } set { m_BendFactor = value; } }
    }
}
