// SectionElement's part of the HTML export: page and anchor names, the table-of-contents entry
// and the content pass that gives each collapsed nested section a page of its own.

#include "document/elements/text/SectionElement.h"

#include "document/elements/text/TextElement.h"
#include "document/export/HtmlExporter.h"
#include "document/tree/ElementHandlers.h"

namespace {

// Collects the text depth first, with nothing put between runs: "Intro" and " 1" give "Intro 1".
// The traits are tested before the cast, which has no check of its own.
void appendTexts(const Element* element, std::string& out) {
    if (!element) return;
    if (element->traits().text) {
        out += static_cast<const TextElement*>(element)->text();
        return;
    }
    for (Element* child = element->firstChild(); child; child = element->nextChild(child)) appendTexts(child, out);
}

// Looks at direct children only. Both passes of the contents export ask this, so each opened list
// is closed again.
bool holdsNestedSection(const Element* section) {
    for (Element* child = section->firstChild(); child; child = section->nextChild(child))
        if (child->elementKind() == KIND_SECTION) return true;
    return false;
}

}  // namespace

std::string SectionElement::headingText() const {
    std::string text;
    appendTexts(firstChild(), text);
    // The empty test must come first, as back() needs at least one character. "Results \n" becomes
    // "Results"; leading white space stays.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text.empty() ? " " : text;
}

void SectionElement::handleTask(WalkTask task, WalkControl& control) {
    if (takeRecordTask(*this, task, control)) return;
    switch (task) {
    case WalkTask::AssignHtmlNames:
        assignHtmlNames(control);
        return;
    case WalkTask::ExportHtmlContents:
        exportHtmlContents(control);
        return;
    default:
        break;
    }
    ContainerElement::handleTask(task, control);
}

void SectionElement::assignHtmlNames(WalkControl& control) {
    HtmlExporter* exporter = control.htmlExporter;
    if (!exporter || control.pass() != PASS_BEFORE) return;
    // Each section takes an anchor name, with or without a page of its own, because its contents
    // entry links to it.
    exporter->bookmarkNames().next(anchorName, nullptr);
    if (depth() == 0) {
        // The root's content file: the first numbered name with frames, the export file itself
        // without; the number is taken either way, so later pages keep their numbers.
        KString numbered;
        exporter->mainNames().next(numbered, nullptr);
        pageName = exporter->frames ? numbered : exporter->exportFileName();
        exporter->contentFileName = pageName;
    } else if (startsHtmlPage()) {
        exporter->mainNames().next(pageName, nullptr);
    } else {
        // Written in the page of the nearest section that starts one (named before, pre-order).
        pageName = exporter->contentFileName;
        // The nearest such ancestor decides: an expanded section at depth 2 inside a collapsed one
        // at depth 1 takes the page name of the latter.
        for (Element* up = parent(); up; up = up->parent()) {
            if (up->elementKind() != KIND_SECTION) continue;
            auto* section = static_cast<SectionElement*>(up);
            if (section->startsHtmlPage() || section->depth() == 0) {
                pageName = section->pageName;
                break;
            }
        }
    }
}

// Needs the page and anchor names, so the naming walk has to run first. The entry is written
// before the children and the list around their entries is closed after them.
void SectionElement::exportHtmlContents(WalkControl& control) {
    HtmlExporter* exporter = control.htmlExporter;
    if (!exporter) return;
    bool nested = depth() > 0;
    if (control.pass() == PASS_AFTER) {
        if (holdsNestedSection(this)) {
            exporter->writeRaw("</ul>");
            exporter->newLine();
        }
        return;
    }
    if (control.pass() != PASS_BEFORE) return;
    if (nested) {
        exporter->writeRaw("<li><font size=");
        // Depth 1 gives a size of -1 and depth 2 a size of -2, so deeper entries are shown
        // smaller.
        exporter->writeInt(-depth());
        exporter->writeRaw(">");
    }
    // The link is put together in a separate string, because pageName is needed unchanged as a
    // file name later.
    KString href(pageName);
    href.append("#");
    href.appendString(anchorName);
    exporter->beginLink(href.text(), nullptr);
    if (nested) {
        exporter->writeText(headingText().c_str());
    } else {
        exporter->writeText(exporter->documentTitle.length() ? exporter->documentTitle.text() : " ");
    }
    exporter->endLink();
    if (nested) exporter->writeRaw("</font>");
    exporter->newLine();
    if (holdsNestedSection(this)) {
        exporter->writeRaw("<ul>");
        exporter->newLine();
    }
}

void SectionElement::exportHtmlElement(WalkControl& control) {
    HtmlExporter* exporter = control.htmlExporter;
    if (!exporter) return;
    if (control.pass() == PASS_AFTER) {
        if (startsHtmlPage()) {
            exporter->endDocument(false);
            exporter->closeFile();
        }
        return;
    }
    if (control.pass() != PASS_BEFORE) return;
    if (startsHtmlPage()) {
        // The link has to be written before the new file is opened, so that it lands in the
        // enclosing page and leads to this one.
        exporter->beginLink(pageName.text(), nullptr);
        exporter->writeText(headingText().c_str());
        exporter->endLink();
        exporter->newLine();
        if (!exporter->openNamedFile(pageName)) {
            // The failure is recorded on the exporter and the whole walk stops; otherwise the
            // section's content would follow without its page.
            exporter->failed = true;
            control.requestStop(STOP_WALK);
            return;
        }
        exporter->beginDocument(false);
    }
    // Written after any page change, so the anchor is in the file that pageName names and the
    // contents link finds it.
    exporter->writeAnchor(anchorName.text());
    exporter->newLine();
}
