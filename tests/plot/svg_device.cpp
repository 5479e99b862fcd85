// The SVG plot device of the engine's tests.

#include "svg_device.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "plot/render/pipeline.h"

namespace {

// ---- SVG output side --------------------------------------------------------------------------
// View units are mapped to a 400 x 400 picture: x' = 200 + 180 x, y' = 200 - 180 y.
struct Svg {
    // Stays the first member: of() casts the callbacks pointer straight back to the Svg, so a
    // member placed before it would shift the address.
    PlotOutputCallbacks cb;
    std::ostringstream body;
};
double px(double x) { return 200 + 180 * x; }
// The sign flips because SVG's y grows downwards: view y = 1 lands at 20 and y = -1 at 380.
double py(double y) { return 200 - 180 * y; }
std::string rgb(ColourWord w) {
    char b[16];
    // The mask drops the top byte, whose upper four bits svgLine reads as a width: 0x2000FF00
    // gives #00ff00 and width 2.
    std::snprintf(b, sizeof b, "#%06x", w & 0xFFFFFF);
    return b;
}
Svg* of(PlotOutputCallbacks* cb) { return reinterpret_cast<Svg*>(cb); }
std::string esc(const char* t) {
    std::string s;
    for (; *t; ++t) {
        // Quotes pass unchanged, so the result suits element content, as in svgText, but not a
        // quoted attribute.
        if (*t == '<') s += "&lt;"; else if (*t == '&') s += "&amp;"; else if (*t == '>') s += "&gt;"; else s += *t;
    }
    return s;
}
void svgLine(PlotOutputCallbacks* cb, double x1, double y1, double x2, double y2, ColourWord w) {
    int width = static_cast<int>((w >> 28) & 0xF);
    of(cb)->body << "<line x1='" << px(x1) << "' y1='" << py(y1) << "' x2='" << px(x2) << "' y2='" << py(y2)
                 << "' stroke='" << rgb(w) << "' stroke-width='" << (width ? width : 1) << "'/>\n";
}
void svgPoint(PlotOutputCallbacks* cb, double x, double y, ColourWord w) {
    of(cb)->body << "<rect x='" << px(x) - 2 << "' y='" << py(y) - 2 << "' width='4' height='4' fill='" << rgb(w) << "'/>\n";
}
void svgPolygon(PlotOutputCallbacks* cb, int n, const double* xs, const double* ys, ColourWord w) {
    of(cb)->body << "<polygon points='";
    for (int i = 0; i < n; ++i) of(cb)->body << px(xs[i]) << "," << py(ys[i]) << " ";
    of(cb)->body << "' fill='" << rgb(w) << "'/>\n";
}
void svgText(PlotOutputCallbacks* cb, double x, double y, const char* t, int align, ColourWord w, int) {
    if (!*t) return;
    // The flag tells on which side of the point the text lies, so ALIGN_LEFT makes the text end at
    // x; it wins if both bits are set.
    const char* anchor = (align & ALIGN_LEFT) ? "end" : (align & ALIGN_RIGHT) ? "start" : "middle";
    of(cb)->body << "<text x='" << px(x) << "' y='" << py(y) << "' font-size='10' text-anchor='" << anchor
                 << "' fill='" << rgb(w) << "'>" << esc(t) << "</text>\n";
}
void svgExtent(PlotOutputCallbacks*, double x, double y, const char* t, int align, int, int, double* x0, double* y0,
               double* x1, double* y1) {
    // An estimate of 6 pixels a byte and 10 in height, divided by 180 for view units: "peak" is 24
    // / 180, about 0.13 wide.
    double w = 6.0 * std::char_traits<char>::length(t) / 180, h = 10.0 / 180;
    double left = (align & ALIGN_LEFT) ? x - w : (align & ALIGN_RIGHT) ? x : x - w / 2;
    double bottom = (align & ALIGN_BELOW) ? y - h : (align & ALIGN_ABOVE) ? y : y - h / 2;
    *x0 = left; *x1 = left + w; *y0 = bottom; *y1 = bottom + h;
}

void initSvg(Svg* s) {
    // Value-initialised so that members not set below, such as interruptTest, hold no garbage.
    s->cb = PlotOutputCallbacks{};
    s->cb.point = svgPoint;
    s->cb.line = svgLine;
    s->cb.polygon = svgPolygon;
    s->cb.text = svgText;
    s->cb.textExtent = svgExtent;
    s->cb.overlayLine = svgLine;
    s->cb.overlayText = svgText;
    s->cb.background = 0xFFFFFF;
}

std::string document(const Svg& s) {
    return "<?xml version='1.0'?>\n<svg xmlns='http://www.w3.org/2000/svg' width='400' height='400'>\n"
           "<rect width='400' height='400' fill='#ffffff'/>\n" + s.body.str() + "</svg>\n";
}

}  // namespace

// The "svg" device: renders the plot and writes the document through the byte writer.
std::int32_t svgDriver(const char*, const char*, const char*, const char*, PlotByteWriter writer, int, PlotRecord* plot,
                       const char*, int, int, PlotSink*) {
    Svg s;
    initSvg(&s);
    StorageArea draw;
    storage_init(&draw, STORAGE_ALIGN8, "draw");
    plot_render(plot, &s.cb, &draw);
    // The area can go before the document is written, since the body holds formatted text and no
    // pointers into it.
    storage_free(&draw);
    // The cast keeps bytes above 127 from reaching the writer as negative values.
    for (char ch : document(s)) writer(nullptr, static_cast<unsigned char>(ch));
    return 0;
}


int run(const std::string& command) { return std::system(command.c_str()); }

bool rasterise(const std::string& svg, Image* img) {
    std::string png = svg + ".png", ppm = svg + ".ppm";
    if (run("rsvg-convert -w 400 -h 400 -o " + png + " " + svg) != 0) return false;
    // Eight bits a channel gives the three bytes per pixel that the size check and Image::at count
    // on.
    if (run("convert " + png + " -alpha remove -depth 8 " + ppm) != 0) return false;
    std::ifstream in(ppm, std::ios::binary);
    std::string magic;
    int maxval;
    in >> magic >> img->w >> img->h >> maxval;
    // Skips the single whitespace byte after maxval; left in, it would shift every channel by one.
    in.get();
    img->data.assign(std::istreambuf_iterator<char>(in), {});
    // A 400 x 400 picture needs 480000 bytes; on false, img may already be changed.
    return magic == "P6" && img->data.size() >= static_cast<std::size_t>(img->w * img->h * 3);
}
