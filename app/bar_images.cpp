// Button images of the context bars and palettes: the label table, the drawing and the
// recolouring (rules in bar_images.h).
#include "app/bar_images.h"

#include <algorithm>
#include <cstring>
#include <future>
#include <iterator>
#include <map>
#include <vector>

#include "platform/gui/Application.h"
#include "platform/gui/Resource.h"
#include "platform/gui/ToolBox.h"
#include "platform/gui/VirtualDevice.h"

namespace bar_images {

namespace {

enum Kind { kLabel, kSymbol, kBold, kItalic, kUnderline, kJustifyLeft, kJustifyCenter, kJustifyRight };

struct Drawn {
    int id;          // the normal face; id + 1 the disabled one
    Kind kind;
    const char* text;  // cp1252, or Symbol-face bytes for kSymbol
};

// The labels; the resources name the ids (wkelvo.res).
const Drawn kImages[] = {
#include "app/bar_images_table.inc"
};

constexpr int kHeight = 20;
constexpr int kMinWidth = 20;
constexpr int kPad = 6;
// The key colour: one step off the bar face, so that the smoothed edges of the letters blend
// towards the face and leave no visible fringe once the key becomes the face.
const Color kKey = Color::fromRGB8(193, 192, 192);
const Color kBlack = Color::fromRGB8(0, 0, 0);
const Color kGrey = Color::fromRGB8(128, 128, 128);
const Color kWhite = Color::fromRGB8(255, 255, 255);

Font fontOf(Kind kind) {
    switch (kind) {
    case kSymbol: return Font(String("Symbol"), Size(0, 16));
    case kBold: {
        Font f(String("Times New Roman"), Size(0, 16));
        f.setWeight(WEIGHT_BOLD);
        return f;
    }
    case kItalic: {
        Font f(String("Times New Roman"), Size(0, 16));
        f.setItalic(true);
        return f;
    }
    case kUnderline: {
        Font f(String("Times New Roman"), Size(0, 16));
        f.setUnderline(true);
        return f;
    }
    default: return Font(String("Arial"), Size(0, 12));
    }
}

// Four lines of a justified paragraph: long, short, long, short, placed by the alignment.
void drawLines(VirtualDevice& dev, Kind kind, const Color& ink, long dx, long dy) {
    dev.setPen(Pen(ink));
    const long left = 4, right = kMinWidth - 5;
    for (int i = 0; i < 4; ++i) {
        const long width = (i % 2 == 0) ? right - left : (right - left) * 3 / 5;
        long x = left;
        if (kind == kJustifyCenter) x = left + (right - left - width) / 2;
        if (kind == kJustifyRight) x = right - width;
        const long y = 5 + i * 3;
        dev.drawLine(Point(x + dx, y + dy), Point(x + width + dx, y + dy));
    }
}

bool isLines(const Drawn& d) { return d.kind == kJustifyLeft || d.kind == kJustifyCenter || d.kind == kJustifyRight; }

// The label's width in its font (0 for the drawn lines); both faces of a label share it.
long labelWidth(VirtualDevice& dev, const Drawn& d) {
    if (isLines(d)) return 0;
    dev.setFont(fontOf(d.kind));
    return dev.getTextWidth(String(d.text));
}

// The width of an image of a label of that width.
long faceWidth(long textWidth) { return std::max<long>(kMinWidth, textWidth + kPad); }

// Draws on `dev`, which the images share: one of a face after another keeps its Qt font.
Bitmap draw(VirtualDevice& dev, const Drawn& d, long textWidth, bool disabled) {
    const Font font = fontOf(d.kind);
    dev.setFont(font);
    const bool lines = isLines(d);
    const String text(d.text);
    const long width = faceWidth(textWidth);
    dev.setBackgroundBrush(Brush(kKey));
    // The device grows to the widest image so far and is erased for each: a new size would
    // make a new image and a new painter for every one of them.
    const Size have = dev.getOutputSizePixel();
    if (have.width < width || have.height != kHeight) dev.setOutputSizePixel(Size(width, kHeight), true);
    dev.erase();
    auto paint = [&](const Color& ink, long dx, long dy) {
        if (lines) {
            drawLines(dev, d.kind, ink, dx, dy);
            return;
        }
        Font f = font;
        f.setColor(ink);
        f.setTransparent(true);
        dev.setFont(f);
        const long h = dev.getTextHeight();
        dev.drawText(Point((width - textWidth) / 2 + dx, (kHeight - h) / 2 + dy), text);
    };
    // The disabled face: grey ink over a white shadow, as engraved.
    if (disabled) {
        paint(kWhite, 1, 1);
        paint(kGrey, 0, 0);
    } else {
        paint(kBlack, 0, 0);
    }
    return dev.getBitmap(Point(0, 0), Size(width, kHeight));
}

// A face of the key colour alone, as wide as an image of a label of that width.
Bitmap blankFace(VirtualDevice& dev, long textWidth) {
    const long width = faceWidth(textWidth);
    dev.setBackgroundBrush(Brush(kKey));
    const Size have = dev.getOutputSizePixel();
    if (have.width < width || have.height != kHeight) dev.setOutputSizePixel(Size(width, kHeight), true);
    dev.erase();
    return dev.getBitmap(Point(0, 0), Size(width, kHeight));
}

// The labels' widths, measured at registration or at their first drawing, by index into
// kImages; and their faces drawn since, by image id (the registry keeps the blank faces, so
// that every bar and palette made later is built with them too).
constexpr std::size_t kImageCount = std::size(kImages);
constexpr long kNotMeasured = -1;
long labelWidths[kImageCount];
bool registered = false;

// The widths measured ahead (measureLabelsAhead), by index into kImages, kNotMeasured where the
// job left a label out: written by the job alone, read once its future is ready.
long aheadWidths[kImageCount];
std::future<void> aheadJob;
bool aheadStarted = false;
// The labels' faces the job measures, in its order: the fonts that the shown bar's words do not
// use.  The labels of the boxes named to measureLabelsAhead are left out (`aheadLeftOut`, by
// index into kImages, set before the job starts).
constexpr Kind kAheadKinds[] = {kSymbol, kItalic, kBold, kUnderline};
std::vector<bool> aheadLeftOut;

std::map<int, Bitmap>& drawnImages() {
    static std::map<int, Bitmap> drawn;
    return drawn;
}

// The index into kImages of the label of an image id (either face), or kImageCount.
std::size_t labelIndex(int id) {
    const int face = id - (id - kFirstImage) % 2;
    const Drawn* at = std::lower_bound(std::begin(kImages), std::end(kImages), face,
                                       [](const Drawn& d, int key) { return d.id < key; });
    return at != std::end(kImages) && at->id == face ? static_cast<std::size_t>(at - std::begin(kImages)) : kImageCount;
}

bool isDrawnImage(int id) { return id >= kFirstImage && id < kImageLimit; }

// An image drawn here, drawn on `dev` the first time it is asked for and kept.
Bitmap drawnImageOn(VirtualDevice& dev, int id) {
    const std::size_t i = registered && isDrawnImage(id) ? labelIndex(id) : kImageCount;
    if (i == kImageCount) return gui::findImage(id);
    std::map<int, Bitmap>& drawn = drawnImages();
    auto at = drawn.find(id);
    if (at == drawn.end()) {
        if (labelWidths[i] == kNotMeasured) labelWidths[i] = labelWidth(dev, kImages[i]);
        at = drawn.emplace(id, draw(dev, kImages[i], labelWidths[i], (id - kFirstImage) % 2 != 0)).first;
    }
    return at->second;
}

Color named(int code) {
    RGB8 c{0, 0, 0};
    namedColorRGB8(code, c);
    return Color::fromRGB8(c.r, c.g, c.b);
}

// The labels of the named boxes' buttons, by index into kImages.
std::vector<bool> labelsOfBoxes(std::initializer_list<int> boxes) {
    std::vector<bool> of(kImageCount, false);
    for (int resource : boxes)
        if (const gui::ToolBoxDesc* desc = gui::findToolBox(resource))
            for (const gui::ToolItemDesc& it : desc->items)
                for (int image : {it.image, it.image2})
                    if (const std::size_t i = isDrawnImage(image) ? labelIndex(image) : kImageCount; i != kImageCount)
                        of[i] = true;
    return of;
}

// Whether the job measures the label at index `i` (one it started).
bool measuredAhead(std::size_t i) {
    return aheadStarted && !aheadLeftOut[i] &&
           std::find(std::begin(kAheadKinds), std::end(kAheadKinds), kImages[i].kind) != std::end(kAheadKinds);
}

// The widths measured ahead, once the job has run; false (nothing to take) without a job or
// when it failed.
bool takeAheadWidths() {
    if (!aheadJob.valid()) return false;
    try {
        aheadJob.get();
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

void measureLabelsAhead(std::initializer_list<int> lastInTheirBar) {
    if (registered || aheadStarted) return;
    aheadStarted = true;
    gui::ensureApplication();
    aheadLeftOut = labelsOfBoxes(lastInTheirBar);
    aheadJob = gui::runWithFonts([leftOut = aheadLeftOut] {
        // One face after another, so that the device makes each font (and the Symbol face's
        // character map) once.
        VirtualDevice dev;
        std::fill(std::begin(aheadWidths), std::end(aheadWidths), kNotMeasured);
        for (Kind kind : kAheadKinds)
            for (std::size_t i = 0; i < kImageCount; ++i)
                if (kImages[i].kind == kind && !leftOut[i]) aheadWidths[i] = labelWidth(dev, kImages[i]);
    });
}

void registerItemImages(std::initializer_list<int> lastInTheirBar) {
    if (registered) return;
    gui::ensureApplication();
    // The labels measured at their first drawing: those of the named boxes' buttons.
    const std::vector<bool> measuredLater = labelsOfBoxes(lastInTheirBar);
    VirtualDevice dev;
    // A label's two faces, blank, as wide as its width; a label measured later has a face of the
    // least width meanwhile (a width of nothing).  Every blank face is the same key colour, so
    // that the order in which they are made does not matter.
    auto enter = [&dev](std::size_t i, long width) {
        const Bitmap blank = blankFace(dev, width);
        gui::registerImage(kImages[i].id, blank);
        gui::registerImage(kImages[i].id + 1, blank);
    };
    // The labels the job measures come last: the others are measured here meanwhile, while the
    // job may still run on the fonts' set-up thread.
    for (std::size_t i = 0; i < kImageCount; ++i) {
        if (measuredLater[i]) {
            labelWidths[i] = kNotMeasured;
            enter(i, 0);
        } else if (!measuredAhead(i)) {
            labelWidths[i] = labelWidth(dev, kImages[i]);
            enter(i, labelWidths[i]);
        }
    }
    const bool ahead = takeAheadWidths();
    for (std::size_t i = 0; i < kImageCount; ++i)
        if (!measuredLater[i] && measuredAhead(i)) {
            labelWidths[i] = ahead && aheadWidths[i] != kNotMeasured ? aheadWidths[i] : labelWidth(dev, kImages[i]);
            enter(i, labelWidths[i]);
        }
    registered = true;
}

long measureLabelWidth(int id) {
    const std::size_t i = isDrawnImage(id) ? labelIndex(id) : kImageCount;
    if (i == kImageCount) return kNotMeasured;
    VirtualDevice dev;
    return labelWidth(dev, kImages[i]);
}

long takenLabelWidth(int id) {
    const std::size_t i = registered && isDrawnImage(id) ? labelIndex(id) : kImageCount;
    return i == kImageCount ? kNotMeasured : labelWidths[i];
}

Bitmap drawnImage(int id) {
    VirtualDevice dev;
    return drawnImageOn(dev, id);
}

Bitmap recolourImage(const Bitmap& image) {
    if (image.isEmpty()) return image;
    const Size size = image.getSizePixel();
    // The image as a device shows it, as 24-bit rows (bottom row first, blue green red); the
    // pixels are recoloured there rather than one drawing call each on the device.
    VirtualDevice dev;
    dev.setOutputSizePixel(size, true);
    dev.drawBitmap(Point(0, 0), image);
    DeviceIndependentImage pixels = gui::dibFromBitmap(dev.getBitmap(Point(0, 0), size));
    if (pixels.bitCount != 24 || pixels.width != size.width || pixels.height != size.height) return image;
    const std::size_t stride = DeviceIndependentImage::rowBytes(pixels.width, 24);
    auto at = [&](long x, long y) { return &pixels.rows[stride * static_cast<std::size_t>(pixels.height - 1 - y) + 3 * x]; };
    auto put = [](uint8_t* p, const Color& c) {
        p[0] = c.blue8();
        p[1] = c.green8();
        p[2] = c.red8();
    };
    const uint8_t* key = at(0, 0);
    const uint8_t transparent[3] = {key[0], key[1], key[2]};
    const Color text = named(COL_BUTTONTEXT), face = named(COL_BUTTONFACE), light = named(COL_HIGHLIGHT),
                shadow = named(COL_SHADOW);
    for (long y = 0; y < size.height; ++y)
        for (long x = 0; x < size.width; ++x) {
            uint8_t* p = at(x, y);
            // The transparent colour first: a key colour of black, grey or white is still the
            // background.
            if (std::memcmp(p, transparent, 3) == 0) put(p, face);
            else if (p[0] == 0 && p[1] == 0 && p[2] == 0) put(p, text);
            else if (p[0] == 128 && p[1] == 128 && p[2] == 128) put(p, shadow);
            else if (p[0] == 255 && p[1] == 255 && p[2] == 255) put(p, light);
        }
    Bitmap out;
    return gui::bitmapFromDib(pixels, out) ? out : image;
}

void recolourToolBoxImages(ToolBox& box) {
    for (uint16_t pos = 0; pos < box.getItemCount(); ++pos) {
        if (box.getItemType(pos) != TOOLBOXITEM_BUTTON) continue;
        const uint16_t id = box.getItemId(pos);
        // The second image first: setting the first redraws the button with both.
        box.setItemImage2(id, recolourImage(box.getItemImage2(id)));
        box.setItemImage(id, recolourImage(box.getItemImage(id)));
    }
}

void drawToolBoxImages(ToolBox& box, const gui::ToolBoxDesc& desc) {
    VirtualDevice dev;
    for (const gui::ToolItemDesc& it : desc.items) {
        if (it.kind != gui::ToolItemDesc::Button || box.getItemPos(static_cast<uint16_t>(it.id)) == TOOLBOX_ITEM_NOTFOUND)
            continue;
        const auto id = static_cast<uint16_t>(it.id);
        // The second image first: setting the first redraws the button with both.
        box.setItemImage2(id, recolourImage(it.image2 ? drawnImageOn(dev, it.image2) : Bitmap()));
        box.setItemImage(id, recolourImage(it.image ? drawnImageOn(dev, it.image) : Bitmap()));
    }
}

void drawToolBoxImages(ToolBox& box, int toolBoxResource) {
    if (const gui::ToolBoxDesc* desc = gui::findToolBox(toolBoxResource)) drawToolBoxImages(box, *desc);
    else recolourToolBoxImages(box);
}

}  // namespace bar_images
