/*
 * Resolves configured layers and fields to feature classes and column names, raising an error
 * where the two disagree, and carries a run's edits across several workspaces. DefinitionOf comes
 * first, because FeatureClassOf dereferences the map layer it has checked. RunEdits keeps its
 * workspaces in m_sessions in joining order: the Writable methods add to that list, Readable only
 * searches it, Commit walks it forwards and the destructor backwards. Two helpers turn a
 * configured text into a snap tolerance and a run's counts into a message.
 */
#include "tools/watershed/modWatershed.h"

#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "platform/com/Variant.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Workspace.h"
#include "platform/geometry/SpatialReference.h"
#include "platform/host/Application.h"
#include "platform/host/Editor.h"
#include "platform/host/Layer.h"
#include "tools/shell/WorkspaceEditScope.h"
#include "tools/shell/modConst.h"
#include "tools/shell/modQuellithFunctions.h"
#include "tools/shell/modWorker.h"

#include <algorithm>
#include <cmath>

namespace tools::watershed::modWatershed
{

namespace gdb = platform::gdb;
using shell::modConst::kErrGeneralFailure;

framework::QvLayer& DefinitionOf(const framework::QvLayers& layers, std::string_view tag,
                                 const std::string& source, const std::string& text)
{
    const auto definition = shell::modWorker::LayerOf(layers, tag);
    // The dereference below relies on Raise not returning.
    if (!definition || !definition->pLayer())
        shell::modWorker::Raise(kErrGeneralFailure, source, text);
    // A plain reference keeps nothing alive, so it must not be used after the definition's owner
    // is gone.
    return *definition;
}

std::shared_ptr<gdb::FeatureClass> FeatureClassOf(const framework::QvLayer& definition)
{
    // The map layer is not tested here; a definition from DefinitionOf is known to have one.
    return shell::modQuellithFunctions::FeatureClassOfLayer(*definition.pLayer());
}

std::string FieldName(framework::QvLayer& definition, const gdb::Table& table, std::string_view tag,
                      const std::string& source)
{
    // A definition without a field list is treated like one that lacks the tag.
    const auto field =
        definition.Fields() ? definition.Fields()->GetQvFieldByTagName(tag) : nullptr;
    if (!field)
        shell::modWorker::Raise(kErrGeneralFailure, source,
                                "The layer " + definition.Name() + " defines no field " +
                                    std::string(tag) + ".");
    const std::string name = field->Name();
    if (table.FindField(name) < 0)
        shell::modWorker::Raise(kErrGeneralFailure, source,
                                "The field " + name + " is not a field of the layer " +
                                    definition.Name() + ".");
    return name;
}

void CheckSameReference(const gdb::FeatureClass& featureClass, const framework::QvLayer& definition,
                        const platform::geometry::SpatialReference& grids,
                        const std::string& gridName, const std::string& source)
{
    const auto reference = featureClass.GetSpatialReference();
    // The null test has to come first, since Kind is read through the same pointer.
    if (!reference || reference->Kind() == platform::geometry::SpatialReferenceKind::Unknown ||
        grids.Kind() == platform::geometry::SpatialReferenceKind::Unknown)
        return;
    if (!reference->IsSameSystem(grids))
        shell::modWorker::Raise(kErrGeneralFailure, source,
                                "The layer " + definition.Name() + " is in " + reference->Name() +
                                    ", not in " + grids.Name() + " as the grid " + gridName + ".");
}

RunEdits::RunEdits(platform::host::Application& app, bool numberOnFirstStore)
    : m_app(app), m_numberOnFirstStore(numberOnFirstStore)
{
}

RunEdits::~RunEdits()
{
    // Later workspaces first: the marks go before the outputs they describe.
    for (auto session = m_sessions.rbegin(); session != m_sessions.rend(); ++session)
        session->scope.reset();
    // Nothing may leave a destructor, so a failing editor is ignored. After Commit m_editorSession
    // is false and this step does nothing.
    try {
        if (m_editorSession && m_editor &&
            m_editor->GetEditState() != platform::host::EditState::NotEditing)
            m_editor->StopEditing(false);
    } catch (const std::exception&) {
        // the session is gone already; its edits with it
    }
}

std::shared_ptr<gdb::FeatureClass> RunEdits::Writable(const platform::host::Layer& layer)
{
    return WritableWorkspace(layer.Source())->OpenFeatureClass(layer.Source().dataset);
}

std::shared_ptr<gdb::Workspace>
RunEdits::WritableWorkspace(const platform::host::DataSource& source)
{
    // Workspaces are matched by the PathName of the opened object, not by the text in the source,
    // and the object already in the run is the one handed back.
    for (const auto& session : m_sessions)
        if (session.workspace->PathName() == gdb::Workspace::Open(source.workspace)->PathName())
            return session.workspace;
    Session session{gdb::Workspace::Open(source.workspace), nullptr};
    if (m_sessions.empty() && m_numberOnFirstStore) {
        m_editor = platform::host::FindEditor(m_app);
        if (m_editor) {
            m_editor->StartEditing(session.workspace);
            // Set before StartOperation, so that if that call throws the destructor still stops
            // the editing session.
            m_editorSession = true;
            m_editor->StartOperation();
        }
    }
    // Only the first workspace can belong to the editor; without an editor it gets a scope like
    // the later ones. The test needs m_sessions as it was before this session is added.
    if (!m_editorSession || !m_sessions.empty())
        session.scope = std::make_unique<shell::WorkspaceEditScope>(session.workspace);
    m_sessions.push_back(std::move(session));
    return m_sessions.back().workspace;
}

std::shared_ptr<gdb::FeatureClass> RunEdits::Readable(const platform::host::Layer& layer)
{
    const auto& source = layer.Source();
    const std::string path = gdb::Workspace::Open(source.workspace)->PathName();
    for (const auto& session : m_sessions)
        if (session.workspace->PathName() == path)
            return session.workspace->OpenFeatureClass(source.dataset);
    return shell::modQuellithFunctions::FeatureClassOfLayer(layer);
}

void RunEdits::Commit(const std::string& operationName)
{
    for (auto& session : m_sessions) {
        if (session.scope) {
            session.scope->Commit(operationName);
            // Once released, the scope leaves the destructor nothing to discard for this
            // workspace.
            session.scope.reset();
        } else if (m_editorSession) {
            // A session without a scope is the editor's, and its operation is closed before the
            // edits are saved.
            m_editor->StopOperation(operationName);
            m_editor->StopEditing(true);
            m_editorSession = false;
        }
    }
}

std::int16_t SnapToleranceOf(const std::string& text)
{
    if (!platform::com::IsNumericText(text))
        return 6;
    double number = 0;
    try {
        number = platform::com::Variant(text).ToDouble();
    } catch (const std::exception&) {
        return 6; // beyond the range of a number
    }
    // NaN would pass through the clamp unchanged, and converting it to an integer is undefined.
    if (!std::isfinite(number))
        return 6;
    // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. Clamping comes before the
    // cast, which is undefined for values outside 16 bits; 40000 becomes 32767.
    return static_cast<std::int16_t>(
        std::clamp(platform::com::RoundHalfEven(number), -32768.0, 32767.0));
}

std::string BatchRunText(const std::string& first, std::int64_t processed, std::int64_t failed,
                         std::int64_t skipped, const std::vector<std::string>& failures)
{
    std::string text = first + "\n" + std::to_string(processed) + " point(s) processed, " +
                       std::to_string(failed) + " failed and " + std::to_string(skipped) +
                       " skipped (BatchDone<>0).";
    // Each failure is expected as a finished line; the break goes in front, so the text never ends
    // with an empty line of its own.
    for (const auto& failure : failures)
        text += "\n" + failure;
    return text;
}

} // namespace tools::watershed::modWatershed
