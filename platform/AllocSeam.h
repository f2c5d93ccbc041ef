// A test seam in the page allocator, in test builds only (VELUMO_TEST_SEAMS): with the
// environment variable VELUMO_FAIL_PAGE_ALLOC=n the n-th allocation of the process's module
// (counted from 1) fails; VELUMO_PAGE_ALLOC_LOG=path appends the module's live allocation count
// after every call, so tests can see leaks. Shipped builds never refuse and read nothing.
#pragma once

bool allocSeamRefuses();
void allocSeamReleased();
