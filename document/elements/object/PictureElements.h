#pragma once
// Picture elements: BitmapElement (kind 13, record "BITMAP") shows a bitmap, MetafileElement
// (kind 12, record "METAFILE") a recorded picture or a wrapped Windows metafile, and
// PictureElement (kind 26, record "IMAGEMAP") is a bitmap whose rectangular regions lead to
// links.  Each is an object element the user can resize by its handles (handle size 5, at
// least 10 x 10) and a picture holder, through which the HTML export reads its pixels.
//
// Record of a bitmap or metafile, between head and tail:
//   stored width, stored height, stored extra value     three integers
//   the picture                                         one blob: a BMP file image (bitmap),
//                                                       a picture stream (metafile)
// An image map adds, per region in list order:
//   "{IMAGELINK " x y width height  kind "target" "bookmark" "} "
//
// The picture goes to and from the blob through memory.  A blob whose picture cannot be decoded
// is kept as read and written back unchanged (the element then draws as an empty frame), so
// that saving never loses an image this program cannot show.
//
// Each element owns its picture (a copy of what it was made from); copies get a picture and a
// holder of their own, and an image map's copy has copies of its regions.

#include <memory>
#include <string>
#include <vector>

#include "document/elements/text/LinkTarget.h"
#include "document/elements/object/ObjectElement.h"
#include "document/tree/CommandId.h"
#include "document/elements/object/PictureHolder.h"
#include "platform/gui/Bitmap.h"
#include "platform/gui/Picture.h"

class KWorksheetReader;
class KWorksheetWriter;

// The base of the picture elements: record body, the holder's answers and the HTML export.
class PictureObjectElement : public ObjectElement, public PictureHolder {
public:
    static constexpr int HANDLE_SIZE = 5;
    static constexpr int MIN_SIZE = 10;
    // The resolution a recorded picture's preferred size is converted at on screen.
    static constexpr int SCREEN_DPI = 96;

    PictureObjectElement();
    PictureObjectElement(const PictureObjectElement& other);

    // The stored size (object element) and the holder's size, told apart by their types.
    using ObjectElement::setSize;
    using PictureHolder::setSize;

    // ---- records and export ------------------------------------------------------------------
    void handleTask(WalkTask task, WalkControl& control) override;
    void writeElement(WalkControl& control);
    void exportHtmlElement(WalkControl& control);
    // The body after the record head: three integers and the picture's blob.
    void writeBody(KWorksheetWriter& writer);

    // ---- the picture holder ------------------------------------------------------------------
    void getSize(PictureSize& out) const override;
    // Renders the picture into the holder's device on first use, then reads the pixel.
    void pixelColor(PictureColor& out, std::int32_t x, std::int32_t y) override;
    bool hasOwnBitmap() const override { return true; }
    bool isRendered() const { return rendered_; }

    // The blob bytes kept because their picture could not be decoded (empty otherwise).
    const std::string& undecodedBytes() const { return undecoded_; }
    // Decodes the blob into the picture; on failure keeps the bytes and an empty picture.
    void setPictureBytes(const std::string& bytes);
    // The picture's bytes as they go into the blob.
    std::string pictureBytes() const;

protected:
    // The picture's size in pixels (0 x 0 when empty).
    virtual Size pictureSize() const = 0;
    virtual void renderInto(OutputDevice& device, const Size& size) = 0;
    virtual void writePicture(std::ostream& out) const = 0;
    // Reads the picture; false when it could not be decoded.
    virtual bool readPicture(std::istream& in) = 0;
    virtual const char* htmlAltText() const = 0;
    // The rectangle of the element drawn at (x, y) on the active view.
    ElementRect drawRect(int x, int y) const { return ElementRect{x, y, width, height}; }

    bool rendered_ = false;
    std::string undecoded_;
};

class BitmapElement : public PictureObjectElement {
public:
    BitmapElement() = default;
    explicit BitmapElement(const Bitmap& bitmap) : bitmap_(bitmap) {}
    BitmapElement(const BitmapElement& other) : PictureObjectElement(other), bitmap_(other.bitmap_) {}

    Element* cloneElement() const override { return new BitmapElement(*this); }
    int elementKind() const override { return KIND_BITMAP; }
    // View kind 6 gets the rectangle and the holder; every other view draws the bitmap.  A
    // wholly marked bitmap at the top of the mark shows its marking again afterwards.
    void draw(int x, int y, const ElementRect& clip, ExtentRecord& piece, int part) override;
    // The stored size becomes the bitmap's pixel size.
    void loadPicture() override;
    void handleTask(WalkTask task, WalkControl& control) override;
    void exportHtmlElement(WalkControl& control);
    // The bitmap onto the clipboard (other programs get it as PNG).
    bool copyAsBitmap() override;

    const Bitmap& bitmap() const { return bitmap_; }

protected:
    Size pictureSize() const override { return bitmap_.getSizePixel(); }
    void renderInto(OutputDevice& device, const Size& size) override;
    void writePicture(std::ostream& out) const override;
    bool readPicture(std::istream& in) override;
    const char* htmlAltText() const override { return "[Kelvo Bitmap]"; }

    Bitmap bitmap_;
};

class MetafileElement : public PictureObjectElement {
public:
    MetafileElement() = default;
    explicit MetafileElement(const Picture& picture) : picture_(picture) {}
    MetafileElement(const MetafileElement& other) : PictureObjectElement(other), picture_(other.picture_) {}

    Element* cloneElement() const override { return new MetafileElement(*this); }
    int elementKind() const override { return KIND_METAFILE; }
    // Every view plays the picture into the element's rectangle.
    void draw(int x, int y, const ElementRect& clip, ExtentRecord& piece, int part) override;
    // The stored size becomes the preferred size in screen pixels.
    void loadPicture() override;
    // The recorded picture onto the clipboard, with its rendering as a bitmap for other programs.
    bool copyAsBitmap() override;

    const Picture& picture() const { return picture_; }

protected:
    Size pictureSize() const override;
    void renderInto(OutputDevice& device, const Size& size) override;
    void writePicture(std::ostream& out) const override;
    bool readPicture(std::istream& in) override;
    const char* htmlAltText() const override { return "[Kelvo Metafile]"; }

    Picture picture_;
};

// A link region of an image map: x, y, width and height in the picture's pixels from its top
// left corner (any 32-bit values a file holds).
class ImageLink : public LinkTarget {
public:
    std::int32_t x = 0, y = 0, width = 0, height = 0;
    // x <= px < x + width and y <= py < y + height, computed in 64 bits.
    bool contains(std::int64_t px, std::int64_t py) const;
};

class PictureElement : public BitmapElement, public ElementContextMenu {
public:
    static constexpr int HAND_POINTER = 1006;
    // Where a help pop-up opens, from the release point.
    static constexpr int POPUP_DX = 20, POPUP_DY = 15;

    PictureElement() = default;
    explicit PictureElement(const Bitmap& bitmap) : BitmapElement(bitmap) {}
    // The same picture and size, and copies of every region; nothing pressed, targets hidden.
    PictureElement(const PictureElement& other);

    Element* cloneElement() const override { return new PictureElement(*this); }
    int elementKind() const override { return KIND_PICTURE; }
    ElementContextMenu* contextMenu() override { return this; }
    int menuResource() const override { return itemOf(CommandId::ImageMapContextMenu); }
    void handleTask(WalkTask task, WalkControl& control) override;

    void writeElement(WalkControl& control);
    void draw(int x, int y, const ElementRect& clip, ExtentRecord& piece, int part) override;

    // ---- regions -----------------------------------------------------------------------------
    void addLink(const ImageLink& link) { links_.push_back(std::make_unique<ImageLink>(link)); }
    std::size_t linkCount() const { return links_.size(); }
    const ImageLink& link(std::size_t i) const { return *links_[i]; }
    // The first region holding the point (relative to the element's origin), or null.
    ImageLink* linkAt(int px, int py) const;
    const ImageLink* pressedLink() const { return pressed_; }
    bool showsTargets() const { return showTargets_; }

    bool mouseEvent(ElementMouseAction action, const ElementMouseEvent& event) override;
    // ---- mouse and context menu --------------------------------------------------------------
    // A press on a region takes the mouse and shows the link's description; the release on
    // the same region follows it (in a new window, in place with Control; a pop-up 20 right and
    // 15 down of the release point).  Over a region the pointer is the hand.  Off the regions
    // the handles work as a bitmap's.
    bool mouseDown(const ElementMouseEvent& event);
    bool mouseUp(const ElementMouseEvent& event);
    bool mouseMove(const ElementMouseEvent& event);
    // The region under the point becomes the pressed link; Follow and Open are enabled only over
    // a region; Show Targets is checked while the targets show.  `value` is the point's y, its x
    // the last one the mouse moved to.
    void prepareMenu(Menu* menu, int value) override;
    bool runMenuEntry(int id) override;

private:
    void followPressed(bool newWindow, ElementPoint anchor);

    std::vector<std::unique_ptr<ImageLink>> links_;
    ImageLink* pressed_ = nullptr;
    bool showTargets_ = false;
    ElementPoint lastMove_{0, 0};
};

bool readBitmapRecord(KWorksheetReader& reader, Element*& out, Element* parent);
bool readMetafileRecord(KWorksheetReader& reader, Element*& out, Element* parent);
bool readImageMapRecord(KWorksheetReader& reader, Element*& out, Element* parent);
// Registers the three readers and the HTML export's BMP writer.
void registerPictureReaders();
