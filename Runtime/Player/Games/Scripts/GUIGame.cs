// The immediate-mode GUI's game, drawn in a window titled "GUI Game": on the bare scene its OnGUI
// shows a button "Press" in (100, 100, 200, 60) from the window's top left and, beside it, a button
// without text whose tooltip is "tip" in (400, 100, 100, 60). It says when it has drawn 15 frames
// ("button shown"), every press of the mouse it sees with where it was, each click of the button
// with the count so far, and, in every repaint that finds the pointer somewhere new, where it is and
// what the GUI's tooltip reads after both buttons; ten frames after the first click it quits.
using ZanthEngine;

public class GUIGame : ModuleGame
{
    const int kShownFrames = 15;
    const int kFramesAfterClick = 10;

    int m_Frames;
    int m_Clicks;
    int m_QuitFrame = -1;
    float m_RepaintX = float.NaN;
    float m_RepaintY = float.NaN;

    void Start()
    {
        Time.captureFramerate = 50;
    }

    void Update()
    {
        ++m_Frames;
        if (m_Frames == kShownFrames)
            Say("button shown");
        if (m_QuitFrame >= 0 && m_Frames >= m_QuitFrame)
            Finish();
    }

    // Shows the button "Press" in (100, 100, 200, 60) and says where the current event pressed the
    // mouse, if it did; answers whether the button was clicked. Called from OnGUI.
    public static bool PressButton()
    {
        Event current = Event.current;
        if (current.type == EventType.MouseDown)
            Say("mouse down at " + F(current.mousePosition.x) + " " + F(current.mousePosition.y));
        return GUI.Button(new Rect(100, 100, 200, 60), "Press");
    }

    void OnGUI()
    {
        if (PressButton())
        {
            ++m_Clicks;
            Say("button clicked " + m_Clicks);
            if (m_QuitFrame < 0)
                m_QuitFrame = m_Frames + kFramesAfterClick;
        }
        GUI.Button(new Rect(400, 100, 100, 60), new GUIContent("", "tip"));

        Event current = Event.current;
        if (current.type != EventType.Repaint)
            return;
        float x = current.mousePosition.x;
        float y = current.mousePosition.y;
        if (x == m_RepaintX && y == m_RepaintY)
            return;
        m_RepaintX = x;
        m_RepaintY = y;
        Say("repaint at " + F(x) + " " + F(y) + " tooltip '" + GUI.tooltip + "'");
    }
}
