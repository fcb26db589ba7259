/*
 * Reports the failed condition's text on stderr, then aborts the process.
 */
#include "FuzzInput.h"

#include <cstdio>
#include <cstdlib>

void FuzzFail(const char* what) {
    std::fprintf(stderr, "property failed: %s\n", what);
    std::abort();
}
