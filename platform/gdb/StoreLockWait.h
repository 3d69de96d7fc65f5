#pragma once

#include <chrono>
#include <filesystem>
#include <string>

struct sqlite3;

namespace platform::gdb
{

/// How long a GeoPackage that another program holds locked is waited for, in one wait, before
/// the statement that met the lock fails naming its holder.
inline constexpr std::chrono::seconds kStoreLockWait{10};

/// The waits of one connection to a GeoPackage for the locks of other programs. The first wait
/// on a file is told at once (SysContext::waitNotice): "<file> is locked by another
/// program: <holders>; waiting up to 10 s". A wait that ran out makes every next wait on the
/// file give up at once for as long again, so that a run that meets a lock that stays fails
/// after about the bound, not after a bound for each of its connections and statements.
class StoreLockWait
{
  public:
    StoreLockWait(std::filesystem::path file, std::string described);

    /// Waits out the lock met by an attempt that found the file locked: true to try again,
    /// false when the bound is reached (the attempt then fails). attempt is 0 for the first try
    /// of a statement or an open, as SQLite counts them.
    bool Wait(int attempt);
    /// Makes SQLite wait through Wait on the connection (in place of a plain busy timeout).
    void Attach(sqlite3* db);
    /// Whether a wait of this connection ran out, or gave up at once after one on the file did.
    bool GaveUp() const noexcept { return m_gaveUp; }

  private:
    static int Handler(void* self, int attempt);

    std::filesystem::path m_file;
    std::string m_described;
    bool m_gaveUp = false;
    std::chrono::steady_clock::time_point m_since;
};

} // namespace platform::gdb
