// LinkTarget: the record fields, the platform conversion of stored worksheet paths, the target
// path, the description and following.
#include "document/elements/text/LinkTarget.h"

#include <algorithm>

#include "document/edit/Document.h"
#include "document/tree/DocumentHost.h"
#include "document/records/KWorksheetReader.h"
#include "document/records/KWorksheetWriter.h"
#include "platform/gui/base/FilePath.h"
#include "document/edit/DocumentKind.h"

namespace {

// The longest path text a link keeps (getFull fails rather than cut a longer one).
constexpr std::size_t PATH_LIMIT = 0xfff9;

// The title of the help page that lists the choices of an ambiguous topic: it is never worth
// going back to, so following a topic from it leaves the history alone.
constexpr const char* HELP_CHOICE_TITLE = "Help Choice";

const char* kindName(int kind) {
    switch (kind) {
    case LinkTarget::KIND_WORKSHEET: return "Worksheet";
    case LinkTarget::KIND_HELP_TOPIC: return "Help Topic";
    case LinkTarget::KIND_POPUP: return "Help Popup";
    default: return "";
    }
}

// The path style of the platform named by a "{VERSION" record.
int pathStyleOfPlatform(const std::string& platform) {
    if (platform == "IBM INTEL DOS" || platform == "IBM INTEL NT" || platform == "IBM INTEL WIN")
        return FilePath::STYLE_DOS;
    if (platform.rfind("APPLE", 0) == 0) return FilePath::STYLE_MAC;
    return FilePath::STYLE_UNIX;
}

}  // namespace

void LinkTarget::set(int kind, const char* target, const char* bookmark) {
    kind_ = kind;
    target_.assign(target ? target : "");
    bookmark_.assign(bookmark ? bookmark : "");
}

void LinkTarget::write(KWorksheetWriter& writer) const {
    writer.writeInt(kind_);
    writer.writeQuotedString(target_);
    writer.writeQuotedString(bookmark_);
}

void LinkTarget::read(KWorksheetReader& reader) {
    int kind = 0;
    std::string target, bookmark;
    reader.readInt(kind);
    reader.readStringDefault(target);
    if (kind == KIND_WORKSHEET && !target.empty()) {
        // Files written under Windows carry this program's own platform string (or the older
        // "MS-Windows"), so a "\" is what tells their paths apart; this program's paths hold
        // none and stay as they are.  Macintosh paths keep their own syntax.
        int style = reader.platformIsNt ? -1 : pathStyleOfPlatform(reader.platformName);
        if (style != FilePath::STYLE_MAC && target.find('\\') != std::string::npos) style = FilePath::STYLE_DOS;
        if (style >= 0) {
            FilePath path{String(target), style};
            String full = path.getFull(FilePath::FORM_HOST, PATH_LIMIT);
            if (!path.hasError() && !full.isEmpty()) target = full.str();
        }
    }
    reader.readStringDefault(bookmark);
    set(kind, target.c_str(), bookmark.c_str());
}

std::optional<std::string> LinkTarget::targetPath(const ElementDocument* document) const {
    const std::string own = document ? document->filePath() : std::string();
    if (target_.empty()) {
        if (own.empty()) return std::nullopt;
        return own;
    }
    FilePath path{String(target_), FilePath::STYLE_HOST};
    if (!path.isAbsolute() && !own.empty()) {
        FilePath base{String(own), FilePath::STYLE_HOST};
        base.cutName();
        base += path;
        base.makeAbsolute();
        path = base;
    }
    String full = path.getFull(FilePath::FORM_HOST, PATH_LIMIT);
    if (path.hasError()) return std::nullopt;
    return full.str();
}

std::string LinkTarget::describe() const {
    std::string out = "LINK: ";
    if (kind_ == KIND_NONE) return out + "no target defined";
    out += "[";
    out += kindName(kind_);
    out += "] ";
    out += target_;
    if (!bookmark_.empty()) out += " :: " + bookmark_;
    return out;
}

void LinkTarget::showDescription(DocumentHost* host) const {
    if (host) host->setStatusMessage(describe().c_str());
}

void LinkTarget::clearDescription(DocumentHost* host) const {
    if (host) host->setStatusMessage(nullptr);
}

void LinkTarget::follow(bool newWindow, ElementDocument* document, ElementWindow* window, ElementPoint anchor) const {
    if (!window) return;
    DocumentHost* host = document ? document->host() : nullptr;
    clearDescription(host);
    WindowLinks* links = window->links();
    if (!links) return;
    if (kind_ == KIND_POPUP) {
        links->showLinkPopup(anchor, target_.c_str());
        return;
    }
    if (kind_ != KIND_WORKSHEET && kind_ != KIND_HELP_TOPIC) return;
    // Opening in place destroys the document that holds this link: keep copies.
    const int kind = kind_;
    const std::string bookmark = bookmark_;
    const std::string topic = target_;
    bool success = true;
    ElementWindow* found = nullptr;
    if (!topic.empty()) {
        if (kind == KIND_HELP_TOPIC && document && document->documentKind() == kHelpDocumentKind) {
            const std::string title = document->title();
            if (title != HELP_CHOICE_TITLE) links->addToHelpHistory(title.c_str());
        }
        std::string name = topic;
        if (kind == KIND_WORKSHEET) {
            std::optional<std::string> path = targetPath(document);
            if (!path) return;   // a path too long to name any file
            name = *path;
        }
        found = links->bringOpenWindowForward(kind == KIND_WORKSHEET ? 1 : 2, name.c_str());
        if (!found) {
            if (kind == KIND_HELP_TOPIC) success = host && host->showHelpTopic(name.c_str(), nullptr, newWindow ? nullptr : window);
            else success = links->openWorksheet(name.c_str(), newWindow);
        }
    }
    if (!success || bookmark.empty()) return;
    ElementWindow* shown = found ? found : activeWorksheetWindowOf(window);
    if (WindowLinks* shownLinks = linksOf(shown)) shownLinks->gotoBookmark(bookmark.c_str());
}

int linkPopupLayoutWidth(int windowWidth, int screenWidth) {
    int width = windowWidth;
    if (width < screenWidth / 25) width = screenWidth / 25;
    else if (width > screenWidth * 3 / 4) width = screenWidth * 3 / 4;
    return width;
}

ElementRect linkPopupRect(ElementPoint anchor, int layoutWidth, int textWidth, int textHeight, int screenWidth,
                          int screenHeight) {
    ElementRect r;
    r.width = std::min(layoutWidth, textWidth + 25);
    r.height = textHeight + 5;
    r.x = anchor.x - r.width / 2;
    if (r.x + r.width > screenWidth) r.x = screenWidth - r.width - 5;
    else if (r.x < 0) r.x = 5;
    r.y = anchor.y;
    if (r.y + r.height > screenHeight) r.y = screenHeight - r.height - 5;
    if (r.y < 0) r.y = 5;
    return r;
}
