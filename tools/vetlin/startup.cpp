// Start-up of the checker (see startup.h).
#include "tools/vetlin/startup.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>

#include "tools/console/options.h"
#include "tools/vetlin/input.h"
#include "tools/vetlin/procdb.h"
#include "tools/vetlin/run.h"

namespace {

// A colon after a letter means that it takes an argument. misuse searches the same string to tell
// a missing argument from an unknown letter, so a new option is added here and in the switch of
// startup_parse_options.
constexpr const char* kOptions = "a:b:d:gi:lno:pqsSxt:";
constexpr const char* kStartupFile = "VETLIN.INI";
constexpr int kHighestInfoLevel = VL_LEVELS - 1;

// The format must hold exactly two %s, for the program name and then the file, in that order.
void message(const char* format, const char* file) {
    std::fprintf(vl.err, format, vl.program.c_str(), file);
    std::fflush(vl.err);
}

// Closes the previous file before taking the new one. That happens when both the command line and
// the start-up file give -o, or both give -a: the start-up file is parsed second, so its choice
// stays.
void replace_file(std::FILE*& owned, std::FILE* file) {
    if (owned != nullptr) std::fclose(owned);
    owned = file;
}

// A misused option named before the usage text: an unknown letter, or one without its argument.
[[noreturn]] void misuse(int letter) {
    // The colon and the terminating zero are excluded because strchr would find both in kOptions
    // and report them as options lacking an argument.
    if (letter != 0 && letter != ':' && std::strchr(kOptions, letter) != nullptr)
        std::fprintf(vl.err, "%s: option -%c needs an argument\n", vl.program.c_str(), letter);
    else if (letter != 0 && std::isprint(letter))
        std::fprintf(vl.err, "%s: unknown option -%c\n", vl.program.c_str(), letter);
    else
        std::fprintf(vl.err, "%s: unknown option\n", vl.program.c_str());
    startup_usage();
}

// A bad option value named before the usage text.
[[noreturn]] void bad_value(const char* what, const char* value) {
    std::fprintf(vl.err, "%s: %s, not \"%s\"\n", vl.program.c_str(), what, value);
    startup_usage();
}

// The files a run reads, by device and inode: an output that is one of them would be
// truncated (or appended to) before or while it is read.  Appending to a -d database is no
// harm: it was read whole before.
bool is_input(const struct stat& file, bool databasesToo) {
    // With databasesToo false (for -a) a match with a -d database is passed over; with true (for
    // -o) any noted file counts.
    for (const VetlinRun::InputFile& input : vl.inputFiles)
        if (input.device == file.st_dev && input.inode == file.st_ino && (databasesToo || !input.database))
            return true;
    return false;
}

// Takes the identity from the open stream, not from the path, so the same file reached by another
// path or a link is recognised.
void note_input(std::FILE* file, bool database) {
    struct stat info;
    if (file != nullptr && ::fstat(fileno(file), &info) == 0)
        vl.inputFiles.push_back({info.st_dev, info.st_ino, database});
}

// Opens the report output (-o) or the database to append to (-a) once every input of the
// options is known; false after the message.
bool open_output(char letter, const char* path) {
    const bool append = letter == 'a';
    struct stat info;
    // When stat fails, typically because the file does not exist yet, there is nothing to compare
    // and fopen decides. The test must come before fopen, since mode "w" truncates the file on
    // opening.
    if (::stat(path, &info) == 0 && is_input(info, !append)) {
        std::fprintf(vl.err, "%s: will not %s %s: it is a file this run reads\n", vl.program.c_str(),
                     append ? "append to" : "write to", path);
        std::fflush(vl.err);
        return false;
    }
    std::FILE* f = std::fopen(path, append ? "ae" : "we");
    if (f == nullptr) {
        message(append ? "%s: cannot append to %s\n" : "%s: cannot write to %s\n", path);
        return false;
    }
    if (append) {
        replace_file(vl.appendDatabase, f);
    } else {
        replace_file(vl.reportFile, f);
        // From here on everything written through vl.report goes to the file, while messages about
        // options stay on vl.err.
        vl.report = f;
        vl.reportName = path;
    }
    return true;
}

}  // namespace

// "-i" takes 0 to 4 (higher values become 4; 4 adds the usage lists of every name), though the
// usage text's line keeps its long-standing wording "(0 to 3)".
const char* const startup_usage_text =
    "Usage: vetlin [options] [files]\n"
    "Options:\n"
    "-i level        info level (0 to 3)\n"
    "-l              suppress library source type warnings\n"
    "-q              suppress Kelvo logo\n"
    "-s              do not read Vetlin startup file\n"
    "-S              check syntax only\n"
    "-x              display cross reference information\n"
    "-a database     append proc definitions to database\n"
    "-b library      use the library in the specified directory\n"
    "-d database     use the specified library database\n"
    "-t error        turn off the specified error number\n"
    "-o outfile      redirect output to specified file\n";

void startup_usage() {
    std::fputs(startup_usage_text, vl.err);
    std::fflush(vl.err);
    vl_exit(127);
}

// With KELVO set to /opt/kelvo the result is /opt/kelvo/lib. This is only the starting value; -b
// replaces it as a whole, with nothing appended.
std::string startup_library_directory() {
    const char* kelvo = std::getenv("KELVO");
    return std::string(kelvo != nullptr ? kelvo : "/kelvov2/lib") + "/lib";
}

// Runs once for the command line and once more for the words of the start-up file, on the same
// `vl`, so settings add up and later values win. It returns false after a message for a file it
// cannot use; misused options do not return but end the run through startup_usage.
bool startup_parse_options(int argc, const char* const* argv) {
    option_reset();
    // The outputs are opened after the file to check is known (the last of each kind counts).
    const char* appendPath = nullptr;
    const char* reportPath = nullptr;
    for (int letter; (letter = option_next_checked(argc, argv, kOptions)) != -1;) {
        const char* arg = optionArgument;
        switch (letter) {
        case 'a':
            appendPath = arg;
            break;
        case 'b':
            vl.libraryDirectory = arg;
            break;
        case 'd': {
            std::FILE* f = input_open(arg);
            if (f == nullptr) {
                message("%s: cannot read %s\n", arg);
                return false;
            }
            // Noted while the stream is still open, as fstat needs it. The database is loaded
            // completely and closed right here, before either output is opened.
            note_input(f, true);
            procdb_load(f);
            std::fclose(f);
            vl.databaseLoaded = true;
            break;
        }
        case 'g':
            break;
        case 'i': {
            const long level = startup_unsigned(arg);
            if (level < 0) bad_value("the info level must be a number from 0 to 4", arg);
            if (level > kHighestInfoLevel) {
                std::fprintf(vl.err, "%s: info level %s is above %d; %d is used\n", vl.program.c_str(), arg,
                             kHighestInfoLevel, kHighestInfoLevel);
                std::fflush(vl.err);
            }
            // Under -S the level stays 0 whichever of -i and -S comes first. Otherwise `-i 7` is
            // reported and becomes 4.
            vl.infoLevel = vl.syntaxOnly ? 0 : int(level > kHighestInfoLevel ? kHighestInfoLevel : level);
            break;
        }
        case 'l':
            vl.suppressLibraryWarnings = true;
            break;
        case 'n':
            vl.impliedDo = true;
            break;
        case 'o':
            reportPath = arg;
            break;
        case 'p':
            vl.allPackages = true;
            break;
        case 'q':
            vl.noLogo = true;
            break;
        case 's':
            vl.skipStartupFile = true;
            break;
        case 'S':
            // Turns off all errors, including those a preceding -t had switched on. `-S -t 5`
            // therefore reports error 5, while `-t 5 -S` does not.
            for (bool& off : vl.turnedOff) off = true;
            vl.syntaxOnly = true;
            vl.infoLevel = 0;
            break;
        case 't': {
            const long n = startup_unsigned(arg);
            if (n < 0 || n >= VL_ERRORS) bad_value("the error number must be a number from 0 to 31", arg);
            // Both flags flip. From the default, `-t 5` turns error 5 off, and its forced flag has
            // no effect because RecordErrorClass tests turnedOff first. After -S the same option
            // turns error 5 on and forces its report. A second `-t 5` undoes the first, also when
            // one of them is in the start-up file.
            vl.turnedOff[n] = !vl.turnedOff[n];
            vl.forced[n] = !vl.forced[n];
            break;
        }
        case 'x':
            vl.crossReference = true;
            break;
        default:   // an unknown letter or a missing argument
            misuse(optionFault);
        }
    }
    // What remains after the options may be one file at most.
    if (argc - optionIndex > 1) {
        std::fprintf(vl.err, "%s: one file at a time, and the options before it\n", vl.program.c_str());
        startup_usage();
    }
    if (argc - optionIndex == 1) {
        const char* file = argv[optionIndex];
        vl.fileName = file;
        vl.path = file;
        if (!input_push(file)) {
            message("%s: cannot read %s\n", file);
            return false;
        }
        // Has to precede open_output, which would otherwise not know that the file to check is an
        // input.
        note_input(input_current(), false);
    }
    if (appendPath != nullptr && !open_output('a', appendPath)) return false;
    if (reportPath != nullptr && !open_output('o', reportPath)) return false;
    return true;
}

// Splits the text at white space into an argument vector; there is no quoting, so a word cannot
// contain a blank. Element 0 is the program name, as in argv, and does not count towards the
// limit. False means that words beyond VL_STARTUP_WORDS were dropped.
bool startup_read_words(std::FILE* file, bool stopAtNewline, const char* program,
                        std::vector<std::string>& words) {
    words.assign(1, program);
    std::string word;
    bool inWord = false;
    bool tooMany = false;
    auto finish = [&] {
        // Runs of blanks call this repeatedly; without the test each extra blank would add an
        // empty word.
        if (!inWord) return;
        if (words.size() - 1 >= VL_STARTUP_WORDS) tooMany = true;
        else words.push_back(word);
        word.clear();
        inWord = false;
    };
    for (int c; (c = std::getc(file)) != EOF;) {
        if (stopAtNewline && c == '\n') break;
        if (std::isspace(c)) {
            finish();
            continue;
        }
        inWord = true;
        // Characters beyond VL_STARTUP_WORD are dropped without a message, and the word goes on
        // until the next white space.
        if (word.size() < VL_STARTUP_WORD) word.push_back(char(c));
    }
    // Completes a last word that ends at the end of the file with no white space after it.
    finish();
    return !tooMany;
}

// Cuts the path down to the routine's name inside the library. With library /k/lib, the path
// /k/lib/src/plot/draw becomes /src/plot/draw, then /plot/draw and finally plot/draw;
// ./src/plot/draw becomes src/plot/draw and then plot/draw. The order matters, since each step
// works on what the one before left.
void startup_routine_name(std::string& path, const std::string& libraryDirectory) {
    if (path.empty()) return;
    if (path.compare(0, 2, "./") == 0)
        startup_remove_prefix(path, 2);
    else if (!libraryDirectory.empty() && path.compare(0, libraryDirectory.size(), libraryDirectory) == 0)
        startup_remove_prefix(path, libraryDirectory.size());
    if (path.compare(0, 4, "src/") == 0) startup_remove_prefix(path, 4);
    const long inner = startup_find(path, "/src/");
    // Erases four of the five characters matched, so one slash stays as separator: plot/src/draw
    // becomes plot/draw.
    if (inner >= 0) path.erase(std::size_t(inner), 4);
    if (path.compare(0, 1, "/") == 0) startup_remove_prefix(path, 1);
}

bool startup_run(int argc, const char* const* argv) {
    if (argc > 0 && argv[0] != nullptr) vl.program = argv[0];
    // Set before the options are parsed, so that -b can override it.
    vl.libraryDirectory = startup_library_directory();
    if (!startup_parse_options(argc, argv)) return false;
    // Tested after the command line only: an -s inside the start-up file comes too late to prevent
    // its reading. A start-up file that cannot be opened is passed over without a message.
    if (!vl.skipStartupFile) {
        if (std::FILE* f = input_open(kStartupFile)) {
            std::vector<std::string> words;
            const bool fits = startup_read_words(f, false, vl.program.c_str(), words);
            std::fclose(f);
            if (!fits) {
                std::fprintf(vl.err, "%s: more than %zu words in %s\n", vl.program.c_str(),
                             VL_STARTUP_WORDS, kStartupFile);
                std::fflush(vl.err);
                return false;
            }
            // The pointers refer to the strings in `words`, which must stay alive and unchanged
            // during the parse. The closing null mirrors argv and is not counted in the size
            // passed.
            std::vector<const char*> vector;
            for (const std::string& w : words) vector.push_back(w.c_str());
            vector.push_back(nullptr);
            if (!startup_parse_options(int(words.size()), vector.data())) return false;
        }
    }
    // Waits for both parses, because either may change the file or the library directory.
    startup_routine_name(vl.path, vl.libraryDirectory);
    vl.fileNameObject = store_name(vl.fileName.c_str());
    return true;
}

// Returns -1 for null, an empty text or any character that is not a digit, including a sign; the
// callers rely on a negative result meaning "not a number".
long startup_unsigned(const char* text) {
    if (text == nullptr || *text == '\0') return -1;
    long value = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return -1;
        const int digit = *p - '0';
        // The limit is tested before multiplying, as signed overflow is undefined. A number too
        // large stays at LONG_MAX, which callers then see as above their range.
        value = value > (LONG_MAX - digit) / 10 ? LONG_MAX : value * 10 + digit;
    }
    return value;
}

void startup_remove_prefix(std::string& text, std::size_t n) {
    if (n >= text.size()) text.clear();
    else text.erase(0, n);
}

// Gives -1 instead of npos, so callers can test the sign of a long.
long startup_find(const std::string& text, const std::string& part) {
    if (part.empty()) return 0;
    const std::size_t at = text.find(part);
    return at == std::string::npos ? -1 : long(at);
}

// Takes the last element off in place, so every holder of the sequence sees it shorter. An empty
// sequence (length 1, the header alone) yields NULL and a line in the report, and the run goes on.
VObj startup_pop(VObj sequence) {
    const long length = vl_length(sequence);
    if (length <= 1) {
        std::fputs("Trying to pop an empty stack\n", vl.report);
        return vl.null;
    }
    // Read before the truncation, which takes this slot out of the sequence.
    VObj last = vl_op(sequence, length - 1);
    store_truncate(sequence, length, length - 1);
    return last;
}

// Callers go on with the returned sequence, as the scoping code does with the result of
// store_append1.
VObj startup_append(VObj sequence, const VWord* item) { return store_append1(sequence, item); }
