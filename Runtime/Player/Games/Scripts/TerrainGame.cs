// The terrain's game, drawn: the writer's terrain on the bare scene (10 x 1 x 10 from (-5, -1.5, -2),
// 33 x 33 flat heights, red on its left half and green on its right, two box trees, and "Terrain
// Box", a body over its right half). The script raises the one height sample (16, 16), at the
// terrain's centre (0, 3) in world x and z, to half the terrain's height, and says what the terrain
// samples there, half a cell (0.15625) along +x, and at two points off the cells' axes and
// diagonals: a quarter cell along +x and half a cell along +z from the centre, and a quarter cell
// along -x and three quarters along -z (cells are 0.3125 a side). Five fixed steps later it casts a
// ray straight down onto the centre through the terrain's collider; after 150 steps it says where
// the box rests.
// One fixed step a frame; the game quits once it has said both and drawn its 40th frame (the suite
// takes its picture at swap 20).
using ZanthEngine;

public class TerrainGame : ModuleGame
{
    const int kRayStep = 5;
    const int kBoxReportSteps = 150;
    const int kQuitFrame = 40;

    Transform m_Box;
    int m_Steps;
    bool m_BoxReported;

    void Start()
    {
        Time.captureFramerate = 50;
        Terrain terrain = Terrain.activeTerrain;
        if (terrain == null)
        {
            Say("no terrain");
            return;
        }
        float[,] raised = new float[1, 1];
        raised[0, 0] = 0.5f;
        terrain.terrainData.SetHeights(16, 16, raised);
        Say("sampled heights " + F(terrain.SampleHeight(V(0.0f, 0.0f, 3.0f))) + " " +
            F(terrain.SampleHeight(V(0.15625f, 0.0f, 3.0f))) + " " +
            F(terrain.SampleHeight(V(0.078125f, 0.0f, 3.15625f))) + " " +
            F(terrain.SampleHeight(V(-0.078125f, 0.0f, 2.765625f))));
        GameObject box = GameObject.Find("Terrain Box");
        if (box != null)
            m_Box = box.transform;
    }

    // The k-th call comes before the k-th step: it sees the world after k - 1 steps.
    void FixedUpdate()
    {
        int done = m_Steps;
        ++m_Steps;
        if (done == kRayStep)
        {
            RaycastHit hit;
            if (Physics.Raycast(V(0.0f, 10.0f, 3.0f), V(0.0f, -1.0f, 0.0f), out hit, 100.0f))
                Say("ray hit " + F(hit.distance) + " " + F(hit.point) + " " + (hit.collider is TerrainCollider ? 1 : 0));
            else
                Say("ray missed");
        }
        if (done == kBoxReportSteps && m_Box != null)
        {
            Say("box after " + done + " steps at " + F(m_Box.position));
            m_BoxReported = true;
        }
    }

    void Update()
    {
        if (m_BoxReported && Time.frameCount >= kQuitFrame)
            Finish();
    }
}
