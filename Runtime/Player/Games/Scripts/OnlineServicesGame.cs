// The online services game: a project whose connected services run in test mode against the
// test's server. It waits for the remote settings the configuration service delivers and says the
// three it knows ("lives" a whole number, "speed" a fraction, "mode" a text) and, with the wrong
// type asked, the default it gets; then it sends the custom event "level" (n 4, name "cave") and
// says what the handler answered. It plays on until the test, having seen the event arrive, leaves
// the file "heard" in the game's folder (beside its data folder), and then quits.
using ZanthEngine;
using ZanthEngine.Analytics;

public class OnlineServicesGame : ModuleGame
{
    const float kSecondsToWait = 60.0f;

    bool m_Updated;
    bool m_Sent;

    void Start()
    {
        RemoteSettings.Updated += OnSettingsUpdated;
    }

    void OnSettingsUpdated()
    {
        m_Updated = true;
    }

    void Update()
    {
        if (OutOfPatience(kSecondsToWait))
        {
            Say(m_Sent ? "the event was never heard" : "no settings came");
            Finish();
            return;
        }
        if (m_Sent && System.IO.File.Exists(Application.dataPath + "/../heard"))
            Finish();
        if (!m_Updated || m_Sent)
            return;
        m_Sent = true;
        Say("settings lives " + RemoteSettings.GetInt("lives") + " speed " + F(RemoteSettings.GetFloat("speed")) + " mode " +
            RemoteSettings.GetString("mode") + " mismatched " + RemoteSettings.GetInt("speed", 7));
        ZanthAnalyticsHandler handler = new ZanthAnalyticsHandler();
        CustomEventData data = new CustomEventData("level");
        data.AddInt32("n", 4);
        data.AddString("name", "cave");
        Say("event answered " + handler.SendCustomEvent(data));
        data.Dispose();
        handler.Dispose();
    }
}
