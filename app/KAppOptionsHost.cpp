// The options object's view of the program, over the GUI layer.
#include "app/KAppOptionsHost.h"

#include <algorithm>
#include <stdexcept>

#include "app/KPaletteWindow.h"
#include "app/program_resources.h"
#include "platform/gui/Application.h"
#include "platform/gui/Printer.h"
#include "platform/gui/Window.h"

// Answers the options object's questions from borrowed window pointers, the printer layer and a
// few values kept here. A window or printer query with nothing to ask returns false before writing
// its output arguments, so a caller must test the result first. Palette measuring works
// differently, since it needs no existing window and fills in every size even when it returns
// false.
KAppOptionsHost::KAppOptionsHost() = default;
KAppOptionsHost::~KAppOptionsHost() = default;

void KAppOptionsHost::setPaletteWindow(int index, Window* window) {
    if (index >= 0 && index < PALETTE_COUNT) palettes_[index] = window;
}

Size KAppOptionsHost::screenSize() { return System::getScreenSize(); }

bool KAppOptionsHost::mainFrame(FrameState& out) {
    if (mainFrame_ == nullptr) return false;
    out.position = mainFrame_->getPosPixel();
    out.size = mainFrame_->getSizePixel();
    out.maximized = mainFrame_->isMaximized();
    out.minimized = mainFrame_->isMinimized();
    return true;
}

bool KAppOptionsHost::activeWorksheetFrame(bool& maximized) {
    WorkWindow* frame = activeFrame_ ? activeFrame_() : nullptr;
    if (frame == nullptr) return false;
    maximized = frame->isMaximized();
    return true;
}

bool KAppOptionsHost::paletteWindow(int index, bool& visible, Point& position) {
    if (index < 0 || index >= PALETTE_COUNT || palettes_[index] == nullptr) return false;
    visible = palettes_[index]->isVisible();
    position = palettes_[index]->getPosPixel();
    return true;
}

bool KAppOptionsHost::measurePalettes(Size sizes[PALETTE_COUNT]) {
    // The palettes below are built from resource ids, so the resources are loaded first.
    loadProgramResources();
    bool all = true;
    for (int i = 0; i < PALETTE_COUNT; ++i) {
        // A palette that throws leaves a default Size in its place, and the others are still
        // measured.
        sizes[i] = Size();
        try {
            KPaletteWindow palette(nullptr, kPaletteResources[i], kPaletteResources[i], true);
            sizes[i] = palette.getSizePixel();
        } catch (const std::exception&) {
            all = false;
        }
    }
    return all;
}

int KAppOptionsHost::printerCount() { return Printer::getPrinterCount(); }

String KAppOptionsHost::printerName(int index) { return Printer::getPrinterName(index); }

void KAppOptionsHost::makePrinter(const String& name) {
    printer_ = name.isEmpty() ? std::make_unique<Printer>() : std::make_unique<Printer>(name);
}

bool KAppOptionsHost::currentPrinter(String& name) {
    if (!printer_) return false;
    name = printer_->getName();
    return true;
}

void KAppOptionsHost::addRecentFile(const String& path) {
    // Removing the path first turns a repeat into a move to the front: adding C to A, B, C, D
    // gives C, A, B, D, while adding E gives E, A, B, C.
    std::erase(recent_, path);
    recent_.insert(recent_.begin(), path);
    if (recent_.size() > static_cast<std::size_t>(kMaxRecentFiles)) recent_.resize(kMaxRecentFiles);
}

String KAppOptionsHost::recentFile(int index) {
    return index >= 0 && index < recentFileCount() ? recent_[static_cast<std::size_t>(index)] : String();
}

FilePath& KAppOptionsHost::applicationPath(int kind) {
    if (kind >= 0 && kind < APP_PATH_COUNT) return paths_[kind];
    // Reset on each call, so that what one caller writes for an unknown kind does not reach the
    // next.
    noPath_ = FilePath();
    return noPath_;
}

void KAppOptionsHost::releasePrinter() { printer_.reset(); }
