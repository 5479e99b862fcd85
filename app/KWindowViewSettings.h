#pragma once
// KWindowViewSettings: the view options of one worksheet window (section and group range marks,
// invisibles, zoom) and its zoom commands.
//
// Ownership: the window owns its view settings, which hold the window's reference (as the
// KWindowHost every part reaches it through), the options as a save writes them and the Ctrl+wheel
// turn not yet a whole notch.

#include "document/styles/KViewOptions.h"
#include "document/tree/CommandId.h"

class KWindowHost;

class KWindowViewSettings {
public:
    explicit KWindowViewSettings(KWindowHost& window) : w_(window) {}
    KWindowViewSettings(const KWindowViewSettings&) = delete;
    KWindowViewSettings& operator=(const KWindowViewSettings&) = delete;

    // Copies the six view settings into the window and its view (null: switches off, 100 %);
    // a zoom id that is not one of ZoomFirst..ZoomLast stands for Zoom100.
    void setViewOptions(const KViewOptions* options);
    void getViewOptions(KViewOptions& out) const;
    // The view's present settings, kept as the window's view options (what a save writes).
    const KViewOptions& rememberViewOptions();
    const KViewOptions& viewOptions() const { return options_; }
    int zoomCommand() const { return zoomCommand_; }
    // The zoom ratio of a command id ZoomFirst..ZoomLast (true), or 1/1 (false).
    static bool zoomOfCommand(CommandId command, int& numerator, int& denominator);
    // Sets the zoom of a Zoom Factor item and lays the document out at it; false when the view
    // refused a changed zoom.  The caller refreshes the command states.
    bool zoom(CommandId command);
    // Zooms by `steps` Zoom Factor items (positive: larger), within 50 % to 400 %; false when
    // the zoom stays.
    bool zoomStep(int steps);
    // Ctrl+wheel: one Zoom Factor step a whole notch (away from the user: larger).
    void wheelZoom(int delta);

private:
    KWindowHost& w_;
    KViewOptions options_;
    int zoomCommand_ = itemOf(CommandId::Zoom100);   // as the view options store it
    int turn_ = 0;                                   // the Ctrl+wheel turn not yet a whole notch
};
