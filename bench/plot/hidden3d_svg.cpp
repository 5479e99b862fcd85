// The SVG output side of the hidden-surface benchmark (hidden3d_svg.h).

#include "bench/plot/hidden3d_svg.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "plot/plot_hidden_surface.h"
#include "plot/plot_read.h"
#include "plot/render/pipeline.h"
#include "tovu/errors.h"
#include "util/fixed_digits.h"

namespace {

// An SVG output side writing straight to a file.
struct SvgFile {
    PlotOutputCallbacks cb{};
    std::FILE* f = nullptr;
};
SvgFile* of(PlotOutputCallbacks* cb) { return reinterpret_cast<SvgFile*>(cb); }

// Writes v at p as "%.2f" would write it (at most 63 characters, as the fallback below keeps),
// and answers the end.  The C library's conversion is exact and slow (it was over 40% of a
// 200 x 200 run); hundredths rounded from v * 100 give the same text except where v * 100 lies
// too near a half, a zero or the limits, which are left to snprintf.
constexpr int kNumberChars = 63;
char* putFixed2General(char* p, double v) {
    double scaled = v * 100;
    if (std::isfinite(scaled) && std::fabs(scaled) < 1e15) {
        double whole = std::nearbyint(scaled);
        double off = std::fabs(scaled - whole);
        if (whole != 0 && off < 0.5 - 1e-6) {
            long long hundredths = static_cast<long long>(whole);
            unsigned long long m = hundredths < 0 ? 0ull - static_cast<unsigned long long>(hundredths)
                                                  : static_cast<unsigned long long>(hundredths);
            // Two decimals, the point, one whole digit at least; digits two at a time from the
            // back (a pair is only written while more digits follow, so no zero leads).
            char digits[24];
            char* q = digits + sizeof digits;
            const auto pair = [&q](unsigned long long d) {
                q -= 2;
                std::memcpy(q, kDigitPairs + 2 * d, 2);
            };
            pair(m % 100);
            *--q = '.';
            m /= 100;
            do {
                if (m >= 10) {
                    pair(m % 100);
                    m /= 100;
                } else {
                    *--q = static_cast<char>('0' + m);
                    m = 0;
                }
            } while (m > 0);
            if (hundredths < 0) *p++ = '-';
            const auto k = static_cast<std::size_t>(digits + sizeof digits - q);
            std::memcpy(p, q, k);
            return p + k;
        }
    }
    int n = std::snprintf(p, kNumberChars + 1, "%.2f", v);
    return p + (n < 0 ? 0 : n > kNumberChars ? kNumberChars : n);
}

// The numbers of a picture lie between 0.01 and 999.99 (the canvas is 600 units wide), and those
// take a short way: the hundredths rounded by adding and taking away 2^52 (for every
// 0 <= scaled < 2^52 that rounds to an integer as nearbyint does, in the same rounding mode), the
// same test against a near half, and the digits written with fixed-size copies.  The general way
// took about 110 instructions a number, with calls to nearbyint and memcpy; the short way takes
// 47 (callgrind, 50 x 50).  Checked against snprintf's "%.2f" on 161 million values (every
// hundredth from -2000 to 200000 and the halves between, each with its two neighbouring doubles,
// and random values): the same text for all.  Everything else goes the general way above.
char* putFixed2(char* p, double v) {
    constexpr double kRound = 4503599627370496.0;   // 2^52
    constexpr double kShortLimit = 99999.5 - 1e-6;  // hundredths below it round to at most 99999
    const double scaled = v * 100;
    if (!(scaled >= 0 && scaled < kShortLimit)) return putFixed2General(p, v);
    const double whole = (scaled + kRound) - kRound;
    if (whole == 0 || !(std::fabs(scaled - whole) < 0.5 - 1e-6)) return putFixed2General(p, v);
    const auto m = static_cast<unsigned>(whole);   // 1 .. 99999
    return put_units_hundredths(p, m / 100, m % 100);
}

template <std::size_t N>
char* put(char* p, const char (&text)[N]) {
    std::memcpy(p, text, N - 1);
    return p + N - 1;
}

// Writes w's colour as "%06x" would write it.
char* putColour(char* p, ColourWord w) {
    static const char hex[] = "0123456789abcdef";
    for (int shift = 20; shift >= 0; shift -= 4) *p++ = hex[(w >> shift) & 0xF];
    return p;
}

// The element texts are built straight into the output buffer, kept between runs, which goes to
// the file (unbuffered by the C library) when the next element might not fit with every number
// at its longest: writing an element allocates nothing, looks at each character once and copies
// nothing.  A call per element through the C library's buffer was 1 % of the instructions of
// a 100 x 100 run and up to 2 % of its time.
constexpr std::size_t kOutBytes = std::size_t(1) << 16;
std::string out;
std::size_t outUsed = 0;
void flushOut(PlotOutputCallbacks* cb) {
    if (outUsed) std::fwrite(out.data(), 1, outUsed, of(cb)->f);
    outUsed = 0;
}
char* elementRoom(PlotOutputCallbacks* cb, std::size_t numbers) {
    const std::size_t need = 128 + numbers * (kNumberChars + 1);
    if (out.size() - outUsed < need) {
        flushOut(cb);
        if (out.size() < need) out.resize(need < kOutBytes ? kOutBytes : need);
    }
    return out.data() + outUsed;
}
void writeElement(const char* end) { outUsed = static_cast<std::size_t>(end - out.data()); }

void svgPolygon(PlotOutputCallbacks* cb, int n, const double* xs, const double* ys, ColourWord w) {
    char* p = elementRoom(cb, 2 * static_cast<std::size_t>(n < 0 ? 0 : n));
    p = put(p, "<polygon points='");
    for (int i = 0; i < n; ++i) {
        p = putFixed2(p, 300 + 250 * xs[i]);
        *p++ = ',';
        p = putFixed2(p, 300 - 250 * ys[i]);
        *p++ = ' ';
    }
    p = put(p, "' fill='#");
    p = putColour(p, w);
    p = put(p, "' stroke='black' stroke-width='0.3'/>\n");
    writeElement(p);
}
void svgLine(PlotOutputCallbacks* cb, double x1, double y1, double x2, double y2, ColourWord w) {
    char* p = elementRoom(cb, 4);
    p = put(p, "<line x1='");
    p = putFixed2(p, 300 + 250 * x1);
    p = put(p, "' y1='");
    p = putFixed2(p, 300 - 250 * y1);
    p = put(p, "' x2='");
    p = putFixed2(p, 300 + 250 * x2);
    p = put(p, "' y2='");
    p = putFixed2(p, 300 - 250 * y2);
    p = put(p, "' stroke='#");
    p = putColour(p, w);
    p = put(p, "'/>\n");
    writeElement(p);
}
void svgText(PlotOutputCallbacks* cb, double x, double y, const char* t, int, ColourWord, int) {
    flushOut(cb);
    std::fprintf(of(cb)->f, "<text x='%.2f' y='%.2f' font-size='10'>%s</text>\n", 300 + 250 * x, 300 - 250 * y, t);
}
void svgPoint(PlotOutputCallbacks* cb, double x, double y, ColourWord w) {
    flushOut(cb);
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
    // A few MB of SVG: large writes, from the element buffer above (64 KB: a fresh process
    // faults in every page of its buffer, and a larger one saves no more write calls worth it).
    // The rare texts and points are written through the C library after it.
    std::setvbuf(svg.f, nullptr, _IONBF, 0);
    outUsed = 0;
    std::fputs("<?xml version='1.0'?>\n<svg xmlns='http://www.w3.org/2000/svg' width='600' height='600'>\n", svg.f);
    std::string failure;
    try {
        TovuHandlerGuard guard;
        PlotRecord* plot = plot_read_structure(structure, 3, area.get());
        plot_render(plot, &svg.cb, &draw);
    } catch (const TovuError& e) {
        failure = e.what();
    }
    flushOut(&svg.cb);
    std::fputs("</svg>\n", svg.f);
    std::fclose(svg.f);
    storage_free(&draw);
    return failure;
}
