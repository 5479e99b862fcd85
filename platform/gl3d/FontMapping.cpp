// The faces of plot fonts (FontMapping.h).
#include "platform/gl3d/FontMapping.h"

#include <strings.h>

namespace gl3d {

namespace {
// A null name matches nothing, so a null family ends up with no face and a null style with no
// attributes. Only the first argument is tested; the second is a literal in each call.
bool same(const char* a, const char* b) { return a && strcasecmp(a, b) == 0; }
}  // namespace

FontDescription mapPlotFont(const char* family, const char* style, std::int32_t points) {
    FontDescription d;
    d.points = points;
    if (same(family, "times")) {
        if (same(style, "roman")) {
            d.face = "Times New Roman";
        } else {
            // Also taken for an unknown style such as "default", which gives plain Times.
            d.face = "Times";
            d.bold = same(style, "bold") || same(style, "bolditalic");
            d.oblique = same(style, "italic") || same(style, "bolditalic");
        }
    } else if (same(family, "courier") || same(family, "helvetica")) {
        d.face = same(family, "courier") ? "Courier" : "Helvetica";
        d.bold = same(style, "bold") || same(style, "boldoblique");
        d.oblique = same(style, "oblique") || same(style, "boldoblique");
    } else if (same(family, "symbol")) {
        // The style is not looked at, so a symbol font is never bold or oblique.
        d.face = "Symbol";
    }
    return d;
}

}  // namespace gl3d
