// Drag and drop: scripted drags between windows (results, actions, refusals, exceptions), the
// drag data as DragServer reads it (own outgoing drag, arriving drags from other programs, the
// paste limits) and the drop step of script files.
#include "platform/gui/DragServer.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/gui/Window.h"
#include "platform/gui/gui_test.h"

namespace {

// A window that answers drop queries and drops as told and records what it saw, including the
// drag's worksheet block as DragServer reads it during the handler.
class DropTarget : public Window {
public:
    // The window is shown at once and has a fixed size, so that the points used in the scripts,
    // such as 30, 40, lie inside it. The tests use the same class as drag source and as target.
    DropTarget() : Window(nullptr, WB_FRAME) {
        setSizePixel(Size(120, 80));
        show();
    }
    // The event is stored before the answer is given, so refused queries count too.
    // seenDuringQuery keeps only what the latest query read.
    bool queryDrop(const MouseEvent& e) override {
        queries.push_back(e);
        seenDuringQuery = readBlock();
        return acceptQuery;
    }
    // Everything is recorded before the throw or the refusal, so a test can still see that the
    // handler ran and which data it had.
    bool drop(const MouseEvent& e) override {
        drops.push_back(e);
        seenDuringDrop = readBlock();
        textDuringDrop = DragServer::pasteString().str();
        if (throwInDrop) throw std::runtime_error("drop failed");
        return acceptDrop;
    }
    // Reading takes two calls: the length first, then the copy into a buffer of exactly that size.
    // Length 0 means the format is absent and gives a marker text, which cannot be mistaken for a
    // block that was read.
    std::string readBlock() const {
        std::size_t n = DragServer::getDataLength(format);
        if (n == 0) return "<none>";
        std::string buf(n, '\0');
        EXPECT_EQ(DragServer::pasteData(format, buf.data(), n), n);
        return buf;
    }

    // Registering the same name again yields the same format number. That is how the target finds
    // the block that SetUp stored under its own registration.
    uint32_t format = Clipboard::registerFormat("WREZURU5");
    bool acceptQuery = true, acceptDrop = true, throwInDrop = false;
    std::vector<MouseEvent> queries, drops;
    std::string seenDuringQuery, seenDuringDrop, textDuringDrop;
};

// The length is passed because the block contains a zero byte, at which a plain literal would end
// after 3 bytes. The literal is split because the e of "end" is a hex digit and would be taken
// into the escape before it: 5 bytes and 3 letters make 8.
const std::string kBlock("\x01\x80\xFF\x00\x7F" "end", 8);

// The drag data belongs to DragServer as a whole and not to a window, so it is set up before each
// test and cleared after it. Unlike the dialog tests, TearDown drops leftover steps silently,
// since one test leaves a step on purpose.
class DragTest : public ::testing::Test {
protected:
    void SetUp() override {
        gui::test::setScript({});
        gui::test::takeFailures();
        DragServer::clear();
        ASSERT_TRUE(DragServer::copyData(Clipboard::registerFormat("WREZURU5"), kBlock.data(), kBlock.size()));
        ASSERT_TRUE(DragServer::copyString("Caf\xE9"));
    }
    void TearDown() override {
        gui::test::setScript({});
        gui::test::takeFailures();
        DragServer::clear();
    }
    // A null target means the window that started the drag. The copy flag stands for a held Ctrl
    // key.
    static gui::test::Step dropAt(Window* target, Point p, bool copy) {
        gui::test::Step s;
        s.kind = gui::test::Step::DropAt;
        s.dropTarget = target;
        s.point = p;
        s.state = copy ? 1 : 0;
        return s;
    }
};

TEST_F(DragTest, OwnDragDataIsReadableBeforeTheDragRuns) {
    uint32_t ws = Clipboard::registerFormat("WREZURU5");
    EXPECT_TRUE(DragServer::hasFormat(ws));
    EXPECT_TRUE(DragServer::hasFormat(FORMAT_STRING));
    EXPECT_FALSE(DragServer::hasFormat(FORMAT_PICTURE));
    EXPECT_EQ(DragServer::getDataLength(ws), kBlock.size());
    // The third character is a guard: with a limit of 2 it has to survive the call.
    char small[3] = {'#', '#', '#'};
    EXPECT_EQ(DragServer::pasteData(ws, small, 2), 2u);  // never more than asked
    EXPECT_EQ(small[2], '#');
    // Without a buffer nothing is copied and the count is 0, although the block exists.
    EXPECT_EQ(DragServer::pasteData(ws, nullptr, 10), 0u);
    EXPECT_FALSE(DragServer::copyData(FORMAT_STRING, "x", 1));  // not a registered format
    EXPECT_FALSE(DragServer::copyData(0xFFFF, "x", 1));         // never registered
    DragServer::clear();
    EXPECT_FALSE(DragServer::hasFormat(ws));
}

struct DropCase {
    const char* name;
    bool copy;           // Ctrl held
    int allowed;
    bool acceptQuery, acceptDrop;
    int result;          // startDrag's answer
    std::size_t drops;   // drop handler calls
    uint16_t action;     // the action the handlers saw
};

TEST_F(DragTest, ScriptedDropsGiveTheActionTheTargetTook) {
    // Without Ctrl the drag prefers a move and falls back to a copy if only that is allowed. With
    // Ctrl it insists on a copy, so a drag that allows only moves ends with 0 and no drop. A
    // refusal by the query prevents the drop call; a refusal by the drop handler comes after it,
    // hence 0 drops in one row and 1 in the other.
    const DropCase cases[] = {
        {"move", false, DRAG_ALL, true, true, DRAG_MOVE, 1, DROP_MOVE},
        {"copy with Ctrl", true, DRAG_ALL, true, true, DRAG_COPY, 1, DROP_COPY},
        {"copy only allowed", false, DRAG_COPY, true, true, DRAG_COPY, 1, DROP_COPY},
        {"move only allowed, Ctrl held", true, DRAG_MOVE, true, true, 0, 0, 0},
        {"query refused", false, DRAG_ALL, false, true, 0, 0, DROP_MOVE},
        {"drop refused", false, DRAG_ALL, true, false, 0, 1, DROP_MOVE},
    };
    for (const DropCase& c : cases) {
        SCOPED_TRACE(c.name);
        // New windows for each case start with empty records, so the counts below belong to this
        // drag alone.
        DropTarget source, target;
        target.acceptQuery = c.acceptQuery;
        target.acceptDrop = c.acceptDrop;
        gui::test::setScript({dropAt(&target, Point(30, 40), c.copy)});
        EXPECT_EQ(source.startDrag(Pointer(1000), Pointer(1001), c.allowed), c.result);
        EXPECT_EQ(target.drops.size(), c.drops);
        EXPECT_TRUE(source.queries.empty());
        // Action 0 marks the row in which no action is possible, so there is no event to compare.
        // In the other rows getClicks carries the drop action instead of a click count.
        if (c.action != 0) {
            ASSERT_EQ(target.queries.size(), 1u);
            EXPECT_EQ(target.queries[0].getPosPixel(), Point(30, 40));
            EXPECT_EQ(target.queries[0].getClicks(), c.action);
            EXPECT_EQ(target.seenDuringQuery, kBlock);
        }
        if (c.drops) {
            EXPECT_EQ(target.drops[0].getClicks(), c.action);
            EXPECT_EQ(target.seenDuringDrop, kBlock);
            EXPECT_EQ(target.textDuringDrop, "Caf\xE9");
        }
        EXPECT_EQ(gui::test::stepsLeft(), 0u);
        EXPECT_TRUE(gui::test::takeFailures().empty());
    }
}

TEST_F(DragTest, DropOntoItsOwnWindowWhenNoTargetIsNamed) {
    DropTarget w;
    gui::test::setScript({dropAt(nullptr, Point(5, 6), false)});
    EXPECT_EQ(w.startDrag(Pointer(1000), Pointer(1001)), DRAG_MOVE);
    ASSERT_EQ(w.drops.size(), 1u);
    EXPECT_EQ(w.drops[0].getPosPixel(), Point(5, 6));
}

// A scripted cancel is a normal end with 0 and no failure. An empty script also gives 0 but
// records a failure. A drag that allows only links returns before it looks at the script, so its
// step stays there.
TEST_F(DragTest, CancelledOrUnscriptedDragsDropNothing) {
    DropTarget w;
    gui::test::Step cancel;
    cancel.kind = gui::test::Step::CancelDialog;
    gui::test::setScript({cancel});
    EXPECT_EQ(w.startDrag(Pointer(1000), Pointer(1001)), 0);
    EXPECT_TRUE(gui::test::takeFailures().empty());

    EXPECT_EQ(w.startDrag(Pointer(1000), Pointer(1001)), 0);  // script ran out
    auto f = gui::test::takeFailures();
    ASSERT_EQ(f.size(), 1u);
    EXPECT_NE(f[0].find("drag"), std::string::npos) << f[0];

    gui::test::setScript({dropAt(&w, Point(1, 1), false)});
    EXPECT_EQ(w.startDrag(Pointer(1000), Pointer(1001), DRAG_LINK), 0);  // nothing it can do
    EXPECT_EQ(gui::test::stepsLeft(), 1u);  // no step taken
    EXPECT_TRUE(w.queries.empty());
}

// The handler's exception has to come out of startDrag in the source window, not get lost in the
// target. The second drag with the same windows shows that no state of the broken one is left
// behind.
TEST_F(DragTest, ExceptionInTheDropHandlerReachesTheCodeThatStartedTheDrag) {
    DropTarget source, target;
    target.throwInDrop = true;
    gui::test::setScript({dropAt(&target, Point(2, 2), false)});
    EXPECT_THROW(source.startDrag(Pointer(1000), Pointer(1001)), std::runtime_error);
    // The layer works on afterwards.
    target.throwInDrop = false;
    gui::test::setScript({dropAt(&target, Point(2, 2), false)});
    EXPECT_EQ(source.startDrag(Pointer(1000), Pointer(1001)), DRAG_MOVE);
}

// The events are sent straight to the Qt widget, without startDrag, as they would come from
// another program. The fixture's own drag data is still set meanwhile, so the checks also show
// which of the two is read.
TEST_F(DragTest, DropsFromOtherProgramsAreReadWithTheClipboardLimits) {
    DropTarget w;
    QWidget* peer = static_cast<QWidget*>(w.getNativeHandle());
    ASSERT_NE(peer, nullptr);
    QMimeData foreign;
    // The length 13 is counted in bytes and is needed because of the zero byte in the middle. In
    // cp1252 the ï becomes EF and the euro sign 80.
    foreign.setText(QString::fromUtf8("na\xC3\xAFve\0\xE2\x82\xAC \xCE\xB1", 13));
    // The type name is built from the registered format name in lower case, which is how the block
    // is found under the window's format.
    foreign.setData("application/x-wkelvo-wrezuru5", QByteArray("\x80\x81", 2));

    QDragEnterEvent enter(QPoint(12, 13), Qt::CopyAction | Qt::MoveAction, &foreign, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(peer, &enter);
    ASSERT_EQ(w.queries.size(), 1u);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(enter.dropAction(), Qt::MoveAction);
    EXPECT_EQ(w.queries[0].getPosPixel(), Point(12, 13));
    EXPECT_EQ(w.queries[0].getClicks(), DROP_MOVE);
    // During the handler the arriving data hides the program's own: the 2 foreign bytes are read,
    // not the 8 of the fixture.
    EXPECT_EQ(w.seenDuringQuery, std::string("\x80\x81", 2));

    // The same two actions are on offer as on entering, but the held Control key now turns the
    // move into a copy.
    QDropEvent dropEv(QPointF(20, 21), Qt::CopyAction | Qt::MoveAction, &foreign, Qt::LeftButton, Qt::ControlModifier);
    QApplication::sendEvent(peer, &dropEv);
    ASSERT_EQ(w.drops.size(), 1u);
    EXPECT_TRUE(dropEv.isAccepted());
    EXPECT_EQ(dropEv.dropAction(), Qt::CopyAction);
    EXPECT_EQ(w.drops[0].getClicks(), DROP_COPY);
    EXPECT_EQ(w.drops[0].getModifier(), KEY_MOD1);
    EXPECT_EQ(w.textDuringDrop, "na\xEFve\x80 ?");  // NUL removed, alpha outside cp1252

    // After the handlers the program's own drag data answers again.
    EXPECT_EQ(DragServer::getDataLength(w.format), kBlock.size());

    // A refused query still takes the enter, so that the moves over the window are asked
    // point by point; a copy-only drag with Ctrl up is a copy.  A refused drop stays ignored.
    w.acceptQuery = false;
    QDragEnterEvent refused(QPoint(1, 1), Qt::CopyAction, &foreign, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(peer, &refused);
    EXPECT_TRUE(refused.isAccepted());
    ASSERT_EQ(w.queries.size(), 2u);
    EXPECT_EQ(w.queries.back().getClicks(), DROP_COPY);
    w.acceptDrop = false;
    QDropEvent refusedDrop(QPointF(1, 1), Qt::CopyAction, &foreign, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(peer, &refusedDrop);
    EXPECT_FALSE(refusedDrop.isAccepted());
    w.acceptDrop = true;

    // An oversized block from another program counts as absent.
    QMimeData huge;
    // One byte more than the limit is enough. The block is then left out entirely, not shortened.
    huge.setData("application/x-wkelvo-wrezuru5", QByteArray(static_cast<qsizetype>(Clipboard::kMaxBlock) + 1, 'x'));
    w.acceptQuery = true;
    QDragEnterEvent big(QPoint(1, 1), Qt::MoveAction, &huge, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(peer, &big);
    // The query before this one read the 2-byte block, so the marker also proves that the handler
    // was called again for the big drag.
    EXPECT_EQ(w.seenDuringQuery, "<none>");
}

// Only the parsing of script lines is tested here; no drag runs. Coordinates may be negative, but
// 40000 is out of range and a quoted number is not a number. A move is the default and has no word
// of its own, so only "copy" may follow the point.
TEST(DragScript, DropStepsParse) {
    struct Row {
        const char* line;
        bool ok;
        Point point;
        int state;
    };
    const Row rows[] = {
        {"drop 10 20", true, Point(10, 20), 0},
        {"drop -5 7 copy", true, Point(-5, 7), 1},
        {"drop 10", false, Point(), 0},
        {"drop 10 20 move", false, Point(), 0},
        {"drop 10 40000", false, Point(), 0},
        {"drop \"10\" 20", false, Point(), 0},
    };
    for (const Row& r : rows) {
        std::vector<gui::test::Step> steps;
        std::string error;
        ASSERT_EQ(gui::test::parseScript(r.line, steps, &error), r.ok) << r.line << ": " << error;
        if (!r.ok) continue;
        ASSERT_EQ(steps.size(), 1u) << r.line;
        EXPECT_EQ(steps[0].kind, gui::test::Step::DropAt) << r.line;
        EXPECT_EQ(steps[0].point, r.point) << r.line;
        EXPECT_EQ(steps[0].state, r.state) << r.line;
        // A script line has no way to name a window, so the target stays null and the drop goes to
        // the window that started the drag.
        EXPECT_EQ(steps[0].dropTarget, nullptr) << r.line;
    }
}

}  // namespace
