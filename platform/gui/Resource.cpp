// The resource text reader and registry (format in Resource.h).
#include "platform/gui/Resource.h"

#include <QImage>

#include <cstdlib>
#include <map>

#include "platform/gui/Bitmap.h"
#include "platform/gui/line_words.h"
#include "platform/gui/ToolBox.h"

namespace gui {

namespace {

// Reads resource text into descriptions and keeps them in one registry per kind, looked up by id.
// loadResources splits the text into lines and words, fills the description of the single open
// block, and files it in a local map at that block's "end". Only when the whole text has parsed
// are the local maps moved into the registries and the images turned into bitmaps and registered.
// The find functions return pointers to entries the registries own; loading the same id again
// overwrites that entry in place, so a held pointer then sees the new contents.
std::map<int, DialogDesc>& dialogs() {
    static std::map<int, DialogDesc> d;
    return d;
}
std::map<int, MenuDesc>& menus() {
    static std::map<int, MenuDesc> d;
    return d;
}
std::map<int, ToolBoxDesc>& toolBoxes() {
    static std::map<int, ToolBoxDesc> d;
    return d;
}
// Same type as the dialogs but a separate map, so a controls block and a dialog may share an id.
std::map<int, DialogDesc>& controlSets() {
    static std::map<int, DialogDesc> d;
    return d;
}
std::map<int, FloatingDesc>& floatings() {
    static std::map<int, FloatingDesc> d;
    return d;
}

// Optional quoted words at the end of a line: all must be quoted.
bool quotedFrom(const std::vector<bool>& q, std::size_t from) {
    // Starting past the last word yields true, which is how a line without its optional help text
    // passes.
    for (std::size_t i = from; i < q.size(); ++i)
        if (!q[i]) return false;
    return true;
}

// The class names a control line may use, matched exactly and with case. A class not listed here
// makes the whole load fail.
const char* const kClasses[] = {"FixedText", "Edit", "PushButton", "OKButton", "CancelButton",
                                "CheckBox", "TriStateBox", "RadioButton", "GroupBox", "ComboBox",
                                "ListBox", "MetricField", "NumericField", "FixedIcon", "FixedBitmap"};

bool toInt(const std::string& s, int& v) {
    // Six characters are enough for "-32768" and keep strtol far from overflow. The value must fit
    // a signed 16-bit number, and v is untouched on failure.
    if (s.empty() || s.size() > 6) return false;
    char* end = nullptr;
    long l = std::strtol(s.c_str(), &end, 10);
    // The end check refuses trailing characters, such as "12x", and words without digits.
    if (*end != '\0' || l < -32768 || l > 32767) return false;
    v = static_cast<int>(l);
    return true;
}

}  // namespace

bool loadResources(std::string_view text, std::string* error) {
    std::map<int, DialogDesc> foundDialogs;
    std::map<int, MenuDesc> foundMenus;
    std::map<int, ToolBoxDesc> foundBoxes;
    std::map<int, ImageDesc> foundImages;
    std::map<int, DialogDesc> foundControls;
    std::map<int, FloatingDesc> foundFloatings;
    // Blocks do not nest: a header is recognised only while this is None, and "end" sets it back.
    enum class Block { None, Dialog, Menu, ToolBox, Image } open = Block::None;
    // Within a Dialog block: a window's controls; within a ToolBox block: a floating window's.
    bool controlsBlock = false;
    FloatingDesc floating;
    bool floatingBlock = false;
    ImageDesc image;
    // Maps a character's byte value to its palette slot, -1 for none. It is filled by each image
    // header and used only inside an image block.
    int colorOf[256];
    DialogDesc current;
    MenuDesc menu;
    ToolBoxDesc box;
    int lineNo = 0;
    // Gives false so that a caller can return it directly. The line number is captured by
    // reference and is therefore the line being read at the time of the call.
    auto fail = [&](const std::string& why) {
        if (error) *error = "line " + std::to_string(lineNo) + ": " + why;
        return false;
    };
    std::size_t pos = 0;
    // One line's words, kept between lines so that their storage is reused.
    std::vector<std::string> w;
    std::vector<bool> q;
    while (pos <= text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNo;
        w.clear();
        q.clear();
        if (!splitLineWords(line, w, q)) return fail("unterminated text");
        // Only an unquoted "#" at the start of the first word makes a comment; elsewhere it is
        // ordinary text. Comments and blank lines are also accepted inside blocks.
        if (w.empty() || (!q[0] && !w[0].empty() && w[0][0] == '#')) {
            if (end == text.size()) break;
            continue;
        }
        // Quoted words never act as keywords, so a quoted "end" cannot close a block.
        if (q[0]) return fail("a line starts with a keyword");
        if (open == Block::None) {
            controlsBlock = floatingBlock = false;
            if (w[0] == "controls") {
                current = DialogDesc();
                if (w.size() != 2 || !toInt(w[1], current.id)) return fail("expected: controls <id>");
                // A controls block is read as a dialog without title or size, so both share the
                // control line parser; this flag picks the map at "end".
                controlsBlock = true;
                open = Block::Dialog;
            } else if (w[0] == "floating") {
                floating = FloatingDesc();
                box = ToolBoxDesc();
                if (w.size() != 3 || !q[2] || !toInt(w[1], floating.id)) return fail("expected: floating <id> \"<title>\"");
                floating.title = String(w[2]);
                box.id = floating.id;
                // The items go into box as for a plain tool box, and the flag makes "end" put that
                // box into the floating window.
                floatingBlock = true;
                open = Block::ToolBox;
            } else if (w[0] == "dialog") {
                if (w.size() != 5 || !q[2]) return fail("expected: dialog <id> \"<title>\" <width> <height>");
                current = DialogDesc();
                if (!toInt(w[1], current.id) || !toInt(w[3], current.width) || !toInt(w[4], current.height))
                    return fail("bad number");
                current.title = String(w[2]);
                open = Block::Dialog;
            } else if (w[0] == "image") {
                image = ImageDesc();
                // The size is checked before any row arrives, which bounds an image to 1024 * 1024
                // pixels.
                if (w.size() != 4 || !toInt(w[1], image.id) || !toInt(w[2], image.width) || !toInt(w[3], image.height) ||
                    image.width < 1 || image.width > 1024 || image.height < 1 || image.height > 1024)
                    return fail("expected: image <id> <width> <height> (1 to 1024 pixels)");
                // Colours belong to one image; without this reset a row could use slots of the
                // previous image's palette.
                for (int& c : colorOf) c = -1;
                open = Block::Image;
            } else if (w[0] == "menu" || w[0] == "toolbox") {
                int id = 0;
                if (w.size() != 2 || !toInt(w[1], id)) return fail("expected: " + w[0] + " <id>");
                if (w[0] == "menu") {
                    menu = MenuDesc();
                    menu.id = id;
                    open = Block::Menu;
                } else {
                    box = ToolBoxDesc();
                    box.id = id;
                    open = Block::ToolBox;
                }
            } else {
                return fail("expected dialog, controls, menu, toolbox, floating or image");
            }
        } else if (w[0] == "end" && w.size() == 1) {
            if (open == Block::Image) {
                // Each accepted row adds exactly width pixels and surplus rows are refused
                // earlier, so a difference here means too few rows: 15 rows of a 16 by 16 image
                // give 240 instead of 256.
                if (image.pixels.size() != static_cast<std::size_t>(image.width) * image.height)
                    return fail("image " + std::to_string(image.id) + " needs " + std::to_string(image.height) + " rows");
                foundImages[image.id] = image;
            } else if (open == Block::Dialog) {
                (controlsBlock ? foundControls : foundDialogs)[current.id] = current;
            } else if (open == Block::Menu) {
                foundMenus[menu.id] = menu;
            } else if (floatingBlock) {
                floating.tools = box;
                foundFloatings[floating.id] = floating;
            } else {
                foundBoxes[box.id] = box;
            }
            open = Block::None;
        } else if (open == Block::Menu) {
            MenuItemDesc it;
            if (w[0] == "separator" && w.size() == 1) {
                it.kind = MenuItemDesc::Separator;
            } else if (w[0] == "item" && (w.size() == 3 || w.size() == 4) && quotedFrom(q, 2)) {
                // Ids must be positive; 0 stays the value of entries without one, such as
                // separators.
                if (!toInt(w[1], it.id) || it.id <= 0) return fail("bad item id");
                it.text = String(w[2]);
                if (w.size() == 4) it.help = String(w[3]);
            } else if (w[0] == "popup" && (w.size() == 4 || w.size() == 5) && q[2] && !q[3] && quotedFrom(q, 4)) {
                it.kind = MenuItemDesc::Popup;
                // The sub-menu's id is only parsed, not looked up, so a popup may name a menu
                // defined further down or in a text loaded later.
                if (!toInt(w[1], it.id) || it.id <= 0 || !toInt(w[3], it.popup)) return fail("bad popup id");
                it.text = String(w[2]);
                if (w.size() == 5) it.help = String(w[4]);
            } else {
                return fail("expected: item <id> \"<text>\" [\"<help>\"], popup <id> \"<text>\" <menu id>, separator or end");
            }
            menu.items.push_back(std::move(it));
        } else if (open == Block::Image) {
            if (w[0] == "color" && w.size() == 5 && q[1] && !q[2] && !q[3] && !q[4]) {
                int r = 0, g = 0, b = 0;
                // The character must be a single byte, since it is used as an index into the 256
                // slots.
                if (w[1].size() != 1 || !toInt(w[2], r) || !toInt(w[3], g) || !toInt(w[4], b) || r < 0 || r > 255 ||
                    g < 0 || g > 255 || b < 0 || b > 255)
                    return fail("expected: color \"<one character>\" <red> <green> <blue> (0 to 255)");
                // The cast matters where char is signed: characters above 127 would otherwise
                // index before the array.
                int& slot = colorOf[static_cast<unsigned char>(w[1][0])];
                if (slot < 0) {
                    // Slots are numbered in order of first use. There is at most one for each byte
                    // value, so every slot fits the 8-bit pixels.
                    slot = static_cast<int>(image.palette.size());
                    image.palette.push_back(0u);
                }
                // Packs 255 128 0 as 0xFF8000. A repeated character keeps its slot and changes its
                // colour, also for rows already read, because pixels store slots and not colours.
                image.palette[slot] = static_cast<uint32_t>(r << 16 | g << 8 | b);
            } else if (w[0] == "row" && w.size() == 2 && q[1]) {
                if (w[1].size() != static_cast<std::size_t>(image.width)) return fail("row of the wrong width");
                if (image.pixels.size() >= static_cast<std::size_t>(image.width) * image.height) return fail("too many rows");
                for (char c : w[1]) {
                    // A colour must be defined above the first row that uses it.
                    int slot = colorOf[static_cast<unsigned char>(c)];
                    if (slot < 0) return fail(std::string("no color for \"") + c + "\"");
                    image.pixels.push_back(static_cast<uint8_t>(slot));
                }
            } else {
                return fail("expected: color \"<c>\" <red> <green> <blue>, row \"<pixels>\" or end");
            }
        } else if (open == Block::ToolBox) {
            ToolItemDesc it;
            if (w[0] == "separator" && w.size() == 1) {
                it.kind = ToolItemDesc::Separator;
            } else if (w[0] == "break" && w.size() == 1) {
                it.kind = ToolItemDesc::Break;
            } else if (w[0] == "item" && w.size() >= 4 && w.size() <= 6 && q[2] && q[3] &&
                       (w.size() < 5 || !q[4]) && (w.size() < 6 || !q[5])) {
                if (!toInt(w[1], it.id) || it.id <= 0) return fail("bad item id");
                it.text = String(w[2]);
                it.help = String(w[3]);
                // Image ids are optional and stay 0 when left out. Whether such an image exists is
                // not checked here.
                if (w.size() >= 5 && !toInt(w[4], it.image)) return fail("bad image id");
                if (w.size() == 6 && !toInt(w[5], it.image2)) return fail("bad image id");
            } else {
                return fail("expected: item <id> \"<text>\" \"<help>\" [<image> [<image>]], separator, break or end");
            }
            box.items.push_back(std::move(it));
        } else {
            bool known = false;
            // This branch serves dialog and controls blocks alike, as both open a Dialog block.
            for (const char* c : kClasses) known |= w[0] == c;
            if (!known) return fail("unknown control class " + w[0]);
            ControlDesc c;
            c.cls = w[0];
            // A list box's style word closes the line.
            if (w.size() > 7 && !q.back() && w.back() == "dropdown" && c.cls == "ListBox") {
                // Removing the style word leaves 7 or 8 words for the check below: a ListBox line
                // with empty text and dropdown goes from 8 to 7. A quoted "dropdown" is taken as
                // help text, and on another class the unquoted word is refused.
                c.dropDown = true;
                w.pop_back();
                q.pop_back();
            }
            // Words from the seventh on are the text and the optional help, and both must be
            // quoted.
            if ((w.size() != 7 && w.size() != 8) || !quotedFrom(q, 6))
                return fail("expected: <Class> <id> <x> <y> <width> <height> \"<text>\" [\"<help>\"] [dropdown]");
            if (!toInt(w[1], c.id) || !toInt(w[2], c.x) || !toInt(w[3], c.y) || !toInt(w[4], c.width) ||
                !toInt(w[5], c.height))
                return fail("bad number");
            // Controls are looked up by class and id together, so only a repeat of both is an
            // error.
            for (const ControlDesc& other : current.controls)
                if (other.cls == c.cls && other.id == c.id) return fail("duplicate " + c.cls + " " + w[1]);
            c.text = String(w[6]);
            if (w.size() == 8) c.help = String(w[7]);
            current.controls.push_back(std::move(c));
        }
        if (end == text.size()) break;
    }
    // The last point at which loading can fail; everything below changes the registries, so a
    // faulty text leaves no partial result.
    if (open != Block::None) return fail("missing end");
    // Replaces entries with the same id and keeps all others, so several texts can be loaded one
    // after another.
    for (auto& [id, d] : foundDialogs) dialogs()[id] = std::move(d);
    for (auto& [id, d] : foundMenus) menus()[id] = std::move(d);
    for (auto& [id, d] : foundBoxes) toolBoxes()[id] = std::move(d);
    for (auto& [id, d] : foundControls) controlSets()[id] = std::move(d);
    for (auto& [id, d] : foundFloatings) floatings()[id] = std::move(d);
    for (auto& [id, d] : foundImages) {
        QImage img(d.width, d.height, QImage::Format_Indexed8);
        QList<QRgb> table;
        for (uint32_t c : d.palette) table.push_back(qRgb(c >> 16 & 0xFF, c >> 8 & 0xFF, c & 0xFF));
        // The table must be set before the pixels, because setPixel on an indexed image refuses
        // indexes beyond its colour table.
        img.setColorTable(table);
        for (int y = 0; y < d.height; ++y)
            for (int x = 0; x < d.width; ++x) img.setPixel(x, y, d.pixels[static_cast<std::size_t>(y) * d.width + x]);
        // Chooses the smallest depth that holds the defined colours, used or not: 2 give 1 bit, 3
        // give 4 bits, 17 give 8 bits.
        const int bits = d.palette.size() <= 2 ? 1 : d.palette.size() <= 16 ? 4 : 8;
        registerImage(id, makeBitmap(img, bits));
    }
    return true;
}

const MenuDesc* findMenu(int id) {
    // Uses find because operator[] would add an empty menu for an unknown id; the other lookups do
    // the same.
    auto it = menus().find(id);
    return it == menus().end() ? nullptr : &it->second;
}

const ToolBoxDesc* findToolBox(int id) {
    auto it = toolBoxes().find(id);
    return it == toolBoxes().end() ? nullptr : &it->second;
}

const DialogDesc* findControls(int id) {
    auto it = controlSets().find(id);
    return it == controlSets().end() ? nullptr : &it->second;
}

const FloatingDesc* findFloating(int id) {
    auto it = floatings().find(id);
    return it == floatings().end() ? nullptr : &it->second;
}

const DialogDesc* findDialog(int id) {
    auto it = dialogs().find(id);
    return it == dialogs().end() ? nullptr : &it->second;
}

}  // namespace gui
