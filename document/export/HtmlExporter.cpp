// HtmlExporter: files, names, escaping, character markup and pictures.

#include "document/export/HtmlExporter.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "document/styles/CharStyle.h"
#include "image/GifWriter.h"

// Writes the pages and pictures of an HTML export to disk. Open files form a stack: opening one
// pushes it, markup and text go to the one on top, and closing it makes the file below current
// again. Page text passes through escaping on its way to that stream, while fixed markup goes
// straight there. A picture is pushed as its own file while its pixels are encoded, then popped,
// so that its image tag lands in the page that was current before. Begin and end calls must be
// paired by the caller, with the same style or frameset flag.
HtmlBmpWriter write_bmp = nullptr;

namespace {

// The size of the font markup: 1 + the index of the first threshold at least the ratio of the
// size to 12 points, 7 past them all.
int htmlFontSize(int points) {
    // Each threshold is an inclusive upper bound: 12 points gives 1.0, first covered by 1.1 at
    // index 2, so size 3; 18 points gives 1.5 and size 5; 25 points passes 2.0 and gives 7.
    static const double thresholds[] = {0.8, 0.9, 1.1, 1.2, 1.5, 2.0};
    double ratio = points / 12.0;
    for (int i = 0; i < 6; ++i)
        if (thresholds[i] >= ratio) return i + 1;
    return 7;
}

int stylePoints(const CharStyle& style) {
    // In size mode 2 the stored size is relative and is resolved against a 12-point base, the same
    // base htmlFontSize divides by.
    return style.sizeMode == 2 ? relativeSize(12, style.size) : style.size;
}

// Lines of this mode keep their breaks and spacing: written preformatted.
bool isFixedLines(const CharStyle* style) { return style && style->lineBreak == 3; }

// Text of a fixed-lines style keeps its blanks and lines in a typewriter face.  A <pre> block
// cannot stand inside the paragraph and the inline faces around it, so the lines are kept by
// an inline span instead.
const char* const kFixedLinesBegin = "<tt><span style=\"white-space:pre\">";
const char* const kFixedLinesEnd = "</span></tt>";

// Adapter for the GIF writer's untyped callback: the source must be the HtmlPictureSource pointer
// that write_picture_gif passes along.
uint32_t pixelOf(void* source, int x, int y) { return static_cast<HtmlPictureSource*>(source)->pixelColor(x, y); }

}  // namespace

bool write_picture_gif(std::ostream& stream, HtmlPictureSource& picture, unsigned flags) {
    // The sink answers false once the stream has failed, which tells the encoder about a failed
    // write.
    GifByteSink sink = [&stream](std::uint8_t byte) { return static_cast<bool>(stream.put(static_cast<char>(byte))); };
    // The height goes before the width in this call.
    return gif_write(sink, &pixelOf, &picture, nullptr, picture.pixelHeight(), picture.pixelWidth(), flags) ==
           GifStatus::ok;
}

HtmlExporter::HtmlExporter(const FilePath& exportPath) : directory_(exportPath) {
    // cutName takes the file name off the path, so directory_ is left as the folder that push puts
    // every name into.
    String name = directory_.cutName();
    std::string file = name.c_str();
    // The last dot splits the name: "a.b.html" gives the stem "a.b" and the extension ".html".
    // Without a dot the whole name is the stem and the extension is empty.
    size_t dot = file.rfind('.');
    stem_.assign(file.substr(0, dot).c_str());
    extension_.assign(dot == std::string::npos ? "" : file.substr(dot).c_str());
    mainNames_.set(stem_.text(), extension_.text(), 0);
    bookmarkNames_.set("KelvoAutoBookmark", "", 0);
    // Pictures go to the "images" folder when it is there, or when nothing of that name is
    // there: then the first picture makes it, so an export without pictures leaves none.
    FilePath images = directory_;
    images += FilePath(String("images"));
    std::string imagesPath = images.toNative();
    struct stat st {};
    const bool there = ::stat(imagesPath.c_str(), &st) == 0;
    // Something that exists must be a folder. When stat finds nothing, lstat must also report
    // ENOENT: a symbolic link with a missing target fails stat but still occupies the name, and
    // mkdir could not use it.
    const bool folder = there ? S_ISDIR(st.st_mode) : ::lstat(imagesPath.c_str(), &st) != 0 && errno == ENOENT;
    // A non-empty imagesFolder_ means the folder is still to be made; openFile does that and
    // clears it.
    if (folder && !there) imagesFolder_ = imagesPath;
    // When "images" cannot be used, the prefix is the stem alone and pictures land beside the
    // pages.
    imagePrefix_.assign(folder ? "images/" : "");
    imagePrefix_.appendString(stem_);
    setImageFormat(IMAGE_GIF);
}

void HtmlExporter::setImageFormat(int format) {
    imageFormat_ = format;
    // Needs imagePrefix_, so the constructor calls this only after building it. Any format other
    // than IMAGE_BMP gets ".gif", matching the choice in writeImage.
    imageNames_.set(imagePrefix_.text(), format == IMAGE_BMP ? ".bmp" : ".gif", 0);
}

HtmlExporter::~HtmlExporter() { closeAll(); }

KString HtmlExporter::exportFileName() const {
    KString name(stem_);
    name.appendString(extension_);
    return name;
}

// ---- files ----------------------------------------------------------------------------------

bool HtmlExporter::push(const KString& name) {
    FilePath path = directory_;
    path += FilePath(String(name.text()));
    if (path.hasError()) return false;
    // Binary mode keeps picture bytes unchanged, and truncation replaces an earlier export's file
    // of the same name.
    auto stream = std::make_unique<std::ofstream>(path.toNative(), std::ios::binary | std::ios::trunc);
    if (!stream->is_open()) return false;
    // Only a stream that opened is pushed, so a failed open leaves the current file as it was.
    files_.push_back(OpenFile{std::move(stream), name});
    return true;
}

bool HtmlExporter::openFile(const char* text, bool image) {
    if (image && !imagesFolder_.empty()) {
        // EEXIST is accepted because the folder may have appeared since the constructor looked.
        // After any other failure imagesFolder_ stays set, so the next picture tries again.
        if (::mkdir(imagesFolder_.c_str(), 0777) != 0 && errno != EEXIST) return false;
        imagesFolder_.clear();
    }
    KString name;
    (image ? imageNames_ : mainNames_).next(name, text);
    return push(name);
}

bool HtmlExporter::openNamedFile(const KString& name) { return push(name); }

void HtmlExporter::closeFile() {
    if (files_.empty()) return;
    // An unfinished animation has its file on top, so closing the top file ends it; a later frame
    // is then refused by writeImage.
    animationOpen_ = false;
    files_.back().stream->close();
    // The stream's fail state is sticky, so one check here catches any earlier failed write as
    // well as a failed close.
    if (files_.back().stream->fail()) failed = true;  // a write or the close failed
    files_.pop_back();
}

void HtmlExporter::closeAll() {
    while (!files_.empty()) closeFile();
}

// The reference points into the top entry and dies when that file is closed; copy the name if it
// is needed afterwards.
const KString& HtmlExporter::currentFileName() const {
    static const KString none;
    return files_.empty() ? none : files_.back().name;
}

std::ostream* HtmlExporter::top() { return files_.empty() ? nullptr : files_.back().stream.get(); }

// ---- text and markup --------------------------------------------------------------------------

void HtmlExporter::writeRaw(const char* text) {
    // With no file open the text is dropped silently. It is written unescaped, so callers pass
    // finished markup.
    if (std::ostream* out = top(); out && text) *out << text;
}

void HtmlExporter::writeText(const char* text) {
    if (text) writeText(text, std::strlen(text));
}

// Escapes for element content, not for attributes: quotes stay as they are and a newline becomes a
// line break tag. Bytes from 0x80 up pass through unchanged.
void HtmlExporter::writeText(const char* text, std::size_t length) {
    std::ostream* out = top();
    if (!out || !text) return;
    std::string escaped;
    for (std::size_t i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '\n': escaped += "<br>\n"; break;
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        default:
            if (c < 0x20 || c == 0x7f) {
                // Other control characters become numeric references: a tab, code 9, is written as
                // "&#9;".
                escaped += "&#" + std::to_string(c) + ";";
            } else {
                escaped += static_cast<char>(c);
            }
        }
    }
    *out << escaped;
}

void HtmlExporter::writeInt(int n) { writeRaw(std::to_string(n).c_str()); }

std::string HtmlExporter::attributeValue(const char* text, bool href) {
    std::string out;
    for (const char* p = text ? text : ""; *p; ++p) {
        char c = *p;
        // A link is expected unencoded: "a b%.html" becomes "a%20b%25.html". The percent sign must
        // be encoded too, or a browser would decode it as the start of an escape.
        if (href && (c == ' ' || c == '"' || c == '%')) {
            // Room for the percent sign, two hex digits and the terminating null.
            char code[4];
            std::snprintf(code, sizeof code, "%%%02X", static_cast<unsigned char>(c));
            out += code;
            continue;
        }
        switch (c) {
        case '"': out += "&quot;"; break;
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

void HtmlExporter::writeAnchor(const char* name) {
    writeRaw("<a name=\"");
    writeRaw(attributeValue(name, false).c_str());
    writeRaw("\">");
}

void HtmlExporter::beginLink(const char* href, const char* target) {
    writeRaw("<a href=\"");
    writeRaw(attributeValue(href, true).c_str());
    writeRaw("\" target=\"");
    // The default target is the name writeFrameset gives its second frame, so links open there.
    writeRaw(attributeValue(target ? target : "Content", false).c_str());
    writeRaw("\">");
}

void HtmlExporter::beginParagraph(const ParaStyle* style) {
    writeRaw("<p");
    if (style) {
        switch (style->justification) {
        case ParaStyle::JUSTIFY_LEFT: writeRaw(" align=left"); break;
        case ParaStyle::JUSTIFY_RIGHT: writeRaw(" align=right"); break;
        case ParaStyle::JUSTIFY_CENTRE: writeRaw(" align=center"); break;
        default: break;
        }
    }
    writeRaw(">");
}

void HtmlExporter::beginCharStyle(const CharStyle* style) {
    // The opening order here is the reverse of the closing order in endCharStyle; change both
    // together or the tags will overlap.
    if (style) {
        if (style->italic == 1) writeRaw("<i>");
        if (style->bold == 1) writeRaw("<b>");
        if (style->underline == 1) writeRaw("<u>");
        if (isFixedLines(style)) writeRaw(kFixedLinesBegin);
    }
    // The font tag is written even without a style, because endCharStyle closes it
    // unconditionally.
    writeRaw("<font");
    if (style && style->colourDefined) {
        char colour[16];
        std::snprintf(colour, sizeof colour, " color=#%02X%02X%02X", style->color.red, style->color.green,
                      style->color.blue);
        writeRaw(colour);
    }
    // No style, or size mode 0, means size 3, which is also what 12 points gives. It is HTML's
    // default, so no size attribute is written for it.
    int size = style && style->sizeMode != 0 ? htmlFontSize(stylePoints(*style)) : 3;
    if (size != 3) {
        writeRaw(" size=");
        writeInt(size);
    }
    writeRaw(">");
}

void HtmlExporter::endCharStyle(const CharStyle* style) {
    writeRaw("</font>");
    if (style) {
        if (isFixedLines(style)) writeRaw(kFixedLinesEnd);
        if (style->underline == 1) writeRaw("</u>");
        if (style->bold == 1) writeRaw("</b>");
        if (style->italic == 1) writeRaw("</i>");
    }
    newLine();
}

// ---- pages ----------------------------------------------------------------------------------

void HtmlExporter::beginDocument(bool frameset) {
    // HTML 4.01: the frame page is a Frameset document, every other page Transitional (it
    // uses font, bgcolor and link targets).
    if (frameset)
        writeRaw("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Frameset//EN\" \"http://www.w3.org/TR/html4/frameset.dtd\">\n");
    else
        writeRaw("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" \"http://www.w3.org/TR/html4/loose.dtd\">\n");
    writeRaw("<html>\n<head>\n<title>");
    KString title;
    mainNames_.make(title, "");
    writeText(title.text());
    writeRaw("</title>\n");
    beginComment();
    writeRaw("Created by Kelvo V Release 5, IBM INTEL NT");
    endComment();
    writeRaw("</head>\n");
    // A frameset takes the place of the body, so endDocument must get the same flag to leave out
    // the closing tag as well.
    if (!frameset) writeRaw("<body bgcolor=\"#FFFFFF\">\n");
}

void HtmlExporter::endDocument(bool frameset) {
    if (!frameset) writeRaw("</body>\n");
    writeRaw("</html>\n");
}

void HtmlExporter::writeFrameset() {
    KString toc;
    mainNames_.make(toc, "TOC");
    writeRaw("<frameset cols=\"25%,*\">\n");
    writeRaw("  <frame src=\"");
    writeRaw(attributeValue(toc.text(), true).c_str());
    writeRaw("\" name=\"TableOfContents\">\n");
    writeRaw("  <frame src=\"");
    // contentFileName must be set before this call; it serves both the frame and the fallback
    // link.
    writeRaw(attributeValue(contentFileName.text(), true).c_str());
    writeRaw("\" name=\"Content\">\n");
    // A frameset's noframes holds a body (the text alone is an error of HTML 4's parser).
    writeRaw("<noframes>\n<body>\n");
    writeRaw("Sorry, this document requires that your browser support frames. \n");
    beginLink(contentFileName.text(), nullptr);
    writeRaw("This link");
    endLink();
    writeRaw("\n");
    writeRaw("will take you to a non-frames presentation of the document.\n");
    writeRaw("</body>\n</noframes>\n");
    writeRaw("</frameset>\n");
}

// ---- pictures --------------------------------------------------------------------------------

bool HtmlExporter::writeImage(HtmlPictureSource& picture, const char* alt, bool alignMiddle, unsigned flags) {
    bool animation = (flags & IMAGE_ANIMATION) != 0;
    // A still picture counts as both first and last frame, so it opens and finishes its file in
    // one call. A three-frame animation carries IMAGE_ANIMATION in each call, with IMAGE_FIRST on
    // the first and IMAGE_LAST on the third.
    bool first = !animation || (flags & IMAGE_FIRST);
    bool last = !animation || (flags & IMAGE_LAST);
    if (first) {
        if (animationOpen_) return false;  // the open animation was never finished
        if (!openFile(nullptr, true)) return false;
    } else if (!animationOpen_) {
        return false;  // a later frame without its open image file
    }
    // Cleared up front so that any failure below ends the animation; only a frame written
    // successfully with more to come sets it again.
    animationOpen_ = false;
    std::ostream* out = top();
    bool written = false;
    if (picture.renderPixels()) {
        if (imageFormat_ == IMAGE_BMP) {
            // BMP output needs write_bmp to be set; while it is null the picture fails.
            written = write_bmp && write_bmp(*out, picture);
        } else {
            written = write_picture_gif(*out, picture, flags & (IMAGE_FIRST | IMAGE_LAST | IMAGE_ANIMATION));
        }
    }
    if (written && !last) {
        out->flush();
        if (out->good()) {
            // Until the last frame the picture file is on top of the stack, so page text written
            // between frames would go into the picture.
            animationOpen_ = true;  // the file stays open for the next frame
            return true;
        }
        written = false;
    }
    // Copied, not referenced, because the entry is popped before the name is used in the tag.
    KString name = currentFileName();
    // Closed here and not through closeFile, so a failed picture is reported by the return value
    // and leaves the failed flag alone.
    files_.back().stream->close();
    written = written && !files_.back().stream->fail();
    files_.pop_back();
    // No tag is written for a failed picture, so the page never refers to it.
    if (!written) return false;
    writeRaw("<img src=\"");
    writeRaw(attributeValue(name.text(), true).c_str());
    writeRaw("\" width=");
    // The dimensions are read after rendering, and for an animation come from the last frame.
    writeInt(picture.pixelWidth());
    writeRaw(" height=");
    writeInt(picture.pixelHeight());
    if (alt) {
        writeRaw(" alt=\"");
        writeRaw(attributeValue(alt, false).c_str());
        writeRaw("\"");
    }
    if (alignMiddle) writeRaw(" align=middle");
    writeRaw(">\n");
    return true;
}

bool HtmlExporter::writePlotImage(HtmlPictureSource& picture, unsigned flags) {
    if (!picture.renderPixels()) return false;
    // A palette pass writes no byte.
    std::ostringstream none;
    // Uses the GIF encoder whatever the image format, and opens no file, so the current page and
    // any open animation are untouched.
    return write_picture_gif(none, picture, flags | IMAGE_PALETTE);
}
