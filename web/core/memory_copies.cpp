// The C library's copies of memory, for the page's core: each one
// WebAssembly's own instruction (bulk memory: memory.copy, memory.fill).
//
// The toolchain links C and C++ libraries built without bulk memory, so a
// copy made inside them (a string's append or assignment, a vector's
// growth) ran the C library's loop, word by word, even where the core's own
// code copies with one instruction: the review's result lines, findings and
// texts are strings, and the loop was an eighth of the reviewing worker's
// time. Defined here, these take the place of the library's for the whole
// module. The compiler turns each builtin into the instruction itself, never
// into a call back to the function it is in.
#include <cstddef>

// Without bulk memory each builtin would be a call to the function it is
// in, again and again.
#ifndef __wasm_bulk_memory__
#error "memory_copies.cpp is for a core built with -mbulk-memory"
#endif

extern "C" {

void* memcpy(void* __restrict to, const void* __restrict from, std::size_t size) {
    __builtin_memcpy(to, from, size);
    return to;
}

void* memmove(void* to, const void* from, std::size_t size) {
    __builtin_memmove(to, from, size);
    return to;
}

void* memset(void* to, int byte, std::size_t size) {
    __builtin_memset(to, byte, size);
    return to;
}

}  // extern "C"
