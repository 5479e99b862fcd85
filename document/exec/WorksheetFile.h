#pragma once
// The worksheet file at its top level: how a file becomes a document (loadWorksheet,
// readWorksheet) and the records around the element tree.  Document::writeWorksheet writes
// it (Document.h).
//
// A worksheet file, in this order:
//
// | record        | content                                                                 |
// |---------------|-------------------------------------------------------------------------|
// | "{VERSION "   | 3, 0 (major, minor), "IBM INTEL NT", "3.0", then "}\n"                  |
// | "{USTYLETAB " | the used character then paragraph styles (StyleSet), then "}\n"        |
// | "{SECT "      | the root section, holding the records of everything below it            |
// | "{MARK "      | the caret or selection mark (ElementPosition.h), when there is one      |
// | "{VIEWOPTS "  | the six view options (KViewOptions.h), when given                       |
// | "\n"          | the end                                                                 |
//
// Major versions: 1 a Release 3 file (old expression form, no style table), 2 a Release 4
// file, 3 this release; none is refused.  View options are taken only after a mark.
//
// Damage: whatever the file holds is read.  Element records found outside the root (a stray
// "}" that closed the root early leaves the rest of the worksheet at the top level) join the
// root in file order.  Inside the root the lists of sections, groups and paragraphs
// resynchronise at the next record head that cannot stand in them (a group inside a group: the
// first one lost its "}"), so that every later record is read (WorksheetTagTable::readListRep).
// A file that ends inside a record, holds records or words that have no place, repeats the mark
// or the view options, has no root (from the second format on), has a record that failed to
// read or a list that had to be resynchronised gives a
// document marked readIncomplete and modified; a load that is not quiet then sets the
// program-wide load-problem flag (errorRaised), whose message the caller shows, instead of
// the notice about unsupported elements.
//
// Failures: an error that escapes the record readers (a file without a root that is not
// records at all) deletes what was built and answers false; the tag table's read state is left
// reset, so that no later read reaches into a document that has gone.  A file that does not begin with "{VERSION" is not a worksheet: a quiet load
// answers false, any other offers it to the plain-text import.
//
// Ownership: the out document, mark and view options are the caller's.  The mark is a
// position on an element of the document: the caller keeps it no longer than the document.

#include <memory>

class DocumentHost;
class ElementPosition;
class KViewOptions;
class KWorksheetReader;
class WorksheetDocument;


// The list of the text import dialog: "Kelvo Text" (lines with "#" and ">" markers) and
// "Text" (every line is text).
extern const char* const kTextImportEntries[2];

// Registers the record readers of every element class the program has (sections, execution
// groups, text runs and inputs, math, paragraphs) and the reader of fragment rows, with the
// tag table.  The program, the fuzz targets and the benchmarks call it once before reading;
// a new element class adds its register<Class>Readers() call here.  Calling it again is
// harmless.
void registerWorksheetReaders();

// Opens the file at path as a document.  quiet: no message, no busy indicator, no question,
// no text import, and the document gets an "Untitled (%d)" title.  True when a document was
// built.  The host shows the busy indicator and the load's progress, asks for the text import
// and is the document's host; without one (null) nothing shows, a text import is cancelled and
// the document has no host.
bool loadWorksheet(const char* path, std::unique_ptr<WorksheetDocument>& document,
                   std::unique_ptr<ElementPosition>& mark, std::unique_ptr<KViewOptions>& viewOptions,
                   bool quiet, DocumentHost* host = nullptr);

// Reads a worksheet from an opened reader (path: the document's title unless quiet) into a new
// document of the host (null: none).
bool readWorksheet(KWorksheetReader& reader, const char* path, std::unique_ptr<WorksheetDocument>& document,
                   std::unique_ptr<ElementPosition>& mark, std::unique_ptr<KViewOptions>& viewOptions,
                   bool quiet, DocumentHost* host = nullptr);
