// A game script's view of the input state, for the tests that drive the real X server and input
// manager: what a behaviour's Update reads after the frame's events were pumped.
using System;
using ZanthEngine;

namespace ZanthInputTests
{
    public static class InputReader
    {
        // The right arrow by code and by name, its down and up of this frame, the horizontal axis
        // and its raw value, the left button held, down and up, and the mouse position: bools as
        // 0 or 1.
        public static float[] ReadFrame()
        {
            Vector3 mouse = Input.mousePosition;
            return new float[] {
                Input.GetKey(KeyCode.RightArrow) ? 1 : 0,
                Input.GetKey("right") ? 1 : 0,
                Input.GetKeyDown(KeyCode.RightArrow) ? 1 : 0,
                Input.GetKeyUp(KeyCode.RightArrow) ? 1 : 0,
                Input.GetAxis("Horizontal"),
                Input.GetAxisRaw("Horizontal"),
                Input.GetMouseButton(0) ? 1 : 0,
                Input.GetMouseButtonDown(0) ? 1 : 0,
                Input.GetMouseButtonUp(0) ? 1 : 0,
                mouse.x,
                mouse.y,
                mouse.z,
            };
        }

        // The desktop has no touches: the count, and what asking for the first one raises.
        public static string ReadFirstTouch()
        {
            try
            {
                Touch touch = Input.GetTouch(0);
                return "touch " + touch.fingerId;
            }
            catch (ArgumentException e)
            {
                return Input.touchCount + " " + e.Message;
            }
        }
    }
}
