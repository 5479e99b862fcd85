#pragma once
// Where this build keeps what the tests, benchmarks and fuzz targets read and start: the
// checkout's sources and test data, the build tree and its data folder, and the files that the
// build's own targets make (programs and libraries a test starts or loads).
//
// The paths come from a source file that the build generates (tests/support/build_paths.cpp.in,
// filled in by kelvo_build_paths() in cmake/KelvoHelpers.cmake), not from compile flags: a path
// in a target's flags would give each of its files another hash in every checkout, and a clone
// at a new path would find none of them in the compiler cache.  Whether a target was built at
// all is a path-free flag of the test that asks (KL_HAVE_REAL_KERNEL, KL_HAVE_KERNSRV,
// KL_HAVE_SCRIPT_KERNEL), so that the same tests run and skip as the build decides.
//
// Every function returns an absolute path that lives as long as the process.

namespace build_paths {

// The checkout.
const char* source_dir();
// The checkout's test data, <checkout>/tests/data.
const char* test_data();
// The build tree.
const char* binary_dir();
// The build tree's data folder (drivers, afm, latex), <build tree>/share.
const char* data_dir();
// The file that the build's target `name` makes, "" when this build has no such target (its
// folder left out of the build).  A name outside the table in cmake/KelvoHelpers.cmake is a
// fault of the caller: it is reported and the process aborts.
const char* target_file(const char* name);

}  // namespace build_paths
