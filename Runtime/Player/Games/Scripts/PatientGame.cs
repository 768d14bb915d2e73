// The suite's own game for its clocks: it says "playing" at its first frame and plays on, waiting
// for nothing, until it is out of patience (kPatienceSeconds after its test first waited on it);
// then it says "gave up" and quits. Started with "-gameNeverGivesUp" it plays until it is stopped.
using ZanthEngine;

public class PatientGame : ModuleGame
{
    const float kPatienceSeconds = 1.0f;

    bool m_Playing;
    bool m_NeverGivesUp;

    void Start()
    {
        m_NeverGivesUp = Application.HasARGV("gameNeverGivesUp");
    }

    void Update()
    {
        if (!m_Playing)
        {
            m_Playing = true;
            Say("playing");
        }
        if (!m_NeverGivesUp && OutOfPatience(kPatienceSeconds))
        {
            Say("gave up");
            Finish();
        }
    }
}
