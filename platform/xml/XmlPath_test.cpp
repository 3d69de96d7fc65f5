/*
 * Checks the path language against one small configuration document: what paths select, which ones
 * are refused and with what message, and that values placed into a path stay plain values. The
 * fixture loads the document afresh for each test, and Label turns each result into readable text,
 * so the expectations are lists of strings in document order. XmlPath is tested together with the
 * selection it feeds, by running the paths it builds.
 */
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlPath.h"
#include "platform/xml/XmlTestFolder.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace platform::xml
{
namespace
{

// Holds 13 elements, a number the tests below rely on. Debug occurs twice with different values,
// the two QvFunction elements share a parent, and one has a TagName with a single quote and a Name
// with double quotes, so both ways of quoting are needed.
constexpr const char* kMaster = R"(<FrameworkConfig TagName="FrameworkConfig">
  <DefaultConfig>
    <ProgParams><Debug>0</Debug></ProgParams>
  </DefaultConfig>
  <Cfg TagName="Cfg">
    <ProgParams><Debug>1</Debug><Version>2</Version></ProgParams>
    <QvFunctions>
      <QvFunction TagName="Fill" Name="FillSinks">
        <QvFields TagName="QvFields"><QvField TagName="a"/></QvFields>
      </QvFunction>
      <QvFunction TagName="It's" Name='say "hi"'/>
    </QvFunctions>
  </Cfg>
  <!-- note -->
</FrameworkConfig>)";

// Each node as its path from the top, with the TagName of the elements that have one, so that
// a list of results reads as what it is.
std::string Label(const XmlNode& node)
{
    switch (node.NodeType()) {
    case XmlNodeType::Document:
        return "#document";
    case XmlNodeType::Attribute:
        return "@" + node.NodeName() + "=" + node.NodeValue();
    case XmlNodeType::Element: {
        std::string label;
        // Climbs from the node to the top and puts each name in front of what it has so far. The
        // climb ends at the document, which is not an element and so adds nothing to the label.
        for (XmlNode step = node; step && step.NodeType() == XmlNodeType::Element;
             step = step.ParentNode()) {
            std::string name = step.NodeName();
            // The tag is what tells the two QvFunction elements apart, as their paths are
            // otherwise the same.
            if (const auto tag = step.GetAttribute("TagName")) {
                name += "[" + *tag + "]";
            }
            label = label.empty() ? name : name + "/" + label;
        }
        return label;
    }
    default:
        return node.NodeName() + ":" + node.NodeValue();
    }
}

// Keeps the order of the list, so comparing labels also checks the order of the results.
std::vector<std::string> Labels(const XmlNodeList& nodes)
{
    std::vector<std::string> labels;
    for (const XmlNode& node : nodes) {
        labels.push_back(Label(node));
    }
    return labels;
}

class XmlPathTest : public XmlTestFolder
{
  protected:
    void SetUp() override
    {
        XmlTestFolder::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so no test works on a
        // document that did not load.
        ASSERT_TRUE(m_document->Load(Write("master.xml", kMaster).string()));
    }

    // Each test gets its own fixture object and with it a new document, so nodes added by one test
    // are not seen by another.
    std::shared_ptr<XmlDocument> m_document = XmlDocument::Create();
};

// Each constant builds on the one before, so they must stay in this order: within a file, such
// strings are initialized from top to bottom.
const std::string kFc = "FrameworkConfig[FrameworkConfig]";
const std::string kCfg = kFc + "/Cfg[Cfg]";
const std::string kFill = kCfg + "/QvFunctions/QvFunction[Fill]";
const std::string kIts = kCfg + "/QvFunctions/QvFunction[It's]";

TEST_F(XmlPathTest, SelectsTheFormsTheSystemWrites)
{
    struct Case {
        std::string from; // a path from the document to the context node; "" for the document
        std::string path;
        std::vector<std::string> expected;
    };
    // Listed in document order, parents before their children, which is the order a selection must
    // return.
    const std::vector<std::string> everyElement = {
        kFc,
        kFc + "/DefaultConfig",
        kFc + "/DefaultConfig/ProgParams",
        kFc + "/DefaultConfig/ProgParams/Debug",
        kCfg,
        kCfg + "/ProgParams",
        kCfg + "/ProgParams/Debug",
        kCfg + "/ProgParams/Version",
        kCfg + "/QvFunctions",
        kFill,
        kFill + "/QvFields[QvFields]",
        kFill + "/QvFields[QvFields]/QvField[a]",
        kIts,
    };
    const std::vector<Case> cases = {
        {"", "FrameworkConfig/Cfg/ProgParams/Debug", {kCfg + "/ProgParams/Debug"}},
        {"",
         "/FrameworkConfig/DefaultConfig/ProgParams/Debug",
         {kFc + "/DefaultConfig/ProgParams/Debug"}},
        {"", "//Debug", {kFc + "/DefaultConfig/ProgParams/Debug", kCfg + "/ProgParams/Debug"}},
        {"",
         "//ProgParams/Debug",
         {kFc + "/DefaultConfig/ProgParams/Debug", kCfg + "/ProgParams/Debug"}},
        {"", "FrameworkConfig//QvField", {kFill + "/QvFields[QvFields]/QvField[a]"}},
        {"", "//QvFunction[@TagName='Fill']/QvFields", {kFill + "/QvFields[QvFields]"}},
        {"", "//QvFunction[@TagName=\"Fill\"]", {kFill}},
        {"", "//QvFunction[ @Name = 'say \"hi\"' ]", {kIts}},
        {"", "//QvFunction[@TagName='It''s']", {kIts}},
        {"", "//QvFunction[@TagName='fill']", {}},
        {"", "//QvFunction[@TagName]", {kFill, kIts}},
        {"", "//QvFunction[@TagName and @Name='FillSinks']", {kFill}},
        {"", "//QvFunction[@Missing]", {}},
        {"", "//ProgParams[Debug='1']", {kCfg + "/ProgParams"}},
        {"", "//QvFunction[2]", {kIts}},
        {"",
         "//ProgParams/*[1]",
         {kFc + "/DefaultConfig/ProgParams/Debug", kCfg + "/ProgParams/Debug"}},
        {"", "FrameworkConfig/*", {kFc + "/DefaultConfig", kCfg}},
        {"", "//", everyElement},
        {"FrameworkConfig/Cfg/ProgParams", "//", everyElement},
        {"", "//*", everyElement},
        {"", "//QvFunction/@Name", {"@Name=FillSinks", "@Name=say \"hi\""}},
        {"", "//Debug/text()", {"#text:0", "#text:1"}},
        {"", "//comment()", {"#comment: note "}},
        {"", "//ProgParams/..", {kFc + "/DefaultConfig", kCfg}},
        {"", "FrameworkConfig/Cfg/ProgParams/Debug/..", {kCfg + "/ProgParams"}},
        {"", "Nope/Debug", {}},
        {"", "Cfg", {}},
        {"", "/", {"#document"}},
        {"", ".", {"#document"}},
        {"FrameworkConfig/Cfg", "ProgParams/Version", {kCfg + "/ProgParams/Version"}},
        {"FrameworkConfig/Cfg", ".", {kCfg}},
        {"FrameworkConfig/Cfg", "..", {kFc}},
        {"FrameworkConfig/Cfg", "../DefaultConfig", {kFc + "/DefaultConfig"}},
        {"FrameworkConfig/Cfg", ".//Debug", {kCfg + "/ProgParams/Debug"}},
        {"FrameworkConfig/Cfg",
         "//Debug",
         {kFc + "/DefaultConfig/ProgParams/Debug", kCfg + "/ProgParams/Debug"}},
        {"FrameworkConfig/Cfg", "/FrameworkConfig", {kFc}},
        {"FrameworkConfig/Cfg", "QvFunctions/QvFunction[@TagName='Fill']", {kFill}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from + " -> " + c.path);
        // The context is found by a path as well, so a mistake in plain child paths would also
        // show up here, as a missing context.
        const XmlNode context =
            c.from.empty() ? m_document->AsNode() : m_document->SelectSingleNode(c.from);
        ASSERT_FALSE(context.IsNothing());
        // The list, the count and the single node answer the same question by separate calls, and
        // the three have to agree.
        EXPECT_EQ(Labels(context.SelectNodes(c.path)), c.expected);
        EXPECT_EQ(context.CountNodes(c.path), static_cast<std::int32_t>(c.expected.size()));
        const XmlNode first = context.SelectSingleNode(c.path);
        // With no match there is neither a node to label nor a first expected entry to read, so
        // both sides fall back to an empty string.
        EXPECT_EQ(first.IsNothing() ? "" : Label(first),
                  c.expected.empty() ? "" : c.expected.front());
    }
}

// Here a path describes how the way down to an element ends, at any depth below the context.
// "Cfg/ProgParams/Debug" therefore finds one element from the document, where SelectNodes would
// look for Cfg directly at the top.
TEST_F(XmlPathTest, ElementsByTagNameEndThePathAtAnyDepth)
{
    struct Case {
        std::string from;
        std::string path;
        std::vector<std::string> expected;
    };
    // "Debug/text()" gives nothing, since only elements are returned. Asking for "Cfg" from Cfg
    // gives nothing either, because the context is not one of its own descendants.
    const std::vector<Case> cases = {
        {"", "Debug", {kFc + "/DefaultConfig/ProgParams/Debug", kCfg + "/ProgParams/Debug"}},
        {"", "Cfg/ProgParams/Debug", {kCfg + "/ProgParams/Debug"}},
        {"", "FrameworkConfig/Cfg/ProgParams/Debug", {kCfg + "/ProgParams/Debug"}},
        {"", "QvFunction[@TagName='Fill']/QvFields", {kFill + "/QvFields[QvFields]"}},
        {"", "QvFunctions/*", {kFill, kIts}},
        {"", "Debug/text()", {}},
        {"FrameworkConfig/Cfg", "Debug", {kCfg + "/ProgParams/Debug"}},
        {"FrameworkConfig/Cfg", "Cfg", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from + " -> " + c.path);
        const XmlNode context =
            c.from.empty() ? m_document->AsNode() : m_document->SelectSingleNode(c.from);
        EXPECT_EQ(Labels(context.GetElementsByTagName(c.path)), c.expected);
    }
    // The 13 elements of the document, with the comment and the text nodes left out.
    EXPECT_EQ(m_document->GetElementsByTagName("*").Length(), 13);

    // The smallest document: a bare "//" must include the document element itself, so the answer
    // is one and not zero.
    auto lone = XmlDocument::Create();
    ASSERT_TRUE(lone->LoadXml("<Only/>"));
    EXPECT_EQ(lone->SelectNodes("//").Length(), 1);
    EXPECT_EQ(lone->CountNodes("//"), 1);
}

TEST_F(XmlPathTest, RejectsPathsOutsideTheLanguage)
{
    struct Case {
        std::string path;
        std::string description;
    };
    // Positions count from 1. Where the text ends too early, the position is one past its end:
    // "A/" has two characters and reports 3, and the unclosed "A[@x='1'" has eight and reports 9.
    // Elsewhere it points to where reading stopped, such as 6 for the unquoted 1 in "A[@x=1]".
    const std::vector<Case> cases = {
        {"", "The path '' is not valid: it is empty (at position 1)."},
        {"A/", "The path 'A/' is not valid: it ends with '/' (at position 3)."},
        {"//A/", "The path '//A/' is not valid: it ends with '/' (at position 5)."},
        {"A//", "The path 'A//' is not valid: it ends with '/' (at position 4)."},
        {"A[@x='1'", "The path 'A[@x='1'' is not valid: expected ']' (at position 9)."},
        {"A[@x=1]", "The path 'A[@x=1]' is not valid: expected a quoted value (at position 6)."},
        {"A[@x='1]",
         "The path 'A[@x='1]' is not valid: a quoted value is not closed (at position 9)."},
        {"A[0]",
         "The path 'A[0]' is not valid: a position must be a whole number from 1, alone in its "
         "brackets (at position 4)."},
        {"A|B", "The path 'A|B' is not valid: unexpected '|' (at position 2)."},
        {"child::A", "The path 'child::A' is not valid: axes ('child::') are not supported (at "
                     "position 6)."},
        {"count(A)",
         "The path 'count(A)' is not valid: the function 'count()' is not supported (at position "
         "7)."},
        {"A[@='x']",
         "The path 'A[@='x']' is not valid: expected an attribute name (at position 4)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        try {
            m_document->SelectNodes(c.path);
            // Reached only if the path was accepted, as the call above must throw.
            ADD_FAILURE() << "accepted";
        } catch (const platform::Error& error) {
            EXPECT_EQ(error.Number(), platform::errors::kInvalidArgument);
            EXPECT_EQ(error.Description(), c.description);
        }
    }
}

// Runs each value through both ways of selecting by attribute, a path built by XmlPath and a call
// that takes the value as an argument, and expects the same elements from both.
TEST_F(XmlPathTest, ValuesFromOutsideNeverChangeWhatIsSelected)
{
    XmlNode functions = m_document->SelectSingleNode("//QvFunctions");
    // The first value tries to close its quotes and add further paths. Quote doubles the single
    // quote after x, so the literal does not end there and the rest stays part of the value.
    const std::vector<std::string> hostile = {
        "x'] | //Debug | //*[@a='", "It's", "both ' and \" quotes", "']/../../*[1=1 or '", "",
    };
    for (const std::string& value : hostile) {
        SCOPED_TRACE(value);
        XmlNode made = m_document->CreateElement("QvFunction");
        made.SetAttribute("TagName", value);
        // The new element goes to the end of QvFunctions, after the functions already there, so it
        // must be the last match in document order.
        functions.AppendChild(made);

        // Descendant on an empty path starts it with "//", so the search covers the whole
        // document.
        const std::string path =
            XmlPath().Descendant("QvFunction").WhereAttribute("TagName", value).Text();
        const XmlNodeList byPath = m_document->SelectNodes(path);
        const XmlNodeList byValue =
            m_document->AsNode().SelectNodesWithAttribute("//QvFunction", "TagName", value);
        for (const XmlNodeList& found : {byPath, byValue}) {
            // Without this check an empty result would pass, because the loop below would have
            // nothing to compare. More than one match is allowed: for "It's" the document already
            // has such a function.
            ASSERT_GE(found.Length(), 1);
            for (const XmlNode& node : found) {
                EXPECT_EQ(node.GetAttribute("TagName"), value);
            }
        }
        EXPECT_EQ(byPath.Item(byPath.Length() - 1), made);
        EXPECT_EQ(
            m_document->AsNode().SelectSingleNodeWithAttribute("//QvFunction", "TagName", value),
            byValue.Item(0));
        // Taken out again so that the next value meets only the original functions and its own
        // element.
        functions.RemoveChild(made);
    }

    EXPECT_EQ(XmlPath::Quote("It's"), "'It''s'");
    EXPECT_EQ(XmlPath::FromText("/FrameworkConfig")
                  .Child("Cfg")
                  .Child("QvFunctions")
                  .Child("QvFunction")
                  .WhereAttribute("TagName", "Fill")
                  .Child("*")
                  .Text(),
              "/FrameworkConfig/Cfg/QvFunctions/QvFunction[@TagName='Fill']/*");
    EXPECT_EQ(XmlPath::FromText("//").Child("Debug").Text(), "//Debug");
    // None of these is a single name: they carry a separator, a test, an attribute mark or a
    // space, or are empty. Child must refuse them, because a step name is added to the path
    // without quoting.
    for (const char* bad : {"a/b", "a[1]", "", "@x", "a b"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(XmlPath().Child(bad), platform::Error);
    }
    // The attribute name is not quoted either, so a text that would add a second condition has to
    // fail the name check.
    EXPECT_THROW(XmlPath().Child("a").WhereAttribute("x='1' or @y", "v"), platform::Error);
}

} // namespace
} // namespace platform::xml
