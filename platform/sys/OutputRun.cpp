#include "platform/sys/OutputRun.h"

#include "platform/com/Error.h"
#include "platform/sys/MadeRecord.h"
#include "platform/sys/SysContext.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace platform::sys
{

OutputRun::OutputRun()
{
    OutputRun*& current = SysContext::Instance().currentRun;
    if (current)
        m_outer = current;
    else
        current = this;
}

OutputRun::~OutputRun()
{
    if (m_outer)
        return;
    if (m_state == State::Open || m_state == State::Failed || m_state == State::Cancelled)
        RollbackAll();
    SysContext::Instance().currentRun = nullptr;
}

OutputRun* OutputRun::Current() { return SysContext::Instance().currentRun; }

OutputRun* OutputRun::Reported()
{
    const SysContext& context = SysContext::Instance();
    return context.currentRun ? context.currentRun : context.suspendedRun;
}

void OutputRun::Fail(const std::string& reason)
{
    OutputRun& run = Outermost();
    if (run.m_state != State::Open)
        return;
    run.m_state = State::Failed;
    run.m_reason = reason;
}

void OutputRun::Cancel(const std::string& reason)
{
    OutputRun& run = Outermost();
    if (run.m_state != State::Open)
        return;
    run.m_state = State::Cancelled;
    run.m_reason = reason;
}

OutputRun::State OutputRun::GetState() const { return Outermost().m_state; }

const std::string& OutputRun::Reason() const { return Outermost().m_reason; }

void OutputRun::Warn(std::string text) { Outermost().m_warnings.push_back(std::move(text)); }

const std::vector<std::string>& OutputRun::Warnings() const { return Outermost().m_warnings; }

void OutputRun::Join(std::shared_ptr<RunParticipant> participant)
{
    Outermost().m_participants.push_back(std::move(participant));
}

void OutputRun::WhenInPlace(std::function<void()> work, std::function<void()> settle)
{
    if (OutputRun* run = Current()) {
        run->Outermost().m_whenInPlace.push_back(InPlaceWork{std::move(work), std::move(settle)});
        return;
    }
    if (settle)
        settle();
    work();
}

void OutputRun::SettleWhenInPlace()
{
    try {
        for (const InPlaceWork& waiting : m_whenInPlace)
            if (waiting.settle)
                waiting.settle();
    } catch (const std::exception& error) {
        m_state = State::Failed;
        m_reason = error.what();
        RollbackAll();
        throw;
    }
}

void OutputRun::DoWhenInPlace()
{
    const auto waiting = std::exchange(m_whenInPlace, {});
    for (const InPlaceWork& step : waiting)
        step.work();
}

bool OutputRun::HasOutputs() const
{
    const auto& participants = Outermost().m_participants;
    return std::any_of(participants.begin(), participants.end(),
                       [](const auto& participant) { return participant->HoldsOutputs(); });
}

void OutputRun::End()
{
    if (m_outer)
        return;
    if (m_state == State::Failed || m_state == State::Cancelled) {
        RollbackAll();
        return;
    }
    if (m_state != State::Open)
        return;
    SettleWhenInPlace();
    CommitAll(false);
    m_state = State::Committed;
    DoWhenInPlace();
}

void OutputRun::Checkpoint()
{
    OutputRun& run = Outermost();
    if (run.m_state != State::Open)
        return;
    run.SettleWhenInPlace();
    run.CommitAll(true);
    run.m_keptSoFar = true;
    run.DoWhenInPlace();
}

void OutputRun::CommitAll(bool soFar)
{
    // Renamed files can be renamed back; a committed transaction cannot be undone. The
    // revocable participants go first, so that a failing commit can still take them back. What
    // names the others' outputs goes last: a kill at any moment of the commit leaves it naming
    // only data that are in place.
    const auto rank = [](const RunParticipant& participant) {
        if (participant.NamesTheOthers())
            return 2;
        return participant.Revocable() ? 0 : 1;
    };
    std::vector<std::shared_ptr<RunParticipant>> order = m_participants;
    std::stable_sort(order.begin(), order.end(),
                     [&](const auto& a, const auto& b) { return rank(*a) < rank(*b); });
    std::size_t committed = 0;
    // What the database commits make anew is named only once the naming files are in place: a
    // kill in between leaves it unnamed, and the record tells the next run what to remove.
    std::vector<std::filesystem::path> records;
    try {
        std::vector<std::string> made;
        std::vector<std::filesystem::path> naming;
        for (const auto& participant : order) {
            const auto lines = participant->MadeForGood();
            made.insert(made.end(), lines.begin(), lines.end());
            if (participant->NamesTheOthers()) {
                const auto files = participant->NamingFiles();
                naming.insert(naming.end(), files.begin(), files.end());
            }
        }
        if (!made.empty())
            for (const auto& file : naming)
                records.push_back(WriteMadeRecord(file, made));
        for (; committed < order.size(); ++committed) {
            if (soFar)
                order[committed]->CommitSoFar();
            else
                order[committed]->Commit();
        }
    } catch (const std::exception& error) {
        // Nothing committed for good: the records list nothing left behind. Otherwise they stay
        // for the next run, which finds what this one made unnamed.
        if (std::none_of(order.begin(), order.begin() + std::ptrdiff_t(committed),
                         [](const auto& participant) { return !participant->Revocable(); }))
            for (const auto& file : records) {
                std::error_code ignored;
                std::filesystem::remove(file, ignored);
            }
        for (std::size_t i = committed; i-- > 0;)
            order[i]->Revoke();
        for (std::size_t i = committed; i < order.size(); ++i)
            order[i]->Rollback();
        m_participants.clear();
        m_state = State::Failed;
        m_reason = error.what();
        throw;
    }
    for (const auto& file : records) {
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
    }
    for (const auto& participant : order)
        participant->Settle();
    m_participants.clear();
    if (!soFar)
        return;
    // What has been put in place stays. Every participant is asked, so that none is left half
    // in the run; when one cannot go on, the run fails, so that nothing written after the
    // checkpoint is kept outside it.
    std::exception_ptr failure;
    for (const auto& participant : order) {
        try {
            if (participant->Resume())
                m_participants.push_back(participant);
        } catch (const std::exception& error) {
            if (!failure) {
                failure = std::current_exception();
                m_state = State::Failed;
                m_reason = error.what();
            }
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

void OutputRun::RollbackAll() noexcept
{
    for (auto it = m_participants.rbegin(); it != m_participants.rend(); ++it)
        (*it)->Rollback();
    m_participants.clear();
    m_whenInPlace.clear();
    if (m_state == State::Open)
        m_state = State::RolledBack;
}

OutsideRun::OutsideRun()
    : m_suspended(SysContext::Instance().currentRun),
      m_outerSuspended(SysContext::Instance().suspendedRun)
{
    SysContext& context = SysContext::Instance();
    if (m_suspended)
        context.suspendedRun = m_suspended;
    context.currentRun = nullptr;
}

OutsideRun::~OutsideRun()
{
    SysContext& context = SysContext::Instance();
    context.currentRun = m_suspended;
    context.suspendedRun = m_outerSuspended;
}

} // namespace platform::sys
