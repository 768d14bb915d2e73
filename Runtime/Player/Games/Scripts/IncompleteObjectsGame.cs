// The incomplete objects game, drawn on the bare scene ("Main Camera" five units back on -z, looking
// along +z), with objects that lack a component their main one usually works with:
//   - "Whole": a cube primitive at (-2, 0, 0), as it comes, to show that the scene draws;
//   - "Bare Renderer": an empty object at (0, 0, 0), scale 1, given only a MeshRenderer with a lit
//     material: it has nothing to draw;
//   - "Hollow": a cube primitive at (2, 0, 0) whose MeshFilter the game destroys at frame 10, once
//     it has been drawn: from then on it draws nothing;
//   - "Silent": an AudioSource with no clip, played, played with a null one-shot, played with a
//     delay, sent to 1 s and stopped;
//   - "Still": an Animation with no clips, played by default and, by a name it does not hold, played,
//     cross-faded, blended and queued; and given a null clip.
// The game says what the audio and animation calls answered at frame 5, which renderers were seen at
// frame 30 and quits at frame 50. Game time is 1/50 s a frame.
using ZanthEngine;

public class IncompleteObjectsGame : ModuleGame
{
    const int kHollowedFrame = 10;
    const int kSeenFrame = 30;
    const int kQuitFrame = 50;

    int m_Frames;
    GameObject m_Whole;
    GameObject m_Bare;
    GameObject m_Hollow;

    void Start()
    {
        Time.captureFramerate = 50;
        m_Whole = Box("Whole", V(-2.0f, 0.0f, 0.0f), V(1.0f, 1.0f, 1.0f), true);
        m_Hollow = Box("Hollow", V(2.0f, 0.0f, 0.0f), V(1.0f, 1.0f, 1.0f), true);
        m_Bare = new GameObject("Bare Renderer");
        m_Bare.AddComponent<MeshRenderer>().sharedMaterial = new Material(Shader.Find("Sample/Lit"));
    }

    void PlaySilent()
    {
        AudioSource source = new GameObject("Silent").AddComponent<AudioSource>();
        source.Play();
        bool playedPlaying = source.isPlaying;
        source.PlayOneShot(null);
        bool oneShotPlaying = source.isPlaying;
        source.PlayDelayed(0.5f);
        bool delayedPlaying = source.isPlaying;
        source.time = 1.0f;
        source.Stop();
        Say("silent source playing " + playedPlaying + " after one-shot " + oneShotPlaying + " delayed " +
            delayedPlaying + " time " + F(source.time) + " clip " + (source.clip == null ? "none" : source.clip.name));
    }

    void PlayStill()
    {
        GameObject still = new GameObject("Still");
        still.transform.position = V(0.0f, 3.0f, 0.0f);
        Animation animation = still.AddComponent<Animation>();
        bool playedDefault = animation.Play();
        bool playedMissing = animation.Play("Missing");
        animation.CrossFade("Missing");
        animation.Blend("Missing");
        AnimationState queued = animation.PlayQueued("Missing");
        string addedNull = "nothing";
        try
        {
            animation.AddClip(null, "Nothing");
        }
        catch (System.NullReferenceException)
        {
            addedNull = "NullReferenceException";
        }
        animation.Sample();
        animation.Stop();
        Say("still animation default " + playedDefault + " missing " + playedMissing + " queued " +
            (queued == null ? "none" : "some") + " add null raised " + addedNull + " playing " + animation.isPlaying +
            " clips " + animation.GetClipCount() + " state " + (animation["Missing"] == null ? "none" : "some") +
            " at " + F(still.transform.position));
    }

    void Update()
    {
        ++m_Frames;
        if (m_Frames == 5)
        {
            PlaySilent();
            PlayStill();
        }
        if (m_Frames == kHollowedFrame)
        {
            Destroy(m_Hollow.GetComponent<MeshFilter>());
            Say("hollowed");
        }
        if (m_Frames == kSeenFrame)
        {
            Say("seen whole " + m_Whole.GetComponent<MeshRenderer>().isVisible + " bare " +
                m_Bare.GetComponent<MeshRenderer>().isVisible + " hollow " +
                m_Hollow.GetComponent<MeshRenderer>().isVisible + " hollow filter " +
                (m_Hollow.GetComponent<MeshFilter>() == null ? "gone" : "kept"));
        }
        if (m_Frames >= kQuitFrame)
            Finish();
    }
}
