// Linked into every program of a sanitized build (cmake -DQV_SANITIZE=ON): the sanitizers'
// runtime looks for these in the executable.

// An allocation that cannot be served gives a null pointer, as the C library's does, so that the
// code's own handling of memory that is not there runs rather than the sanitizer's report of a
// request it will not serve.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

// What system libraries keep for the life of the process and never free, reached through the
// window's toolkit: the font configuration it loads once, and the session bus's buffers. Only
// leaks allocated inside these libraries are passed over; any leak of ours still fails the run.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n"
           "leak:libdbus-1.so\n";
}
