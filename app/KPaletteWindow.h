#pragma once
// KPaletteWindow: a floating palette, a floating window holding one tool box, both from one
// floating-window resource: 1001 "Symbol" (Greek letters and constants, ini name "Greek"), 1000
// "Expression" (templates, "Basic") and 1002 "Matrix" (matrix templates, "Matrix").  A click on
// a button runs the main frame's select handler: an item id from 4051 to 4795 inserts the
// item's text as a math template at the caret.  The buttons' images are drawn and recoloured
// for the bar face when the palette is first shown (showPalette): the palettes are made at
// start-up but mostly stay hidden; recolouring their images was a twentieth of the start-up's
// work and drawing them 7 % of its instructions.  Until then the buttons hold blank faces of
// the images' sizes (the palettes' sizes follow them).
// The window is as large as the tool box needs.  A palette whose place the options worked out
// (none was stored) is placed again when it is first shown, now with the window manager's
// frame (title bar and borders, measured on the shown main frame) counted in its size, so that
// the palettes' frames do not cover each other.
//
// Ownership: the application object owns the three palettes (built and deleted in Main's
// steps); each palette owns its tool box.

#include <memory>

#include "platform/gui/ToolBox.h"
#include "platform/gui/Window.h"


class KPaletteWindow : public FloatingWindow {
public:
    // The resources of the three palettes.
    static constexpr int kSymbolPalette = 1001;
    static constexpr int kExpressionPalette = 1000;
    static constexpr int kMatrixPalette = 1002;

    // The window and its tool box from the floating-window resource (windowResource and
    // toolBoxResource name the same resource for the three palettes; popContext has no effect
    // here).  The program's palettes take the main frame's tool-box handlers from their maker
    // (KWorksheetApp::createPalette).  Throws std::runtime_error when the resource is missing.
    KPaletteWindow(Window* parent, int windowResource, int toolBoxResource, bool popContext);
    ~KPaletteWindow() override;

    // Shows or hides the palette; the first showing draws and recolours its images and moves a
    // palette with a worked-out place to that place worked out again with the frame counted.
    void showPalette(bool visible);

    // Every button disabled (a spreadsheet is current) or enabled again.
    void toolWindowSheetOn();
    void toolWindowSheetOff();

    ToolBox& tools() { return *tools_; }

private:
    void enableAll(bool on);
    std::unique_ptr<ToolBox> tools_;
    Window* owner_;            // the main frame (null for a palette built only to be measured)
    int paletteIndex_;         // PALETTE_GREEK, PALETTE_BASIC or PALETTE_MATRIX
    int toolBoxResource_ = 0;  // the tool box's floating-window resource, drawn at first showing
    bool imagesRecoloured_ = false;
};
