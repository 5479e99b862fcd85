#pragma once
// helpbuild: makes the program's help database from the page sources in help/topics/.
//
// A page source is a text file (UTF-8 limited to what code page 1252 holds; stored as cp1252):
//
//   topic: int                                   the topic, as hdb_normalise_topic leaves it
//   description: integrate an expression         at most 80 characters (the name index's cut)
//   aliases: integrate integral                  optional, blank-separated
//   browser: Procedures/Calculus/int             the browser path, the topic's own part last
//   parent: plot                                 optional: only where the comma rule is wrong
//   (blank line)
//   text before the first heading                paragraphs of the page's top
//   # usage                                      a top-level section with its heading
//   text, [[topic]], [[label|topic]],            a paragraph; lines join until a blank line;
//   [[label|topic#section]]                      links are help-topic links (kind 2)
//       int(f, x)                                four blanks: a line of its own, kept as written
//                                                (calling sequences; no links)
//   - item                                       a bullet paragraph
//   > int(x^2, x);                               an example input, run at build time
//   >! 1/0;                                      an example that shows an error on purpose
//   >~ plot(sin(x), x = 0 .. 1);                 an example kept without output (not run)
//
// The build (HelpBuilder): each source becomes a worksheet of the program's own elements (a
// root section, a nested section per heading led by its heading paragraph, whose bookmark is the
// heading: the name a link into the section goes to; paragraphs of text runs and hyperlinks; one
// execution group per example), whose examples run through the
// in-process kernel with a new worksheet's settings ("PrettyPrint" 3) so that the outputs stored
// are this kernel's.  The worksheet is written and read back, and its words collected as saving
// a page does.  The database is made in a temporary file beside the target (production, not
// replaceable, with the project's copyright line), every page inserted inactive in one batch,
// then the browser entries added; the file is renamed into place only when all went well.
// The "index" page is made by the builder: a link to every topic whose parent is "index", in
// name order, one section per first letter.
//
// Refusals, each "<source>:<line>: <message>" (the build then writes nothing): a character
// outside code page 1252, a header that is missing or unknown, a topic not as normalisation
// leaves it, a description over 80 characters, a topic twice, an alias that is a topic, another
// page's alias or the last part of another page's comma name, a link to no topic or to a section its target
// lacks, an example that errs (unless marked) or runs longer than the
// example time limit, a page that does not read back as a worksheet.
//
// Single-threaded.  An example is interrupted at its time limit by a SIGALRM timer, whose handler
// the builder installs while the example runs.

#include <memory>
#include <string>
#include <vector>

struct HWord;
class OwnedArea;

// The copyright line stored in the database (the print footer of a help page shows it).
extern const char* const kHelpCopyright;

// The topic's parent by the comma rule: "index" for a name without a comma, else the name up to
// its last comma.
std::string helpParentByComma(const std::string& topic);

struct HelpSourceRun {
    std::string text;            // the text, or a link's label
    bool link = false;
    std::string topic;           // a link's target topic
    std::string section;         // the section of the target a link names, or empty
    int line = 0;
};

struct HelpSourceBlock {
    enum Kind { Paragraph, Line, Bullet, Example };
    enum ExampleMode { Run, Errs, NotRun };
    Kind kind = Paragraph;
    std::vector<HelpSourceRun> runs;   // paragraphs, lines and bullets
    std::string input;                 // examples
    ExampleMode mode = Run;
    int line = 0;
};

struct HelpSourceSection {
    std::string heading;
    int line = 0;
    std::vector<HelpSourceBlock> blocks;
};

struct HelpSource {
    std::string file;
    std::string topic;
    std::string description;
    std::string browser;
    std::string parent;               // as given, else by the comma rule
    std::vector<std::string> aliases;
    int topicLine = 0, descriptionLine = 0, aliasesLine = 0;
    std::vector<HelpSourceBlock> lead;   // before the first heading
    std::vector<HelpSourceSection> sections;
};

// A page made: what goes into the database.
struct HelpPage {
    std::string topic, parent, description, browser;
    std::vector<std::string> aliases;
    std::string text;                 // the worksheet text
    HWord* words = nullptr;           // in the builder's storage area
    int examples = 0;                 // examples run
};

class HelpBuilder {
public:
    HelpBuilder();
    ~HelpBuilder();
    HelpBuilder(const HelpBuilder&) = delete;
    HelpBuilder& operator=(const HelpBuilder&) = delete;

    // The kernel library the examples run in (empty: the link's own search).
    std::string kernelLibrary;
    // The longest an example may run, in seconds.
    double exampleSeconds = 10;
    // For writing pages: the examples' outputs printed on one line each ("PrettyPrint" 0) to
    // standard output, "<topic>: <input>" then the outputs.
    bool listOutputs = false;

    // Reads and parses one source (its name in messages is the path).  False on a refusal.
    bool addSourceFile(const std::string& path);
    bool addSourceText(const std::string& name, const std::string& utf8);
    // Every source file of a folder ("*.txt"), in name order.
    bool addSourceFolder(const std::string& folder);

    // Checks the sources together (topics twice, links), makes every page and the index page.
    bool makePages();
    // Creates the database at path (which must not exist) and inserts the pages in one batch.
    bool insertPages(const std::string& path);
    // Adds every page's browser entry to the database at path.
    bool addBrowserEntries(const std::string& path);
    // The whole build: the pages made, then the database written beside `path` and renamed over
    // it.  An earlier database stays when anything fails.
    bool build(const std::string& path);

    const std::vector<HelpSource>& sources() const { return sources_; }
    const std::vector<HelpPage>& pages() const { return pages_; }
    const std::vector<std::string>& errors() const { return errors_; }

private:
    void refuse(const std::string& file, int line, const std::string& message);
    bool checkSources();
    bool makePage(const HelpSource& source, HelpPage& page);
    HelpSource indexSource() const;

    std::vector<HelpSource> sources_;
    std::vector<HelpPage> pages_;
    std::vector<std::string> errors_;
    std::unique_ptr<OwnedArea> area_;   // the pages' word lists
};

// Starts what building pages needs (the expression library, the record readers, the reply
// streams); harmless to call again.
void helpbuild_start();

// The command line: helpbuild [-k kernel-library] [-t seconds] [-l] -o database source-folder...
int helpbuild_main(int argc, char** argv);
