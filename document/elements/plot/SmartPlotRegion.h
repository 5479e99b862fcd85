#pragma once
// The smart plot regions: PlotRegion2D (kind 22, record "NEWSMARTPLOT2D") and PlotRegion3D
// (kind 23, record "NEWSMARTPLOT3D").  Each is a GL plot region with a plot wizard part: the
// kernel's smart plot argument text, which every choice in the plot menus edits through the
// kernel (EDITSMARTPLOT, or the edited text sent again with SMARTPLOT2D / SMARTPLOT3D), and to
// which math expressions and other smart plots dropped or pasted on the region are appended as
// further curves (APPENDPLOT, APPENDPLOTS).
//
// Selections.  The GL region's option selections are those of the curve being edited (and the
// only copy of axes, scaling, grid style and projection).  The region adds whole-plot
// selections of style, symbol, line style, line width, colour (and 3-D shading), which the
// menus read and set while no curve is selected (wizard curve 0).
//
// Option edits (runRegionCommand): an id of an option group is stored as the choice, then the
// group's option text is built by the edit tables (SmartPlotEdit below) and sent:
//   style, symbol, line style, line width, colour, shading: EDITSMARTPLOT with the wizard's
//     curve, or, when a Default entry removed the option from the argument text, the edited
//     text sent again with SMARTPLOT2D / SMARTPLOT3D;
//   axes, scaling, projection, grid style: EDITSMARTPLOT with curve 0, except the 3-D axes and
//     scaling, which carry the wizard's curve.
// The typed angles, lighting and animation commands stay the GL region's.  While a command
// of the wizard is in flight the region refuses edits, pastes and curve deletions (a beep), so
// that no menu shows a choice that was never sent.
//
// Ranges (20505): the axis range dialog over the view's bounds (the data bounds without a
// view); axes without a range of the user's own show the bounds printed "%4.3lf".  OK sends
// "view=[ " + per axis "DEFAULT" or from..to, joined as the edit tables' rule says, with curve 0.
//
// Records: head; width, height, baseline; the argument text quoted; the plot data record;
// tail.  Copied (write modes 0 and 1) with a curve selected, the region writes that curve
// alone: a math element of the curve's expression and a one-curve region of its group (with
// the region's size, or none when the region has none yet).  The readers check the sizes as
// the GL regions do (0 0 0 leaves the region without a size); a damaged record gives no
// element, and plot data that does not read, holds a structure that does not copy or is of
// the other dimension gives a region without a plot, which asks for it again.  The older
// records ("SMARTPLOT2D", "SMARTPLOT3D": the argument text and the plot expression, no size)
// read as regions without a size whose plot record is built from the expression as from plot
// data.
//
// The program is reached through the document's host: the main frame's plot menu bars and the
// axis range dialog.  Without a host (tests, tools) menus are left alone and Ranges sends nothing.

#include <vector>

#include "document/elements/plot/GLPlotRegion.h"
#include "document/elements/plot/KD_PlotWizard.h"

class Menu;
class PopupMenu;
class PlotSession;
class WorksheetFragment;

// One axis of the range dialog: on Default, or the two bound texts.
struct SmartPlotRange {
    bool isDefault = true;
    KString from;
    KString to;
};

// ---- the option edits ---------------------------------------------------------------------------

// What one option edit does: the option text (empty when the option is removed), the option
// name to remove from the argument text (null: none), and the curve number it is sent with
// (-2: the wizard's curve; otherwise the number).
struct SmartPlotEdit {
    KString optionText;
    const char* removeName = nullptr;
    bool perCurve = false;   // sent with the wizard's curve, else with curve 0
    bool viaCommand = false; // an emptied option text is sent as the plot command instead
};

// The edit of the option `field` chosen as `id` in a plot of the dimension; `curveSelected`
// decides the Default entries that remove an option only for a selected curve.  An id that
// the field's table does not list gives the table's "any other" value.
SmartPlotEdit smartPlotEdit(int dimension, PlotOptionField field, int id, bool curveSelected);

// The option text of the range dialog's answer ("view=[ ... ]").
KString smartPlotViewText(const SmartPlotRange* ranges, int dimension);

// A bound printed as the range dialog shows it ("%4.3lf"), of any size.
KString smartPlotBoundText(double value);

// ---- the colour menus ---------------------------------------------------------------------------

// The colour submenu shared by the smart plot menus (made once, never freed: menu bars keep it).
PopupMenu* smartPlotColorMenu();
// Adds the colour entry (2-D: "~Color" after the Style entry; 3-D: a separator and
// "Solid ~Color" at the end of the Color pop-up) and "~Ranges..." with a separator at the top
// of the Axes pop-up, each when it is not there yet.
void addSmartPlotEntries(Menu& menu, int dimension);
// The colour entry enabled or greyed, the submenu's colour checks cleared and `checked` checked.
void setSmartPlotColorChecks(Menu& menu, int dimension, bool enabled, int checked);

// ---- the regions --------------------------------------------------------------------------------

class SmartPlotRegion : public GLPlotRegion {
public:
    ~SmartPlotRegion() override;

    // The region's wizard: the argument text, the curve being edited and the kernel exchange.
    KD_PlotWizard& wizard() { return wizard_; }
    const KD_PlotWizard& wizard() const { return wizard_; }

    // ---- what the wizard asks of the region ----
    // Builds the plot of the DAG; on success the region shows it and its menus check it.
    void rebuildPlot(const DagWord* plot);
    // Shows a new structure (in the wizard's plot storage), making the plot window over it.
    void setPlotRecord(PlotRecord* plot);
    void refreshColorMenu() override;
    // The host of the document the region is in: the frame's plot menu bars (1024 the 2-D
    // plot menus, 1025 the 3-D), the axis range dialog, the busy indicator and status line.
    virtual DocumentHost* host();
    // Hands a checked command of the wizard to the session, as the wizard does; a test
    // region records the text instead.
    virtual bool executeCommand(const KString& text) { return wizard_.KD_PlotWizard::executeCommand(text); }
    // A new region of the class, from an argument text and a plot expression (or null).
    virtual Element* createRegion(const KString& argumentText, const DagWord* plot) = 0;

    // ---- element operations ----
    // Paste (a fragment appended as curves), Delete with a curve selected (the curve removed
    // and the plot asked for again), plot menu commands; the rest the GL region's.
    bool command(const EditCommand& command) override;
    void caretArrived() override;
    void createChildWindow() override;
    void prepareMenu(Menu* menu, int value) override;
    bool takeFragment(WorksheetFragment* fragment) override;
    void handleTask(WalkTask task, WalkControl& control) override;
    void writeElement(WalkControl& control);

    // ---- plot menus ----
    bool runRegionCommand(int id, int first = 0, int second = 0) override;
    void readOptions() override;
    // The plot window's notice of the part under the pointer (index + 1, 0 for none): that
    // curve becomes the one the menus edit, its text shown on the status line.
    void partUnderPointer(int part) override { wizard_.selectCurve(part); }
    // Whether `id` is the current choice of the field, and making it so: the curve's
    // selection while one is selected, else the whole plot's (axes, scaling, grid style and
    // projection always the GL region's).
    bool isChoice(PlotOptionField field, int id) const;
    void storeChoice(PlotOptionField field, int id);
    // The id the menus check for an option group: the whole plot's choice while no curve is
    // selected.
    int checkedId(PlotOptionField field) const;
    // The GL region's check of one group, with the whole plot's choice in place of `selected`
    // for style, symbol, line style, line width and shading while no curve is selected.
    void checkGroup(int selected, const PlotOptionGroup& group, Menu* menu, ToolBox* tools) override;
    // The whole-plot selection of a field (0 for the fields it does not keep).
    int wholePlotChoice(PlotOptionField field) const { return whole_[field]; }
    // Runs the range dialog (through the host) and sends its answer.
    bool editRanges();

    // The text and the command that append the fragment's curves or plots, by the three rules;
    // false when the fragment holds nothing to append.  `dimensionText` follows the curves.
    bool appendedText(WorksheetFragment& fragment, const char* dimensionText, KString& text, const char*& name) const;

protected:
    SmartPlotRegion(int kind, const DagWord* plot, PlotSession* session);
    SmartPlotRegion(int kind, const KString& argumentText, AreaPtr area, PlotRecord* plot);
    SmartPlotRegion(const SmartPlotRegion& other);

private:
    // The wizard held by a region: its region operations are the region's.
    class RegionWizard final : public KD_PlotWizard {
    public:
        RegionWizard(SmartPlotRegion& region, const DagWord* plot, PlotSession* session)
            : KD_PlotWizard(plot, session), region_(region) {}
        RegionWizard(SmartPlotRegion& region, const KString& argumentText)
            : KD_PlotWizard(argumentText), region_(region) {}
        RegionWizard(SmartPlotRegion& region, const RegionWizard& other) : KD_PlotWizard(other), region_(region) {}

        const DagWord* plotExpression() override { return region_.plotExpression(); }
        void setPlotExpression(const DagWord* plot) override { region_.setPlotExpression(plot); }
        PlotRecord* plotRecord() override { return region_.plot(); }
        void rebuildPlot(const DagWord* plot) override { region_.rebuildPlot(plot); }
        void setPlotRecord(PlotRecord* plot) override { region_.setPlotRecord(plot); }
        Element* createRegion(const KString& argumentText, const DagWord* plot) override {
            return region_.createRegion(argumentText, plot);
        }
        KD_PlotWizard* wizardOf(Element* region) override;
        void refreshColorMenu() override { region_.refreshColorMenu(); }
        DocumentHost* host() override { return region_.host(); }
        bool executeCommand(const KString& text) override { return region_.executeCommand(text); }
        int dimension() const override { return region_.dimension(); }

    private:
        SmartPlotRegion& region_;
    };

    void initWholePlot();
    bool isWholePlotField(PlotOptionField field) const;
    bool applyEdit(PlotOptionField field, int id);
    bool refuseWhileBusy();
    const char* plotCommand() const { return dimension() == 2 ? "SMARTPLOT2D" : "SMARTPLOT3D"; }

    std::array<std::int16_t, FIELD_COUNT> whole_{};
    bool creatingWindow_ = false;   // within createChildWindow: the draw that follows places the window
    RegionWizard wizard_;
};

class PlotRegion2D : public SmartPlotRegion {
public:
    // From the kernel's reply (its argument sequence) and the session of the document it runs
    // through.
    PlotRegion2D(const DagWord* plot, PlotSession* session);
    // From an argument text, with a plot expression to build from (or null).
    PlotRegion2D(const KString& argumentText, const DagWord* plot);
    // From an argument text and a plot read with its storage area.
    PlotRegion2D(const KString& argumentText, AreaPtr area, PlotRecord* plot);
    Element* cloneElement() const override { return new PlotRegion2D(*this); }
    Element* createRegion(const KString& argumentText, const DagWord* plot) override {
        return new PlotRegion2D(argumentText, plot);
    }
};

class PlotRegion3D : public SmartPlotRegion {
public:
    PlotRegion3D(const DagWord* plot, PlotSession* session);
    PlotRegion3D(const KString& argumentText, const DagWord* plot);
    PlotRegion3D(const KString& argumentText, AreaPtr area, PlotRecord* plot);
    Element* cloneElement() const override { return new PlotRegion3D(*this); }
    Element* createRegion(const KString& argumentText, const DagWord* plot) override {
        return new PlotRegion3D(argumentText, plot);
    }
};

// Registers the readers of "NEWSMARTPLOT2D", "NEWSMARTPLOT3D", "SMARTPLOT2D" and "SMARTPLOT3D".
void registerSmartPlotReaders();
