// A door as a game's author writes it on day one: it hangs on its own pivot inside a frame that may
// stand at any angle, swings outward (the negative way about its local y) when opened until it
// stands openAngle from shut, and back when closed. It reads its own swing from its local angle,
// which runs 0..360 like every euler angle a script reads: shut is 0, open outward 360 - openAngle.
using ZanthEngine;

public class DayOneDoor : MonoBehaviour
{
    public float openAngle = 100f;
    public float swingSpeed = 90f;
    public bool isOpen;
    public bool isShut = true;
    public bool opening;
    public bool closing;
    public float swungFor;

    public void Open()
    {
        if (isOpen || opening)
            return;
        opening = true;
        closing = false;
        isShut = false;
        swungFor = 0f;
    }

    public void Close()
    {
        if (isShut || closing)
            return;
        closing = true;
        opening = false;
        isOpen = false;
        swungFor = 0f;
    }

    // How far the door stands open, in degrees.
    public float OpenBy()
    {
        float angle = transform.localEulerAngles.y;
        return angle < 0.5f ? 0f : 360f - angle;
    }

    void Update()
    {
        if (opening)
        {
            swungFor += Time.deltaTime;
            transform.Rotate(0f, -swingSpeed * Time.deltaTime, 0f);
            float angle = transform.localEulerAngles.y;
            // Just past shut the angle reads a little under 360; it has opened far enough once it
            // comes down to the open angle.
            if (angle > 1f && angle <= 360f - openAngle)
            {
                transform.localEulerAngles = new Vector3(0f, 360f - openAngle, 0f);
                opening = false;
                isOpen = true;
                Debug.Log("Door '" + name + "' open after " + swungFor.ToString("F2") + " s");
            }
        }
        else if (closing)
        {
            swungFor += Time.deltaTime;
            transform.Rotate(0f, swingSpeed * Time.deltaTime, 0f);
            float angle = transform.localEulerAngles.y;
            // Shut once the swing comes round past 360 to a small angle.
            if (angle < 180f)
            {
                transform.localEulerAngles = Vector3.zero;
                closing = false;
                isShut = true;
                Debug.Log("Door '" + name + "' shut after " + swungFor.ToString("F2") + " s");
            }
        }
    }
}
