// Tests of the source update facility: texts of the previous release and their exact rewritten
// form with the inserted warning lines, the notify messages, the scope check and the errors.
#include "update/update.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "tests/tovu/tovu_env.h"
#include "tovu/parse_driver.h"
#include "tovu/sinks.h"

namespace {

// What one run leaves behind: the buffer's text up to its NUL, the notify messages in the order
// they came, and the error text. The text is filled in after a failure too, because the edits made
// before an error stay in the buffer.
struct Outcome {
    std::string text;
    std::vector<std::string> messages;
    std::string error;   // "" when the run succeeded
};

// Notify callback for `update` and `pass1`. The context is the `Outcome` handed over as the last
// argument of the run; the position is dropped here and checked through `collect_note` instead.
// The message is copied into a string, so the pointer need not outlive the call.
void collect(void* context, std::int32_t, const char* message) {
    static_cast<Outcome*>(context)->messages.push_back(message);
}

// `capacity` is passed by reference so that a 0 is replaced by the real size, which the caller
// then hands to the facility: 36 bytes of input give 4096, 3000 bytes give 6000. An explicit
// capacity must be at least the input's size, since the whole input is copied. The zero fill
// supplies the terminating NUL whenever there is a byte to spare.
std::vector<char> buffer_of(const std::string& input, std::int32_t& capacity) {
    if (capacity == 0) capacity = std::int32_t(std::max<std::size_t>(2 * input.size(), 4096));
    std::vector<char> buffer(std::size_t(capacity), '\0');
    std::copy(input.begin(), input.end(), buffer.begin());
    return buffer;
}

// Runs the facility on a copy of `input` in a buffer of `capacity` bytes (0: twice the text
// and at least 4096, as the callers give).
Outcome update(const std::string& input, std::int32_t capacity = 0) {
    std::vector<char> buffer = buffer_of(input, capacity);
    Outcome out;
    out.error = tovuErrorOf([&] { update_source(buffer.data(), capacity, collect, &out); });
    // The length is bounded by the buffer's size because a text that fills the buffer has no NUL
    // to stop at.
    out.text.assign(buffer.data(), strnlen(buffer.data(), buffer.size()));
    return out;
}

// Same as `update` but stops after the first pass, which does not parse. Fragments such as a lone
// `"x` can therefore be checked without a syntax error from the second pass.
Outcome pass1(const std::string& input, std::int32_t capacity = 0) {
    std::vector<char> buffer = buffer_of(input, capacity);
    Outcome out;
    out.error = tovuErrorOf([&] { update_pass1(buffer.data(), capacity, collect, &out); });
    out.text.assign(buffer.data(), strnlen(buffer.data(), buffer.size()));
    return out;
}

// The exact line the facility puts into the text. It adds 14 bytes to the message: 13 for the
// prefix and its blank, 1 for the newline. Position and capacity sums in the tests below rest on
// this size.
std::string warning(const std::string& message) { return "### WARNING: " + message + "\n"; }

const std::string kReadline = "`readline` now returns a string";
const std::string kLabels = "use of labels non-interactively can give inconsistent results";
const std::string kDefine1 = "usage of `define` has changed";
const std::string kDefine2 =
    "the define command has been completely rewritten and is incompatible with the old one;  "
    "see the help page for details";
const std::string kMaxorder =
    "maxorder has been split into numtheory[integral_basis] and algcurves[integral_basis]";
const std::string kLess =
    "< is now a function and care needs to be taken when it is used in structured types";
const std::string kColon = "`:` has been replaced by `::`";
const std::string kQuotedName = "incomplete quoted name;  use ` to end the name";

// `expected` is the complete text after the run, so an unwanted edit anywhere fails the case.
// `messages` must match in number and order as well; `name` serves to identify a failing row.
struct Case {
    const char* name;
    std::string input;
    std::string expected;
    std::vector<std::string> messages;
};

class UpdateTest : public TovuTest {};

TEST_F(UpdateTest, RewritesTextsOfThePreviousRelease) {
    // The rows pin down what counts as a match. A name must match whole, so `rgf_seq2` and
    // `xrgf_seq` stay; comments and lines starting with `?` are left alone; blanks may stand
    // between a name and the `(` it needs. A warning line goes above the first line of the
    // statement or text it concerns, and several for one line keep the order of their messages.
    // Scope warnings need the parsed statement, so they come from the second pass.
    const Case cases[] = {
        {"ditto", "x := \"+1;\n", "x := %+1;\n", {"`\"` has been replaced by `%`"}},
        {"double and triple ditto", "y := \"\"+\"\"\";\n", "y := %%+%%%;\n",
         {"`\"\"` has been replaced by `%%`", "`\"\"\"` has been replaced by `%%%`"}},
        {"renamed function", "a := rgf_seq(1, 2);\n", "a := ratseq(1, 2);\n",
         {"`rgf_seq` has been replaced by `ratseq`"}},
        {"warning above the line", "x := 1;\ny := readline(f);\nz := 2;\n",
         "x := 1;\n" + warning(kReadline) + "y := readline(f);\nz := 2;\n", {kReadline}},
        {"context before blanks", "y := readline  (f);\n",
         warning(kReadline) + "y := readline  (f);\n", {kReadline}},
        {"context not met", "y := readline;\n", "y := readline;\n", {}},
        {"replacement and warning of one name", "b := maxorder(x);\n",
         warning(kMaxorder) + "b := integral_basis(x);\n",
         {"`maxorder` has been replaced by `integral_basis`", kMaxorder}},
        {"two warnings in table order", "c := define(x);\n",
         warning(kDefine1) + warning(kDefine2) + "c := define(x);\n", {kDefine1, kDefine2}},
        {"operator as quoted name", "d := `<`(a, b);\n", warning(kLess) + "d := `<`(a, b);\n",
         {kLess}},
        {"line of the old front end", "? rgf_seq\nx := rgf_seq;\n", "? rgf_seq\nx := ratseq;\n",
         {"`rgf_seq` has been replaced by `ratseq`"}},
        {"comment", "x := 1; # rgf_seq readline(x)\n", "x := 1; # rgf_seq readline(x)\n", {}},
        {"part of a longer name", "rgf_seq2 := xrgf_seq;\n", "rgf_seq2 := xrgf_seq;\n", {}},
        {"name longer than 40 characters",
         "string0123456789012345678901234567890123456789 := 1;\n",
         "string0123456789012345678901234567890123456789 := 1;\n", {}},
        {"single colon of a parameter", "f := proc(x:integer) x end;\n",
         "f := proc(x::integer) x end;\n", {kColon}},
        {"label", "x := %1;\n", warning(kLabels) + "x := %1;\n", {kLabels}},
        {"incomplete quoted name", "x := `ab\ncd`;\n", warning(kQuotedName) + "x := `ab\ncd`;\n",
         {kQuotedName}},
        {"implicit local", "f := proc(x)\n  y := x^2;\n  y\nend;\n",
         warning("`y` is implicitly declared local") + "f := proc(x)\n  y := x^2;\n  y\nend;\n",
         {"`y` is implicitly declared local"}},
        {"table element and loop variable",
         "f := proc() t[1] := 0; for i to 3 do od end;\n",
         warning("`t` is implicitly declared local") +
             warning("`i` is implicitly declared local") +
             "f := proc() t[1] := 0; for i to 3 do od end;\n",
         {"`t` is implicitly declared local", "`i` is implicitly declared local"}},
        {"exempt and declared names",
         "f := proc(a) local b; global c; Digits := 20; _EnvX := 1; a := 1; b := 2; c := 3; "
         "printlevel := 1 end;\n",
         "f := proc(a) local b; global c; Digits := 20; _EnvX := 1; a := 1; b := 2; c := 3; "
         "printlevel := 1 end;\n",
         {}},
        {"nested procedures", "p := proc(x) local y; y := proc() x + y end end;\n",
         warning("`x` is a lexically scoped parameter") +
             warning("`y` is a lexically scoped local") +
             "p := proc(x) local y; y := proc() x + y end end;\n",
         {"`x` is a lexically scoped parameter", "`y` is a lexically scoped local"}},
        {"global of an enclosing procedure", "p := proc() global g; proc() g := 1 end end;\n",
         warning("`g` is a lexically scoped global") +
             "p := proc() global g; proc() g := 1 end end;\n",
         {"`g` is a lexically scoped global"}},
        {"reported once per procedure", "p := proc(x) proc() x + x*x end end;\n",
         warning("`x` is a lexically scoped parameter") +
             "p := proc(x) proc() x + x*x end end;\n",
         {"`x` is a lexically scoped parameter"}},
        {"warning above the statement's first line", "a := 1; f := proc()\nz := 1\nend;\n",
         warning("`z` is implicitly declared local") + "a := 1; f := proc()\nz := 1\nend;\n",
         {"`z` is implicitly declared local"}},
        {"statement after a comment line", "# old code\nf := proc() z := 1 end;\n",
         "# old code\n" + warning("`z` is implicitly declared local") +
             "f := proc() z := 1 end;\n",
         {"`z` is implicitly declared local"}},
        {"empty text", "", "", {}},
        {"only comments", "# nothing\n", "# nothing\n", {}},
    };
    for (const Case& c : cases) {
        Outcome out = update(c.input);
        EXPECT_EQ(out.error, "") << c.name;
        EXPECT_EQ(out.text, c.expected) << c.name << "\ninput: " << c.input;
        EXPECT_EQ(out.messages, c.messages) << c.name;
    }
}

// Rows of the table that pass 2 would refuse to parse are checked on pass 1 alone.
TEST_F(UpdateTest, FirstPassAlone) {
    // Replacing a ditto that touches a following name adds a blank, so `"x` grows by one byte to
    // `% x`; in `a""b` the blank is put after the `%%` and none before it. A plain line end closes
    // an open quoted name, so the `rgf_seq` on the next line is replaced, while a backslash before
    // the line end keeps the name open and the same word is left as it is.
    const Case cases[] = {
        {"ditto before a name gains a blank", "\"x", "% x", {"`\"` has been replaced by `%`"}},
        {"ditto after a name", "sin\"", "sin%", {"`\"` has been replaced by `%`"}},
        {"four double quotes match no row", "\"\"\"\"", "\"\"\"\"", {}},
        {"name at the end of the text", "rgf_seq", "ratseq",
         {"`rgf_seq` has been replaced by `ratseq`"}},
        {"quoted name replaced inside its quotes", "`rgf_seq`", "`ratseq`",
         {"`rgf_seq` has been replaced by `ratseq`"}},
        {"context at the end of the text is none", "readline", "readline", {}},
        {"no-context row", "stack", warning(
             "linalg[stack] has been renamed linalg[stackmatrix] to avoid collision with "
             "mainline stack") + "stack",
         {"linalg[stack] has been renamed linalg[stackmatrix] to avoid collision with "
          "mainline stack"}},
        {"line end ends a quoted name", "`a\nrgf_seq", "`a\nratseq",
         {"`rgf_seq` has been replaced by `ratseq`"}},
        {"escaped line end continues a quoted name", "`a\\\nrgf_seq`", "`a\\\nrgf_seq`", {}},
        {"a name followed by a quote", "a\"\"b", "a%% b", {"`\"\"` has been replaced by `%%`"}},
        {"! line skipped", "! rgf_seq\n", "! rgf_seq\n", {}},
    };
    for (const Case& c : cases) {
        Outcome out = pass1(c.input);
        EXPECT_EQ(out.error, "") << c.name;
        EXPECT_EQ(out.text, c.expected) << c.name;
        EXPECT_EQ(out.messages, c.messages) << c.name;
    }
}

TEST_F(UpdateTest, TableHasFortyOneRowsInOrder) {
    EXPECT_STREQ(update_rules[0].oldText, "\"");
    // Row 6 holds just the rename of `maxorder`. As the loop below allows one action per row, the
    // warning for the same name has to sit in a row of its own, and a run reports the rename
    // first.
    EXPECT_STREQ(update_rules[6].replacement, "integral_basis");
    EXPECT_STREQ(update_rules[40].oldText, "sscanf");
    for (const UpdateRule& rule : update_rules) {
        // `(` asks for an opening parenthesis after the name, as with `readline`, which is left
        // alone when it stands by itself; a blank asks for nothing, as with `stack`.
        EXPECT_TRUE(rule.context == ' ' || rule.context == '(') << rule.oldText;
        // Comparing the two null tests with `!=` acts as an exclusive or: a row has either a
        // replacement or a warning, not both and not neither.
        EXPECT_TRUE((rule.replacement == nullptr) != (rule.warning == nullptr)) << rule.oldText;
    }
}

// `capacity` 0 lets `buffer_of` choose a roomy buffer, for errors that come from the parser; the
// other values are picked so that one particular edit runs out of space.
struct ErrorCase {
    const char* name;
    std::string input;
    std::int32_t capacity;
    std::string error;
    std::string textAfter;   // what the buffer holds after the error
};

TEST_F(UpdateTest, ErrorsKeepTheChangesMadeSoFar) {
    // The facility needs room for the text and its NUL. `f := proc(x:integer) x end;` has 27
    // characters, so 28 bytes hold it but not the second colon. `maxorder` to `integral_basis`
    // adds 6, taking 17 characters to 23, too many for 19 bytes. In the row with `rgf_seq;
    // readline(x);` the rename shortens the text and is kept, then the 45-byte warning line does
    // not fit into 40. `abc` in 3 bytes fails before any edit, as its NUL has no place.
    const ErrorCase cases[] = {
        {"syntax error", "a := rgf_seq;\nx := (1;\n", 0, "on line 2, `;` unexpected",
         "a := ratseq;\nx := (1;\n"},
        {"premature end", "a := rgf_seq;\nx := 1", 0, "unexpected end of input",
         "a := ratseq;\nx := 1"},
        {"unterminated quoted name", "x := `abc", 0, "unexpected end of input", "x := `abc"},
        {"growing replacement does not fit", "b := maxorder(x);", 19,
         "out of space to perform replacement", "b := maxorder(x);"},
        {"warning line does not fit", "rgf_seq; readline(x);", 40,
         "out of space to perform replacement", "ratseq; readline(x);"},
        {"colon does not fit", "f := proc(x:integer) x end;", 28,
         "out of space to perform replacement", "f := proc(x:integer) x end;"},
        {"text fills the buffer", "abc", 3, "out of space to perform replacement", "abc"},
    };
    for (const ErrorCase& c : cases) {
        // A copy is needed because `buffer_of` writes the chosen size back, and that same number
        // must reach `update_source`.
        std::int32_t capacity = c.capacity;
        std::vector<char> buffer;
        if (capacity == 0) {
            buffer = buffer_of(c.input, capacity);
        } else {
            buffer.assign(std::size_t(capacity) + 1, '\0');   // one guard byte past the capacity
            std::copy(c.input.begin(), c.input.end(), buffer.begin());
        }
        Outcome out;
        out.error = tovuErrorOf([&] { update_source(buffer.data(), capacity, collect, &out); });
        EXPECT_EQ(out.error, c.error) << c.name;
        // The read includes the guard byte. For `abc` in a capacity of 3 it is the NUL that ends
        // the text at 3 characters; a nonzero byte written there would appear as a fourth
        // character and fail the comparison.
        EXPECT_EQ(std::string(buffer.data(), strnlen(buffer.data(), buffer.size())), c.textAfter)
            << c.name;
    }
}

// ---- callback positions and many edits in one pass ------------------------------------------------
// Each position is where the flagged text lies in the text as it stands when the callback runs:
// after the edits made before it, not after those that follow.
struct Note {
    // The defaulted comparison lets whole vectors of notes be compared with one `EXPECT_EQ`,
    // position and message together.
    std::int32_t position;
    std::string message;
    bool operator==(const Note&) const = default;
};

// GoogleTest finds this operator through the argument's type and prints notes as `50: message` in
// a failure instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Note& n) {
    return os << n.position << ": " << n.message;
}

// Counterpart of `Outcome` for tests that check positions as well as messages.
struct Noted {
    std::string text;
    std::vector<Note> notes;
    std::string error;
};

void collect_note(void* context, std::int32_t position, const char* message) {
    static_cast<Noted*>(context)->notes.push_back({position, message});
}

// Runs both passes, or the first alone for texts the parser would refuse. `capacity` has the same
// meaning as in `update`: 0 lets `buffer_of` choose.
Noted update_noted(const std::string& input, bool firstPassOnly = false,
                   std::int32_t capacity = 0) {
    std::vector<char> buffer = buffer_of(input, capacity);
    Noted out;
    out.error = tovuErrorOf([&] {
        if (firstPassOnly) update_pass1(buffer.data(), capacity, collect_note, &out);
        else update_source(buffer.data(), capacity, collect_note, &out);
    });
    out.text.assign(buffer.data(), strnlen(buffer.data(), buffer.size()));
    return out;
}

std::int32_t size_of(const std::string& s) { return std::int32_t(s.size()); }

std::string implicit_local(const std::string& name) {
    return "`" + name + "` is implicitly declared local";
}

const std::string kRgf = "`rgf_seq` has been replaced by `ratseq`";
const std::string kDitto = "`\"` has been replaced by `%`";
// Size of one inserted `readline` warning line: 31 characters of message plus 14, so 45. It must
// stay below `kReadline`, since constants of this kind in one file are initialised from top to
// bottom and this one reads the other.
const std::int32_t kReadlineLine = size_of(warning(kReadline));

struct NoteCase {
    const char* name;
    std::string input;
    bool firstPassOnly;
    std::string expected;
    std::vector<Note> notes;
};

TEST_F(UpdateTest, CallbackPositionsFollowTheEditsBeforeThem) {
    const std::string y = implicit_local("y"), z = implicit_local("z");
    // In `y := readline(f); z := readline(g);` the names start at 5 and 23. The first note comes
    // once its own warning line is in, at 5 + 45 = 50; the second when two lines are in, at 23 +
    // 90 = 113, and the first is not corrected afterwards. A rename counts too: with `rgf_seq`
    // shortened by one, the `readline` of the next line is at 18 instead of 19. Scope warnings
    // point at the start of their statement, not at the variable, and follow the colons of that
    // statement because the check runs once it is parsed.
    const std::int32_t W = kReadlineLine, Wy = size_of(warning(y)), Wz = size_of(warning(z));
    const NoteCase cases[] = {
        {"two warning lines above one line", "y := readline(f); z := readline(g);\n", false,
         warning(kReadline) + warning(kReadline) + "y := readline(f); z := readline(g);\n",
         {{5 + W, kReadline}, {23 + 2 * W, kReadline}}},
        {"shorter replacement before a warning line", "a := rgf_seq;\nb := readline(x);\n", false,
         "a := ratseq;\n" + warning(kReadline) + "b := readline(x);\n",
         {{5, kRgf}, {18 + W, kReadline}}},
        {"warning line above a replaced line start", "rgf_seq(readline(x));\n", false,
         warning(kReadline) + "ratseq(readline(x));\n", {{0, kRgf}, {7 + W, kReadline}}},
        {"blank after a ditto before a warning", "\"x + readline(y)", true,
         warning(kReadline) + "% x + readline(y)", {{0, kDitto}, {6 + W, kReadline}}},
        {"colon below a warning line of the first pass",
         "readline(a); f := proc(x:integer) x end;\n", false,
         warning(kReadline) + "readline(a); f := proc(x::integer) x end;\n",
         {{W, kReadline}, {24 + W, kColon}}},
        {"scope warning after a colon of its statement",
         "a := 1; f := proc(x:integer)\n y := x\nend;\n", false,
         warning(y) + "a := 1; f := proc(x::integer)\n y := x\nend;\n",
         {{19, kColon}, {8 + Wy, y}}},
        {"two statements of one line", "f := proc() y := 1 end; g := proc() z := 2 end;\n",
         false, warning(y) + warning(z) + "f := proc() y := 1 end; g := proc() z := 2 end;\n",
         {{Wy, y}, {24 + Wy + Wz, z}}},
    };
    for (const NoteCase& c : cases) {
        Noted out = update_noted(c.input, c.firstPassOnly);
        EXPECT_EQ(out.error, "") << c.name;
        EXPECT_EQ(out.text, c.expected) << c.name;
        EXPECT_EQ(out.notes, c.notes) << c.name;
    }
}

// `messages` shows where the run stopped: an edit that does not fit is not reported, so the list
// ends with the last edit that reached the text.
struct BatchErrorCase {
    const char* name;
    std::string input;
    std::int32_t extra;   // capacity = input size + extra
    std::string error;
    std::string textAfter;
    std::vector<std::string> messages;
};

// Where several edits are waiting when the buffer runs out or the parse fails: those made
// before the error are in the text, the one that did not fit and all after it are not.
TEST_F(UpdateTest, ErrorInTheMiddleOfABatchOfEdits) {
    const std::string oos = "out of space to perform replacement";
    const std::string y = implicit_local("y");
    const std::int32_t W = kReadlineLine, Wy = size_of(warning(y));
    const std::string twoOnOneLine = "y := readline(f); z := readline(g);\n";
    const std::string typed = "f := proc(x:integer)\n y := x\nend;\n";
    const std::string typedUpdated = "f := proc(x::integer)\n y := x\nend;\n";
    const std::string growing = "readline(a); readline(b); maxorder(c);\n";
    // Each pair of sizes lies one byte either side of the limit. Two warning lines need 2 * W plus
    // 1 for the NUL, so 2 * W fails on the second line and 2 * W + 1 succeeds. The typed procedure
    // needs 1 for the colon, Wy for the warning line and 1 for the NUL, so 2 + Wy fits and 1 + Wy
    // does not. The growing rename adds 6 to two warning lines and the NUL, 2 * W + 7 in total,
    // and is given one byte less.
    const BatchErrorCase cases[] = {
        {"second warning line of a line does not fit", twoOnOneLine, 2 * W, oos,
         warning(kReadline) + twoOnOneLine, {kReadline}},
        {"both warning lines fit exactly", twoOnOneLine, 2 * W + 1, "",
         warning(kReadline) + warning(kReadline) + twoOnOneLine, {kReadline, kReadline}},
        {"scope warning after the colon does not fit", typed, 1 + Wy, oos, typedUpdated,
         {kColon}},
        {"scope warning fits exactly", typed, 2 + Wy, "", warning(y) + typedUpdated, {kColon, y}},
        {"replacement after two warning lines does not fit", growing, 2 * W + 6, oos,
         warning(kReadline) + warning(kReadline) + growing, {kReadline, kReadline}},
        // The line is the input's: the warning line put in above does not count.
        {"parse error keeps the edits of both passes",
         "readline(a); f := proc(x:integer) x end;\nx := (1;\n", 4096, "on line 2, `;` unexpected",
         warning(kReadline) + "readline(a); f := proc(x::integer) x end;\nx := (1;\n",
         {kReadline, kColon}},
    };
    for (const BatchErrorCase& c : cases) {
        Outcome out = update(c.input, size_of(c.input) + c.extra);
        EXPECT_EQ(out.error, c.error) << c.name;
        EXPECT_EQ(out.text, c.textAfter) << c.name;
        EXPECT_EQ(out.messages, c.messages) << c.name;
    }
}

// Hundreds of edits in one pass, checked against the text and positions built line by line.
TEST_F(UpdateTest, ManyEditsInOneText) {
    std::string input, expected;
    std::vector<Note> notes;
    // Every third line gets a warning line, a shorter name or a ditto, so the distance between
    // input and output positions keeps changing in both size and direction. `expected` grows along
    // with `input`, and its size at each step is the offset at which the next output line starts.
    for (int i = 0; i < 300; ++i) {
        std::string n = std::to_string(i);
        switch (i % 3) {
        case 0:
            input += "r" + n + " := readline(x);\n";
            expected += warning(kReadline);
            // The warning line must be appended before this sum, because the callback sees the
            // text with it in place. The 5 is the letter before the number plus the four
            // characters of ` := `; for i = 0 this gives 45 + 1 + 5 = 51.
            notes.push_back({size_of(expected) + size_of(n) + 5, kReadline});
            expected += "r" + n + " := readline(x);\n";
            break;
        case 1:
            input += "s" + n + " := rgf_seq(y);\n";
            // No line is inserted for a rename or a ditto, so the position is taken before this
            // line is appended: for i = 1, 64 bytes precede it and the note is at 64 + 1 + 5 = 70.
            notes.push_back({size_of(expected) + size_of(n) + 5, kRgf});
            expected += "s" + n + " := ratseq(y);\n";
            break;
        default:
            input += "t" + n + " := \"+1;\n";
            notes.push_back({size_of(expected) + size_of(n) + 5, kDitto});
            expected += "t" + n + " := %+1;\n";
            break;
        }
    }
    // One line with many warnings: every warning line goes above it, in order.
    std::string line, lineWarnings;
    std::vector<Note> lineNotes;
    for (int k = 0; k < 200; ++k) {
        // When warning k is reported, k + 1 warning lines stand above the line. Each `readline(x);
        // ` is 13 bytes long, so the first two notes are at 45 and 13 + 90 = 103, counted from the
        // start of this block.
        lineNotes.push_back({size_of(line) + (k + 1) * kReadlineLine, kReadline});
        line += "readline(x); ";
        lineWarnings += warning(kReadline);
    }
    // Moves the notes from block offsets to text offsets. This has to happen before the warning
    // lines and the line itself are added to `expected`, while its size is still the start of the
    // block.
    for (Note& n : lineNotes) n.position += size_of(expected);
    notes.insert(notes.end(), lineNotes.begin(), lineNotes.end());
    input += line + "\n";
    expected += lineWarnings + line + "\n";

    // The updated text and its NUL fill the buffer exactly.
    Noted out = update_noted(input, false, size_of(expected) + 1);
    EXPECT_EQ(out.error, "");
    // A failure reports the offset of the first difference rather than two long texts.
    // `std::mismatch` gets both end iterators, so it stops at the end of the shorter text.
    EXPECT_TRUE(out.text == expected) << "first difference at "
        << std::mismatch(out.text.begin(), out.text.end(), expected.begin(), expected.end())
                   .first - out.text.begin();
    EXPECT_EQ(out.notes, notes);
}

// One statement with many typed parameters and many undeclared assignments: the colons are
// replaced while it is parsed, the scope warnings then go in above it, in front of them.
TEST_F(UpdateTest, ManyColonsAndScopeWarningsInOneStatement) {
    std::string params, body, paramsUpdated;
    std::vector<std::int32_t> colons;
    const std::string head = "a := 1; f := proc(";
    for (int i = 0; i < 40; ++i) {
        std::string n = std::to_string(i);
        if (i > 0) { params += ", "; paramsUpdated += ", "; }
        params += "p" + n;
        // Taken after the parameter's name is added and before its colon. `params` holds the old
        // single colons, so i is added for those already doubled: p0 gives 18 + 2 = 20, p1 gives
        // 18 + 14 + 1 = 33.
        colons.push_back(size_of(head) + size_of(params) + i);   // i colons before it are "::"
        params += ":integer";
        paramsUpdated += "p" + n + "::integer";
        // The `q` names are assigned without a declaration and each earns a warning; the `p` names
        // on the right are parameters of the same procedure and earn none.
        body += " q" + n + " := p" + n + ";";
    }
    const std::string input = head + params + ")" + body + " end;\n";
    std::vector<Note> notes;
    // The colon notes come first and contain no warning lines, as these are inserted after the
    // statement has been parsed.
    for (std::int32_t at : colons) notes.push_back({at, kColon});
    std::string warnings;
    for (int i = 0; i < 40; ++i) {
        std::string message = implicit_local("q" + std::to_string(i));
        warnings += warning(message);
        // `warnings` already includes the current line, so the position is the statement's start
        // pushed down by the lines so far: 8 + 47 = 55 for q0.
        notes.push_back({8 + size_of(warnings), message});   // the statement starts at 8
    }
    Noted out = update_noted(input);
    EXPECT_EQ(out.error, "");
    EXPECT_EQ(out.text, warnings + head + paramsUpdated + ")" + body + " end;\n");
    EXPECT_EQ(out.notes, notes);
}

TEST_F(UpdateTest, ExactFitSucceeds) {
    // The text and its NUL fill the buffer; the replacement shrinks it by one.
    std::string input = "rgf_seq;";
    Outcome out = update(input, std::int32_t(input.size() + 1));
    EXPECT_EQ(out.error, "");
    EXPECT_EQ(out.text, "ratseq;");
}

TEST_F(UpdateTest, ErrorHookIsRemovedAfterTheRun) {
    // The result is ignored; the run is there for what it might leave behind. It accepts the
    // single colon and doubles it, whereas the plain parse that follows must again refuse the same
    // text.
    update("f := proc(x:integer) x end;\n");
    const char* error = nullptr;
    Dag d = parse_text_full("proc(x:integer) x end;", &error, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr, false);
    EXPECT_EQ(d, nullptr);
    ASSERT_NE(error, nullptr);
    EXPECT_STREQ(error, "`:` is obsolete, use `::` instead");
}

// ---- the scope check on parsed statements ----------------------------------------------------------

std::intptr_t ref(const DagWord* d, unsigned type) {
    EXPECT_EQ(dag_type(d), type);
    return dag_type(d) == type ? dag_word(d, 1) : 99999;
}

TEST_F(UpdateTest, NamesBecomeReferences) {
    Dag p = parse_text("proc(a) local b; b := a + c; nargs, args, procname end;");
    ASSERT_NE(p, nullptr);
    // The check rewrites the procedure in place, so the operands are read from the same `p`
    // afterwards. Operand 5 is the body.
    update_scope_check(p, sink_ignore_error, nullptr);
    Dag body = dag_op(p, 5);
    ASSERT_EQ(dag_type(body), DAG_STATSEQ);
    Dag assign = dag_op(body, 1);
    EXPECT_EQ(ref(dag_op(assign, 1), DAG_LOCAL), 1);
    Dag sum = dag_op(assign, 2);
    ASSERT_EQ(dag_type(sum), DAG_SUM);
    EXPECT_EQ(ref(dag_op(sum, 1), DAG_PARAM), 1);
    EXPECT_EQ(dag_type(dag_op(sum, 3)), DAG_NAME);   // c is global
    Dag seq = dag_op(body, 2);
    ASSERT_EQ(dag_type(seq), DAG_EXPSEQ);
    // The three special names share the parameter type but use indexes below those of declared
    // parameters, which start at 1: `nargs` is 0, `args` is -1 and `procname` is -2.
    EXPECT_EQ(ref(dag_op(seq, 1), DAG_PARAM), 0);
    EXPECT_EQ(ref(dag_op(seq, 2), DAG_PARAM), -1);
    EXPECT_EQ(ref(dag_op(seq, 3), DAG_PARAM), -2);
}

TEST_F(UpdateTest, ImplicitLocalsJoinTheLocals) {
    Dag p = parse_text("proc() local a; a := 1; z := 2; z end;");
    ASSERT_NE(p, nullptr);
    update_scope_check(p, sink_ignore_error, nullptr);
    Dag locals = dag_op(p, 2);
    // The length includes the node's own header word, so 3 stands for two names: the declared `a`
    // and the added `z`.
    ASSERT_EQ(dag_length(locals), 3u);
    EXPECT_STREQ(dag_text(dag_op(locals, 2)), "z");
    Dag body = dag_op(p, 5);
    // The new local takes the next free index, and both the assignment and the later use of `z`
    // must refer to it.
    EXPECT_EQ(ref(dag_op(dag_op(body, 2), 1), DAG_LOCAL), 2);
    EXPECT_EQ(ref(dag_op(body, 3), DAG_LOCAL), 2);
}

TEST_F(UpdateTest, LexicalTableOfANestedProcedure) {
    Dag p = parse_text("proc(x) local y; proc() x + y end end;");
    ASSERT_NE(p, nullptr);
    std::vector<std::string> reports;
    update_scope_check(
        p, [](void* c, const char* m) { static_cast<std::vector<std::string>*>(c)->push_back(m); },
        &reports);
    EXPECT_EQ(reports, (std::vector<std::string>{"`x` is a lexically scoped parameter",
                                                 "`y` is a lexically scoped local"}));
    Dag inner = dag_op(dag_op(p, 5), 1);
    ASSERT_EQ(dag_type(inner), DAG_PROC);
    // Operand 8 lists the names taken from the enclosing procedure as pairs of name and reference,
    // the reference being the one valid in that outer procedure. Two pairs and the header word
    // make a length of 5.
    Dag table = dag_op(inner, 8);
    ASSERT_EQ(dag_length(table), 5u);
    EXPECT_STREQ(dag_text(dag_op(table, 1)), "x");
    EXPECT_EQ(ref(dag_op(table, 2), DAG_PARAM), 1);
    EXPECT_STREQ(dag_text(dag_op(table, 3)), "y");
    EXPECT_EQ(ref(dag_op(table, 4), DAG_LOCAL), 1);
    Dag sum = dag_op(dag_op(inner, 5), 1);
    // The sign tells the kind and the number tells the pair: `x`, a parameter in pair 1, becomes
    // -1, and `y`, a local in pair 2, becomes 2. The number is not the outer index, since `y` is
    // local 1 there.
    EXPECT_EQ(ref(dag_op(sum, 1), DAG_LEXICAL), -1);
    EXPECT_EQ(ref(dag_op(sum, 3), DAG_LEXICAL), 2);
    // The outer procedure's own names.
    EXPECT_EQ(dag_type(dag_op(p, 8)), DAG_EXPSEQ);
    // The outer procedure takes nothing from outside, so its table is an empty sequence.
    EXPECT_TRUE(dag_is_null(dag_op(p, 8)));
}

TEST_F(UpdateTest, StatementsOutsideProceduresKeepTheirNames) {
    // The assigned `y` would be made an implicit local inside a procedure; at the top level it
    // stays a plain name and nothing is reported.
    Dag s = parse_text("y := x + 1;");
    ASSERT_NE(s, nullptr);
    std::vector<std::string> reports;
    update_scope_check(
        s, [](void* c, const char* m) { static_cast<std::vector<std::string>*>(c)->push_back(m); },
        &reports);
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(dag_type(dag_op(s, 1)), DAG_NAME);
}

TEST_F(UpdateTest, LargeTextKeepsItsStatements) {
    std::string input;
    // Each line has one rename and one ditto, hence the 1000 messages for 500 lines. The `:` that
    // ends each statement is a separator and must not be doubled like the colon of a typed
    // parameter. At 9890 bytes the input is also large enough for `buffer_of` to choose twice its
    // size instead of 4096.
    for (int i = 0; i < 500; ++i) input += "f" + std::to_string(i) + " := rgf_seq(\"):\n";
    Outcome out = update(input);
    EXPECT_EQ(out.error, "");
    EXPECT_EQ(out.messages.size(), 1000u);
    EXPECT_EQ(out.text.find("rgf_seq"), std::string::npos);
    EXPECT_NE(out.text.find("f499 := ratseq(%):\n"), std::string::npos);
}

}  // namespace
