// The SVG output side of the hidden-surface benchmark (hidden3d_svg.h).

#include "bench/plot/hidden3d_svg.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "plot/plot_hidden_surface.h"
#include "plot/plot_read.h"
#include "plot/render/pipeline.h"
#include "tovu/errors.h"

namespace {

// An SVG output side writing straight to a file.
struct SvgFile {
    PlotOutputCallbacks cb{};
    std::FILE* f = nullptr;
};
SvgFile* of(PlotOutputCallbacks* cb) { return reinterpret_cast<SvgFile*>(cb); }

// Appends v as "%.2f" would write it.  The C library's conversion is exact and slow (it was over
// 40% of a 200 x 200 run); hundredths rounded from v * 100 give the same text except where v * 100
// lies too near a half, a zero or the limits, which are left to snprintf.
void appendFixed2(std::string& out, double v) {
    double scaled = v * 100;
    if (std::isfinite(scaled) && std::fabs(scaled) < 1e15) {
        double whole = std::nearbyint(scaled);
        double off = std::fabs(scaled - whole);
        if (whole != 0 && off < 0.5 - 1e-6) {
            long long hundredths = static_cast<long long>(whole);
            unsigned long long m = hundredths < 0 ? 0ull - static_cast<unsigned long long>(hundredths)
                                                  : static_cast<unsigned long long>(hundredths);
            char digits[24];
            int k = 0;
            while (m > 0 || k < 4) {   // two decimals, the point, one whole digit at least
                digits[k++] = static_cast<char>('0' + m % 10);
                m /= 10;
                if (k == 2) digits[k++] = '.';
            }
            if (hundredths < 0) out.push_back('-');
            while (k > 0) out.push_back(digits[--k]);
            return;
        }
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", v);
    out += text;
}

// Appends w's colour as "%06x" would write it.
void appendColour(std::string& out, ColourWord w) {
    static const char hex[] = "0123456789abcdef";
    for (int shift = 20; shift >= 0; shift -= 4) out.push_back(hex[(w >> shift) & 0xF]);
}

// The element texts are built in one string kept between calls, so that writing an element
// allocates nothing.
std::string element;

void svgPolygon(PlotOutputCallbacks* cb, int n, const double* xs, const double* ys, ColourWord w) {
    std::string& text = element;
    text = "<polygon points='";
    for (int i = 0; i < n; ++i) {
        appendFixed2(text, 300 + 250 * xs[i]);
        text.push_back(',');
        appendFixed2(text, 300 - 250 * ys[i]);
        text.push_back(' ');
    }
    text += "' fill='#";
    appendColour(text, w);
    text += "' stroke='black' stroke-width='0.3'/>\n";
    std::fputs(text.c_str(), of(cb)->f);
}
void svgLine(PlotOutputCallbacks* cb, double x1, double y1, double x2, double y2, ColourWord w) {
    std::string& text = element;
    text = "<line x1='";
    appendFixed2(text, 300 + 250 * x1);
    text += "' y1='";
    appendFixed2(text, 300 - 250 * y1);
    text += "' x2='";
    appendFixed2(text, 300 + 250 * x2);
    text += "' y2='";
    appendFixed2(text, 300 - 250 * y2);
    text += "' stroke='#";
    appendColour(text, w);
    text += "'/>\n";
    std::fputs(text.c_str(), of(cb)->f);
}
void svgText(PlotOutputCallbacks* cb, double x, double y, const char* t, int, ColourWord, int) {
    std::fprintf(of(cb)->f, "<text x='%.2f' y='%.2f' font-size='10'>%s</text>\n", 300 + 250 * x, 300 - 250 * y, t);
}
void svgPoint(PlotOutputCallbacks* cb, double x, double y, ColourWord w) {
    std::fprintf(of(cb)->f, "<circle cx='%.2f' cy='%.2f' r='1' fill='#%06x'/>\n", 300 + 250 * x, 300 - 250 * y, w & 0xFFFFFF);
}

}  // namespace

void hidden3d_setup() {
    static bool done = false;
    if (done) return;
    tovu_start();
    plot_hidden_surface_install();
    done = true;
}

std::string hidden3d_render_svg(Dag structure, const std::string& out) {
    OwnedArea area(STORAGE_ALIGN8, "plot");
    StorageArea draw;
    storage_init(&draw, STORAGE_ALIGN8, "draw");
    SvgFile svg;
    svg.cb.polygon = svgPolygon;
    svg.cb.line = svgLine;
    svg.cb.text = svgText;
    svg.cb.point = svgPoint;
    svg.cb.background = 0xFFFFFF;
    svg.f = std::fopen(out.c_str(), "w");
    if (!svg.f) return "cannot write the SVG file";
    // A few MB of SVG: large writes, from a buffer kept between runs (one the C library
    // allocated would be mapped and unmapped again on every run).  64 KB: a fresh process
    // faults in every page of its buffer, and a larger one saves no more write calls worth it.
    static char buffer[1 << 16];
    std::setvbuf(svg.f, buffer, _IOFBF, sizeof buffer);
    std::fputs("<?xml version='1.0'?>\n<svg xmlns='http://www.w3.org/2000/svg' width='600' height='600'>\n", svg.f);
    std::string failure;
    try {
        TovuHandlerGuard guard;
        PlotRecord* plot = plot_read_structure(structure, 3, area.get());
        plot_render(plot, &svg.cb, &draw);
    } catch (const TovuError& e) {
        failure = e.what();
    }
    std::fputs("</svg>\n", svg.f);
    std::fclose(svg.f);
    storage_free(&draw);
    return failure;
}
