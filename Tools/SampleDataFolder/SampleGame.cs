// The sample game's one script: it says when it starts, asks the player to quit three seconds
// later and says when the quit reaches it. Started with the switch -sampleCancelQuit it refuses
// the first quit, shows that the frames go on, and then quits for good.
using ZanthEngine;

public class SampleGame : MonoBehaviour
{
    const float kSecondsBeforeQuit = 3.0f;

    float m_QuitTime;
    bool m_CancelNextQuit;
    bool m_QuitCancelled;
    bool m_QuitAsked;

    void Start()
    {
        m_CancelNextQuit = Application.HasARGV("sampleCancelQuit");
        m_QuitTime = Time.realtimeSinceStartup + kSecondsBeforeQuit;
        Debug.Log("Sample game: started; quitting in 3 seconds");
    }

    void Update()
    {
        if (m_QuitCancelled)
        {
            m_QuitCancelled = false;
            Debug.Log("Sample game: the frames go on after the cancelled quit");
            Application.Quit();
            return;
        }
        if (m_QuitAsked || Time.realtimeSinceStartup < m_QuitTime)
            return;
        m_QuitAsked = true;
        Debug.Log("Sample game: quitting");
        Application.Quit();
    }

    void OnApplicationQuit()
    {
        if (m_CancelNextQuit)
        {
            m_CancelNextQuit = false;
            m_QuitCancelled = true;
            Application.CancelQuit();
            Debug.Log("Sample game: OnApplicationQuit, quit cancelled");
            return;
        }
        Debug.Log("Sample game: OnApplicationQuit");
    }
}
