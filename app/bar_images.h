#pragma once
// The images of the context bars' and palettes' buttons: drawn by the program from a label (a
// word in Liberation Sans, a letter in the Symbol face, a B, I or U in Liberation Serif, or the
// lines of a justification), each with a second, disabled face; and the recolouring that puts
// an image on the bar face.
//
// Drawn images sit on a key colour, which the recolouring reads from the image's top-left
// pixel: that colour becomes the bar face (the GUI layer's colour 25), black the button text
// colour (24), grey the shadow (27) and white the highlight (26); other colours stay.

#include "platform/gui/Bitmap.h"

class ToolBox;

namespace bar_images {

// The first and one past the last image id drawn here (normal faces even, disabled odd).
inline constexpr int kFirstImage = 5000;
inline constexpr int kImageLimit = 5400;

// Draws and registers (gui::registerImage) every button image; once per process.
void registerItemImages();

// The image on the bar face.  An empty image stays empty.
Bitmap recolourImage(const Bitmap& image);
// Every button image and second image of the box, recoloured.
void recolourToolBoxImages(ToolBox& box);

}  // namespace bar_images
