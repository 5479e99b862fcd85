/* Hands a statement to the Kelvo worksheet program through the ddesend bridge, which starts
   the program (the registry's EXEPATH) when none runs.  The program evaluates the statement
   and shows its result in a new group at the end of the active worksheet.

     cc -o ddesend_send ddesend_send.c -ldl
     ./ddesend_send /usr/local/lib/kelvo/libddesend.so 'int(x^2, x);'

   Exit status 0 when the program took the text, 1 when the bridge reported a failure, 2 when
   the library could not be loaded. */
#include <dlfcn.h>
#include <stdio.h>

typedef int (*SendFunction)(void* instance, int registered, const char* text);

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s <libddesend.so> <statement>\n", argv[0]);
        return 2;
    }
    void* library = dlopen(argv[1], RTLD_NOW);
    if (library == NULL) {
        fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    SendFunction send = (SendFunction)dlsym(library, "SendDDEMath");
    if (send == NULL) {
        fprintf(stderr, "%s\n", dlerror());
        dlclose(library);
        return 2;
    }
    /* 0: the bridge does its set-up (reads the registry) on this first call. */
    int result = send(NULL, 0, argv[2]);
    printf("SendDDEMath: %d\n", result);
    dlclose(library);
    return result == 0 ? 0 : 1;
}
