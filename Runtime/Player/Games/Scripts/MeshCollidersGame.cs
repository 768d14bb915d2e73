// The mesh-collider game: the writer's mesh-collider scene on the bare scene (SampleDataFolder.h),
// whose terrace and plinth meshes are stored asking for their triangle and convex collision meshes,
// and the three boxes that fall onto them. One fixed step a frame; after 150 steps it says where
// each box stands and quits.
using ZanthEngine;

public class MeshCollidersGame : ModuleGame
{
    const int kReportSteps = 150;
    static readonly string[] kBoxNames = { "Lower Terrace Box", "Upper Terrace Box", "Plinth Box" };

    Transform[] m_Boxes = new Transform[kBoxNames.Length];
    int m_Steps;
    bool m_Reported;

    void Start()
    {
        Time.captureFramerate = 50;
        for (int i = 0; i < kBoxNames.Length; ++i)
        {
            GameObject box = GameObject.Find(kBoxNames[i]);
            if (box == null)
                Say("no " + kBoxNames[i]);
            else
                m_Boxes[i] = box.transform;
        }
    }

    // The k-th call comes before the k-th step: it sees the world after k - 1 steps.
    void FixedUpdate()
    {
        int done = m_Steps;
        ++m_Steps;
        if (done != kReportSteps)
            return;
        for (int i = 0; i < kBoxNames.Length; ++i)
        {
            if (m_Boxes[i] != null)
                Say(kBoxNames[i] + " after " + done + " steps at " + F(m_Boxes[i].position));
        }
        m_Reported = true;
    }

    void Update()
    {
        if (m_Reported)
            Finish();
    }
}
