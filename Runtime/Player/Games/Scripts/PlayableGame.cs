// The playable game, on the bare scene with the writer's animated rig stored without a controller
// and its clip "SampleRise" (the cube's local y from -1 to 1 over two seconds, in a straight line)
// loaded with the scene: the script finds the clip, makes a graph of one clip playable at speed 2
// and plays it on the rig's Animator, one frame of 0.02 s a frame. It says the cube's local y at
// frames 10 and 20, after the Animator has written them, and at frame 60, when the clip has ended.
using ZanthEngine;
using ZanthEngine.Experimental.Director;

public class PlayableGame : ModuleGame
{
    const float kSpeed = 2.0f;
    Transform m_Cube;
    int m_Frames;

    void Start()
    {
        Time.captureFramerate = 50;
        AnimationClip rise = null;
        foreach (Object found in Resources.FindObjectsOfTypeAll(typeof(AnimationClip)))
            if (found.name == "SampleRise")
                rise = found as AnimationClip;
        Animator animator = GameObject.Find("AnimatedRig").GetComponent<Animator>();
        m_Cube = GameObject.Find("AnimatedCube").transform;
        AnimationClipPlayable playable = AnimationClipPlayable.Create(rise);
        playable.speed = kSpeed;
        animator.Play(playable);
        Say("playing " + playable.clip.name + " at speed " + F(playable.speed) + " length " + F(rise.length) +
            " controller " + (animator.runtimeAnimatorController == null ? 0 : 1));
    }

    void LateUpdate()
    {
        ++m_Frames;
        if (m_Frames == 10 || m_Frames == 20 || m_Frames == 60)
            Say("cube at frame " + m_Frames + " y " + F(m_Cube.localPosition.y));
        if (m_Frames == 60)
            Finish();
    }
}
