// Behaviours that join the render manager's OnRenderObject list, the GUI's listener list and the
// audio module's filters, each reporting its calls through the journal.
using ZanthEngine;

namespace ZanthTests
{
    // Hears its camera's events; asks the test to destroy the camera from the last of them.
    public class CameraEventListener : MonoBehaviour
    {
        void OnPreCull() { Journal.Record("OnPreCull"); }
        void OnPreRender() { Journal.Record("OnPreRender"); }
        void OnPostRender()
        {
            Journal.Record("OnPostRender");
            Journal.Signal("DestroyCamera");
        }
    }

    public class RenderObjectFirst : MonoBehaviour
    {
        void Start() { Journal.Record("First.Start"); }
        void OnRenderObject() { Journal.Record("First.OnRenderObject"); }
    }

    public class RenderObjectSecond : MonoBehaviour
    {
        void Start() { Journal.Record("Second.Start"); }
        void OnRenderObject()
        {
            Journal.Record("Second.OnRenderObject");
            Journal.Signal("OnRenderObject");
        }
    }

    public class GUIReceiver : MonoBehaviour
    {
        void Start() { Journal.Record("GUIReceiver.Start"); }
        void OnGUI() { Journal.Record("GUIReceiver.OnGUI"); }
    }

    public class AudioFilterReceiver : MonoBehaviour
    {
        void OnAudioFilterRead(float[] data, int channels) { Journal.Record("OnAudioFilterRead"); }
    }
}

namespace ZanthTests
{
    public class ImageFilterPlain : MonoBehaviour
    {
        void Start() { Journal.Record("Filter.Start"); }
        void OnRenderImage(RenderTexture source, RenderTexture destination)
        {
            Journal.Record("OnRenderImage " + ((object)source == null ? "null" : "texture") + " " +
                           ((object)destination == null ? "null" : "texture"));
        }
    }

    public class ImageFilterFlagged : MonoBehaviour
    {
        [ImageEffectOpaque]
        [ImageEffectTransformsToLDR]
        void OnRenderImage(RenderTexture source, RenderTexture destination) { Journal.Record("Flagged.OnRenderImage"); }
    }

    public class ImageFilterLDR : MonoBehaviour
    {
        [ImageEffectTransformsToLDR]
        void OnRenderImage(RenderTexture source, RenderTexture destination) { Journal.Record("LDR.OnRenderImage"); }
    }
}
