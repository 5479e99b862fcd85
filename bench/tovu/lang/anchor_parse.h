/* The bison-generated C parser that the parser's benchmark measures the library's parser
 * against (anchor_parse.y). */
#ifndef KELVO_BENCH_ANCHOR_PARSE_H
#define KELVO_BENCH_ANCHOR_PARSE_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

struct ANode;
struct AnchorParser;

struct AnchorParser* anchor_parser_new(void);
/* Empties the nodes of the statements parsed so far; the names stay. */
void anchor_parser_reset(struct AnchorParser* p);
void anchor_parser_free(struct AnchorParser* p);
/* Parses the statement at the start of text: the characters it took, up to and with its
 * terminator, and its tree (null for blanks alone); -1 on a syntax error. */
long anchor_parse_statement(struct AnchorParser* p, const char* text, size_t length, struct ANode** tree);

#ifdef __cplusplus
}
#endif

#endif
