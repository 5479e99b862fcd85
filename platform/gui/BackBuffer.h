#pragma once
// Showing a window's back buffer outside the paint cycle, and the colour count asked through a
// native device context: what the 3-D plot library's rendering contexts and the display
// palette need of a window beyond Window.h.

class Window;

namespace gui {

// The back buffer on the screen at once (drawing made outside a paint, such as a buffer swap
// of the plot library's target); inside the window's own paint the end of that paint shows it.
void showBackBuffer(Window& window);
// The colour count of the device behind a native device context (OutputDevice::getNativeDC;
// null stands for the display).  Every device of this layer is true colour.
long nativeDcColorCount(void* nativeDc);

}  // namespace gui
