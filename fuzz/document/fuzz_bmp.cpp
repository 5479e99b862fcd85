// Fuzz target of the BMP reader: arbitrary bytes read as a BMP file image (both the image form
// and the bitmap the GUI layer builds from it).  An image that reads is written again and must
// read back to the same image.  Checked: no crash, no leak, no allocation the input cannot
// justify (the reader checks every count against the bytes left).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "document/elements/object/PictureStreams.h"
#include "platform/gui/Application.h"
#include "platform/gui/Bitmap.h"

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
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    {
        std::istringstream in(bytes);
        DeviceIndependentImage image;
        if (read_dib_bmp(in, image)) {
            std::ostringstream out;
            write_dib_bmp(out, image);
            std::istringstream again(out.str());
            DeviceIndependentImage back;
            if (!read_dib_bmp(again, back) || back.rows != image.rows || back.palette != image.palette ||
                back.width != image.width || back.height != image.height || back.bitCount != image.bitCount)
                std::abort();
        }
    }
    std::istringstream in(bytes);
    Bitmap bitmap;
    read_bitmap_bmp(in, bitmap);
    if (in.fail() != bitmap.isEmpty()) std::abort();
    return 0;
}
