#pragma once

#include <memory>
#include <string>
#include <vector>

namespace platform::gdb
{
class EditOperation;
class EditSession;
class FeatureClass;
class Workspace;
} // namespace platform::gdb
namespace platform::host
{
class Editor;
class Layer;
} // namespace platform::host

namespace basin::regression
{

/// The deletions of one removal run: the source's workspace edited through the host's editor,
/// every other workspace a related layer lies in with an edit session of its own. All are kept
/// together at the end, or all discarded when the run does not get there (the destructor).
class WatershedRemovalEdits
{
  public:
    /// Starts editing the source's workspace and an edit operation in it. Throws what the
    /// editor throws (editing already under way elsewhere, a workspace that refuses).
    WatershedRemovalEdits(std::shared_ptr<platform::host::Editor> editor,
                          const std::shared_ptr<platform::gdb::Workspace>& source);
    ~WatershedRemovalEdits();
    WatershedRemovalEdits(const WatershedRemovalEdits&) = delete;
    WatershedRemovalEdits& operator=(const WatershedRemovalEdits&) = delete;

    /// The class a map layer shows, opened on the run's object of its workspace, which joins
    /// the run when it is new: the deletions through it belong to the run.
    std::shared_ptr<platform::gdb::FeatureClass> Writable(const platform::host::Layer& layer);
    /// Stops every edit operation and saves every session, the related workspaces first.
    void Commit();

  private:
    void Discard() noexcept;

    struct Session;
    std::shared_ptr<platform::host::Editor> m_editor;
    std::shared_ptr<platform::gdb::Workspace> m_source;
    std::vector<std::unique_ptr<Session>> m_others;
    bool m_open = true;
};

} // namespace basin::regression
