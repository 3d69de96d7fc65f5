// Load/Merge Config XML on a large configuration: Esc stops the merge and leaves the master
// configuration as it was.
#include "framework/ProgWorkMgr.h"
#include "platform/host/Application.h"
#include "platform/ui/MsgBox.h"
#include "platform/xml/XmlDocument.h"
#include "utilities/ToolgroveTestFixture.h"

#include <fstream>
#include <gtest/gtest.h>

namespace utilities
{
namespace
{

class MergeConfigXml : public testing_support::ToolgroveTest
{
  protected:
    platform::xml::XmlNode Configuration(const std::string& name)
    {
        const auto manager = std::dynamic_pointer_cast<framework::QvProgWorkMgr>(
            app().FindExtensionByName("Corelane9.QvProgWorkMgr"));
        auto root = manager->MasterDocument()->DocumentElement();
        for (auto child = root.FirstChild(); child; child = child.NextSibling())
            if (child.NodeName() == name)
                return child;
        return {};
    }
    void Merge(const std::string& text)
    {
        const auto path = (Folder() / "merged.xml").string();
        std::ofstream(path) << text;
        ui().AnswerFileDialog(path);
        ui().AnswerMessageBox(platform::ui::kOk);
        Click("QvMergeConfigXML");
    }
};

TEST_F(MergeConfigXml, EscStopsTheMergeAndTheConfigurationStaysAsItWas)
{
    std::string first = "<Basin TagName=\"Basin\" Version=\"1\"><QvLayers TagName=\"QvLayers\">";
    std::string second = "<Basin TagName=\"Basin\" Version=\"2\"><QvLayers TagName=\"QvLayers\">";
    for (int i = 0; i < 20000; ++i) {
        first += "<QvLayer TagName=\"L" + std::to_string(i) + "\"/>";
        second += "<QvLayer TagName=\"L" + std::to_string(i * 2) + "\" Name=\"N\"/>";
    }
    first += "</QvLayers></Basin>";
    second += "</QvLayers></Basin>";
    Merge(first);
    ASSERT_TRUE(Configuration("Basin"));
    const std::string before = Configuration("Basin").Xml();

    ui().ClearRecord();
    app().GetCancelTracker().ScheduleEscape(2);
    Merge(second);
    EXPECT_EQ(Configuration("Basin").Xml(), before);
    EXPECT_TRUE(Messages().empty());

    // Without Esc the same merge is complete.
    ui().ClearRecord();
    Merge(second);
    EXPECT_EQ(Messages(),
              std::vector<std::string>{"ConfigNode: Basin is merged into the Configuration XML."});
    EXPECT_EQ(Configuration("Basin").GetAttribute("Version").value_or(""), "2");
    EXPECT_EQ(Configuration("Basin").FirstChild().ChildNodes().Length(), 30000);
}

} // namespace
} // namespace utilities
