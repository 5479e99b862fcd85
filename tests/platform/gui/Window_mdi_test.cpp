// MDI windows: the area between the bars, document frames, the MDI operations, Close All, the
// window-list menu, floating tool windows.
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/gui/Application.h"
#include "platform/gui/Menu.h"
#include "platform/gui/Window.h"
#include "platform/gui/gui_test.h"

namespace {

class Doc : public MDIWindow {
public:
    Doc(Window* parent, const char* title) : MDIWindow(parent) {
        setText(title);
        setSizePixel(Size(160, 100));
        show();
    }
    bool closeQuery() override {
        ++asked;
        if (deleteInClose) {
            delete this;  // the frame adaptor's close path
            return true;
        }
        return allowClose;
    }
    void activate() override { ++activations; }
    bool allowClose = true;
    bool deleteInClose = false;
    int asked = 0, activations = 0;
};

gui::test::Step chooseItem(int id) {
    gui::test::Step s;
    s.kind = gui::test::Step::ChooseMenuItem;
    s.answer = id;
    return s;
}

class MdiTest : public ::testing::Test {
protected:
    void SetUp() override {
        gui::test::takeFailures();
        frame = std::make_unique<WorkWindow>(nullptr, WB_APP_FRAME);
        frame->setSizePixel(Size(600, 400));
        frame->show();
        Application::setAppWindow(frame.get());
        frame->setClientInsets(30, 20);
    }
    void TearDown() override {
        MDI::setWindowListMenu(nullptr);
        Application::setAppWindow(nullptr);
        frame.reset();
        Application::reschedule();
        EXPECT_TRUE(gui::test::takeFailures().empty());
    }
    QMdiArea* area() const { return static_cast<QWidget*>(frame->getNativeHandle())->findChild<QMdiArea*>(); }
    static QMdiSubWindow* subOf(Window& w) {
        return qobject_cast<QMdiSubWindow*>(static_cast<QWidget*>(w.getNativeHandle())->parentWidget());
    }
    std::unique_ptr<WorkWindow> frame;
};

TEST_F(MdiTest, AreaFillsTheFrameBetweenTheBars) {
    ASSERT_NE(area(), nullptr);
    Rectangle r = frame->getClientRect();
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 30);
    EXPECT_EQ(r.right, 599);
    EXPECT_EQ(r.bottom, 379);
    // The frame's resize moves the area with the bars' heights.
    frame->setSizePixel(Size(500, 300));
    r = frame->getClientRect();
    EXPECT_EQ(r.right, 499);
    EXPECT_EQ(r.bottom, 279);
    // Heights that do not fit or are negative never give a negative area.
    frame->setClientInsets(-5, 1000);
    r = frame->getClientRect();
    EXPECT_TRUE(r.isEmpty() || r.top == 0);
    frame->setClientInsets(0, 0);
    EXPECT_EQ(frame->getClientRect().bottom, 299);
    // Other windows have no area.
    WorkWindow plain(nullptr, WB_FRAME);
    EXPECT_TRUE(plain.getClientRect().isEmpty());
}

TEST_F(MdiTest, DocumentFramesLiveInTheAreaWithTheirOutputSize) {
    Doc a(frame.get(), "Alpha");
    QMdiSubWindow* sub = subOf(a);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->mdiArea(), area());
    EXPECT_EQ(a.getSizePixel(), Size(160, 100));
    a.update();
    ASSERT_NE(a.backBuffer(), nullptr);
    EXPECT_EQ(a.backBuffer()->size(), QSize(160, 100));
    EXPECT_EQ(sub->windowTitle(), QString("Alpha"));
    EXPECT_TRUE(a.isVisible());
    a.setPosPixel(Point(25, 15));
    EXPECT_EQ(a.getPosPixel(), Point(25, 15));
    a.maximize();
    EXPECT_TRUE(a.isMaximized());
    a.restore();
    EXPECT_FALSE(a.isMaximized());
    a.minimize();
    EXPECT_TRUE(a.isMinimized());
    a.restore();
    a.hide();
    EXPECT_FALSE(a.isVisible());
}

TEST_F(MdiTest, CountAndCloseAllAskEveryFrame) {
    Doc* a = new Doc(frame.get(), "A");
    Doc* b = new Doc(frame.get(), "B");
    EXPECT_EQ(Application::getMDIWindowCount(), 2);
    b->allowClose = false;
    EXPECT_FALSE(Application::closeAll());
    EXPECT_EQ(a->asked, 1);
    EXPECT_EQ(b->asked, 1);
    EXPECT_FALSE(a->isVisible());  // closed: hidden, still the program's to delete
    EXPECT_TRUE(b->isVisible());
    b->allowClose = true;
    EXPECT_TRUE(Application::closeAll());
    EXPECT_EQ(a->asked, 1);  // a hidden frame is not asked again
    EXPECT_EQ(b->asked, 2);
    delete a;
    EXPECT_EQ(Application::getMDIWindowCount(), 1);
    delete b;
    EXPECT_EQ(Application::getMDIWindowCount(), 0);
    EXPECT_TRUE(Application::closeAll());
}

// Frames maximised stay so while one goes: the frame that becomes active when the maximised
// active frame is hidden (the program's close hides it before deleting it), closed or deleted
// is maximised in its place.  A hidden frame that was not active changes nothing.
TEST_F(MdiTest, TheFrameThatFollowsAMaximisedOneIsMaximised) {
    // A frame hidden while another is the active one leaves that one as it is.
    {
        auto active = std::make_unique<Doc>(frame.get(), "Active");
        auto hidden = std::make_unique<Doc>(frame.get(), "Hidden");
        active->toTop();
        Application::reschedule();
        hidden->hide();
        Application::reschedule();
        EXPECT_EQ(area()->activeSubWindow(), subOf(*active));
        EXPECT_FALSE(active->isMaximized());
    }
    // A maximised active frame that goes.
    struct Row {
        const char* name;
        void (*leave)(Doc*);
    } rows[] = {
        {"hidden", [](Doc* d) { d->hide(); }},
        {"closed", [](Doc* d) { d->close(); }},
        {"deleted", [](Doc* d) { delete d; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto stays = std::make_unique<Doc>(frame.get(), "Stays");
        Doc* goes = new Doc(frame.get(), "Goes");
        goes->toTop();
        goes->maximize();
        Application::reschedule();
        ASSERT_TRUE(goes->isMaximized());
        ASSERT_EQ(area()->activeSubWindow(), subOf(*goes));
        ASSERT_FALSE(stays->isMaximized());
        row.leave(goes);
        Application::reschedule();
        EXPECT_EQ(area()->activeSubWindow(), subOf(*stays));
        EXPECT_TRUE(stays->isMaximized());
        if (row.leave != rows[2].leave) delete goes;
        stays->restore();
    }
}

TEST_F(MdiTest, FrameDeletedInItsOwnCloseRequest) {
    Doc* a = new Doc(frame.get(), "A");
    a->deleteInClose = true;
    std::unique_ptr<Doc> b = std::make_unique<Doc>(frame.get(), "B");
    a->close();  // a is gone afterwards; AddressSanitizer watches the layer
    Application::reschedule();
    EXPECT_EQ(Application::getMDIWindowCount(), 1);
    // Close All where a frame deletes itself goes on with the next one.
    Doc* c = new Doc(frame.get(), "C");
    c->deleteInClose = true;
    EXPECT_TRUE(Application::closeAll());
    EXPECT_EQ(b->asked, 1);
    Application::reschedule();
    EXPECT_EQ(Application::getMDIWindowCount(), 1);
}

// The frame's menu bar shows the items of the menu it was set from, also those the program
// inserts into that menu or removes from it while the bar shows it (a plot region adding its
// entries to the bar it has just made shown); a menu no longer shown leaves the bar alone.
TEST_F(MdiTest, MenuBarFollowsItsMenusItemsWhileShown) {
    QWidget* peer = static_cast<QWidget*>(frame->getNativeHandle());
    auto shownIds = [peer] {
        std::vector<unsigned> ids;
        if (QMenuBar* bar = peer->findChild<QMenuBar*>())
            for (QAction* a : bar->actions()) ids.push_back(a->isSeparator() ? 0u : a->data().toUInt());
        return ids;
    };
    Menu plotBar, other;
    plotBar.insertItem(1, String("~File"));
    plotBar.insertItem(3, String("~Axes"));
    other.insertItem(9, String("~Help"));
    frame->setAppMenuBar(&plotBar);
    EXPECT_EQ(shownIds(), (std::vector<unsigned>{1, 3}));
    // Inserted at a place, appended, removed.
    plotBar.insertItem(2, String("~Color"), 0, 1);
    plotBar.insertItem(4, String("~Window"));
    EXPECT_EQ(shownIds(), (std::vector<unsigned>{1, 2, 3, 4}));
    plotBar.removeItem(plotBar.getItemPos(2));
    EXPECT_EQ(shownIds(), (std::vector<unsigned>{1, 3, 4}));
    // Set again, the bar shows the menu once; another menu shown, the first one's changes stay out.
    frame->setAppMenuBar(&plotBar);
    plotBar.insertItem(2, String("~Color"), 0, 1);
    EXPECT_EQ(shownIds(), (std::vector<unsigned>{1, 2, 3, 4}));
    frame->setAppMenuBar(&other);
    plotBar.insertItem(5, String("Ani~mation"));
    plotBar.removeItem(plotBar.getItemPos(1));
    EXPECT_EQ(shownIds(), (std::vector<unsigned>{9}));
    other.insertItem(8, String("~View"), 0, 0);
    EXPECT_EQ(shownIds(), (std::vector<unsigned>{8, 9}));
    frame->setAppMenuBar(nullptr);
}

// A window inside a document frame that records the keys it gets.
class Sheet : public Window {
public:
    explicit Sheet(Window* frame) : Window(frame) {
        setSizePixel(Size(150, 90));
        show();
    }
    void keyInput(const KeyEvent& e) override { keys.push_back(e.getCode()); }
    std::vector<uint16_t> keys;
};

// A menu of the frame's bar closed with Escape gives the keys back to the document's window:
// typing, arrows and Escape again reach it, not the bar.
TEST_F(MdiTest, KeysGoBackToTheDocumentWhenAMenuOfTheBarIsClosedWithEscape) {
    Doc doc(frame.get(), "Alpha");
    Sheet sheet(&doc);
    doc.toTop();
    sheet.grabFocus();
    Application::reschedule();
    auto* sheetPeer = static_cast<QWidget*>(sheet.getNativeHandle());
    ASSERT_EQ(QApplication::focusWidget(), sheetPeer);
    Menu bar;
    PopupMenu file, edit;
    bar.insertItem(1, String("~File"));
    bar.insertItem(2, String("~Edit"));
    file.insertItem(11, String("~New"));
    edit.insertItem(21, String("~Undo"));
    bar.setPopupMenu(1, &file);
    bar.setPopupMenu(2, &edit);
    frame->setAppMenuBar(&bar);
    QMenuBar* menuBar = static_cast<QWidget*>(frame->getNativeHandle())->findChild<QMenuBar*>();
    ASSERT_NE(menuBar, nullptr);
    auto press = [](QWidget* to, int key) {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_A ? QStringLiteral("a") : QString());
        QApplication::sendEvent(to, &down);
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, key == Qt::Key_A ? QStringLiteral("a") : QString());
        QApplication::sendEvent(to, &up);
        Application::reschedule();
    };
    for (const char* how : {"the File menu", "the Edit menu after moving to it from File"}) {
        SCOPED_TRACE(how);
        sheet.keys.clear();
        menuBar->setActiveAction(menuBar->actions().at(0));
        Application::reschedule();
        ASSERT_EQ(QApplication::activePopupWidget(), file.qmenu());
        if (std::string(how).find("Edit") != std::string::npos) {
            press(file.qmenu(), Qt::Key_Right);
            ASSERT_EQ(QApplication::activePopupWidget(), edit.qmenu()) << "the next menu opened";
        }
        press(QApplication::activePopupWidget(), Qt::Key_Escape);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget(), sheetPeer);
        // The keys as the desktop delivers them: to the widget with the focus.
        for (int key : {Qt::Key_A, Qt::Key_Down, Qt::Key_Escape})
            if (QWidget* focus = QApplication::focusWidget()) press(focus, key);
        EXPECT_EQ(sheet.keys, (std::vector<uint16_t>{KEY_A, KEY_DOWN, KEY_ESCAPE}));
    }
    frame->setAppMenuBar(nullptr);
}

// A floating tool window (a palette) never takes the keyboard: when the desktop asks to activate
// it, as it does for a click on it (on a button or beside one), the keys stay with the
// document's window.
TEST_F(MdiTest, AClickOnAFloatingWindowLeavesTheKeysWithTheDocument) {
    Doc doc(frame.get(), "Alpha");
    Sheet sheet(&doc);
    doc.toTop();
    FloatingWindow palette(frame.get());
    palette.setOutputSizePixel(Size(90, 40));
    palette.show();
    Application::reschedule();
    sheet.grabFocus();
    Application::reschedule();
    auto* sheetPeer = static_cast<QWidget*>(sheet.getNativeHandle());
    ASSERT_EQ(QApplication::focusWidget(), sheetPeer);
    auto* palettePeer = static_cast<QWidget*>(palette.getNativeHandle());
    ASSERT_NE(palettePeer->windowHandle(), nullptr);
    palettePeer->windowHandle()->requestActivate();
    Application::reschedule();
    EXPECT_NE(QApplication::activeWindow(), palettePeer);
    EXPECT_EQ(QApplication::focusWidget(), sheetPeer);
    // The keys as the desktop delivers them: to the widget with the focus.
    for (int key : {Qt::Key_A, Qt::Key_Down}) {
        QWidget* focus = QApplication::focusWidget();
        if (!focus) continue;
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_A ? QStringLiteral("a") : QString());
        QApplication::sendEvent(focus, &down);
    }
    EXPECT_EQ(sheet.keys, (std::vector<uint16_t>{KEY_A, KEY_DOWN}));
}

TEST_F(MdiTest, WindowListMenuListsTheFramesAndActivatesTheChosenOne) {
    Doc a(frame.get(), "Alpha");
    Doc b(frame.get(), "Beta & Co");
    PopupMenu window;
    window.insertItem(1351, "~Cascade");
    window.insertItem(1356, "Close ~All");
    int selected = 0;
    window.setSelectHdl(Link([&](void*) { ++selected; return 1L; }));
    MDI::setWindowListMenu(&window);
    b.toTop();
    EXPECT_TRUE(b.isActiveFrame());
    // Filled each time it is about to show, never twice.
    for (int round = 0; round < 2; ++round) {
        emit window.qmenu()->aboutToShow();
        ASSERT_EQ(window.getItemCount(), 5) << "round " << round;
        EXPECT_EQ(window.getItemId(2), 0);  // separator
        EXPECT_EQ(window.getItemId(3), 30000);
        EXPECT_EQ(window.getItemId(4), 30001);
        EXPECT_EQ(window.getItemText(30000), String("~1 Alpha"));
        EXPECT_EQ(window.getItemText(30001), String("~2 Beta & Co"));
        EXPECT_TRUE(window.isItemChecked(30001));
        EXPECT_FALSE(window.isItemChecked(30000));
    }
    int before = a.activations;
    gui::test::setScript({chooseItem(30000)});
    EXPECT_EQ(window.execute(frame.get(), Point(5, 5)), 30000);
    EXPECT_TRUE(a.isActiveFrame());
    EXPECT_FALSE(b.isActiveFrame());
    EXPECT_GT(a.activations, before);
    EXPECT_EQ(selected, 0);  // the layer's items never reach the program's select handler
    // A minimised frame is restored when chosen.
    b.minimize();
    emit window.qmenu()->aboutToShow();
    gui::test::setScript({chooseItem(30001)});
    EXPECT_EQ(window.execute(frame.get(), Point(5, 5)), 30001);
    EXPECT_FALSE(b.isMinimized());
    EXPECT_TRUE(b.isActiveFrame());
    // Hidden frames are not listed; with none left the list and its separator go.
    a.hide();
    b.hide();
    emit window.qmenu()->aboutToShow();
    EXPECT_EQ(window.getItemCount(), 2);
}

struct StripCase { const char* name; void (*op)(); bool across; };

TEST_F(MdiTest, HorizontalAndVerticalSplitTheAreaIntoStrips) {
    Doc a(frame.get(), "A"), b(frame.get(), "B"), c(frame.get(), "C");
    const StripCase cases[] = {{"horizontal", MDI::horizontal, false}, {"vertical", MDI::vertical, true}};
    QSize vs = area()->viewport()->size();
    for (const StripCase& tc : cases) {
        tc.op();
        Doc* docs[] = {&a, &b, &c};
        int edge = 0;
        for (int i = 0; i < 3; ++i) {
            QRect g = subOf(*docs[i])->geometry();
            if (tc.across) {
                EXPECT_EQ(g.left(), edge) << tc.name << " " << i;
                EXPECT_EQ(g.height(), vs.height()) << tc.name;
                edge = g.right() + 1;
            } else {
                EXPECT_EQ(g.top(), edge) << tc.name << " " << i;
                EXPECT_EQ(g.width(), vs.width()) << tc.name;
                edge = g.bottom() + 1;
            }
        }
        EXPECT_EQ(edge, tc.across ? vs.width() : vs.height()) << tc.name;
    }
}

TEST_F(MdiTest, TileCascadeAndArrangeIcons) {
    Doc a(frame.get(), "A"), b(frame.get(), "B"), c(frame.get(), "C"), d(frame.get(), "D");
    Doc* docs[] = {&a, &b, &c, &d};
    QRect view(QPoint(0, 0), area()->viewport()->size());
    MDI::tile();
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(view.contains(subOf(*docs[i])->geometry())) << i;
        for (int j = i + 1; j < 4; ++j)
            EXPECT_FALSE(subOf(*docs[i])->geometry().intersects(subOf(*docs[j])->geometry())) << i << " " << j;
    }
    MDI::cascade();
    for (int i = 1; i < 4; ++i) {
        EXPECT_GT(subOf(*docs[i])->geometry().top(), subOf(*docs[i - 1])->geometry().top()) << i;
        EXPECT_GT(subOf(*docs[i])->geometry().left(), subOf(*docs[i - 1])->geometry().left()) << i;
    }
    // Tiled and cascaded frames lie in the area and each keeps at least the useful size (not a
    // bare title bar), however many there are.
    std::vector<std::unique_ptr<Doc>> more;
    for (int k = 0; k < 12; ++k) more.push_back(std::make_unique<Doc>(frame.get(), "M"));
    for (void (*op)() : {MDI::cascade, MDI::tile}) {
        op();
        for (Doc* doc : docs) {
            QRect g = subOf(*doc)->geometry();
            EXPECT_TRUE(view.contains(g)) << g.x() << "," << g.y() << " " << g.width() << "x" << g.height();
            EXPECT_GE(g.width(), std::min(MDI::kMinimumUsefulWidth, view.width()));
            EXPECT_GE(g.height(), std::min(MDI::kMinimumUsefulHeight, view.height()));
        }
    }
    more.clear();
    MDI::cascade();
    a.minimize();
    c.minimize();
    MDI::arrangeIcons();
    QRect ga = subOf(a)->geometry(), gc = subOf(c)->geometry();
    EXPECT_EQ(ga.left(), 0);
    EXPECT_EQ(ga.bottom(), view.bottom());
    EXPECT_EQ(gc.left(), ga.right() + 1);
    EXPECT_EQ(gc.top(), ga.top());
}

TEST_F(MdiTest, FloatingWindowIsAToolWindowOverTheFrame) {
    FloatingWindow palette(frame.get());
    palette.setOutputSizePixel(Size(90, 40));
    auto* peer = static_cast<QWidget*>(palette.getNativeHandle());
    EXPECT_TRUE(peer->isWindow());
    EXPECT_EQ(peer->windowType(), Qt::Tool);
    EXPECT_EQ(peer->parentWidget(), static_cast<QWidget*>(frame->getNativeHandle()));
    EXPECT_EQ(palette.getSizePixel(), Size(90, 40));
    EXPECT_EQ(palette.getParent(), frame.get());
    EXPECT_EQ(Application::getMDIWindowCount(), 0);
}

TEST(MdiWithoutArea, DocumentFrameBecomesATopLevelWindow) {
    ASSERT_EQ(Application::getAppWindow(), nullptr);
    MDIWindow w(nullptr);
    EXPECT_TRUE(static_cast<QWidget*>(w.getNativeHandle())->isWindow());
    EXPECT_EQ(Application::getMDIWindowCount(), 0);
    EXPECT_TRUE(Application::closeAll());
    MDI::tile();  // nothing to do, nothing breaks
    MDI::arrangeIcons();
}

}  // namespace
