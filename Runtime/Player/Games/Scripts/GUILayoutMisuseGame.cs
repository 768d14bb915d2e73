// The layout GUI's game of mistakes, drawn in a window titled "GUI Layout Misuse": every frame its
// OnGUI lays out a button in an area, and in one repaint (frame 10) it also asks for the area's last
// rect before its first control, ends a row and a scroll view it never began, asks for a grid of
// no columns, says "misused", and calls for a button the layout event never recorded. It says
// "recovered" in the next repaint that lays out as usual, and quits at frame 30.
using ZanthEngine;

public class GUILayoutMisuseGame : ModuleGame
{
    const int kMisuseFrame = 10;
    const int kFrames = 30;

    int m_Frames;
    bool m_Misused;
    bool m_Recovered;

    void Start()
    {
        Time.captureFramerate = 50;
    }

    void Update()
    {
        ++m_Frames;
        if (m_Frames >= kFrames)
            Finish();
    }

    void OnGUI()
    {
        bool repaint = Event.current.type == EventType.Repaint;
        bool misuse = !m_Misused && repaint && m_Frames == kMisuseFrame;
        GUILayout.BeginArea(new Rect(10, 10, 200, 200));
        if (misuse)
            GUILayoutUtility.GetLastRect();
        GUILayout.Button("First");
        GUILayout.EndArea();
        if (misuse)
        {
            m_Misused = true;
            GUILayout.EndHorizontal();
            GUI.EndScrollView();
            GUI.SelectionGrid(new Rect(300, 10, 100, 40), 0, new string[] { "a", "b" }, 0);
            Say("misused");
            GUILayout.Button("Unrecorded");
        }
        else if (m_Misused && repaint && !m_Recovered)
        {
            m_Recovered = true;
            Say("recovered");
        }
    }
}
