// The bundle download game, headless: it downloads the asset bundle that the test's server at
// "-gameUrl BASE" answers, three times, each download waited for with WWW.isDone:
//   "plain":         new WWW(BASE + "/bundle"), a download that feeds the bundle as it arrives;
//   "cached first":  new WWW(BASE + "/cached", version, 0) through the bundle cache, which holds
//                    nothing of that version yet (it says whether it did before and does after);
//   "cached second": the same URL and version again, which the cache serves from disk.
// The plain download's priority is set to Low at once and again every frame while it runs, as the
// bundle arrives and is fed to its load; the cached ones keep the default, Normal. For each it says
// whether the download finished within a minute of real time, its error, the priority it reads
// back, whether it gave a bundle, and the name of the object the bundle gives for
// "assets/kept.prefab"; it unloads each bundle (keeping its objects) before the next download so
// that the same bundle can be loaded again.
using System.Collections;
using ZanthEngine;

public class WWWBundleGame : ModuleGame
{
    // The whole game's patience, counted from its test's first wait: the tree's answer time.
    const float kPatienceSeconds = 120.0f;
    static readonly Hash128 kVersion = new Hash128(1u, 2u, 3u, 4u);

    string m_Base;

    void Start()
    {
        m_Base = Application.GetValueForARGV("gameUrl");
        StartCoroutine(Play());
    }

    IEnumerator Play()
    {
        yield return StartCoroutine(Download("plain", new WWW(m_Base + "/bundle"), ThreadPriority.Low));
        string cachedUrl = m_Base + "/cached";
        // The cache reads its folder on a thread of its own; a download started before it is ready
        // is not cached.
        while (!Caching.ready && !OutOfPatience(kPatienceSeconds))
            yield return null;
        Say("cache ready " + Caching.ready);
        Say("cached before " + Caching.IsVersionCached(cachedUrl, kVersion));
        yield return StartCoroutine(Download("cached first", new WWW(cachedUrl, kVersion, 0u), null));
        Say("cached after " + Caching.IsVersionCached(cachedUrl, kVersion));
        yield return StartCoroutine(Download("cached second", new WWW(cachedUrl, kVersion, 0u), null));
        Finish();
    }

    IEnumerator Download(string key, WWW www, ThreadPriority? priority)
    {
        if (priority.HasValue)
            www.threadPriority = priority.Value;
        while (!www.isDone && !OutOfPatience(kPatienceSeconds))
        {
            yield return null;
            if (priority.HasValue)
                www.threadPriority = priority.Value;
        }
        if (!www.isDone)
        {
            Say(key + " never done");
            yield break;
        }
        AssetBundle bundle = www.assetBundle;
        Object kept = bundle != null ? bundle.LoadAsset("assets/kept.prefab") : null;
        Say(key + " done error \"" + www.error + "\" priority " + www.threadPriority + " bundle " + (bundle != null) +
            " kept " + (kept != null ? kept.name : "nothing"));
        if (bundle != null)
            bundle.Unload(false);
        www.Dispose();
    }
}
