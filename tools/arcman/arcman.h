#pragma once
// The archive tool: one command on one archive directory per run.
//
//   arcman -a dir { file name }   add members          arcman -l dir   list the index
//   arcman -u dir { file name }   replace members      arcman -p dir   pack the data file
//   arcman -x dir { name file }   extract members      arcman -r dir   rehash the index
//   arcman -d dir { name }        delete members       arcman -c dir tableSize   create
//
// Listings and statistics go to `out`; errors and the usage text to `err`, each message
// formatted whole first and written with one call.  Every message but the usage, listing and
// statistics lines begins with "arcman: "; a wrong command line is named on such a line before
// the usage text, which ends with what each command letter does.  An operand that cannot be
// done (a member not found, a name already present, a file that does not open) is reported
// and skipped, and the run goes on with the others.  The result is the exit status: 0 when
// every operand was done, 1 on any error or skipped operand.
//
// Every command locks the index (see archive.h) before it reads or changes the archive, and
// first finishes or discards a rebuild that an earlier run left unfinished.

#include <cstdio>

int arcman_main(int argc, const char* const* argv, std::FILE* out, std::FILE* err);
