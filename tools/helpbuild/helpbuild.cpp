// helpbuild: the page sources parsed, the pages made through the worksheet's own elements and
// the in-process kernel, and the help database written (see helpbuild.h).
#include "tools/helpbuild/helpbuild.h"

#include <dirent.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "document/elements/text/HyperlinkElement.h"
#include "document/elements/text/InputTextElement.h"
#include "document/elements/text/ParagraphElement.h"
#include "document/elements/text/SectionElement.h"
#include "document/elements/text/TextElement.h"
#include "document/exec/ExecutionGroup.h"
#include "document/exec/ReplyStreams.h"
#include "document/exec/WorksheetDocument.h"
#include "document/exec/WorksheetFile.h"
#include "document/records/KWorksheetReader.h"
#include "document/records/KWorksheetWriter.h"
#include "document/styles/KViewOptions.h"
#include "document/tree/ElementPosition.h"
#include "help/hdb.h"
#include "help/hwords.h"
#include "kernel_link/KL_Direct.h"
#include "tovu/dag.h"
#include "tovu/ifvars.h"
#include "tovu/storage.h"

const char* const kHelpCopyright = "Help pages of Kelvo V Release 5, written by the Kelvo project";

// Cuts at the last comma, so "plot,options" belongs under "plot" and "a,b,c" under "a,b". A name
// without a comma goes under "index".
std::string helpParentByComma(const std::string& topic) {
    const std::size_t comma = topic.rfind(',');
    return comma == std::string::npos ? std::string("index") : topic.substr(0, comma);
}

namespace {

// ---- code page 1252 --------------------------------------------------------------------------

// The code points of bytes 0x80..0x9f in code page 1252 (0: the byte is unassigned).
constexpr unsigned kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// ASCII and 0xA0..0xFF have the same value in both sets; the rest is searched in the table, where
// U+2019 stands at index 18 and gives 0x92. Code point 0 returns before the search, so it cannot
// match the zeros that mark unassigned bytes.
int cp1252Byte(unsigned codePoint) {
    if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF)) return int(codePoint);
    for (int i = 0; i < 32; ++i)
        if (kHighControls[i] == codePoint) return 0x80 + i;
    return -1;
}

// One line of UTF-8 as cp1252; false with the message when a character has no place there.
bool toCp1252(const std::string& line, std::string& out, std::string& message) {
    out.clear();
    for (std::size_t i = 0; i < line.size();) {
        // The lead byte gives the number of trailing bytes and the first bits. The bytes C3 A9
        // start with 3 and one more byte, and (3 << 6) | 0x29 is 0xE9. A trailing byte in the lead
        // position matches no pattern and is refused.
        const unsigned char c = static_cast<unsigned char>(line[i]);
        unsigned cp = 0;
        int more = 0;
        if (c < 0x80) cp = c;
        else if ((c & 0xE0) == 0xC0) cp = c & 0x1F, more = 1;
        else if ((c & 0xF0) == 0xE0) cp = c & 0x0F, more = 2;
        else if ((c & 0xF8) == 0xF0) cp = c & 0x07, more = 3;
        else {
            message = "the text is not UTF-8";
            return false;
        }
        // The last trailing byte is at i + more, which has to lie inside the line before the loop
        // below reads it.
        if (more > 0 && i + std::size_t(more) >= line.size()) {
            message = "the text is not UTF-8";
            return false;
        }
        for (int k = 1; k <= more; ++k) {
            const unsigned char d = static_cast<unsigned char>(line[i + std::size_t(k)]);
            if ((d & 0xC0) != 0x80) {
                message = "the text is not UTF-8";
                return false;
            }
            cp = (cp << 6) | (d & 0x3F);
        }
        i += std::size_t(more) + 1;
        // Control characters are refused like characters without a place, apart from the tab,
        // which becomes one blank.
        const int b = (cp < 0x20 && cp != '\t') ? -1 : cp1252Byte(cp);
        if (b < 0) {
            char text[80];
            std::snprintf(text, sizeof text, "character U+%04X is outside code page 1252", cp);
            message = text;
            return false;
        }
        out += char(b == '\t' ? ' ' : b);
    }
    return true;
}

// Text of nothing but white space gives an empty string. The casts are needed because the lines
// hold bytes above 0x7F, which std::isspace may not be given as negative values.
std::string trim(const std::string& s) {
    std::size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

// The engine's function changes the name in place, so it is given a writable, zero-terminated
// copy.
std::string normalised(const std::string& topic) {
    std::vector<char> buffer(topic.begin(), topic.end());
    buffer.push_back('\0');
    hdb_normalise_topic(buffer.data());
    return buffer.data();
}

// ---- errors of the help engine ---------------------------------------------------------------

std::string engineError;
// Keeps the first message and drops later ones, so that a follow-up failure does not cover the
// cause. A caller has to clear engineError before a new operation, or an old message would be
// reported.
void keepEngineError(const char* message) {
    if (engineError.empty()) engineError = message ? message : "failure";
}

// ---- the example watchdog --------------------------------------------------------------------

// Interrupts the in-process kernel when an example runs past its limit: a one-shot interval
// timer whose signal handler calls the link's interrupt, the one operation of the link that a
// signal handler may call.
volatile std::sig_atomic_t watchdogFired = 0;
// The pointer itself is volatile, not the link, because the signal handler reads it while the main
// program runs.
KL_Direct* volatile watchedLink = nullptr;

// The flag is set before the interrupt, so it already stands when the interrupted example comes
// back. Without a link the flag is all that happens.
void onWatchdogAlarm(int) {
    watchdogFired = 1;
    if (KL_Direct* link = watchedLink) link->interrupt();
}

// Guards one example for as long as the object lives. It uses the process's single real-time
// timer, the SIGALRM action and the two variables above, so two of these must not exist at once.
class Watchdog {
public:
    // link: the in-process link the examples run on (null: none to interrupt).
    Watchdog(double seconds, KL_Direct* link) {
        // The variables are set before the handler is installed, and the handler before the timer
        // starts, so an early alarm finds them ready.
        watchdogFired = 0;
        watchedLink = link;
        struct sigaction action {};
        action.sa_handler = onWatchdogAlarm;
        sigemptyset(&action.sa_mask);
        // System calls that the alarm breaks into are restarted where the system can do so,
        // instead of failing with EINTR in the middle of an example.
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGALRM, &action, &previous_);
        itimerval timer{};
        timer.it_value.tv_sec = long(seconds);
        // Splits the limit into whole seconds and microseconds: 2.5 gives 2 and 500000. The
        // interval part stays zero, which makes the timer fire once.
        timer.it_value.tv_usec = long((seconds - double(long(seconds))) * 1e6);
        // A timer value of zero would switch the timer off, so a limit below one microsecond is
        // raised to one.
        if (timer.it_value.tv_sec == 0 && timer.it_value.tv_usec == 0) timer.it_value.tv_usec = 1;
        ::setitimer(ITIMER_REAL, &timer, nullptr);
    }
    // The timer is stopped before the old action comes back. The other way round, a late alarm
    // could meet the default action of SIGALRM, which ends the process.
    ~Watchdog() {
        itimerval off{};
        ::setitimer(ITIMER_REAL, &off, nullptr);
        ::sigaction(SIGALRM, &previous_, nullptr);
        watchedLink = nullptr;
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;
    bool fired() const { return watchdogFired != 0; }

private:
    struct sigaction previous_ {};
};

// ---- building the page's elements ----------------------------------------------------------

constexpr int kBulletStyle = ParagraphElement::STYLE_BULLET_ITEM;

// Builds a new paragraph with one child for each run and returns it without a parent; makePage
// inserts it into the tree. Just bullets have a style of their own, lines kept as written take
// style 0 like ordinary text.
ParagraphElement* paragraphOf(const HelpSourceBlock& block) {
    auto* p = new ParagraphElement(block.kind == HelpSourceBlock::Bullet ? kBulletStyle : 0, nullptr);
    for (const HelpSourceRun& run : block.runs) {
        if (run.link) {
            auto* link = new HyperlinkElement();
            link->setLabel(run.text.c_str());
            link->set(LinkTarget::KIND_HELP_TOPIC, run.topic.c_str(), run.section.c_str());
            p->insertChild(link, nullptr, kInsertAfter);
        } else {
            p->insertChild(new TextElement(-1, run.text.c_str(), int(run.text.size())), nullptr, kInsertAfter);
        }
    }
    // A paragraph without runs still gets an empty text child, so it does not stand in the tree
    // without content.
    if (block.runs.empty()) p->insertChild(new TextElement(-1, "", 0), nullptr, kInsertAfter);
    return p;
}

// The input is the first child of the group's first paragraph. The answer is null when the group
// is null or empty, or when that child is of another kind.
InputTextElement* inputOf(ExecutionGroup* group) {
    Element* p = group ? group->firstChild() : nullptr;
    return p ? dynamic_cast<InputTextElement*>(p->firstChild()) : nullptr;
}

// Starts at child 1 because child 0 is the paragraph with the input; the replies come after it.
bool groupShowsError(ExecutionGroup* group) {
    for (int i = 1, n = group->childCount(); i < n; ++i)
        if (auto* p = dynamic_cast<ParagraphElement*>(group->childAt(i)))
            if (p->styleIndex == ParagraphElement::STYLE_ERROR) return true;
    return false;
}

// Joins the texts of the tree in document order with nothing between them, so neighbouring
// paragraphs run together.
std::string textOfElement(const Element* element) {
    if (!element) return "";
    if (auto* t = dynamic_cast<const TextElement*>(element)) return t->text();
    std::string text;
    for (Element* c = element->firstChild(); c; c = element->nextChild(c)) text += textOfElement(c);
    return text;
}

// The first error paragraph's text of a group (for the refusal's message).
std::string errorText(ExecutionGroup* group) {
    for (int i = 1, n = group->childCount(); i < n; ++i)
        if (auto* p = dynamic_cast<ParagraphElement*>(group->childAt(i)))
            if (p->styleIndex == ParagraphElement::STYLE_ERROR) return textOfElement(p);
    return "";
}

}  // namespace

void helpbuild_start() {
    // The flag makes the set-up happen once for the process, however many builders are
    // constructed.
    static bool started = false;
    if (started) return;
    started = true;
    tovu_start();
    registerWorksheetReaders();
    registerReplyStreams();
}

// ---- the builder -----------------------------------------------------------------------------

HelpBuilder::HelpBuilder() : area_(std::make_unique<OwnedArea>(0, "HelpBuild")) { helpbuild_start(); }
HelpBuilder::~HelpBuilder() = default;

void HelpBuilder::refuse(const std::string& file, int line, const std::string& message) {
    errors_.push_back(file + ":" + std::to_string(line) + ": " + message);
}

bool HelpBuilder::addSourceFile(const std::string& path) {
    // Opened as binary so that the bytes arrive unchanged; addSourceText removes the carriage
    // returns itself.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        refuse(path, 0, "cannot be read");
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return addSourceText(path, text.str());
}

bool HelpBuilder::addSourceFolder(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            // Asking for more than four characters leaves out a file named just ".txt".
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".txt") == 0) names.push_back(name);
        }
        ::closedir(d);
    } else {
        refuse(folder, 0, "cannot be read");
        return false;
    }
    // readdir gives names in no fixed order. Sorting makes the pages, and with them the messages
    // and the database, come in the same order on each run.
    std::sort(names.begin(), names.end());
    bool ok = true;
    // The file is added before ok is looked at. With the operands exchanged, the first bad file
    // would keep the rest from being read and their errors from being reported.
    for (const std::string& name : names) ok = addSourceFile(folder + "/" + name) && ok;
    return ok;
}

namespace {

// Splits a paragraph line into text and link runs.  False with the message on a broken link.
bool parseRuns(const std::string& line, int lineNumber, std::vector<HelpSourceRun>& runs, std::string& message) {
    std::size_t i = 0;
    // Text is joined to the text run before it, so two text runs do not stand side by side and an
    // empty piece adds nothing. addSourceText relies on this when it continues a paragraph over
    // several lines.
    auto addText = [&](const std::string& text) {
        if (text.empty()) return;
        if (!runs.empty() && !runs.back().link) runs.back().text += text;
        else runs.push_back(HelpSourceRun{text, false, "", "", lineNumber});
    };
    while (i < line.size()) {
        const std::size_t open = line.find("[[", i);
        if (open == std::string::npos) {
            addText(line.substr(i));
            break;
        }
        addText(line.substr(i, open - i));
        const std::size_t close = line.find("]]", open + 2);
        if (close == std::string::npos) {
            message = "a link without its closing \"]]\"";
            return false;
        }
        const std::string inside = line.substr(open + 2, close - open - 2);
        // The first bar divides label from target; without one the text serves as both. The label
        // is kept with its blanks, while topic and section are trimmed when the run is made.
        const std::size_t bar = inside.find('|');
        std::string label = bar == std::string::npos ? inside : inside.substr(0, bar);
        std::string target = bar == std::string::npos ? inside : inside.substr(bar + 1);
        std::string section;
        // In "[[plot#Colours]]" the label becomes "plot" and the section "Colours". In "[[see
        // here|plot#Colours]]" the written label stays. "[[#Colours]]" is left with an empty topic
        // and is refused below.
        if (const std::size_t hash = target.find('#'); hash != std::string::npos) {
            section = target.substr(hash + 1);
            target = target.substr(0, hash);
            if (bar == std::string::npos) label = target;
        }
        if (trim(target).empty() || trim(label).empty()) {
            message = "a link without a topic";
            return false;
        }
        runs.push_back(HelpSourceRun{label, true, trim(target), trim(section), lineNumber});
        i = close + 2;
    }
    return true;
}

}  // namespace

// Converts the whole text first, then reads the header, checks it, and reads the body. The first
// fault ends the reading, and the source joins sources_ at the very end, so a refused page leaves
// nothing but its message.
bool HelpBuilder::addSourceText(const std::string& name, const std::string& utf8) {
    HelpSource source;
    source.file = name;
    std::vector<std::string> lines;
    {
        std::string line;
        std::istringstream in(utf8);
        int number = 0;
        while (std::getline(in, line)) {
            ++number;
            // getline takes the newline away but leaves the carriage return of a file with CR LF
            // line ends.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            std::string converted, message;
            if (!toCp1252(line, converted, message)) {
                refuse(name, number, message);
                return false;
            }
            lines.push_back(converted);
        }
    }
    std::size_t at = 0;
    bool parentGiven = false;
    // The header: "key: value" lines up to the first blank line.
    for (; at < lines.size() && !trim(lines[at]).empty(); ++at) {
        const int number = int(at) + 1;
        // Divides at the first colon, so the value may hold more of them: "description: Note: x"
        // gives "Note: x".
        const std::size_t colon = lines[at].find(':');
        if (colon == std::string::npos) {
            refuse(name, number, "a header line without \"key:\"");
            return false;
        }
        const std::string key = trim(lines[at].substr(0, colon));
        const std::string value = trim(lines[at].substr(colon + 1));
        // A key given twice keeps its last value, but aliases add up over several lines. Keys are
        // compared with their case.
        if (key == "topic") source.topic = value, source.topicLine = number;
        else if (key == "description") source.description = value, source.descriptionLine = number;
        else if (key == "browser") source.browser = value;
        else if (key == "parent") source.parent = value, parentGiven = true;
        else if (key == "aliases") {
            source.aliasesLine = number;
            std::istringstream words(value);
            // White space separates the aliases, so an alias cannot contain a blank.
            for (std::string w; words >> w;) source.aliases.push_back(w);
        } else {
            refuse(name, number, "unknown header \"" + key + "\"");
            return false;
        }
    }
    if (source.topic.empty()) {
        refuse(name, 1, "no topic");
        return false;
    }
    // The name must be written in its normalised form already. It is not corrected silently,
    // because checkSources compares links and parents with it exactly as written.
    if (normalised(source.topic) != source.topic) {
        refuse(name, source.topicLine,
               "topic \"" + source.topic + "\" is not as normalisation leaves it (\"" + normalised(source.topic) + "\")");
        return false;
    }
    for (const std::string& alias : source.aliases)
        if (normalised(alias) != alias) {
            refuse(name, source.aliasesLine, "alias \"" + alias + "\" is not as normalisation leaves it");
            return false;
        }
    if (source.description.empty()) {
        refuse(name, source.topicLine, "no description");
        return false;
    }
    // The size is taken after the conversion to code page 1252, so a euro sign counts as one
    // character and not as its three UTF-8 bytes.
    if (source.description.size() > HDB_DESCRIPTION_INDEX_MAX) {
        refuse(name, source.descriptionLine,
               "description of " + std::to_string(source.description.size()) + " characters (at most " +
                   std::to_string(HDB_DESCRIPTION_INDEX_MAX) + ")");
        return false;
    }
    if (source.browser.empty()) {
        refuse(name, source.topicLine, "no browser path");
        return false;
    }
    // The flag, not an empty string, decides whether the parent is derived. A "parent:" line
    // without a value stays empty and is refused by checkSources as no topic.
    if (!parentGiven) source.parent = helpParentByComma(source.topic);

    // The body.
    std::vector<HelpSourceBlock>* blocks = &source.lead;
    HelpSourceBlock* open = nullptr;   // the paragraph that text lines join
    // The first step moves past the blank line that ended the header.
    for (++at; at < lines.size(); ++at) {
        const int number = int(at) + 1;
        const std::string& raw = lines[at];
        const std::string line = trim(raw);
        if (line.empty()) {
            open = nullptr;
            continue;
        }
        std::string message;
        // The markers are looked for in the untrimmed line, so they count in the first column
        // alone: " # x" is paragraph text.
        if (raw[0] == '#') {
            // Adding a section can move the earlier ones in memory, so blocks is taken anew from
            // the last section and the open paragraph is dropped.
            source.sections.push_back(HelpSourceSection{trim(raw.substr(1)), number, {}});
            blocks = &source.sections.back().blocks;
            open = nullptr;
        } else if (raw[0] == '>') {
            HelpSourceBlock block;
            block.kind = HelpSourceBlock::Example;
            block.line = number;
            std::size_t from = 1;
            // ">!" marks an example whose error is accepted and ">~" one that is shown but not
            // run. The mark is cut off with the ">", so the page shows the input without it.
            if (raw.size() > 1 && raw[1] == '!') block.mode = HelpSourceBlock::Errs, from = 2;
            else if (raw.size() > 1 && raw[1] == '~') block.mode = HelpSourceBlock::NotRun, from = 2;
            block.input = trim(raw.substr(from));
            blocks->push_back(block);
            open = nullptr;
        } else if (raw.compare(0, 4, "    ") == 0 || raw.compare(0, 2, "- ") == 0) {
            HelpSourceBlock block;
            // Four blanks are cut from a line kept as written and deeper indentation stays. A
            // bullet's text comes from the trimmed line and may hold links.
            const bool bullet = raw[0] == '-';
            block.kind = bullet ? HelpSourceBlock::Bullet : HelpSourceBlock::Line;
            block.line = number;
            // A line of its own is kept as written (calling sequences hold brackets of their own).
            if (!bullet) block.runs.push_back(HelpSourceRun{raw.substr(4), false, "", "", number});
            else if (!parseRuns(line.substr(2), number, block.runs, message)) {
                refuse(name, number, message);
                return false;
            }
            blocks->push_back(block);
            // A bullet's later lines join it; a line of its own stands alone.
            open = bullet ? &blocks->back() : nullptr;
        } else {
            if (!open) {
                blocks->push_back(HelpSourceBlock{});
                blocks->back().line = number;
                open = &blocks->back();
            } else {
                // Joined lines are separated by one blank. After text it is added to that run;
                // after a link it needs a run of its own, or it would become part of the label.
                HelpSourceRun space{" ", false, "", "", number};
                if (!open->runs.empty() && !open->runs.back().link) open->runs.back().text += " ";
                else open->runs.push_back(space);
            }
            if (!parseRuns(line, number, open->runs, message)) {
                refuse(name, number, message);
                return false;
            }
        }
    }
    sources_.push_back(std::move(source));
    return true;
}

// Makes the source of the index page from the topics whose parent is "index", leaving out the
// index itself, which is its own parent. It goes through makePage like a written page.
HelpSource HelpBuilder::indexSource() const {
    HelpSource index;
    index.file = "(index)";
    index.topic = "index";
    index.parent = "index";
    index.description = "All topics by name";
    index.browser = "Getting Started/index";
    std::vector<std::string> topics;
    for (const HelpSource& s : sources_)
        if (s.parent == "index" && s.topic != "index") topics.push_back(s.topic);
    auto key = [](const std::string& t) {
        std::string k;
        for (char c : t) k += char(std::tolower(static_cast<unsigned char>(c)));
        return k;
    };
    // Sorts without regard to case and settles ties by the exact spelling. "Int" and "int" have
    // the same key, and "Int" comes first because a capital has the lower code; without the tie
    // rule their order would be open.
    std::sort(topics.begin(), topics.end(), [&](const std::string& a, const std::string& b) {
        const std::string ka = key(a), kb = key(b);
        return ka != kb ? ka < kb : a < b;
    });
    HelpSourceBlock intro;
    intro.runs.push_back(HelpSourceRun{"Every topic of the help, by name. Sub-topics (such as plot,options) are "
                                       "listed on their topic's page.",
                                       false, "", "", 0});
    index.lead.push_back(intro);
    for (const std::string& t : topics) {
        // A topic is not empty here, since addSourceText refuses a source without one.
        const unsigned char first = static_cast<unsigned char>(t[0]);
        const std::string group = std::isalpha(first) ? std::string(1, char(std::toupper(first))) : "Symbols";
        // Comparing with the last heading is enough because the sorting put topics with the same
        // first letter side by side.
        if (index.sections.empty() || index.sections.back().heading != group) {
            index.sections.push_back(HelpSourceSection{group, 0, {}});
            // A section holds a single paragraph, to which its links are added with two blanks
            // between them.
            index.sections.back().blocks.push_back(HelpSourceBlock{});
        }
        std::vector<HelpSourceRun>& runs = index.sections.back().blocks.back().runs;
        if (!runs.empty()) runs.push_back(HelpSourceRun{"  ", false, "", "", 0});
        runs.push_back(HelpSourceRun{t, true, t, "", 0});
    }
    return index;
}

// Checks what one source alone cannot show: names, parents, links and browser paths across the
// pages. It goes on after a fault, so one run reports as many as it can find.
bool HelpBuilder::checkSources() {
    std::map<std::string, const HelpSource*> byTopic;
    for (const HelpSource& s : sources_) {
        if (s.topic == "index") {
            refuse(s.file, s.topicLine, "the index page is made by the build");
            continue;
        }
        // emplace keeps the first page of a name, so the message can give the file that had it
        // before.
        auto [it, added] = byTopic.emplace(s.topic, &s);
        if (!added) refuse(s.file, s.topicLine, "topic \"" + s.topic + "\" comes twice (also in " + it->second->file + ")");
    }
    // The map holds pointers to the sources and to this local, which therefore has to live through
    // the checks. With it in the map, links and parents that name "index" are found like others.
    const HelpSource index = indexSource();
    byTopic.emplace("index", &index);
    // An alias is looked up after the topic names and before the last parts of comma names:
    // one that is a topic, another page's alias or such a last part would hide a page.
    std::multimap<std::string, std::string> lastParts;   // last part -> topic
    for (const HelpSource& s : sources_)
        if (const std::size_t comma = s.topic.rfind(','); comma != std::string::npos)
            lastParts.emplace(s.topic.substr(comma + 1), s.topic);
    auto hidesAnother = [&](const std::string& alias, const std::string& own) {
        auto [from, to] = lastParts.equal_range(alias);
        // A page may have its own last part as an alias: "plot,options" may take "options" as long
        // as no other topic ends in ",options".
        return std::any_of(from, to, [&](const auto& part) { return part.second != own; });
    };
    std::map<std::string, const HelpSource*> byAlias;
    for (const HelpSource& s : sources_)
        for (const std::string& alias : s.aliases) {
            // The conditions run in order, and the second one also registers the alias, so an
            // alias that is a topic does not get into byAlias. An alias repeated within one page
            // is refused too.
            if (auto t = byTopic.find(alias); t != byTopic.end())
                refuse(s.file, s.aliasesLine, "alias \"" + alias + "\" is the topic of " + t->second->file);
            else if (auto [a, added] = byAlias.emplace(alias, &s); !added)
                refuse(s.file, s.aliasesLine, "alias \"" + alias + "\" is also an alias in " + a->second->file);
            else if (hidesAnother(alias, s.topic))
                refuse(s.file, s.aliasesLine, "alias \"" + alias + "\" hides the topics that end in \"," + alias + "\"");
        }
    std::set<std::string> locations;
    for (const HelpSource& s : sources_) {
        if (!byTopic.count(s.parent)) refuse(s.file, s.topicLine, "parent \"" + s.parent + "\" is no topic");
        if (!locations.insert(s.browser).second) refuse(s.file, s.topicLine, "browser path \"" + s.browser + "\" comes twice");
        auto checkBlocks = [&](const std::vector<HelpSourceBlock>& blocks) {
            for (const HelpSourceBlock& b : blocks)
                for (const HelpSourceRun& r : b.runs) {
                    if (!r.link) continue;
                    // Links are looked up among the topic names and not among the aliases, so a
                    // link has to name the page's real topic.
                    auto target = byTopic.find(r.topic);
                    if (target == byTopic.end()) {
                        refuse(s.file, r.line, "link to \"" + r.topic + "\", which is no topic");
                        continue;
                    }
                    if (r.section.empty()) continue;
                    // The section has to equal a heading exactly, case included, because makePage
                    // uses the heading text as the bookmark. Links into the index page are checked
                    // against its generated headings.
                    const auto& sections = target->second->sections;
                    if (std::none_of(sections.begin(), sections.end(),
                                     [&](const HelpSourceSection& x) { return x.heading == r.section; }))
                        refuse(s.file, r.line, "link to section \"" + r.section + "\" of \"" + r.topic + "\", which has none");
                }
        };
        checkBlocks(s.lead);
        for (const HelpSourceSection& section : s.sections) checkBlocks(section.blocks);
    }
    // The list also holds refusals made before this call, so the answer is false after a source
    // failed to load.
    return errors_.empty();
}

namespace {

// The host of a page's document: the options of its examples' own in-process kernel.
struct PageHost : DocumentHost {
    WorksheetHost worksheets;
    WorksheetHost* worksheetHost() override { return &worksheets; }
};

}  // namespace

// Builds the page as a document, runs its examples, writes it to memory, reads that text back and
// collects the words from the copy. The descriptive fields are filled in at the end, once the rest
// has succeeded.
bool HelpBuilder::makePage(const HelpSource& source, HelpPage& page) {
    // Declared before the document, which is given its address, so that it is destroyed after the
    // document on the early returns too.
    PageHost pageHost;
    WorksheetHost& host = pageHost.worksheets;
    host.kernelMode = kKernelPerWorksheet;
    host.linkKind = kLinkInProcess;
    host.kernelLibrary = kernelLibrary;
    host.lowMemoryCheck = [] { return false; };
    // Starts each page from default options, so that settings left by the page before do not carry
    // over.
    executionGroupOptions = ExecutionGroupOptions();

    bool hasExamples = false;
    auto anyExample = [&](const std::vector<HelpSourceBlock>& blocks) {
        for (const HelpSourceBlock& b : blocks)
            if (b.kind == HelpSourceBlock::Example && b.mode != HelpSourceBlock::NotRun) hasExamples = true;
    };
    anyExample(source.lead);
    for (const HelpSourceSection& s : source.sections) anyExample(s.blocks);
    // A page without an example to run needs no kernel. Examples marked as not run do not count.
    if (!hasExamples) host.connectKernel = connectNoKernel;

    auto* root = new SectionElement();
    auto document = std::make_unique<WorksheetDocument>(nullptr, root, &pageHost);
    if (KInterfaceVars* vars = document->interfaceVars()) vars->settings()->prettyprint = listOutputs ? 0 : 3;
    bool ok = true;
    // Adds the blocks to the tree and runs each example as soon as it stands there, so the
    // examples run in page order in one document. A failure clears ok but the loop goes on, and
    // the remaining examples are still reported.
    auto addBlocks = [&](Element* parent, const std::vector<HelpSourceBlock>& blocks) {
        for (const HelpSourceBlock& b : blocks) {
            if (b.kind != HelpSourceBlock::Example) {
                parent->insertChild(paragraphOf(b), nullptr, kInsertAfter);
                continue;
            }
            auto* group = new ExecutionGroup(ExecutionGroup::WithInput{"> "});
            parent->insertChild(group, nullptr, kInsertAfter);
            inputOf(group)->setText(b.input.c_str());
            // The group stays on the page with its input and without a reply.
            if (b.mode == HelpSourceBlock::NotRun) continue;
            group->setAdvanceOnEnd(false);
            // Made anew for each example, so each has the full limit; it is taken down when this
            // turn of the loop ends.
            Watchdog watchdog(exampleSeconds, host.directLink);
            group->execute(false);
            document->runExecutionToEnd();
            ++page.examples;
            if (listOutputs) {
                std::printf("%s: %s\n", source.topic.c_str(), b.input.c_str());
                for (int i = 1, n = group->childCount(); i < n; ++i)
                    std::printf("    %s\n", textOfElement(group->childAt(i)).c_str());
            }
            // The time limit is tested first, because an interrupted example may show an error too
            // and should be reported as too long. An example marked Errs is not refused for its
            // error, which stays on the page.
            if (watchdog.fired()) {
                char limit[32];
                std::snprintf(limit, sizeof limit, "%g", exampleSeconds);
                refuse(source.file, b.line, std::string("example runs longer than ") + limit + " seconds");
                ok = false;
            } else if (b.mode == HelpSourceBlock::Run && groupShowsError(group)) {
                refuse(source.file, b.line, "example gives an error: " + errorText(group));
                ok = false;
            }
        }
    };
    addBlocks(root, source.lead);
    for (const HelpSourceSection& s : source.sections) {
        auto* section = new SectionElement();
        auto* heading = new ParagraphElement(SectionElement::STYLE_HEADING_1, nullptr);
        heading->insertChild(new TextElement(-1, s.heading.c_str(), int(s.heading.size())), nullptr, kInsertAfter);
        // The heading's bookmark is what a link into the section goes to ("int" :: "examples").
        heading->bookmark.assign(s.heading.c_str());
        section->insertChild(heading, nullptr, kInsertAfter);
        root->insertChild(section, nullptr, kInsertAfter);
        addBlocks(section, s.blocks);
    }
    // Tested after the last section, so the messages cover the whole page before it is given up.
    if (!ok) return false;

    KWorksheetWriter writer;
    writer.openMemory();
    bool wrote = false;
    // An exception while writing becomes an ordinary refusal of this page, and makePages can go on
    // with the next.
    try {
        wrote = document->writeWorksheet(writer, nullptr, nullptr, true) && writer.close();
    } catch (...) {
        wrote = false;
    }
    document.reset();
    if (!wrote) {
        refuse(source.file, 1, "the page could not be written");
        return false;
    }
    page.text = writer.getBuffer();

    // The page as the help system reads it: back into a document, without a kernel.
    host.connectKernel = connectNoKernel;
    KWorksheetReader reader;
    std::unique_ptr<WorksheetDocument> back;
    std::unique_ptr<ElementPosition> mark;
    std::unique_ptr<KViewOptions> options;
    // The text has to open, to parse and to yield a document; a page that fails in one of these
    // would not be readable from the database either.
    if (!reader.openMemory(page.text) || !readWorksheet(reader, nullptr, back, mark, options, true) || !back) {
        refuse(source.file, 1, "the page does not read back as a worksheet");
        return false;
    }
    WordScanner* scanner = wordscanner_create(area_->get(), 0);
    // The words come from the document that was read back, so the index holds the text as a reader
    // of the page will get it.
    back->walks().collectWords(*scanner);
    page.words = wordscanner_finish(scanner);
    // The position is released before the document it was read with.
    mark.reset();
    back.reset();

    page.topic = source.topic;
    page.parent = source.parent;
    page.description = source.description;
    page.browser = source.browser;
    page.aliases = source.aliases;
    return true;
}

// Makes the pages from the sources and the index, going on after a failed page so that its faults
// do not hide those of others. After a false answer pages_ may hold just a part of them.
bool HelpBuilder::makePages() {
    pages_.clear();
    // Refusals from loading the sources count here too, so no example runs while a source is
    // faulty.
    if (!errors_.empty() || !checkSources()) return false;
    std::vector<HelpSource> all = sources_;
    all.push_back(indexSource());
    for (const HelpSource& source : all) {
        HelpPage page;
        if (makePage(source, page)) pages_.push_back(std::move(page));
    }
    return errors_.empty();
}

// Creates the database and puts the pages in as one batch, stopping at the first that fails.
// engineError is cleared once at the start, so the message reported is the first one the engine
// gave.
bool HelpBuilder::insertPages(const std::string& path) {
    engineError.clear();
    if (!hdb_create(path.c_str(), 0, kHelpCopyright, keepEngineError)) {
        refuse(path, 0, "cannot create the database: " + engineError);
        return false;
    }
    HdbBatch* batch = hdb_batch_begin(path.c_str(), keepEngineError);
    if (!batch) {
        refuse(path, 0, "cannot begin the batch: " + engineError);
        return false;
    }
    bool ok = true;
    for (const HelpPage& page : pages_) {
        std::vector<HdbAlias> aliases;
        for (const std::string& a : page.aliases) aliases.push_back(HdbAlias{0, nullptr, a.c_str()});
        // The list is linked after the vector is full, since growing it would move entries already
        // pointed to. With three aliases, 0 points to 1 and 1 to 2, and the last keeps its null.
        // Writing i + 1 < size also copes with an empty vector, where size - 1 would wrap round.
        for (std::size_t i = 0; i + 1 < aliases.size(); ++i) aliases[i].next = &aliases[i + 1];
        if (!hdb_batch_insert(batch, page.topic.c_str(), page.text.size(), page.text.data(), page.parent.c_str(),
                              aliases.empty() ? nullptr : aliases.data(), page.words, page.description.c_str(), 0)) {
            refuse(path, 0, "cannot insert \"" + page.topic + "\": " + engineError);
            ok = false;
            break;
        }
    }
    // The batch is ended on failure too, with 0 in place of 1. A failing end is reported just when
    // the inserts went well, so one fault does not give two messages.
    if (!hdb_batch_end(batch, ok ? 1 : 0) && ok) {
        refuse(path, 0, "cannot write the batch: " + engineError);
        ok = false;
    }
    return ok;
}

bool HelpBuilder::addBrowserEntries(const std::string& path) {
    for (const HelpPage& page : pages_) {
        // Cleared for each page, so the message belongs to the entry that failed.
        engineError.clear();
        if (!addtobrowser(path.c_str(), page.browser.c_str(), page.topic.c_str(), page.description.c_str(),
                          keepEngineError)) {
            refuse(path, 0, "cannot add \"" + page.topic + "\" to the browser at \"" + page.browser + "\": " + engineError);
            return false;
        }
    }
    return true;
}

bool HelpBuilder::build(const std::string& path) {
    // The pages are made in memory first, so a faulty source or example leaves the disk untouched.
    if (!makePages()) return false;
    // The new database is made beside the old one and renamed over it: an interrupted build
    // leaves the old one (or none), never half of one.  A part left by such a build goes first.
    const std::string part = path + ".part";
    ::unlink(part.c_str());
    ::unlink((part + "-journal").c_str());
    // The browser entries are added after the batch has ended, and not at all when it failed.
    const bool ok = insertPages(part) && addBrowserEntries(part);
    // The part lies in the same folder as the target, so the rename stays within one file system
    // and replaces the old database in one step.
    if (ok && ::rename(part.c_str(), path.c_str()) == 0) return true;
    if (ok) refuse(path, 0, std::string("cannot rename the new database into place: ") + std::strerror(errno));
    ::unlink(part.c_str());
    ::unlink((part + "-journal").c_str());
    return false;
}

// ---- the command line ------------------------------------------------------------------------

int helpbuild_main(int argc, char** argv) {
    const char* usage = "usage: helpbuild [-k kernel-library] [-t seconds] [-l] -o database source-folder...\n";
    std::string output;
    HelpBuilder builder;
    std::vector<std::string> folders;
    // An option that needs a value but stands last fails the second test and falls through to the
    // usage message, as unknown options do.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-l") {
            builder.listOutputs = true;
        } else if ((a == "-o" || a == "-k" || a == "-t") && i + 1 < argc) {
            const std::string v = argv[++i];
            if (a == "-o") output = v;
            else if (a == "-k") builder.kernelLibrary = v;
            else builder.exampleSeconds = std::atof(v.c_str());
        } else if (!a.empty() && a[0] != '-') {
            folders.push_back(a);
        } else {
            std::fputs(usage, stderr);
            return 2;
        }
    }
    // atof gives 0 for text that is no number, so a bad -t ends here. Written as a negated
    // comparison, the test also refuses a NaN, which "<= 0" would let pass.
    if (output.empty() || folders.empty() || !(builder.exampleSeconds > 0)) {
        std::fputs(usage, stderr);
        return 2;
    }
    // The answers are not needed because each failure is in errors(). Reading goes on through the
    // other folders, so one run shows the faults of all of them.
    for (const std::string& f : folders) builder.addSourceFolder(f);
    const bool ok = builder.errors().empty() && builder.build(output);
    for (const std::string& e : builder.errors()) std::fprintf(stderr, "helpbuild: %s\n", e.c_str());
    // Exit codes: 2 for a wrong command line, 1 for refused sources or a failed build, 0 when the
    // database is in place.
    if (!ok) return 1;
    int examples = 0;
    for (const HelpPage& p : builder.pages()) examples += p.examples;
    std::printf("helpbuild: %zu pages, %d examples run, into %s\n", builder.pages().size(), examples, output.c_str());
    return 0;
}
