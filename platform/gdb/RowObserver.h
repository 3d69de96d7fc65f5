#pragma once

#include <cstdint>
#include <string>

namespace platform::gdb
{

class Row;

/// Told of the writes to the rows of a workspace, so that what is derived from them (a
/// geometric network) can follow. Registered on a workspace with Workspace::AddRowObserver; the
/// workspace does not own it, and it must be removed before it goes away.
///
/// Every write reaches OnStored or OnDeleted after it succeeded. OnEditSessionEnded tells when
/// the writes since the last call were saved or discarded: at the end of an edit session, when
/// an insert cursor's own transaction commits or is discarded, and after every write made
/// outside any transaction. OnEditOperationAborted follows an aborted edit operation; the rows
/// are back as they were when it started. What an observer throws reaches the caller of the
/// write (the write itself stays done), except from a destructor, which cannot report it.
///
/// An observer registered with AddRowObserver(observer, true) also hears of every insert before
/// it is written (OnBeforeInsert), with the new row, whose values it may still set (an
/// identifier, say); what it throws there stops the insert, so nothing is written.
///
/// OnEditOperationStarted and OnEditOperationStopped bracket each edit operation that is not
/// aborted, so that an observer can tell which of its own changes an abort takes back.
/// OnEditSessionSaving comes before an edit session is saved, while its transaction is still
/// open: what the observer writes then is saved with the session, and what it throws discards
/// the session (and reaches the caller of StopEditing).
class IRowObserver
{
  public:
    virtual ~IRowObserver() = default;
    virtual void OnBeforeInsert(const std::string& /*tableName*/, Row& /*row*/) {}
    /// False for an observer that needs no word of each row stored or deleted (only of inserts
    /// before they are written, and of sessions and operations): new rows may then go to the
    /// store in batches, each still passing OnBeforeInsert first.
    virtual bool FollowsStores() const { return true; }
    virtual void OnEditOperationStarted() {}
    virtual void OnEditOperationStopped() {}
    virtual void OnEditSessionSaving() {}
    virtual void OnStored(const std::string& tableName, std::int64_t objectId) = 0;
    /// A write with the row as it was written, so that an observer needing its values need not
    /// read it back; by default OnStored.
    virtual void OnStoredRow(const std::string& tableName, std::int64_t objectId,
                             const Row& /*row*/)
    {
        OnStored(tableName, objectId);
    }
    virtual void OnDeleted(const std::string& tableName, std::int64_t objectId) = 0;
    virtual void OnEditOperationAborted() = 0;
    virtual void OnEditSessionEnded(bool saved) = 0;
};

} // namespace platform::gdb
