// The MDI facet of the windows: the application frame's area, document frames in it, the MDI
// operations, the window-list menu and floating tool windows (rules in Window.h).
#include <QAction>
#include <QActionEvent>
#include <QApplication>
#include <QLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <vector>

#include "platform/gui/Application.h"
#include "platform/gui/Menu.h"
#include "platform/gui/Window.h"
#include "platform/gui/qt_text.h"
#include "platform/gui/window_private.h"

namespace {

// Marks the items the layer put into the window-list menu (the menu's select handler skips
// them).
const char* const kListProperty = "kelvo-windowlist";

// Keeps an application frame's menu bar showing the top-level items of the menu it was set
// from: an item inserted into that menu or removed from it while the bar shows it appears in
// the bar at its place, or leaves it, at once.
class BarFollower : public QObject {
public:
    BarFollower(QMenu* menu, QMenuBar* bar) : QObject(bar), bar_(bar) { menu->installEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::ActionAdded && e->type() != QEvent::ActionRemoved) return false;
        auto* change = static_cast<QActionEvent*>(e);
        QAction* a = change->action();
        const QList<QAction*> shown = bar_->actions();
        if (e->type() == QEvent::ActionRemoved) {
            if (shown.contains(a)) bar_->removeAction(a);
        } else if (!shown.contains(a)) {
            QAction* before = change->before();
            bar_->insertAction(before && shown.contains(before) ? before : nullptr, a);
        }
        return false;
    }

private:
    QMenuBar* bar_;
};

QPointer<QMenu> gListMenu;
QMetaObject::Connection gListConnection;

QMdiArea* appArea() {
    WorkWindow* app = Application::getAppWindow();
    return app ? static_cast<Window*>(app)->win_->mdiArea.data() : nullptr;
}

// The document frames of the area that belong to live windows, in creation order.
std::vector<QMdiSubWindow*> liveFrames(QMdiArea* area) {
    std::vector<QMdiSubWindow*> out;
    if (!area) return out;
    for (QMdiSubWindow* s : area->subWindowList(QMdiArea::CreationOrder))
        if (gui::detail::windowOfPeer(s->widget())) out.push_back(s);
    return out;
}

std::vector<QMdiSubWindow*> shownFrames(QMdiArea* area) {
    std::vector<QMdiSubWindow*> out;
    for (QMdiSubWindow* s : liveFrames(area))
        if (s->isVisible() && !s->isMinimized()) out.push_back(s);
    return out;
}

void fillWindowList() {
    QMenu* menu = gListMenu;
    if (!menu) return;
    for (QAction* a : menu->actions())
        if (a->property(kListProperty).isValid()) {
            menu->removeAction(a);
            delete a;
        }
    QMdiArea* area = appArea();
    std::vector<QMdiSubWindow*> frames;
    for (QMdiSubWindow* s : liveFrames(area))
        if (s->isVisible()) frames.push_back(s);
    if (frames.empty()) return;
    QAction* sep = menu->addSeparator();
    sep->setProperty(kListProperty, true);
    int n = 0;
    for (QMdiSubWindow* s : frames) {
        if (n == MDI::WINDOWLIST_MAX) break;
        // Entries 1 to 9 get their digit as mnemonic.
        QString label = n < 9 ? QStringLiteral("&%1 ").arg(n + 1) : QStringLiteral("%1 ").arg(n + 1);
        label += s->windowTitle().replace(QLatin1Char('&'), QStringLiteral("&&"));
        auto* a = new QAction(label, menu);
        a->setData(static_cast<uint>(MDI::WINDOWLIST_FIRST_ID + n));
        a->setProperty(kListProperty, true);
        a->setCheckable(true);
        a->setChecked(area->activeSubWindow() == s);
        QPointer<QMdiSubWindow> target = s;
        QObject::connect(a, &QAction::triggered, menu, [target] {
            if (!target || !target->mdiArea()) return;
            if (target->isMinimized()) target->showNormal();
            target->mdiArea()->setActiveSubWindow(target);
        });
        menu->addAction(a);
        ++n;
    }
}

// Keeps the area's frames maximised while one goes: a document frame that is hidden (closed,
// or about to be deleted) while it is the area's active frame and maximised hands its state on.
// After the events of the hide, the frame the area activated, else the latest shown frame in
// the activation history, becomes the active one and is maximised, unless a shown frame already
// is.  The area keeps its maximised state only while the frame that goes is still shown, and
// the program hides a frame before it asks it to close and deletes it.
class MaximisedHandOn : public QObject {
public:
    explicit MaximisedHandOn(QMdiSubWindow* sub) : QObject(sub) { sub->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        auto* sub = qobject_cast<QMdiSubWindow*>(watched);
        QMdiArea* area = sub ? sub->mdiArea() : nullptr;
        if (!area) return false;
        const bool activeMaximised = sub->isMaximized() && area->activeSubWindow() == sub;
        // A close request deactivates the frame before it hides it: the state is noted first.
        if (e->type() == QEvent::Close) closing_ = activeMaximised;
        if (e->type() == QEvent::Show) closing_ = false;
        if (e->type() != QEvent::Hide) return false;
        const bool handOnNow = activeMaximised || closing_;
        closing_ = false;
        if (!handOnNow) return false;
        QPointer<QMdiArea> later(area);
        QPointer<QMdiSubWindow> gone(sub);
        QTimer::singleShot(0, area, [later, gone] {
            if (later) handOn(*later, gone);
        });
        return false;
    }

private:
    bool closing_ = false;

    static void handOn(QMdiArea& area, QMdiSubWindow* gone) {
        const std::vector<QMdiSubWindow*> shown = shownFrames(&area);
        for (QMdiSubWindow* s : shown)
            if (s->isMaximized()) return;
        QMdiSubWindow* next = area.activeSubWindow();
        if (next == gone || (next && !next->isVisible())) next = nullptr;
        if (!next) {
            const QList<QMdiSubWindow*> history = area.subWindowList(QMdiArea::ActivationHistoryOrder);
            for (auto it = history.rbegin(); it != history.rend() && !next; ++it)
                if (*it != gone && std::find(shown.begin(), shown.end(), *it) != shown.end()) next = *it;
        }
        if (!next) return;
        area.setActiveSubWindow(next);
        next->showMaximized();
    }
};

}  // namespace

namespace gui::detail {

void returnFocusAfterMenu() {
    QTimer::singleShot(0, qApp, [] {
        if (QApplication::activePopupWidget()) return;   // the next menu of the bar opened
        QWidget* focus = QApplication::focusWidget();
        if (focus && !qobject_cast<QMenuBar*>(focus)) return;
        QMdiArea* area = appArea();
        QMdiSubWindow* sub = area ? area->activeSubWindow() : nullptr;
        QWidget* document = sub ? sub->widget() : nullptr;
        if (!document) return;
        // The window inside the frame that had the focus last, else the frame itself.
        QWidget* target = document->focusWidget() ? document->focusWidget() : document;
        target->setFocus(Qt::PopupFocusReason);
    });
}

void createMdiArea(Window& frame) {
    Window::WinImpl& m = *frame.win_;
    if (m.mdiArea || !m.peer) return;
    auto* area = new QMdiArea(static_cast<QWidget*>(frame.getNativeHandle()));
    area->setActivationOrder(QMdiArea::ActivationHistoryOrder);
    m.mdiArea = area;
    // Activation of a document frame reaches its window's activate handler.
    QObject::connect(area, &QMdiArea::subWindowActivated, area, [](QMdiSubWindow* s) {
        if (s) dispatchToPeer(s->widget(), [](Window& w) { w.activate(); });
    });
    layoutMdiArea(frame);
    area->show();
}

void layoutMdiArea(Window& frame) {
    Window::WinImpl& m = *frame.win_;
    if (!m.mdiArea || !m.peer) return;
    QWidget* peer = m.mdiArea->parentWidget();
    int barHeight = 0;
    if (m.menuBar) {
        barHeight = std::min(m.menuBar->sizeHint().height(), peer->height());
        m.menuBar->setGeometry(0, 0, peer->width(), barHeight);
    }
    int top = static_cast<int>(std::clamp<long>(barHeight + m.insetTop, 0, peer->height()));
    int bottom = static_cast<int>(std::clamp<long>(m.insetBottom, 0, peer->height() - top));
    m.mdiArea->setGeometry(0, top, peer->width(), peer->height() - top - bottom);
}

void releaseMdiFrame(Window& w) {
    Window::WinImpl& m = *w.win_;
    QMdiSubWindow* sub = m.sub;
    m.sub = nullptr;
    if (!sub) return;
    sub->hide();
    // The peer leaves the sub-window first: its own deletion follows the peer rules (Window.h),
    // and the sub-window may be inside its own close request, so it goes later.
    if (sub->widget()) sub->setWidget(nullptr);
    if (QMdiArea* area = sub->mdiArea()) area->removeSubWindow(sub);
    sub->deleteLater();
}

}  // namespace gui::detail

// ---- WorkWindow (application frame) ----

void WorkWindow::setClientInsets(long top, long bottom) {
    win_->insetTop = std::max(0L, top);
    win_->insetBottom = std::max(0L, bottom);
    gui::detail::layoutMdiArea(*this);
}

void WorkWindow::setAppMenuBar(Menu* menu) {
    Window::WinImpl& m = *win_;
    QWidget* peer = static_cast<QWidget*>(getNativeHandle());
    if (!menu) {
        delete m.menuFollower;
        if (m.menuBar) m.menuBar->deleteLater();
        m.menuBar = nullptr;
    } else if (peer) {
        if (!m.menuBar) m.menuBar = new QMenuBar(peer);
        // The bar shows the menu's own actions: their sub-menus and handlers stay the menu's,
        // and items the program adds to the menu or removes later show in the bar too.
        delete m.menuFollower;
        m.menuBar->clear();
        for (QAction* a : menu->qmenu()->actions()) m.menuBar->addAction(a);
        m.menuFollower = new BarFollower(menu->qmenu(), m.menuBar);
        m.menuBar->show();
    }
    gui::detail::layoutMdiArea(*this);
}

long WorkWindow::getMenuBarHeight() const {
    QMenuBar* bar = win_->menuBar;
    return bar ? bar->height() : 0;
}

Rectangle WorkWindow::getClientRect() const {
    QMdiArea* area = win_->mdiArea;
    if (!area) return Rectangle();
    QRect g = area->geometry();
    if (g.isEmpty()) return Rectangle();
    return Rectangle(g.left(), g.top(), g.right(), g.bottom());
}

// ---- MDIWindow ----

MDIWindow::MDIWindow(Window* parent, uint32_t style) : WorkWindow(parent, style) {
    QMdiArea* area = parent ? parent->win_->mdiArea.data() : nullptr;
    if (!area) area = appArea();
    QWidget* peer = static_cast<QWidget*>(getNativeHandle());
    if (!area || !peer) {
        if (peer) peer->setParent(nullptr, Qt::Window);  // no area: an ordinary top-level window
        return;
    }
    peer->setParent(nullptr);
    QMdiSubWindow* sub = area->addSubWindow(peer);
    // Closing hides the frame; the program deletes the window.
    sub->setAttribute(Qt::WA_DeleteOnClose, false);
    sub->hide();
    new MaximisedHandOn(sub);
    win_->sub = sub;
}

MDIWindow::~MDIWindow() = default;

bool MDIWindow::isActiveFrame() const {
    QMdiSubWindow* sub = win_->sub;
    return sub && sub->mdiArea() && sub->mdiArea()->activeSubWindow() == sub;
}

// ---- FloatingWindow ----

FloatingWindow::FloatingWindow(Window* parent, uint32_t style) : Window(nullptr, style) {
    QWidget* peer = static_cast<QWidget*>(getNativeHandle());
    QWidget* owner = nullptr;
    if (parent && parent->getNativeHandle()) owner = static_cast<QWidget*>(parent->getNativeHandle())->window();
    else if (WorkWindow* app = Application::getAppWindow(); app && app->getNativeHandle())
        owner = static_cast<QWidget*>(app->getNativeHandle());
    // A tool window with a parent floats over it and hides with it.  It never takes the
    // keyboard: a click on it (a palette's button or the space beside one) leaves the keys with
    // the window that had them, where they would otherwise be lost until a click there.
    peer->setParent(owner, Qt::Tool | Qt::WindowDoesNotAcceptFocus);
    win_->parent = parent;
}

Size FloatingWindow::frameExtraPixel(const Window* shown) const {
    for (const Window* w : {static_cast<const Window*>(this), shown}) {
        if (!w || !w->getNativeHandle()) continue;
        const QWidget* f = gui::detail::frameWidget(*w)->window();
        if (!f->isVisible()) continue;
        const QSize extra = f->frameGeometry().size() - f->geometry().size();
        if (extra.width() > 0 || extra.height() > 0) return Size(extra.width(), extra.height());
    }
    return Size();
}

// ---- Application and the MDI operations ----

int Application::getMDIWindowCount() { return static_cast<int>(liveFrames(appArea()).size()); }

bool Application::closeAll() {
    std::vector<QPointer<QMdiSubWindow>> frames;
    for (QMdiSubWindow* s : liveFrames(appArea())) frames.emplace_back(s);
    for (const QPointer<QMdiSubWindow>& s : frames) {
        if (!s || !gui::detail::windowOfPeer(s->widget())) continue;  // gone meanwhile
        if (!s->isVisible()) continue;
        s->close();
        // A frame still shown with its window alive refused.
        if (s && gui::detail::windowOfPeer(s->widget()) && s->isVisible()) return false;
    }
    return true;
}

namespace MDI {

namespace {
// The useful size within an area of the given size.
QSize usefulSize(const QSize& area) {
    return {std::min(kMinimumUsefulWidth, area.width()), std::min(kMinimumUsefulHeight, area.height())};
}
}  // namespace

void cascade() {
    QMdiArea* area = appArea();
    if (!area) return;
    std::vector<QMdiSubWindow*> frames = shownFrames(area);
    if (frames.empty()) return;
    const QSize vs = area->viewport()->size();
    const QSize least = usefulSize(vs);
    const int step = std::max(8, frames.front()->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, frames.front()));
    const int n = static_cast<int>(frames.size());
    const int w = std::max(least.width(), vs.width() - step * (n - 1));
    const int h = std::max(least.height(), vs.height() - step * (n - 1));
    // How many frames fit before the offsets start again.
    const int fit = 1 + std::max(0, std::min((vs.width() - w) / step, (vs.height() - h) / step));
    for (int i = 0; i < n; ++i) {
        QMdiSubWindow* s = frames[static_cast<std::size_t>(i)];
        if (s->isMaximized()) s->showNormal();
        const int k = i % fit;
        s->setGeometry(k * step, k * step, w, h);
        s->raise();
    }
}

void placeNewFrame(Window& frame, const Size& outputSize) {
    QMdiSubWindow* sub = frame.win_->sub;
    QMdiArea* area = sub ? sub->mdiArea() : nullptr;
    if (!area) return;
    const QSize vs = area->viewport()->size();
    const QSize least = usefulSize(vs);
    // The sub-window's border and title around the output area.
    QWidget* inner = sub->widget();
    const QSize extra = inner ? sub->size() - inner->size() : QSize(0, 0);
    const QSize border(std::max(0, extra.width()), std::max(0, extra.height()));
    const int w = std::clamp(static_cast<int>(outputSize.width) + border.width(), least.width(), std::max(least.width(), vs.width()));
    const int h = std::clamp(static_cast<int>(outputSize.height) + border.height(), least.height(), std::max(least.height(), vs.height()));
    const int step = std::max(8, sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, sub));
    int others = 0;
    for (QMdiSubWindow* s : shownFrames(area))
        if (s != sub) ++others;
    const int fit = 1 + std::max(0, std::min((vs.width() - w) / step, (vs.height() - h) / step));
    const int k = others % fit;
    sub->setGeometry(k * step, k * step, w, h);
}

void tile() {
    QMdiArea* area = appArea();
    if (!area) return;
    std::vector<QMdiSubWindow*> frames = shownFrames(area);
    if (frames.empty()) return;
    const QSize vs = area->viewport()->size();
    const QSize least = usefulSize(vs);
    const int n = static_cast<int>(frames.size());
    int cols = 1;
    while (cols * cols < n) ++cols;
    int rows = (n + cols - 1) / cols;
    // No cell below the useful size: fewer columns and rows, the grid filled again from the top.
    cols = std::max(1, std::min(cols, vs.width() / std::max(1, least.width())));
    rows = std::max(1, std::min(rows, vs.height() / std::max(1, least.height())));
    for (int i = 0; i < n; ++i) {
        QMdiSubWindow* s = frames[static_cast<std::size_t>(i)];
        if (s->isMaximized()) s->showNormal();
        const int cell = i % (cols * rows);
        const int c = cell % cols, r = cell / cols;
        const int x0 = vs.width() * c / cols, x1 = vs.width() * (c + 1) / cols;
        const int y0 = vs.height() * r / rows, y1 = vs.height() * (r + 1) / rows;
        s->setGeometry(x0, y0, x1 - x0, y1 - y0);
    }
}

namespace {
// Splits the area into equal strips, one per shown frame; `across` puts them side by side.
void strips(bool across) {
    QMdiArea* area = appArea();
    if (!area) return;
    std::vector<QMdiSubWindow*> frames = shownFrames(area);
    if (frames.empty()) return;
    QSize vs = area->viewport()->size();
    int n = static_cast<int>(frames.size());
    for (int i = 0; i < n; ++i) {
        QMdiSubWindow* s = frames[i];
        if (s->isMaximized()) s->showNormal();
        if (across) {
            int x0 = vs.width() * i / n, x1 = vs.width() * (i + 1) / n;
            s->setGeometry(x0, 0, x1 - x0, vs.height());
        } else {
            int y0 = vs.height() * i / n, y1 = vs.height() * (i + 1) / n;
            s->setGeometry(0, y0, vs.width(), y1 - y0);
        }
    }
}
}  // namespace

void horizontal() { strips(false); }
void vertical() { strips(true); }

void arrangeIcons() {
    QMdiArea* area = appArea();
    if (!area) return;
    QSize vs = area->viewport()->size();
    int x = 0, y = -1;
    for (QMdiSubWindow* s : liveFrames(area)) {
        if (!s->isVisible() || !s->isMinimized()) continue;
        QSize sz = s->size();
        if (y < 0) y = vs.height() - sz.height();
        if (x > 0 && x + sz.width() > vs.width()) {  // the row is full: next row above
            x = 0;
            y -= sz.height();
        }
        s->move(x, std::max(0, y));
        x += sz.width();
    }
}

void setWindowListMenu(Menu* menu) {
    if (gListConnection) QObject::disconnect(gListConnection);
    gListMenu = menu ? menu->qmenu() : nullptr;
    if (gListMenu) gListConnection = QObject::connect(gListMenu.data(), &QMenu::aboutToShow, gListMenu.data(), fillWindowList);
}

}  // namespace MDI
