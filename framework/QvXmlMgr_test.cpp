/*
 * Exercises the XML manager on documents parsed from short strings and on files in a temporary
 * folder, comparing most results as serialized text. The fixture puts a headless user interface in
 * place for each test, so a message box can be answered and read. Merging is checked against fixed
 * results and against a plain recursive merge run on the same input, including random pairs from a
 * fixed seed. Merges may move nodes out of their source, so each compared run parses its own
 * copies. The last test sends a configuration file through the layer definitions and back.
 */
#include "framework/QvXmlMgr.h"
#include "framework/common/QvError.h"
#include "framework/common/dCollection.h"
#include "platform/sys/FileSystem.h"
#include "platform/testkit/TempFolder.h"
#include "platform/ui/HeadlessDriver.h"
#include "platform/ui/MsgBox.h"
#include "platform/xml/XmlAttributes.h"

#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <random>

namespace framework
{
namespace
{

using platform::xml::XmlDocument;
using platform::xml::XmlNode;

// A text that does not parse is recorded as a failure but does not stop the test; the document is
// returned all the same.
std::shared_ptr<XmlDocument> Parse(std::string_view text)
{
    auto document = XmlDocument::Create();
    EXPECT_TRUE(document->LoadXml(text)) << text;
    return document;
}

// Keeps the order in which the element lists its attributes, so a test checks order as well as
// presence.
std::string AttributeNames(const XmlNode& element)
{
    std::string names;
    const auto attributes = element.Attributes();
    for (std::int32_t i = 0; i < attributes.Length(); ++i)
        names += (i ? "," : "") + attributes.Item(i).NodeName();
    return names;
}

// Each test gets a fresh folder and a fresh headless driver. SetUp keeps the driver that was
// active before, and TearDown puts it back so later tests do not inherit this one.
class QvXmlMgrTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_driver = std::make_shared<platform::ui::HeadlessDriver>();
        m_previous = platform::ui::SetActiveDriver(m_driver);
    }
    void TearDown() override { platform::ui::SetActiveDriver(m_previous); }

    std::string Write(const std::string& name, const std::string& text)
    {
        const auto path = m_folder / name;
        // The unnamed stream is destroyed at the end of the statement, which flushes and closes
        // the file; it can be loaded as soon as Write returns.
        std::ofstream(path) << text;
        return path.string();
    }

    platform::ui::HeadlessDriver& ui() { return *m_driver; }
    platform::testkit::TempFolder m_folder{"qvxmlmgr"};

  private:
    std::shared_ptr<platform::ui::HeadlessDriver> m_driver;
    std::shared_ptr<platform::ui::UiDriver> m_previous;
};

TEST_F(QvXmlMgrTest, LoadRaisesReadyAndKeepsTheName)
{
    const std::string path = Write("Tools.xml", "<Tools><ProgParams/></Tools>");
    QvXmlMgr manager;
    int ready = 0;
    std::string rootSeen;
    manager.DOMReady = [&](const QvXmlMgr::XmlDocumentPtr& document) {
        ++ready;
        rootSeen = document->DocumentElement() ? document->DocumentElement().NodeName() : "";
    };

    // Named strings are used here because this form of LoadXml may write the adjusted name back
    // into its argument. Loading nothing is no error on a fresh manager and raises no event.
    std::string empty;
    EXPECT_EQ(manager.LoadXml(empty), 0);
    EXPECT_EQ(ready, 0);

    std::string name = path;
    EXPECT_EQ(manager.LoadXml(name), 0);
    EXPECT_EQ(ready, 1);
    EXPECT_EQ(rootSeen, "Tools");
    EXPECT_EQ(manager.sXMLFileName, path);

    // A file URL loads like the bare path, and the string comes back as it was given.
    std::string url = "file://" + path;
    EXPECT_EQ(manager.LoadXml(url), 0);
    EXPECT_EQ(url, "file://" + path);
    EXPECT_EQ(ready, 2);

    // What stands before a "///" is cut and given back; the path stays absolute.
    std::string prefixed = "x://" + path;
    EXPECT_EQ(manager.LoadXml(prefixed), 0);
    EXPECT_EQ(prefixed, path);
    EXPECT_EQ(manager.sXMLFileName, path);
}

// The framework's handler keeps a master configuration and makes it the held document from
// inside DOMReady, while the load of the new document is still running: the load and the
// handler must both keep working on the document that was loaded (an address sanitizer build
// stops here when the load holds no reference of its own).
TEST_F(QvXmlMgrTest, ReadyHandlerMayHoldAnotherDocumentDuringTheLoad)
{
    const std::string good = Write("Tools.xml", "<Tools><ProgParams/></Tools>");
    const std::string bad = Write("bad.xml", "<Tools><B></Tools>");
    const auto master = Parse("<Master/>");
    QvXmlMgr manager;
    std::vector<std::string> seen;
    manager.DOMReady = [&](const QvXmlMgr::XmlDocumentPtr& document) {
        // The swap must come before the read: the parameter has to stay usable after the manager
        // has let go of the loaded document.
        manager.SetDOMDoc(master);
        seen.push_back(document->DocumentElement() ? document->DocumentElement().NodeName()
                                                   : "(failed)");
    };
    std::string name = good;
    EXPECT_EQ(manager.LoadXml(name), 0);
    EXPECT_EQ(manager.DOMDoc(), master);
    // The file name follows the load, not the held document, which is the master by now.
    EXPECT_EQ(manager.sXMLFileName, good);
    try {
        // Caught by hand because the description is inspected too: it has to name the file that
        // failed.
        manager.LoadXml(bad);
        ADD_FAILURE() << "the bad file loaded";
    } catch (const common::QvError& e) {
        EXPECT_NE(e.Description().find("bad.xml"), std::string::npos) << e.Description();
    }
    // The handler also ran for the failed load and put the master back, so the failed document is
    // not the one held. The next test has no such handler and sees the opposite.
    EXPECT_EQ(manager.DOMDoc(), master);
    EXPECT_EQ(seen, (std::vector<std::string>{"Tools", "(failed)"}));
}

TEST_F(QvXmlMgrTest, FailedLoadRaisesReadyThenFailsAndHoldsTheFailedDocument)
{
    const std::string good = Write("good.xml", "<A/>");
    const std::string bad = Write("bad.xml", "<A><B></A>");
    QvXmlMgr manager;
    manager.LoadXml(good);
    int ready = 0;
    // Set only after the good load, so the count belongs to the failing load alone.
    manager.DOMReady = [&](const QvXmlMgr::XmlDocumentPtr&) { ++ready; };
    EXPECT_THROW(manager.LoadXml(bad), common::QvError);
    EXPECT_EQ(ready, 1);
    // The failed document replaces the good one and has no root element, while the name still is
    // that of the last load that succeeded.
    EXPECT_FALSE(manager.DOMDoc()->DocumentElement());
    EXPECT_EQ(manager.sXMLFileName, good);
    // The held document's parse failed: loading nothing now fails too.
    EXPECT_THROW(manager.LoadXml(std::string_view()), common::QvError);
    // Remote documents are never fetched.
    EXPECT_THROW(manager.LoadXml(std::string_view("http://example.invalid/c.xml")),
                 common::QvError);
}

TEST_F(QvXmlMgrTest, SaveWritesAndReportsNothingOnFailure)
{
    QvXmlMgr manager;
    manager.SetDOMDoc(Parse("<Root a=\"1\"><Child/></Root>"));
    const std::string out = (m_folder / "out.xml").string();
    manager.Save(out);
    QvXmlMgr reader;
    reader.LoadXml(out);
    EXPECT_EQ(reader.DOMDoc()->DocumentElement().Xml(), "<Root a=\"1\"><Child/></Root>");
    // The folder "missing" does not exist, so neither call can write. Save keeps quiet about it;
    // SaveChecked is the one to use when the caller must know.
    EXPECT_NO_THROW(manager.Save((m_folder / "missing" / "out.xml").string()));
    EXPECT_FALSE(manager.SaveChecked((m_folder / "missing" / "out.xml").string()));

    EXPECT_TRUE(manager.SaveNode2File((m_folder / "child.xml").string(), "Child"));
    reader.LoadXml((m_folder / "child.xml").string());
    EXPECT_EQ(reader.DOMDoc()->DocumentElement().NodeName(), "Child");
    // Without a name the document goes to "XMLTest.xml" in the current folder.
    const std::string before = platform::sys::CurrentFolder();
    // The current folder belongs to the whole process, so it is changed just for this one call and
    // put back before anything is checked.
    platform::sys::SetCurrentFolder(m_folder.Path().string());
    manager.Save("");
    platform::sys::SetCurrentFolder(before);
    EXPECT_TRUE(std::filesystem::exists(m_folder / "XMLTest.xml"));

    // True here means that nothing failed, not that a file was written: no element has this name,
    // and no file appears.
    EXPECT_TRUE(manager.SaveNode2File((m_folder / "none.xml").string(), "Nothing"));
    EXPECT_FALSE(std::filesystem::exists(m_folder / "none.xml"));
}

TEST_F(QvXmlMgrTest, CountsAndPaths)
{
    QvXmlMgr manager;
    manager.SetDOMDoc(Parse("<R/>"));
    EXPECT_EQ(manager.TotalNodes(), 1);
    manager.SetDOMDoc(Parse("<R><A><B/><B/><!--c--></A></R>"));
    // R, A and the two B make four; the comment is not counted.
    EXPECT_EQ(manager.TotalNodes(), 4);
    std::string name = "A";
    // The name is an argument in both directions and comes back as the search path, so the
    // caller's string is changed.
    EXPECT_EQ(manager.TotalNodesByName(name), 3);
    EXPECT_EQ(name, "//A");

    const XmlNode a = manager.GetNodeByName("A");
    // A full path starts with the root's name and has no leading slash. The document node and an
    // empty node both give an empty path instead of failing.
    EXPECT_EQ(manager.GetFullPath(a), "R/A");
    EXPECT_EQ(manager.GetFullPath(manager.DOMDoc()->DocumentElement()), "R");
    EXPECT_EQ(manager.GetFullPath(manager.DOMDoc()->AsNode()), "");
    EXPECT_EQ(manager.GetFullPath(XmlNode()), "");
    // A slash at the end is tolerated, and a bare name finds elements at a deeper level than the
    // root's children.
    EXPECT_EQ(manager.GetNodesByName("/R/A/B/").Length(), 2);
    EXPECT_EQ(manager.GetNodesByName("B").Length(), 2);

    std::string path, file;
    // The result is the length of the folder part: "C:\\data\\" written in C++ is eight
    // characters, the last backslash included. Without a separator it is 0 and the whole text is
    // the file name.
    EXPECT_EQ(QvXmlMgr::GetPathAndFileName("C:\\data\\dem.tif", path, file), 8);
    EXPECT_EQ(path, "C:\\data\\");
    EXPECT_EQ(file, "dem.tif");
    EXPECT_EQ(QvXmlMgr::GetPathAndFileName("dem", path, file), 0);
    EXPECT_EQ(path, "");
    EXPECT_EQ(file, "dem");

    // The two names differ only in letter case, which is enough to count as a repeat.
    manager.SetDOMDoc(Parse("<R><Layer/><LAYER/></R>"));
    EXPECT_TRUE(manager.HasDuplicateNodeNames(manager.DOMDoc()->DocumentElement()));
}

TEST_F(QvXmlMgrTest, LookUps)
{
    QvXmlMgr manager;
    manager.SetDOMDoc(Parse("<FrameworkConfig><Cfg><ProgParams><Debug>1</Debug></ProgParams>"
                            "<QvLayer TagName=\"FlowDirGrid\"/><QvLayer TagName=\" pad\"/>"
                            "</Cfg></FrameworkConfig>"));
    const XmlNode cfg = manager.GetNodeByName("Cfg");
    // With the last argument false the name is trimmed and letter case is ignored; with true it
    // must match exactly, so the same text finds nothing.
    EXPECT_EQ(manager.GetChildNodeByName(cfg, " progparams ", false).NodeName(), "ProgParams");
    EXPECT_FALSE(manager.GetChildNodeByName(cfg, " progparams ", true));
    EXPECT_EQ(manager.GetChildNodeByName(cfg, "ProgParams/Debug").Text(), "1");
    // A path may start with the root's name without a leading slash.
    EXPECT_EQ(manager.GetNodeByName("FrameworkConfig/Cfg/ProgParams/Debug").Text(), "1");

    // The wanted value is trimmed and compared without regard to letter case, while the attribute
    // keeps its stored spelling.
    const XmlNode layer = manager.GetNodeByAttributeValue("QvLayer", "TagName", " flowdirgrid ");
    ASSERT_TRUE(layer);
    EXPECT_EQ(*layer.GetAttribute("TagName"), "FlowDirGrid");
    // A value that itself begins with a blank is never found.
    EXPECT_FALSE(manager.GetNodeByAttributeValue("", "TagName", "pad"));
    // An empty element name puts no limit on the element, so the attribute value alone selects.
    EXPECT_EQ(manager.GetNodesByAttributeValue("", "TagName", "FLOWDIRGRID").size(), 1u);
    EXPECT_TRUE(manager.GetNodesByAttributeValue("", "TagName", "x").empty());
    // A value with quotes cannot change what is selected.
    EXPECT_FALSE(manager.GetNodeByAttributeValue("", "TagName", "' or '1'='1"));

    // A missing attribute and an empty node give the same empty string; a caller cannot tell them
    // from an attribute that is present but empty.
    EXPECT_EQ(QvXmlMgr::GetAttributeValue(layer, "TagName"), "FlowDirGrid");
    EXPECT_EQ(QvXmlMgr::GetAttributeValue(layer, "Missing"), "");
    EXPECT_EQ(QvXmlMgr::GetAttributeValue(XmlNode(), "TagName"), "");
}

TEST_F(QvXmlMgrTest, MergeByNameAddsAttributesAndMovesNewChildren)
{
    QvXmlMgr manager;
    auto target = Parse("<R x=\"1\"><Alpha TagName=\"k\"/></R>");
    auto source = Parse("<R y=\"2\"><Alpha TagName=\"k\" z=\"3\"/><Beta/></R>");
    // No name repeats on either side, so children are paired by name: Alpha takes z from its
    // partner, and Beta, which has none, goes to the end. The root keeps x and gains y.
    manager.MergeAll(source, target);
    EXPECT_EQ(target->DocumentElement().Xml(),
              "<R x=\"1\" y=\"2\"><Alpha TagName=\"k\" z=\"3\"/><Beta/></R>");
    // Beta was moved out of the source.
    EXPECT_EQ(source->DocumentElement().Xml(), "<R y=\"2\"><Alpha TagName=\"k\" z=\"3\"/></R>");
}

TEST_F(QvXmlMgrTest, MergeByKeyWhenNamesRepeat)
{
    QvXmlMgr manager;
    // QvLayer stands twice, so names cannot pair the children and TagName does: "b" merges into
    // "b", "c" finds no partner and is appended, "a" is left alone.
    manager.SetDOMDoc(Parse("<L><QvLayer TagName=\"a\"/><QvLayer TagName=\"b\"/></L>"));
    auto source = Parse("<L><QvLayer TagName=\"b\" Name=\"B\"/><QvLayer TagName=\"c\"/></L>");
    manager.MergeAll(source);
    EXPECT_EQ(manager.DOMDoc()->DocumentElement().Xml(),
              "<L><QvLayer TagName=\"a\"/><QvLayer TagName=\"b\" Name=\"B\"/>"
              "<QvLayer TagName=\"c\"/></L>");
}

TEST_F(QvXmlMgrTest, MergeOfTextAndComments)
{
    QvXmlMgr manager;
    struct Case {
        std::string target, source, expected;
    };
    // Source text replaces target text, and an empty target element takes the source's content,
    // but an empty source element does not clear what the target holds.
    const Case cases[] = {
        {"<R><V>1</V></R>", "<R><V>2</V></R>", "<R><V>2</V></R>"},
        {"<R><V/></R>", "<R><V>2</V></R>", "<R><V>2</V></R>"},
        {"<R><V>1</V></R>", "<R><V/></R>", "<R><V>1</V></R>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target + " + " + c.source);
        auto target = Parse(c.target);
        manager.MergeAll(Parse(c.source), target);
        EXPECT_EQ(target->DocumentElement().Xml(), c.expected);
    }
    // A comment as target without children receives nothing.
    auto target = Parse("<R/>");
    XmlNode comment = target->CreateComment("note");
    target->DocumentElement().AppendChild(comment);
    auto source = Parse("<R><X/></R>");
    manager.UpdateAllNodes(comment, source->DocumentElement());
    EXPECT_EQ(target->DocumentElement().Xml(), "<R><!--note--></R>");
}

// The merge as it was first written, a plain walk of the target's children for every source
// child: the oracle of the indexed merge.
bool ReferenceDuplicates(const XmlNode& node)
{
    // Children of every node type are compared, not elements only. Names are folded to upper case,
    // so "Q" and "q" count as a repeat even though the match by name in ReferenceMerge is exact.
    std::vector<std::string> seen;
    for (const XmlNode& child : node.ChildNodes()) {
        std::string name = child.NodeName();
        // toupper is only defined for values an unsigned char can hold, so a negative char must be
        // converted before the call.
        for (char& c : name)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (std::find(seen.begin(), seen.end(), name) != seen.end())
            return true;
        seen.push_back(name);
    }
    return false;
}

// Merges one level and calls itself for each matched pair. Attributes come first, then the cases
// where one side has no children, then the pairing of children by name or by key.
void ReferenceMerge(XmlNode target, const XmlNode& source, const std::string& key)
{
    // A missing attribute and a node that cannot be asked for one both give an empty string. That
    // is why a text node and an element without the key can match each other.
    const auto attribute = [](const XmlNode& node, const std::string& name) {
        try {
            return node.GetAttribute(name).value_or("");
        } catch (const std::exception&) {
            return std::string();
        }
    };
    // Every step that fails is passed over, as the merge does.
    const auto tried = [](const std::function<void()>& step) {
        try {
            step();
        } catch (const std::exception&) {
        }
    };
    // Source values win over target values of the same name; attributes found only in the target
    // stay.
    if (target.NodeType() == platform::xml::XmlNodeType::Element &&
        source.NodeType() == platform::xml::XmlNodeType::Element)
        tried([&] {
            const auto attributes = source.Attributes();
            for (std::int32_t i = 0; i < attributes.Length(); ++i)
                target.SetAttribute(attributes.Item(i).NodeName(), attributes.Item(i).NodeValue());
        });
    // A source without children has nothing more to give, except that a text node hands its value
    // to another text node. An empty source element therefore leaves the target's children alone.
    if (!source.HasChildNodes()) {
        if (target.NodeType() == platform::xml::XmlNodeType::Text &&
            source.NodeType() == platform::xml::XmlNodeType::Text)
            tried([&] { target.SetNodeValue(source.NodeValue()); });
        return;
    }
    const auto sourceChildren = source.ChildNodes();
    if (!target.HasChildNodes()) {
        if (target.NodeType() == platform::xml::XmlNodeType::Comment)
            return;
        // Here the children are copied and the source stays whole, unlike the append at the end of
        // this function, which moves the source's own node. Tests that compare the source
        // afterwards depend on this difference.
        for (const XmlNode& child : sourceChildren)
            tried([&] { target.AppendChild(target.OwnerDocument()->ImportNode(child, true)); });
        return;
    }
    // Decided once for the level, before any child is appended, so additions cannot switch the
    // pairing halfway. One repeated name on either side puts all children of this level on the
    // key.
    const bool byKey = ReferenceDuplicates(source) || ReferenceDuplicates(target);
    for (const XmlNode& sourceChild : sourceChildren) {
        tried([&] {
            XmlNode match;
            // The target's children are read anew for every source child, so one appended a moment
            // ago can be matched. With two source children keyed "n" and none in the target, the
            // first is appended and the second merges into it.
            for (const XmlNode& targetChild : target.ChildNodes())
                if (byKey ? attribute(targetChild, key) == attribute(sourceChild, key)
                          : targetChild.NodeName() == sourceChild.NodeName()) {
                    match = targetChild;
                    break;
                }
            if (match)
                ReferenceMerge(match, sourceChild, byKey ? key : "TagName");
            else
                target.AppendChild(sourceChild);
        });
    }
}

// A random element: few names (in two letter cases) and few keys, so that names repeat, keys
// repeat or are missing, and text, comments and empty elements meet.
std::string RandomElement(std::mt19937& random, int depth)
{
    // Gives 0 to n - 1. The generator's sequence is fixed by the C++ standard, while the results
    // of the library's distributions are not, so plain modulo keeps the cases the same everywhere.
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    static const char* const names[] = {"A", "B", "a", "QvLayer", "C"};
    static const char* const keys[] = {"k1", "k2", "k3", ""};
    std::string text = std::string("<") + names[pick(5)];
    // The empty entry writes no attribute at all, so some elements lack the key altogether.
    if (const char* key = keys[pick(4)]; *key)
        text += std::string(" TagName=\"") + key + "\"";
    if (pick(2))
        text += " v=\"" + std::to_string(pick(3)) + "\"";
    // At depth 0 no children are made, which ends the recursion.
    const int children = depth > 0 ? pick(5) : 0;
    // An element without children is sometimes written in the short form and otherwise as a start
    // and an end tag, so both spellings are parsed.
    if (children == 0 && pick(3) == 0)
        return text + "/>";
    text += ">";
    for (int i = 0; i < children; ++i) {
        // Four of the six outcomes nest another element; the other two give a text or a comment.
        switch (pick(6)) {
        case 0:
            text += "t" + std::to_string(pick(3));
            break;
        case 1:
            text += "<!--c-->";
            break;
        default:
            text += RandomElement(random, depth - 1);
        }
    }
    // Takes the name back out of the start tag. In "<QvLayer TagName=..." the first blank is at
    // index 8, so 7 characters from index 1 give "QvLayer"; without attributes the ">" ends the
    // name instead.
    return text + "</" + text.substr(1, text.find_first_of(" >/") - 1) + ">";
}

TEST_F(QvXmlMgrTest, TheIndexedMergeGivesWhatTheWalkingMergeGave)
{
    QvXmlMgr manager;
    struct Case {
        std::string target, source;
    };
    std::vector<Case> cases = {
        // Names repeat in the source only, in the target only, in another letter case.
        {"<R><Q TagName=\"a\"/><P/></R>", "<R><Q TagName=\"b\"/><Q TagName=\"a\" x=\"1\"/></R>"},
        {"<R><Q TagName=\"a\"/><Q TagName=\"b\"/></R>", "<R><Q TagName=\"b\" x=\"1\"/><P/></R>"},
        {"<R><Q TagName=\"a\"/><q TagName=\"b\"/></R>", "<R><q TagName=\"a\" x=\"1\"/></R>"},
        // A key met twice in the source: the second one merges into the first, now appended.
        {"<R><Q TagName=\"a\"/><Q TagName=\"z\"/></R>",
         "<R><Q TagName=\"n\"><X/></Q><Q TagName=\"n\" x=\"1\"><Y/></Q></R>"},
        // Children without the key match the first child without it, text nodes included.
        {"<R>t<Q/><Q TagName=\"a\"/></R>", "<R><Q x=\"1\"/><Q x=\"2\"/>u</R>"},
        // The first of two equal target children is the one merged into.
        {"<R><Q TagName=\"a\" n=\"1\"/><Q TagName=\"a\" n=\"2\"/></R>",
         "<R><Q TagName=\"a\" n=\"3\"/></R>"},
    };
    // The fixed seed makes a failing pair come back on the next run. The braces below also fix the
    // order in which target and source are drawn, which function arguments would not.
    std::mt19937 random(20240601);
    for (int i = 0; i < 300; ++i)
        cases.push_back({RandomElement(random, 3), RandomElement(random, 3)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target + " + " + c.source);
        // The extra Root makes the two random elements children of the merged nodes, so their own
        // names matter as well: an A and a B are not paired, and the B is appended beside the A.
        auto expected = Parse("<Root>" + c.target + "</Root>");
        auto expectedSource = Parse("<Root>" + c.source + "</Root>");
        ReferenceMerge(expected->DocumentElement(), expectedSource->DocumentElement(), "TagName");
        auto merged = Parse("<Root>" + c.target + "</Root>");
        auto source = Parse("<Root>" + c.source + "</Root>");
        manager.UpdateAllNodes(merged->DocumentElement(), source->DocumentElement(), "TagName");
        EXPECT_EQ(merged->DocumentElement().Xml(), expected->DocumentElement().Xml());
        // What remains of the source is compared too, so both merges must have moved the same
        // nodes and left the same ones behind.
        EXPECT_EQ(source->DocumentElement().Xml(), expectedSource->DocumentElement().Xml());
    }
}

TEST_F(QvXmlMgrTest, AMergeThatIsStoppedLeavesTheTargetAsItWas)
{
    QvXmlMgr manager;
    // Large enough to be asked several times: layers of which the source changes some, adds
    // others, and one text.
    std::string target = "<R><V>old</V><QvLayers>", source = "<R n=\"2\"><V>new</V><QvLayers>";
    // The target has keys L0 to L19999, the source the even ones from L0 to L39998. Half of the
    // source layers, those up to L19998, meet a partner; the other 10000 are new.
    for (int i = 0; i < 20000; ++i) {
        target += "<QvLayer TagName=\"L" + std::to_string(i) + "\" Name=\"n\"/>";
        source += "<QvLayer TagName=\"L" + std::to_string(i * 2) + "\" Name=\"m\"><F/></QvLayer>";
    }
    target += "</QvLayers></R>";
    source += "</QvLayers></R>";
    // Parsed and written out again, so that both sides of the later comparison come from the same
    // serializer.
    const std::string before = Parse(target)->DocumentElement().Xml();
    std::string complete;
    {
        auto merged = Parse(target);
        // The source document exists only as a temporary; it lives to the end of the full
        // statement and so outlasts the merge.
        manager.UpdateAllNodes(merged->DocumentElement(), Parse(source)->DocumentElement());
        complete = merged->DocumentElement().Xml();
    }
    for (const int askedBeforeStop : {1, 2, 4}) {
        SCOPED_TRACE(askedBeforeStop);
        auto merged = Parse(target);
        int asked = 0;
        // The callback answers true to go on. For the value 1 the first question already gets
        // false; for 4 there are three times true, then false.
        EXPECT_FALSE(manager.UpdateAllNodes(merged->DocumentElement(),
                                            Parse(source)->DocumentElement(), "TagName",
                                            [&] { return ++asked < askedBeforeStop; }));
        // Equality also shows that the merge asks nothing more once it has been told to stop.
        EXPECT_EQ(asked, askedBeforeStop);
        EXPECT_EQ(merged->DocumentElement().Xml(), before);
    }
    auto merged = Parse(target);
    int asked = 0;
    EXPECT_TRUE(manager.UpdateAllNodes(merged->DocumentElement(), Parse(source)->DocumentElement(),
                                       "TagName", [&] { return ++asked > 0; }));
    // More than four questions in a full run prove that the stop at the fourth one above fell
    // inside the merge and not after its end. The result must equal that of the merge without a
    // callback.
    EXPECT_GT(asked, 4);
    EXPECT_EQ(merged->DocumentElement().Xml(), complete);
}

TEST_F(QvXmlMgrTest, OlderMergeMovesChildrenAndMatchesByKey)
{
    QvXmlMgr manager;
    manager.SetDOMDoc(Parse("<R><Q TagName=\"a\"/></R>"));
    auto source = Parse("<R n=\"1\"><Q TagName=\"a\" v=\"2\"/><Q TagName=\"b\"/></R>");
    // Q repeats in the source, so TagName pairs the children: "a" gains v and "b" is added, while
    // the root takes n. The one-argument form works on the held document.
    manager.Merge(source);
    EXPECT_EQ(manager.DOMDoc()->DocumentElement().Xml(),
              "<R n=\"1\"><Q TagName=\"a\" v=\"2\"/><Q TagName=\"b\"/></R>");
}

TEST_F(QvXmlMgrTest, SectionNodesAreMadeOnce)
{
    QvXmlMgr manager;
    manager.SetDOMDoc(Parse("<FrameworkConfig><DefaultConfig/></FrameworkConfig>"));
    const XmlNode made = manager.GetSectionNode("FrameworkConfig/DefaultConfig/ProgParams");
    ASSERT_TRUE(made);
    EXPECT_EQ(manager.GetFullPath(made), "FrameworkConfig/DefaultConfig/ProgParams");
    EXPECT_EQ(AttributeNames(made), "TagName,Name,Alias");
    EXPECT_EQ(*made.GetAttribute("Alias"), "ProgParams");
    // The second call must return the same element, and the count below shows that no twin was
    // made beside it.
    EXPECT_EQ(manager.GetSectionNode("FrameworkConfig/DefaultConfig/ProgParams"), made);
    EXPECT_EQ(manager.DOMDoc()->SelectNodes("//ProgParams").Length(), 1);

    // A path that does not start at the root keeps its section under the root, made once.
    const XmlNode views = manager.GetSectionNode("MapViews/Z1");
    // MapViews is not the root's name, so it is made below the root, and Z1 below it in the same
    // call.
    EXPECT_EQ(manager.GetFullPath(views), "FrameworkConfig/MapViews/Z1");
    EXPECT_EQ(manager.GetSectionNode("MapViews/Z1"), views);
    EXPECT_EQ(manager.DOMDoc()->SelectNodes("//MapViews").Length(), 1);

    // No root element: the first step cannot be made.
    manager.SetDOMDoc(XmlDocument::Create());
    // The answer must be ready before the call, because the box is shown while GetSectionNode
    // runs.
    ui().AnswerMessageBox(platform::ui::kOk);
    EXPECT_FALSE(manager.GetSectionNode("FrameworkConfig/DefaultConfig"));
    ASSERT_EQ(ui().MessageBoxes().size(), 1u);
    // No step had been reached yet, so the path before the slash is empty.
    EXPECT_EQ(ui().MessageBoxes()[0].text,
              "From GetSectionNode: /FrameworkConfig cannot be created.");
}

TEST_F(QvXmlMgrTest, InsertingNodes)
{
    QvXmlMgr manager;
    manager.SetDOMDoc(Parse("<R><P/></R>"));
    common::dCollection attributes;
    attributes.Add(platform::com::Variant("v1"), "First");
    attributes.Add(platform::com::Variant(std::int32_t{2}), "Second");

    std::string parent = "R/P/";
    // The parent path loses its final slash, also in the caller's string, and the attributes are
    // written in the order they were added.
    const XmlNode made = manager.InsertNode(parent, "C", false, 1, &attributes);
    ASSERT_TRUE(made);
    EXPECT_EQ(parent, "R/P");
    EXPECT_EQ(made.Xml(), "<C First=\"v1\" Second=\"2\"/>");
    // Without overwrite the existing node comes back unchanged.
    common::dCollection other;
    other.Add(platform::com::Variant("x"), "Third");
    EXPECT_EQ(manager.InsertNode(parent, "C", false, 1, &other), made);
    EXPECT_EQ(made.Xml(), "<C First=\"v1\" Second=\"2\"/>");
    // Overwriting adds to the attributes: First and Second remain beside Third.
    EXPECT_EQ(manager.InsertNode(parent, "C", true, 1, &other).Xml(),
              "<C First=\"v1\" Second=\"2\" Third=\"x\"/>");

    // An empty parent path stands for the root element.
    std::string noParent;
    EXPECT_EQ(manager.GetFullPath(manager.InsertNode(noParent, "D", false)), "R/D");

    // Unlike GetSectionNode, each call adds a new last element, so the same path twice gives two
    // E. Missing steps on the way, such as X and Y below, are made as well.
    EXPECT_TRUE(manager.InsertNodeWithFullPath("P/E"));
    EXPECT_TRUE(manager.InsertNodeWithFullPath("P/E"));
    EXPECT_EQ(manager.DOMDoc()->SelectNodes("R/P/E").Length(), 2);
    const XmlNode deep = manager.InsertNodeWithFullPath("X/Y/Z");
    EXPECT_EQ(manager.GetFullPath(deep), "R/X/Y/Z");

    // Type 3 makes a text node even though attributes are passed along. Type 8 makes nothing, and
    // neither does an insertion without a parent; both are answered with an empty node.
    const XmlNode text = manager.CreateNode("ignored", &attributes, 3);
    EXPECT_EQ(text.NodeType(), platform::xml::XmlNodeType::Text);
    EXPECT_FALSE(manager.CreateNode("c", nullptr, 8));
    EXPECT_FALSE(manager.InsertNodeUnder(XmlNode(), made, true));
}

} // namespace
} // namespace framework

#include "framework/QvFields.h"
#include "framework/QvLayers.h"

namespace framework
{
namespace
{

// A configuration file read into definitions, written back through them and saved gives the
// same document: attributes where they were, comments kept as comments.
TEST_F(QvXmlMgrTest, ConfigurationFileRoundTrip)
{
    // The final check compares strings, so this text is written just as the serializer gives it
    // back, without blanks or line breaks between elements.
    const std::string text =
        "<QuellithTools><ProgParams><Debug>0</Debug></ProgParams><TemplateView><QvLayers>"
        "<!-- inputs of the terrain chain -->"
        "<QvLayer TagName=\"NerinDEM\" Name=\"dem\" Alias=\"DEM\" Desc=\"DEM\" FeatureType=\"0\""
        " ShapeType=\"7\" CanCreate=\"0\" LayerType=\"1\" TargetLocation=\"\" TargetDatasets=\"\""
        " SubtypeName=\"\" HasM=\"0\" HasZ=\"0\"/>"
        "<QvLayer TagName=\"Catchment\" Name=\"Catchment\" Alias=\"Catchment\" Desc=\"Catchment\""
        " FeatureType=\"1\" ShapeType=\"4\" CanCreate=\"3\" LayerType=\"0\" TargetLocation=\"\""
        " TargetDatasets=\"Layers\" SubtypeName=\"\" HasM=\"0\" HasZ=\"0\"><QvFields>"
        "<!-- the key field -->"
        "<QvField TagName=\"NERINID\" Name=\"NerinID\" Type=\"1\"/></QvFields></QvLayer>"
        "</QvLayers></TemplateView></QuellithTools>";
    const std::string path = Write("QuellithTools.xml", text);
    QvXmlMgr manager;
    manager.LoadXml(path);
    auto layers = QvLayers::FromXml(manager.GetNodeByName("TemplateView/QvLayers"));
    // The comments stand among the layers and fields but are not counted: two layers here, one
    // field below.
    ASSERT_EQ(layers->Count(), 2);
    EXPECT_EQ(layers->GetTagNames(), (std::vector<std::string>{"NerinDEM", "Catchment"}));
    EXPECT_EQ(layers->Item("Catchment")->Fields()->Count(), 1);
    // Writes every definition back to its node although none was changed, so an attribute that was
    // added, dropped or reordered on the way would show in the comparison.
    for (const auto& layer : *layers)
        layer->UpdateNode();
    const std::string out = (m_folder / "out.xml").string();
    manager.Save(out);
    // A second manager reads the saved file, so the check covers what was written and not what the
    // first one holds in memory.
    QvXmlMgr reader;
    reader.LoadXml(out);
    EXPECT_EQ(reader.DOMDoc()->DocumentElement().Xml(), text);
}

} // namespace
} // namespace framework
