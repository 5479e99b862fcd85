// Hyperlinks in the worksheet window: clicks that follow a link in place or in a new window (Ctrl
// inverting), a target that is already open, a bookmark of the same worksheet, the press that
// keeps the caret out of the link, the hand pointer, the context menu, the help pop-up, the
// conversion of marked text and Insert Hyperlink through the hyperlink properties dialog, and that
// dialog itself: its bookmark lists, browsing, what OK stores and its undo step.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/KDocFrame.h"
#include "app/KHelpPageWindow.h"
#include "app/KMainFrame.h"
#include "app/KWindowFrameCalls.h"
#include "app/KWindowRegistry.h"
#include "app/KWorksheetWindow.h"
#include "app/dialogs/KHyperlinkDialog.h"
#include "document/edit/UndoHistory.h"
#include "document/elements/text/HyperlinkElement.h"
#include "document/elements/text/ParagraphElement.h"
#include "document/elements/text/SectionElement.h"
#include "document/elements/text/TextElement.h"
#include "document/exec/WorksheetDocument.h"
#include "document/exec/WorksheetFile.h"
#include "document/records/KWorksheetWriter.h"
#include "document/tree/CommandId.h"
#include "document/tree/ViewCaret.h"
#include "document/views/WindowView.h"
#include "platform/gui/Application.h"
#include "tests/app/dialogs/scripted_dialogs.h"
#include "tests/app/worksheet_window_fixture.h"
#include "tests/support/named_rows.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>

using namespace worksheet_window_test;

namespace {

using kelvo_test::PrintTo;

// The frame's side of a new window: opens the file in a window of the test's and makes it the
// active worksheet window.
class LinkFrame : public docwin_test::RecordingFrame {
public:
    // Does the actual opening and is filled in by the test fixture. While it is empty, a request
    // counts as a failed opening.
    std::function<KWorksheetWindow*(const char*)> open;
    std::vector<std::string> opened;
    // Records the path before trying to open it, so a request for a missing file still shows up in
    // `opened`. The active window changes only when a window came back. After a failure the caller
    // therefore finds the same active window as before.
    bool openWorksheetWindow(const char* path) override {
        opened.push_back(path);
        KWorksheetWindow* w = open ? open(path) : nullptr;
        if (w) KWindowFrameCalls::setActiveWindow(w);
        return w != nullptr;
    }
};

// The paragraph holding the bookmark, or null.
ParagraphElement* bookmarked(Element* root, const char* name) {
    // Looks at the root's direct children only and returns the first match. A null root skips the
    // loop and gives null.
    for (int i = 0; root && i < root->childCount(); ++i)
        if (auto* p = dynamic_cast<ParagraphElement*>(root->childAt(i)); p && p->bookmark.equals(name)) return p;
    return nullptr;
}

// The paragraph (direct child of the root) the caret stands in.
Element* caretParagraph(KWorksheetWindow* w) {
    // Climbs from the caret's element until the parent is the document root. Without a caret or an
    // element the result is null, and a caret on the root itself gives the root.
    Element* e = w->caret() ? w->caret()->element() : nullptr;
    while (e && e->parent() && e->parent() != w->document()->root()) e = e->parent();
    return e;
}

// Fixture for links between worksheet files. Each test gets its own temporary directory holding
// second.kws, and mainWith() then opens main.kws beside it, so a bare file name as target resolves
// against that folder. Windows are made through openRegistered(), which puts them in one registry
// and remembers them for TearDown. Requests for a new window end up in links_, whose record tells
// whether a link went there or was followed in place.
class LinksTest : public WorksheetWindowFixture {
protected:
    // The order matters: resources and readers come first because loading needs them, then the
    // directory, and writeSecond() last because it builds its path from dir_ and opens a window.
    void SetUp() override {
        WorksheetWindowFixture::SetUp();
        ASSERT_TRUE(loadProgramResources());
        registerWorksheetReaders();
        // A writable array, because mkdtemp replaces the six X characters in place.
        char pattern[] = "/tmp/kelvo-links-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        // Gives null when the file can't be loaded, which links_ reports to its caller as a failed
        // opening. On success the new window takes over the document.
        links_.open = [this](const char* path) -> KWorksheetWindow* {
            std::unique_ptr<WorksheetDocument> doc;
            std::unique_ptr<ElementPosition> mark;
            std::unique_ptr<KViewOptions> options;
            if (!loadWorksheet(path, doc, mark, options, false) || !doc) return nullptr;
            return openRegistered(std::move(doc));
        };
        writeSecond();
    }
    // The active window is cleared before the windows are deleted, so that nothing is left
    // pointing to a deleted one. The directory goes last, once no window works on its files.
    void TearDown() override {
        KWindowFrameCalls::setActiveWindow(nullptr);
        // Windows closed during the test have left a null pointer here, and deleting null does
        // nothing.
        for (auto& a : adaptors_) delete a->window;
        adaptors_.clear();
        // No event loop runs in the test, so deletions that Qt has put off are carried out here,
        // before the base fixture is taken down.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        KMainFrameInterface::setCurrent(&frame_);
        WorksheetWindowFixture::TearDown();
        std::system(("rm -rf '" + dir_ + "'").c_str());
    }

    std::string path(const char* name) const { return dir_ + "/" + name; }

    // A paragraph of the children, with a bookmark when one is named.
    static ParagraphElement* para(std::vector<Element*> children, const char* bookmark = nullptr) {
        // Inserting after a null sibling appends, so the children stand in the order of the
        // vector. The paragraph takes them over, and callers keep raw pointers just to look at
        // them later.
        auto* p = new ParagraphElement(0, nullptr);
        for (Element* c : children) p->insertChild(c, nullptr, kInsertAfter);
        if (bookmark) p->bookmark.assign(bookmark);
        return p;
    }
    // The kinds used in these tests are 0 for a link not yet set, 1 for a worksheet path, 2 for a
    // help topic and 3 for a pop-up, where `target` holds the text to show instead of a place to
    // go.
    static HyperlinkElement* link(int kind, const char* target, const char* bookmark, const char* label = "follow me") {
        auto* l = new HyperlinkElement();
        l->setLabel(label);
        l->set(kind, target, bookmark);
        return l;
    }
    // A worksheet saved as `name` (or unsaved with a null name): filler paragraphs, then the
    // given ones.
    static std::unique_ptr<WorksheetDocument> sheet(const std::string* file, std::vector<Element*> paragraphs) {
        // The path given here is what a relative target or a browsed file is measured against.
        // With a null name there is no such folder.
        auto doc = std::make_unique<WorksheetDocument>(file ? file->c_str() : nullptr);
        auto* root = new SectionElement();
        for (Element* p : paragraphs) root->insertChild(p, nullptr, kInsertAfter);
        doc->setRoot(root);
        return doc;
    }
    // second.kws: many lines, then the paragraph with the bookmark "start".
    void writeSecond() {
        std::vector<Element*> ps;
        // The filler puts the bookmark far from the top, so a caret that merely stays at the start
        // of the opened file can't pass for one that jumped to it.
        for (int i = 0; i < 40; ++i) ps.push_back(para({new TextElement(-1, "filler line")}));
        ps.push_back(para({new TextElement(-1, "here it starts")}, "start"));
        const std::string file = path("second.kws");
        // A window is needed just to write the file. It is closed again so that second.kws counts
        // as not open when the test begins, since an open target is handled differently.
        KWorksheetWindow* w = openRegistered(sheet(&file, ps));
        ASSERT_TRUE(w->commands().files().writeFile(file, KWindowFiles::kSaveWorksheet));
        closeRegistered(w);
    }
    // A window of the test's, registered like the program's windows.
    KWorksheetWindow* openRegistered(std::unique_ptr<WorksheetDocument> doc) {
        // The window keeps a raw pointer to its adaptor. Holding the adaptors by unique_ptr keeps
        // their addresses stable when the vector grows.
        adaptors_.push_back(std::make_unique<ClosingAdaptor>());
        // A document that already has a host keeps it.
        if (!doc->host()) doc->setHost(&host_);
        auto* w = new KWorksheetWindow(adaptors_.back().get(), std::move(doc), &registry_);
        // This pointer is what closeRegistered() and TearDown() go by when they delete the window.
        adaptors_.back()->window = w;
        // The pop-up test relies on the width of 400 as its upper limit.
        w->setSizePixel(Size(400, 300));
        w->open(nullptr);
        return w;
    }
    void closeRegistered(KWorksheetWindow* w) {
        // The adaptor stays in the list with a null window, which keeps TearDown from deleting the
        // window a second time. A window that isn't in the list is left alone.
        for (auto& a : adaptors_)
            if (a->window == w) {
                delete w;
                a->window = nullptr;
            }
    }
    // The main window over a worksheet main.kws holding the link, then the paragraphs given.
    HyperlinkElement* mainWith(HyperlinkElement* l, std::vector<Element*> more = {}) {
        // The link's paragraph goes to the front, so the link stands on the first line and is
        // visible without scrolling.
        more.insert(more.begin(), para({new TextElement(-1, "see "), l}));
        const std::string file = path("main.kws");
        main_ = openRegistered(sheet(&file, more));
        // Has to follow the opening: tests that opened another window first still start with the
        // main one active.
        KWindowFrameCalls::setActiveWindow(main_);
        return l;
    }
    // The window point a little inside the link's first piece.
    Point onLink(KWorksheetWindow* w, HyperlinkElement* l) {
        // Takes the link's origin in document coordinates, moves 3 units right and down to get off
        // its edge, and lets the view convert the result to window coordinates.
        const ElementPoint o = absoluteOrigin(*l);
        ElementPoint p;
        w->view()->geometry().documentToWindowXY(o.x + 3, o.y + 3, p);
        return Point(p.x, p.y);
    }
    // Press and release at the same point with the same modifiers. Both halves are needed, because
    // the link is followed on release and only if that happens over the link.
    void click(KWorksheetWindow* w, Point at, uint16_t modifiers = 0) {
        w->mouseButtonDown(MouseEvent(at, 1, MOUSE_LEFT, modifiers));
        w->mouseButtonUp(MouseEvent(at, 1, MOUSE_LEFT, modifiers));
    }
    // The worksheet in its file form. Comparing two such strings shows whether a command changed
    // anything that would be saved.
    std::string written(KWorksheetWindow* w) {
        KWorksheetWriter writer;
        w->document()->writeWorksheet(writer, nullptr, nullptr, true);
        return writer.getBuffer();
    }

    LinkFrame links_;
    // Shared by all windows made in openRegistered(), which is how a link can find a target that
    // another window already shows.
    KWindowRegistry registry_;
    std::vector<std::unique_ptr<ClosingAdaptor>> adaptors_;
    // Set by mainWith() or by the test itself. After closeRegistered(main_) it points to a deleted
    // window until the next one is opened.
    KWorksheetWindow* main_ = nullptr;
    std::string dir_;
};

// ---- following by mouse ------------------------------------------------------------------------

TEST_F(LinksTest, ClickOpensInPlaceWithoutAKernelAndInANewWindowWithCtrlThenShowsTheBookmark) {
    // The fixture's worksheets have no kernel: like a help page, a click opens in place.
    HyperlinkElement* l = mainWith(link(1, "second.kws", "start"));
    // The Ctrl click comes first because it leaves the main worksheet, and with it `l`, in place.
    // Following in place replaces the document and destroys the link.
    click(main_, onLink(main_, l), KEY_MOD1);
    ASSERT_EQ(links_.opened.size(), 1u);
    EXPECT_EQ(links_.opened[0], path("second.kws"));
    auto* opened = activeWorksheetWindow();
    ASSERT_NE(opened, nullptr);
    ASSERT_NE(opened, main_);
    EXPECT_EQ(caretParagraph(opened), bookmarked(opened->document()->root(), "start"));
    EXPECT_EQ(main_->document()->filePath(), path("main.kws")) << "Ctrl: the clicked window keeps its worksheet";
    // If this window stayed open, the plain click below would find its target already open and
    // bring that window forward instead of loading the file in place.
    closeRegistered(opened);

    // Opening through links_ had made the other window active, so the main one is activated again.
    KWindowFrameCalls::setActiveWindow(main_);
    click(main_, onLink(main_, l));   // `l` is gone afterwards
    EXPECT_EQ(links_.opened.size(), 1u) << "in place: no new window";
    EXPECT_EQ(main_->document()->filePath(), path("second.kws"));
    EXPECT_EQ(caretParagraph(main_), bookmarked(main_->document()->root(), "start"));
}

TEST_F(LinksTest, TargetAlreadyOpenIsOnlyBroughtForwardAndShowsTheBookmark) {
    std::unique_ptr<WorksheetDocument> doc;
    std::unique_ptr<ElementPosition> mark;
    std::unique_ptr<KViewOptions> options;
    ASSERT_TRUE(loadWorksheet(path("second.kws").c_str(), doc, mark, options, false));
    // Opened before the main window, which then becomes the active one. The click therefore has to
    // find this window through the registry.
    KWorksheetWindow* other = openRegistered(std::move(doc));
    HyperlinkElement* l = mainWith(link(1, "second.kws", "start"));
    click(main_, onLink(main_, l), KEY_MOD1);
    // Even with Ctrl the frame isn't asked for a window, because one already shows the file.
    EXPECT_TRUE(links_.opened.empty());
    EXPECT_EQ(main_->document()->filePath(), path("main.kws"));
    EXPECT_EQ(caretParagraph(other), bookmarked(other->document()->root(), "start"));
}

TEST_F(LinksTest, TargetThatCannotBeOpenedLeavesTheWindowAsItWas) {
    HyperlinkElement* l = mainWith(link(1, "missing.kws", "start"));
    // Compared by pointer afterwards, which works because the document is not replaced when the
    // opening fails.
    Element* caretBefore = main_->caret()->element();
    click(main_, onLink(main_, l), KEY_MOD1);
    // The request did reach the frame once. The path is recorded before the loading fails, so this
    // rules out a click that missed the link.
    ASSERT_EQ(links_.opened.size(), 1u);
    EXPECT_EQ(KWindowFrameCalls::activeWindow(), main_);
    EXPECT_EQ(main_->document()->filePath(), path("main.kws"));
    EXPECT_EQ(main_->caret()->element(), caretBefore) << "no bookmark is shown";
}

TEST_F(LinksTest, EmptyTargetWithABookmarkJumpsWithinTheWorksheet) {
    std::vector<Element*> more;
    // Thirty lines between the link and its target, so the jump crosses a good distance and the
    // caret can't be in the right paragraph by chance.
    for (int i = 0; i < 30; ++i) more.push_back(para({new TextElement(-1, "filler")}));
    more.push_back(para({new TextElement(-1, "target")}, "here"));
    HyperlinkElement* l = mainWith(link(1, "", "here"), more);
    click(main_, onLink(main_, l));
    EXPECT_TRUE(links_.opened.empty());
    EXPECT_EQ(main_->document()->filePath(), path("main.kws"));
    EXPECT_EQ(caretParagraph(main_), bookmarked(main_->document()->root(), "here"));
}

TEST_F(LinksTest, PressKeepsTheCaretOutOfTheLinkAndTheHandShowsOverIt) {
    HyperlinkElement* l = mainWith(link(1, "second.kws", ""), {para({new TextElement(-1, "another line")})});
    const Point at = onLink(main_, l);
    main_->mouseMove(MouseEvent(at, 0, 0, 0));
    EXPECT_EQ(main_->getPointer().getId(), HyperlinkElement::HAND_POINTER);
    // The point 300 to the right and 100 down lies off the short link text on the first line. The
    // release further down uses the same offset.
    main_->mouseMove(MouseEvent(Point(at.x + 300, at.y + 100), 0, 0, 0));
    EXPECT_NE(main_->getPointer().getId(), HyperlinkElement::HAND_POINTER) << "off the link";

    main_->mouseButtonDown(MouseEvent(at, 1, MOUSE_LEFT, 0));
    EXPECT_NE(main_->caret()->element(), l);
    // The link captures the mouse on the press, so the release is delivered to it wherever the
    // pointer is by then, and the link can decide not to follow.
    EXPECT_EQ(main_->mouse().capturedElement(), l);
    // Released away from the link: nothing is followed.
    main_->mouseButtonUp(MouseEvent(Point(at.x + 300, at.y + 100), 1, MOUSE_LEFT, 0));
    EXPECT_EQ(main_->mouse().capturedElement(), nullptr);
    EXPECT_TRUE(links_.opened.empty());
    EXPECT_EQ(main_->document()->filePath(), path("main.kws"));
}

TEST_F(LinksTest, ContextMenuFollowsInPlaceAndOpensInANewWindow) {
    HyperlinkElement* l = mainWith(link(1, "second.kws", ""));
    // The new window is tried first for the same reason as with the clicks: following in place
    // would destroy `l` before the second entry could run.
    EXPECT_TRUE(l->runMenuEntry(itemOf(CommandId::OpenLink)));
    ASSERT_EQ(links_.opened.size(), 1u);
    EXPECT_EQ(main_->document()->filePath(), path("main.kws"));
    closeRegistered(activeWorksheetWindow());
    KWindowFrameCalls::setActiveWindow(main_);
    EXPECT_TRUE(l->runMenuEntry(itemOf(CommandId::FollowLink)));
    // Still the one request from the entry before, so this entry went through the window itself.
    EXPECT_EQ(links_.opened.size(), 1u);
    EXPECT_EQ(main_->document()->filePath(), path("second.kws"));
}

// ---- the help pop-up -------------------------------------------------------------------------------

TEST_F(LinksTest, PopupShowsTheTextShrinksToItStaysOnScreenAndLeavesNoUndoStep) {
    HyperlinkElement* l = mainWith(link(3, "A short help text", ""));
    UndoHistory* history = main_->document()->undoHistory();
    // A worksheet may have no undo history. Zero then stands in, and the comparison below is
    // skipped.
    const int groups = history ? history->groupCount() : 0;
    // Compared as a difference, so pop-ups that exist before the click don't matter.
    const int pages = KHelpPageWindow::liveCount();
    click(main_, onLink(main_, l));
    ASSERT_EQ(KHelpPageWindow::liveCount(), pages + 1);
    // The newest window is at the back of the list, so this is the pop-up the click has just made.
    auto* page = dynamic_cast<KHelpPageWindow*>(KWorksheetWindow::all().back());
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->document()->isHelpDocument());
    EXPECT_STREQ(page->document()->plainTitle().text(), "Kelvo Library Help");
    if (history) {
        EXPECT_EQ(history->groupCount(), groups);
    }
    if (UndoHistory* own = page->document()->undoHistory()) {
        EXPECT_EQ(own->groupCount(), 0) << "the pop-up's own";
    }
    // Narrower than the clicking window (400): the text's width + 25.
    auto* frame = dynamic_cast<KDocFrame*>(page->adaptor);
    ASSERT_NE(frame, nullptr);
    const Size size = frame->frameWindow()->getSizePixel();
    const Point pos = frame->frameWindow()->getPosPixel();
    EXPECT_LT(size.width, 400);
    // More than the margin of 25 alone, so the text did contribute its width.
    EXPECT_GT(size.width, 25);
    const Size screen = System::getScreenSize();
    EXPECT_LE(pos.x + size.width, screen.width);
    EXPECT_LE(pos.y + size.height, screen.height);
    EXPECT_GE(pos.x, 0);
    // The next click closes it.
    page->mouseButtonDown(MouseEvent(Point(2, 2), 1, MOUSE_LEFT, 0));
    // The pop-up doesn't delete itself inside its own mouse handler but later. Without running the
    // deferred deletions it would still be counted here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(KHelpPageWindow::liveCount(), pages);
}

// ---- the dialog's operation: conversion and Insert Hyperlink -----------------------------------------

TEST_F(LinksTest, ConversionCancelledByTheDialogPutsTheTextBackAndConfirmedMakesALink) {
    for (bool confirm : {false, true}) {
        // A fresh run and window for each pass, since the confirmed pass takes the text apart.
        auto* run = new TextElement(-1, "read the intro first");
        ParagraphElement* p = para({run});
        const std::string file = path("conv.kws");
        KWorksheetWindow* w = openRegistered(sheet(&file, {p}));
        const std::string before = written(w);
        // The real dialog: cancelled, or the target typed and confirmed.
        if (confirm) gui::test::setScript({scripted::type(2, "intro.kws"), scripted::click("OKButton", 1)});
        else gui::test::setScript({scripted::cancel()});
        Element* root = w->document()->root();
        // The selection is marked by hand on the run and on both of its ancestors. In the run it
        // covers characters 5 up to but not including 14, which is "the intro" in "read the intro
        // first".
        root->mark = 2;
        p->mark = 2;
        run->marks().set(5, 14);
        w->executeAction(EditCommand(EditAction::Convert, {}, MenuCommand{CommandId::ConvertToHyperlink}));
        if (!confirm) {
            // Converting takes the marked text out before the dialog appears, so a cancel has to
            // restore the worksheet exactly and leave the caret in a text element, not in a
            // removed link.
            EXPECT_EQ(written(w), before);
            EXPECT_EQ(w->caret()->element() ? w->caret()->element()->elementKind() : -1, KIND_TEXT);
        } else {
            // The run is split in three: the text before the selection, the link, and the text
            // after it. The link is therefore child 1.
            ASSERT_EQ(p->childCount(), 3);
            auto* made = dynamic_cast<HyperlinkElement*>(p->childAt(1));
            ASSERT_NE(made, nullptr);
            EXPECT_STREQ(made->text(), "the intro");
            EXPECT_EQ(made->target(), "intro.kws");
        }
        closeRegistered(w);
    }
}

TEST_F(LinksTest, InsertHyperlinkInsertsOnlyWhatTheDialogConfirms) {
    // The link already there has the label "follow me", so it can't be mistaken for the inserted
    // one in the written text.
    mainWith(link(0, "", ""), {para({new TextElement(-1, "text here")})});
    const std::string before = written(main_);
    gui::test::setScript({scripted::cancel()});
    EXPECT_FALSE(main_->executeAction(EditAction::InsertHyperlink));
    EXPECT_EQ(written(main_), before);
    // Edit 1 is the label, the second radio button selects a help topic, and edit 3 is the topic's
    // name.
    gui::test::setScript({scripted::type(1, "new link"), scripted::click("RadioButton", 2), scripted::type(3, "plot"),
                          scripted::click("OKButton", 1)});
    EXPECT_TRUE(main_->executeAction(EditAction::InsertHyperlink));
    // In the written form the label is followed by the kind, here 2 for a help topic, and then the
    // target.
    EXPECT_NE(written(main_).find("HYPERLNK 17 \"new link\" 2 \"plot\""), std::string::npos) << written(main_);
}

// Insert Hyperlink puts the link at the caret: before the text at its start, between the halves
// in its middle, behind it at its end.
TEST_F(LinksTest, InsertHyperlinkPutsTheLinkAtTheCaret) {
    // With "abcdef", offset 3 splits the run into "abc" and "def" around the link. Offsets 0 and 6
    // are the two edges, where nothing of the text may end up on the wrong side.
    const struct {
        int offset;
        const char* expected;   // the paragraph's children, the link as [link]
    } rows[] = {{0, "[link] abcdef "}, {3, "abc [link] def "}, {6, "abcdef [link] "}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.offset);
        auto* run = new TextElement(-1, "abcdef");
        ParagraphElement* p = para({run});
        const std::string file = path("insert.kws");
        KWorksheetWindow* w = openRegistered(sheet(&file, {p}));
        w->caret()->setPosition(run, r.offset);
        gui::test::setScript({scripted::type(1, "link"), scripted::click("RadioButton", 2), scripted::type(3, "plot"),
                              scripted::click("OKButton", 1)});
        ASSERT_TRUE(w->executeAction(EditAction::InsertHyperlink));
        std::string children;
        for (int i = 0; i < p->childCount(); ++i) {
            // Empty text pieces are skipped, so a split at either edge may leave an empty run
            // without failing the test.
            if (auto* made = dynamic_cast<HyperlinkElement*>(p->childAt(i))) children += "[" + std::string(made->text()) + "] ";
            else if (auto* text = dynamic_cast<TextElement*>(p->childAt(i)); text && *text->text()) children += std::string(text->text()) + " ";
        }
        EXPECT_EQ(children, r.expected);
        closeRegistered(w);
    }
}

// ---- the hyperlink properties dialog --------------------------------------------------------------

// What the dialog's bookmark box offers, and its text.
std::vector<std::string> bookmarkEntries(const Dialog& d) {
    // A dialog without the box gives an empty list here. The two helpers that follow need their
    // control to exist.
    std::vector<std::string> out;
    auto* box = qobject_cast<QComboBox*>(d.findControl("ComboBox", 3));
    for (int i = 0; box && i < box->count(); ++i) out.push_back(box->itemText(i).toStdString());
    return out;
}
std::string bookmarkText(const Dialog& d) { return qobject_cast<QComboBox*>(d.findControl("ComboBox", 3))->currentText().toStdString(); }
// The ids are 1 for the label, 2 for the worksheet path and 3 for the help topic.
std::string editText(const Dialog& d, int id) { return qobject_cast<QLineEdit*>(d.findControl("Edit", id))->text().toStdString(); }
gui::test::Step chooseFile(const std::string& path) {
    // A script step that answers the file chooser with this path.
    gui::test::Step s;
    s.kind = gui::test::Step::ChooseFile;
    s.path = path;
    return s;
}

TEST_F(LinksTest, DialogOffersTheBookmarksOfTheTarget) {
    struct Row {
        const char* name;
        int kind;
        const char* target;
        const char* bookmark;
        bool secondOpen;
        std::vector<std::string> entries;
    } rows[] = {
        {"a help topic that no window shows", 2, "plot", "", false, {"usage", "synopsis", "examples", "seealso"}},
        {"an empty path: the link's own worksheet", 1, "", "beta", false, {"alpha", "beta"}},
        {"a worksheet open in another window", 1, "second.kws", "start", true, {"start"}},
        {"a file that no window shows", 1, "absent.kws", "keep", false, {}},
        {"a pop-up's text taken as a path", 3, "some pop-up text", "", false, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The main worksheet has the bookmarks "alpha" and "beta" in every row, so offering them
        // for a target other than the empty path would show up as a wrong list.
        HyperlinkElement* l = mainWith(link(r.kind, r.target, r.bookmark),
                                       {para({new TextElement(-1, "a")}, "alpha"), para({new TextElement(-1, "b")}, "beta")});
        // The second window is opened just for the row that needs it. Making it active is undone
        // in the next line.
        KWorksheetWindow* second = r.secondOpen ? links_.open(path("second.kws").c_str()) : nullptr;
        KWindowFrameCalls::setActiveWindow(main_);
        {
            // The inner block ends the dialog's life before the windows it works with are closed.
            KHyperlinkDialog d(main_, hyperlinkDialogContext(main_));
            d.setLink(l);
            EXPECT_EQ(bookmarkEntries(d), r.entries);
            // The link's own bookmark stays in the box even when the list is empty, as with "keep"
            // for the absent file.
            EXPECT_EQ(bookmarkText(d), r.bookmark);
            // A help topic appears in its own edit. Other targets go to the worksheet edit,
            // including the text of a pop-up.
            EXPECT_EQ(editText(d, r.kind == 2 ? 3 : 2), r.target);
            EXPECT_EQ(d.findControl("PushButton", 1)->isEnabled(), r.kind != 2);
        }
        if (second) closeRegistered(second);
        closeRegistered(main_);
    }
}

// The path typed into the worksheet edit is resolved when the bookmark box's text changes; no
// document records anything for it.
TEST_F(LinksTest, DialogResolvesATypedPathWithoutUndoRecords) {
    HyperlinkElement* l = mainWith(link(1, "", ""));
    KWorksheetWindow* second = links_.open(path("second.kws").c_str());
    KWindowFrameCalls::setActiveWindow(main_);
    // A group is open in both documents while the dialog works. A stray change in either would be
    // recorded in it and leave something to undo after the group is closed.
    for (KWorksheetWindow* w : {main_, second}) w->document()->undoHistory()->beginGroup("probe", nullptr, false);
    {
        KHyperlinkDialog d(main_, hyperlinkDialogContext(main_));
        d.setLink(l);
        EXPECT_EQ(bookmarkEntries(d), std::vector<std::string>{});
        qobject_cast<QLineEdit*>(d.findControl("Edit", 2))->setText("second.kws");
        // Typing the path alone doesn't fill the list. This change of the box's text does, and the
        // typed "st" must survive the refill without being completed to "start".
        qobject_cast<QComboBox*>(d.findControl("ComboBox", 3))->setEditText("st");
        EXPECT_EQ(bookmarkEntries(d), std::vector<std::string>{"start"});
        EXPECT_EQ(bookmarkText(d), "st");
    }
    for (KWorksheetWindow* w : {main_, second}) {
        w->document()->undoHistory()->endUndoGroup(nullptr);
        EXPECT_FALSE(w->document()->undoHistory()->canUndo());
    }
    // The dialog was never confirmed, so the element still has its empty target.
    EXPECT_EQ(l->target(), "");
    closeRegistered(second);
}

TEST_F(LinksTest, DialogOkStoresTheEntries) {
    using scripted::type;
    const gui::test::Step ok = scripted::click("OKButton", 1);
    // `kind` and `target` describe the link before the dialog, the fields ending in After what OK
    // must leave. A pop-up stays one as long as neither its path edit nor the kind is touched.
    // Editing the path or choosing the first radio button turns it into a worksheet link, in the
    // latter case with the old text as path.
    struct Row {
        const char* name;
        int kind;
        const char* target;
        std::vector<gui::test::Step> steps;
        int kindAfter;
        const char* targetAfter;
        const char* bookmarkAfter;
        const char* label;
    } rows[] = {
        {"a help topic ignores the worksheet edit", 1, "a.kws",
         {type(2, "ignored.kws"), scripted::click("RadioButton", 2), type(3, "plot"), ok}, 2, "plot", "", "follow me"},
        {"a worksheet and a typed bookmark", 2, "plot",
         {scripted::click("RadioButton", 1), type(2, "second.kws"), type(3, "start", "ComboBox"), ok}, 1, "second.kws",
         "start", "follow me"},
        {"a pop-up whose label alone changes stays a pop-up", 3, "pop-up text", {type(1, "new label"), ok}, 3,
         "pop-up text", "", "new label"},
        {"a pop-up switched to a worksheet link", 3, "pop-up text", {scripted::click("RadioButton", 1), ok}, 1,
         "pop-up text", "", "follow me"},
        {"a pop-up whose path is edited", 3, "pop-up text", {type(2, "b.kws"), ok}, 1, "b.kws", "", "follow me"},
        {"a new link with an empty path", 0, "", {ok}, 1, "", "", "follow me"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        HyperlinkElement* l = mainWith(link(r.kind, r.target, ""));
        gui::test::setScript(r.steps);
        EXPECT_TRUE(main_->commands().hyperlinks().hyperlinkDialog(*l));
        // A step left over would mean that the dialog closed before the script had run through.
        EXPECT_EQ(gui::test::stepsLeft(), 0u);
        EXPECT_EQ(l->linkKind(), r.kindAfter);
        EXPECT_EQ(l->target(), r.targetAfter);
        EXPECT_EQ(l->bookmark(), r.bookmarkAfter);
        EXPECT_STREQ(l->text(), r.label);
        closeRegistered(main_);
    }
}

TEST_F(LinksTest, DialogChangeIsOneUndoStep) {
    HyperlinkElement* l = mainWith(link(1, "second.kws", "start", "old label"));
    const std::string before = written(main_);
    UndoHistory* history = main_->document()->undoHistory();
    // The dialog doesn't open a group here, the caller does: the changes of label, kind and target
    // fall into this group and become one step.
    history->beginGroup("edit link", nullptr, false);
    gui::test::setScript({scripted::type(1, "new label"), scripted::click("RadioButton", 2), scripted::type(3, "plot"),
                          scripted::click("OKButton", 1)});
    ASSERT_TRUE(main_->commands().hyperlinks().hyperlinkDialog(*l));
    history->endUndoGroup(nullptr);
    const std::string after = written(main_);
    // The writer breaks long lines, and a break could fall inside the text searched for. The line
    // ends are removed from a copy, while `after` stays intact for the comparison with the redone
    // state.
    std::string unbroken = after;
    unbroken.erase(std::remove(unbroken.begin(), unbroken.end(), '\n'), unbroken.end());
    // The bookmark "start" is kept although the link now leads to a help topic, because the script
    // never touches the bookmark box.
    EXPECT_NE(unbroken.find("HYPERLNK 17 \"new label\" 2 \"plot\" \"start\""), std::string::npos) << after;
    ASSERT_TRUE(main_->commands().undo());
    EXPECT_EQ(written(main_), before);
    // One undo has emptied the history, so label, kind and target were not recorded as separate
    // steps.
    EXPECT_FALSE(history->canUndo());
    ASSERT_TRUE(main_->commands().redo());
    EXPECT_EQ(written(main_), after);
}

// "~Browse...": relative to the folder of a saved worksheet, a full path in an unsaved one;
// Cancel afterwards leaves the element as it was.
TEST_F(LinksTest, DialogBrowsesForAWorksheet) {
    const std::string chosen = path("chosen.kws");
    // The chosen file has to exist, but its contents play no part in what the edit shows.
    std::ofstream(chosen) << "{VERSION 5 0}\n";
    struct Row {
        const char* name;
        bool saved;
        bool confirm;
        std::string shown;
    } rows[] = {
        {"saved: relative", true, true, "chosen.kws"},
        {"unsaved: the full path", false, true, chosen},
        {"cancelled afterwards", true, false, "chosen.kws"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        HyperlinkElement* l = link(1, "before.kws", "");
        const std::string file = path("main.kws");
        // Opened by hand because mainWith() always gives the worksheet a path, and one row needs
        // an unsaved one.
        main_ = openRegistered(sheet(r.saved ? &file : nullptr, {para({l})}));
        KWindowFrameCalls::setActiveWindow(main_);
        std::string shown;
        {
            KHyperlinkDialog d(main_, hyperlinkDialogContext(main_));
            d.setLink(l);
            // Two scripts in turn: this one answers the file chooser that onBrowse() opens, the
            // one below ends the dialog itself.
            gui::test::setScript({chooseFile(chosen)});
            d.onBrowse();
            // Read before the dialog runs, so it shows what browsing put into the edit, whether or
            // not it is confirmed later.
            shown = editText(d, 2);
            gui::test::setScript({r.confirm ? scripted::click("OKButton", 1) : scripted::cancel()});
            EXPECT_EQ(d.execute(), r.confirm ? 1 : 0);
        }
        EXPECT_EQ(shown, r.shown);
        // With main.kws and chosen.kws in the same folder the stored path is just "chosen.kws".
        // After a cancel it is still "before.kws", although the edit already showed the chosen
        // file.
        EXPECT_EQ(l->target(), r.confirm ? r.shown : std::string("before.kws"));
        closeRegistered(main_);
    }
}

}  // namespace
