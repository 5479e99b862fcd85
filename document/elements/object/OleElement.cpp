// OleElement: the object's life through the library, layout, drawing, verbs, the "OLE" record
// and the HTML export; the bridge's module operations for the worksheet window.
#include "document/elements/object/OleElement.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "document/edit/Document.h"
#include "document/elements/WindowEmbedding.h"
#include "document/elements/object/OleBridge.h"
#include "document/tree/DocumentHost.h"
#include "document/records/KWorksheetReader.h"
#include "document/records/KWorksheetWriter.h"
#include "document/records/WorksheetFileError.h"
#include "document/styles/WorksheetTagTable.h"
#include "document/tree/ElementHandlers.h"
#include "options/KOptions.h"
#include "platform/gui/Clipboard.h"
#include "platform/gui/OutputDevice.h"
#include "platform/gui/VirtualDevice.h"
#include "platform/os/global_mem.h"
#include "util/errjump.h"
#include "util/messages.h"

namespace {

// Subtracted from the low 16 bits of a menu command id to give the library's verb number, so
// command 1451 is verb 0 and 1453 is verb 2.
constexpr int kFirstVerbId = 1451;
constexpr std::size_t kMaxName = 255;
// In this mode one unit is 1/1440 inch and y grows upward, which is why draw negates the top and
// the height for it. In the pixel mode below, y grows downward.
constexpr int kTwipsMapMode = 6;
constexpr int kPixelMapMode = 1;
constexpr int kScreenDpi = 96;

// HIMETRIC (0.01 mm) to twips, the multiplication first.
std::int32_t himetricToTwips(std::int32_t v) { return static_cast<std::int32_t>(std::int64_t(v) * 1440 / 2540); }

// The added 1270 is half the divisor, so a non-negative value is rounded to the nearest pixel: 100
// at 96 dpi is (9600 + 1270) / 2540 = 4, where plain division would give 3. The product is formed
// in 64 bits so that it cannot overflow before the division.
std::int32_t himetricToPixels(std::int32_t v, int dpi) {
    return static_cast<std::int32_t>((std::int64_t(v) * dpi + 1270) / 2540);
}

// The host's busy indication for one scope.
class BusyPointer {
public:
    explicit BusyPointer(DocumentHost* host) : host_(host) {
        if (host_) host_->showBusy(true, nullptr);
    }
    // Clearing the indication in the destructor ends it on an early return or a thrown error too.
    ~BusyPointer() {
        if (host_) host_->showBusy(false, nullptr);
    }
    // A copy would clear the indication a second time when it went out of scope, perhaps while the
    // first is still needed.
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;

private:
    DocumentHost* host_;
};

// The worksheet window that is current for the element: the active one of the program as its
// document's window sees it.
ElementWindow* currentWindowOf(Element& element) {
    return activeWorksheetWindowOf(worksheetWindowOf(element));
}

}  // namespace

// ---- life ---------------------------------------------------------------------------------------

OleElement::OleElement() {
    // The handle is 0 when the bridge is not ready, and the element is still usable without it. A
    // new element is not valid until an insert, a paste or adoptStored succeeds.
    object_ = ole::create(this);
    if (object_) ole::setCallbacks(object_, &OleElement::objectChanged, &OleElement::objectWindow);
}

// The picture holder starts fresh instead of being copied, and rendered_ keeps its default of
// false, so the copy draws its own picture when a pixel is first asked for. The stored bytes are
// copied here, before the body needs them for adoptStored.
OleElement::OleElement(const OleElement& other)
    : InlineElement(other), PictureHolder(), hasStored_(other.hasStored_), stored_(other.stored_),
      storedLength_(other.storedLength_) {
    object_ = ole::create(this);
    if (object_) {
        ole::setCallbacks(object_, &OleElement::objectChanged, &OleElement::objectWindow);
        // An original without an object of its own gives its stored bytes instead.
        if (!ole::clone(object_, other.object_) && hasStored_) adoptStored(stored_, storedLength_);
    }
    // Set last because adoptStored sets valid_ itself; the copy ends with the state of the
    // original.
    valid_ = other.valid_;
}

OleElement::~OleElement() { ole::destroy(object_); }

void OleElement::objectChanged(void* element) {
    // The pointer must be the OleElement address that the constructor gave as this. The class has
    // two bases, so a pointer to one of them, passed as void*, could be a different address and
    // this cast would not correct it.
    auto* self = static_cast<OleElement*>(element);
    self->inChange_ = true;
    // The object's extent may have changed, and the parent places this element, so the parent is
    // laid out again. An element without a parent has nothing to lay out.
    if (Element* p = self->parent()) {
        ElementExtent ignored;
        p->layout(ignored);
    }
    self->inChange_ = false;
}

void* OleElement::objectWindow(void* element) { return static_cast<OleElement*>(element)->nativeWindow(); }

void* OleElement::nativeWindow() {
    ElementWindow* window = nullptr;
    // The document's own active window comes first; the program's current window stands in for an
    // element without a document or a document without such a window. The answer is null when no
    // embedding is found.
    if (ElementDocument* doc = document()) window = doc->activeWorksheetWindow();
    if (!window) window = currentWindowOf(*this);
    WindowEmbedding* embedding = embeddingOf(window);
    return embedding ? embedding->nativeHandle() : nullptr;
}

void OleElement::containerNames(std::string& fileName, std::string& title) {
    ElementDocument* doc = document();
    // An element outside a document borrows the document shown in the current window. If that is
    // missing too, both names come out empty.
    if (!doc)
        if (ElementWindow* window = currentWindowOf(*this))
            doc = window->view() ? window->view()->document() : nullptr;
    fileName = doc ? doc->filePath() : std::string();
    title = doc ? std::string(doc->title()) : std::string();
    if (fileName.size() > kMaxName) fileName.resize(kMaxName);
    if (title.size() > kMaxName) title.resize(kMaxName);
}

void OleElement::markModified() {
    if (ElementDocument* doc = document()) doc->markModified();
}

bool OleElement::adoptStored(std::string bytes, std::int32_t length) {
    // Checked before anything is allocated or changed: with 100 bytes, lengths 0 to 100 pass,
    // while -1 and 101 are refused.
    if (length < 0 || static_cast<std::size_t>(length) > bytes.size()) return false;
    if (object_) {
        // The library takes the block over, whatever it answers.
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_NODISCARD, bytes.size());
        void* p = GlobalLock(block);
        if (!p) {
            // The library has not been given the block yet, so it is freed here. The element's
            // fields are still untouched.
            GlobalFree(block);
            return false;
        }
        if (!bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
        GlobalUnlock(block);
        if (!ole::createFromFile(object_, block, length)) {
            // Refused: the element goes on with its bytes alone.
            ole::destroy(object_);
            // Zeroing the handle keeps the destructor from destroying the object again and sends
            // measure, draw and getSize down their stored-bytes paths.
            object_ = 0;
        }
    }
    stored_ = std::move(bytes);
    storedLength_ = length;
    hasStored_ = true;
    valid_ = true;
    // A picture drawn from the earlier content no longer counts; the next pixelColor draws it
    // anew.
    rendered_ = false;
    return true;
}

// ---- the worksheet window's operations ----------------------------------------------------------

bool OleElement::createFromInsertDialog() {
    std::string fileName, title;
    containerNames(fileName, title);
    // The outcome replaces the earlier state, so a failed insert leaves the element not valid and
    // draw shows nothing. createFromPaste does the same.
    valid_ = ole::createFromInsert(object_, nativeWindow(), fileName.c_str(), title.c_str());
    return valid_;
}

bool OleElement::createFromPaste() {
    valid_ = ole::createFromPaste(object_, nativeWindow());
    return valid_;
}

bool OleElement::copyToClipboard() { return ole::copy(object_, nativeWindow()); }

void OleElement::runVerb(int commandId) {
    ElementWindow* window = currentWindowOf(*this);
    std::string fileName, title;
    containerNames(fileName, title);
    bool done = false;
    {
        // The inner block ends the busy indication before a failure message is shown.
        BusyPointer busy(hostOf(this));
        // The mask drops whatever the id carries above its low 16 bits: 0x105AB becomes 0x5AB,
        // which is 1451, so verb 0 runs.
        done = ole::activate(object_, (commandId & 0xFFFF) - kFirstVerbId, fileName.c_str(), title.c_str());
    }
    if (!done) {
        showMessage(kActionFailedMessage);
        return;
    }
    markModified();
    ElementExtent ignored;
    // The verb may have changed the object's extent, so layout comes before the redraw, which
    // covers the whole document because later content can move as well.
    if (Element* p = parent()) p->layout(ignored);
    if (window && window->view()) window->view()->redraw(window->view()->geometry().documentExtent());
}

// ---- walks and caret ------------------------------------------------------------------------------

void OleElement::handleNotice(ElementNotice notice, WalkControl& control) {
    if (notice != ElementNotice::WorksheetRenamed) {
        InlineElement::handleNotice(notice, control);
        return;
    }
    std::string fileName, title;
    containerNames(fileName, title);
    ole::notifyOfRename(object_, fileName.c_str(), title.c_str());
}

void OleElement::handleTask(WalkTask task, WalkControl& control) {
    // Tasks that takeRecordTask accepts end here; the rest are either the collection below or left
    // to the base class.
    if (takeRecordTask(*this, task, control)) return;
    if (task != WalkTask::CollectOleObjects) {
        InlineElement::handleTask(task, control);
        return;
    }
    // The list receives a plain pointer and no ownership. Elements without an object, such as
    // those living on stored bytes alone, are left out.
    if (object_ && control.collected && !ole::isLinked(object_)) control.collected->push_back(this);
}

void OleElement::caretArrived() {
    if (ElementWindow* window = worksheetWindowOf(*this)) window->setMenuBarId(window->menuBarId());
}

bool OleElement::mouseEvent(ElementMouseAction action, const ElementMouseEvent& event) {
    // An empty optional means the action was not taken and the base class gets it. A contained
    // false is an answer in its own right and is returned as it is.
    if (std::optional<bool> taken = takeMouseAction(*this, action, event)) return *taken;
    return InlineElement::mouseEvent(action, event);
}

bool OleElement::mouseDown(const ElementMouseEvent& event) {
    if (event.clicks == 3) return true;
    // A single click answers false and is left to the caller. A double click answers true even
    // when the activation fails, since the user has then been told.
    if (event.clicks != 2) return false;
    std::string fileName, title;
    containerNames(fileName, title);
    bool done = false;
    {
        BusyPointer busy(hostOf(this));
        done = ole::primary(object_, fileName.c_str(), title.c_str());
    }
    if (done) markModified();
    else showMessage("Could not activate this object");
    return true;
}

// ---- layout and drawing ---------------------------------------------------------------------------

void OleElement::defaultExtent(DocumentView* view, ExtentRecord& out) const {
    // The default 5080 x 2540 becomes 2880 x 1440 twips on a print view, and 192 x 96 pixels on a
    // device of 96 dpi.
    if (view && view->isPrintView()) {
        out.width = himetricToTwips(kDefaultWidth);
        out.height = himetricToTwips(kDefaultHeight);
    } else {
        const auto* device = view ? static_cast<const OutputDevice*>(view->nativeContext()) : nullptr;
        out.width = himetricToPixels(kDefaultWidth, device ? device->getDPIX() : kScreenDpi);
        out.height = himetricToPixels(kDefaultHeight, device ? device->getDPIY() : kScreenDpi);
    }
    // The frame stands wholly on the baseline, with no descent.
    out.ascent = out.height;
}

void OleElement::measure(ExtentRecord& out, bool& flows, bool& hasLineBreak) {
    // Cleared first, so an element with neither object nor stored bytes measures as zero in all
    // directions.
    out = ExtentRecord{};
    flows = false;
    hasLineBreak = false;
    DocumentView* view = activeViewOf(*this);
    if (object_) {
        ole::calcExtent(object_);
        std::int32_t w = 0, h = 0, descent = 0;
        if (view && view->isPrintView()) {
            ole::getHimetricExtent(object_, &w, &h, &descent);
            w = himetricToTwips(w), h = himetricToTwips(h), descent = himetricToTwips(descent);
        } else {
            // The calculation takes the device and the query after it does not, so the two must
            // stay in this order for the extent to fit this view.
            ole::calcPixExtent(object_, view ? view->nativeContext() : nullptr);
            ole::getPixExtent(object_, &w, &h, &descent);
        }
        out.width = w;
        out.height = h;
        // The library reports the descent, layout wants the ascent: a height of 100 with a descent
        // of 20 gives 80.
        out.ascent = h - descent;
    } else if (hasStored_) {
        defaultExtent(view, out);
    }
    // Kept in the element because draw takes its size from these fields and not from its
    // arguments; a draw relies on an earlier measure.
    width = out.width;
    height = out.height;
    ascent = out.ascent;
}

void OleElement::draw(int x, int y, const ElementRect& clip, ExtentRecord& piece, int part) {
    (void)clip, (void)piece, (void)part;
    DocumentView* view = activeViewOf(*this);
    if (!valid_ || !view) return;
    if (view->isPrintPreview()) {
        // The first corner is repeated as the fifth point to close the outline.
        const ElementPoint outline[5] = {{x, y}, {x + width, y}, {x + width, y + height}, {x, y + height}, {x, y}};
        view->drawPolyLine(outline, 5);
        return;
    }
    // Valid without an object means that stored bytes are all there is, so a frame of the measured
    // size stands for the picture.
    if (!object_) {
        view->drawRectOutline(ElementRect{x, y, width, height});
        return;
    }
    void* dc = view->nativeContext();
    if (!dc) return;
    const bool print = view->isPrintView();
    const int previous = print ? view->selectMapMode(kTwipsMapMode) : kPixelMapMode;
    const ElementPoint at = view->geometry().documentToWindow16(ElementPoint{x, y});
    std::int32_t top = at.y, h = height;
    // A window position of 500 with a height of 300 is handed over as -500 and -300, matching the
    // upward y axis of the twips mode.
    if (print) top = -top, h = -h;
    const KOptions* options = optionsOf(this);
    ole::draw(object_, dc, at.x, top, width, h, options && options->showObjects);
    // A print view gets back the mode it had. On other views the pixel mode is set whatever the
    // library left selected.
    view->selectMapMode(print ? previous : kPixelMapMode);
}

// ---- picture holder and HTML ------------------------------------------------------------------------

void OleElement::getSize(PictureSize& out) const {
    std::int32_t w = 0, h = 0, descent = 0;
    if (object_) {
        // Measured on a device of its own, so the picture's size does not depend on a view and can
        // be had without one.
        VirtualDevice measuring;
        ole::calcPixExtent(object_, measuring.getNativeDC());
        ole::getPixExtent(object_, &w, &h, &descent);
    } else if (hasStored_) {
        w = himetricToPixels(kDefaultWidth, kScreenDpi);
        h = himetricToPixels(kDefaultHeight, kScreenDpi);
    }
    out = PictureSize{w, h, h - descent};
}

void OleElement::render() {
    PictureSize size;
    getSize(size);
    // The size is set before the device is fetched and drawn on, so that the object is drawn at
    // the extent just measured.
    PictureHolder::setSize(size);
    VirtualDevice* device = PictureHolder::device();
    if (device && object_) {
        ole::draw(object_, device->getNativeDC(), 0, 0, size.width, size.height, false);
    } else if (device && size.width > 0 && size.height > 0) {
        device->setPen(Pen(Color(COL_BLACK)));
        device->setFillInBrush(Brush(Color(COL_WHITE), BRUSH_NULL));
        // The last column and row are one less than the size: a 192 x 96 picture ends at 191 and
        // 95, which keeps the border inside it. The size test above excludes an empty picture.
        device->drawRect(Rectangle(0, 0, size.width - 1, size.height - 1));
    }
    rendered_ = true;
}

void OleElement::pixelColor(PictureColor& out, std::int32_t x, std::int32_t y) {
    // The drawing is put off until a pixel is wanted; later calls read the same picture while
    // rendered_ stays set.
    if (!rendered_) render();
    PictureHolder::pixelColor(out, x, y);
}

void OleElement::exportHtmlElement(WalkControl& control) {
    HtmlExporter* exporter = control.htmlExporter;
    if (!exporter || control.pass() == PASS_AFTER || !valid_) return;
    setReferenceDevice(nullptr);
    // Drawn without looking at rendered_, so the export shows the object as it is now.
    render();
    HtmlHolderPicture picture(*this);
    exporter->writeImage(picture, kHtmlAltText, false, 0);
}

// ---- record -------------------------------------------------------------------------------------------

void OleElement::writeRecord(WalkControl& control, OleElement& element, std::int32_t length, const char* bytes,
                             std::size_t size) {
    KWorksheetWriter& writer = *control.writer;
    writeRecordHead(element, control);
    // The length, the size and then the bytes: readOleRecord relies on this order.
    writer.writeLong(length);
    writer.writeLong(static_cast<long>(size));
    if (writer.majorVersion == 2 && writer.minorVersion == 0) writer.writeQuoted(bytes, static_cast<long>(size));
    else writer.writeBlob(std::string_view(bytes, size));
    writeRecordTail(control);
}

void OleElement::writeElement(WalkControl& control) {
    if (control.pass() == PASS_AFTER || !control.writer) return;
    std::int32_t length = 0;
    // A null block, as from a handle of 0, leads to the stored bytes below.
    if (HGLOBAL block = ole::write(object_, &length)) {
        // The block goes back however the write ends (the writer may raise).
        struct Release {
            HGLOBAL block;
            ~Release() { GlobalFree(block); }
        } release{block};
        if (const auto* p = static_cast<const char*>(GlobalLock(block))) {
            // The block's own size is written as S, beside the length the library reported,
            // because a global block can be larger than the data in it.
            const std::size_t size = GlobalSize(block);
            // Declared after the release guard and so destroyed before it: the block is unlocked,
            // then freed. If the lock fails, the release guard still frees the block and the
            // stored bytes are tried.
            struct Unlock {
                HGLOBAL block;
                ~Unlock() { GlobalUnlock(block); }
            } unlock{block};
            writeRecord(control, *this, length, p, size);
            return;
        }
    }
    // The library cannot give the object: the bytes it was read with go back unchanged.
    if (hasStored_) {
        writeRecord(control, *this, storedLength_, stored_.data(), stored_.size());
        return;
    }
    showMessage("Kelvo was unable to save an OLE object");
}

bool readOleRecord(KWorksheetReader& reader, Element*& out, Element* parent) {
    (void)parent;
    out = nullptr;
    // Taken before any field is read, so that the skip at the end leaves the record properly
    // however far the reading got.
    const long depth = reader.braceDepth();
    const bool quoted = reader.majorVersion == 2 && reader.minorVersion <= 1;
    std::unique_ptr<OleElement> element;
    try {
        ErrorGuard guard;
        // Without the library the element keeps its bytes (invariant 1).
        loadOleBridge();
        long length = 0, size = 0;
        reader.readLong(length);
        reader.readLong(size);
        // Tested before the bytes are read: a length of 10 with a size of 8 is refused.
        if (length < 0 || size < 0 || length > size || static_cast<unsigned long>(size) > GLOBAL_MAX_BLOCK)
            raiseWorksheetError(WORKSHEET_ERROR_SYNTAX);
        std::string bytes;
        if (quoted) reader.readString(bytes, true);
        else reader.readBlob(bytes);
        // Fewer bytes than announced is an error, while surplus ones are cut off below: of 104
        // bytes read for a size of 100, the first 100 are kept.
        if (static_cast<unsigned long>(size) > bytes.size()) raiseWorksheetError(WORKSHEET_ERROR_SYNTAX);
        bytes.resize(static_cast<std::size_t>(size));
        // Built after loadOleBridge, because the constructor can get an object from the library
        // only once the bridge is ready.
        element = std::make_unique<OleElement>();
        if (!element->adoptStored(std::move(bytes), static_cast<std::int32_t>(length))) element.reset();
    } catch (const ErrorJump&) {
        element.reset();
    }
    // Reached after success and failure alike, so a refused record costs one element and not the
    // rest of the worksheet. The answer is true in both cases; a null out marks the refusal.
    reader.skipToDepth(depth - 1);
    out = element.release();
    return true;
}

void registerOleReaders() { worksheetTagTable.registerReader("OLE", readOleRecord); }

// ---- module operations ------------------------------------------------------------------------------

bool addOleVerbMenu(ElementWindow* current, void* nativeMenu) {
    // Asks whether the bridge is ready but does not load it.
    if (!oleBridgeReady() || !current) return false;
    Document* doc = current->view() ? current->view()->document() : nullptr;
    Element* element = doc ? doc->selection().currentElement() : nullptr;
    // The kind is tested first because static_cast checks nothing at run time.
    auto* ole = element && element->elementKind() == KIND_OLE ? static_cast<OleElement*>(element) : nullptr;
    // Called with handle 0 when the current element is not an OLE object, so true tells that the
    // bridge and a window were there, not that verbs were added.
    ole::addVerbMenu(ole ? ole->object() : 0, nativeMenu);
    return true;
}

bool clipboardHasOleObject() {
    // Formats are looked up by name, and either one is enough. The bridge plays no part, so this
    // answers without the library.
    const std::uint32_t embedded = Clipboard::registerFormat(String(kOleEmbeddedFormat));
    const std::uint32_t descriptor = Clipboard::registerFormat(String(kOleDescriptorFormat));
    return Clipboard::hasFormat(embedded) || Clipboard::hasFormat(descriptor);
}

void runOleVerb(Element* element, int commandId) {
    if (auto* ole = element && element->elementKind() == KIND_OLE ? static_cast<OleElement*>(element) : nullptr)
        ole->runVerb(commandId);
}
