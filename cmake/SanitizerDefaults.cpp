// Linked into every test program of a sanitized build (cmake -DQV_SANITIZE=ON).

// An allocation that cannot be served gives a null pointer, as the C library's does, so that the
// code's own handling of memory that is not there runs rather than the sanitizer's report of a
// request it will not serve.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
