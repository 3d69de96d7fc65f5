// Test-only: a shared library that is not a deliverable, since it lacks the entry point.

extern "C" int qv_not_a_deliverable() { return 42; }
