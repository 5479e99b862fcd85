// The EPS picture: recording the renderer's primitives and writing them as PostScript.

#include "platform/psdriver/EpsPicture.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <strings.h>
#include <system_error>
#include <utility>

#include "plot/plot_hidden_surface.h"
#include "typeset/devices/afm.h"
#include "util/build_tree.h"
#include "util/fixed_digits.h"

namespace psdriver {

namespace {

// How far outside the picture a mark is still written before it is cut (its pen stays whole).
constexpr double kMargin = 16;
// Points of one path at most: long curves are stroked in pieces.
constexpr std::size_t kPathMax = 1000;
// The file is handed over in pieces of at least this many bytes (the last one shorter); one
// mark more may follow a piece's last before it goes, for which the buffer keeps kPieceRoom.
constexpr std::size_t kPieceBytes = 64 * 1024;
constexpr std::size_t kPieceRoom = 32 * 1024;
// Polygons and lines go to the writer thread once their recorded points (a polygon's vertices,
// a segment's two ends) reach this many.
constexpr std::size_t kBatchPoints = 4096;

bool same(const char* a, const char* b) { return a && strcasecmp(a, b) == 0; }

const char kProlog[] =
    "%%BeginProlog\n"
    "/KelvoPlotDict 40 dict def\n"
    "KelvoPlotDict begin\n"
    "/M {moveto} bind def\n"
    "/L {lineto} bind def\n"
    "/S {stroke} bind def\n"
    "/F {closepath fill} bind def\n"
    "/C {setrgbcolor} bind def\n"
    "/W {setlinewidth} bind def\n"
    "/D {0 setdash} bind def\n"
    "% (text) x y alignment /Font size T: alignment 1 ends the text at x, 2 starts it there,\n"
    "% 0 centres it; y is the baseline.\n"
    "/T {exch findfont exch scalefont setfont /th exch def moveto\n"
    "  th 1 eq {dup stringwidth pop neg 0 rmoveto} if\n"
    "  th 0 eq {dup stringwidth pop -2 div 0 rmoveto} if\n"
    "  show} bind def\n"
    "% Code page 1252 for the Latin fonts.\n"
    "/Win1252 ISOLatin1Encoding 256 array copy def\n"
    "Win1252 16#27 /quotesingle put Win1252 16#2D /hyphen put Win1252 16#60 /grave put\n"
    "[16#80 /Euro 16#81 /.notdef 16#82 /quotesinglbase 16#83 /florin 16#84 /quotedblbase\n"
    " 16#85 /ellipsis 16#86 /dagger 16#87 /daggerdbl 16#88 /circumflex 16#89 /perthousand\n"
    " 16#8A /Scaron 16#8B /guilsinglleft 16#8C /OE 16#8D /.notdef 16#8E /Zcaron 16#8F /.notdef\n"
    " 16#90 /.notdef 16#91 /quoteleft 16#92 /quoteright 16#93 /quotedblleft 16#94 /quotedblright\n"
    " 16#95 /bullet 16#96 /endash 16#97 /emdash 16#98 /tilde 16#99 /trademark 16#9A /scaron\n"
    " 16#9B /guilsinglright 16#9C /oe 16#9D /.notdef 16#9E /zcaron 16#9F /Ydieresis]\n"
    "aload length 2 idiv {Win1252 3 1 roll put} repeat\n"
    "/RE {findfont dup length dict begin {1 index /FID ne {def} {pop pop} ifelse} forall\n"
    "  /Encoding Win1252 def currentdict end definefont pop} bind def\n"
    "/Times-Roman-1252 /Times-Roman RE /Times-Bold-1252 /Times-Bold RE\n"
    "/Times-Italic-1252 /Times-Italic RE /Times-BoldItalic-1252 /Times-BoldItalic RE\n"
    "/Helvetica-1252 /Helvetica RE /Helvetica-Bold-1252 /Helvetica-Bold RE\n"
    "/Helvetica-Oblique-1252 /Helvetica-Oblique RE /Helvetica-BoldOblique-1252 /Helvetica-BoldOblique RE\n"
    "/Courier-1252 /Courier RE /Courier-Bold-1252 /Courier-Bold RE\n"
    "/Courier-Oblique-1252 /Courier-Oblique RE /Courier-BoldOblique-1252 /Courier-BoldOblique RE\n"
    "end\n"
    "%%EndProlog\n";

// Dash patterns of the LINESTYLE values 2, 3 and 4; others are solid.
const char* dashPattern(int dash) {
    switch (dash) {
    case 2: return "[4 2]";
    case 3: return "[1 2]";
    case 4: return "[4 2 1 2]";
    default: return "[]";
    }
}

int dashOf(ColourWord w) {
    int d = static_cast<int>((w >> 25) & 7);
    return d >= 2 && d <= 4 ? d : 1;
}

double widthOf(ColourWord w) {
    int t = static_cast<int>((w >> 28) & 0xF);
    return 0.5 * std::max(t, 1);
}

}  // namespace

namespace {

// Writes `hundredths` / 100 with two decimals ("-12.34", "0.05") ending at `end`; answers the
// first character.  Digits go two at a time from the back.
char* putHundredths(char* end, long long hundredths) {
    const bool negative = hundredths < 0;
    unsigned long long m = negative ? 0ull - static_cast<unsigned long long>(hundredths)
                                    : static_cast<unsigned long long>(hundredths);
    char* p = end - 2;
    std::memcpy(p, kDigitPairs + 2 * (m % 100), 2);
    *--p = '.';
    m /= 100;
    do {
        if (m >= 10) {
            p -= 2;
            std::memcpy(p, kDigitPairs + 2 * (m % 100), 2);
            m /= 100;
        } else {
            *--p = static_cast<char>('0' + m);
            m = 0;
        }
    } while (m > 0);
    if (negative) *--p = '-';
    return p;
}

// Room putNumber may use: "-1000000000.00" and more than enough besides.
constexpr std::size_t kNumberRoom = 32;

// Writes v as eps_append_number appends it, from `at` on (at most kNumberRoom characters);
// answers the end.
char* putNumber(char* at, double v) {
    if (!std::isfinite(v) || std::fabs(v) > 1e9) v = 0;
    if (std::fabs(v) < 0.005) v = 0;   // no "-0.00"
    // The exact conversion below was over a third of the time of writing a surface's picture.
    // Hundredths rounded from v * 100 give its text wherever the product lies clearly off a
    // half: below 2^31 the product is within 2^-22 of the exact value, so a product more than
    // 1e-6 from a half rounds as the exact value does.  Near a half (exact ties included) the
    // exact conversion decides.  Rounding half away from zero by a cast picks the same whole
    // number as rounding to nearest wherever the product is clearly off a half, and only there
    // is it used.
    const double scaled = v * 100;
    if (std::fabs(scaled) < 2147483648.0) {
        const long long whole = static_cast<long long>(scaled < 0 ? scaled - 0.5 : scaled + 0.5);
        if (std::fabs(scaled - static_cast<double>(whole)) < 0.5 - 1e-6) {
            const bool negative = whole < 0;
            const auto hundredths = static_cast<std::uint32_t>(negative ? -whole : whole);
            if (hundredths < 100000) {
                // Below 1000, as nearly every coordinate on a page: written forwards, one to
                // three digits before the point, by 32-bit arithmetic.
                const std::uint32_t units = hundredths / 100, cents = hundredths % 100;
                char* p = at;
                *p = '-';
                p += negative;
                return put_units_hundredths(p, units, cents);
            }
            // Below 2^31 hundredths the text has at most kShortRoom characters ("-21474836.48"),
            // so a copy of that fixed length, a few moves instead of a call, takes all of it;
            // what it takes past the text's end lands in the caller's room beyond the answered
            // end, which callers write over or leave out.
            constexpr std::size_t kShortRoom = 16;
            static_assert(kShortRoom <= kNumberRoom);
            char digits[2 * kShortRoom] = {};
            char* end = digits + kShortRoom;
            const char* first = putHundredths(end, whole);
            std::memcpy(at, first, kShortRoom);
            return at + (end - first);
        }
    }
    return std::to_chars(at, at + kNumberRoom, v, std::chars_format::fixed, 2).ptr;
}

// Appends "x y M\n" (the first point of a path) or "x y L\n" in one step.
void appendPoint(std::string& out, double x, double y, bool first) {
    char text[2 * kNumberRoom + 4];
    char* p = putNumber(text, x);
    *p++ = ' ';
    p = putNumber(p, y);
    std::memcpy(p, first ? " M\n" : " L\n", 3);
    out.append(text, static_cast<std::size_t>(p + 3 - text));
}

}  // namespace

void eps_append_number(std::string& out, double v) {
    char text[kNumberRoom];
    out.append(text, putNumber(text, v));
}

void eps_append_string(std::string& out, const char* text, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '(' || c == ')' || c == '\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
        } else if (c < 0x20 || c >= 0x7F) {
            char buf[5] = {'\\', static_cast<char>('0' + (c >> 6)), static_cast<char>('0' + ((c >> 3) & 7)),
                           static_cast<char>('0' + (c & 7)), 0};
            out.append(buf, 4);
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
}

namespace {

EpsFont fontOf(const char* family, const char* style, double size) {
    EpsFont f{"Helvetica-1252", std::clamp(size, 1.0, 1000.0), 0.55, "phvr8a.afm"};
    if (same(family, "times")) {
        f.widthFactor = 0.5;
        if (same(style, "bold")) f.name = "Times-Bold-1252", f.afm = "ptmb8a.afm";
        else if (same(style, "italic")) f.name = "Times-Italic-1252", f.afm = "ptmri8a.afm";
        else if (same(style, "bolditalic")) f.name = "Times-BoldItalic-1252", f.afm = "ptmbi8a.afm";
        else f.name = "Times-Roman-1252", f.afm = "ptmr8a.afm";
    } else if (same(family, "helvetica") || same(family, "courier")) {
        const bool courier = same(family, "courier");
        std::string base = courier ? "Courier" : "Helvetica";
        std::string file = courier ? "pcr" : "phv";
        f.widthFactor = courier ? 0.6 : 0.55;
        if (same(style, "bold")) f.name = base + "-Bold-1252", file += "b8a";
        else if (same(style, "oblique")) f.name = base + "-Oblique-1252", file += "ro8a";
        else if (same(style, "boldoblique")) f.name = base + "-BoldOblique-1252", file += "bo8a";
        else f.name = base + "-1252", file += "r8a";
        f.afm = file + ".afm";
    } else if (same(family, "symbol")) {
        f.name = "Symbol";
        f.widthFactor = 0.6;
        f.afm = "psyr.afm";
    }
    return f;
}

// The widths (1/1000 of the size, by character code) of each AFM file read so far; an empty
// table for a file that could not be read.
struct AfmWidths {
    std::mutex lock;
    std::string folder = std::string(util_build_data()) + "/afm";
    std::map<std::string, std::vector<int>> tables;
};

AfmWidths& afmWidths() {
    static AfmWidths widths;
    return widths;
}

const std::vector<int>& widthsOf(AfmWidths& w, const std::string& file) {
    auto it = w.tables.find(file);
    if (it != w.tables.end()) return it->second;
    std::vector<int> table;
    if (std::FILE* in = std::fopen((w.folder + "/" + file).c_str(), "rb")) {
        std::unique_ptr<AfmFontInfo> info;
        if (afm_parse_file(in, &info, AFM_WIDTHS) >= 0 && info && info->widths.size() == 256) table = info->widths;
        std::fclose(in);
    }
    return w.tables.emplace(file, std::move(table)).first->second;
}

const PlotFont* plotFont(const PlotRecord* plot, int index) {
    if (!plot || index < 1 || index > plot->fontCount || !plot->fonts) return nullptr;
    return plot->fonts[index - 1];
}

}  // namespace

void eps_set_afm_folder(const std::string& folder) {
    AfmWidths& w = afmWidths();
    std::lock_guard<std::mutex> hold(w.lock);
    w.folder = folder;
}

double eps_text_width(const EpsFont& font, const char* text, std::size_t length) {
    AfmWidths& w = afmWidths();
    std::lock_guard<std::mutex> hold(w.lock);
    const std::vector<int>& table = widthsOf(w, font.afm);
    double thousandths = 0;
    for (std::size_t i = 0; i < length && text; ++i) {
        const int width = table.empty() ? 0 : table[static_cast<unsigned char>(text[i])];
        thousandths += width > 0 ? width : font.widthFactor * 1000.0;
    }
    return thousandths * font.size / 1000.0;
}

EpsFont eps_font(const PlotRecord* plot, int index) {
    const PlotFont* f = plotFont(plot, index);
    return f ? fontOf(f->family, f->style, f->size) : fontOf("helvetica", "", 8);
}

EpsFont eps_title_font(const PlotRecord* plot, const PlotFrame* frame) {
    int index = frame && frame->options.titleFont ? frame->options.titleFont : plot ? plot->options.titleFont : 0;
    const PlotFont* f = plotFont(plot, index);
    return f ? fontOf(f->family, f->style, f->size) : fontOf("times", "roman", 14);
}

EpsPicture::EpsPicture(const PlotRecord* p, const PlotFrame* f) : FrameRecorder(nullptr), plot(p), frame(f) {
    recordInto(&recorded);
    scaling.width = kEpsWidth;
    scaling.height = kEpsHeight;
}

void EpsPicture::viewSet(double xmin, double xmax, double ymin, double ymax) {
    scaling.compute(xmin, xmax, ymin, ymax, kEpsWidth, kEpsHeight, plot_scaling_constrained(plot, frame));
}

void EpsPicture::measureText(double x, double y, const char* s, int align, int font, double* x0, double* y0,
                             double* x1, double* y1) {
    EpsFont f = eps_font(plot, font);
    double w = eps_text_width(f, s, s ? std::strlen(s) : 0), h = f.size;
    plot_text_box(scaling, scaling.u(x), scaling.v(y), w, h, align, x0, y0, x1, y1);
}

std::vector<RecordedLine> EpsPicture::symbolLines() const {
    // The renderer's symbol shapes, drawn as lines into a list of their own.
    struct Collector : PlotOutputCallbacks {
        std::vector<RecordedLine> lines;
    } collect{};
    collect.line = [](PlotOutputCallbacks* cb, double x1, double y1, double x2, double y2, ColourWord c) {
        static_cast<Collector*>(cb)->lines.push_back(RecordedLine{x1, y1, x2, y2, c});
    };
    for (const RecordedDot& d : recorded.dots) plot_draw_point_symbol(&collect, d.x, d.y, d.style);
    return std::move(collect.lines);
}

void EpsPicture::setColour(std::string& out, std::uint32_t rgb, std::int64_t& state) {
    if (state == static_cast<std::int64_t>(rgb)) return;
    state = rgb;
    // Each part as "%d.%03d " of its thousandths would write it (0.000 to 1.000), written by
    // hand: snprintf was a third of the time of writing a surface's polygons, whose colours
    // differ from one to the next.
    char text[3 * 6 + 2];
    char* p = text;
    for (int shift = 16; shift >= 0; shift -= 8) {
        const int c = static_cast<int>((rgb >> shift) & 0xFF);
        const int milli = (c * 1000 + 127) / 255;
        *p++ = static_cast<char>('0' + milli / 1000);
        *p++ = '.';
        *p++ = static_cast<char>('0' + milli / 100 % 10);
        *p++ = static_cast<char>('0' + milli / 10 % 10);
        *p++ = static_cast<char>('0' + milli % 10);
        *p++ = ' ';
    }
    *p++ = 'C';
    *p++ = '\n';
    out.append(text, static_cast<std::size_t>(p - text));
}

void EpsPicture::setPen(std::string& out, double width, int dash) {
    if (width != width_) {
        width_ = width;
        eps_append_number(out, width);
        out += " W\n";
    }
    if (dash != dash_) {
        dash_ = dash;
        out += dashPattern(dash);
        out += " D\n";
    }
}

void EpsPicture::writePolygon(std::string& out, const RecordedFrame& shapes, const RecordedShape& s) {
    if (s.count < 3 || (s.style & COLOUR_BACKGROUND_FILL)) return;
    PlotRing& ring = ring_;
    ring.clear();
    for (int i = 0; i < s.count; ++i)
        ring.emplace_back(scaling.u(shapes.xs(s)[i]), scaling.v(shapes.ys(s)[i]));
    if (!plot_clip_polygon(ring, -kMargin, kEpsWidth + kMargin, -kMargin, kEpsHeight + kMargin) || ring.size() < 3) return;
    setColour(out, s.style & 0xFFFFFF, shapeColour_);
    for (std::size_t i = 0; i < ring.size(); ++i) appendPoint(out, ring[i].first, ring[i].second, i == 0);
    out += "F\n";
}

bool EpsPicture::writePath(std::string& out, bool axes, JoinedPath& path, std::int64_t& colour) {
    if (path.points.size() < 2) {
        path.points.clear();
        return false;
    }
    std::uint32_t rgb = path.colour & 0xFFFFFF;
    if (axes && rgb == 0xFFFFFF) rgb = 0;   // axes stay visible on the white paper
    setColour(out, rgb, colour);
    setPen(out, axes ? 0.5 : widthOf(path.colour), axes ? 1 : dashOf(path.colour));
    bool first = true;
    for (const auto& p : path.points) {
        appendPoint(out, p.first, p.second, first);
        first = false;
    }
    out += "S\n";
    path.points.clear();
    return true;
}

void EpsPicture::addLines(std::string& out, const std::vector<RecordedLine>& lines, bool axes, JoinedPath& path,
                          std::int64_t& colour, const std::function<void()>& pathWritten) {
    // Segments that meet end to end with the same colour word become one path; the renderer
    // hands a curve's segments over last first, so a path grows at either end.
    auto& points = path.points;
    for (const RecordedLine& l : lines) {
        double u1 = scaling.u(l.x1), v1 = scaling.v(l.y1), u2 = scaling.u(l.x2), v2 = scaling.v(l.y2);
        if (!plot_clip_segment(u1, v1, u2, v2, -kMargin, kEpsWidth + kMargin, -kMargin, kEpsHeight + kMargin)) continue;
        std::pair<double, double> a{u1, v1}, b{u2, v2};
        if (!points.empty() && l.style == path.colour && points.size() < kPathMax) {
            if (a == points.back()) { points.push_back(b); continue; }
            if (b == points.back()) { points.push_back(a); continue; }
            if (b == points.front()) { points.push_front(a); continue; }
            if (a == points.front()) { points.push_front(b); continue; }
        }
        if (writePath(out, axes, path, colour)) pathWritten();
        path.colour = l.style;
        points.push_back(a);
        points.push_back(b);
    }
}

void EpsPicture::writeLines(std::string& out, const std::vector<RecordedLine>& lines, bool axes,
                            const std::function<void()>& pathWritten) {
    JoinedPath path;
    addLines(out, lines, axes, path, colour_, pathWritten);
    if (writePath(out, axes, path, colour_)) pathWritten();
}

void EpsPicture::writeLabel(std::string& out, const RecordedLabel& t, bool axis) {
    double u = scaling.u(t.x), v = scaling.v(t.y);
    if (!std::isfinite(u) || !std::isfinite(v)) return;
    if (u < -kEpsWidth || u > 2 * kEpsWidth || v < -kEpsHeight || v > 2 * kEpsHeight) return;
    EpsFont f = eps_font(plot, t.font);
    double baseline = (t.align & ALIGN_BELOW) ? v - 0.8 * f.size : (t.align & ALIGN_ABOVE) ? v + 0.2 * f.size
                                                                                             : v - 0.35 * f.size;
    int h = (t.align & ALIGN_LEFT) ? 1 : (t.align & ALIGN_RIGHT) ? 2 : 0;
    std::uint32_t rgb = t.style & 0xFFFFFF;
    if (axis && rgb == 0xFFFFFF) rgb = 0;
    setColour(out, rgb, colour_);
    out.push_back('(');
    eps_append_string(out, t.text.data(), t.text.size());
    out += ") ";
    eps_append_number(out, u);
    out.push_back(' ');
    eps_append_number(out, baseline);
    out += ' ' + std::to_string(h) + " /" + f.name + ' ';
    eps_append_number(out, f.size);
    out += " T\n";
}

void EpsPicture::writeTitle(std::string& out) {
    const char* title = frame && frame->options.title && *frame->options.title ? frame->options.title
                        : plot ? plot->options.title
                               : nullptr;
    if (!title || !*title) return;
    EpsFont f = eps_title_font(plot, frame);
    if (f.size > kEpsHeight) return;   // taller than the picture
    std::size_t length = std::strlen(title);
    // A title wider than the picture is cut after its last character that fits.
    double width = 0;
    std::size_t fits = 0;
    for (; fits < length; ++fits) {
        width += eps_text_width(f, title + fits, 1);
        if (width > kEpsWidth) break;
    }
    length = fits;
    if (length < 1) return;
    setColour(out, 0, colour_);
    out.push_back('(');
    eps_append_string(out, title, length);
    out += ") ";
    eps_append_number(out, kEpsWidth / 2.0);
    out.push_back(' ');
    eps_append_number(out, kEpsHeight - 0.8 * f.size);
    out += " 0 /" + f.name + ' ';
    eps_append_number(out, f.size);
    out += " T\n";
}

// The file is handed over in pieces of about kPieceBytes as it is written, through one text
// buffer whose room is reused: a 200 x 200 surface's picture is 5.6 MB, and written whole into
// one string first, every page of that string was fresh memory the system had to fault in and
// clear, only for the text to be copied out again.  For the same reason the polygons and lines
// are written while the renderer hands them over, in batches of kBatchPoints points, instead of
// being kept to the end: the recorded lists stay small and are reused.  (Written one by one as
// they came, on the renderer's thread, the writer's work between the sweep's steps cost more
// than the memory saved at 50 x 50.)
void EpsPicture::begin(std::function<void(const std::string&)> emit) {
    emit_ = std::move(emit);
    out_.clear();
    out_.reserve(kPieceBytes + kPieceRoom);
    char box[160];
    std::snprintf(box, sizeof box,
                  "%%%%BoundingBox: 0 0 %d %d\n%%%%HiResBoundingBox: 0 0 %d %d\n", kEpsWidth, kEpsHeight, kEpsWidth,
                  kEpsHeight);
    out_ += "%!PS-Adobe-3.0 EPSF-3.0\n";
    out_ += box;
    out_ += "%%Creator: Kelvo\n%%LanguageLevel: 2\n%%Pages: 1\n%%EndComments\n";
    out_ += kProlog;
    out_ += "%%Page: 1 1\nKelvoPlotDict begin\ngsave\n";
    out_ += "0 0 " + std::to_string(kEpsWidth) + " " + std::to_string(kEpsHeight) + " rectclip\n";
    out_ += "1 setlinejoin 1 setlinecap\n";
}

void EpsPicture::primitiveRecorded(Kind kind) {
    if ((kind == Kind::Shape || kind == Kind::Line) && emit_ &&
        recorded.shapeXs.size() + 2 * recorded.lines.size() >= kBatchPoints)
        passBatch();
}

void EpsPicture::handOver(std::size_t atLeast) {
    if (out_.size() < atLeast) return;
    emit_(out_);
    out_.clear();
}

// The batches.  The renderer's thread records the primitives into `recorded`; once a batch's
// points are there it hands the polygons and lines to the writer thread (passBatch), which
// turns them into text (writeBatch) while the renderer goes on into the next batch.  A batch is
// handed over only once the writer thread has finished the one before, so that the writer's
// side of the picture (the batch, its text, the lines' text and open path, the colours and the
// pen) is never touched by both threads at once; what the writer thread makes reaches emit_ on
// the renderer's thread.  In the file every polygon comes before every line, so the polygons'
// text is emitted batch by batch and the lines' text is kept to the end; each of the two keeps
// the colour its own text has set, and the lines' text starts with its first colour, which
// endBatches leaves out when the polygons' last colour was the same, as writing them one after
// the other would have.  At 50 x 50 the polygons' and the lines' text were a tenth of the
// instructions of a surface's picture, all on the renderer's thread; the renderer now waits for
// the writer thread only at the end, for the batch before the last, and writes the last itself.
void EpsPicture::writeBatch(RecordedFrame& batch, bool last) {
    for (const RecordedShape& s : batch.shapes) writePolygon(batchText_, batch, s);
    if (!batch.lines.empty() || last) {
        if (lineText_.empty() || lineText_.back().size() >= kPieceBytes) {
            lineText_.emplace_back();
            lineText_.back().reserve(kPieceBytes + kPieceRoom);
        }
        std::string& out = lineText_.back();
        addLines(out, batch.lines, false, linePath_, lineColour_, [] {});
        if (last) writePath(out, false, linePath_, lineColour_);
    }
    batch.shapes.clear();
    batch.shapeXs.clear();
    batch.shapeYs.clear();
    batch.lines.clear();
}

void EpsPicture::waitWriterIdle(std::unique_lock<std::mutex>& hold) {
    writerDone_.wait(hold, [this] { return !busy_; });
    if (writerFailure_) std::rethrow_exception(std::exchange(writerFailure_, nullptr));
}

void EpsPicture::passBatch() {
    if (!writer_.joinable()) {
        try {
            writer_ = std::thread([this] { writerLoop(); });
        } catch (const std::system_error&) {
            // No thread to be had: the batch is written here, as a small picture's only one is.
            handOver(1);
            writeBatch(recorded, false);
            if (!batchText_.empty()) emit_(batchText_);
            batchText_.clear();
            return;
        }
    }
    {
        std::unique_lock<std::mutex> hold(writerLock_);
        waitWriterIdle(hold);
        batch_.shapes.swap(recorded.shapes);
        batch_.shapeXs.swap(recorded.shapeXs);
        batch_.shapeYs.swap(recorded.shapeYs);
        batch_.lines.swap(recorded.lines);
        emitted_.swap(batchText_);   // batchText_ takes the emptied text of the batch before that
        busy_ = true;
    }
    writerWake_.notify_one();
    // What came before the polygons (the header), then the polygons of the batch before, while
    // the writer thread works on this one.
    handOver(1);
    if (!emitted_.empty()) emit_(emitted_);
    emitted_.clear();
}

void EpsPicture::writerLoop() {
    std::unique_lock<std::mutex> hold(writerLock_);
    for (;;) {
        writerWake_.wait(hold, [this] { return busy_ || stop_; });
        if (stop_) return;
        hold.unlock();
        std::exception_ptr failure;
        try {
            writeBatch(batch_, false);
        } catch (...) {
            failure = std::current_exception();
        }
        hold.lock();
        writerFailure_ = failure;
        busy_ = false;
        writerDone_.notify_one();
    }
}

void EpsPicture::endBatches() {
    if (writer_.joinable()) {
        // The last batch is written here rather than handed over: the renderer would only wait
        // for the writer thread to take it, write it and hand the turn back.  Once the writer
        // thread has written the batch before, it is stopped, and its exit overlaps this writing.
        // This step's time, medians of 100 pictures on a loaded machine: 0.61 -> 0.32 ms at
        // 50 x 50, 0.45 -> 0.29 ms at 100 x 100.
        {
            std::unique_lock<std::mutex> hold(writerLock_);
            waitWriterIdle(hold);
            stop_ = true;
        }
        writerWake_.notify_one();
        handOver(1);
        if (!batchText_.empty()) emit_(batchText_);   // the polygons of the batch before
        batchText_.clear();
        writeBatch(recorded, true);
        writer_.join();
    } else {
        writeBatch(recorded, true);   // too few for a batch: written here
    }
    handOver(1);
    if (!batchText_.empty()) emit_(batchText_);
    batchText_.clear();
    // A colour's text is that colour's alone, so the lines' text starts with the polygons' last
    // colour exactly when the two are the same.
    if (shapeColour_ >= 0 && !lineText_.empty()) {
        std::string same;
        std::int64_t unset = -1;
        setColour(same, static_cast<std::uint32_t>(shapeColour_), unset);
        if (lineText_.front().compare(0, same.size(), same) == 0) lineText_.front().erase(0, same.size());
    }
    for (const std::string& piece : lineText_)
        if (!piece.empty()) emit_(piece);
    lineText_.clear();
    colour_ = lineColour_ >= 0 ? lineColour_ : shapeColour_;
}

EpsPicture::~EpsPicture() {
    if (!writer_.joinable()) return;
    {
        std::lock_guard<std::mutex> hold(writerLock_);
        stop_ = true;
    }
    writerWake_.notify_one();
    writer_.join();
}

void EpsPicture::finish() {
    endBatches();
    const auto piece = [this] { handOver(kPieceBytes); };
    writeLines(out_, symbolLines(), false, piece);
    for (const RecordedLabel& t : recorded.labels) {
        writeLabel(out_, t, false);
        piece();
    }
    // The axes newest first.
    std::vector<RecordedLine> axisLines(recorded.axisLines.rbegin(), recorded.axisLines.rend());
    writeLines(out_, axisLines, true, piece);
    for (auto t = recorded.axisLabels.rbegin(); t != recorded.axisLabels.rend(); ++t) {
        writeLabel(out_, *t, true);
        piece();
    }
    writeTitle(out_);

    out_ += "grestore\nend\nshowpage\n%%Trailer\n%%EOF\n";
    handOver(1);
}

}  // namespace psdriver
