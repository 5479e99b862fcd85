/* The anchor of the parser's benchmark: a parser of the language's statements as an ordinary
 * bison-generated C parser with a hand-written C scanner would be, to measure the kernel
 * library's parser against in the same run.
 *
 * It has the library grammar's nonterminals, rules and precedences (statements, if, for and
 * while loops, procedures with their parts, the operator levels from -> down to ::, numbers,
 * calls, indexing, lists, sets, strings, catenation) and reads one statement per call, which it
 * accepts at its terminator without reading past it, as the library does.  Its values are the
 * nodes of a plain syntax tree: each node from a bump allocator, sequences as chains of cells,
 * names interned in a hash table that lives as long as the parser, integers of up to 18 digits
 * as machine words and longer ones, floats and strings as spans of the text.  What it leaves
 * out of the library's work: big integers, the DAG form (flat sums and products, the checks of
 * assignment targets and arrow parameters) and error messages beyond the position. */

%define api.pure full
%define api.prefix {anchor_yy}
%define api.value.type {struct ANode*}
%parse-param {struct AnchorParser* p}
%lex-param {struct AnchorParser* p}

%code requires {
struct ANode;
struct AnchorParser;
}

%code {
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "anchor_parse.h"

enum {
    A_SEQ = 1, A_CELL, A_NAME, A_INT, A_BIGINT, A_FLOAT, A_STRING, A_ASSIGN, A_IF, A_FOR, A_BINARY,
    A_UNARY, A_CALL, A_INDEX, A_LIST, A_SET, A_UNEVAL, A_PROC, A_CATENATE, A_RANGE, A_DECLARE,
    A_EMPTY, A_CLAUSE
};

struct ANode {
    int op;
    int sub;               /* the operator's character or token of A_BINARY and A_UNARY */
    struct ANode* a;
    struct ANode* b;
    struct ANode* next;    /* cells: the next one; sequences: the last cell */
    const char* text;      /* names, long numbers, floats, strings */
    long value;            /* integers; the length of text */
};

/* Nodes come from blocks of a bump allocator that anchor_parser_reset empties. */
enum { ARENA_BLOCK = 1 << 20 };
struct ArenaBlock {
    struct ArenaBlock* next;
    size_t used;
    char data[ARENA_BLOCK];
};

struct NameEntry {
    uint64_t hash;
    struct ANode* name;
};

struct AnchorParser {
    const char* at;        /* the next character */
    const char* end;
    struct ArenaBlock* block;
    struct ArenaBlock* spare;
    struct NameEntry* names;   /* open addressing, a power of two */
    size_t nameSlots;
    size_t nameCount;
    int failed;
    struct ANode* result;  /* the statement parsed last; null for blanks alone */
};

static void* arenaTake(struct AnchorParser* p, size_t bytes) {
    bytes = (bytes + 15) & ~(size_t)15;
    if (p->block == NULL || p->block->used + bytes > ARENA_BLOCK) {
        struct ArenaBlock* b = p->spare;
        if (b != NULL) p->spare = b->next;
        else b = (struct ArenaBlock*)malloc(sizeof(struct ArenaBlock));
        b->next = p->block;
        b->used = 0;
        p->block = b;
    }
    void* r = p->block->data + p->block->used;
    p->block->used += bytes;
    return r;
}

static struct ANode* node(struct AnchorParser* p, int op, int sub, struct ANode* a, struct ANode* b) {
    struct ANode* n = (struct ANode*)arenaTake(p, sizeof(struct ANode));
    n->op = op;
    n->sub = sub;
    n->a = a;
    n->b = b;
    n->next = NULL;
    n->text = NULL;
    n->value = 0;
    return n;
}

static struct ANode* binary(struct AnchorParser* p, int sub, struct ANode* a, struct ANode* b) {
    return node(p, A_BINARY, sub, a, b);
}

/* A sequence of one item, and an item appended to a sequence (a non-sequence starts one). */
static struct ANode* seqOf(struct AnchorParser* p, struct ANode* item) {
    struct ANode* cell = node(p, A_CELL, 0, item, NULL);
    struct ANode* s = node(p, A_SEQ, 0, cell, NULL);
    s->next = cell;
    return s;
}

static struct ANode* seqAdd(struct AnchorParser* p, struct ANode* s, struct ANode* item) {
    if (s == NULL || s->op != A_SEQ) s = seqOf(p, s);
    struct ANode* cell = node(p, A_CELL, 0, item, NULL);
    s->next->next = cell;
    s->next = cell;
    return s;
}

static uint64_t hashText(const char* s, size_t n) {
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < n; ++i) h = (h ^ (unsigned char)s[i]) * 1099511628211ull;
    return h;
}

/* The one NAME node of a name, made the first time the name is met. */
static struct ANode* intern(struct AnchorParser* p, const char* s, size_t n) {
    if (2 * (p->nameCount + 1) > p->nameSlots) {
        size_t slots = p->nameSlots ? 2 * p->nameSlots : 1024;
        struct NameEntry* t = (struct NameEntry*)calloc(slots, sizeof(struct NameEntry));
        for (size_t i = 0; i < p->nameSlots; ++i) {
            if (p->names[i].name == NULL) continue;
            size_t j = p->names[i].hash & (slots - 1);
            while (t[j].name != NULL) j = (j + 1) & (slots - 1);
            t[j] = p->names[i];
        }
        free(p->names);
        p->names = t;
        p->nameSlots = slots;
    }
    uint64_t h = hashText(s, n);
    size_t j = h & (p->nameSlots - 1);
    for (;; j = (j + 1) & (p->nameSlots - 1)) {
        struct ANode* e = p->names[j].name;
        if (e == NULL) break;
        if (p->names[j].hash == h && (size_t)e->value == n && memcmp(e->text, s, n) == 0) return e;
    }
    struct ANode* name = (struct ANode*)malloc(sizeof(struct ANode) + n + 1);
    char* text = (char*)(name + 1);
    memcpy(text, s, n);
    text[n] = 0;
    memset(name, 0, sizeof *name);
    name->op = A_NAME;
    name->text = text;
    name->value = (long)n;
    p->names[j].hash = h;
    p->names[j].name = name;
    ++p->nameCount;
    return name;
}

static struct ANode* span(struct AnchorParser* p, int op, const char* s, size_t n) {
    struct ANode* r = node(p, op, 0, NULL, NULL);
    r->text = s;
    r->value = (long)n;
    return r;
}

static int anchor_yylex(struct ANode** value, struct AnchorParser* p);
static void anchor_yyerror(struct AnchorParser* p, const char* message) {
    (void)message;
    p->failed = 1;
}
}

%token T_ASSIGN T_DCOLON T_RANGE T_NAME T_INTEGER T_INTEXP
%token T_NEUTRAL T_ANDSTAR T_ATAT T_AT T_LE T_NE T_GE
%token T_STRING T_ARROW T_POWER
%token T_AND T_BY T_DO T_ELIF T_ELSE
%token T_END_WORD T_FI T_FOR T_FROM T_GLOBAL T_IF T_IN
%token T_LOCAL T_MINUS_UNION T_MOD T_NOT T_OD T_OPTION T_OR
%token T_PROC T_THEN T_TO T_WHILE

%right T_ARROW
%left T_OR
%left T_AND
%precedence T_NOT
%left '*' '/' T_AT T_ANDSTAR
%nonassoc T_POWER T_ATAT
%precedence '!'
%left T_NEUTRAL
%nonassoc T_DCOLON

%start top

%%

top
    : %empty                    { p->result = NULL; }
    | statement ';'             { p->result = $1; YYACCEPT; }
    | statement ':'             { p->result = $1; YYACCEPT; }
    ;

statement
    : %empty                    { $$ = NULL; }
    | exprseq                   { $$ = $1; }
    | exprseq T_ASSIGN exprseq  { $$ = node(p, A_ASSIGN, 0, $1, $3); }
    | if_head T_FI              { $$ = $1; }
    | if_head T_ELSE stat_seq T_FI
                                { $$ = seqAdd(p, $1, $3); }
    | T_FOR T_NAME clauses T_DO stat_seq T_OD
                                { $$ = node(p, A_FOR, 0, seqAdd(p, $3, $2), $5); }
    | clauses T_DO stat_seq T_OD
                                { $$ = node(p, A_FOR, 0, $1, $3); }
    | T_FOR T_NAME T_IN expr T_DO stat_seq T_OD
                                { $$ = node(p, A_FOR, T_IN, seqAdd(p, seqOf(p, $2), $4), $6); }
    | T_FOR T_NAME T_IN expr T_WHILE expr T_DO stat_seq T_OD
                                { $$ = node(p, A_FOR, T_IN, seqAdd(p, seqAdd(p, seqOf(p, $2), $4), $6), $8); }
    ;

stat_seq
    : statement                 { $$ = seqOf(p, $1); }
    | stat_seq ';' statement    { $$ = seqAdd(p, $1, $3); }
    | stat_seq ':' statement    { $$ = seqAdd(p, $1, $3); }
    ;

if_head
    : T_IF expr T_THEN stat_seq { $$ = seqAdd(p, seqOf(p, $2), $4); $$->sub = A_IF; }
    | if_head T_ELIF expr T_THEN stat_seq
                                { $$ = seqAdd(p, seqAdd(p, $1, $3), $5); }
    ;

clauses
    : %empty                    { $$ = seqOf(p, NULL); }
    | clauses T_FROM expr       { $$ = seqAdd(p, $1, node(p, A_CLAUSE, T_FROM, $3, NULL)); }
    | clauses T_BY expr         { $$ = seqAdd(p, $1, node(p, A_CLAUSE, T_BY, $3, NULL)); }
    | clauses T_TO expr         { $$ = seqAdd(p, $1, node(p, A_CLAUSE, T_TO, $3, NULL)); }
    | clauses T_WHILE expr      { $$ = seqAdd(p, $1, node(p, A_CLAUSE, T_WHILE, $3, NULL)); }
    ;

exprseq
    : expr                      { $$ = $1; }
    | exprseq ',' expr          { $$ = seqAdd(p, $1, $3); }
    ;

expr
    : sum_expr
    | mod_expr
    | range_operand T_RANGE range_operand
                                { $$ = node(p, A_RANGE, 0, $1, $3); }
    | relation
    | range_expr '$' rel_expr   { $$ = binary(p, '$', $1, $3); }
    | T_NOT expr                { $$ = node(p, A_UNARY, T_NOT, $2, NULL); }
    | expr T_OR expr            { $$ = binary(p, T_OR, $1, $3); }
    | expr T_AND expr           { $$ = binary(p, T_AND, $1, $3); }
    | expr T_ARROW expr         { $$ = binary(p, T_ARROW, $1, $3); }
    ;

rel_expr
    : range_expr
    | relation
    ;

relation
    : range_expr '=' range_expr  { $$ = binary(p, '=', $1, $3); }
    | range_expr T_NE range_expr { $$ = binary(p, T_NE, $1, $3); }
    | range_expr '<' range_expr  { $$ = binary(p, '<', $1, $3); }
    | range_expr '>' range_expr  { $$ = binary(p, '<', $3, $1); }
    | range_expr T_LE range_expr { $$ = binary(p, T_LE, $1, $3); }
    | range_expr T_GE range_expr { $$ = binary(p, T_LE, $3, $1); }
    ;

range_expr
    : sum_expr
    | mod_expr
    | range_operand T_RANGE range_operand
                                 { $$ = node(p, A_RANGE, 0, $1, $3); }
    ;

range_operand
    : sum_expr
    | mod_expr
    ;

mod_expr
    : sum_expr T_MOD term_expr   { $$ = binary(p, T_MOD, $1, $3); }
    ;

sum_expr
    : term_expr
    | '+' term_expr              { $$ = $2; }
    | '-' term_expr              { $$ = node(p, A_UNARY, '-', $2, NULL); }
    | sum_expr '+' term_expr     { $$ = binary(p, '+', $1, $3); }
    | sum_expr '-' term_expr     { $$ = binary(p, '-', $1, $3); }
    | sum_expr T_MINUS_UNION term_expr
                                 { $$ = binary(p, T_MINUS_UNION, $1, $3); }
    ;

term_expr
    : neut_expr
    | term_expr '*' term_expr    { $$ = binary(p, '*', $1, $3); }
    | term_expr '/' term_expr    { $$ = binary(p, '/', $1, $3); }
    | term_expr T_AT term_expr   { $$ = binary(p, T_AT, $1, $3); }
    | term_expr T_ANDSTAR term_expr
                                 { $$ = binary(p, T_ANDSTAR, $1, $3); }
    | term_expr T_POWER term_expr
                                 { $$ = binary(p, '^', $1, $3); }
    | term_expr T_ATAT term_expr { $$ = binary(p, T_ATAT, $1, $3); }
    | term_expr '!'              { $$ = node(p, A_UNARY, '!', $1, NULL); }
    ;

neut_expr
    : T_INTEGER
    | float_number
    | T_NAME
    | postfix
    | T_NEUTRAL num_expr         { $$ = node(p, A_UNARY, T_NEUTRAL, $1, $2); }
    | neut_expr T_NEUTRAL neut_expr
                                 { $$ = node(p, A_CALL, 0, $2, seqAdd(p, $1, $3)); }
    | neut_expr T_DCOLON neut_expr
                                 { $$ = node(p, A_DECLARE, 0, $1, $3); }
    ;

pneut_expr
    : number
    | T_NAME
    | postfix
    | T_NEUTRAL num_expr         { $$ = node(p, A_UNARY, T_NEUTRAL, $1, $2); }
    ;

num_expr
    : number
    | T_NAME
    | postfix
    ;

number
    : T_INTEGER
    | float_number
    ;

float_number
    : T_INTEXP                   { $$ = node(p, A_FLOAT, 0, $1, NULL); }
    | T_INTEGER '.' T_INTEGER    { $$ = node(p, A_FLOAT, 0, $1, $3); }
    | T_INTEGER '.' T_INTEXP     { $$ = node(p, A_FLOAT, 0, $1, $3); }
    | '.' T_INTEGER              { $$ = node(p, A_FLOAT, 0, NULL, $2); }
    | '.' T_INTEXP               { $$ = node(p, A_FLOAT, 0, NULL, $2); }
    | T_INTEGER '.'              { $$ = node(p, A_FLOAT, 0, $1, NULL); }
    ;

postfix
    : T_STRING
    | '(' exprseq ')'            { $$ = $2; }
    | '{' '}'                    { $$ = node(p, A_SET, 0, NULL, NULL); }
    | '{' exprseq '}'            { $$ = node(p, A_SET, 0, $2, NULL); }
    | '[' ']'                    { $$ = node(p, A_LIST, 0, NULL, NULL); }
    | '[' exprseq ']'            { $$ = node(p, A_LIST, 0, $2, NULL); }
    | '\'' exprseq '\''          { $$ = node(p, A_UNEVAL, 0, $2, NULL); }
    | '<' angle_seq '>'          { $$ = node(p, A_LIST, '<', $2, NULL); }
    | T_PROC '(' parameters ')' proc_parts stat_seq T_END_WORD
                                 { $$ = node(p, A_PROC, 0, seqAdd(p, $3, $5), $6); }
    | T_NAME '(' ')'             { $$ = node(p, A_CALL, 0, $1, NULL); }
    | T_NAME '(' exprseq ')'     { $$ = node(p, A_CALL, 0, $1, $3); }
    | T_NAME '[' ']'             { $$ = node(p, A_INDEX, 0, $1, NULL); }
    | T_NAME '[' exprseq ']'     { $$ = node(p, A_INDEX, 0, $1, $3); }
    | T_NAME '.' catright        { $$ = node(p, A_CATENATE, 0, $1, $3); }
    | postfix '(' ')'            { $$ = node(p, A_CALL, 0, $1, NULL); }
    | postfix '(' exprseq ')'    { $$ = node(p, A_CALL, 0, $1, $3); }
    | postfix '[' ']'            { $$ = node(p, A_INDEX, 0, $1, NULL); }
    | postfix '[' exprseq ']'    { $$ = node(p, A_INDEX, 0, $1, $3); }
    | postfix '.' catright       { $$ = node(p, A_CATENATE, 0, $1, $3); }
    ;

catright
    : T_NAME
    | T_INTEGER
    | '(' exprseq ')'            { $$ = $2; }
    ;

angle_seq
    : range_expr                 { $$ = $1; }
    | angle_seq ',' range_expr   { $$ = seqAdd(p, $1, $3); }
    ;

parameters
    : %empty                     { $$ = NULL; }
    | declarations               { $$ = $1; }
    ;

declarations
    : declaration                { $$ = $1; }
    | declarations ',' declaration
                                 { $$ = seqAdd(p, $1, $3); }
    ;

declaration
    : T_NAME                     { $$ = $1; }
    | T_NAME T_DCOLON pneut_expr { $$ = node(p, A_DECLARE, 0, $1, $3); }
    ;

names
    : T_NAME                     { $$ = $1; }
    | names ',' T_NAME           { $$ = seqAdd(p, $1, $3); }
    ;

proc_parts
    : %empty                     { $$ = seqOf(p, NULL); }
    | proc_parts T_LOCAL declarations ';'
                                 { $$ = seqAdd(p, $1, node(p, A_CLAUSE, T_LOCAL, $3, NULL)); }
    | proc_parts T_GLOBAL names ';'
                                 { $$ = seqAdd(p, $1, node(p, A_CLAUSE, T_GLOBAL, $3, NULL)); }
    | proc_parts T_OPTION names ';'
                                 { $$ = seqAdd(p, $1, node(p, A_CLAUSE, T_OPTION, $3, NULL)); }
    ;

%%

/* ---- the scanner ---------------------------------------------------------------------------- */

struct Keyword {
    const char* word;
    int token;
};
static const struct Keyword keywords[] = {
    {"and", T_AND}, {"by", T_BY}, {"do", T_DO}, {"elif", T_ELIF}, {"else", T_ELSE},
    {"end", T_END_WORD}, {"fi", T_FI}, {"for", T_FOR}, {"from", T_FROM}, {"global", T_GLOBAL},
    {"if", T_IF}, {"in", T_IN}, {"local", T_LOCAL}, {"minus", T_MINUS_UNION}, {"mod", T_MOD},
    {"not", T_NOT}, {"od", T_OD}, {"option", T_OPTION}, {"options", T_OPTION}, {"or", T_OR},
    {"proc", T_PROC}, {"then", T_THEN}, {"to", T_TO}, {"union", T_MINUS_UNION},
    {"while", T_WHILE}, {"intersect", T_AT},
};

static int isNameStart(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '%'; }
static int isNameChar(int c) { return isNameStart(c) || (c >= '0' && c <= '9'); }
static int isDigit(int c) { return c >= '0' && c <= '9'; }

static int anchor_yylex(struct ANode** value, struct AnchorParser* p) {
    const char* s = p->at;
    const char* end = p->end;
    *value = NULL;
    for (;;) {
        while (s < end && (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r')) ++s;
        if (s < end && *s == '#') {
            while (s < end && *s != '\n') ++s;
            continue;
        }
        break;
    }
    if (s >= end) {
        p->at = s;
        return 0;
    }
    const char* start = s;
    int c = *s++;
    int token = c;
    if (isNameStart(c)) {
        while (s < end && isNameChar(*s)) ++s;
        size_t n = (size_t)(s - start);
        token = T_NAME;
        if (n <= 9 && c != '%' && c != '_') {
            for (size_t k = 0; k < sizeof keywords / sizeof keywords[0]; ++k)
                if (strlen(keywords[k].word) == n && memcmp(keywords[k].word, start, n) == 0) {
                    token = keywords[k].token;
                    break;
                }
        }
        if (token == T_NAME) *value = intern(p, start, n);
        else if (token == T_MINUS_UNION || token == T_AT) *value = intern(p, start, n);
    } else if (c == '`') {
        while (s < end && *s != '`') ++s;
        *value = intern(p, start + 1, (size_t)(s - start - 1));
        if (s < end) ++s;
        token = T_NAME;
    } else if (isDigit(c)) {
        while (s < end && isDigit(*s)) ++s;
        size_t n = (size_t)(s - start);
        token = T_INTEGER;
        /* An exponent: digits e or E, a sign, digits. */
        if (s + 1 < end && (*s == 'e' || *s == 'E') &&
            (isDigit(s[1]) || ((s[1] == '+' || s[1] == '-') && s + 2 < end && isDigit(s[2])))) {
            s += 2;
            while (s < end && isDigit(*s)) ++s;
            token = T_INTEXP;
        }
        if (n <= 18 && token == T_INTEGER) {
            long v = 0;
            for (size_t k = 0; k < n; ++k) v = v * 10 + (start[k] - '0');
            *value = node(p, A_INT, 0, NULL, NULL);
            (*value)->value = v;
        } else {
            *value = span(p, token == T_INTEGER ? A_BIGINT : A_FLOAT, start, (size_t)(s - start));
        }
    } else if (c == '"') {
        while (s < end && *s != '"') {
            if (*s == '\\' && s + 1 < end) ++s;
            ++s;
        }
        *value = span(p, A_STRING, start + 1, (size_t)(s - start - 1));
        if (s < end) ++s;
        token = T_STRING;
    } else {
        int d = s < end ? *s : 0;
        switch (c) {
        case ':':
            if (d == '=') { ++s; token = T_ASSIGN; }
            else if (d == ':') { ++s; token = T_DCOLON; }
            break;
        case '.':
            if (d == '.') { ++s; token = T_RANGE; }
            break;
        case '-':
            if (d == '>') { ++s; token = T_ARROW; }
            break;
        case '<':
            if (d == '=') { ++s; token = T_LE; }
            else if (d == '>') { ++s; token = T_NE; }
            break;
        case '>':
            if (d == '=') { ++s; token = T_GE; }
            break;
        case '*':
            if (d == '*') { ++s; token = T_POWER; }
            break;
        case '^':
            token = T_POWER;
            break;
        case '@':
            if (d == '@') { ++s; token = T_ATAT; }
            else token = T_AT;
            *value = intern(p, start, (size_t)(s - start));
            break;
        case '&':
            if (d == '*') { ++s; token = T_ANDSTAR; }
            else {
                while (s < end && isNameChar(*s)) ++s;
                token = T_NEUTRAL;
                *value = intern(p, start, (size_t)(s - start));
            }
            break;
        default:
            break;
        }
    }
    p->at = s;
    return token;
}

struct AnchorParser* anchor_parser_new(void) {
    return (struct AnchorParser*)calloc(1, sizeof(struct AnchorParser));
}

void anchor_parser_reset(struct AnchorParser* p) {
    while (p->block != NULL) {
        struct ArenaBlock* b = p->block;
        p->block = b->next;
        b->next = p->spare;
        p->spare = b;
    }
}

void anchor_parser_free(struct AnchorParser* p) {
    anchor_parser_reset(p);
    while (p->spare != NULL) {
        struct ArenaBlock* b = p->spare;
        p->spare = b->next;
        free(b);
    }
    for (size_t i = 0; i < p->nameSlots; ++i) free(p->names[i].name);
    free(p->names);
    free(p);
}

long anchor_parse_statement(struct AnchorParser* p, const char* text, size_t length, struct ANode** tree) {
    p->at = text;
    p->end = text + length;
    p->failed = 0;
    p->result = NULL;
    if (anchor_yyparse(p) != 0 || p->failed) return -1;
    *tree = p->result;
    return (long)(p->at - text);
}
