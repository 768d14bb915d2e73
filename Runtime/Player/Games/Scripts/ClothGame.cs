// The cloth's game, drawn: two square sheets the script builds, 1 unit a side as 5 x 5 vertices in
// their own x-y plane, each on a skinned mesh renderer with a cloth of the default settings (no
// fixed particle, gravity on): "Seen Cloth" at (0, 1.5, 0) in front of the camera, turned 30
// degrees about z, "Unseen Cloth" at (0, 1.5, -20) behind it. Game time steps 1/50 s a frame. At
// frames 7, 19 and 31 (after the cloth's fade-in of 0.1 s, 12 frames or 0.24 s apart) it says the
// mean x and y of each cloth's simulated vertices in the cloth's frame (and how many there are);
// then it quits.
using ZanthEngine;

public class ClothGame : ModuleGame
{
    static readonly int[] kReportFrames = {7, 19, 31};

    Cloth m_Seen;
    Cloth m_Unseen;
    int m_Frames;

    static Mesh Sheet()
    {
        Vector3[] vertices = new Vector3[25];
        for (int row = 0; row < 5; ++row)
            for (int column = 0; column < 5; ++column)
                vertices[row * 5 + column] = V(-0.5f + 0.25f * column, -0.5f + 0.25f * row, 0.0f);
        int[] triangles = new int[4 * 4 * 6];
        int next = 0;
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
            {
                int corner = row * 5 + column;
                int[] quad = {corner, corner + 5, corner + 1, corner + 1, corner + 5, corner + 6};
                foreach (int index in quad)
                    triangles[next++] = index;
            }
        Mesh mesh = new Mesh();
        mesh.vertices = vertices;
        mesh.triangles = triangles;
        mesh.RecalculateNormals();
        mesh.RecalculateBounds();
        return mesh;
    }

    static Cloth NewCloth(string name, Vector3 position, float degreesAboutZ, Material material)
    {
        GameObject sheet = new GameObject(name);
        sheet.transform.position = position;
        sheet.transform.rotation = Quaternion.AngleAxis(degreesAboutZ, V(0.0f, 0.0f, 1.0f));
        SkinnedMeshRenderer renderer = sheet.AddComponent<SkinnedMeshRenderer>();
        renderer.sharedMesh = Sheet();
        renderer.sharedMaterial = material;
        return sheet.AddComponent<Cloth>();
    }

    static string MeanPlace(Cloth cloth)
    {
        Vector3[] vertices = cloth.vertices;
        float sumX = 0.0f;
        float sumY = 0.0f;
        foreach (Vector3 vertex in vertices)
        {
            sumX += vertex.x;
            sumY += vertex.y;
        }
        float count = System.Math.Max(1, vertices.Length);
        return vertices.Length + " vertices at " + F(sumX / count) + " " + F(sumY / count);
    }

    void Start()
    {
        Time.captureFramerate = 50;
        Material material = new Material(Shader.Find("Sample/Lit"));
        m_Seen = NewCloth("Seen Cloth", V(0.0f, 1.5f, 0.0f), 30.0f, material);
        m_Unseen = NewCloth("Unseen Cloth", V(0.0f, 1.5f, -20.0f), 0.0f, material);
    }

    void Update()
    {
        ++m_Frames;
        for (int i = 0; i < kReportFrames.Length; ++i)
            if (m_Frames == kReportFrames[i])
            {
                Say("seen cloth at frame " + m_Frames + " " + MeanPlace(m_Seen));
                Say("unseen cloth at frame " + m_Frames + " " + MeanPlace(m_Unseen));
            }
        if (m_Frames > kReportFrames[kReportFrames.Length - 1])
            Finish();
    }
}
