/*
 * Turns basins and junctions into a schematic network of point nodes and straight links, then
 * colours the two output layers by type. Worker runs WAMSchemaGenerationWk and, if that returns 0,
 * calls SetWAMRenderer for links and for nodes. The generation reads the junctions into memory
 * once, then makes a basin pass, when there is a basin layer, and a junction pass. Both passes
 * share one node table, so an outlet reached by several basins gets a single node. The inserts
 * belong to one EditorOperation, stopped at the end or dropped by the catch block.
 */
#include "tools/network/clsWAMSchemaGeneration.h"

#include "framework/ProgWorkMgr.h"
#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "framework/QvUtilsGen.h"
#include "framework/common/ErrorHandling.h"
#include "framework/common/QvError.h"
#include "platform/com/ClassId.h"
#include "platform/com/Error.h"
#include "platform/com/Variant.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Workspace.h"
#include "platform/geometry/Geometry.h"
#include "platform/host/Application.h"
#include "platform/host/CancelTracker.h"
#include "platform/host/Editor.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "platform/host/MouseCursor.h"
#include "platform/host/Renderer.h"
#include "platform/host/StatusBar.h"
#include "platform/ui/MsgBox.h"
#include "tools/network/EditWorkspaces.h"
#include "tools/network/EditorOperation.h"
#include "tools/shell/Quellith9Context.h"
#include "tools/shell/modConst.h"
#include "tools/terrain/modTerrain.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <unordered_map>

namespace tools::network
{

namespace
{

namespace gdb = platform::gdb;
namespace geo = platform::geometry;
using platform::com::Variant;
using shell::Quellith9Context;
namespace modConst = shell::modConst;

constexpr const char* kSource = "WAMSchemaGenerationWk";

// Callers use this as the end of a branch and carry on afterwards as if the tested condition held,
// so it must not return. Errors raised in SetWAMRenderer carry the same source name, kSource.
[[noreturn]] void Raise(std::int32_t number, const std::string& text)
{
    Quellith9Context::Instance().RaiseFrameworkError(number, kSource, text);
}

bool IsNull(const Variant& value) { return value.IsNull() || value.IsEmpty(); }

/// The position of a layer's field of that tag in its class; -1 when the class lacks it and
/// optional, else the error of a missing field.
int FieldOf(const framework::QvLayer& layer, const gdb::Table& table, std::string_view tag,
            bool optional = false)
{
    // A layer without field definitions, a tag without a definition and a column absent from the
    // table all end as a negative index, so one test covers the three. The message falls back to
    // the tag when there is no definition to take a name from.
    const auto field = layer.Fields() ? layer.Fields()->GetQvFieldByTagName(tag) : nullptr;
    const int index = field ? table.FindField(field->Name()) : -1;
    if (index < 0 && !optional)
        Raise(modConst::kErrGeneralFailure,
              "The field " + (field ? field->Name() : std::string(tag)) + " is missing in " +
                  table.Name() + ",Operation cancelled!");
    return index;
}

/// The log of the run, appended to. It is opened without following a symbolic link, so that
/// nobody can point the write elsewhere through the document's folder.
class SchemaLog
{
  public:
    explicit SchemaLog(const std::string& path) : m_path(path)
    {
        // O_APPEND with O_CREAT keeps the lines of earlier runs and starts the log when there is
        // none. The mode 0644 matters just at creation, and the umask still applies to it. If the
        // last part of the path is a symbolic link, open fails and the run stops with the errno
        // text.
        const int fd =
            ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0)
            Raise(modConst::kErrGeneralFailure, "The log " + path + " cannot be opened: " +
                                                    std::strerror(errno) + ",Operation cancelled!");
        m_file = ::fdopen(fd, "a");
        // A failed fdopen leaves the descriptor open, and the destructor does not run for an
        // object whose constructor throws, so it has to be closed here. After success the stream
        // owns the descriptor and fclose releases both.
        if (!m_file) {
            ::close(fd);
            Raise(modConst::kErrGeneralFailure,
                  "The log " + path + " cannot be opened,Operation cancelled!");
        }
    }
    ~SchemaLog()
    {
        if (m_file)
            std::fclose(m_file);
    }
    // A copy would hold the same stream, and the second destructor would close it again.
    SchemaLog(const SchemaLog&) = delete;
    SchemaLog& operator=(const SchemaLog&) = delete;

    // Adds the line end itself. A failed write raises, which ends the whole run through the
    // worker's catch block. The stream is buffered, so a line may reach the disk only when the
    // buffer fills or the destructor closes the stream.
    void Line(const std::string& text)
    {
        if (std::fputs((text + "\n").c_str(), m_file) < 0)
            Raise(modConst::kErrGeneralFailure,
                  "The log " + m_path + " cannot be written,Operation cancelled!");
    }
    const std::string& Path() const { return m_path; }

  private:
    std::string m_path;
    std::FILE* m_file = nullptr;
};

/// A junction as the passes read it.
struct Junction {
    // The object id serves the log lines. A junction with a Null nerinId is kept too: no look-up
    // can find it, but the junction pass still meets it and reports it.
    std::int64_t oid;
    geo::Point point;
    Variant nerinId, nextDownId, schemaRole;
};

// Text key of the node table. The junction table is keyed by number instead, see junctionOf.
std::string Key(const Variant& value) { return value.ToString(); }

geo::Geometry Segment(const geo::Point& from, const geo::Point& to)
{
    return geo::Geometry::MakePolyline({{from, to}});
}

} // namespace

void clsWAMSchemaGeneration::OnCreated() { Quellith9Context::Instance().pHostApp = Application(); }

shell::LayerRequest clsWAMSchemaGeneration::Request() const
{
    // The comma lists run parallel to the tags: the fourth entry of each belongs to WAMNode, for
    // instance creation 3 and shape type 1. A new layer needs an entry at the same position in
    // every list. WAMPoly alone allows null, which matches the worker's treatment of basins as
    // optional.
    shell::LayerRequest request;
    request.tags = "WAMPoly,WAMJunction,WAMLink,WAMNode";
    request.inputs = "1,1,0,0";
    request.creation = "0,0,3,3";
    request.layerTypes = "0,0,0,0";
    request.shapeTypes = "4,1,3,1";
    request.featureTypes = "1,1,1,1";
    request.allowNull = "True,False,False,False";
    request.names = request.descriptions = request.aliases = request.tags;
    // Each entry starts with a layer tag and a field tag. The field tags are the strings that
    // FieldOf and SetWAMRenderer look up, so a renamed tag must change there as well.
    request.fieldDefinitions = {
        "WAMPoly, NerinID, 1",        "WAMPoly, JunctionID, 1",     "WAMJunction, NerinID, 1",
        "WAMJunction, NextDownID, 1", "WAMJunction, SchemaRole, 2", "WAMLink, NerinID, 0",
        "WAMLink, LinkType, 0",       "WAMLink, FromNodeID, 0",     "WAMLink, ToNodeID, 0",
        "WAMNode, NerinID, 0",        "WAMNode, FeatureID, 0",      "WAMNode, SrcType, 0"};
    return request;
}

shell::DriverTexts clsWAMSchemaGeneration::Texts() const
{
    return {"Node/Link Schema Generation", "WAMSchemaGeneration",
            "Node/Link Schema Generation successfully completed!",
            "Error occurred while generating Node/Link Schema!"};
}

std::int32_t clsWAMSchemaGeneration::Worker(framework::QvProgWorkMgr& manager,
                                            const std::shared_ptr<framework::QvLayers>& layers,
                                            const std::string& title)
{
    const std::int32_t status = WAMSchemaGenerationWk(manager, layers, title);
    // Rendering comes after the generation has closed its operation. SetWAMRenderer reports its
    // own errors and returns nothing, so a failure to colour a layer leaves the status at 0.
    if (status == 0) {
        SetWAMRenderer(manager, *layers, title, "WAMLink");
        SetWAMRenderer(manager, *layers, title, "WAMNode");
    }
    return status;
}

std::int32_t
clsWAMSchemaGeneration::WAMSchemaGenerationWk(framework::QvProgWorkMgr& manager,
                                              const std::shared_ptr<framework::QvLayers>& layers,
                                              const std::string& title)
{
    auto& context = Quellith9Context::Instance();
    const auto app = Application();
    auto& progressor = app->GetStatusBar().Progressor();
    // Declared outside the try so that the catch block can still drop the operation. The insert
    // cursor lives inside the try and is therefore gone by the time the catch block runs.
    std::unique_ptr<EditorOperation> operation;
    std::unique_ptr<SchemaLog> log;
    std::int32_t status = 0;
    try {
        app->DoEvents();
        // The extension is required up front because the node step below reads each new node's
        // NerinID after storing it and never assigns one itself.
        const auto editor = platform::host::FindEditor(*app);
        if (!editor || !editor->FindExtension(platform::com::ClassId::FromProgId(
                           std::string(modConst::kUniqueIdMgrProgId))))
            Raise(modConst::kErrGeneralFailure, std::string(modConst::kMsgTallyholdNotFound));
        app->GetMouseCursor().SetCursor(platform::host::kCursorBusy);
        if (!context.pProgWorkMgr)
            Raise(modConst::kErrGeneralFailure,
                  "Could not find the framework.  Operation cancelled!");
        if (!layers || layers->Count() == 0)
            Raise(modConst::kErrGeneralFailure, "Problem with input layers.  Operation cancelled!");
        terrain::modTerrain::ShowDebugListing(manager, *layers, title);

        const auto polyDef = terrain::modTerrain::LayerOf(*layers, modConst::kTagWAMPoly);
        const auto junctionDef = terrain::modTerrain::LayerOf(*layers, modConst::kTagWAMJunction);
        const auto linkDef = terrain::modTerrain::LayerOf(*layers, modConst::kTagWAMLink);
        const auto nodeDef = terrain::modTerrain::LayerOf(*layers, modConst::kTagWAMNode);
        // The basin layer is left out of this test on purpose of the request: without it the run
        // consists of the junction pass alone.
        if (!junctionDef || !linkDef || !nodeDef || !junctionDef->pLayer() || !linkDef->pLayer() ||
            !nodeDef->pLayer())
            Raise(modConst::kErrGeneralFailure, "Problem with input layers.  Operation cancelled!");
        // An alias equal to resource string 131 counts as no basin layer, even though a definition
        // exists.
        const bool basins =
            polyDef && polyDef->Alias() != manager.GetResString(131) && polyDef->pLayer();

        // The nodes and links are written in one operation of the editor: both in its
        // workspace, or the writes to one would escape the session.
        const auto linkWorkspace = EditWorkspaces::WorkspaceOfLayer(app.get(), *linkDef->pLayer());
        if (platform::host::WorkspaceIdentity(nodeDef->pLayer()->Source().workspace) !=
            platform::host::WorkspaceIdentity(*linkWorkspace))
            Raise(modConst::kErrGeneralFailure, "The layer " + nodeDef->Alias() +
                                                    " used as WAMNode must be located in the "
                                                    "workspace " +
                                                    linkWorkspace->PathName() +
                                                    " of WAMLink,Operation cancelled!");
        // Checked before the operation opens, so a run with nowhere to log stops without having
        // edited a row. The file name is later appended with no separator, so the folder must end
        // in one.
        const std::string folder = context.Utils().GetQmdPath(*app);
        if (folder.empty())
            Raise(modConst::kErrGeneralFailure,
                  "The map document was never saved: SchemaGeneration.log is kept in its "
                  "folder,Operation cancelled!");

        // What the passes read, once: the junctions by their NerinID (the first in object-id
        // order of each), so that each basin and junction costs a look-up, not a query.
        const auto junctionClass =
            EditWorkspaces::FeatureClassOfLayer(app.get(), *junctionDef->pLayer());
        const int junctionNerin = FieldOf(*junctionDef, *junctionClass, "NerinID");
        const int junctionNext = FieldOf(*junctionDef, *junctionClass, "NextDownID");
        const int junctionRole = FieldOf(*junctionDef, *junctionClass, "SchemaRole", true);
        std::vector<Junction> junctions;
        // Maps NerinID to an index in junctions. Keys are doubles on both sides, so an integer 12
        // in one column meets a 12.0 in another; whole numbers stay exact up to 2^53.
        std::unordered_map<double, std::size_t> junctionOf;
        {
            auto cursor = junctionClass->Search(nullptr, false);
            while (const auto row = cursor->NextRow()) {
                // A junction without a shape can be neither the start nor the end of a link.
                // Features that name it as their outlet are later logged as having no matching
                // junction.
                if (row->Shape().IsEmpty())
                    continue;
                const Variant nerinId = row->Value(junctionNerin);
                // The size before push_back is the index this row is about to get, so the two
                // statements must keep their order. With rows of NerinID 7, Null and 7, the vector
                // holds indexes 0, 1 and 2 while the map holds just 7 -> 0, because try_emplace
                // leaves the first entry alone.
                if (!IsNull(nerinId) && nerinId.IsNumeric())
                    junctionOf.try_emplace(nerinId.ToDouble(), junctions.size());
                junctions.push_back({row->OID(), row->Shape().AsPoint(), nerinId,
                                     row->Value(junctionNext),
                                     junctionRole >= 0 ? row->Value(junctionRole) : Variant()});
            }
        }
        // Without basins the class stays null and the positions stay -1; every later use sits
        // behind the same flag.
        std::shared_ptr<gdb::FeatureClass> polyClass;
        int polyNerin = -1, polyJunction = -1;
        if (basins) {
            polyClass = EditWorkspaces::FeatureClassOfLayer(app.get(), *polyDef->pLayer());
            polyNerin = FieldOf(*polyDef, *polyClass, "NerinID");
            polyJunction = FieldOf(*polyDef, *polyClass, "JunctionID");
        }

        context.Utils().Try2RegisterAsVersioned(
            EditWorkspaces::FeatureClassOfLayer(app.get(), *linkDef->pLayer()).get(), true);
        operation = std::make_unique<EditorOperation>(*app, linkWorkspace, kSource);
        const auto& edited = operation->Workspace();
        // Both classes are opened again from the operation's workspace rather than taken from the
        // layers, so the rows are written through that workspace. Opening the node dataset there
        // relies on the identity check above. The field positions that follow are looked up in
        // these reopened classes.
        const auto nodes = edited->OpenFeatureClass(nodeDef->pLayer()->Source().dataset);
        const auto links = edited->OpenFeatureClass(linkDef->pLayer()->Source().dataset);
        const int nodeFeature = FieldOf(*nodeDef, *nodes, "FeatureID");
        const int nodeSource = FieldOf(*nodeDef, *nodes, "SrcType");
        const int nodeNerin = FieldOf(*nodeDef, *nodes, "NerinID");
        const int linkType = FieldOf(*linkDef, *links, "LinkType");
        const int linkFrom = FieldOf(*linkDef, *links, "FromNodeID");
        const int linkTo = FieldOf(*linkDef, *links, "ToNodeID");

        progressor.Show();
        log = std::make_unique<SchemaLog>(folder + "SchemaGeneration.log");
        auto& cancel = app->GetCancelTracker();
        // Clears a cancel left from earlier, which would otherwise stop this run at its first
        // feature.
        cancel.Reset();

        // One node per source: the basin's or the junction's NerinID, as text.
        std::unordered_map<std::string, Variant> nodeOf;
        std::int64_t unprocessed = 0;
        // Returns the NerinID of the node row, not of the source feature; links refer to nodes by
        // that value. The first call for a source fixes the kind and position of its node, and
        // later calls return the stored identifier without comparing either.
        const auto node = [&](const Variant& source, std::int16_t kind, const geo::Point& at) {
            const auto found = nodeOf.find(Key(source));
            if (found != nodeOf.end())
                return found->second;
            auto row = nodes->CreateFeature();
            row->SetValue(nodeFeature, Variant(source.ToLong()));
            row->SetValue(nodeSource, Variant(kind));
            row->SetShape(geo::Geometry::MakePoint(at));
            row->Store();
            // Has to follow Store, since no value is set for this field here. The table entry
            // comes last, so a node whose Store throws is never remembered.
            const Variant identifier = row->Value(nodeNerin);
            nodeOf.emplace(Key(source), identifier);
            return identifier;
        };
        auto insertLinks = links->Insert(true);
        // Takes node identifiers as returned by the node step. If basin 12 drains to junction 40
        // and their nodes received NerinID 1 and 2, the link says from 1 to 2, while 12 and 40
        // stand in the nodes' FeatureID.
        const auto link = [&](const Variant& from, const Variant& to, std::int16_t kind,
                              geo::Geometry line) {
            auto row = insertLinks->CreateRowBuffer();
            row->SetValue(linkType, Variant(kind));
            row->SetValue(linkFrom, from);
            row->SetValue(linkTo, to);
            row->SetShape(std::move(line));
            insertLinks->InsertRow(*row);
        };
        // Cancelling travels as an exception, so it reaches the same catch block as a failure and
        // takes back the nodes and links already made.
        const auto cancelled = [&] {
            if (!cancel.Continue())
                Raise(modConst::kErrCancelled, std::string(modConst::kMsgCancelledByUser));
        };
        const auto pass = [&](gdb::FeatureClass& featureClass, const std::string& loopText) {
            // An empty class leaves the range of the progress bar as it was. The count is capped
            // at INT32_MAX before the cast, so a larger one cannot wrap to a negative maximum.
            if (const std::int64_t rows = featureClass.FeatureCount(); rows > 0) {
                progressor.SetMinRange(1);
                progressor.SetMaxRange(int(std::min<std::int64_t>(rows, INT32_MAX)));
                progressor.SetStepValue(1);
                progressor.SetPosition(0);
                progressor.SetMessage(loopText);
            }
            progressor.SetMessage("Finding links for " + featureClass.AliasName());
        };

        if (basins) {
            pass(*polyClass, "Looping through basins");
            app->GetStatusBar().SetMessage(0, "Finding basin links ...");
            log->Line("Processing " + polyClass->AliasName());
            auto cursor = polyClass->Search(nullptr, false);
            std::int64_t n = 0;
            while (const auto basin = cursor->NextRow()) {
                cancelled();
                const Variant nerinId = basin->Value(polyNerin);
                const Variant junctionId = basin->Value(polyJunction);
                const std::string oid = std::to_string(basin->OID());
                if (IsNull(nerinId)) {
                    log->Line("NerinID is Null for OID = " + oid);
                    ++unprocessed;
                } else if (IsNull(junctionId) || junctionId.ToDouble() == -1.0) {
                    log->Line("JunctionID is Null for OID = " + oid);
                    ++unprocessed;
                } else if (const auto found = junctionOf.find(junctionId.ToDouble());
                           found == junctionOf.end()) {
                    log->Line("No matching junction found in WAMJunction for OID = " + oid);
                    ++unprocessed;
                } else {
                    // The reference stays valid because junctions no longer grows once the reading
                    // loop is done.
                    const Junction& outlet = junctions[found->second];
                    const geo::Point centre = basin->Shape().Centroid();
                    if (IsNull(outlet.nerinId)) {
                        log->Line("NerinID is Null for OID = " + std::to_string(outlet.oid));
                        ++unprocessed;
                    } else {
                        // Kind 1 marks a basin and its link, kind 2 a junction and its link.
                        // SetWAMRenderer draws and labels the same two values, so a new kind needs
                        // an entry there.
                        const Variant from = node(nerinId, 1, centre);
                        const Variant to = node(outlet.nerinId, 2, outlet.point);
                        link(from, to, 1, Segment(centre, outlet.point));
                    }
                }
                progressor.Step();
                progressor.SetMessage("Finding basin link " + std::to_string(++n) +
                                      ".. Hit Esc to Cancel");
            }
        }

        pass(*junctionClass, "Looping through junctions");
        app->GetStatusBar().SetMessage(0, "Finding junction links ...");
        log->Line("Processing " + junctionClass->AliasName());
        std::int64_t n = 0;
        // Works on the rows held in memory, not on a second cursor. With junction 40 draining to
        // 41 and 41 holding NextDownID -1, it makes one link and ensures two nodes: 41 starts no
        // link but gets its node as the lower end.
        for (const Junction& junction : junctions) {
            // The junctions of "NextDownID <> -1 [and SchemaRole <> 0]": Null answers neither.
            if (IsNull(junction.nextDownId) || junction.nextDownId.ToDouble() == -1.0)
                continue;
            // Applies to the upper end alone: a junction with SchemaRole 0 can still be the target
            // of a link. When the class has no such field, the test is skipped and no junction is
            // dropped by it.
            if (junctionRole >= 0 &&
                (IsNull(junction.schemaRole) || junction.schemaRole.ToDouble() == 0.0))
                continue;
            cancelled();
            const std::string oid = std::to_string(junction.oid);
            const auto found = junctionOf.find(junction.nextDownId.ToDouble());
            if (found == junctionOf.end()) {
                log->Line("No matching junction in WAMJunction for OID = " + oid);
                ++unprocessed;
            } else if (IsNull(junction.nerinId)) {
                log->Line("NerinID is Null for OID = " + oid);
                ++unprocessed;
            } else {
                const Junction& below = junctions[found->second];
                const Variant from = node(junction.nerinId, 2, junction.point);
                // The NerinID of the lower junction needs no Null test, since junctionOf holds
                // only junctions with a numeric one. Outlets already met in the basin pass reuse
                // their node here.
                const Variant to = node(below.nerinId, 2, below.point);
                link(from, to, 2, Segment(junction.point, below.point));
            }
            progressor.Step();
            progressor.SetMessage("Finding junction link " + std::to_string(++n) +
                                  ".. Hit Esc to Cancel");
        }
        // Buffered link rows must be written and the cursor released while the operation is still
        // open; only then may it be stopped.
        insertLinks->Flush();
        insertLinks.reset();

        operation->Stop("Editing WAM Node and Link");
        operation.reset();
        // Each counted feature has its own line in the log. By now the operation is stopped, so
        // the warning leaves the nodes and links of the other features in place.
        if (unprocessed > 0)
            platform::ui::MsgBox("Warning: Some features were not processed.  Downstream feature "
                                 "for them could not be determined.\r\nThe ObjectIDs for these "
                                 "features have been written to " +
                                     log->Path(),
                                 platform::ui::kOkOnly, title);
        progressor.Hide();
    } catch (...) {
        // The status from the report is what the caller gets, and anything but 0 keeps Worker from
        // colouring the layers.
        status = terrain::modTerrain::ReportWorkerError(std::current_exception(), title, status);
        // The context outlives this call, and SetWAMRenderer picks its message by whether this
        // slot is filled, so an old error must not stay in it.
        context.lastFrameworkError.reset();
        progressor.Hide();
        // Every node and link of the run goes; editing that was under way stays.
        operation.reset();
    }
    return status;
}

void clsWAMSchemaGeneration::SetWAMRenderer(framework::QvProgWorkMgr& manager,
                                            framework::QvLayers& layers, const std::string& title,
                                            const std::string& tag)
{
    auto& context = Quellith9Context::Instance();
    try {
        terrain::modTerrain::ShowDebugListing(manager, layers, title);
        // Tags other than the two output layers are ignored, and so is a tag whose layer is
        // absent: neither is an error.
        if (tag != "WAMLink" && tag != "WAMNode")
            return;
        const bool lines = tag == "WAMLink";
        const auto definition = terrain::modTerrain::LayerOf(layers, tag);
        if (!definition || !definition->pLayer())
            return;
        const auto field =
            definition->Fields()
                ? definition->Fields()->GetQvFieldByTagName(lines ? "LinkType" : "SrcType")
                : nullptr;
        if (!field)
            Raise(modConst::kErrIncorrectFieldDefinition,
                  "The field " + std::string(lines ? "LinkType" : "SrcType") + " of " + tag +
                      " is not defined");
        framework::QvUtilsGen& utils = *manager.pUtils();
        // One colour gives a line symbol for links and a marker for nodes, so the entries below
        // need not tell the layers apart.
        const auto symbolOf = [&](int red, int green, int blue) {
            const auto color = utils.GetRGBColor(red, green, blue);
            return lines ? utils.CreateSimpleLineSymbol(color, 0, 1.0)
                         : utils.CreateSimpleMarkerSymbol(color, 0.0, 6.0, 0, 0.0, 0.0);
        };
        auto renderer = std::make_shared<platform::host::Renderer>();
        renderer->kind = platform::host::RendererKind::UniqueValue;
        renderer->field = field->Name();
        // The class values below are the strings "1" and "2", although the generation stores the
        // kinds as 16-bit integers.
        renderer->fieldIsText = true;
        // Black is the default symbol, drawn for values other than 1 and 2; green stands for
        // watershed and red for junction.
        renderer->symbol = symbolOf(0, 0, 0);
        renderer->useDefaultSymbol = true;
        renderer->colorScheme = "Custom";
        const std::string heading = lines ? "Link Type" : "Node Type";
        renderer->values.push_back(
            {"1", heading, lines ? "Watershed Link" : "Watershed Node", symbolOf(0, 255, 0)});
        renderer->values.push_back(
            {"2", heading, lines ? "Junction Link" : "Junction Node", symbolOf(255, 0, 0)});
        const auto& layer = definition->pLayer();
        layer->SetRenderer(std::move(renderer));
        layer->SetDisplayField(field->Name());
        const auto app = Application();
        if (app && app->Document()) {
            // The refresh needs a focus map, but the contents are updated without one as long as a
            // document is open.
            if (const auto map = app->Document()->FocusMap())
                map->Refresh();
            app->Document()->UpdateContents();
        }
    } catch (...) {
        // A framework error is shown by its own text, except a cancel, which stays silent. Other
        // exceptions are translated by TrappedError and shown as number and description. Nothing
        // is thrown on from here, so a failure on the links does not keep Worker from colouring
        // the nodes.
        if (context.lastFrameworkError) {
            if (!context.lastFrameworkError->IsCancel())
                platform::ui::MsgBox(context.lastFrameworkError->toString(), platform::ui::kOkOnly,
                                     title);
        } else {
            const auto trapped =
                framework::common::ErrorHandling::TrappedError(std::current_exception());
            platform::ui::MsgBox(std::to_string(trapped.Number()) + ", " + trapped.Description(),
                                 platform::ui::kOkOnly, title);
        }
    }
    context.lastFrameworkError.reset();
}

} // namespace tools::network
