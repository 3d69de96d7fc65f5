#pragma once

// Header only, and free of OpenMP: a program includes it without linking the runtime, whose
// start it must precede.
#include <cstdlib>

namespace platform::analysis
{

/// Lets the operators' threads sleep while they wait for work instead of spinning on a core.
/// Between the parallel parts of an operator, and while one thread runs a serial part, the
/// OpenMP runtime otherwise keeps every idle thread busy for a while: a desktop program burnt
/// several times its wall time in CPU that other programs on the machine wanted, and ran no
/// faster for it. A wait policy the user chose (OMP_WAIT_POLICY, or the runtime's own
/// GOMP_SPINCOUNT) is kept.
///
/// The runtime reads its environment once, when its library is loaded: this is called first thing
/// in `main` of a program whose operators are in modules it loads later (the host's plugins). In
/// a program linked with the runtime it comes too late, and changes only what the program's
/// children inherit.
inline void LetIdleThreadsSleep()
{
    const auto chosen = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    };
    if (!chosen("OMP_WAIT_POLICY") && !chosen("GOMP_SPINCOUNT"))
        setenv("OMP_WAIT_POLICY", "PASSIVE", 1);
}

} // namespace platform::analysis
