#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace framework
{
class QvLayer;
class QvLayers;
} // namespace framework
namespace platform::gdb
{
class FeatureClass;
class Table;
class Workspace;
} // namespace platform::gdb
namespace platform::geometry
{
class SpatialReference;
}
namespace platform::host
{
class Application;
class Editor;
class Layer;
struct DataSource;
} // namespace platform::host
namespace tools::shell
{
class WorkspaceEditScope;
}

/// The steps the watershed workers share beyond the shell's: their layers and fields checked
/// and resolved, and the edits of a run that writes several workspaces.
namespace tools::watershed::modWatershed
{

/// The definition of a tag with a resolved map layer; 20003 with text when either is missing.
framework::QvLayer& DefinitionOf(const framework::QvLayers& layers, std::string_view tag,
                                 const std::string& source, const std::string& text);

/// The feature class a definition's map layer shows; platform::Error naming the layer when it
/// cannot be opened.
std::shared_ptr<platform::gdb::FeatureClass> FeatureClassOf(const framework::QvLayer& definition);

/// The column of a field tag of the definition in its class: 20003 naming the layer and the
/// field when the definition lacks the tag or the class the column.
std::string FieldName(framework::QvLayer& definition, const platform::gdb::Table& table,
                      std::string_view tag, const std::string& source);

/// 20003 naming the layer when the class is in a known spatial reference other than the grids'
/// one (a class or grid of unknown reference is taken as it is).
void CheckSameReference(const platform::gdb::FeatureClass& featureClass,
                        const framework::QvLayer& definition,
                        const platform::geometry::SpatialReference& grids,
                        const std::string& gridName, const std::string& source);

/// The writes of one run, one edit session per workspace they go to, committed together at the
/// end in the order the workspaces joined (so the outputs before the marks that say they are
/// done) and discarded together when the run does not reach Commit. A class of a workspace
/// already in the run is written through that workspace's object (another object would be
/// another connection, outside the session).
class RunEdits
{
  public:
    /// numberOnFirstStore: the first workspace is edited through the host's editor, so that
    /// the identifier manager numbers its new features as they are stored; otherwise every
    /// workspace has a session of its own (a run that numbers its features itself).
    explicit RunEdits(platform::host::Application& app, bool numberOnFirstStore = true);
    ~RunEdits();
    RunEdits(const RunEdits&) = delete;
    RunEdits& operator=(const RunEdits&) = delete;

    /// The class a map layer shows, opened on the run's object of its workspace (which joins
    /// the run when it is new).
    std::shared_ptr<platform::gdb::FeatureClass> Writable(const platform::host::Layer& layer);
    /// The run's object of a data source's workspace (which joins the run when it is new), for
    /// the tables a run writes.
    std::shared_ptr<platform::gdb::Workspace>
    WritableWorkspace(const platform::host::DataSource& source);
    /// The class a map layer shows, for reading while the run writes: through the run's object
    /// of its workspace when the run writes there (another connection would find the store
    /// locked by the run's session), else opened as usual.
    std::shared_ptr<platform::gdb::FeatureClass> Readable(const platform::host::Layer& layer);
    /// Stops every edit operation under its name and saves every session, in order.
    void Commit(const std::string& operationName);

  private:
    struct Session {
        std::shared_ptr<platform::gdb::Workspace> workspace;
        std::unique_ptr<shell::WorkspaceEditScope> scope; ///< empty: the editor's session
    };
    platform::host::Application& m_app;
    bool m_numberOnFirstStore;
    std::shared_ptr<platform::host::Editor> m_editor;
    std::vector<Session> m_sessions;
    bool m_editorSession = false;
};

/// The snap tolerance in cells of a configured text: 6 when it is empty or no number, else the
/// number rounded to the nearest whole one and held within the 16-bit range.
std::int16_t SnapToleranceOf(const std::string& text);

/// "Batch ... successfully completed!", a line break and "<processed> point(s) processed,
/// <failed> failed and <skipped> skipped (BatchDone<>0).", then one line per failed point:
/// "<object id>: <reason>".
std::string BatchRunText(const std::string& first, std::int64_t processed, std::int64_t failed,
                         std::int64_t skipped, const std::vector<std::string>& failures);

} // namespace tools::watershed::modWatershed
