// picture_samples: writes a worksheet holding a bitmap, a recorded picture and an image map
// with two regions (a worksheet link to "target.kws" beside it and a help pop-up), and, with a
// second argument, seed files of the picture readers into that folder (sample.bmp,
// sample.veruv, sample.wmf).  The program's picture tests under a virtual display and the fuzz
// seeds are made with it.
//
//   picture_samples <worksheet.kws> [seed folder]

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "document/elements/object/PictureElements.h"
#include "document/elements/object/PictureStreams.h"
#include "document/records/KWorksheetWriter.h"
#include "platform/gui/Application.h"

namespace {

// A gradient with a border, `hue` choosing the colours.
Bitmap gradient(int width, int height, int hue) {
    DeviceIndependentImage dib;
    dib.width = width;
    dib.height = height;
    dib.bitCount = 24;
    const std::size_t stride = DeviceIndependentImage::rowBytes(width, 24);
    dib.rows.assign(stride * static_cast<std::size_t>(height), 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Rows are stored bottom up, so y = 0 goes into the last one, row 79 of 80. Each pixel
            // is three bytes in the order blue, green, red.
            std::uint8_t* p = &dib.rows[stride * static_cast<std::size_t>(height - 1 - y) + 3 * static_cast<std::size_t>(x)];
            // The border is 2 pixels wide on each side, which leaves a 9 x 5 image only 5 x 1
            // coloured pixels.
            const bool border = x < 2 || y < 2 || x >= width - 2 || y >= height - 2;
            // Integer division keeps the ramp below 255: at width 120, x = 60 gives 127 and x =
            // 119 gives 252.
            p[0] = border ? 0 : static_cast<std::uint8_t>(hue == 0 ? 255 * x / width : 200);
            p[1] = border ? 0 : static_cast<std::uint8_t>(255 * y / height);
            p[2] = border ? 0 : static_cast<std::uint8_t>(hue == 0 ? 80 : 255 * x / width);
        }
    Bitmap b;
    gui::bitmapFromDib(dib, b);
    return b;
}

Picture drawing() {
    PictureRecorder recorder(Size(160, 100));
    recorder.setPen(Pen(Color::fromRGB8(0, 0, 160), 3));
    recorder.setFillInBrush(Brush(Color::fromRGB8(255, 230, 120)));
    recorder.drawRect(Rectangle(5, 5, 154, 94));
    // Only the brush changes here, so the ellipse is still outlined with the blue pen of the
    // rectangle.
    recorder.setFillInBrush(Brush(Color::fromRGB8(60, 180, 60)));
    recorder.drawEllipse(Rectangle(20, 20, 80, 80));
    recorder.setPen(Pen(Color::fromRGB8(200, 0, 0), 2));
    recorder.drawLine(Point(90, 20), Point(150, 80));
    Font font("Arial", Size(0, 16));
    recorder.setFont(font);
    recorder.drawText(Point(90, 75), "Meta");
    return recorder.takePicture();
}

// Each call uses a fresh writer, so the returned text holds this one element and can be spliced
// between the text runs in main.
std::string record(Element& e) {
    KWorksheetWriter writer;
    WalkControl control;
    control.flags = WALK_BEFORE | WALK_AFTER;
    control.writer = &writer;
    walkTask(e, WalkTask::WriteRecord, control);
    return writer.getBuffer();
}

void save(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: picture_samples <worksheet.kws> [seed folder]\n");
        return 2;
    }
    gui::ensureApplication();
    BitmapElement bitmap(gradient(120, 80, 0));
    bitmap.loadPicture();
    MetafileElement metafile(drawing());
    metafile.loadPicture();
    PictureElement map(gradient(160, 100, 1));
    map.loadPicture();
    ImageLink link;
    // Covers x 10 to 70 and y 10 to 50 of the 160 x 100 map. The pop-up region covers 90 to 150
    // and 50 to 90, so both fit inside and do not overlap.
    link.x = 10, link.y = 10, link.width = 60, link.height = 40;
    link.set(LinkTarget::KIND_WORKSHEET, "target.kws", "");
    map.addLink(link);
    ImageLink popup;
    popup.x = 90, popup.y = 50, popup.width = 60, popup.height = 40;
    popup.set(LinkTarget::KIND_POPUP, "A region of the image map", "");
    map.addLink(popup);

    // The number before each quoted text is its length, 10 for "Pictures: ", and has to change
    // with it. SECT and PARA stay open here and are closed by the two braces after the last
    // record.
    std::string sheet = "{VERSION 3 0 \"IBM INTEL NT\" \"3.0\" }\n{USTYLETAB }\n{SECT 0 {PARA 0 \"\" 0 \"\" {TEXT -1 10 \"Pictures: \" }";
    sheet += record(bitmap) + "{TEXT -1 1 \" \" }" + record(metafile) + "{TEXT -1 1 \" \" }" + record(map) + "}}\n";
    save(argv[1], sheet);

    if (argc > 2) {
        // The folder must exist already, as ofstream creates no directories.
        const std::string folder = argv[2];
        std::ostringstream bmp, veruv, wmf;
        write_bitmap_bmp(bmp, gradient(9, 5, 0));
        save(folder + "/sample.bmp", bmp.str());
        write_picture(veruv, drawing());
        save(folder + "/sample.veruv", veruv.str());
        Picture wrapped;
        wrapped.setWindowsMetafile({1, 0, 9, 0, 0, 3, 12, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0});
        wrapped.setPrefMapMode(MapMode(MapUnit::Inch1000th));
        // In thousandths of an inch this is 1 by 0.7 inch; the numbers mean that only together
        // with the map mode set above.
        wrapped.setPrefSize(Size(1000, 700));
        write_picture(wmf, wrapped);
        save(folder + "/sample.wmf", wmf.str());
    }
    return 0;
}
