#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/QvLayer.h"
#include "framework/QvUtilsGen_TestFixture.h"
#include "platform/com/ComponentRegistry.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Table.h"
#include "platform/host/Application.h"
#include "platform/host/ComponentCategories.h"
#include "platform/host/IExtension.h"
#include "platform/host/StandaloneTable.h"

namespace framework
{
namespace
{

namespace gdb = platform::gdb;
namespace host = platform::host;

// An editor the host has started but whose edit state cannot be read.
class UnreadableEditor final : public host::IExtension
{
  public:
    std::string Name() override { return "Editor"; }
    void Startup(const platform::com::ObjectPtr&) override {}
    void Shutdown() override {}
};

class PendingEdits : public testing_support::UtilsGenTest
{
  protected:
    void SetUp() override
    {
        UtilsGenTest::SetUp();
        path = (Folder() / "hydro.gpkg").string();
        auto workspace = gdb::Workspace::Create(path);
        auto gages = workspace->CreateTable(
            "Gages", gdb::Fields({gdb::Field::Make("NAME", gdb::FieldType::String, 20)}));
        for (const char* name : {"upper", "lower"}) {
            auto row = gages->CreateRow();
            row->SetValue("NAME", platform::com::Variant(name));
            row->Store();
        }
        bare = host::Application::Create(bareRegistry, bareCategories);
        bare->Start();
        editorRegistry.Register("korvaneEditor.Editor", [] {
            return platform::com::ObjectPtr(std::make_shared<UnreadableEditor>());
        });
        editorCategories.Add(host::ComponentCategories::kExtensions, "korvaneEditor.Editor");
        withEditor = host::Application::Create(editorRegistry, editorCategories);
        withEditor->Start();
    }
    void TearDown() override
    {
        withEditor->Shutdown();
        bare->Shutdown();
        UtilsGenTest::TearDown();
    }
    std::shared_ptr<gdb::Table> Gages() const
    {
        return gdb::Workspace::Open(path)->OpenTable("Gages");
    }

    std::string path;
    platform::com::ComponentRegistry bareRegistry, editorRegistry;
    host::ComponentCategories bareCategories, editorCategories;
    std::shared_ptr<host::Application> bare, withEditor;
};

TEST_F(PendingEdits, AnEditorWhoseStateCannotBeReadStopsTheCaller)
{
    EXPECT_FALSE(utils.ChkEditState(withEditor.get()));
    EXPECT_TRUE(utils.ChkEditState(bare.get()));
    EXPECT_TRUE(utils.ChkEditState(nullptr));
    EXPECT_TRUE(Messages().empty());
}

TEST_F(PendingEdits, NoRecordIsRemovedAndNoneReportedRemovedWhenTheCallerIsStopped)
{
    auto table = Gages();
    EXPECT_FALSE(utils.RemoveAllRecords(withEditor.get(), table, table->GetWorkspace()));
    EXPECT_EQ(Gages()->RowCount(), 2);
    EXPECT_TRUE(utils.RemoveAllRecords(bare.get(), table, table->GetWorkspace()));
    EXPECT_EQ(Gages()->RowCount(), 0);
}

TEST_F(PendingEdits, FieldsAreNotAddedWhenTheCallerIsStoppedAndAllAreListed)
{
    QvLayer definition;
    definition.SetpTable(std::make_shared<host::StandaloneTable>(
        "Gages", host::DataSource{path, "Gages", "GeoPackage"}));
    QvFields fields;
    for (const auto& [name, rule, type] :
         {std::tuple{"NAME", 1, 4}, {"GAGEID", 0, 1}, {"LABEL", 3, 4}, {"Null", 0, 4}}) {
        auto field = std::make_shared<QvField>();
        field->SetName(name);
        field->SetTagName(name);
        field->SetMustExist(rule);
        field->SetFieldType(type);
        field->SetRequired(true);
        fields.Add(field, name);
    }
    std::string message = "Input Gages:";
    EXPECT_EQ(utils.AllFieldsOk(withEditor.get(), definition, fields, nullptr, message), 3);
    EXPECT_EQ(message, "Input Gages:\r\n"
                       "Cannot add the following fields: (Layer=Gages)\r\n"
                       "Name=GAGEID, Type=1, MustExist=0\r\n"
                       "Name=LABEL, Type=4, MustExist=3");
    EXPECT_LT(Gages()->FindField("GAGEID"), 0);
    EXPECT_LT(Gages()->FindField("LABEL"), 0);
}

} // namespace
} // namespace framework
