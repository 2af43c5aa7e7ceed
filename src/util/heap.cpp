/*
 * Limits glibc's malloc to a single arena; mallopt's result is not checked.
 */
#include "util/heap.hpp"

#include <malloc.h>

namespace util {

void share_one_heap() { mallopt(M_ARENA_MAX, 1); }

} // namespace util
