#pragma once
// The check and split of one request of the kernel's HELP reply stream, free of the GUI so that
// the help manager and a fuzz target share it.  Nothing here touches a database or a window:
// `help_request_split` only reads the request DAG and fills a HelpRequest.
//
// The request is an expression sequence; its first element is the operation (a name or string):
//   setpath, d1, d2, ...         every further element a name or string (a help directory)
//   display | insert | delete, name = value, ...
// The named parameters, each checked as it is met (the first fault is the answer):
// | name               | value                                       | message when wrong          |
// |--------------------|---------------------------------------------|-----------------------------|
// | topic              | name or string (normalised)                 | name expected for topic      |
// | browser            | name or string                              | name expected for browser    |
// | section            | name or string                              | name expected for section    |
// | helpfile, library  | name or string (a directory)                | name expected for helpfile   |
// | description        | name or string                              | name expected for description|
// | parent             | name or string (normalised)                 | parent expected for description |
// | active             | the name true or false                      | true or false expected for active |
// | text               | TEXT(line, ...), lines names or strings     | TEXT function expected for text |
// | aliases            | a list of names or strings (kept reversed)  | list of strings expected for aliases |
// Then the operation's own requirements (display: topic or text; insert: helpfile and topic,
// exactly one of browser and text; delete: helpfile, exactly one of topic and browser).
// The messages are kept word for word: the kernel's users see them as error output.

#include <string>
#include <vector>

#include "tovu/dag.h"

enum class HelpOperation { SetPath, Display, Insert, Delete };

struct HelpRequest {
    HelpOperation operation = HelpOperation::SetPath;
    std::vector<std::string> directories;   // setpath, in the order given
    bool hasTopic = false, hasBrowser = false, hasSection = false, hasHelpfile = false;
    bool hasDescription = false, hasParent = false, hasText = false, hasAliases = false;
    std::string topic;          // normalised
    std::string browser;
    std::string section;
    std::string helpfile;       // a directory
    std::string description;
    std::string parent;         // normalised
    int active = 0;             // 1 for active = true
    std::string text;           // the TEXT(...) lines made into worksheet text
    std::vector<std::string> aliases;   // in reverse order of the list
};

// Null when the request is sound (out filled), else the message to report.  Never raises;
// null operands (empty slots of a request read from a pipe) count as wrongly typed.
const char* help_request_split(const DagWord* request, HelpRequest& out);
