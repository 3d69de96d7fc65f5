// The exchange of the test data through the Export command into a multi-user database (a
// GeoPackage without a test server), on by the engine into a shapefile folder and back into a
// GeoPackage: at each leg every target row is its source row (the one its OIDORG names) with the
// run's exchange fields.
#include "exchange/ExchangeTestFixture.h"
#include "exchange/ExchangeTypes.h"
#include "exchange/Shuttleway.h"
#include "framework/QvUtilsGen.h"
#include "framework/common/dCollection.h"
#include "platform/ui/FormScript.h"

#include <gdal_priv.h>
#include <gdal_utils.h>
#include <geos_c.h>
#include <ogrsf_frmts.h>

namespace exchange
{
namespace
{

using namespace testing_support;

// The shape as GEOS normalises it, so that ring starts and orientation do not matter.
std::string Normalised(const std::string& wkt)
{
    // Reader, writer and geometry belong to this context, so they are destroyed before the context
    // is finished.
    GEOSContextHandle_t handle = GEOS_init_r();
    GEOSWKTReader* reader = GEOSWKTReader_create_r(handle);
    GEOSWKTWriter* writer = GEOSWKTWriter_create_r(handle);
    // Trimming drops trailing zeros, so that a coordinate is written as 5 and not as 5.000.
    GEOSWKTWriter_setTrim_r(handle, writer, 1);
    GEOSGeometry* geometry = GEOSWKTReader_read_r(handle, reader, wkt.c_str());
    // Stays as the result when GEOS cannot read the text, so the failed comparison shows the input
    // itself.
    std::string text = "invalid: " + wkt;
    if (geometry) {
        // Works in place: a ring written from (5 20) and the same ring written from (0 20) now
        // give the same text.
        GEOSNormalize_r(handle, geometry);
        char* written = GEOSWKTWriter_write_r(handle, writer, geometry);
        // Copied into the string before GEOS frees its own buffer in the next step.
        text = written;
        GEOSFree_r(handle, written);
        GEOSGeom_destroy_r(handle, geometry);
    }
    GEOSWKTWriter_destroy_r(handle, writer);
    GEOSWKTReader_destroy_r(handle, reader);
    GEOS_finish_r(handle);
    return text;
}

// One list serves both the command's settings and the engine legs. The checks below name the same
// four datasets, so a layer added here has to be added there too.
std::string Layers()
{
    return "<TrnLayers>"
           "<TrnLayer FromLayer=\"Catchment\" ToLayer=\"Catchment\"/>"
           "<TrnLayer FromLayer=\"DrainageLine\" ToLayer=\"DrainageLine\"/>"
           "<TrnLayer FromLayer=\"DrainagePoint\" ToLayer=\"DrainagePoint\"/>"
           "<TrnLayer FromLayer=\"Gages\" ToLayer=\"Gages\"/>"
           "</TrnLayers>";
}

// Checks a leg in two ways: ExpectLeg compares source and target as our own classes read them, and
// ExpectSameAsOgr2ogr compares our target with GDAL's copy of the same source, both read by GDAL.
class RoundTrip : public ExchangeTest
{
  protected:
    // Stores the settings of the Export command, so it has to be called before the command is
    // executed.
    void SetExport(const std::string& from, const std::string& to, const std::string& more = {})
    {
        SetFunction("FCExport", "<QvFunction TagName=\"FCExport\" Name=\"FCExport\">"
                                "<FromWorkspace>" +
                                    from +
                                    "</FromWorkspace>"
                                    "<ToWorkspace>" +
                                    to +
                                    "</ToWorkspace>"
                                    "<RemoveRecs>0</RemoveRecs><CopyUniqueID>1</CopyUniqueID>"
                                    "<Add2Map>0</Add2Map>" +
                                    more + Layers() + "</QvFunction>");
        SetFunction("UniqueIDXRef", "<QvFunction TagName=\"UniqueIDXRef\" Name=\"UniqueIDXRef\">"
                                    "<Workspace/></QvFunction>");
    }

    /// A leg by the engine alone, as the commands run it but onto any kind of target.
    void EngineLeg(const std::string& from, const std::string& to)
    {
        // The context is shared, and the identifier field names are set on it before the engine is
        // initialised. ExpectLeg relies on them when it looks for the NERINID of the source in
        // NERINIDORG.
        auto& context = Shuttleway9Context::Instance();
        context.m_sUniqueIDField = "NERINID";
        context.m_sUniqueIDFieldOrg = "NERINIDORG";
        Shuttleway engine;
        ASSERT_TRUE(engine.init(context.m_pProgWorkMgr, nullptr));
        auto document = platform::xml::XmlDocument::Create();
        ASSERT_TRUE(document->LoadXml(Layers()));
        auto layers = engine.LoadTrnLayers(document->DocumentElement());
        // Local copies are handed to the calls, leaving the caller's paths as they are.
        std::string fromPath = from, toPath = to;
        auto source = context.m_pUtils->OpenVectorWorkSpace(fromPath);
        auto target = gdb::Workspace::Create(toPath);
        ASSERT_TRUE(source && target);
        // The same layers object goes through all the steps: it is bound to the source, then to
        // the target, then its additional fields are checked, and CopyData works on the result.
        ASSERT_TRUE(engine.SetInputLayers(layers, nullptr, source, 0));
        ASSERT_TRUE(engine.SetOutputLayers(layers, target, 0, 0));
        ASSERT_TRUE(engine.bAdditionalFieldsOk(layers));
        std::string message;
        std::int32_t nulls = 0;
        // Zero means success; otherwise the text CopyData left in message is shown with the
        // failure.
        ASSERT_EQ(engine.CopyData(layers, context.m_pProgWorkMgr, target, ExportNew, true, 0,
                                  message, false, nulls),
                  0)
            << message;
    }

    /// How GDAL names a workspace of ours.
    static std::string GdalName(const std::string& path)
    {
        auto workspace = gdb::Workspace::Open(path);
        if (workspace->Kind() != gdb::WorkspaceKind::MultiUserDatabase)
            return workspace->PathName();
        // The active schema makes bare layer names such as Catchment resolve inside this
        // workspace's own schema of the shared test database.
        return "PG:" + gdb::testing_support::TestWorkspaces::ConnInfo() +
               " active_schema=" + workspace->Connection()->schema;
    }

    /// The rows of a layer as GDAL reads them, by their first attribute, without the exchange
    /// fields and the object id: what ogr2ogr's copy and ours must both hold.
    static std::map<std::string, std::string> OgrRows(const std::string& gdalName,
                                                      const std::string& layerName)
    {
        // The dataset owns its layers and closes itself at the end of the function. A dataset or
        // layer that does not open gives an empty map, which fails the comparison with three
        // expected rows.
        GDALDatasetUniquePtr dataset(GDALDataset::Open(gdalName.c_str(), GDAL_OF_VECTOR));
        std::map<std::string, std::string> rows;
        OGRLayer* layer = dataset ? dataset->GetLayerByName(layerName.c_str()) : nullptr;
        if (!layer)
            return rows;
        for (auto& feature : *layer) {
            std::string text;
            std::string key;
            for (int i = 0; i < feature->GetFieldCount(); ++i) {
                // Upper case evens out the formats, since GDAL's PostgreSQL driver writes names in
                // lower case by default.
                const std::string name = modConst::UCase(feature->GetFieldDefnRef(i)->GetNameRef());
                // These differ by design: on a later leg ogr2ogr copies the exchange values of the
                // leg before, while ours name the current source, and object ids are up to the
                // target.
                if (name == "OIDORG" || name == "ISDONE" || name == "NERINIDORG" ||
                    name == "OBJECTID")
                    continue;
                // Numbers by their value: each format writes its own digits.
                std::string value = "<null>";
                if (feature->IsFieldSetAndNotNull(i)) {
                    // Both integer widths are read as 64 bits, so a format that stores the other
                    // width still gives the same text.
                    const auto type = feature->GetFieldDefnRef(i)->GetType();
                    // Seventeen significant digits tell any two doubles apart. The longest form,
                    // such as -1.2345678901234567e-300, takes 24 characters and a terminator, well
                    // within 40.
                    char number[40];
                    if (type == OFTInteger || type == OFTInteger64)
                        value = std::to_string(feature->GetFieldAsInteger64(i));
                    else if (type == OFTReal)
                        value = (std::snprintf(number, sizeof number, "%.17g",
                                               feature->GetFieldAsDouble(i)),
                                 std::string(number));
                    else
                        value = feature->GetFieldAsString(i);
                }
                // The first attribute that is not skipped becomes the key, with <null> standing
                // for a missing value.
                if (key.empty())
                    key = value;
                text += name + "=" + value + ";";
            }
            if (const OGRGeometry* stored = feature->GetGeometryRef()) {
                // Our classes keep lines and polygons as their multi-part types.
                std::unique_ptr<OGRGeometry> geometry(stored->clone());
                // Flattening drops the Z and M flags, so a polygon with heights is also
                // recognised. The force functions take ownership of what they are given and return
                // the geometry to keep, hence release and reset together.
                const auto flat = wkbFlatten(geometry->getGeometryType());
                if (flat == wkbPolygon)
                    geometry.reset(OGRGeometryFactory::forceToMultiPolygon(geometry.release()));
                else if (flat == wkbLineString)
                    geometry.reset(OGRGeometryFactory::forceToMultiLineString(geometry.release()));
                // GDAL allocates this text, so it goes back through CPLFree once Normalised has
                // made its own string.
                char* wkt = nullptr;
                geometry->exportToWkt(&wkt);
                text += Normalised(wkt);
                CPLFree(wkt);
            }
            // A repeated key would overwrite the earlier row, so the first kept attribute has to
            // be unique within the layer.
            rows[key] = text;
        }
        return rows;
    }

    /// ogr2ogr's copy of the leg's source, beside ours in a workspace of the target's kind.
    void ExpectSameAsOgr2ogr(const std::string& from, const std::string& to,
                             const std::string& beside)
    {
        const auto kind = gdb::WorkspaceKindOfPath(to);
        // For a database the copy goes into the schema of our own target and beside is not used;
        // the ogr_ prefix on the layer names keeps the two apart there.
        std::string destination = beside;
        if (kind == gdb::WorkspaceKind::MultiUserDatabase)
            destination = GdalName(to);
        // A folder takes GDAL's default vector format, the shapefile.
        const char* format = kind == gdb::WorkspaceKind::PersonalGeodatabase ? "GPKG"
                             : kind == gdb::WorkspaceKind::MultiUserDatabase ? "PostgreSQL"
                                                                             : "";
        // A file or folder is created by the first dataset, and the other three need -update to be
        // added to it. The database exists already, so there the first one needs -update as well.
        bool first = kind != gdb::WorkspaceKind::MultiUserDatabase;
        for (const char* dataset : {"Catchment", "DrainageLine", "DrainagePoint", "Gages"}) {
            SCOPED_TRACE(std::string(dataset) + " as ogr2ogr copies it");
            const std::string name = std::string("ogr_") + dataset;
            // For Gages into a GeoPackage the finished list is -f GPKG -nln ogr_Gages -update
            // Gages: options first, the source layer last.
            std::vector<std::string> args = {"-nln", name};
            if (*format)
                args.insert(args.begin(), {"-f", format});
            if (!first)
                args.push_back("-update");
            args.push_back(dataset);
            first = false;
            // Holds pointers into the strings of args, so args must not change from here until the
            // options are built; a null pointer ends the list.
            std::vector<char*> argv;
            for (auto& arg : args)
                argv.push_back(arg.data());
            argv.push_back(nullptr);
            auto* options = GDALVectorTranslateOptionsNew(argv.data(), nullptr);
            GDALDatasetH source =
                GDALOpenEx(GdalName(from).c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
            ASSERT_TRUE(source);
            int failed = 0;
            GDALDatasetH copied =
                GDALVectorTranslate(destination.c_str(), nullptr, 1, &source, options, &failed);
            // Options and source are released before the assertion, because a failing ASSERT
            // returns at once.
            GDALVectorTranslateOptionsFree(options);
            GDALClose(source);
            ASSERT_TRUE(copied && !failed);
            // Closing writes out what GDAL still buffers, so it has to come before OgrRows opens
            // the copy.
            GDALClose(copied);
            const auto expected = OgrRows(destination, name);
            // The test data has three rows in each of the four datasets; the count keeps two empty
            // results from passing as equal.
            ASSERT_EQ(expected.size(), 3u);
            EXPECT_EQ(OgrRows(GdalName(to), dataset), expected);
        }
    }

    /// Every row of every class of the leg against its source row.
    void ExpectLeg(const std::string& from, const std::string& to)
    {
        for (const char* dataset : {"Catchment", "DrainageLine", "DrainagePoint", "Gages"}) {
            SCOPED_TRACE(std::string(dataset) + " " + from + " -> " + to);
            auto source = gdb::Workspace::Open(from)->OpenTable(dataset);
            // The source is keyed by its object id and the target by OIDORG, which holds that id,
            // so both maps use the same key. The id field is asked for because its name depends on
            // the format, such as OBJECTID or FID.
            const auto sourceRows = RowsBy(from, dataset, source->OIDFieldName());
            const auto targetRows = RowsBy(to, dataset, "OIDORG");
            // Equal sizes, together with each source key being found below, make the match one to
            // one.
            ASSERT_EQ(targetRows.size(), sourceRows.size());
            for (const auto& [oid, sourceRow] : sourceRows) {
                ASSERT_TRUE(targetRows.count(oid)) << oid;
                const auto& targetRow = targetRows.at(oid);
                for (const auto& [field, value] : sourceRow) {
                    // Object ids are given anew by the target, and exchange fields already in the
                    // source come from the previous leg, so neither can be expected to match.
                    if (field == "OBJECTID" || field == "FID" || field == "OIDORG" ||
                        field == "ISDONE" || field == "NERINIDORG")
                        continue;
                    // The shape column may be SHAPE on one side and GEOM on the other, so the
                    // target is searched for either name and the shapes are compared after
                    // normalising.
                    if (field == "SHAPE" || field == "GEOM") {
                        const auto shape =
                            targetRow.count("SHAPE") ? targetRow.at("SHAPE") : targetRow.at("GEOM");
                        EXPECT_EQ(Normalised(shape), Normalised(value));
                        continue;
                    }
                    ASSERT_TRUE(targetRow.count(field)) << field;
                    EXPECT_EQ(targetRow.at(field), value) << field;
                }
                // State 1 marks a row written by the current run, here all of them since the
                // target started empty.
                EXPECT_EQ(targetRow.at("ISDONE"), "1");
                // Checked just where the source row has a NERINID; the target then keeps that
                // value in NERINIDORG.
                if (sourceRow.count("NERINID")) {
                    EXPECT_EQ(targetRow.at("NERINIDORG"), sourceRow.at("NERINID"));
                }
            }
        }
    }
};

TEST_F(RoundTrip, EveryLegKeepsRowsValuesShapesAndIdentifiers)
{
    Bind();
    const std::string source = PathOf(gdb::WorkspaceKind::PersonalGeodatabase, "source");
    MakeSource(source, ThreeCatchments());
    std::string multiUser = PathOf(gdb::WorkspaceKind::MultiUserDatabase, "target");
    if (multiUser.empty())
        multiUser = PathOf(gdb::WorkspaceKind::PersonalGeodatabase, "target");
    // Created beforehand, so that the command finds its target workspace when the form is
    // confirmed.
    gdb::Workspace::Create(multiUser);
    SetExport(source, multiUser);
    ui().WhenFormShows("frmBrowseLocation").Press("cmdOK");
    app().ExecuteCommand("Shuttleway9.ExportFCR");
    EXPECT_EQ(Messages(),
              std::vector<std::string>{"Export Feature Classes operation successfully completed."});
    ExpectLeg(source, multiUser);
    ExpectSameAsOgr2ogr(source, multiUser, PathOf(gdb::WorkspaceKind::PersonalGeodatabase, "ogr1"));

    // From here each leg reads the target of the one before, so OIDORG names a row of that target
    // and no longer one of the first source.
    const std::string folder = PathOf(gdb::WorkspaceKind::ShapefileFolder, "shapes");
    EngineLeg(multiUser, folder);
    ExpectLeg(multiUser, folder);
    ExpectSameAsOgr2ogr(multiUser, folder, PathOf(gdb::WorkspaceKind::ShapefileFolder, "ogr2"));
    const std::string back = PathOf(gdb::WorkspaceKind::PersonalGeodatabase, "back");
    EngineLeg(folder, back);
    ExpectLeg(folder, back);
    ExpectSameAsOgr2ogr(folder, back, PathOf(gdb::WorkspaceKind::PersonalGeodatabase, "ogr3"));
}

// A field whose name is longer than a shapefile's dBASE table holds goes through a shapefile
// folder and back under its own name, with its values: the folder keeps it under a name of ten
// characters, which other programs read.
TEST_F(RoundTrip, AFieldNamedLongerThanAShapefileHoldsGoesThroughAFolderAndBack)
{
    Bind();
    const std::string source = PathOf(gdb::WorkspaceKind::PersonalGeodatabase, "source");
    MakeSource(source, ThreeCatchments());
    {
        // The block releases the table and the cursor before the engine opens the same workspace.
        auto gages = gdb::Workspace::Open(source)->OpenTable("Gages");
        // The name has 11 characters, one more than the ten a dBASE field name can hold.
        gages->AddField(gdb::Field::Make("GAGENUMBER2", gdb::FieldType::Integer));
        auto cursor = gages->Update();
        while (auto row = cursor->NextRow()) {
            // Object ids 1 to 3 give 701 to 703, a different value for each row, so that mixed-up
            // rows would show.
            row->SetValue("GAGENUMBER2", Variant(std::int32_t(700 + row->OID())));
            cursor->UpdateRow(*row);
        }
    }
    const std::string folder = PathOf(gdb::WorkspaceKind::ShapefileFolder, "shapes");
    EngineLeg(source, folder);
    ExpectLeg(source, folder);
    const std::string back = PathOf(gdb::WorkspaceKind::PersonalGeodatabase, "back");
    EngineLeg(folder, back);
    ExpectLeg(folder, back);
    std::set<std::string> numbers;
    // Read by the full name: at() throws if the field came back under its shortened one.
    for (const auto& [key, row] : RowsBy(back, "Gages", "GAGE"))
        numbers.insert(row.at("GAGENUMBER2"));
    EXPECT_EQ(numbers, (std::set<std::string>{"701", "702", "703"}));
    std::set<std::string> inFolder;
    // GDAL reads the folder without our classes and so sees the name that is really stored in the
    // table.
    for (const auto& [key, text] : OgrRows(GdalName(folder), "Gages")) {
        // The equals sign is part of the search, so GAGENUMBER2= would not be taken for the short
        // name. The piece cut out runs through the semicolon, as in GAGENUMBER=701; and a row
        // without the field is put in whole, to show up in the failure.
        const auto at = text.find("GAGENUMBER=");
        inFolder.insert(at == std::string::npos ? text
                                                : text.substr(at, text.find(';', at) + 1 - at));
    }
    EXPECT_EQ(inFolder,
              (std::set<std::string>{"GAGENUMBER=701;", "GAGENUMBER=702;", "GAGENUMBER=703;"}));
}

} // namespace
} // namespace exchange
