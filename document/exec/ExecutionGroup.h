#pragma once
// ExecutionGroup (kind 14, worksheet tag EXCHG): the unit of execution of a worksheet.  Holds
// input paragraphs (a prompt and a one- or two-dimensional input) and, after execution, the
// output paragraphs the kernel's replies became.  Its output sink is how the worksheet
// document delivers those replies (OutputSink.h).
//
// Members after the container's: busy (the input was handed to the document and its region
// has not ended), advanceOnEnd (endOutput moves the caret on), plotSizes (sizes of the plots
// shown before the outputs were last cleared, oldest first).
//
// Folding (ExecutionGroup_fold.cpp).  Most groups of a long worksheet are read, kept and saved
// without ever being shown, edited or run.  A group read from a file whose whole content is
// one input line (a paragraph with no bookmark, no output flag and no fixed width, holding one
// one-line input) keeps that line as one compact block and no children (ELEMENT_FOLDED):
//
// | offset | size | meaning                                            |
// |--------|------|----------------------------------------------------|
// | 0      | 2    | the paragraph's style index                        |
// | 2      | 2    | the input's character style index (-1: the paragraph's) |
// | 4      | 1    | the input's active flag                            |
// | 5      | 1    | the prompt: 0 none, 1 its text follows, 2 "> " (not stored) |
// | 6      | p+1  | the prompt and a 0 byte (only with 1 at offset 5)   |
// | ...    | t+1  | the input's text and a 0 byte                      |
//
// The first operation that asks for a child (a layout, a walk, a caret, a command, a copy) makes
// the paragraph and the input exactly as the reader made them, with no undo record, and drops
// the block; from then on the group is like any other.  A walk of notices passes a folded
// group by (ElementWalk.cpp): the elements it would make have heard nothing yet.  A walk that
// only reads (the record written, the used styles marked) has them made for it and folded
// back after it (CompositeElement.h, lending), and a copy of a folded group copies the block.
//
// The sink.  The document's queue keeps the sink of a group until the group's region has
// drained, so the sink is a small object of its own (GroupSink) that reaches the group through
// a back pointer.  Invariants:
//   1. A group and its sink point at each other while both live.
//   2. A group destroyed while the document still holds its sink (queued statements, an
//      interrupt drain under way, an unplaced start-up group) leaves the sink behind, detached:
//      its nodes keep their places in the queue, their outputs go nowhere, and the detached sink
//      frees itself at endOutput or once its document's queue is empty.  The document's
//      answerGroup never names a destroyed group.
//   3. The undo group "result" that beginOutput opens is closed exactly once, by endOutput or
//      by the first resetOutput of the drained region, whichever comes first.
//   4. Clearing outputs never removes the group itself, even when nothing else is left in it.
//
// Output placement (insertOutput): one paragraph per visible reply, appended at the end of the
// group in arrival order, with the paragraph style of its kind:
//
// | kind | what                  | style                                        |
// |------|-----------------------|----------------------------------------------|
// | 2    | result                | 11 typeset (prettyprint 2, 3), else 2 (2-D text) |
// | 3    | warning               | 7, "Warning, " and the message               |
// | 4    | error                 | 8, the message                               |
// | 5    | diagnostic            | 9                                            |
// | 7    | line-printed text     | 6                                            |
// | 8, 9 | plot, 3-D plot        | 13 with a plot element, else 2 (character plot); 8 for a plotting error |
// | 10, 11 | smart plots         | 13 (a plot region)                           |
// | 12   | incomplete statement  | 7, after a style-0 continuation input        |

#include <cstdint>
#include <memory>
#include <vector>

#include "document/tree/ContainerElement.h"
#include "document/tree/OutputSink.h"
#include "document/export/LatexExport.h"
#include "tovu/dag.h"

class DocumentView;
class KString;
class KWorksheetReader;
class ParaStyle;
class ParagraphElement;
class WorksheetDocument;
class GroupSink;
struct InterfaceSettings;
struct StorageArea;

// What the group needs of the options object (the option "Typeset Input").
struct ExecutionGroupOptions {
    bool typesetInput = false;
};
extern ExecutionGroupOptions executionGroupOptions;


class ExecutionGroup : public ContainerElement {
public:
    // Selects the constructor that builds one input paragraph.
    struct WithInput {
        const char* prompt = nullptr;
    };

    ExecutionGroup();
    // One input paragraph (style 0, the prompt or none) holding a math input when "Typeset
    // Input" is on, else a one-dimensional input.
    explicit ExecutionGroup(WithInput input);
    // The element, when given, becomes the first child.
    explicit ExecutionGroup(Element* first);
    // Copies the children; the members start as at creation.
    ExecutionGroup(const ExecutionGroup& other);
    ~ExecutionGroup() override;

    // ---- Element ---------------------------------------------------------------------------
    Element* cloneElement() const override { return new ExecutionGroup(*this); }
    int elementKind() const override { return KIND_GROUP; }
    void exportLatexElement(WalkControl& control);
    // The execute-all walk runs the group's input (an interrupted document ends the walk);
    // the output is removed; the group joins the walk's group list; printing (paginate).  The
    // walk does not enter the group's children for the first three.
    void handleTask(WalkTask task, WalkControl& control) override;
    Element* splitAtIndex(int index) override;
    bool command(const EditCommand& command) override;

    // ---- sink ------------------------------------------------------------------------------
    // The sink the document is given for this group's input (owned by the group, made at the
    // first call: most groups of a long worksheet never run; see the opening comment for its
    // life after the group).
    OutputSink* sink();
    virtual void beginOutput();
    virtual void endOutput();
    virtual void resetOutput();
    virtual bool output(Dag dag, int kind);
    virtual bool newTextInputRegion();

    // ---- operations ------------------------------------------------------------------------
    void execute(bool force);
    void inputText(KString& text);
    bool inputIsComplete();
    void answerReadline(WorksheetDocument* document);
    void clearOutputs();
    bool insertOutput(Dag dag, int kind);
    void appendOutput(Element* element, bool scroll);
    void advanceToNextInput();
    // Whether the active caret is in one of this group's outputs.
    bool caretInOutput();
    void setAdvanceOnEnd(bool flag) { advanceOnEnd = flag ? 1 : 0; }

    WorksheetDocument* worksheet();
    // The interface settings of the document's session, or the library's default block.
    InterfaceSettings* settings();
    // The prompt the session of a document gives its inputs ("> " by default, also without a
    // document or a session): the prompt of every input group the program makes.
    static const char* sessionPrompt(WorksheetDocument* document);

    struct PlotSize {
        int width = 0;
        int height = 0;
    };
    // The plot sizes, oldest first, in a block of their own made by the first push: every group
    // has the member and few ever clear a plot (an empty vector alone is three words).
    class PlotSizes {
    public:
        bool empty() const { return !sizes_ || sizes_->empty(); }
        std::size_t size() const { return sizes_ ? sizes_->size() : 0; }
        void push_back(PlotSize size) {
            if (!sizes_) sizes_ = std::make_unique<std::vector<PlotSize>>();
            sizes_->push_back(size);
        }
        // The oldest size, taken off (not empty).
        PlotSize takeFront() {
            const PlotSize front = sizes_->front();
            sizes_->erase(sizes_->begin());
            return front;
        }

    private:
        std::unique_ptr<std::vector<PlotSize>> sizes_;
    };

    // Members.  The flags, the two private ones with them, are bits declared before anything
    // else of the class: they take the two bytes the container's members leave at its end,
    // so that a group is 104 bytes (the allocator's 112-byte chunk) instead of 112 (its
    // 128-byte chunk), every group of a long worksheet having them.
    unsigned char busy : 1 = 0;
    unsigned char advanceOnEnd : 1 = 1;

private:
    bool undoOpen_ : 1 = false;
    bool firstOutputOfRegion_ : 1 = false;   // the next output appended is the region's first

public:
    PlotSizes plotSizes;

    // Whether the undo group "result" of beginOutput is still open (for tests).
    bool resultUndoOpen() const { return undoOpen_; }

    // Folds a group whose whole content is one input line into its compact block (the opening
    // comment); false, and nothing changed, for any other content.
    bool foldInputLine();
    bool folded() const { return (flags & ELEMENT_FOLDED) != 0; }

protected:
    // Makes the paragraph and the input of a folded group from its block.
    void unfoldChildren() override;
    // Folds the paragraph and input a lend made back into a block (CompositeElement.h).
    bool refoldChildren() override;
    // The sink is handed to the document (it holds it until the region ends).
    void holdSink(WorksheetDocument* document);
    // The sink leaves the group for good: it stays with the document until its region drains.
    void detachSink();

private:
    friend class GroupSink;
    // Printing: a group whose plot would land on the page after its input starts a new page,
    // when the group from its top to the plot's bottom fits on one.
    void paginate(WalkControl& control);
    void executeGroup(WalkControl& control);
    void collectGroups(WalkControl& control);
    void closeResultUndo();
    bool insertResult(ParagraphElement* paragraph, Dag dag, bool typesetting, KString& buffer);

    std::unique_ptr<GroupSink> sink_;
    // The block of the content when it is one input line (inputLineOf), the children left
    // where they are; false, and no block, for any other content or a group that runs.
    bool takeInputLine();
    // The copy of a folded group takes a copy of the block and stays folded.
    void copyFoldedLine(const ExecutionGroup& other);
    // The folded input line (the opening comment's table); null once unfolded.
    std::unique_ptr<char[]> foldedLine_;
};

// The EXCHG record reader of the tag table, and the reader of a run of element records into a
// parent.  registerExecutionGroupReaders enters the first under "EXCHG".
bool readExchgRecord(KWorksheetReader& reader, Element*& out, Element* parent);
bool readChildRecords(KWorksheetReader& reader, Element*& out, Element* parent);
void registerExecutionGroupReaders();

// The position of a (position, message) reply (a warning's or an error's): the first operand of
// an expression sequence of at least two when it is a positive integer; 0 otherwise.  `count`,
// when given, receives the sequence's length.
int replyPairPosition(const DagWord* dag, std::size_t* count = nullptr);

// Whether something under root is marked and all of it lies in outputs (a marked result, or
// parts of results): typing and pasting replace no result.
bool onlyOutputsMarked(const Element* root);

// Detached sinks still waiting for their document (tests and shut-down).
int detachedGroupSinkCount();
