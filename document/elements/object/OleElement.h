#pragma once
// OleElement (kind 11, record "OLE"): an embedded or linked OLE object inside a paragraph.  The
// object lives in the OLE support library (OleBridge.h); the element holds its handle, lays it
// out at the object's extent, draws it through the library, runs its verbs, saves its bytes and
// exports a picture of it through its picture holder.
//
// Record "OLE", between head and tail:
//
// | field  | form                    | meaning                                               |
// |--------|-------------------------|-------------------------------------------------------|
// | length | integer                 | the object's length (0 <= length <= S)                |
// | S      | integer                 | the stored block's size in bytes                      |
// | bytes  | format 2.0: quoted text | the S bytes (a 2.1 file is read the same way;         |
// |        | else: blob              | carriage returns are kept)                            |
//
// The reader refuses, before allocating anything, a negative length or S, a length above S
// and an S above the bytes the record holds: no element, the record skipped, the read goes
// on.  Otherwise the library gets a block of exactly S bytes.
//
// Invariants:
//  1. An element read from a record keeps its length, S and bytes (`stored`).  Whenever the
//     library cannot give the object's bytes (it is missing, failed to start, or refused
//     them), those are written back unchanged, and the element draws as an empty frame of the
//     library's default extent (5080 x 2540 HIMETRIC).  The save message is shown only when an
//     element has no bytes at all to write.
//  2. `object` is 0 when the bridge was not ready or the library could not make one; every
//     library call then answers nothing (OleBridge.h).
//  3. `valid` is set once the element holds an object or stored bytes (inserted, pasted, read
//     or copied); an element that is not valid draws nothing.
//
// Scales: on a print view (twips) the object's HIMETRIC extent times 1440 / 2540, the
// multiplication first; on any other view its pixel extent on the view's device.
//
// Owns its object (destroyed with it) and its stored bytes.

#include <cstdint>
#include <string>

#include "document/elements/text/InlineElement.h"
#include "document/elements/object/PictureHolder.h"
#include "platform/ole/oleport.h"

class KWorksheetReader;

class OleElement : public InlineElement, public PictureHolder {
public:
    // HIMETRIC extent of an object whose bytes give none (the library's default).
    static constexpr std::int32_t kDefaultWidth = 5080;
    static constexpr std::int32_t kDefaultHeight = 2540;
    static constexpr const char* kHtmlAltText = "[Kelvo OLE 2.0 Object]";
    // What the user is told when the library could not insert an object or run a verb.
    static constexpr const char* kActionFailedMessage = "Could not perform this action";

    // A new object of the library (none when the bridge is not ready).
    OleElement();
    // A new object holding a copy of the other's.
    OleElement(const OleElement& other);
    ~OleElement() override;

    // ---- Element ---------------------------------------------------------------------------
    Element* cloneElement() const override { return new OleElement(*this); }
    int elementKind() const override { return KIND_OLE; }
    void writeElement(WalkControl& control);
    void exportHtmlElement(WalkControl& control);
    // The worksheet was renamed: the object is told its new file name and title.
    void handleNotice(ElementNotice notice, WalkControl& control) override;
    // An embedded (not linked) object adds this element to the walk's list
    // (WalkTask::CollectOleObjects).
    void handleTask(WalkTask task, WalkControl& control) override;
    // The worksheet window applies its own menu bar again.
    void caretArrived() override;
    bool mouseEvent(ElementMouseAction action, const ElementMouseEvent& event) override;
    // A double click runs the object's primary verb; a triple click is taken and does nothing.
    bool mouseDown(const ElementMouseEvent& event);
    void draw(int x, int y, const ElementRect& clip, ExtentRecord& piece, int part) override;
    void measure(ExtentRecord& out, bool& flows, bool& hasLineBreak) override;

    // ---- picture holder ------------------------------------------------------------------------
    void getSize(PictureSize& out) const override;
    void pixelColor(PictureColor& out, std::int32_t x, std::int32_t y) override;
    bool hasOwnBitmap() const override { return true; }

    // ---- what the worksheet window asks ------------------------------------------------------
    // The insert-object dialog of the library; true when it made an object.
    bool createFromInsertDialog();
    // The object on the clipboard; true when the library took it.
    bool createFromPaste();
    // Puts the object on the clipboard.
    bool copyToClipboard();
    // Runs verb id - 1451 (of the id's low 16 bits) of the object.
    void runVerb(int commandId);

    // Takes stored bytes (the record's): kept, and handed to the library in a block of exactly
    // bytes.size() bytes.  False (nothing kept) for a length outside 0..bytes.size() or a block
    // that cannot be had.
    bool adoptStored(std::string bytes, std::int32_t length);

    OleHandle object() const { return object_; }
    bool valid() const { return valid_; }
    bool hasStored() const { return hasStored_; }
    const std::string& storedBytes() const { return stored_; }
    std::int32_t storedLength() const { return storedLength_; }

private:
    // The library's callbacks.
    static void objectChanged(void* element);
    static void* objectWindow(void* element);
    // The native handle of the window that shows this element's document (the current
    // worksheet window's for an element without one).
    void* nativeWindow();
    // The container's file name and title (each at most 255 bytes).
    void containerNames(std::string& fileName, std::string& title);
    void markModified();
    // Fills the holder's device with the object at the holder's size.
    void render();
    // The extent in view units when only stored bytes are there.
    void defaultExtent(DocumentView* view, ExtentRecord& out) const;
    // Writes the record with the bytes given.
    static void writeRecord(WalkControl& control, OleElement& element, std::int32_t length, const char* bytes,
                            std::size_t size);

    OleHandle object_ = 0;
    bool valid_ = false;
    bool inChange_ = false;
    bool rendered_ = false;
    bool hasStored_ = false;
    std::string stored_;
    std::int32_t storedLength_ = 0;
};

// The "OLE" record's reader.
bool readOleRecord(KWorksheetReader& reader, Element*& out, Element* parent);
void registerOleReaders();

// Adds the verbs of the window's current element (when it is an OLE object) to the menu;
// false when the bridge is not ready or there is no window.
bool addOleVerbMenu(ElementWindow* current, void* nativeMenu);
// Whether the clipboard holds an OLE object ("Embedded Object" or "Object Descriptor").
bool clipboardHasOleObject();
// Runs the verb of a menu command on the element (an OLE element; anything else is left alone).
void runOleVerb(Element* element, int commandId);
