// The anchor of the start-up benchmark: a Qt Widgets hello-world with a main window, a menu bar
// and one MDI child, ending itself once its event loop runs.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QTimer>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.menuBar()->addMenu("&File")->addAction("E&xit", &app, &QApplication::quit);
    auto* area = new QMdiArea;
    window.setCentralWidget(area);
    QMdiSubWindow* child = area->addSubWindow(new QLabel("Hello"));
    child->setWindowTitle("Untitled");
    window.resize(800, 600);
    window.show();
    child->show();
    QTimer::singleShot(0, &app, &QApplication::quit);
    return app.exec();
}
