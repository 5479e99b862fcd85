#pragma once
// The images of the context bars' and palettes' buttons: drawn by the program from a label (a
// word in Liberation Sans, a letter in the Symbol face, a B, I or U in Liberation Serif, or the
// lines of a justification), each with a second, disabled face; and the recolouring that puts
// an image on the bar face.
//
// Drawn images sit on a key colour, which the recolouring reads from the image's top-left
// pixel: that colour becomes the bar face (the GUI layer's colour 25), black the button text
// colour (24), grey the shadow (27) and white the highlight (26); other colours stay.

#include <initializer_list>

#include "platform/gui/Bitmap.h"

class ToolBox;
namespace gui {
struct ToolBoxDesc;
}

namespace bar_images {

// The first and one past the last image id drawn here (normal faces even, disabled odd).
inline constexpr int kFirstImage = 5000;
inline constexpr int kImageLimit = 5400;
// The palettes' images, from here to kImageLimit; the context bars' come before.
inline constexpr int kFirstPaletteImage = 5074;

// Registers (gui::registerImage) every button image; once per process.  The images are drawn
// when their bar or palette is first shown (drawnImage): the bars and palettes are made at
// start-up, mostly to stay hidden, and their sizes follow their images' sizes, so each label
// is measured now and registered as a blank face of its size.  The labels of the tool boxes
// named in `lastInTheirBar` (resource ids of boxes that end their bar and show labels of their
// own: their buttons' widths place nothing else, and every face has the same height) are
// measured when first drawn instead, and meanwhile registered as blank faces of the least
// width, so that a font that only such labels use is not loaded before their bar is shown.
void registerItemImages(std::initializer_list<int> lastInTheirBar = {});
// Starts measuring the palettes' labels (those in the Symbol face and in Liberation Serif, but
// those of the boxes in `lastInTheirBar`) with gui::runWithFonts, so that at a program's start
// they are measured on the thread that sets up the fonts while the frame is built, and
// registerItemImages takes their widths when it comes: it measures the other labels first and
// then waits for the rest of the job, so that the two run side by side.  The
// bars' words in Liberation Sans are left to registerItemImages: a bar shown at the start draws
// its words in that face, so the main thread loads its font engine either way, while the
// palettes' faces are drawn only when a palette is first shown.  The widths are the same on
// either thread: the same fonts and texts through the same device code.  Call it after the
// resources are loaded; once per process, before registerItemImages (a later call does nothing).
void measureLabelsAhead(std::initializer_list<int> lastInTheirBar = {});
// The width of the label of an image id (either face) as measured now on the calling thread in
// the label's font, the measure registration and drawing take; 0 for the drawn lines, -1 for an
// id not drawn here.
long measureLabelWidth(int id);
// The width registration or a first drawing took for that label; -1 before (and for an id not
// drawn here).
long takenLabelWidth(int id);
// The image of an id as drawn: an image of a label here is drawn the first time it is asked
// for and kept (the registry keeps its blank face); any other id answers its registered image.
Bitmap drawnImage(int id);

// The image on the bar face.  An empty image stays empty.
Bitmap recolourImage(const Bitmap& image);
// Every button image and second image of the box, recoloured.
void recolourToolBoxImages(ToolBox& box);
// The box's buttons given the drawn images of the ids their resource names (drawnImage),
// recoloured.
void drawToolBoxImages(ToolBox& box, const gui::ToolBoxDesc& desc);
// The same for the box made from the tool-box resource of that id; a box of no such resource
// has its own images recoloured (recolourToolBoxImages).
void drawToolBoxImages(ToolBox& box, int toolBoxResource);

}  // namespace bar_images
