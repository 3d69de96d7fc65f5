#pragma once

namespace platform::testkit
{

/// True in a build with the address sanitizer (cmake -DQV_SANITIZE=ON), where code runs several
/// times slower than it does for users: a test that times the code skips there, with
/// "if (kSanitizedBuild) GTEST_SKIP() << ...".
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitizedBuild = true;
#else
inline constexpr bool kSanitizedBuild = false;
#endif

} // namespace platform::testkit
