// Picture elements: records through the picture streams, drawing, the picture holder's answers,
// the HTML export, and the image map's regions, mouse protocol and context menu.

#include "document/elements/object/PictureElements.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <sstream>

#include "document/edit/Document.h"
#include "document/elements/object/PictureStreams.h"
#include "document/export/HtmlExporter.h"
#include "document/records/KWorksheetReader.h"
#include "document/records/KWorksheetWriter.h"
#include "document/records/WorksheetFileError.h"
#include "document/styles/WorksheetTagTable.h"
#include "document/tree/DocumentHost.h"
#include "document/tree/DocumentView.h"
#include "document/tree/ElementHandlers.h"
#include "document/tree/ElementMarks.h"
#include "platform/gui/Clipboard.h"
#include "platform/gui/Menu.h"
#include "platform/gui/OutputDevice.h"
#include "util/errjump.h"

namespace {

// Saturates instead of wrapping, so a coordinate past the int range stays at its edge: 2147483657
// becomes 2147483647.
int clamp32(std::int64_t v) {
    return static_cast<int>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

// ---- PictureObjectElement --------------------------------------------------------------------

PictureObjectElement::PictureObjectElement() : ObjectElement(HANDLE_SIZE, MIN_SIZE, MIN_SIZE) {}

// PictureHolder cannot be copied, so its part is built afresh: the copy starts without a device
// and with rendered_ false, and its first pixelColor draws into a device of its own. The undecoded
// bytes are carried over so that saving the copy writes them too.
PictureObjectElement::PictureObjectElement(const PictureObjectElement& other)
    : ObjectElement(other), PictureHolder(), undecoded_(other.undecoded_) {}

// Answers with the picture's own size, not the element's width and height, so resizing by the
// handles does not change how many pixels are exported. The third value repeats the height.
void PictureObjectElement::getSize(PictureSize& out) const {
    const Size s = pictureSize();
    out = PictureSize{s.width, s.height, s.height};
}

void PictureObjectElement::pixelColor(PictureColor& out, std::int32_t x, std::int32_t y) {
    if (!rendered_) {
        PictureSize size;
        getSize(size);
        // The holder builds its device from the size it stores itself, so that size has to be set
        // before device() is called.
        PictureHolder::setSize(size);
        if (VirtualDevice* device = PictureHolder::device()) renderInto(*device, Size(size.width, size.height));
        // Set even when no device could be had, so that reading a too large picture does not try
        // to render again at each pixel; the holder then answers 0.
        rendered_ = true;
    }
    PictureHolder::pixelColor(out, x, y);
}

std::string PictureObjectElement::pictureBytes() const {
    // Kept bytes take precedence: while there are any, the decoded picture is empty, and writing
    // it would lose the image.
    if (!undecoded_.empty()) return undecoded_;
    std::ostringstream out;
    writePicture(out);
    // A picture that cannot be written (an empty one) stores an empty blob.
    return out ? out.str() : std::string();
}

void PictureObjectElement::setPictureBytes(const std::string& bytes) {
    std::istringstream in(bytes);
    // Cleared before decoding, so that bytes kept from an earlier failed blob do not outlive a
    // good one and hide it in pictureBytes.
    undecoded_.clear();
    if (!readPicture(in)) undecoded_ = bytes;
    // A device may still hold the previous picture; this makes the next pixelColor draw the new
    // one.
    rendered_ = false;
}

// The order must match readPictureRecord, which reads the three integers and then the blob. The
// sizes are the stored ones, which can differ from the picture's pixel size.
void PictureObjectElement::writeBody(KWorksheetWriter& writer) {
    writer.writeInt(storedWidth());
    writer.writeInt(storedHeight());
    writer.writeInt(storedExtra());
    writer.writeBlob(pictureBytes());
}

void PictureObjectElement::handleTask(WalkTask task, WalkControl& control) {
    if (!takeRecordTask(*this, task, control)) ObjectElement::handleTask(task, control);
}

void PictureObjectElement::writeElement(WalkControl& control) {
    if (control.pass() == PASS_AFTER || !control.writer) return;
    writeRecordHead(*this, control);
    writeBody(*control.writer);
    writeRecordTail(control);
}

void PictureObjectElement::exportHtmlElement(WalkControl& control) {
    HtmlExporter* exporter = control.htmlExporter;
    if (!exporter || control.pass() == PASS_AFTER) return;
    // A new reference device drops the holder's picture, which is rendered again.
    setReferenceDevice(nullptr);
    // The flag belongs to this class and setReferenceDevice does not reset it. Left true, it would
    // make pixelColor read a newly built device that holds only the background.
    rendered_ = false;
    // The wrapper takes the size through getSize here and the colours through pixelColor later, so
    // the picture is rendered when the first pixel is asked for.
    HtmlHolderPicture picture(*this);
    exporter->writeImage(picture, htmlAltText(), false, 0);
}

// ---- BitmapElement ---------------------------------------------------------------------------

void BitmapElement::draw(int x, int y, const ElementRect& clip, ExtentRecord& piece, int part) {
    (void)clip, (void)piece, (void)part;
    DocumentView* view = activeViewOf(*this);
    if (!view) return;
    const ElementRect rect = drawRect(x, y);
    // The view kind is tested first, so a holder view gets this element even when the bitmap is
    // empty. Elsewhere an empty bitmap, including one whose blob could not be decoded, shows as an
    // outline.
    if (view->viewKind() == DocumentView::VIEW_HOLDER) view->drawPictureHolder(rect, *this);
    else if (bitmap_.isEmpty()) view->drawRectOutline(rect);
    else view->drawBitmap(rect, bitmap_);
    if (mark == 1 && isTopOfMark(*this)) selectionMarkChanged(1);
}

void BitmapElement::loadPicture() {
    const Size s = bitmap_.getSizePixel();
    setSize(StoredSize{s.width, s.height, s.height});
}

// writeElement and exportHtmlElement are not virtual, so the task is tried here with *this typed
// as BitmapElement before the base tries it as its own type.
void BitmapElement::handleTask(WalkTask task, WalkControl& control) {
    if (!takeRecordTask(*this, task, control)) PictureObjectElement::handleTask(task, control);
}

void BitmapElement::exportHtmlElement(WalkControl& control) {
    if (!control.htmlExporter || control.pass() == PASS_AFTER) return;
    // Drops the old device first, so that device() below builds a new one to draw into.
    setReferenceDevice(nullptr);
    PictureSize size;
    getSize(size);
    PictureHolder::setSize(size);
    if (VirtualDevice* device = PictureHolder::device()) renderInto(*device, Size(size.width, size.height));
    // The picture is already drawn at this point, unlike in the base's export; the flag keeps the
    // first pixelColor from drawing it a second time.
    rendered_ = true;
    HtmlHolderPicture picture(*this);
    control.htmlExporter->writeImage(picture, htmlAltText(), false, 0);
}

bool BitmapElement::copyAsBitmap() { return Clipboard::copyBitmap(bitmap_); }

bool MetafileElement::copyAsBitmap() { return Clipboard::copyPicture(picture_); }

void BitmapElement::renderInto(OutputDevice& device, const Size& size) {
    (void)size;
    // The size is not needed: the bitmap is drawn unscaled, and the device was given the bitmap's
    // own pixel size through getSize.
    if (!bitmap_.isEmpty()) device.drawBitmap(Point(0, 0), bitmap_);
}

void BitmapElement::writePicture(std::ostream& out) const { write_bitmap_bmp(out, bitmap_); }

bool BitmapElement::readPicture(std::istream& in) {
    Bitmap read;
    read_bitmap_bmp(in, read);
    // fail() does not count reaching the end of the stream by itself, so a picture that ends
    // exactly at the last byte is accepted. After a failure a partly read bitmap is dropped, and
    // setPictureBytes keeps the bytes.
    bitmap_ = in.fail() ? Bitmap() : read;
    return !in.fail();
}

// ---- MetafileElement -------------------------------------------------------------------------

void MetafileElement::draw(int x, int y, const ElementRect& clip, ExtentRecord& piece, int part) {
    (void)clip, (void)piece, (void)part;
    DocumentView* view = activeViewOf(*this);
    if (!view) return;
    const ElementRect rect = drawRect(x, y);
    // The outline stands only for a blob that could not be decoded; a picture that is merely empty
    // still goes to drawMetafile.
    if (picture_.isEmpty() && !undecoded_.empty()) view->drawRectOutline(rect);
    else view->drawMetafile(rect, picture_);
}

// Converts the preferred size from the picture's own map mode at SCREEN_DPI, so a preferred width
// of one inch comes to 96 pixels.
Size MetafileElement::pictureSize() const {
    const MapMode& map = picture_.getPrefMapMode();
    const Size& s = picture_.getPrefSize();
    return Size(map.lengthToPixelX(s.width, SCREEN_DPI), map.lengthToPixelY(s.height, SCREEN_DPI));
}

void MetafileElement::loadPicture() {
    const Size s = pictureSize();
    setSize(StoredSize{s.width, s.height, s.height});
}

void MetafileElement::renderInto(OutputDevice& device, const Size& size) {
    if (size.width > 0 && size.height > 0) device.drawMetafile(Rectangle(Point(0, 0), size), picture_);
}

void MetafileElement::writePicture(std::ostream& out) const { write_picture(out, picture_); }

bool MetafileElement::readPicture(std::istream& in) {
    Picture read;
    read_picture(in, read);
    // A stream that fails part-way keeps nothing: its bytes are kept instead, so that the
    // next save writes them back as they were.
    picture_ = in.fail() ? Picture() : read;
    return !in.fail();
}

// ---- ImageLink and PictureElement -------------------------------------------------------------

bool ImageLink::contains(std::int64_t px, std::int64_t py) const {
    // x and y are widened before the sum: x 2147483000 with width 1000 ends at 2147484000, which
    // 32 bits cannot hold. The far edges are outside, so x 10 with width 5 holds 10 to 14, and a
    // zero or negative width or height holds no point.
    return x <= px && px < static_cast<std::int64_t>(x) + width && y <= py && py < static_cast<std::int64_t>(y) + height;
}

// pressed_ is left null on purpose: it points into the other element's list, whose regions this
// copy does not own.
PictureElement::PictureElement(const PictureElement& other) : BitmapElement(other) {
    links_.reserve(other.links_.size());
    for (const auto& link : other.links_) links_.push_back(std::make_unique<ImageLink>(*link));
}

// Where regions overlap, the one earlier in the list wins, so the order in the file matters and
// writeElement keeps it.
ImageLink* PictureElement::linkAt(int px, int py) const {
    for (const auto& link : links_)
        if (link->contains(px, py)) return link.get();
    return nullptr;
}

void PictureElement::handleTask(WalkTask task, WalkControl& control) {
    if (!takeRecordTask(*this, task, control)) BitmapElement::handleTask(task, control);
}

void PictureElement::writeElement(WalkControl& control) {
    if (control.pass() == PASS_AFTER || !control.writer) return;
    KWorksheetWriter& writer = *control.writer;
    writeRecordHead(*this, control);
    writeBody(writer);
    // The regions are nested records between the blob and the tail. Their fields must keep the
    // order readImageMapRecord reads: the four integers, then what LinkTarget writes.
    for (const auto& link : links_) {
        writer.writeRaw("{IMAGELINK ");
        writer.writeInt(link->x);
        writer.writeInt(link->y);
        writer.writeInt(link->width);
        writer.writeInt(link->height);
        link->write(writer);
        writer.writeRaw("} ");
    }
    writeRecordTail(control);
}

void PictureElement::draw(int x, int y, const ElementRect& clip, ExtentRecord& piece, int part) {
    BitmapElement::draw(x, y, clip, piece, part);
    DocumentView* view = activeViewOf(*this);
    if (!showTargets_ || !view) return;
    view->pushPen(0, 0, 0, 1, false);
    for (const auto& link : links_) {
        // The outline is moved in by one pixel and made one smaller: with the element at x 100, a
        // region at x 10 of width 50 gives left 111 and width 49. The sums are 64-bit because a
        // file can hold any 32-bit values.
        const std::int64_t left = static_cast<std::int64_t>(x) + link->x + 1;
        const std::int64_t top = static_cast<std::int64_t>(y) + link->y + 1;
        view->drawRectOutline(ElementRect{clamp32(left), clamp32(top), clamp32(std::int64_t(link->width) - 1),
                                          clamp32(std::int64_t(link->height) - 1)});
    }
    view->popPen();
}

// An empty optional means that the action was not taken here, and the bitmap's handling gets it.
bool PictureElement::mouseEvent(ElementMouseAction action, const ElementMouseEvent& event) {
    if (std::optional<bool> taken = takeMouseAction(*this, action, event)) return *taken;
    return BitmapElement::mouseEvent(action, event);
}

bool PictureElement::mouseDown(const ElementMouseEvent& event) {
    // prepareMenu sets pressed_ too. If an old value stayed, the release that ends a handle drag
    // would be taken for a link release in mouseUp and not reach BitmapElement.
    pressed_ = nullptr;
    ImageLink* hit = (event.buttons & 1) ? linkAt(event.x, event.y) : nullptr;
    // Off the regions the handles resize the picture as a bitmap's do.
    if (!hit) return BitmapElement::mouseDown(event);
    pressed_ = hit;
    if (ElementWindow* window = worksheetWindowOf(*this)) {
        hit->showDescription(hostOf(this));
        window->captureElement(this, absoluteOrigin(*this));
    }
    return true;
}

bool PictureElement::mouseUp(const ElementMouseEvent& event) {
    if (!pressed_) return BitmapElement::mouseUp(event);
    ElementWindow* window = worksheetWindowOf(*this);
    const ElementPoint origin = absoluteOrigin(*this);
    // Done before the outcome is known, so the capture ends on every path, and before follow,
    // after which this element may be gone.
    if (window) window->releaseElement(this, origin);
    ImageLink* hit = linkAt(event.x, event.y);
    // Compares regions by identity: a release on another region, or on none, follows nothing.
    if (hit != pressed_) {
        pressed_ = nullptr;
        return false;
    }
    pressed_ = nullptr;
    // Without the left button's bit in the event the link is not followed; only its description is
    // taken away.
    if (!(event.buttons & 1)) {
        hit->clearDescription(hostOf(this));
        return true;
    }
    // Nothing of this element is touched after following: opening in place replaces its
    // document.
    hit->follow(!event.control, document(), window,
                ElementPoint{origin.x + event.x + POPUP_DX, origin.y + event.y + POPUP_DY});
    return true;
}

bool PictureElement::mouseMove(const ElementMouseEvent& event) {
    // Kept for points off the regions as well, because prepareMenu takes its x from here.
    lastMove_ = ElementPoint{event.x, event.y};
    if (!linkAt(event.x, event.y)) return BitmapElement::mouseMove(event);
    if (ElementWindow* window = worksheetWindowOf(*this)) window->setPointer(HAND_POINTER);
    return true;
}

void PictureElement::prepareMenu(Menu* menu, int value) {
    // Only y arrives as an argument, so x comes from the last mouse move. The region found stays
    // in pressed_ until runMenuEntry uses it, and it is set even when there is no menu to update.
    pressed_ = linkAt(lastMove_.x, value);
    if (!menu) return;
    menu->enableItem(itemOf(CommandId::FollowLink), pressed_ != nullptr);
    menu->enableItem(itemOf(CommandId::OpenLink), pressed_ != nullptr);
    menu->checkItem(itemOf(CommandId::ShowLinkTargets), showTargets_);
}

void PictureElement::followPressed(bool newWindow, ElementPoint anchor) {
    ImageLink* link = pressed_;
    // Cleared before following, since the element may not exist afterwards; the local pointer
    // carries the region into the call.
    pressed_ = nullptr;
    if (!link) return;
    link->follow(newWindow, document(), worksheetWindowOf(*this), anchor);
}

bool PictureElement::runMenuEntry(int id) {
    switch (commandOfItem(id)) {
    case CommandId::FollowLink:
        followPressed(false, absoluteOrigin(*this));
        return true;
    case CommandId::OpenLink:
        followPressed(true, absoluteOrigin(*this));
        return true;
    case CommandId::ShowLinkTargets: {
        showTargets_ = !showTargets_;
        // The region chosen by prepareMenu is used up by this command too, so that no later
        // release finds it still pressed.
        pressed_ = nullptr;
        const ElementPoint origin = absoluteOrigin(*this);
        if (DocumentView* view = activeViewOf(*this))
            view->redraw(ElementRect{origin.x, origin.y, width, height});
        return true;
    }
    default:
        return false;
    }
}

// ---- readers ---------------------------------------------------------------------------------

namespace {

// Reads the body of a bitmap or metafile record into a new element, then its remaining fields
// through `rest`; any read error drops the element.  The record is read to its end whatever
// happened, and the read goes on.
template <typename E, typename Rest>
bool readPictureRecord(KWorksheetReader& reader, Element*& out, Rest rest) {
    out = nullptr;
    // Taken on entry, so the end of the record can be found again from wherever reading stops,
    // even inside a nested region.
    const long depth = reader.braceDepth();
    std::unique_ptr<E> element;
    try {
        ErrorGuard guard;
        int w = 0, h = 0, extra = 0;
        reader.readInt(w);
        reader.readInt(h);
        reader.readInt(extra);
        std::string bytes;
        reader.readBlob(bytes);
        element = std::make_unique<E>();
        element->setPictureBytes(bytes);
        element->setSize(StoredSize{w, h, extra});
        rest(*element);
    } catch (const ErrorJump&) {
        // The element is declared outside the try block, so one already built when `rest` fails
        // can be dropped here.
        element.reset();
    }
    reader.skipToDepth(depth - 1);
    if (element) element->mark = 0;
    out = element.release();
    // True even when `out` is null: the record was consumed but gave no element, so a caller must
    // test `out` as well.
    return true;
}

}  // namespace

bool readBitmapRecord(KWorksheetReader& reader, Element*& out, Element* parent) {
    (void)parent;
    return readPictureRecord<BitmapElement>(reader, out, [](BitmapElement&) {});
}

bool readMetafileRecord(KWorksheetReader& reader, Element*& out, Element* parent) {
    (void)parent;
    return readPictureRecord<MetafileElement>(reader, out, [](MetafileElement&) {});
}

bool readImageMapRecord(KWorksheetReader& reader, Element*& out, Element* parent) {
    (void)parent;
    return readPictureRecord<PictureElement>(reader, out, [&reader](PictureElement& element) {
        while (!reader.atRecordEnd()) {
            // Room for the ten characters of "{IMAGELINK" and the terminating zero.
            char name[16];
            reader.readName(name, sizeof name);
            // The error leaves this function for the catch in readPictureRecord, so one wrong
            // region drops the whole image map, picture included.
            if (std::strcmp(name, "{IMAGELINK") != 0) raiseWorksheetError(WORKSHEET_ERROR_SYNTAX);
            ImageLink link;
            int values[4] = {0, 0, 0, 0};
            for (int& v : values) reader.readInt(v);
            link.x = values[0];
            link.y = values[1];
            link.width = values[2];
            link.height = values[3];
            link.read(reader);
            // Passes whatever is left of the region's record, so that the loop test looks at the
            // next region or the end of the image map.
            reader.skipRecord();
            element.addLink(link);
        }
    });
}

void registerPictureReaders() {
    worksheetTagTable.registerReader("BITMAP", readBitmapRecord);
    worksheetTagTable.registerReader("METAFILE", readMetafileRecord);
    worksheetTagTable.registerReader("IMAGEMAP", readImageMapRecord);
    registerPictureStreams();
}
