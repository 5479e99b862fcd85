#pragma once
// The build tree this library was compiled in, for programs run from it: where they find the
// files that an installation keeps beside the program (the kernel library and server, the OLE
// support library, the plot drivers and AFM files).  An installed program finds those from its
// own file and uses these only as a last resort.
//
// The paths come from a source file that the build generates (util/CMakeLists.txt), not from
// compile flags, so that no other file's flags name the checkout or the build tree: a clone at
// another path then finds every other file in the compiler cache.

// The absolute path of the build tree.
const char* util_build_tree();
// The build tree's data folder (drivers, afm, latex), <build tree>/share.
const char* util_build_data();
