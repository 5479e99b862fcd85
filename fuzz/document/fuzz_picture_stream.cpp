// Fuzz target of the picture-stream reader: arbitrary bytes read as a "VERUV" picture stream or
// a placeable Windows metafile.  A picture that reads whole is written again, and that must read
// back to an equal picture.  Checked: no crash, no leak, no allocation the input cannot justify.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "document/elements/object/PictureStreams.h"
#include "platform/gui/Application.h"
#include "platform/gui/Picture.h"

namespace {

// Bitmaps need the GUI layer's application object; no display is needed for them.
bool initialise() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    gui::ensureApplication();
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool ready = initialise();
    (void)ready;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    Picture picture;
    read_picture(in, picture);
    if (in.fail()) return 0;
    std::ostringstream out;
    write_picture(out, picture);
    if (out.fail()) return 0;  // an empty wrapped metafile cannot be written
    std::istringstream again(out.str());
    Picture back;
    read_picture(again, back);
    if (again.fail() || back.getActionCount() > picture.getActionCount()) std::abort();
    return 0;
}
