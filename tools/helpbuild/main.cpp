// helpbuild: makes the help database from the page sources (see helpbuild.h).
#include "tools/helpbuild/helpbuild.h"

int main(int argc, char** argv) { return helpbuild_main(argc, argv); }
