// Floating palettes (rules in KPaletteWindow.h).
#include "app/KPaletteWindow.h"

#include <stdexcept>
#include <string>

#include "app/bar_images.h"
#include "options/KOptions.h"
#include "platform/gui/Resource.h"

// A windowResource other than 1001 or 1000 falls through to PALETTE_MATRIX, so 1002 is not checked
// here; the index later selects the stored place in the options.
KPaletteWindow::KPaletteWindow(Window* parent, int windowResource, int toolBoxResource, bool popContext)
    : FloatingWindow(parent, WB_FRAME),
      owner_(parent),
      paletteIndex_(windowResource == kSymbolPalette       ? PALETTE_GREEK
                    : windowResource == kExpressionPalette ? PALETTE_BASIC
                                                           : PALETTE_MATRIX),
      toolBoxResource_(toolBoxResource) {
    (void)popContext;
    const gui::FloatingDesc* window = gui::findFloating(windowResource);
    const gui::FloatingDesc* tools = gui::findFloating(toolBoxResource);
    // The message names the window's resource when that one is missing, even if both are, and the
    // tool box's only when the window's was found.
    if (!window || !tools)
        throw std::runtime_error("floating-window resource " + std::to_string(window ? toolBoxResource : windowResource) +
                                 " not found");
    setText(window->title);
    bar_images::registerItemImages();
    tools_ = std::make_unique<ToolBox>(this, tools->tools);
    // One size serves both: the tool box fills it from (0, 0) and the window's output area is set
    // to the same value below.
    const Size need = tools_->calcWindowSize();
    tools_->setPosSizePixel(Point(0, 0), need);
    tools_->setBackgroundBrush(Brush(Color(COL_BUTTONFACE)));
    tools_->show();
    setBackgroundBrush(Brush(Color(COL_BUTTONFACE)));
    setOutputSizePixel(need);
}

// The tool box goes first, then the floating window.
KPaletteWindow::~KPaletteWindow() { tools_.reset(); }

void KPaletteWindow::showPalette(bool visible) {
    if (visible && !imagesRecoloured_) {
        // Set before the work, so an error raised while drawing does not make the next showing try
        // again; hiding a palette never shown leaves it false.
        imagesRecoloured_ = true;
        if (const gui::FloatingDesc* tools = gui::findFloating(toolBoxResource_))
            bar_images::drawToolBoxImages(*tools_, tools->tools);
        else
            bar_images::recolourToolBoxImages(*tools_);
        if (owner_ && theOptions && theOptions->placeComputedPalettes(frameExtraPixel(owner_))) {
            // Read only after placeComputedPalettes has returned true, and applied before show, so
            // the palette appears at its final place.
            const PalettePlacement& place = theOptions->palettes[paletteIndex_];
            setPosPixel(Point(place.x, place.y));
        }
    }
    show(visible);
}

void KPaletteWindow::enableAll(bool on) {
    // Items are enabled by id, so positions whose id is 0 are passed over.
    for (uint16_t pos = 0; pos < tools_->getItemCount(); ++pos)
        if (const uint16_t id = tools_->getItemId(pos)) tools_->enableItem(id, on);
}

void KPaletteWindow::toolWindowSheetOn() { enableAll(false); }
// Enables every button with an id, whatever its state was before toolWindowSheetOn; no earlier
// state is kept.
void KPaletteWindow::toolWindowSheetOff() { enableAll(true); }
