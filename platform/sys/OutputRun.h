#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::sys
{

/// One kind of output of a run (the files it wrote, the edits of one database): what it does
/// when the run ends. A participant joins the run when it first has something to put in place.
class RunParticipant
{
  public:
    virtual ~RunParticipant() = default;
    /// Whether Revoke can take back a Commit (renamed files can, a committed transaction cannot).
    /// The run commits the revocable participants first.
    virtual bool Revocable() const { return false; }
    /// Whether its outputs name the other participants' (a map document naming the data of its
    /// layers): the run puts it in place after all of them, so that it never names data that
    /// are not in place yet, whatever moment a kill comes.
    virtual bool NamesTheOthers() const { return false; }
    /// What Commit makes that was not there before the run and that nothing takes back once
    /// committed (a class a database makes), one line each in the participant's own form: the
    /// run writes it down beside what names the others before it commits (MadeRecord), so that
    /// a run killed in between leaves a record of what nothing names yet.
    virtual std::vector<std::string> MadeForGood() const { return {}; }
    /// The files that name the others (NamesTheOthers), beside which that record is kept.
    virtual std::vector<std::filesystem::path> NamingFiles() const { return {}; }
    /// Whether it has anything to put in place: a store the run only read from takes part all
    /// the same (what the run writes next goes through it), but holds no output yet.
    virtual bool HoldsOutputs() const { return true; }
    /// Puts the outputs in place of the old data. Throws platform::Error when that fails, after
    /// taking back whatever it had done: the old data are then as they were.
    virtual void Commit() = 0;
    /// Takes back a Commit that succeeded, because a participant committed after it failed.
    virtual void Revoke() noexcept {}
    /// Throws the outputs away; the old data stay as they were.
    virtual void Rollback() noexcept = 0;
    /// Every participant committed: what Revoke would have needed (the old data) can go.
    virtual void Settle() noexcept {}
    /// At a checkpoint of a run that goes on: puts the outputs made so far in place as Commit
    /// does, edits of sessions still open included, as the run keeps everything done so far.
    virtual void CommitSoFar() { Commit(); }
    /// After a checkpoint put everything in place: whether this participant goes on in the run
    /// (what it writes next belongs to the run again, and open sessions continue). One that does
    /// not joins again when it next has something to put in place.
    virtual bool Resume() { return false; }
};

/// The outputs of one run of a command, and how the run ended. While a run is open, every
/// output the platform writes is made beside its target and kept there; when the run ends,
/// End puts all of them in place if nothing failed and nothing was cancelled, and throws them
/// away otherwise, so a run that fails, is cancelled or is killed leaves the old data as they
/// were. Without a run, each output is put in place as soon as it is complete.
///
/// Runs nest: an OutputRun made while another is open joins it; only the outermost one ends the
/// run. One run at a time, on the host's thread.
class OutputRun
{
  public:
    enum class State { Open, Failed, Cancelled, Committed, RolledBack };

    OutputRun();
    /// The outermost run rolls back when it was not ended.
    ~OutputRun();
    OutputRun(const OutputRun&) = delete;
    OutputRun& operator=(const OutputRun&) = delete;

    /// The open run (the outermost), or nullptr.
    static OutputRun* Current();
    /// The run that a failure or a cancel of the work going on belongs to: the open run or,
    /// inside an OutsideRun, the run it suspended (its outputs are in place at once, but a
    /// failure there still ends that run as failed); nullptr when there is none.
    static OutputRun* Reported();
    /// Whether this object joined a run that was already open.
    bool Joined() const noexcept { return m_outer != nullptr; }

    /// Marks the run as failed (reason: the error the user was shown). The first failure or
    /// cancel of a run is the one it keeps.
    void Fail(const std::string& reason);
    /// Marks the run as cancelled by the user (reason: the command's cancel text).
    void Cancel(const std::string& reason);
    State GetState() const;
    /// Why the run failed or was cancelled; "" otherwise.
    const std::string& Reason() const;
    /// Tells what did not go as asked in work that nothing takes back any more (an answer that
    /// fit no box shown once the outputs were in place): the run goes on as it was, and says
    /// it when done.
    void Warn(std::string text);
    const std::vector<std::string>& Warnings() const;

    /// Ends the run (the outermost; a joined object does nothing): commits every participant
    /// when the run is still open, rolls everything back when it failed or was cancelled. When
    /// putting the outputs in place fails, what was put in place is taken back (as far as it
    /// can be: a committed transaction stays), the run is failed, and the error is thrown.
    void End();
    /// Puts every output made so far in place, as End does, and keeps the run open for what
    /// follows: a run made of steps (a batch chain) keeps the steps that ended well, however a
    /// later step ends; a later failure or cancel throws away only what came after. A run that
    /// failed or was cancelled already is left as it is. Throws as End does (the run is then
    /// failed).
    void Checkpoint();

    /// Whether a checkpoint has put outputs in place for good: the run can no longer leave
    /// everything as it was, however it ends.
    bool KeptSoFar() const { return Outermost().m_keptSoFar; }

    /// Adds a participant (the outermost run keeps it).
    void Join(std::shared_ptr<RunParticipant> participant);
    /// Work that tells what the outputs are once they are in place (a closing message saying a
    /// command succeeded): the open run does it when its outputs are in place (End, or a
    /// checkpoint) and drops it when it fails, is cancelled or rolls back; without an open run
    /// it is done at once. What the work needs that may still fail is settled beforehand
    /// (settle: how its closing box is answered), right before the outputs go in place, in the
    /// order the work came: when that throws, the run fails with nothing put in place, and End
    /// or Checkpoint throws the error, as when a commit fails. What the work itself throws comes
    /// once the outputs are in place and takes none of them back: End throws it with the run
    /// committed.
    static void WhenInPlace(std::function<void()> work, std::function<void()> settle = {});
    /// Whether the run holds outputs to put in place (a participant that joined since it began
    /// or since its last checkpoint holds some).
    bool HasOutputs() const;
    /// The first participant of type P, or nullptr.
    template <class P> std::shared_ptr<P> Find() const
    {
        return Find<P>([](const P&) { return true; });
    }
    /// The first participant of type P that pred accepts, or nullptr.
    template <class P, class Pred> std::shared_ptr<P> Find(Pred pred) const
    {
        for (const auto& participant : Outermost().m_participants)
            if (auto typed = std::dynamic_pointer_cast<P>(participant); typed && pred(*typed))
                return typed;
        return nullptr;
    }

  private:
    OutputRun& Outermost() { return m_outer ? *m_outer : *this; }
    const OutputRun& Outermost() const { return m_outer ? *m_outer : *this; }
    /// soFar: a checkpoint (CommitSoFar, then the participants that resume stay).
    void CommitAll(bool soFar);
    void RollbackAll() noexcept;

    struct InPlaceWork {
        std::function<void()> work;
        std::function<void()> settle;
    };
    /// Settles what the work waiting for the outputs needs; when that fails, the run fails and
    /// rolls back, and the error is thrown.
    void SettleWhenInPlace();
    void DoWhenInPlace();

    OutputRun* m_outer = nullptr;
    State m_state = State::Open;
    std::string m_reason;
    std::vector<std::shared_ptr<RunParticipant>> m_participants;
    std::vector<InPlaceWork> m_whenInPlace;
    std::vector<std::string> m_warnings;
    bool m_keptSoFar = false;
};

/// Work that belongs to no run while the object lives (OutputRun::Current() gives nullptr): what
/// it writes is in place at once and stays whatever the run's end. How it ends still counts:
/// OutputRun::Reported() gives the suspended run, so that a failure there fails it. For work a
/// run must not take back, such as saves a user confirmed one by one.
class OutsideRun
{
  public:
    OutsideRun();
    ~OutsideRun();
    OutsideRun(const OutsideRun&) = delete;
    OutsideRun& operator=(const OutsideRun&) = delete;

  private:
    OutputRun* m_suspended;
    OutputRun* m_outerSuspended;
};

} // namespace platform::sys
