#pragma once
// The mapping of a plot font (family, style, size in points, as plot structures name them) to a
// font description, shared by the 3-D plot library (Fonts.h) and the worksheet's inline plots,
// so that both draw a plot's texts in the same faces.
//
// Names are compared without regard to case: "times" with style "roman" is "Times New Roman"
// with no attributes; other "times" styles are "Times", italic for "italic", bold for "bold",
// both for "bolditalic"; "courier" is "Courier" and "helvetica" "Helvetica", bold for "bold",
// oblique for "oblique", both for "boldoblique"; "symbol" is "Symbol"; any other family names
// no face (the GUI layer's default).  The size is kept as given.

#include <cstdint>
#include <string>

namespace gl3d {

struct FontDescription {
    std::string face;
    std::int32_t points = 0;
    bool bold = false;
    bool oblique = false;
    bool operator==(const FontDescription&) const = default;
};

FontDescription mapPlotFont(const char* family, const char* style, std::int32_t points);

}  // namespace gl3d
