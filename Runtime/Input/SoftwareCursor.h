#pragma once
// The software cursor: while a script's cursor is in the software mode the window hides its own and
// the frame draws the cursor texture at the mouse, its hotspot on the pointer, over everything else
// (the render step calls this after the overlays of the first display). Main thread.

void DrawSoftwareCursor();
