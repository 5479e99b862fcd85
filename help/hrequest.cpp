// Check and split of HELP stream requests (see hrequest.h).

#include "help/hrequest.h"

#include <cstring>
#include <memory>

#include "help/hdb.h"

namespace {

// The text of a name or a string; null for anything else, a null operand included.
const char* nameText(const DagWord* d) {
    if (d == nullptr) return nullptr;
    const unsigned type = dag_type(d);
    if (type != DAG_NAME && type != DAG_STRING) return nullptr;
    if (dag_length(d) < 4) return nullptr;   // no room for text (a hand-made or damaged DAG)
    // The text must end inside the block: a damaged DAG is not read past its end.
    const char* text = dag_text(d);
    // The length counts the words before the text as well, three in all. A length of 5 therefore
    // leaves two words for text, which is 16 bytes where a DagWord has 8.
    const std::size_t room = (dag_length(d) - 3) * sizeof(DagWord);
    if (std::memchr(text, '\0', room) == nullptr) return nullptr;
    return text;
}

// The elements of an expression sequence (a lone non-sequence counts as one element).
std::size_t countOf(const DagWord* seq) {
    if (seq == nullptr) return 0;
    if (dag_type(seq) != DAG_EXPSEQ) return 1;
    // The length includes the header word, so a sequence of length 4 has three elements. The test
    // keeps a length of 0 from wrapping to a huge count.
    return dag_length(seq) >= 1 ? dag_length(seq) - 1 : 0;
}

// Elements are numbered from 1, as dag_op numbers them. Neither a null seq nor an index past the
// end is caught here, so callers stay within countOf.
const DagWord* elementOf(const DagWord* seq, std::size_t i) {
    if (dag_type(seq) != DAG_EXPSEQ) return i == 1 ? seq : nullptr;
    return dag_op(seq, i);
}

// The normaliser works in place on the string's own buffer. If it shortens the text, the old size
// would leave stray bytes after the terminator, so the size is cut back to match.
std::string normalised(const char* text) {
    std::string s = text;
    hdb_normalise_topic(s.data());
    s.resize(std::strlen(s.c_str()));
    return s;
}

// The operands of a function call or list: its expression sequence, or null when it has none.
const DagWord* sequenceOperand(const DagWord* d, std::size_t i) {
    if (dag_length(d) <= i) return nullptr;
    const DagWord* seq = dag_op(d, i);
    if (seq == nullptr || dag_type(seq) != DAG_EXPSEQ || dag_length(seq) < 1) return nullptr;
    return seq;
}

// Returns null when the parameter was stored, else the message. A parameter given twice overwrites
// its earlier value, and a failure leaves the fields set by earlier parameters in out.
const char* splitParameter(const DagWord* parameter, HelpRequest& out) {
    if (parameter == nullptr || dag_type(parameter) != DAG_EQUATION || dag_length(parameter) < 3)
        return "parameter of form <lhs> = <rhs> expected";
    const DagWord* lhs = dag_op(parameter, 1);
    const DagWord* rhs = dag_op(parameter, 2);
    if (lhs == nullptr || dag_type(lhs) != DAG_NAME || nameText(lhs) == nullptr)
        return "parameter of form <lhs> = <rhs> expected";
    const std::string name = nameText(lhs);
    // Null is not yet a fault here: the right side of text is a function and that of aliases a
    // list, neither of which nameText reads. Each case below tests value where it needs it.
    const char* value = nameText(rhs);

    struct TextParameter {
        const char* name;
        std::string HelpRequest::*field;
        bool HelpRequest::*flag;
        const char* message;
    };
    // library and helpfile fill the same field and flag, so the later of the two wins when both
    // are given.
    static const TextParameter textParameters[] = {
        {"topic", &HelpRequest::topic, &HelpRequest::hasTopic, "name expected for topic"},
        {"browser", &HelpRequest::browser, &HelpRequest::hasBrowser, "name expected for browser"},
        {"section", &HelpRequest::section, &HelpRequest::hasSection, "name expected for section"},
        {"helpfile", &HelpRequest::helpfile, &HelpRequest::hasHelpfile, "name expected for helpfile"},
        {"library", &HelpRequest::helpfile, &HelpRequest::hasHelpfile, "name expected for helpfile"},
        {"description", &HelpRequest::description, &HelpRequest::hasDescription, "name expected for description"},
        {"parent", &HelpRequest::parent, &HelpRequest::hasParent, "parent expected for description"},
    };
    for (const TextParameter& p : textParameters) {
        if (name != p.name) continue;
        if (value == nullptr) return p.message;
        // The member pointer tells which field is being filled: topic and parent are normalised,
        // the others are stored exactly as given.
        out.*(p.field) = (p.field == &HelpRequest::topic || p.field == &HelpRequest::parent) ? normalised(value)
                                                                                             : std::string(value);
        out.*(p.flag) = true;
        return nullptr;
    }
    if (name == "active") {
        // The type test makes a string "true" a fault, since only a name is accepted. The null
        // test must come before the comparisons, which read the text.
        if (rhs == nullptr || dag_type(rhs) != DAG_NAME || value == nullptr ||
            (std::strcmp(value, "true") != 0 && std::strcmp(value, "false") != 0))
            return "true or false expected for active";
        out.active = std::strcmp(value, "true") == 0 ? 1 : 0;
        return nullptr;
    }
    if (name == "text") {
        const char* message = "TEXT function expected for text";
        if (rhs == nullptr || dag_type(rhs) != DAG_FUNCTION || dag_length(rhs) < 3) return message;
        const char* function = nameText(dag_op(rhs, 1));
        // A null first operand makes function null, so testing that first keeps dag_type from
        // being called on a null pointer.
        if (function == nullptr || dag_type(dag_op(rhs, 1)) != DAG_NAME || std::strcmp(function, "TEXT") != 0)
            return message;
        const DagWord* lines = sequenceOperand(rhs, 2);
        if (lines == nullptr) return message;
        std::vector<const char*> texts;
        // Operand 0 is the header, so the lines run from 1 to length - 1. The collected pointers
        // refer to text inside the request, which must live until the page is made.
        for (std::size_t i = 1; i < dag_length(lines); ++i) {
            const char* line = nameText(dag_op(lines, i));
            if (line == nullptr) return message;
            texts.push_back(line);
        }
        std::unique_ptr<char[]> page(wrap_text_as_worksheet(texts.data(), texts.size()));
        if (!page) return "could not convert text to worksheet";
        out.text = page.get();
        out.hasText = true;
        return nullptr;
    }
    if (name == "aliases") {
        const char* message = "list of strings expected for aliases";
        if (rhs == nullptr || dag_type(rhs) != DAG_LIST) return message;
        const DagWord* items = sequenceOperand(rhs, 1);
        if (items == nullptr) return message;
        std::vector<std::string> aliases;
        // Runs downwards to store the list reversed: a, b, c becomes c, b, a. sequenceOperand has
        // ensured a length of at least 1, so the subtraction cannot wrap, and an empty list starts
        // at 0 and skips the loop.
        for (std::size_t i = dag_length(items) - 1; i >= 1; --i) {
            const char* alias = nameText(dag_op(items, i));
            if (alias == nullptr) return message;
            aliases.emplace_back(alias);
        }
        // Moved in only once every element has passed, so a bad element leaves out.aliases
        // untouched.
        out.aliases = std::move(aliases);
        out.hasAliases = true;
        return nullptr;
    }
    return "invalid named parameter";
}

}  // namespace

const char* help_request_split(const DagWord* request, HelpRequest& out) {
    // Clears what an earlier request may have left, because the has flags decide the checks at the
    // end.
    out = HelpRequest();
    const std::size_t count = countOf(request);
    const char* operation = count >= 1 ? nameText(elementOf(request, 1)) : nullptr;
    if (operation == nullptr) return "wrong number or type of arguments to help stream";

    if (std::strcmp(operation, "setpath") == 0) {
        out.operation = HelpOperation::SetPath;
        for (std::size_t i = 2; i <= count; ++i) {
            const char* directory = nameText(elementOf(request, i));
            if (directory == nullptr) return "names expected for setpath";
            out.directories.emplace_back(directory);
        }
        return nullptr;
    }
    // The parameters are split before the operation's name is judged, so an unknown operation with
    // a bad parameter reports the parameter's fault.
    for (std::size_t i = 2; i <= count; ++i)
        if (const char* message = splitParameter(elementOf(request, i), out)) return message;

    if (std::strcmp(operation, "display") == 0) {
        out.operation = HelpOperation::Display;
        if (!out.hasTopic && !out.hasText) return "topic or text required for display";
        return nullptr;
    }
    if (std::strcmp(operation, "insert") == 0) {
        out.operation = HelpOperation::Insert;
        if (!out.hasHelpfile || !out.hasTopic) return "both the helpfile and the topic must be specified";
        // Equal flags mean both or neither was given, so one comparison catches both faults.
        if (out.hasBrowser == out.hasText) return "specify either the browser entry or the text";
        return nullptr;
    }
    if (std::strcmp(operation, "delete") == 0) {
        out.operation = HelpOperation::Delete;
        if (!out.hasHelpfile) return "specify helpfile and topic or browser entry";
        if (out.hasTopic == out.hasBrowser) return "specify either browser entry or topic";
        return nullptr;
    }
    return "unknown help operation";
}
