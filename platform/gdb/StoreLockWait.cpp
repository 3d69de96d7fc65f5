/*
 * Decides, when SQLite finds the file locked, whether to sleep and try again or to give up. SQLite
 * calls the static handler, which passes on to Wait. The start of the current wait lives in the
 * object, while the files already told about and the waits that ran out are kept in SysContext,
 * where other connections to the same file find them.
 */
#include "platform/gdb/StoreLockWait.h"

#include "platform/sys/FileLockers.h"
#include "platform/sys/SysContext.h"

#include <sqlite3.h>
#include <thread>

namespace platform::gdb
{

namespace
{
using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kPoll{50};
} // namespace

StoreLockWait::StoreLockWait(std::filesystem::path file, std::string described)
    : m_file(std::move(file)), m_described(std::move(described))
{
}

bool StoreLockWait::Wait(int attempt)
{
    auto& context = sys::SysContext::Instance();
    const auto now = Clock::now();
    if (const auto ranOut = context.storeWaitsRunOut.find(m_file);
        ranOut != context.storeWaitsRunOut.end() && now - ranOut->second < kStoreLockWait) {
        m_gaveUp = true;
        return false;
    }
    // The first attempt starts the clock; later attempts are measured from it.
    if (attempt == 0)
        m_since = now;
    if (context.storeWaitsTold.insert(m_file).second && context.waitNotice) {
        // Told as the wait begins: a user who sees nothing for the bound takes the run for hung.
        const std::string holders = sys::OtherLockers(m_file);
        context.waitNotice(m_described + " is locked by another program" +
                           (holders.empty() ? std::string() : ": " + holders) + "; waiting up to " +
                           std::to_string(kStoreLockWait.count()) + " s");
    }
    if (now - m_since >= kStoreLockWait) {
        m_gaveUp = true;
        context.storeWaitsRunOut[m_file] = now;
        return false;
    }
    std::this_thread::sleep_for(kPoll);
    return true;
}

int StoreLockWait::Handler(void* self, int attempt)
{
    return static_cast<StoreLockWait*>(self)->Wait(attempt) ? 1 : 0;
}

void StoreLockWait::Attach(sqlite3* db)
{
    // SQLite keeps this pointer, so the object must stay in place while the handler can be called.
    if (db)
        sqlite3_busy_handler(db, &StoreLockWait::Handler, this);
}

} // namespace platform::gdb
