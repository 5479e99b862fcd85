#pragma once
// ddesend: a shared library whose two exports hand a text to the worksheet program over a DDE
// conversation (platform/dde: a per-user Unix-domain socket), starting the program when none
// answers.  Other programs load it by name; nothing in the product calls it.
//
//   int SendDDEMath(void* instance, int registered, const char* text);   item "BM_LAUNCH_TEXT"
//   int SendDDETable(void* instance, int registered, const char* text);  item "BM_PASTE_TEXT"
//
// `instance` is kept for the signature and otherwise unused.  `registered` zero asks for the
// set-up (done once per process); non-zero says the caller did it before.  A null `text` is sent
// as an empty text; the text's bytes go unchanged, without their terminating NUL, except for
// the path of SendDDETable: a text without tab or line end (not table text) names a worksheet
// file, which must be a regular file that opens for reading, and a relative path is sent made
// absolute against the caller's working folder.
//
// Results:
//    0  the text was poked, acknowledged and the partner answered the terminate in time
//   -2  no partner answered, not even after the program was started
//   -3  SendDDETable only: the worksheet file it names is missing or cannot be read (nothing
//       is sent, no program is started)
//   -4  the poke was refused or not acknowledged, the partner did not answer the terminate
//       within 2000 ms, or the conversation broke
//   -5  the set-up failed: the user's socket folder is refused (another user's, or open to
//       others); the next call with `registered` zero tries again
//   -6  the conversation's local end could not be made (no descriptor), or `registered` was
//       non-zero in a process where the set-up was never done
//
// Set-up: the socket folder is checked (a missing one is no failure), then the registry gives
// the partner (registry_read_dde_partner): the application name the service listens under
// and the program path.  Both are kept for the life of the process; several threads calling
// at once run the set-up once.  Any number of threads may send at the same time, each in a
// conversation of its own.
//
// The library never raises SIGPIPE in its caller and leaves no descriptor open after a call.

#ifdef __cplusplus
extern "C" {
#endif

__attribute__((visibility("default"))) int SendDDEMath(void* instance, int registered, const char* text);
__attribute__((visibility("default"))) int SendDDETable(void* instance, int registered, const char* text);

#ifdef __cplusplus
}
#endif
