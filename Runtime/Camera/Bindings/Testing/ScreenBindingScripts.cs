// Scripts that drive the Screen bindings; the native test reads what reached the screen manager.
using System.Text;
using ZanthEngine;

namespace ZanthTests
{
    public static class ScreenBindingScripts
    {
        // Everything the getters answer, in one line.
        public static string Describe()
        {
            StringBuilder text = new StringBuilder();
            Resolution current = Screen.currentResolution;
            text.AppendFormat("{0}x{1} fullscreen={2} dpi={3} orientation={4} sleep={5} current={6}x{7}@{8} rotate=",
                              Screen.width, Screen.height, Screen.fullScreen ? 1 : 0, Screen.dpi, Screen.orientation,
                              Screen.sleepTimeout, current.width, current.height, current.refreshRate);
            bool[] rotations = {Screen.autorotateToPortrait, Screen.autorotateToPortraitUpsideDown,
                                Screen.autorotateToLandscapeLeft, Screen.autorotateToLandscapeRight};
            foreach (bool allowed in rotations)
                text.Append(allowed ? '1' : '0');
            text.Append(" resolutions=");
            foreach (Resolution resolution in Screen.resolutions)
                text.AppendFormat("{0}x{1}@{2};", resolution.width, resolution.height, resolution.refreshRate);
            return text.ToString();
        }

        public static void SetResolution(int width, int height, bool fullscreen, int refreshRate)
        {
            Screen.SetResolution(width, height, fullscreen, refreshRate);
        }
        public static void SetResolutionWithoutRate(int width, int height, bool fullscreen)
        {
            Screen.SetResolution(width, height, fullscreen);
        }
        public static void SetFullScreen(bool fullscreen) { Screen.fullScreen = fullscreen; }
        public static void SetAutorotation(int which, bool allowed)
        {
            switch (which)
            {
                case 0: Screen.autorotateToPortrait = allowed; break;
                case 1: Screen.autorotateToPortraitUpsideDown = allowed; break;
                case 2: Screen.autorotateToLandscapeLeft = allowed; break;
                default: Screen.autorotateToLandscapeRight = allowed; break;
            }
        }
        public static void SetOrientation(int orientation) { Screen.orientation = orientation; }
        public static void SetSleepTimeout(int timeout) { Screen.sleepTimeout = timeout; }
    }
}
