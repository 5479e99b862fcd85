#pragma once
// KProgramServices: the running program as its worksheet windows, their parts and the print
// views see it: the main frame through its interface (and itself, for the program's own parts
// that run frame commands or hand windows to the frame), the Find dialog, the document host, the
// options' view of the program with the printer, the window registry, the folder the program
// started in, the folders the file dialogs start in, the palettes, the interface font, the Find
// dialog's text and the record of the active worksheet window.  The application object
// (KWorksheetApp) is the one implementation; programServices() answers it while its Main runs
// and null otherwise (a test of a window or a frame alone), as worksheetApp() does.
//
// The windows include this header instead of the application object's, so that the program,
// which makes the frame and the frame's windows, stays above them.
//
// Owns nothing: the registry, the frame and the active window are the application object's,
// borrowed for one call.

#include <cstdint>
#include <string>

#include "platform/gui/base/FilePath.h"

class DocumentHost;
class Font;
class KAppOptionsHost;
class KMainFrame;
class KMainFrameInterface;
class KWindowRegistry;
class Printer;
class Window;

// The clipboard format of worksheet contents ("WREZURU5"), registered at start-up or on the
// first transfer.
extern uint32_t worksheetClipboardFormat;

class KProgramServices {
public:
    // ---- records the program keeps for its windows --------------------------------------------
    // The active worksheet window (KWindowFrameCalls::activeWindow).
    Window* activeWindow = nullptr;
    KWindowRegistry* windowRegistry = nullptr;
    // The folder the program started in (the other four directories are the options host's).
    FilePath startDirectory;

    // ---- services -------------------------------------------------------------------------------
    // The main frame as the document windows ask it, or null.
    virtual KMainFrameInterface* frameInterface() const = 0;
    // The main frame itself, or null (before start-up made it, after shut-down deleted it).
    virtual KMainFrame* mainFrame() const = 0;
    // The Find dialog, made on first use over the frame, whose commands it sends, prepared and
    // shown.
    virtual bool showFindDialog() = 0;
    // The host of the documents the program makes (null outside start-up and shut-down).
    virtual DocumentHost* documentHost() = 0;
    // The options' view of the program (owns the printer and the four last-used paths).
    virtual KAppOptionsHost& optionsHost() = 0;
    virtual Printer* printer() const = 0;
    // The folders a file dialog starts in: the last ones the Open, Save As and hyperlink
    // dialogs used, and the folder the program started in.
    enum DirectoryKind : int { kOpenDirectory = 0, kSaveAsDirectory = 1, kHyperlinkDirectory = 2, kStartDirectory = 3 };
    // Makes the folder of the kind the current one (another number changes nothing).
    virtual void enterLastDirectory(int kind) = 0;
    // The palette window by its options' number (PALETTE_GREEK, PALETTE_BASIC, PALETTE_MATRIX
    // of options/KOptionsHost.h, which the menu rules use too), or null (none made, or another
    // number).
    virtual Window* paletteWindow(int palette) const = 0;
    // The Japanese interface font while the program runs in Japanese, else null.
    virtual const Font* interfaceFont() const = 0;
    // The Find dialog's text, empty before its first use.
    virtual std::string findText() const = 0;

    // Whether a SIGTERM or SIGINT came that the event loop has not answered yet (a long layout
    // stops on it).
    static bool terminationRequested();

protected:
    KProgramServices() = default;
    ~KProgramServices() = default;
    KProgramServices(const KProgramServices&) = delete;
    KProgramServices& operator=(const KProgramServices&) = delete;
};

// The running program while its application object's Main runs, else null.
KProgramServices* programServices();
