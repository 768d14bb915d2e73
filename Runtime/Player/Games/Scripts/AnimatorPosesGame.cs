// The Animator poses game, on the bare scene with the writer's animated rig: its Animator plays
// "SampleRise" through "SampleController" (the cube's local y from -1 to 1 over the clip's two
// seconds, in a straight line), one frame of 0.02 s a frame. The clip's own event goes at the
// start, so that nothing runs between the Animator's evaluation and its write; at frame 30 the game
// gives the clip an event "OnRiseMark" at 0.71 s, which a listener on the rig hears, and at frame 40
// it adds a component with "OnAnimatorMove" to the rig. Each handler says the cube's height it sees.
// The game says the cube's y and whether it changed since the previous frame at frames 10, 20, 38
// and 45, read in LateUpdate, after the Animator has written the frame.
using ZanthEngine;

public class RiseMarkListener : MonoBehaviour
{
    public Transform cube;
    public int heard;
    public float heardAt;

    void OnRiseMark(AnimationEvent fired)
    {
        ++heard;
        heardAt = cube.localPosition.y;
    }
}

public class RigMoveWatcher : MonoBehaviour
{
    public Transform cube;
    public int moves;
    public float lastSeen;

    void OnAnimatorMove()
    {
        ++moves;
        lastSeen = cube.localPosition.y;
    }
}

public class AnimatorPosesGame : ModuleGame
{
    const int kMarkFrame = 30;
    const int kWatchFrame = 40;
    const int kQuitFrame = 45;
    const float kMarkTime = 0.71f;

    GameObject m_Rig;
    Transform m_Cube;
    RiseMarkListener m_Listener;
    RigMoveWatcher m_Watcher;
    AnimationClip m_Rise;
    int m_Frames;

    void Start()
    {
        Time.captureFramerate = 50;
        m_Rig = GameObject.Find("AnimatedRig");
        m_Cube = GameObject.Find("AnimatedCube").transform;
        foreach (Object found in Resources.FindObjectsOfTypeAll(typeof(AnimationClip)))
            if (found.name == "SampleRise")
                m_Rise = found as AnimationClip;
        Say("clip events " + m_Rise.events.Length);
        m_Rise.events = new AnimationEvent[0];
        m_Listener = m_Rig.AddComponent<RiseMarkListener>();
        m_Listener.cube = m_Cube;
    }

    void LateUpdate()
    {
        ++m_Frames;
        if (m_Frames == 10 || m_Frames == 20 || m_Frames == 38 || m_Frames == kQuitFrame)
            Say("cube at frame " + m_Frames + " y " + F(m_Cube.localPosition.y) + " changed " + (m_Cube.hasChanged ? 1 : 0));
        m_Cube.hasChanged = false;
        if (m_Frames == kMarkFrame)
        {
            AnimationEvent mark = new AnimationEvent();
            mark.time = kMarkTime;
            mark.functionName = "OnRiseMark";
            m_Rise.AddEvent(mark);
        }
        if (m_Frames == kWatchFrame)
        {
            m_Watcher = m_Rig.AddComponent<RigMoveWatcher>();
            m_Watcher.cube = m_Cube;
        }
        if (m_Frames == kQuitFrame)
        {
            Say("mark heard " + m_Listener.heard + " with the cube at " + F(m_Listener.heardAt));
            Say("moves seen " + m_Watcher.moves + " the last with the cube at " + F(m_Watcher.lastSeen));
            Finish();
        }
    }
}
