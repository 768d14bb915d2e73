// A crane as a game's author writes it on day one: one legacy Animation hauls the trolley along the
// jib and the crate hung below it, both along x at the same speed. Once the haul has run dropAt
// seconds the crane lets its crate go: the hung crate is destroyed (a loose copy would fall from
// there) and a fresh one is hung in its place, under the same name, for the clip to carry on.
using ZanthEngine;

public class DayOneCrane : MonoBehaviour
{
    public float jibLength = 8f;
    public float haulSeconds = 2f;
    public float dropAt = 1f;
    public Transform trolley;
    public Transform load;
    public GameObject droppedLoad;
    public int cratesDropped;
    Animation m_Animation;

    // A straight run from 0 to `to` over the haul: the tangents of both keys are its slope.
    AnimationCurve Run(float to)
    {
        float slope = to / haulSeconds;
        return new AnimationCurve(new Keyframe(0f, 0f, slope, slope), new Keyframe(haulSeconds, to, slope, slope));
    }

    static AnimationCurve Still(float value)
    {
        return new AnimationCurve(new Keyframe(0f, value), new Keyframe(1f, value));
    }

    void Start()
    {
        trolley = transform.Find("Trolley");
        load = transform.Find("Load");
        AnimationClip haul = new AnimationClip();
        haul.legacy = true;
        haul.wrapMode = WrapMode.Loop;
        haul.SetCurve("Trolley", typeof(Transform), "localPosition.x", Run(jibLength));
        haul.SetCurve("Trolley", typeof(Transform), "localPosition.y", Still(0f));
        haul.SetCurve("Trolley", typeof(Transform), "localPosition.z", Still(0f));
        haul.SetCurve("Load", typeof(Transform), "localPosition.x", Run(jibLength));
        haul.SetCurve("Load", typeof(Transform), "localPosition.y", Still(-1f));
        haul.SetCurve("Load", typeof(Transform), "localPosition.z", Still(0f));
        m_Animation = GetComponent<Animation>();
        if (m_Animation == null)
            m_Animation = gameObject.AddComponent<Animation>();
        m_Animation.AddClip(haul, "Haul");
        m_Animation.Play("Haul");
    }

    public float HaulTime()
    {
        return m_Animation["Haul"].time;
    }

    void Update()
    {
        if (cratesDropped > 0 || HaulTime() < dropAt)
            return;
        droppedLoad = load.gameObject;
        Debug.Log("Crane drops its crate at " + load.localPosition.x.ToString("F2"));
        Destroy(droppedLoad);
        ++cratesDropped;
        GameObject fresh = new GameObject("Load");
        fresh.transform.SetParent(transform, false);
        load = fresh.transform;
    }
}
