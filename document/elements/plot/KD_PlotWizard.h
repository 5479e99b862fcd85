#pragma once
// KD_PlotWizard: the part of a smart plot region that owns the argument text of the kernel's
// smart plot call and talks to the kernel about it.  It sends plot and option-edit commands as
// ordinary input statements through the owner document's session (PlotSession.h), receives
// their replies as an output sink, rewrites the argument text with what the kernel answers,
// asks for the plot again and rebuilds the region's plot structure from the reply.  It also edits the argument text
// locally (an option or a curve removed) and answers questions about the curves in it.
//
// The argument text is the text between the parentheses of the smart plot call, one line:
//
//   [curve 1 expression, name = value, ...], [curve 2 ...], ..., whole = value, ...
//
// one bracket group per curve, then the whole-plot options.  Brackets nest; a group's closing
// bracket is the matching one (KString::findClosing).  A group whose bracket is not closed
// ends the curves: it is no curve, and no operation reaches past the end of the text.
//
// The exchange of one command (sendCommand / sendEdit):
//
//   idle --send--> in flight --beginOutput--> busy indicator on
//   in flight --output(kind)*--> replies noted (result text, plot copy, messages shown)
//   in flight --endOutput--> lastKind 2: arguments := result, SMARTPLOT2D/3D sent (in flight)
//                            lastKind 8, 9: rebuildPlot; else the saved arguments come back
//                            --> idle, busy indicator off
//   in flight --resetOutput (interrupt, dead link)--> saved arguments back, idle, busy off
//
// One command at a time: a send while one is in flight is refused (false).  A wizard that
// goes while its command waits in the queue withdraws its sink from the document first.
// A command goes out only when its text parses as exactly one statement calling that one
// procedure, so an argument text read from a file cannot add statements of its own.
//
// The region classes supply the last nine virtual operations; the program's busy indicator
// and status line are reached through the host (that of the session by default).

#include "document/elements/math/KAlgeb.h"
#include "document/tree/OutputSink.h"
#include "util/KString.h"

#include <vector>

class DocumentHost;
class Element;
class PlotSession;
class WorksheetFragment;
struct PlotRecord;
struct StorageArea;

class KD_PlotWizard : public OutputSink {
public:
    // The ranges a plot may span, per axis (the largest single-precision value).
    static constexpr double kLargestRange = 3.4028235e38;
    // Error messages are kept cut to this many characters.
    static constexpr int kMessageLimit = 256;
    static constexpr int kNoKind = 13;

    struct AxisRecord {
        bool userRange = false;
        KString rangeFrom;
        KString rangeTo;
    };

    // From the kernel's plot expression: its one-line print becomes the argument text.
    KD_PlotWizard(const DagWord* plotExpression, PlotSession* session);
    // From an argument text (worksheet readers, createRegion).
    explicit KD_PlotWizard(const KString& argumentText);
    // Takes the session and the texts; no plot storage until the first build.
    KD_PlotWizard(const KD_PlotWizard& other);
    KD_PlotWizard& operator=(const KD_PlotWizard&) = delete;
    ~KD_PlotWizard() override;

    void newPlotStorage();
    void freePlotStorage();

    // ---- output sink: the replies of the command in flight -----------------------------------
    void beginOutput() override;
    void endOutput() override;
    void resetOutput() override;
    bool output(Dag dag, int kind) override;
    // A READLINE during a plot command is answered at once with a fixed text.
    bool newTextInputRegion() override;

    // ---- supplied by the region class --------------------------------------------------------
    virtual const DagWord* plotExpression() = 0;
    virtual void setPlotExpression(const DagWord* plot) = 0;
    virtual PlotRecord* plotRecord() = 0;
    virtual void rebuildPlot(const DagWord* plot) = 0;
    // Hands a new structure (in plotStorage) to the region, which shows it.
    virtual void setPlotRecord(PlotRecord* plot) = 0;
    virtual Element* createRegion(const KString& argumentText, const DagWord* plot) = 0;
    virtual KD_PlotWizard* wizardOf(Element* region) = 0;
    virtual void refreshColorMenu() = 0;
    virtual int dimension() const = 0;

    // Hands a checked command to the session with the wizard as its sink; false when there is
    // no session.  (A test region records the text instead.)
    virtual bool executeCommand(const KString& text);
    // The program's services: the busy indicator and the status line (the session's host;
    // null without a session or host, and then nothing shows).
    virtual DocumentHost* host();

    // ---- commands ----------------------------------------------------------------------------
    // name + "(" + arguments + ");".  False when refused: a command in flight, a text that is
    // not one call of that procedure, or no session to run it.
    bool sendCommand(const char* name);
    // "EDITSMARTPLOT(" + ("%10d," for a curve above 0) + option + (", " when the arguments hold
    // "[" or "=") + arguments + ");".  False when refused, as sendCommand.
    bool sendEdit(const char* name, int curveNumber, const KString& option);
    // Whether a command is in flight.
    bool inFlight() const { return inFlight_; }
    // The texts of the two commands (tests, and what the sends check).
    KString commandText(const char* name) const;
    KString editText(const char* name, int curveNumber, const KString& option) const;

    // Builds the plot structure of the DAG (or of the region's expression) for the dimension.
    // On an error the message is shown, the saved arguments come back and the region keeps its
    // plot (false); on success the region gets the new structure and the arguments are saved.
    bool buildPlot(const DagWord* plot, int plotDimension);

    // ---- the argument text -------------------------------------------------------------------
    int curveCount() const;
    KString curveText(int n) const;
    KString curveGroup(int n) const;
    void removeCurve(int n);
    void selectCurve(int n);
    // First and last position of the option item in the current curve's group (the whole-plot
    // options for curve 0 and below); false when there is none.
    bool findOption(const char* name, int& first, int& last) const;
    void removeOption(const char* name);
    int curveColor() const;
    bool allCurvesColored() const;

    // The argument text of plots appended to this one, and the command sent with it:
    // from smart plot regions of this class (one fragment row), or from math elements (a row of
    // math, or the math collected from the first non-empty row of a fragment).  The math texts come from
    // MathElement::expressionText.  False when nothing is appended or the send is refused.
    bool appendPlotsText(const std::vector<KD_PlotWizard*>& regions);
    bool appendPlotsText(const std::vector<Element*>& mathElements);
    bool appendPlotsText(WorksheetFragment& fragment);
    // The pieces of those: the curves of the regions as one "[ ... ]" text; the expression
    // texts joined (in "[ ... ]" for more than one) with the command that appends them; the
    // math texts of row 0 of a fragment; and the whole argument text of an appended text:
    // text + dimensionText + (", " + arguments when they hold "[" or "=").  False: nothing.
    static bool appendedPlots(const std::vector<KD_PlotWizard*>& regions, KString& text);
    static bool appendedExpressions(const std::vector<KString>& texts, KString& text, const char*& name);
    static std::vector<KString> mathTexts(WorksheetFragment& fragment);
    static std::vector<KString> mathTexts(const std::vector<Element*>& mathElements);
    KString appendedArguments(const KString& text, const char* dimensionText) const;
    // ", 2" or ", 3".
    const char* dimensionText() const;
    // Whether the text reads as one expression, whole and unrepaired.
    static bool isOneExpression(const KString& text);
    // Sends `name` with `appended` as the arguments, which stay as they were when the send is
    // refused.
    bool sendAppended(const KString& appended, const char* name);

    // Fields, in order.
    PlotSession* session = nullptr;   // the kernel session of the owner document
    StorageArea* plotStorage = nullptr;
    KString arguments;
    KString optionText;
    int curve = 0;
    KString savedArguments;
    AxisRecord axes[3];
    KAlgeb receivedPlot;
    int lastKind = kNoKind;
    KString resultText;

private:
    bool send(const KString& text, const char* name);
    void endFlight();
    // The positions of group n's "[" and its matching "]"; false when there is no such group.
    bool groupBounds(int n, int& open, int& close) const;
    // The option item named `key` (" name ") in first..last (inclusive) of the arguments.
    bool findItem(const KString& key, int first, int last, int& itemFirst, int& itemLast) const;

    bool inFlight_ = false;
    bool followUp_ = false;   // endOutput's own request goes out while the flight is still on
};
