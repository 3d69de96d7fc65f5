// The configuration kept in a map document against a newer configuration file: a document is
// saved with one version of the file, the file moves on, and the document is opened again.
#include "basin/regression/RegressionWorkbookTestData.h"
#include "framework/common/QvXmlMgr.h"

#include <fstream>
#include <functional>
#include <gtest/gtest.h>

namespace basin::regression
{
namespace
{

using namespace testing_support;
namespace fs = std::filesystem;

class VersionCheck : public WorkbookToolsTest
{
  protected:
    void SetUp() override
    {
        WorkbookToolsTest::SetUp();
        MakeClass("Watersheds", geometry::GeometryType::Polygon, {"DRNAREA"}, {{}});
    }

    // The configuration file: its version, a marker in QRFParams, the template view's watershed
    // definition; the document's edition also has a map view with two definitions.
    void WriteConfiguration(const std::string& version, const std::string& edition,
                            bool withMapView, const std::string& debug = "0")
    {
        std::ofstream(Lib() / "QuellithTools.xml")
            << "<?xml version=\"1.0\"?>\n<QuellithTools>\n  <ProgParams>\n"
               "    <Debug>"
            << debug << "</Debug>\n"
            << (version.empty() ? "" : "    <Version>" + version + "</Version>\n")
            << "    <Edition>" << edition
            << "</Edition>\n"
               "    <QvFunctions>\n"
               "      <QvFunction TagName=\"QRFParams\" Name=\"QRFParams\">\n"
               "        <EXCELWORKSHEET>"
            << edition
            << "</EXCELWORKSHEET>\n"
               "        <QvFields TagName=\"QRFFIELDS\"/>\n"
               "        <QvLayers TagName=\"CONTROLLAYERS\">\n"
               "          <QvLayer TagName=\"WATERSHED\" Name=\"Watersheds\"/>\n"
               "        </QvLayers>\n"
               "      </QvFunction>\n"
               "    </QvFunctions>\n  </ProgParams>\n"
               "  <TemplateView>\n    <QvLayers>\n"
               "      <QvLayer TagName=\"WATERSHED\" Name=\""
            << edition << "\"/>\n    </QvLayers>\n  </TemplateView>\n"
            << (withMapView ? "  <MapViews>\n    <Layers>\n      <QvLayers>\n"
                              "        <QvLayer TagName=\"WATERSHED\" Name=\"chosen\"/>\n"
                              "        <QvLayer TagName=\"STREAMS\" Name=\"chosen\"/>\n"
                              "      </QvLayers>\n    </Layers>\n  </MapViews>\n"
                            : "")
            << "</QuellithTools>\n";
    }

    // The version check's line of the framework's log written while the document opens; "" for
    // none.
    std::string CheckLine(const std::function<void()>& open)
    {
        std::error_code error;
        const auto start = fs::file_size(manager->LogFilePath(), error);
        open();
        std::ifstream log(manager->LogFilePath());
        log.seekg(error ? 0 : std::streamoff(start));
        std::string found;
        for (std::string line; std::getline(log, line);)
            if (line.rfind("bok=", 0) == 0)
                found += (found.empty() ? "" : "\n") + line.substr(0, line.find(" @"));
        return found;
    }

    struct Outcome {
        std::string logLine;           ///< the version check's line, "" when none
        std::string edition;           ///< the edition of QRFParams in force
        std::string version;           ///< the document's version now
        std::string otherEdition;      ///< a program parameter outside QRFParams
        std::string templateWatershed; ///< the name of the template view's definition
        int templateWatersheds = 0;
        bool mapViewKeepsWatershed = false;
        bool mapViewKeepsStreams = false;
    };

    // Saves a document under the file's version documentVersion, moves the file to
    // fileVersion and opens the document again.
    Outcome Reopen(const std::string& documentVersion, const std::string& fileVersion,
                   const std::string& fileDebug = "0")
    {
        Outcome outcome;
        WriteConfiguration(documentVersion, "document", true);
        // The host makes the regression menu's commands when it starts: the interactive
        // workbook command follows the document from then on.
        Open({"Watersheds"}, false);
        const fs::path document = Folder() / "versions.qmd";
        app->SaveDocument(document);
        WriteConfiguration(fileVersion, "file", false, fileDebug);
        outcome.logLine = CheckLine([&] { app->OpenDocument(document); });
        const std::string config = params::Basinkit9Context::Instance().sConfigName;
        outcome.edition = manager->GetFunctionParam(config, "QRFParams", "EXCELWORKSHEET");
        outcome.version = manager->GetProgramParam(config, "Version");
        outcome.otherEdition = manager->GetProgramParam(config, "Edition");
        for (const auto& layer :
             manager->GetTemplateViewNode(config).SelectNodes("QvLayers/QvLayer"))
            if (layer.GetAttribute("TagName") == "WATERSHED") {
                ++outcome.templateWatersheds;
                outcome.templateWatershed = layer.GetAttribute("Name").value_or("");
            }
        for (const auto& layer :
             manager->GetMapViewsNode(config).SelectNodes("Layers/QvLayers/QvLayer")) {
            outcome.mapViewKeepsWatershed |= layer.GetAttribute("TagName") == "WATERSHED";
            outcome.mapViewKeepsStreams |= layer.GetAttribute("TagName") == "STREAMS";
        }
        return outcome;
    }
};

TEST_F(VersionCheck, ANewerFileRefreshesTheDocumentsConfiguration)
{
    enum Refresh { None, Minor, Major };
    struct Case {
        const char* document;
        const char* file;
        const char* log; ///< nullptr: nothing logged
        Refresh refresh;
    };
    const Case cases[] = {
        {"2.1", "2.1", "bok=True Version[new|old]=2.1|2.1 bMajor=False, bMinor=False", None},
        {"2.1", "2.3", "bok=True Version[new|old]=2.3|2.1 bMajor=False, bMinor=True", Minor},
        {"2.5", "3.0", "bok=True Version[new|old]=3.0|2.5 bMajor=True, bMinor=False", Major},
        {"3.0", "2.9", "bok=True Version[new|old]=2.9|3.0 bMajor=False, bMinor=False", None},
        {"2.9", "2.10", "bok=True Version[new|old]=2.10|2.9 bMajor=False, bMinor=True", Minor},
        // A version without a point counts as 0.0.
        {"2", "2.1", "bok=True Version[new|old]=2.1|2 bMajor=True, bMinor=True", Major},
        {"2.1.4", "2.1.9", "bok=True Version[new|old]=2.1.9|2.1.4 bMajor=False, bMinor=False",
         None},
        {"", "2.1", nullptr, None},
        {"70000.1", "2.1", nullptr, None},
        {"2.1", "2.70000", nullptr, None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.document) + " -> " + c.file);
        const Outcome outcome = Reopen(c.document, c.file);
        EXPECT_EQ(outcome.logLine, c.log ? c.log : "");
        const bool refreshed = c.refresh != None;
        EXPECT_EQ(outcome.edition, refreshed ? "file" : "document");
        EXPECT_EQ(outcome.otherEdition, refreshed ? "file" : "document");
        EXPECT_EQ(outcome.version, refreshed ? c.file : c.document);
        EXPECT_EQ(outcome.templateWatershed, refreshed ? "file" : "document");
        EXPECT_EQ(outcome.templateWatersheds, 1);
        // A new major version takes the control layers' definitions from the file alone: the
        // map view's choice of the watershed layer goes, its other definitions stay.
        EXPECT_EQ(outcome.mapViewKeepsWatershed, c.refresh != Major);
        EXPECT_TRUE(outcome.mapViewKeepsStreams);
        EXPECT_EQ(ui().MessageBoxes().size(), 0u);
    }
}

TEST_F(VersionCheck, ARefreshedDocumentIsNotRefreshedAgain)
{
    const Outcome first = Reopen("2.1", "2.3");
    ASSERT_EQ(first.version, "2.3");
    const fs::path document = Folder() / "versions.qmd";
    app->SaveDocument(document);
    EXPECT_EQ(CheckLine([&] { app->OpenDocument(document); }),
              "bok=True Version[new|old]=2.3|2.3 bMajor=False, bMinor=False");
}

TEST_F(VersionCheck, AtDebugLevelOneTheCheckShowsWhatItCompared)
{
    // The file's debug level is taken before the comparison is shown.
    ui().SetAcceptDefaults(true);
    Reopen("2.1", "2.3", "1");
    std::vector<std::pair<std::string, std::string>> boxes;
    for (const auto& box : ui().MessageBoxes())
        boxes.emplace_back(box.title, box.text);
    EXPECT_EQ(boxes, (std::vector<std::pair<std::string, std::string>>{
                         {"docEvents_Opendocument", "sVersionDoc=2.1\r\nsVersionXML=2.3"},
                         {"docEvents_Opendocument", "bok=True\r\nbMajor=False, bMinor=True"}}));
}

} // namespace
} // namespace basin::regression
