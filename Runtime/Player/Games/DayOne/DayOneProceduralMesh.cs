// A procedural mesh as a game's author writes it on day one: a grid of hills from layered Perlin
// noise (size, resolution, height, octaves), with texture coordinates over the whole grid, vertex
// colours from sand to grass to snow by height, normals and bounds recalculated, and a mesh
// collider that follows it; a dent can be pressed in at a world point, moving the vertices within a
// radius down by a smooth falloff, and the mesh is rebuilt when its settings change.
using System.Collections.Generic;
using ZanthEngine;

[RequireComponent(typeof(MeshFilter))]
[RequireComponent(typeof(MeshRenderer))]
public class DayOneProceduralMesh : MonoBehaviour
{
    public float size = 20f;
    [Range(1, 250)] public int resolution = 40;
    public float height = 3f;
    [Range(1, 6)] public int octaves = 3;
    public float noiseScale = 0.1f;
    public Vector2 noiseOffset;
    public Color sand = new Color(0.86f, 0.8f, 0.55f);
    public Color grass = new Color(0.3f, 0.6f, 0.25f);
    public Color snow = Color.white;
    public bool withCollider = true;

    public Mesh mesh;
    public float lowest;
    public float highest;
    public int rebuilds;

    Vector3[] m_Vertices;
    int m_BuiltResolution;
    float m_BuiltSize;

    void Start()
    {
        Build();
    }

    void Update()
    {
        if (resolution != m_BuiltResolution || size != m_BuiltSize)
            Build();
    }

    // Octaves of noise, each at twice the frequency and half the weight of the last, in 0..1.
    public float HeightAt(float x, float z)
    {
        float sum = 0f, weight = 1f, total = 0f, frequency = noiseScale;
        for (int i = 0; i < octaves; ++i)
        {
            sum += Mathf.PerlinNoise((x + noiseOffset.x) * frequency, (z + noiseOffset.y) * frequency) * weight;
            total += weight;
            weight *= 0.5f;
            frequency *= 2f;
        }
        return sum / total;
    }

    public void Build()
    {
        int side = resolution + 1;
        m_Vertices = new Vector3[side * side];
        Vector2[] uv = new Vector2[m_Vertices.Length];
        int[] triangles = new int[resolution * resolution * 6];
        float step = size / resolution;
        for (int row = 0; row < side; ++row)
        {
            for (int column = 0; column < side; ++column)
            {
                float x = column * step - size * 0.5f, z = row * step - size * 0.5f;
                m_Vertices[row * side + column] = new Vector3(x, HeightAt(x, z) * height, z);
                uv[row * side + column] = new Vector2((float)column / resolution, (float)row / resolution);
            }
        }
        int t = 0;
        for (int row = 0; row < resolution; ++row)
        {
            for (int column = 0; column < resolution; ++column)
            {
                int corner = row * side + column;
                // Two triangles per cell, wound clockwise seen from above, so they face up.
                triangles[t++] = corner;
                triangles[t++] = corner + side;
                triangles[t++] = corner + 1;
                triangles[t++] = corner + 1;
                triangles[t++] = corner + side;
                triangles[t++] = corner + side + 1;
            }
        }
        if (mesh == null)
        {
            mesh = new Mesh();
            mesh.name = "Procedural hills";
            mesh.MarkDynamic();
            GetComponent<MeshFilter>().sharedMesh = mesh;
        }
        mesh.Clear();
        mesh.vertices = m_Vertices;
        mesh.uv = uv;
        mesh.triangles = triangles;
        Refresh();
        m_BuiltResolution = resolution;
        m_BuiltSize = size;
        ++rebuilds;
    }

    void Refresh()
    {
        lowest = float.MaxValue;
        highest = float.MinValue;
        foreach (Vector3 v in m_Vertices)
        {
            lowest = Mathf.Min(lowest, v.y);
            highest = Mathf.Max(highest, v.y);
        }
        List<Color> colours = new List<Color>(m_Vertices.Length);
        foreach (Vector3 v in m_Vertices)
        {
            float h = Mathf.InverseLerp(lowest, highest, v.y);
            colours.Add(h < 0.5f ? Color.Lerp(sand, grass, h * 2f) : Color.Lerp(grass, snow, (h - 0.5f) * 2f));
        }
        mesh.vertices = m_Vertices;
        mesh.SetColors(colours);
        mesh.RecalculateNormals();
        mesh.RecalculateBounds();
        if (withCollider)
        {
            MeshCollider shape = GetComponent<MeshCollider>();
            if (shape == null)
                shape = gameObject.AddComponent<MeshCollider>();
            // Set again so that the collider cooks the changed vertices.
            shape.sharedMesh = null;
            shape.sharedMesh = mesh;
        }
    }

    // Presses the surface down by `depth` at the point, fading out smoothly to nothing at `radius`.
    public int Dent(Vector3 worldPoint, float radius, float depth)
    {
        Vector3 local = transform.InverseTransformPoint(worldPoint);
        int moved = 0;
        for (int i = 0; i < m_Vertices.Length; ++i)
        {
            Vector2 offset = new Vector2(m_Vertices[i].x - local.x, m_Vertices[i].z - local.z);
            float distance = offset.magnitude;
            if (distance >= radius)
                continue;
            m_Vertices[i].y -= depth * Mathf.SmoothStep(1f, 0f, distance / radius);
            ++moved;
        }
        if (moved > 0)
            Refresh();
        return moved;
    }
}
