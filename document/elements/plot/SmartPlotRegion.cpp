// The smart plot regions: construction, the wizard's region operations, the option edits and
// ranges, curve deletion and appended fragments (rules in SmartPlotRegion.h).
#include "document/elements/plot/SmartPlotRegion.h"

#include <cstdio>
#include <string>

#include "document/elements/DocumentSession.h"
#include "document/elements/WorksheetFragment.h"
#include "document/elements/plot/PlotSession.h"
#include "document/tree/DocumentHost.h"
#include "document/styles/ElementKind.h"
#include "document/tree/EditCommand.h"
#include "tovu/dag.h"

namespace {

// The fields a smart region also keeps for the whole plot.
constexpr PlotOptionField kWholeFields[] = {FIELD_STYLE, FIELD_SYMBOL, FIELD_LINE_STYLE, FIELD_LINE_WIDTH,
                                            FIELD_COLOUR, FIELD_SHADING};

// The first non-empty row from `start` whose elements are all of the kinds; -1 for none.
int nonEmptyRowOfKinds(WorksheetFragment& fragment, int start, int k1, int k2 = 0, int k3 = 0) {
    // A matching row of length 0 is passed over, and the search goes on from the row behind it.
    int row = -1;
    for (int from = start; fragment.findRowOfKinds(from, row, k1, k2, k3); from = row + 1)
        if (fragment.rowLength(row) > 0) return row;
    return -1;
}

}  // namespace

// ---- construction ------------------------------------------------------------------------------

SmartPlotRegion::SmartPlotRegion(int kind, const DagWord* plot, PlotSession* session)
    : GLPlotRegion(kind, nullptr, nullptr), wizard_(*this, plot, session) {
    initWholePlot();
}

// A plot read with the region is shown until the region builds its own.
SmartPlotRegion::SmartPlotRegion(int kind, const KString& argumentText, AreaPtr area, PlotRecord* plot)
    : GLPlotRegion(kind, std::move(area), plot), wizard_(*this, argumentText) {
    initWholePlot();
}

void SmartPlotRegion::initWholePlot() {
    // This runs in the constructors' bodies, when the base already knows its kind, and the kind
    // decides which set of Default ids is stored.
    const bool flat = elementKind() == KIND_SMART_PLOT_2D;
    whole_[FIELD_STYLE] = static_cast<std::int16_t>(flat ? PLOT_2D_STYLE_DEFAULT : PLOT_3D_STYLE_DEFAULT);
    whole_[FIELD_SYMBOL] = static_cast<std::int16_t>(flat ? PLOT_2D_SYMBOL_DEFAULT : PLOT_3D_SYMBOL_DEFAULT);
    whole_[FIELD_LINE_STYLE] =
        static_cast<std::int16_t>(flat ? PLOT_2D_LINE_STYLE_DEFAULT : PLOT_3D_LINE_STYLE_DEFAULT);
    whole_[FIELD_LINE_WIDTH] =
        static_cast<std::int16_t>(flat ? PLOT_2D_LINE_WIDTH_DEFAULT : PLOT_3D_LINE_WIDTH_DEFAULT);
    whole_[FIELD_COLOUR] = PLOT_COLOUR_DEFAULT;
    // Shading is a whole-plot field only in 3-D, as isWholePlotField also has it.
    if (!flat) whole_[FIELD_SHADING] = PLOT_SHADING_DEFAULT;
}

// The copy has a fresh plot region part: its plot is asked for again once it has a window.
SmartPlotRegion::SmartPlotRegion(const SmartPlotRegion& other)
    : GLPlotRegion(other.elementKind(), nullptr, nullptr), whole_(other.whole_), wizard_(*this, other.wizard_) {
    // Without a stored width the copy keeps the size a new region starts with.
    if (other.storedWidth() > 0) setPlotSize(other.storedWidth(), other.storedHeight(), other.storedExtra());
}

// The base's setPlotRecord is called by name, because the override would go on to make or refresh
// the plot window while the region is being taken down.
SmartPlotRegion::~SmartPlotRegion() {
    // The plot record lives in the wizard's storage, which goes before the GL region's window.
    GLPlotRegion::setPlotRecord(nullptr);
}

PlotRegion2D::PlotRegion2D(const DagWord* plot, PlotSession* session)
    : SmartPlotRegion(KIND_SMART_PLOT_2D, plot, session) {}
PlotRegion2D::PlotRegion2D(const KString& argumentText, const DagWord* plot)
    : SmartPlotRegion(KIND_SMART_PLOT_2D, argumentText, nullptr, nullptr) {
    // The expression set here is what createChildWindow reads back to build the plot. Without one
    // it sends the plot command instead, provided the argument text is not empty.
    if (plot) setPlotExpression(plot);
}
PlotRegion2D::PlotRegion2D(const KString& argumentText, AreaPtr area, PlotRecord* plot)
    : SmartPlotRegion(KIND_SMART_PLOT_2D, argumentText, std::move(area), plot) {}

PlotRegion3D::PlotRegion3D(const DagWord* plot, PlotSession* session)
    : SmartPlotRegion(KIND_SMART_PLOT_3D, plot, session) {}
PlotRegion3D::PlotRegion3D(const KString& argumentText, const DagWord* plot)
    : SmartPlotRegion(KIND_SMART_PLOT_3D, argumentText, nullptr, nullptr) {
    if (plot) setPlotExpression(plot);
}
PlotRegion3D::PlotRegion3D(const KString& argumentText, AreaPtr area, PlotRecord* plot)
    : SmartPlotRegion(KIND_SMART_PLOT_3D, argumentText, std::move(area), plot) {}

// ---- wizard operations ---------------------------------------------------------------------------

void SmartPlotRegion::rebuildPlot(const DagWord* plot) {
    // When the build fails, neither the options nor the menus are touched. After a build the
    // options are read first, because the menus check the selections that readOptions fills.
    if (!wizard_.buildPlot(plot, dimension())) return;
    readOptions();
    // The menus shown for the region check what the new plot holds.
    if (menus().holdsCaret()) {
        menus().refreshMenus();
        refreshColorMenu();
    }
}

void SmartPlotRegion::setPlotRecord(PlotRecord* plot) {
    // The base takes the record before anything else, so the window steps below work on the new
    // plot.
    GLPlotRegion::setPlotRecord(plot);
    // The plot window is made over a plot: a region whose first plot comes from the kernel
    // (during its first measure, or later) gets its window now.  A window made after the
    // region was laid out missed the document's placing of its windows and no draw of the
    // region follows (its place does not change): it is placed over the region and shown
    // here, or it would stay hidden.  Made within the region's own first measure, the draw
    // that follows places it.
    if (plot && !plotWindow()) {
        // The base version is named because the override would also start a build or send the plot
        // command, while here a record is already at hand.
        GLPlotRegion::createChildWindow();
        // creatingWindow_ is set only while createChildWindow rebuilds the plot, so a window made
        // at another time is placed here.
        if (plotWindow() && !creatingWindow_) {
            WalkControl control;
            handleNotice(ElementNotice::PlaceChildWindow, control);
        }
    }
    // The window is asked for again because it may have been made just above or may still be
    // missing. This step also runs for a null plot, so the window renews its objects after a
    // record is taken away.
    if (PlotChildWindow* window = plotWindow()) {
        window->recreateObjects();
        window->invalidatePlot();
    }
}

// Only a region of the same kind has a wizard to offer: a 3-D region asked for from a 2-D one
// gives null, as does an element that is no smart region.
KD_PlotWizard* SmartPlotRegion::RegionWizard::wizardOf(Element* region) {
    auto* smart = dynamic_cast<SmartPlotRegion*>(region);
    return smart && smart->elementKind() == region_.elementKind() ? &smart->wizard_ : nullptr;
}

// ---- element operations --------------------------------------------------------------------------

bool SmartPlotRegion::refuseWhileBusy() {
    // True means the action was refused with a beep. Callers then stop and report the command as
    // handled, without changing the arguments or sending anything.
    if (!wizard_.inFlight()) return false;
    if (ElementDocument* owner = Element::document()) owner->beep();
    return true;
}

// A command refused while the wizard is busy, or a paste that yields no text, still returns true
// and does not reach the base class.
bool SmartPlotRegion::command(const EditCommand& command) {
    switch (command.action) {
    case EditAction::Paste: {
        const PastedFragment* pasted = command.get<PastedFragment>();
        if (!pasted || !pasted->fragment) return GLPlotRegion::command(command);
        if (refuseWhileBusy()) return true;
        KString text;
        const char* name = nullptr;
        if (appendedText(*pasted->fragment, wizard_.dimensionText(), text, name)) wizard_.sendAppended(text, name);
        return true;
    }
    case EditAction::Delete:
        // Curves count from 1. With 0 or less no curve is selected, and the deletion is left to
        // the base.
        if (wizard_.curve <= 0) return GLPlotRegion::command(command);
        if (refuseWhileBusy()) return true;
        wizard_.removeCurve(wizard_.curve);
        // The selection goes with the curve. If it stayed, the number would point at another curve
        // or past the last one in later edits.
        wizard_.curve = -1;
        wizard_.sendCommand(plotCommand());
        return true;
    case EditAction::EditPlot:
        // The type of the payload picks the case: a pair of view angles, a menu id, or neither,
        // which the base handles.
        if (const ViewAngles* angles = command.get<ViewAngles>()) {
            runRegionCommand(itemOf(CommandId::PlotAngles), angles->first, angles->second);
            return true;
        }
        if (const MenuCommand* menu = command.get<MenuCommand>()) {
            runRegionCommand(itemOf(menu->id));
            return true;
        }
        return GLPlotRegion::command(command);
    default: return GLPlotRegion::command(command);
    }
}

void SmartPlotRegion::createChildWindow() {
    // The base makes its window first, so that a plot built below finds it if there is one.
    GLPlotRegion::createChildWindow();
    DocumentSession* owner = sessionOf(Element::document());
    PlotSession* session = owner ? owner->plotSession() : nullptr;
    // Without a kernel the wizard's session stays as it was and no plot is requested.
    if (!session || !session->hasKernel()) return;
    wizard_.session = session;
    if (const DagWord* expression = plotExpression()) {
        // The flag tells setPlotRecord, which may run during the rebuild, to leave the placing of
        // a new window to the draw that follows. It has to be cleared afterwards, or windows made
        // later would not be placed.
        creatingWindow_ = true;
        rebuildPlot(expression);
        creatingWindow_ = false;
    } else if (wizard_.arguments.length() > 0) {
        wizard_.sendCommand(plotCommand());   // an empty region has nothing to ask for
    }
}

// The smart entries have to be in the menu bar before refreshColorMenu sets their state and marks.
void SmartPlotRegion::caretArrived() {
    GLPlotRegion::caretArrived();
    if (DocumentHost* h = host())
        if (Menu* bar = h->menuBar(plotMenuBar(dimension()))) addSmartPlotEntries(*bar, dimension());
    refreshColorMenu();
}

DocumentHost* SmartPlotRegion::host() { return hostOf(this); }

void SmartPlotRegion::refreshColorMenu() {
    DocumentHost* h = host();
    if (!h) return;
    // The menu bar shows the whole plot's colour even when a curve is selected; only prepareMenu
    // takes the selected curve into account.
    if (Menu* bar = h->menuBar(plotMenuBar(dimension())))
        setSmartPlotColorChecks(*bar, dimension(), !wizard_.allCurvesColored(), whole_[FIELD_COLOUR]);
}

void SmartPlotRegion::prepareMenu(Menu* menu, int value) {
    GLPlotRegion::prepareMenu(menu, value);
    if (!menu) return;
    addSmartPlotEntries(*menu, dimension());
    // With a curve selected the colour entry is enabled in any case and the mark shows that
    // curve's colour. Otherwise the same rule holds as in refreshColorMenu.
    const bool selected = wizard_.curve > 0;
    setSmartPlotColorChecks(*menu, dimension(), selected || !wizard_.allCurvesColored(),
                            selected ? wizard_.curveColor() : whole_[FIELD_COLOUR]);
}

// ---- selections ----------------------------------------------------------------------------------

bool SmartPlotRegion::isWholePlotField(PlotOptionField field) const {
    // A selected curve takes the whole-plot values out of play, so choices then go to the region's
    // selections. Without one, fields outside kWholeFields, such as axes and scaling, still use
    // the selections.
    if (wizard_.curve > 0) return false;
    for (PlotOptionField f : kWholeFields)
        if (f == field) return field != FIELD_SHADING || dimension() == 3;
    return false;
}

int SmartPlotRegion::checkedId(PlotOptionField field) const {
    // This reads from the same place that storeChoice writes to. runRegionCommand relies on the
    // pair to put an old choice back.
    return isWholePlotField(field) ? whole_[field] : selection(field);
}

void SmartPlotRegion::checkGroup(int selected, const PlotOptionGroup& group, Menu* menu, ToolBox* tools) {
    // For whole-plot fields the stored id replaces the one passed in, so the check marks follow
    // whole_ and not the value the caller read from the plot.
    GLPlotRegion::checkGroup(isWholePlotField(group.field) ? whole_[group.field] : selected, group, menu, tools);
}

bool SmartPlotRegion::isChoice(PlotOptionField field, int id) const { return checkedId(field) == id; }

void SmartPlotRegion::storeChoice(PlotOptionField field, int id) {
    // Whole-plot ids are kept in 16 bits, so a menu id stored here must fit std::int16_t.
    if (isWholePlotField(field)) whole_[field] = static_cast<std::int16_t>(id);
    else setSelection(field, id);
}

void SmartPlotRegion::readOptions() {
    PlotRecord* record = plot();
    // Without a record the selections keep their last values.
    if (!record) return;
    GLPlotRegion::readOptions();
    const PlotObject* object = nullptr;
    const int curve = wizard_.curve;
    // The record's object list is walked to the selected curve: curve 3 takes two steps from the
    // first object. A curve number beyond the end leaves the object null, and the whole-plot
    // values are used below.
    if (curve > 0 && record->first) {
        object = record->first->first;
        for (int n = 1; object && n < curve; ++n) object = object->next;
    }
    const int dim = dimension();
    for (PlotOptionField field : {FIELD_STYLE, FIELD_SYMBOL, FIELD_LINE_STYLE, FIELD_LINE_WIDTH}) {
        // With no curve object, the value the base has just read for this field is replaced by the
        // whole-plot choice.
        if (!object) {
            setSelection(field, whole_[field]);
            continue;
        }
        int count = 0;
        const PlotOptionGroup* groups = plotOptionGroups(dim, count);
        for (int i = 0; i < count; ++i) {
            if (groups[i].field != field) continue;
            const ObjectOptions& o = object->options;
            // The plot record holds renderer values, not menu ids, so the group's idOf translates
            // them before they are stored as the selection.
            const int value = field == FIELD_STYLE ? o.style : field == FIELD_SYMBOL ? o.symbol
                            : field == FIELD_LINE_STYLE ? o.lineStyle : o.thickness;
            setSelection(field, groups[i].idOf(value));
        }
    }
    // With a curve object at hand, shading keeps what the base read.
    if (dim == 3 && !object) setSelection(FIELD_SHADING, whole_[FIELD_SHADING]);
    setSelection(FIELD_COLOUR, object ? wizard_.curveColor() : whole_[FIELD_COLOUR]);
}

// ---- option edits --------------------------------------------------------------------------------

bool SmartPlotRegion::runRegionCommand(int id, int first, int second) {
    const int dim = dimension();
    if (id == PLOT_AXES_RANGES) {
        if (!refuseWhileBusy()) editRanges();
        return true;
    }
    if (commandOfItem(id) == CommandId::PlotScalingToggle) {
        // The toggle becomes an ordinary choice: constrained turns into unconstrained, and
        // anything else into constrained. The new id then takes the same path as a direct menu
        // choice.
        const int constrained = dim == 2 ? PLOT_2D_CONSTRAINED : PLOT_3D_CONSTRAINED;
        const int unconstrained = dim == 2 ? PLOT_2D_UNCONSTRAINED : PLOT_3D_UNCONSTRAINED;
        id = selection(FIELD_SCALING) == constrained ? unconstrained : constrained;
    }
    const PlotOptionGroup* group = plotOptionGroupOf(dim, id);
    // Ids that belong to no option group go to the base, and so does lighting, which has no entry
    // in the edit tables.
    if (!group || group->field == FIELD_LIGHTING) return GLPlotRegion::runRegionCommand(id, first, second);
    if (refuseWhileBusy()) return true;
    // A choice that is not sent (no document, a text the kernel would not take) is not shown.
    const int before = checkedId(group->field);
    // The old id was read before this line overwrites it. If Default was checked and the send of
    // another style is refused, Default is stored again and the check marks are not changed.
    storeChoice(group->field, id);
    if (!applyEdit(group->field, id)) storeChoice(group->field, before);
    else if (group->field != FIELD_COLOUR) checkGroup(id, *group, menus().shownMenuBar(), menus().shownTools());
    return true;
}

bool SmartPlotRegion::applyEdit(PlotOptionField field, int id) {
    KD_PlotWizard& w = wizard_;
    const SmartPlotEdit edit = smartPlotEdit(dimension(), field, id, w.curve > 0);
    w.optionText.assignString(edit.optionText);
    // The copy has to be taken before removeOption changes the argument text, since it is what a
    // refused send restores.
    const KString before = w.arguments;
    if (edit.removeName) w.removeOption(edit.removeName);
    bool sent = false;
    // Empty option text here means a removal, which is sent by issuing the whole plot command with
    // the option gone. Choosing the default colour takes this path, while blue sends color=blue
    // through EDITSMARTPLOT. Axes and scaling have viaCommand false and go as edits in every case.
    if (w.optionText.length() == 0 && edit.viaCommand) sent = w.sendCommand(plotCommand());
    else sent = w.sendEdit("EDITSMARTPLOT", edit.perCurve ? w.curve : 0, w.optionText);
    // A refused send leaves the argument text as it was.
    if (!sent) w.arguments.assignString(before);
    return sent;
}

bool SmartPlotRegion::editRanges() {
    DocumentHost* h = host();
    if (!h) return false;
    const int dim = dimension();
    const PlotRecord* record = plot();
    const ViewBox* view = record ? record->options.view : nullptr;
    SmartPlotRange ranges[3];
    for (int axis = 0; axis < dim; ++axis) {
        KD_PlotWizard::AxisRecord& a = wizard_.axes[axis];
        // A range set by the user is shown as it was entered. Other axes are filled from the view
        // in the plot's options, or from the record's box if there is no view; without a record
        // they keep the text they have.
        if (!a.userRange && record) {
            a.rangeFrom = smartPlotBoundText(view ? view->lo[axis] : record->box.lo(axis));
            a.rangeTo = smartPlotBoundText(view ? view->hi[axis] : record->box.hi(axis));
        }
        ranges[axis].isDefault = !a.userRange;
        ranges[axis].from = a.rangeFrom;
        ranges[axis].to = a.rangeTo;
    }
    // When the dialog gives no answer, userRange and the option text stay untouched. Only the
    // bound texts filled in above remain, and these are renewed the next time a record is there.
    if (!h->smartPlotRangeDialog(dim, ranges)) return false;
    for (int axis = 0; axis < dim; ++axis) {
        KD_PlotWizard::AxisRecord& a = wizard_.axes[axis];
        a.userRange = !ranges[axis].isDefault;
        // An axis put back to default keeps its old texts, but they no longer count, because the
        // next call fills them from the plot.
        if (a.userRange) {
            a.rangeFrom = ranges[axis].from;
            a.rangeTo = ranges[axis].to;
        }
    }
    wizard_.optionText.assignString(smartPlotViewText(ranges, dim));
    // The view belongs to the whole plot, so curve 0 is passed even if a curve is selected.
    return wizard_.sendEdit("EDITSMARTPLOT", 0, wizard_.optionText);
}

// ---- appended fragments --------------------------------------------------------------------------

bool SmartPlotRegion::appendedText(WorksheetFragment& fragment, const char* dimension, KString& text,
                                   const char*& name) const {
    // Smart plots take precedence: math in the fragment is looked at only when no row consists of
    // plots of this region's kind. On a false return the caller's text has not been written.
    KString body;
    // A row of smart plots of this kind: their curves.
    const int plots = nonEmptyRowOfKinds(fragment, 0, elementKind());
    if (plots >= 0) {
        std::vector<KD_PlotWizard*> regions;
        for (int i = 0, n = fragment.rowLength(plots); i < n; ++i)
            {
            auto* smart = dynamic_cast<SmartPlotRegion*>(fragment.elementAt(plots, i));
            // An element that is no smart region goes in as null, so the list keeps the length and
            // order of the row.
            regions.push_back(smart ? &smart->wizard_ : nullptr);
        }
        if (!KD_PlotWizard::appendedPlots(regions, body)) return false;
        name = "APPENDPLOTS";
    } else {
        // The first row of math alone decides between the two ways below. If rows 1 and 4 qualify,
        // the later loop visits both, gets -1 after 4 and leaves row at 4.
        int row = nonEmptyRowOfKinds(fragment, 0, KIND_MATH, KIND_EXPRESSION_EDIT, KIND_NAMED_MATH);
        std::vector<KString> texts;
        if (row < 0) {
            // No row of math alone: the math found among the first row's elements.
            texts = KD_PlotWizard::mathTexts(fragment);
        } else {
            // The last row of math alone.
            for (int next = row; next >= 0; next = nonEmptyRowOfKinds(fragment, next + 1, KIND_MATH, KIND_EXPRESSION_EDIT,
                                                                       KIND_NAMED_MATH))
                row = next;
            std::vector<Element*> elements;
            for (int i = 0, n = fragment.rowLength(row); i < n; ++i) elements.push_back(fragment.elementAt(row, i));
            texts = KD_PlotWizard::mathTexts(elements);
        }
        if (!KD_PlotWizard::appendedExpressions(texts, body, name)) return false;
    }
    // The dimension text comes from the caller: a paste passes the wizard's own, while
    // takeFragment passes a literal for 2 or 3.
    text = wizard_.appendedArguments(body, dimension);
    return true;
}

bool SmartPlotRegion::takeFragment(WorksheetFragment* fragment) {
    // These refusals come before the kept answer and are not stored themselves, so a drag that
    // arrives while the wizard is busy is judged afresh on a later move.
    if (!fragment || !wizard_.session || wizard_.inFlight()) return false;
    // One answer per region for the fragment a drag carries: asked again on every move.
    bool answer = false;
    if (fragment->dropAnswer(this, answer)) return answer;
    KString text;
    const char* name = nullptr;
    // The drop is tried out by joining the name and arguments into one statement, such as
    // APPENDPLOTS with its arguments in parentheses, and evaluating it quietly. Nothing is sent
    // through the wizard here.
    if (appendedText(*fragment, dimension() == 2 ? ", 2 " : ", 3 ", text, name)) {
        KString call(name);
        call.appendChar('(');
        call.appendString(text);
        call.append(");");
        const DagWord* result = wizard_.session->evaluateString(call.text());
        // A missing answer and a null expression both count as a refusal.
        answer = result && !dag_is_null(result);
    }
    // A fragment that yields no text is kept as refused too, so it is not examined again on the
    // next move.
    fragment->keepDropAnswer(this, answer);
    return answer;
}
