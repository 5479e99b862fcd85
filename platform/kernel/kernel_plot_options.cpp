// The plot options of the language and the plot-structure elements they become
// (kernel_plot.h).  Option names and value words are compared ignoring case; every value is
// checked here, so that each element the kernel sends reads without error.
//
// | option                   | values                                  | element               |
// |--------------------------|-----------------------------------------|-----------------------|
// | title                    | a string or name                        | TITLE("text")         |
// | color, colour            | one of the 24 names, or [r, g, b] 0..1  | COLOUR(RGB, r, g, b)  |
// | style                    | line point patch patchnogrid; 3-D also  | STYLE(...);           |
// |                          | patchcontour hidden contour wireframe   | wireframe STYLE(LINE) |
// | symbol                   | cross diamond point circle box          | SYMBOL(...)           |
// | linestyle                | 1 .. 4                                  | LINESTYLE(n)          |
// | thickness                | 0 .. 3                                  | THICKNESS(n), 0: none |
// | axes                     | boxed frame normal none                 | AXESSTYLE(BOX), ...   |
// | scaling                  | constrained unconstrained               | SCALING(...)          |
// | view                     | [a..b or DEFAULT, ...], one per axis    | VIEW(...), float ends |
// | shading (3-D)            | xyz xy z zhue zgreyscale none           | COLOUR(XYZSHADING)... |
// | gridstyle (3-D)          | triangular rectangular                  | GRIDSTYLE(...)        |
// | lightmodel (3-D)         | none light1 .. light4                   | LIGHTMODEL(LIGHT_1)...|
// | projection (3-D)         | r in 0 .. 1                             | PROJECTION(θ, φ, r)   |
// | orientation (3-D)        | [θ, φ]                                  | PROJECTION(θ, φ, r)   |
// | labels                   | [a, b] (3-D [a, b, c]), names or strings| AXESLABELS("a", "b")  |
// | numpoints, grid, frames  | sampling, where the procedure takes it  | -                     |
//
// Without labels the plot procedures label the axes with the names their ranges run over.

#include "kernel_plot.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

using namespace GiNaC;

namespace {

// Takes its argument by value, so the caller's text keeps its case while the copy is changed in
// place.
std::string lower(std::string s) {
    // The cast matters because std::tolower is undefined for negative values other than EOF, which
    // a plain char holding a non-ASCII byte can have.
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The word of a value: a name's or a string's text in lower case, "" for anything else.
std::string word_of(const KValue& v) {
    // Strings and names are treated alike, so style = "Line" and style = line select the same row.
    // The option readers compare against lower-case tables and rely on the folding done here.
    std::string text;
    if (v.kind == KValue::Str) return lower(std::string(v.text()));
    if (v.kind == KValue::Expr && kernel_is_name(v.ex(), &text)) return lower(text);
    return "";
}

// One row of an option's word table. The word must be written in lower case, since pick compares
// it with the folded text of the value.
struct WordCode {
    const char* word;
    const char* element;   // the NAME argument of the element
    bool only3d;
};

// One of `table`'s words, or a KError naming the option and the value.
const WordCode& pick(const std::string& option, const KValue& value, const WordCode* table, std::size_t n,
                     int dimension) {
    // A value that is neither a name nor a string matches no row and falls through to the error at
    // the end, which shows the value as the user wrote it.
    std::string w = word_of(value);
    for (std::size_t i = 0; i < n; ++i) {
        if (w != table[i].word) continue;
        // Tested after the word has matched, so a known word in the wrong dimension gets its own
        // message: style = hidden in a 2-D plot is reported as 3-D only, while style = foo is
        // reported as invalid.
        if (table[i].only3d && dimension != 3)
            throw KError("plot option " + option + " = " + w + " is for 3-D plots only");
        return table[i];
    }
    // The message prints the original value rather than w, which would have lost its case.
    throw KError("invalid value for plot option " + option + ": " + kernel_value_text(value));
}

// Reads a value as a finite double. Returns false for anything that does not evaluate to a real
// number. On false *out may be unset or hold an infinity, so callers must test the result before
// they read it.
bool real_value(const KValue& v, double* out) {
    // A sequence of one element counts as that element, and the recursion unwraps nested ones too.
    // Longer and empty sequences fail the kind test below.
    if (v.kind == KValue::Seq && v.items().size() == 1) return real_value(v.items()[0], out);
    if (v.kind != KValue::Expr) return false;
    // Numeric evaluation lets exact constants through, so 1/2 and Pi are accepted wherever a real
    // number is wanted; an expression with a free name stays symbolic and is refused.
    ex r = v.ex().evalf();
    if (!is_a<numeric>(r) || !ex_to<numeric>(r).is_real()) return false;
    *out = ex_to<numeric>(r).to_double();
    // An exact number too large for a double could come out as infinity, which no plot element can
    // hold.
    return std::isfinite(*out);
}

// Reads an exact integer between lo and hi, both included. Unlike real_value it does not evaluate
// numerically, so the float 2.0 is refused where 2 is accepted.
long integer_in(const std::string& option, const KValue& v, long lo, long hi) {
    if (v.kind == KValue::Expr && is_a<numeric>(v.ex()) && ex_to<numeric>(v.ex()).is_integer()) {
        const numeric& n = ex_to<numeric>(v.ex());
        // The range is tested on the arbitrary-precision number before to_long, so a huge integer
        // cannot overflow the conversion.
        if (n >= lo && n <= hi) return n.to_long();
    }
    throw KError("plot option " + option + " must be an integer from " + std::to_string(lo) + " to " +
                 std::to_string(hi) + ", not " + kernel_value_text(v));
}

// Reads a real number between lo and hi, both included, and raises the option's error otherwise.
double number_in(const std::string& option, const KValue& v, double lo, double hi) {
    double d;
    // The order of the tests is needed: d has no value until real_value returns true, and the
    // short circuit keeps the comparisons from reading it before that.
    if (!real_value(v, &d) || d < lo || d > hi)
        throw KError("invalid value for plot option " + option + ": " + kernel_value_text(v));
    return d;
}

// Channels are stored as bytes from 0 to 255; read_colour scales them to the 0 to 1 range the
// COLOUR element uses.
struct NamedColour {
    const char* name;
    unsigned char r, g, b;
};
// The 24 colour names of the plot menus, with the usual X11 values.
const NamedColour namedColours[] = {
    {"aquamarine", 127, 255, 212}, {"black", 0, 0, 0},         {"blue", 0, 0, 255},
    {"brown", 165, 42, 42},        {"coral", 255, 127, 80},    {"cyan", 0, 255, 255},
    {"gold", 255, 215, 0},         {"grey", 190, 190, 190},    {"green", 0, 255, 0},
    {"khaki", 240, 230, 140},      {"magenta", 255, 0, 255},   {"maroon", 176, 48, 96},
    {"navy", 0, 0, 128},           {"orange", 255, 165, 0},    {"pink", 255, 192, 203},
    {"plum", 221, 160, 221},       {"red", 255, 0, 0},         {"sienna", 160, 82, 45},
    {"tan", 210, 180, 140},        {"turquoise", 64, 224, 208}, {"violet", 238, 130, 238},
    {"wheat", 245, 222, 179},      {"white", 255, 255, 255},   {"yellow", 255, 255, 0},
};

// Fills rgb from a colour name or from a list of three numbers in 0 to 1. The names are tried
// first; a list has no word, so it passes through the loop without a match.
void read_colour(const std::string& option, const KValue& v, double rgb[3]) {
    std::string w = word_of(v);
    for (const NamedColour& c : namedColours) {
        if (w != c.name) continue;
        // Dividing by 255.0 keeps the arithmetic in floating point. Brown, 165 42 42, becomes
        // about 0.647, 0.165, 0.165, where integer division would give 0 for every channel below
        // 255.
        rgb[0] = c.r / 255.0;
        rgb[1] = c.g / 255.0;
        rgb[2] = c.b / 255.0;
        return;
    }
    if (v.kind == KValue::List && v.items().size() == 3) {
        // A component outside 0 to 1 throws from number_in after earlier components may have been
        // written. The caller sets hasColour after this function returns, so a failed read does
        // not mark a colour as given.
        for (int i = 0; i < 3; ++i) rgb[i] = number_in(option, v.items()[std::size_t(i)], 0, 1);
        return;
    }
    throw KError("invalid value for plot option " + option + ": " + kernel_value_text(v));
}

// Reads one entry per axis into viewSet, viewLo and viewHi. The dimension in o must be set before
// any option is read, because it fixes the length the list must have.
void read_view(const KValue& v, KPlotOptions& o) {
    std::size_t d = std::size_t(o.dimension);
    if (v.kind != KValue::List || v.items().size() != d)
        throw KError(std::string("plot option view must be a list of ") + (d == 2 ? "two" : "three") +
                     " ranges or DEFAULT, not " + kernel_value_text(v));
    for (std::size_t i = 0; i < d; ++i) {
        const KValue& e = v.items()[i];
        // Cleared first so that a repeated view option replaces the earlier one completely: an
        // axis given as DEFAULT the second time must not keep its old range.
        o.viewSet[i] = false;
        if (word_of(e) == "default") continue;
        double lo, hi;
        // The kind is tested before the items are touched. Writing !(lo < hi) refuses both
        // reversed ranges and ranges of zero width such as 1..1.
        if (e.kind != KValue::Range || !real_value(e.items()[0], &lo) || !real_value(e.items()[1], &hi) || !(lo < hi))
            throw KError("invalid range in plot option view: " + kernel_value_text(e));
        o.viewSet[i] = true;
        o.viewLo[i] = lo;
        o.viewHi[i] = hi;
    }
    // Set after every axis has been accepted, so an exception above does not switch on a half-read
    // view.
    o.hasView = true;
}

// Guards options that have no 2-D meaning at all. Single words that are 3-D only inside a shared
// option, such as style = contour, are caught by pick instead.
void need3d(const std::string& option, const KPlotOptions& o) {
    if (o.dimension != 3) throw KError("plot option " + option + " is for 3-D plots only");
}

// Both arguments are bit masks: taken holds the KPLOT_ flags of the sampling options the calling
// plot procedure accepts, and which is the flag of the option being read.
void need_sampling(const std::string& option, unsigned taken, unsigned which) {
    if (!(taken & which)) throw KError("plot option " + option + " is not taken by this plot");
}

}  // namespace

// Decides by shape whether an argument is an option: an equation with a plain name on the left.
// The name itself is not looked up here, so foo = 1 passes and is refused later by
// kernel_plot_read_option.
bool kernel_plot_is_option(const KValue& v) {
    if (v.kind != KValue::Rel || v.rel != DAG_EQUATION) return false;
    // A name set equal to a range, as in x = 0..1, is a plotting range and not an option. No
    // option takes a bare range as its value; view takes its ranges inside a list.
    if (v.items()[1].kind == KValue::Range) return false;
    return v.items()[0].kind == KValue::Expr && kernel_is_name(v.items()[0].ex());
}

// Reads one option into o. A later use of the same option overwrites the earlier one, and options
// left out keep what o already holds. Bad values throw KError, so o should be dropped if this
// function does not return.
void kernel_plot_read_option(const KValue& option, unsigned sampling, KPlotOptions& o) {
    std::string name;
    // The shape test comes first because the operands may be read only once the value is known to
    // be an equation; the second test then fetches the name.
    if (!kernel_plot_is_option(option) || !kernel_is_name(option.items()[0].ex(), &name))
        throw KError("invalid plot argument " + kernel_value_text(option));
    // The folded key is used for matching and in most messages, while name keeps the user's
    // spelling for the unknown option error at the end.
    std::string key = lower(name);
    const KValue& v = option.items()[1];
    if (key == "title") {
        std::string text;
        // The text is taken directly and not through word_of, because a title must keep its case.
        if (v.kind == KValue::Str) o.title = v.text();
        else if (v.kind == KValue::Expr && kernel_is_name(v.ex(), &text)) o.title = text;
        else throw KError("invalid value for plot option title: " + kernel_value_text(v));
        // A flag is used instead of testing for empty text, so that a title given as an empty
        // string still produces an element.
        o.hasTitle = true;
    } else if (key == "color" || key == "colour") {
        read_colour(key, v, o.rgb);
        o.hasColour = true;
    } else if (key == "style") {
        // Two words may share an element: line and wireframe both give LINE, but wireframe is
        // accepted in 3-D plots only.
        static const WordCode styles[] = {
            {"line", "LINE", false},           {"point", "POINT", false},    {"patch", "PATCH", false},
            {"patchnogrid", "PATCHNOGRID", false}, {"patchcontour", "PATCHCONTOUR", true},
            {"hidden", "HIDDEN", true},        {"contour", "CONTOUR", true}, {"wireframe", "LINE", true}};
        o.style = pick(key, v, styles, std::size(styles), o.dimension).element;
    } else if (key == "symbol") {
        static const WordCode symbols[] = {{"cross", "CROSS", false}, {"diamond", "DIAMOND", false},
                                           {"point", "POINT", false}, {"circle", "CIRCLE", false},
                                           {"box", "BOX", false}};
        o.symbol = pick(key, v, symbols, std::size(symbols), o.dimension).element;
    } else if (key == "linestyle") {
        o.lineStyle = integer_in(key, v, 1, 4);
    } else if (key == "thickness") {
        // Zero is a legal value but yields no THICKNESS element, because
        // kernel_plot_option_elements writes one for positive values only.
        o.thickness = integer_in(key, v, 0, 3);
    } else if (key == "axes") {
        // The word and the element name can differ, as with boxed and BOX, so the table's element
        // must be stored and not the user's word.
        static const WordCode axes[] = {{"boxed", "BOX", false}, {"frame", "FRAME", false},
                                        {"normal", "NORMAL", false}, {"none", "NONE", false}};
        o.axes = pick(key, v, axes, std::size(axes), o.dimension).element;
    } else if (key == "scaling") {
        static const WordCode scalings[] = {{"constrained", "CONSTRAINED", false},
                                            {"unconstrained", "UNCONSTRAINED", false}};
        o.scaling = pick(key, v, scalings, std::size(scalings), o.dimension).element;
    } else if (key == "view") {
        read_view(v, o);
    } else if (key == "shading") {
        // Called before pick so that the message speaks of the option itself; otherwise a wrong
        // word in a 2-D plot would be reported as an invalid value.
        need3d(key, o);
        static const WordCode shadings[] = {{"xyz", "XYZSHADING", true}, {"xy", "XYSHADING", true},
                                            {"z", "ZSHADING", true},     {"zhue", "ZHUE", true},
                                            {"zgreyscale", "ZGREYSCALE", true}, {"none", "NONE", true}};
        o.shading = pick(key, v, shadings, std::size(shadings), o.dimension).element;
    } else if (key == "gridstyle") {
        need3d(key, o);
        static const WordCode styles[] = {{"triangular", "TRIANGULAR", true}, {"rectangular", "RECTANGULAR", true}};
        o.gridStyle = pick(key, v, styles, std::size(styles), o.dimension).element;
    } else if (key == "lightmodel") {
        need3d(key, o);
        static const WordCode models[] = {{"none", "NONE", true},       {"light1", "LIGHT_1", true},
                                          {"light2", "LIGHT_2", true}, {"light3", "LIGHT_3", true},
                                          {"light4", "LIGHT_4", true}};
        o.lightModel = pick(key, v, models, std::size(models), o.dimension).element;
    } else if (key == "projection") {
        need3d(key, o);
        // Projection and orientation end up in one PROJECTION element. When just one of them is
        // given, the other part is sent with the value o already holds.
        o.projection = number_in(key, v, 0, 1);
        o.hasProjection = true;
    } else if (key == "orientation") {
        need3d(key, o);
        // The length is checked before the two items are indexed. The angles are read as real
        // numbers, so exact forms such as 45/2 are accepted.
        if (v.kind != KValue::List || v.items().size() != 2)
            throw KError("invalid value for plot option orientation: " + kernel_value_text(v));
        o.theta = number_in(key, v.items()[0], -1e6, 1e6);
        o.phi = number_in(key, v.items()[1], -1e6, 1e6);
        o.hasOrientation = true;
    } else if (key == "labels") {
        const std::size_t d = std::size_t(o.dimension);
        if (v.kind != KValue::List || v.items().size() != d)
            throw KError(std::string("plot option labels must be a list of ") + (d == 2 ? "two" : "three") +
                         " names or strings, not " + kernel_value_text(v));
        // Emptied first because labels are appended; without this a repeated option would leave
        // twice as many labels as axes.
        o.labels.clear();
        for (const KValue& label : v.items()) {
            std::string text;
            // Labels keep their case, as titles do, since they are shown to the reader and not
            // matched against a table.
            if (label.kind == KValue::Str) text = label.text();
            else if (!(label.kind == KValue::Expr && kernel_is_name(label.ex(), &text)))
                throw KError("invalid label in plot option labels: " + kernel_value_text(label));
            o.labels.push_back(text);
        }
        o.hasLabels = true;
    } else if (key == "numpoints") {
        // Checked before the value, so a procedure that does not sample by points reports the
        // option as not taken, whatever its value is.
        need_sampling(key, sampling, KPLOT_NUMPOINTS);
        o.numpoints = integer_in(key, v, KPLOT_MIN_POINTS, KPLOT_MAX_POINTS);
    } else if (key == "grid") {
        need_sampling(key, sampling, KPLOT_GRID);
        if (v.kind != KValue::List || v.items().size() != 2)
            throw KError("plot option grid must be a list [m, n], not " + kernel_value_text(v));
        // The two sizes are checked separately against the same limits, so [m, n] need not be
        // square.
        o.gridM = integer_in(key, v.items()[0], KPLOT_MIN_GRID, KPLOT_MAX_GRID);
        o.gridN = integer_in(key, v.items()[1], KPLOT_MIN_GRID, KPLOT_MAX_GRID);
    } else if (key == "frames") {
        need_sampling(key, sampling, KPLOT_FRAMES);
        o.frames = integer_in(key, v, KPLOT_MIN_FRAMES, KPLOT_MAX_FRAMES);
    } else {
        throw KError("unknown plot option " + name);
    }
}

// Gives a colour to the object at position index when it has none of its own choice.
void kernel_plot_default_colour(std::size_t index, double rgb[3]) {
    // Distinct colours in a fixed order, red first.
    static const double order[][3] = {{1, 0, 0},     {0, 0.6, 0},   {0, 0, 1},       {1, 0, 1},
                                      {0, 0.7, 0.7}, {1, 0.55, 0},  {0.5, 0, 0.5},   {0.55, 0.27, 0.07},
                                      {0, 0, 0.5},   {0.5, 0.5, 0}, {0.4, 0.4, 0.4}, {0.69, 0.19, 0.38}};
    // The index wraps round the twelve entries, so any index is valid: 0 and 12 both give red, and
    // 13 gives the same green as 1.
    const double* c = order[index % std::size(order)];
    for (int i = 0; i < 3; ++i) rgb[i] = c[i];
}

// ---- elements -----------------------------------------------------------------------------------

Dag kernel_plot_float(double v) {
    // An infinity or NaN would print without an exponent part, and the search for the letter e
    // below would find nothing, so such values are sent as 0.
    if (!std::isfinite(v)) v = 0;
    // Seventeen significant digits give the double back exactly.
    char text[40];
    // The longest output, a negative number with a three-digit exponent, takes 24 characters and
    // fits the buffer.
    std::snprintf(text, sizeof text, "%.16e", v);
    char* e = std::strchr(text, 'e');
    // The sixteen digits after the point become part of an integer mantissa, so the exponent drops
    // by 16. For 0.25 the text is 2.5000000000000000e-01, which gives the mantissa
    // 25000000000000000 and the exponent -17.
    long exponent = std::strtol(e + 1, nullptr, 10) - 16;
    std::string mantissa;
    // Copying the sign and the digits alone drops the decimal point, whatever character the locale
    // uses for it.
    for (char* p = text; p < e; ++p)
        if (*p == '-' || (*p >= '0' && *p <= '9')) mantissa.push_back(*p);
    // Trailing zeros move into the exponent, which shortens the number without changing it: 0.25
    // loses fifteen zeros and ends as 25 and -2. The last two tests keep at least one digit, also
    // after a minus sign.
    while (mantissa.size() > 1 && mantissa.back() == '0' && mantissa[mantissa.size() - 2] != '-') {
        mantissa.pop_back();
        ++exponent;
    }
    // Both zeros reduce to a single digit here, and they share one form with exponent 0, so 0.0
    // and -0.0 are sent alike.
    if (mantissa == "0" || mantissa == "-0") return dag_new_float(dag_of_int(0), dag_of_int(0));
    return dag_new_float(dag_integer_from_text(mantissa), dag_of_int(exponent));
}

// Builds the unevaluated call name(args...). The arguments go into an expression sequence whose
// operands are numbered from 1, hence the extra word in its size and the i + 1 below.
Dag kernel_plot_element(const char* name, const std::vector<Dag>& args) {
    Dag seq = dag_new(args.size() + 1, DAG_EXPSEQ);
    for (std::size_t i = 0; i < args.size(); ++i) dag_set_op(seq, i + 1, args[i]);
    return dag_new2(DAG_FUNCTION, kernel_name_dag(name), seq);
}

Dag kernel_plot_element(const char* name, std::initializer_list<Dag> args) {
    // The explicit vector selects the other overload; passing the list on unchanged would call
    // this function again.
    return kernel_plot_element(name, std::vector<Dag>(args));
}

// Packs data, in the order given, into a float array with one index per extent. The product of the
// extents must equal data.size(). NaN and infinities are copied as they are, unlike in
// kernel_plot_float, so undefined points stay visible in the array.
Dag kernel_plot_hfarray(const std::vector<double>& data, std::initializer_list<long> extents) {
    Dag d = dag_new(3 + 2 * extents.size(), DAG_HFARRAY);
    hfarray_alloc(d, data.size());
    // The bounds start at word 3, two words per dimension: the low bound 1, then the extent. A
    // curve of 50 points gets 1, 50, 1, 2 in words 3 to 6.
    std::size_t w = 3;
    for (long e : extents) {
        d[w++] = DagWord(1);
        d[w++] = DagWord(e);
    }
    // An empty vector may have a null data pointer, which memcpy must not be given even for a
    // length of zero.
    if (!data.empty()) std::memcpy(hfarray_data(d), data.data(), data.size() * sizeof(double));
    return d;
}

namespace {

Dag rgb_colour(const double rgb[3]) {
    return kernel_plot_element("COLOUR", {kernel_name_dag("RGB"), kernel_plot_float(rgb[0]),
                                          kernel_plot_float(rgb[1]), kernel_plot_float(rgb[2])});
}

// Wraps a stored word as a one-argument element, for example AXESSTYLE(BOX).
Dag named(const char* element, const std::string& word) {
    return kernel_plot_element(element, {kernel_name_dag(word.c_str())});
}

}  // namespace

// Appends to out without clearing it, so elements already there keep their place in front. Options
// that were not given are recognised by their flag, an empty string or a number that is not
// positive, and add nothing.
void kernel_plot_option_elements(const KPlotOptions& o, std::vector<Dag>& out) {
    if (o.hasTitle) out.push_back(kernel_plot_element("TITLE", {kernel_string_dag(o.title.c_str())}));
    if (o.hasLabels) {
        std::vector<Dag> labels;
        for (const std::string& label : o.labels) labels.push_back(kernel_string_dag(label.c_str()));
        out.push_back(kernel_plot_element("AXESLABELS", labels));
    }
    if (!o.axes.empty()) out.push_back(named("AXESSTYLE", o.axes));
    if (!o.scaling.empty()) out.push_back(named("SCALING", o.scaling));
    if (o.hasView) {
        std::vector<Dag> ranges;
        // Every axis must have an entry because they are matched by position. The view [0..1,
        // DEFAULT] becomes VIEW with a float range and then the name DEFAULT.
        for (int i = 0; i < o.dimension; ++i)
            ranges.push_back(o.viewSet[i] ? dag_new2(DAG_RANGE, kernel_plot_float(o.viewLo[i]),
                                                     kernel_plot_float(o.viewHi[i]))
                                          : kernel_name_dag("DEFAULT"));
        out.push_back(kernel_plot_element("VIEW", ranges));
    }
    // Either option is enough to send all three numbers, since the element has no form here that
    // carries the angles or the projection alone.
    if (o.hasProjection || o.hasOrientation)
        out.push_back(kernel_plot_element("PROJECTION", {kernel_plot_float(o.theta), kernel_plot_float(o.phi),
                                                         kernel_plot_float(o.projection)}));
    if (!o.lightModel.empty()) out.push_back(named("LIGHTMODEL", o.lightModel));
    // Object options at the top level apply to every object without its own.
    if (!o.style.empty()) out.push_back(named("STYLE", o.style));
    if (!o.symbol.empty()) out.push_back(named("SYMBOL", o.symbol));
    if (o.lineStyle > 0) out.push_back(kernel_plot_element("LINESTYLE", {dag_of_int(o.lineStyle)}));
    if (o.thickness > 0) out.push_back(kernel_plot_element("THICKNESS", {dag_of_int(o.thickness)}));
    if (!o.gridStyle.empty()) out.push_back(named("GRIDSTYLE", o.gridStyle));
    // A solid colour given for the whole plot wins over a shading scheme: it comes last.
    if (!o.shading.empty()) out.push_back(named("COLOUR", o.shading));
    if (o.hasColour) out.push_back(rgb_colour(o.rgb));
}

// Turns one object into its element: the coordinates first, then the object's own colour if it has
// one.
Dag kernel_plot_object_element(const KPlotObject& object) {
    std::vector<Dag> args;
    switch (object.kind) {
    case KPlotObject::Curve:
        // The data holds x and y alternately, one row per point, so it must have 2 * rows numbers.
        args.push_back(kernel_plot_hfarray(object.data, {object.rows, 2}));
        break;
    case KPlotObject::Grid:
        // A grid stores values only; the two ranges sent ahead of the array give the extent of the
        // rows and columns.
        args.push_back(dag_new2(DAG_RANGE, kernel_plot_float(object.range[0]), kernel_plot_float(object.range[1])));
        args.push_back(dag_new2(DAG_RANGE, kernel_plot_float(object.range[2]), kernel_plot_float(object.range[3])));
        args.push_back(kernel_plot_hfarray(object.data, {object.rows, object.cols}));
        break;
    case KPlotObject::Mesh:
        // A mesh stores all three coordinates of each vertex, so its array has a third index and
        // needs 3 * rows * cols numbers.
        args.push_back(kernel_plot_hfarray(object.data, {object.rows, object.cols, 3}));
        break;
    }
    if (object.coloured) args.push_back(rgb_colour(object.rgb));
    const char* name = object.kind == KPlotObject::Curve ? "CURVES" : object.kind == KPlotObject::Grid ? "GRID" : "MESH";
    return kernel_plot_element(name, args);
}

// Returns the bare sequence of elements, objects first and options after them. It is not wrapped
// in a plot call here, so that is left to the caller.
Dag kernel_plot_structure(const std::vector<std::vector<KPlotObject>>& frames, bool animate, const KPlotOptions& o) {
    std::vector<Dag> elements;
    if (animate) {
        std::vector<Dag> lists;
        for (const auto& frame : frames) {
            // An empty frame still becomes an empty list, which keeps the number and the timing of
            // the frames intact.
            Dag seq = dag_new(frame.size() + 1, DAG_EXPSEQ);
            for (std::size_t i = 0; i < frame.size(); ++i) dag_set_op(seq, i + 1, kernel_plot_object_element(frame[i]));
            lists.push_back(dag_new1(DAG_LIST, seq));
        }
        elements.push_back(kernel_plot_element("ANIMATE", lists));
    } else {
        // Without animation the frames are flattened, and the objects of all of them end up side
        // by side in one picture.
        for (const auto& frame : frames)
            for (const KPlotObject& object : frame) elements.push_back(kernel_plot_object_element(object));
    }
    kernel_plot_option_elements(o, elements);
    Dag seq = dag_new(elements.size() + 1, DAG_EXPSEQ);
    for (std::size_t i = 0; i < elements.size(); ++i) dag_set_op(seq, i + 1, elements[i]);
    return seq;
}

// Tells whether there is anything to draw. For a curve holding NaN, 1, 2, 3 the second point is
// complete and the answer is true; for NaN, 1, 2, infinity neither point is, and it is false.
bool KPlotObject::anyDefined() const {
    // A vertex is defined when all its coordinates are; a grid value on its own.
    std::size_t width = kind == Curve ? 2 : kind == Mesh ? 3 : 1;
    // Steps by whole vertices; the bound leaves out an incomplete one at the end, and empty data
    // gives false.
    for (std::size_t i = 0; i + width <= data.size(); i += width) {
        bool all = true;
        for (std::size_t c = 0; c < width; ++c) all = all && std::isfinite(data[i + c]);
        if (all) return true;
    }
    return false;
}
