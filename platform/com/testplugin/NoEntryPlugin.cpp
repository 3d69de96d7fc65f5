// Test-only: a shared library that is not a deliverable, since it lacks the entry point; the
// library it depends on has one.

namespace platform::com::testplugin
{
int EntryLibraryValue();
} // namespace platform::com::testplugin

extern "C" int qv_not_a_deliverable() { return platform::com::testplugin::EntryLibraryValue(); }
