// The rugged terrain's game: the writer's terrain on the bare scene (10 x 1 x 10 from (-5, -1.5, -2),
// 33 x 33 heights 0.3125 apart) made rugged by the script: every height drawn from 0 to 1 by a fixed
// generator, but for one pit around the cell from sample (8, 8) to (9, 9): those two samples at 0
// and every other sample of the 4 x 4 around them at 1, so that the cell's diagonal is a level
// groove between two faces climbing 1 over 0.3125 / sqrt 2. Five fixed steps later, once the
// collider holds the heights, it casts 200 rays straight down from y 5 at points the generator
// spreads over the terrain, and says how many hit, the largest gap between a hit and the height the
// terrain samples under it, and the largest gap the other split of the cells would have left at
// those points. Then it drops a ball of radius 0.05 from y 0 over the groove's middle and, 150
// steps later, says where it rests and the terrain's sampled height under it.
// One fixed step a frame (game time 1/50 s a frame); the game quits once it has said everything.
using ZanthEngine;

public class TerrainRuggedGame : ModuleGame
{
    const int kCastStep = 5;
    const int kRestSteps = 150;
    const int kRays = 200;
    const int kPitX = 8;
    const int kPitZ = 8;
    const float kBallRadius = 0.05f;

    Terrain m_Terrain;
    float[,] m_Heights;
    int m_Side;
    Rigidbody m_Ball;
    int m_Steps;
    int m_DroppedStep = -1;
    uint m_State = 2463534242u;

    void Start()
    {
        Time.captureFramerate = 50;
        m_Terrain = Terrain.activeTerrain;
        if (m_Terrain == null)
        {
            Say("no terrain");
            Finish();
            return;
        }
        m_Side = m_Terrain.terrainData.heightmapResolution;
        m_Heights = new float[m_Side, m_Side];
        for (int z = 0; z < m_Side; ++z)
            for (int x = 0; x < m_Side; ++x)
                m_Heights[z, x] = Next();
        for (int z = kPitZ - 1; z <= kPitZ + 2; ++z)
            for (int x = kPitX - 1; x <= kPitX + 2; ++x)
                m_Heights[z, x] = 1.0f;
        m_Heights[kPitZ, kPitX] = 0.0f;
        m_Heights[kPitZ + 1, kPitX + 1] = 0.0f;
        m_Terrain.terrainData.SetHeights(0, 0, m_Heights);
    }

    // The next draw of a xorshift generator, from 0 to 1.
    float Next()
    {
        m_State ^= m_State << 13;
        m_State ^= m_State >> 17;
        m_State ^= m_State << 5;
        return (m_State % 10001u) / 10000.0f;
    }

    // The terrain's height at a world point had its cells been split along the other diagonal,
    // from sample (x + 1, z) to (x, z + 1), from the heights the script set.
    float OtherSplitHeight(Vector3 point)
    {
        Vector3 origin = m_Terrain.transform.position;
        Vector3 size = m_Terrain.terrainData.size;
        float fx = (point.x - origin.x) / size.x * (m_Side - 1);
        float fz = (point.z - origin.z) / size.z * (m_Side - 1);
        int ix = (int)fx;
        int iz = (int)fz;
        float tx = fx - ix;
        float tz = fz - iz;
        float h00 = m_Heights[iz, ix], h10 = m_Heights[iz, ix + 1];
        float h01 = m_Heights[iz + 1, ix], h11 = m_Heights[iz + 1, ix + 1];
        float h = tx + tz < 1.0f ? h00 + (h10 - h00) * tx + (h01 - h00) * tz
                                 : h11 + (h01 - h11) * (1.0f - tx) + (h10 - h11) * (1.0f - tz);
        return origin.y + h * size.y;
    }

    void CastRays()
    {
        Vector3 origin = m_Terrain.transform.position;
        Vector3 size = m_Terrain.terrainData.size;
        int hits = 0;
        float largestGap = 0.0f;
        float largestOtherGap = 0.0f;
        for (int i = 0; i < kRays; ++i)
        {
            float x = origin.x + 0.05f + Next() * (size.x - 0.1f);
            float z = origin.z + 0.05f + Next() * (size.z - 0.1f);
            RaycastHit info;
            if (!Physics.Raycast(V(x, 5.0f, z), V(0.0f, -1.0f, 0.0f), out info, 100.0f))
                continue;
            ++hits;
            float surface = origin.y + m_Terrain.SampleHeight(info.point);
            largestGap = System.Math.Max(largestGap, System.Math.Abs(info.point.y - surface));
            largestOtherGap = System.Math.Max(largestOtherGap, System.Math.Abs(OtherSplitHeight(info.point) - surface));
        }
        Say("rays " + kRays + " hit " + hits + " largest gap " + F(largestGap) + " other split " + F(largestOtherGap));
    }

    void DropBall()
    {
        float step = m_Terrain.terrainData.size.x / (m_Side - 1);
        Vector3 origin = m_Terrain.transform.position;
        GameObject ball = GameObject.CreatePrimitive(PrimitiveType.Sphere);
        ball.name = "Rugged Ball";
        ball.transform.localScale = V(2.0f * kBallRadius, 2.0f * kBallRadius, 2.0f * kBallRadius);
        ball.transform.position = V(origin.x + (kPitX + 0.5f) * step, 0.0f, origin.z + (kPitZ + 0.5f) * step);
        m_Ball = ball.AddComponent<Rigidbody>();
    }

    // The k-th call comes before the k-th step: it sees the world after k - 1 steps.
    void FixedUpdate()
    {
        if (m_Terrain == null)
            return;
        int done = m_Steps;
        ++m_Steps;
        if (done == kCastStep)
        {
            CastRays();
            DropBall();
            m_DroppedStep = done;
        }
        else if (m_DroppedStep >= 0 && done == m_DroppedStep + kRestSteps)
        {
            Vector3 at = m_Ball.position;
            Say("ball at " + F(at) + " surface " + F(m_Terrain.transform.position.y + m_Terrain.SampleHeight(at)) +
                " speed " + F(Length(m_Ball.velocity)));
            Finish();
        }
    }
}
