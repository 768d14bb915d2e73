// The falling boxes game: the writer's falling boxes scene (--falling-boxes), its boxes in columns
// toppling onto the textured ground, drawn with the sample's own quality settings. One fixed step a
// frame, so that every step's pile is drawn. After 50 steps (a second) it says where each box
// stands; it times 200 frames on the real clock, says the slowest and how many took over a
// second, and quits.
using ZanthEngine;

public class FallingBoxesGame : ModuleGame
{
    const int kReportSteps = 50;
    const int kTimedFrames = 200;

    Transform[] m_Boxes;
    int m_Steps;
    bool m_Reported;
    int m_Timed = -1;
    float m_LastFrame;
    float m_Slowest;
    int m_OverOneSecond;

    void Start()
    {
        Time.captureFramerate = 50;
        System.Collections.Generic.List<Transform> boxes = new System.Collections.Generic.List<Transform>();
        for (GameObject box = GameObject.Find("Falling Box 0"); box != null;
             box = GameObject.Find("Falling Box " + boxes.Count))
            boxes.Add(box.transform);
        m_Boxes = boxes.ToArray();
        Say("boxes " + m_Boxes.Length);
    }

    // The k-th call comes before the k-th step: it sees the world after k - 1 steps.
    void FixedUpdate()
    {
        int done = m_Steps;
        ++m_Steps;
        if (done != kReportSteps)
            return;
        for (int i = 0; i < m_Boxes.Length; ++i)
            Say("box " + i + " after " + done + " steps at " + F(m_Boxes[i].position));
        m_Reported = true;
    }

    void Update()
    {
        float now = Time.realtimeSinceStartup;
        if (m_Timed >= 0)
        {
            float took = now - m_LastFrame;
            if (took > m_Slowest)
                m_Slowest = took;
            if (took > 1.0f)
                ++m_OverOneSecond;
        }
        ++m_Timed;
        m_LastFrame = now;
        if (m_Timed < kTimedFrames || !m_Reported)
            return;
        Say("frames " + m_Timed + " slowest " + F(m_Slowest) + " s, over a second " + m_OverOneSecond);
        Finish();
    }
}
