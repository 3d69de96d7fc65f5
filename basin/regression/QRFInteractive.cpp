#include "basin/regression/QRFInteractive.h"

#include "basin/common/ErrorParts.h"
#include "basin/params/Basinkit9Context.h"
#include "basin/params/SupportingData.h"
#include "basin/params/modConst.h"
#include "basin/regression/RegressionWorkbook.h"
#include "basin/regression/RegressionWorkbookCells.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "framework/QvUtilsGen.h"
#include "framework/common/dCollection.h"
#include "platform/com/ClassId.h"
#include "platform/com/Error.h"
#include "platform/com/Variant.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Workspace.h"
#include "platform/host/Application.h"
#include "platform/host/IDocumentEvents.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "platform/office/FillWorkbookCopy.h"
#include "platform/sys/DocumentOpener.h"
#include "platform/sys/OutputFolder.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/UiDriver.h"

#include <cctype>
#include <chrono>
#include <filesystem>

namespace basin::regression
{

namespace
{

namespace modConst = params::modConst;
using framework::QvField;
using framework::QvFields;
using framework::QvLayer;
using framework::QvLayers;
using platform::com::Variant;
using platform::office::CellEntry;

constexpr const char* kSource = "QRFInteractive.FillRegressionWorkbook";
constexpr std::int32_t kPolygon = 4, kSimple = 1, kFeatureLayer = 0, kCanNotCreate = 0;

std::string Upper(std::string text)
{
    for (char& c : text)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

/// The document's events, passed on to the command that follows them. The command owns it;
/// the document holds it weakly, so it never outlives the command.
class DocumentEvents final : public platform::host::IDocumentEvents
{
  public:
    explicit DocumentEvents(QRFInteractive& owner) : m_owner(owner) {}
    void OpenDocument() override { m_owner.docEvents_OpenDocument(); }

  private:
    QRFInteractive& m_owner;
};

/// A run that ends on a refusal whose message has been shown.
struct Declined {
};

std::shared_ptr<QvField> SpecialField(QvFields& fields, const char* tag)
{
    auto field = fields.GetQvFieldByTagName(tag);
    if (!field)
        throw platform::Error(
            platform::errors::kNotFound, kSource,
            std::string("The workbook fields (EXCELFIELDS) have no field tagged ") + tag + ".");
    return field;
}

// The watershed the user means: the one selected, or the class's only feature.
std::shared_ptr<platform::gdb::Row> ChosenWatershed(platform::host::Layer& layer,
                                                    platform::gdb::FeatureClass& watersheds)
{
    const auto& selection = layer.Selection();
    if (selection.size() > 1) {
        platform::ui::MsgBox("More than one feature in layer " + watersheds.AliasName() +
                             "\r\nPlease select a single feature before continue.");
        throw Declined{};
    }
    std::shared_ptr<platform::gdb::Row> feature;
    if (selection.empty()) {
        const std::int64_t count = watersheds.FeatureCount();
        if (count > 1) {
            platform::ui::MsgBox("No feature is selected in layer " + watersheds.AliasName() +
                                 "\r\nPlease select a feature before continue.");
            throw Declined{};
        }
        if (count == 1)
            feature = watersheds.Search()->NextRow();
    } else {
        feature = watersheds.GetFeature(selection.front());
    }
    if (!feature) {
        platform::ui::MsgBox("No feature is selected. ");
        throw Declined{};
    }
    return feature;
}

} // namespace

QRFInteractive::~QRFInteractive()
{
    try {
        if (m_app && m_app->Document() && m_docEvents)
            m_app->Document()->Disconnect(m_docEvents);
    } catch (...) {
        // a destructor never throws; the document's weak reference expires with the listener
    }
}

void QRFInteractive::OnCreate(const platform::com::ObjectPtr& hook)
{
    QrfCommand::OnCreate(hook);
    if (!m_app)
        return;
    try {
        if (auto document = m_app->Document()) {
            m_docEvents = std::make_shared<DocumentEvents>(*this);
            document->Connect(m_docEvents);
        }
        m_manager = std::dynamic_pointer_cast<framework::QvProgWorkMgr>(m_app->FindExtensionByCLSID(
            platform::com::ClassId::FromProgId(modConst::kFrameworkProgId)));
        BindFrameworkOnce();
    } catch (const std::exception& e) {
        modConst::ShowErrorMessage(m_texts.errorSource, "", false, &e);
    }
}

void QRFInteractive::Run()
{
    framework::QvProgWorkMgr& manager = *m_manager;
    std::string config = ConfigName();
    m_document = m_app->Document();
    m_map = m_document ? m_document->FocusMap() : nullptr;

    const auto fieldsNode = manager.GetFunctionParamNode(config, modConst::kRegressionFunction,
                                                         "QvFields[@TagName='EXCELFIELDS']");
    // Workbook fields that do not read are no more defined than missing ones.
    const auto fields = fieldsNode ? manager.GetQvFields(fieldsNode) : nullptr;
    if (!fields) {
        platform::ui::MsgBox("Parameters not defined in the XML. lNumber=10");
        platform::host::Application::ReportFailure("Parameters not defined in the XML. lNumber=10");
        return;
    }
    // Without the control layers no layer list can be built: the click ends before anything is
    // asked or made, and says so.
    const auto layersNode = manager.GetFunctionParamNode(config, modConst::kRegressionFunction,
                                                         "QvLayers[@TagName='CONTROLLAYERS']");
    if (!layersNode) {
        platform::ui::MsgBox(kControlLayersNotConfigured);
        platform::host::Application::ReportFailure(kControlLayersNotConfigured);
        return;
    }
    const auto control = manager.GetQvLayers(layersNode, "TagName");
    std::shared_ptr<QvLayer> watershed =
        control ? control->GetQvLayerByTagName("WATERSHED") : nullptr;
    if (!watershed)
        watershed = QvLayers::Create("WATERSHED", true, kFeatureLayer, kCanNotCreate, nullptr,
                                     kPolygon, kSimple, false);
    watershed->SetForInput(true);
    QvLayers request;
    request.Add(watershed, watershed->TagName());
    if (manager.iProgDebug() == 1)
        manager.ShowMsgBox("ConfigNodeName=" + config + "\r\n" + request.toString("") +
                               "\r\nlNumber=15",
                           config, 1);

    const auto parameters = LayerRequestParameters(Caption(), ReadHelpTopic(), 0);
    const auto resolved = framework::QvProgWorkMgr::ResolvedLayers(
        manager.GetQvLayersByCollection(request, *parameters));
    const auto bound = resolved ? resolved->GetQvLayerByTagName("WATERSHED") : nullptr;
    if (!bound)
        return;

    framework::QvUtilsGen& utils =
        manager.pUtils() ? *manager.pUtils() : params::Basinkit9Context::Instance().Utils();
    std::string folder = utils.GetQmdPath(*m_app);
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\')
        folder += '/';
    folder += "XLSFiles/";
    platform::sys::MakeOutputFolder(folder); // taken back, empty, if the run does not end well

    std::string sheetName =
        manager.GetFunctionParam(config, modConst::kRegressionFunction, "EXCELWORKSHEET");
    const std::string workbookPath = modConst::GetRegressionWorkbookPath(manager);
    if (!IsWorkbookFile(workbookPath)) {
        platform::ui::MsgBox(WorkbookNotFoundText(workbookPath));
        platform::host::Application::ReportFailure(WorkbookNotFoundText(workbookPath));
        return;
    }

    try {
        if (sheetName.empty())
            sheetName = "DATA";
        const auto layer = bound->pLayer();
        auto watersheds = layer ? params::FeatureClassOfLayer(*layer) : nullptr;
        if (!watersheds)
            throw platform::Error(platform::errors::kTypeMismatch, kSource,
                                  "The watershed layer is not a feature layer.");
        const auto feature = ChosenWatershed(*layer, *watersheds);
        std::string idField = "NERINID";
        const std::int32_t id = modConst::GetIntegerFieldValue(*feature, idField);
        const std::string copyPath =
            FreeWorkbookCopyPath(folder, WorkbookCopyStem(id, std::chrono::system_clock::now()));
        fields->UpdateFieldsIndex(watersheds.get());
        FillRegressionWorkbook(*feature, workbookPath, *fields, sheetName, copyPath);
    } catch (const Declined&) {
        // Refused, and the user was told why: the run fails with it.
        platform::host::Application::ReportFailure(platform::ui::ActiveDriver().LastMessage());
    } catch (const std::exception& e) {
        const std::string detail =
            std::to_string(params::ErrorNumberOf(e, platform::errors::kGeneric)) + ", " +
            params::ErrorDescriptionOf(e);
        modConst::ShowErrorMessage("QrfInteractive:", detail, false, &e);
        platform::host::Application::ReportFailure(detail);
    }
}

void QRFInteractive::FillRegressionWorkbook(const platform::gdb::Row& feature,
                                            const std::string& workbookPath, QvFields& fields,
                                            const std::string& sheetName,
                                            const std::string& copyPath)
{
    const auto table = feature.GetTable();
    const auto workspace = table ? table->GetWorkspace() : nullptr;
    if (!workspace)
        throw platform::Error(platform::errors::kNotFound, kSource,
                              "The watershed's table and database cannot be read.");
    const std::string databasePath = workspace->PathName();
    const std::string tableName = table->Name();

    // The cells in the order they are written: a later one replaces an earlier one of the
    // same cell, as the spreadsheet would.
    std::vector<CellEntry> cells;
    auto write = [&](const WorkbookCell& cell, std::variant<double, std::string> value,
                     std::string format = {}) {
        cells.push_back({sheetName, cell.row, cell.column, std::move(value), std::move(format)});
    };

    fields.GetValues(&feature);
    const auto database = SpecialField(fields, "MDBPATH");
    database->SetValue(databasePath);
    if (const WorkbookCell cell = GetCellAddress(*database); cell.row != 0 && cell.column != 0) {
        write(cell, databasePath);
        // The copy names itself two rows above its database.
        write({std::int16_t(cell.row - 2), cell.column, {}}, copyPath);
    }
    const auto tableField = SpecialField(fields, "TABLENAME");
    tableField->SetValue(tableName);
    if (const WorkbookCell cell = GetCellAddress(*tableField); cell.row != 0 && cell.column != 0)
        write(cell, tableName);

    for (const auto& field : fields) {
        const std::string tag = Upper(field->TagName());
        if (tag.size() == 2 && tag[0] == 'A' && tag[1] >= '1' && tag[1] <= '5' &&
            !platform::com::IsNumericText(field->Value()))
            field->SetValue("0");
    }
    for (const auto& field : fields) {
        if (field->index() < 0)
            continue;
        WorkbookCell cell = GetCellAddress(*field);
        const std::string& value = field->Value();
        const bool numeric = platform::com::IsNumericText(value);
        if (cell.row == 0 || cell.column == 0)
            continue;
        if (numeric) {
            const double number = Variant(value).ToDouble();
            write(cell, number, cell.format.empty() ? AutomaticNumberFormat(number) : cell.format);
        } else {
            write(cell, value);
        }
    }

    platform::office::FillWorkbookCopy(workbookPath, copyPath, cells);
    // The copy is complete: it stays whatever follows, and the user gets to see it.
    m_app->KeepRunSoFar();
    platform::sys::OpenDocument(copyPath);
}

} // namespace basin::regression
