// The animation game, on the bare scene with the writer's animated rig and humanoid rig (whose
// controllers and avatar only the writer makes), one frame of 0.02 s a frame:
//   - "Legacy Cube": an Animation playing the script's own legacy clip "Ease" (ClampForever): its
//     local y from 0 at 0 s to 1 at 1 s with flat tangents at both keys, x and z held at 0, and an
//     event "OnEaseHalfway" at 0.5 s with the float 2.5. The game says the state's time and the
//     cube's y at frames 15 and 25, the state time at the event, and, at frame 70, the y after the
//     clamp and the y that Sample gives with the state's time set to 0.25.
//   - "AnimatedRig": its Animator plays "Rise" (the cube's local y from -1 to 1 over the clip's two
//     seconds, in a straight line); the game says the state's normalized time and length and the
//     cube's local y at frames 15 and 25.
//   - "HumanoidRig": its Animator plays "Wave" ("Left Arm Down-Up" held at 0.1 until 0.5 s). At frame
//     15 a pose handler reads the animated pose, then writes the pose of every muscle 0 but that one
//     at 0.1, and again with it at 0.4, reading each back: the game says the animated muscle, the
//     most any muscle (or the body's place) read back differs from the one written, the arm
//     muscle read back and how far the left upper arm turned between the two. From frame 20
//     OnAnimatorIK sends the left hand to kHandGoal with full weight; at frame 40 the game says
//     where the hand is. At frame 10 the game says the most that any muscle no clip animates (all but
//     the arm's) reads through a pose handler, and where both ankles stand, with the human scale and
//     the feet's bottom heights; the controller's state has IK on feet, as states have by default.
//     At frame 41 the Animator plays "SampleWave" through a clip playable with foot IK off, and from
//     frame 51 with it on: the game says the same at frames 50 and 60.
// Every reading is taken in LateUpdate, after the animation systems have written the frame.
using ZanthEngine;
using ZanthEngine.Experimental.Director;

public class EaseListener : MonoBehaviour
{
    public int heard;
    public float stateTime = -1.0f;
    public float parameter;

    void OnEaseHalfway(AnimationEvent fired)
    {
        ++heard;
        parameter = fired.floatParameter;
        stateTime = GetComponent<Animation>()["Ease"].time;
    }
}

public class HandReacher : MonoBehaviour
{
    public bool reaching;
    public Vector3 goal;

    void OnAnimatorIK(int layer)
    {
        Animator animator = GetComponent<Animator>();
        animator.SetIKPositionWeight(AvatarIKGoal.LeftHand, reaching ? 1.0f : 0.0f);
        animator.SetIKPosition(AvatarIKGoal.LeftHand, goal);
    }
}

public class AnimationGame : ModuleGame
{
    const int kEarlyFrame = 15;
    const int kLateFrame = 25;
    const int kPoseFrame = 15;
    const int kReachFromFrame = 20;
    const int kReachFrame = 40;
    const int kQuitFrame = 70;
    const int kUndrivenFrame = 10;
    const int kFootIKOffFrame = 41;
    const int kFootIKOnFrame = 51;
    const string kArmMuscle = "Left Arm Down-Up";
    static readonly Vector3 kHandGoal = V(-0.45f, 1.2f, 0.25f);

    Animation m_Legacy;
    EaseListener m_Listener;
    Animator m_Rig;
    Transform m_RigCube;
    Animator m_Humanoid;
    HandReacher m_Reacher;
    AnimationClipPlayable m_Wave;
    int m_Frames;

    void Start()
    {
        Time.captureFramerate = 50;

        GameObject legacy = new GameObject("Legacy Cube");
        m_Legacy = legacy.AddComponent<Animation>();
        m_Listener = legacy.AddComponent<EaseListener>();
        AnimationClip ease = new AnimationClip();
        ease.legacy = true;
        ease.wrapMode = WrapMode.ClampForever;
        ease.SetCurve("", typeof(Transform), "localPosition.x", new AnimationCurve(new Keyframe(0.0f, 0.0f), new Keyframe(1.0f, 0.0f)));
        ease.SetCurve("", typeof(Transform), "localPosition.y",
                      new AnimationCurve(new Keyframe(0.0f, 0.0f, 0.0f, 0.0f), new Keyframe(1.0f, 1.0f, 0.0f, 0.0f)));
        ease.SetCurve("", typeof(Transform), "localPosition.z", new AnimationCurve(new Keyframe(0.0f, 0.0f), new Keyframe(1.0f, 0.0f)));
        AnimationEvent halfway = new AnimationEvent();
        halfway.time = 0.5f;
        halfway.functionName = "OnEaseHalfway";
        halfway.floatParameter = 2.5f;
        ease.AddEvent(halfway);
        m_Legacy.AddClip(ease, "Ease");
        Say("legacy plays " + (m_Legacy.Play("Ease") ? 1 : 0));

        GameObject rig = GameObject.Find("AnimatedRig");
        m_Rig = rig.GetComponent<Animator>();
        m_RigCube = GameObject.Find("AnimatedCube").transform;

        GameObject humanoid = GameObject.Find("HumanoidRig");
        m_Humanoid = humanoid.GetComponent<Animator>();
        m_Reacher = humanoid.AddComponent<HandReacher>();
        m_Reacher.goal = kHandGoal;
    }

    void Update()
    {
        m_Reacher.reaching = m_Frames + 1 >= kReachFromFrame;
    }

    void LateUpdate()
    {
        ++m_Frames;
        if (m_Frames == kEarlyFrame || m_Frames == kLateFrame)
        {
            string at = m_Frames == kEarlyFrame ? "early" : "late";
            Say("legacy " + at + " time " + F(m_Legacy["Ease"].time) + " y " + F(m_Legacy.transform.localPosition.y));
            AnimatorStateInfo state = m_Rig.GetCurrentAnimatorStateInfo(0);
            Say("animator " + at + " time " + F(state.normalizedTime) + " length " + F(state.length) + " y " +
                F(m_RigCube.localPosition.y));
        }
        if (m_Frames == kPoseFrame)
            RoundTripThePose();
        if (m_Frames == kReachFrame)
            Say("hand at " + F(GameObject.Find("LeftHand").transform.position) + " goal " + F(kHandGoal));
        if (m_Frames == kUndrivenFrame)
            SayUndriven("controller");
        if (m_Frames == kFootIKOffFrame)
            PlayWaveWithFootIK(false);
        if (m_Frames == kFootIKOffFrame + 9)
            SayUndriven("foot IK off");
        if (m_Frames == kFootIKOnFrame)
            m_Wave.applyFootIK = true;
        if (m_Frames == kFootIKOnFrame + 9)
            SayUndriven("foot IK on");
        if (m_Frames == kQuitFrame)
        {
            Say("legacy event heard " + m_Listener.heard + " at state time " + F(m_Listener.stateTime) + " with " +
                F(m_Listener.parameter));
            Say("legacy clamped y " + F(m_Legacy.transform.localPosition.y));
            m_Legacy["Ease"].time = 0.25f;
            m_Legacy.Sample();
            Say("legacy sampled at 0.25 y " + F(m_Legacy.transform.localPosition.y));
            Finish();
        }
    }

    void PlayWaveWithFootIK(bool footIK)
    {
        AnimationClip wave = null;
        foreach (Object found in Resources.FindObjectsOfTypeAll(typeof(AnimationClip)))
            if (found.name == "SampleWave")
                wave = found as AnimationClip;
        m_Wave = AnimationClipPlayable.Create(wave);
        m_Wave.applyFootIK = footIK;
        m_Humanoid.Play(m_Wave);
    }

    // The most any muscle but the animated arm's reads, and where the ankles stand.
    void SayUndriven(string label)
    {
        int arm = System.Array.IndexOf(HumanTrait.MuscleName, kArmMuscle);
        HumanPoseHandler handler = new HumanPoseHandler(m_Humanoid.avatar, m_Humanoid.transform);
        HumanPose pose = new HumanPose();
        handler.GetHumanPose(ref pose);
        handler.Dispose();
        float most = 0.0f;
        for (int m = 0; m < pose.muscles.Length; ++m)
            if (m != arm)
                most = System.Math.Max(most, System.Math.Abs(pose.muscles[m]));
        Say("undriven " + label + " most " + F(most) + " left ankle " + F(GameObject.Find("LeftFoot").transform.position) +
            " right ankle " + F(GameObject.Find("RightFoot").transform.position) + " scale " + F(m_Humanoid.humanScale) +
            " bottoms " + F(m_Humanoid.leftFeetBottomHeight) + " " + F(m_Humanoid.rightFeetBottomHeight) + " hips " +
            F(GameObject.Find("Hips").transform.position));
    }

    static Vector3 Direction(string from, string to)
    {
        Vector3 d = Minus(GameObject.Find(to).transform.position, GameObject.Find(from).transform.position);
        float length = Length(d);
        return V(d.x / length, d.y / length, d.z / length);
    }

    // The most any muscle of the pose read differs from the one written, and how far the body moved.
    static float Differs(HumanPose written, HumanPose read)
    {
        float most = Length(Minus(read.bodyPosition, written.bodyPosition));
        for (int m = 0; m < written.muscles.Length; ++m)
            most = System.Math.Max(most, System.Math.Abs(read.muscles[m] - written.muscles[m]));
        return most;
    }

    void RoundTripThePose()
    {
        int arm = System.Array.IndexOf(HumanTrait.MuscleName, kArmMuscle);
        HumanPoseHandler handler = new HumanPoseHandler(m_Humanoid.avatar, m_Humanoid.transform);
        HumanPose pose = new HumanPose();
        handler.GetHumanPose(ref pose);
        float animated = pose.muscles[arm];
        for (int m = 0; m < pose.muscles.Length; ++m)
            pose.muscles[m] = 0.0f;
        pose.muscles[arm] = 0.1f;
        handler.SetHumanPose(ref pose);
        Vector3 armLow = Direction("LeftUpperArm", "LeftLowerArm");
        HumanPose back = new HumanPose();
        handler.GetHumanPose(ref back);
        float lowDiffers = Differs(pose, back);
        pose.muscles[arm] = 0.4f;
        handler.SetHumanPose(ref pose);
        Vector3 armHigh = Direction("LeftUpperArm", "LeftLowerArm");
        handler.GetHumanPose(ref back);
        float highDiffers = Differs(pose, back);
        float cosine = armLow.x * armHigh.x + armLow.y * armHigh.y + armLow.z * armHigh.z;
        float degrees = (float)(System.Math.Acos(System.Math.Min(1.0, cosine)) * 180.0 / System.Math.PI);
        Say("pose animated muscle " + F(animated) + " read back within " + F(System.Math.Max(lowDiffers, highDiffers)) +
            " arm muscle back " + F(back.muscles[arm]) + " arm turned " + F(degrees) + " rising " + F(armHigh.y - armLow.y));
        handler.Dispose();
    }
}
