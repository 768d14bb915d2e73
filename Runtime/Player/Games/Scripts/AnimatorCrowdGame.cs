// The Animator crowd game, on the bare scene with the writer's animated rig: the game clones the rig
// until 150 rigs play "SampleRise" (the cube's local y from -1 to 1 over two seconds, in a straight
// line), as many as a batch that the evaluation shares out among the workers, one frame of 0.02 s
// a frame. At frames 10 and 20, read in LateUpdate after the Animators have written the frame, it
// says how many of the cubes stand where the clip has them, and the lowest and highest cube.
using ZanthEngine;

public class AnimatorCrowdGame : ModuleGame
{
    const int kRigs = 150;
    const int kQuitFrame = 20;

    Transform[] m_Cubes;
    int m_Frames;

    void Start()
    {
        Time.captureFramerate = 50;
        GameObject rig = GameObject.Find("AnimatedRig");
        Transform cube = GameObject.Find("AnimatedCube").transform;
        m_Cubes = new Transform[kRigs];
        m_Cubes[0] = cube;
        for (int i = 1; i < kRigs; ++i)
        {
            GameObject clone = (GameObject)Instantiate(rig);
            clone.name = "AnimatedRig " + i;
            m_Cubes[i] = clone.transform.Find(cube.name);
        }
        int found = 0;
        foreach (Transform each in m_Cubes)
            found += each != null ? 1 : 0;
        Say("rigs " + kRigs + " with their cubes " + found);
    }

    void LateUpdate()
    {
        ++m_Frames;
        if (m_Frames != 10 && m_Frames != kQuitFrame)
            return;
        float expected = -1.0f + 0.02f * m_Frames;
        int posed = 0;
        float lowest = float.MaxValue;
        float highest = -float.MaxValue;
        foreach (Transform each in m_Cubes)
        {
            if (each == null)
                continue;
            float y = each.localPosition.y;
            posed += Mathf.Abs(y - expected) <= 1e-4f ? 1 : 0;
            lowest = Mathf.Min(lowest, y);
            highest = Mathf.Max(highest, y);
        }
        Say("cubes posed at frame " + m_Frames + " " + posed + " lowest " + F(lowest) + " highest " + F(highest));
        if (m_Frames == kQuitFrame)
            Finish();
    }
}
