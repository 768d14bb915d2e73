// The skinned mesh's game, drawn: a column the script builds, half a unit wide, from y -1.5 to 1.5
// in the frame of "Skinned Column" at the origin, its four rows of two vertices at y -1.5, -0.5, 0.5
// and 1.5. The lower two rows follow "Lower Bone" and the upper two "Upper Bone", each with all its
// weight; both bones start at the origin, where the bind poses (identities) were taken. The upper
// bone slides along x to 1.25 over the first 30 frames and stays there, so that from frame 30 on the
// column's top piece stands beside its bind place, joined to the lower piece by a slanted link.
// The main camera looks along z from (0, 0, -5), orthographic with a half height of 2 units. Game
// time steps 1/60 s a frame; the game says where the upper bone is at frame 30 and quits at frame 90,
// after the picture the suite takes at swap 60.
using ZanthEngine;

public class SkinnedMeshGame : ModuleGame
{
    const int kSlideFrames = 30;
    const int kQuitFrame = 90;
    const float kUpperBoneEndX = 1.25f;

    Transform m_UpperBone;

    static Mesh Column()
    {
        float[] rows = {-1.5f, -0.5f, 0.5f, 1.5f};
        Vector3[] vertices = new Vector3[8];
        BoneWeight[] weights = new BoneWeight[8];
        for (int row = 0; row < 4; ++row)
        {
            vertices[2 * row] = V(-0.25f, rows[row], 0.0f);
            vertices[2 * row + 1] = V(0.25f, rows[row], 0.0f);
            for (int side = 0; side < 2; ++side)
            {
                BoneWeight weight = new BoneWeight();
                weight.boneIndex0 = row < 2 ? 0 : 1;
                weight.weight0 = 1.0f;
                weights[2 * row + side] = weight;
            }
        }
        // Facing the camera: wound clockwise as it sees them.
        int[] triangles = new int[3 * 6];
        for (int band = 0; band < 3; ++band)
        {
            int lower = 2 * band;
            int[] quad = {lower, lower + 2, lower + 1, lower + 1, lower + 2, lower + 3};
            for (int i = 0; i < 6; ++i)
                triangles[6 * band + i] = quad[i];
        }
        Matrix4x4 identity = Matrix4x4.TRS(V(0.0f, 0.0f, 0.0f), new Quaternion { w = 1.0f }, V(1.0f, 1.0f, 1.0f));
        Mesh mesh = new Mesh();
        mesh.vertices = vertices;
        mesh.triangles = triangles;
        mesh.boneWeights = weights;
        mesh.bindposes = new Matrix4x4[] { identity, identity };
        mesh.RecalculateNormals();
        mesh.RecalculateBounds();
        return mesh;
    }

    void Start()
    {
        Time.captureFramerate = 60;
        Camera camera = Camera.main;
        camera.transform.position = V(0.0f, 0.0f, -5.0f);
        camera.transform.rotation = new Quaternion { w = 1.0f };
        camera.orthographic = true;
        camera.orthographicSize = 2.0f;

        GameObject column = new GameObject("Skinned Column");
        Transform lower = new GameObject("Lower Bone").transform;
        m_UpperBone = new GameObject("Upper Bone").transform;
        SkinnedMeshRenderer renderer = column.AddComponent<SkinnedMeshRenderer>();
        renderer.sharedMesh = Column();
        renderer.bones = new Transform[] { lower, m_UpperBone };
        renderer.updateWhenOffscreen = true;
        renderer.sharedMaterial = new Material(Shader.Find("Sample/Lit"));
    }

    void Update()
    {
        int frame = Time.frameCount;
        float slid = System.Math.Min(1.0f, frame / (float)kSlideFrames);
        m_UpperBone.position = V(kUpperBoneEndX * slid, 0.0f, 0.0f);
        if (frame == kSlideFrames)
            Say("upper bone at frame " + frame + " " + F(m_UpperBone.position));
        if (frame >= kQuitFrame)
            Finish();
    }
}
