// The cameraless GUI game, on the bare scene from which it takes the camera and the light in its
// Awake, before anything is drawn: the scene then holds no camera and no light at all. Its OnGUI
// shows GUIGame's button "Press" in (100, 100, 200, 60) from the window's top left.
// Drawn (in a window titled "Cameraless GUI") it says when it has played 15 frames
// ("button shown"), every press of the mouse its OnGUI sees and each click of the button; ten
// frames after the first click it quits. Started with "-gameQuitsAlone" (headless, where no one
// clicks) it quits at frame 30. Either way it says, as it quits, how many frames its Update,
// FixedUpdate and LateUpdate saw and how many repaints its OnGUI drew. Game time is 1/50 s a frame,
// the fixed step's length.
using ZanthEngine;

public class CameralessGUIGame : ModuleGame
{
    const int kShownFrames = 15;
    const int kFramesAfterClick = 10;
    const int kAloneFrames = 30;

    bool m_QuitsAlone;
    int m_Frames;
    int m_FixedSteps;
    int m_LateFrames;
    int m_Repaints;
    int m_Clicks;
    int m_QuitFrame = -1;

    void Awake()
    {
        Time.captureFramerate = 50;
        Time.fixedDeltaTime = 0.02f;
        foreach (Object camera in FindObjectsOfType(typeof(Camera)))
            DestroyImmediate(((Camera)camera).gameObject);
        foreach (Object light in FindObjectsOfType(typeof(Light)))
            DestroyImmediate(((Light)light).gameObject);
        Say("left cameras " + FindObjectsOfType(typeof(Camera)).Length + " lights " + FindObjectsOfType(typeof(Light)).Length +
            " main " + (Camera.main == null ? "none" : "some"));
    }

    void Start()
    {
        m_QuitsAlone = Application.HasARGV("gameQuitsAlone");
    }

    void FixedUpdate()
    {
        ++m_FixedSteps;
    }

    void Update()
    {
        ++m_Frames;
        if (m_Frames == kShownFrames)
            Say("button shown");
        if ((m_QuitsAlone && m_Frames >= kAloneFrames) || (m_QuitFrame >= 0 && m_Frames >= m_QuitFrame))
        {
            Say("played frames " + m_Frames + " fixed " + m_FixedSteps + " late " + m_LateFrames + " repaints " +
                (m_Repaints > 0 ? "some" : "none"));
            Finish();
        }
    }

    void LateUpdate()
    {
        ++m_LateFrames;
    }

    void OnGUI()
    {
        if (Event.current.type == EventType.Repaint)
            ++m_Repaints;
        if (GUIGame.PressButton())
        {
            ++m_Clicks;
            Say("button clicked " + m_Clicks);
            if (m_QuitFrame < 0)
                m_QuitFrame = m_Frames + kFramesAfterClick;
        }
    }
}
