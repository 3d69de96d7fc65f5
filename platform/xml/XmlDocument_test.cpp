/*
 * Runs XML documents through loading, editing and saving, and checks what callers can observe:
 * return values, parse errors, handler calls, node handles and written bytes. The tests on the
 * XmlDocumentTest fixture put their input in a folder through Write and look at results with Read
 * and Folder; the later plain tests build their documents in memory and touch no file. Many tests
 * walk a table of cases, with SCOPED_TRACE naming the row that failed. Where one document is
 * loaded several times in a test, the order of the loads matters, because later checks show that
 * nothing of the earlier content is left.
 */
#include "platform/xml/XmlAttributes.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlTestFolder.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace platform::xml
{
namespace
{

using XmlDocumentTest = XmlTestFolder;

// Holds a declaration, a comment ahead of the root and indented children, so a load meets
// top-level nodes that are not the document element as well as white space only text.
constexpr const char* kConfig = "<?xml version=\"1.0\"?>\n"
                                "<!-- tool configuration -->\n"
                                "<Cfg TagName=\"Cfg\" Name=\"Tools\">\n"
                                "  <ProgParams>\n"
                                "    <Debug>1</Debug>\n"
                                "  </ProgParams>\n"
                                "</Cfg>\n";

// count attributes a0='0' a1='1' ...
std::string ManyAttributes(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        // The space comes first so that the result can follow an element name directly: a count of
        // 2 gives " a0='0' a1='1'".
        text += " a" + std::to_string(i) + "='" + std::to_string(i) + "'";
    }
    return text;
}

// Keeps the order of the list and gives text nodes as "#text", so one comparison checks the
// number, the kind and the order of children.
std::vector<std::string> Names(const XmlNodeList& nodes)
{
    std::vector<std::string> names;
    for (const XmlNode& node : nodes) {
        names.push_back(node.NodeName());
    }
    return names;
}

TEST_F(XmlDocumentTest, LoadsLocalFilesByPathOrFileUrlAndRefusesEverythingElse)
{
    const std::string path = Write("with space.xml", kConfig).string();
    struct Case {
        std::string url;
        XmlParseErrorCode code;
        std::string reason; // when the load fails
    };
    const std::string folder = Folder().string();
    const std::vector<Case> cases = {
        {path, XmlParseErrorCode::None, ""},
        {"file://" + path, XmlParseErrorCode::None, ""},
        {"file:///" + path, XmlParseErrorCode::None, ""},
        {"FILE://localhost" + path, XmlParseErrorCode::None, ""},
        {"file://" + folder + "/with%20space.xml", XmlParseErrorCode::None, ""},
        {"http://example.com/tools.xml", XmlParseErrorCode::RemoteRefused,
         "only local files are loaded; 'http' addresses are refused"},
        {"HTTPS://example.com/tools.xml", XmlParseErrorCode::RemoteRefused,
         "only local files are loaded; 'https' addresses are refused"},
        {"file://server/share/tools.xml", XmlParseErrorCode::RemoteRefused,
         "only local files are loaded; the host in 'file://server/share/tools.xml' is not this "
         "computer"},
        {folder + "/missing.xml", XmlParseErrorCode::FileNotFound, "the file does not exist"},
        {folder, XmlParseErrorCode::FileNotFound, "it is not a file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        auto document = XmlDocument::Create();
        const bool loaded = document->Load(c.url);
        EXPECT_EQ(document->ParseError().errorCode, c.code);
        if (c.code == XmlParseErrorCode::None) {
            EXPECT_TRUE(loaded);
            EXPECT_EQ(document->Url(), path);
            EXPECT_EQ(document->DocumentElement().NodeName(), "Cfg");
        } else {
            EXPECT_FALSE(loaded);
            EXPECT_EQ(document->ParseError().reason, c.reason);
            EXPECT_TRUE(document->DocumentElement().IsNothing());
            // Url stays empty after a failure even when the argument was a plain local path, as in
            // the missing file row.
            EXPECT_EQ(document->Url(), "");
        }
    }
}

TEST_F(XmlDocumentTest, ReadyStateFourComesDuringTheLoadAlsoWhenItFails)
{
    const auto good = Write("good.xml", kConfig);
    // The end tag of Cfg arrives while ProgParams is still open, so the parse has already built
    // nodes when it fails.
    const auto bad = Write("bad.xml", "<Cfg><ProgParams></Cfg>");
    struct Seen {
        int state;
        bool hasRoot;
        XmlParseErrorCode code;
    };
    // Declared before the document because the handler keeps a reference to it; the document, and
    // the handler with it, is then destroyed first.
    std::vector<Seen> seen;
    auto document = XmlDocument::Create();
    document->SetReadyStateHandler([&seen](XmlDocument& loaded, int state) {
        // The document is sampled inside the callback, so the checks below show what a handler
        // sees at that moment and not what holds after Load has returned.
        seen.push_back(
            {state, !loaded.DocumentElement().IsNothing(), loaded.ParseError().errorCode});
    });

    ASSERT_TRUE(document->Load(good.string()));
    // An ASSERT, since the lines after it index the vector; with fewer entries they would read
    // past its end.
    ASSERT_EQ(seen.size(), 2U);
    EXPECT_EQ(seen[0].state, 1);
    EXPECT_EQ(seen[1].state, 4);
    EXPECT_TRUE(seen[1].hasRoot);
    EXPECT_EQ(seen[1].code, XmlParseErrorCode::None);

    seen.clear();
    EXPECT_FALSE(document->Load(bad.string()));
    ASSERT_EQ(seen.size(), 2U);
    EXPECT_EQ(seen[1].state, 4);
    // The same document held a root from the load before, so a root seen here would be old
    // content.
    EXPECT_FALSE(seen[1].hasRoot);
    EXPECT_EQ(seen[1].code, XmlParseErrorCode::Malformed);
    // The failed document is the one held: empty, not the one loaded before.
    EXPECT_EQ(document->ChildNodes().Length(), 0);
    EXPECT_EQ(document->ReadyState(), 4);

    seen.clear();
    // An address that is refused still gives both calls, so a handler waiting for state 4 is told
    // of this failure too.
    EXPECT_FALSE(document->Load("http://example.com/x.xml"));
    ASSERT_EQ(seen.size(), 2U);
    EXPECT_EQ(seen[1].code, XmlParseErrorCode::RemoteRefused);

    seen.clear();
    EXPECT_TRUE(document->LoadXml("<A/>"));
    ASSERT_EQ(seen.size(), 2U);
    EXPECT_TRUE(seen[1].hasRoot);
}

TEST_F(XmlDocumentTest, AHandlerMayLetTheDocumentGoWhileItLoads)
{
    const auto file = Write("good.xml", kConfig);
    for (const bool fromFile : {false, true}) {
        SCOPED_TRACE(fromFile ? "Load" : "LoadXml");
        auto holder = XmlDocument::Create();
        // The call below goes through this plain pointer, because the handler empties holder while
        // the call is still running.
        XmlDocument* document = holder.get();
        std::vector<int> states;
        // holder is captured by reference on purpose. A copy of the shared_ptr inside the handler
        // would be a further owner, held by the document itself, and the reset would not let go of
        // the last one.
        holder->SetReadyStateHandler([&](XmlDocument& loaded, int state) {
            states.push_back(state);
            if (state == 4 && !loaded.DocumentElement().IsNothing()) {
                holder.reset(); // the only pointer the caller had
            }
        });
        // The load has to keep its own document alive until it returns, since the last outside
        // owner goes away in the middle of it. After this line the plain pointer may dangle, so
        // the checks use just holder and states.
        EXPECT_TRUE(fromFile ? document->Load(file.string()) : document->LoadXml(kConfig));
        EXPECT_EQ(holder, nullptr);
        EXPECT_EQ(states, (std::vector<int>{1, 4}));
    }
}

TEST_F(XmlDocumentTest, ALoadLeavesHeldNodesOfTheOldContentWhole)
{
    // Large, so that its text is given back to the system when nothing holds it any more.
    const std::string large(3 << 20, 'v');
    auto document = XmlDocument::Create();
    ASSERT_TRUE(document->LoadXml("<old a=\"" + large + "\"><kept>k</kept></old>"));
    // Three kinds of handle are held over the next load: an element in the tree, an attribute with
    // a large value, and a created node that was never placed in the tree.
    XmlNode old = document->DocumentElement();
    XmlNode attribute = old.Attributes().Item(0);
    XmlNode created = document->CreateElement("Created");

    ASSERT_TRUE(document->LoadXml("<new/>"));
    EXPECT_EQ(document->Xml(), "<new/>");
    // The former root has lost its parent, as the document node now belongs to the new content,
    // but everything below it can still be read.
    EXPECT_TRUE(old.ParentNode().IsNothing());
    EXPECT_EQ(old.SelectSingleNode("kept").Text(), "k");
    EXPECT_EQ(attribute.NodeValue(), large);
    // Both nodes date from before the load, and they can still be joined although neither is in
    // the document's tree any more.
    old.AppendChild(created);
    EXPECT_EQ(old.LastChild().NodeName(), "Created");

    // With nothing held, a load starts afresh; the document still works as before.
    old = XmlNode();
    attribute = XmlNode();
    created = XmlNode();
    ASSERT_TRUE(document->LoadXml("<again b=\"2\"/>"));
    EXPECT_EQ(document->DocumentElement().GetAttribute("b"), "2");
    document->DocumentElement().SetAttribute("c", "3");
    EXPECT_EQ(document->Xml(), "<again b=\"2\" c=\"3\"/>");
}

TEST_F(XmlDocumentTest, ParseErrorsSayWhatAndWhere)
{
    // Lines and positions count from 1. Both are 0 when the failure concerns the text as a whole,
    // as with an empty document.
    struct Case {
        std::string text;
        XmlParseErrorCode code;
        std::string reason;
        int line; // 0: not at a place
        int position;
        std::string element = "a"; // the document element the text opened
    };
    // The position depends on the kind of error. For a mismatched end tag it is the name in that
    // tag: in "  <b></a>" the 'a' is the 8th character. Errors in attribute values and duplicate
    // attributes point at the element's name, hence 2 in "<a b='1' b='2'/>". A bad '&' in text
    // points at the start of the text, so "<a>AT&T</a>" gives 4 and not 6. In the cut text, 17 is
    // the 'x' after the opening quote.
    const std::vector<Case> cases = {
        {"<a>\n  <b></a>", XmlParseErrorCode::Malformed,
         "an end tag does not match its start tag, or an element is not closed", 2, 8},
        {"", XmlParseErrorCode::NoDocumentElement, "the document has no element", 0, 0, ""},
        {"<!-- only a comment -->", XmlParseErrorCode::NoDocumentElement,
         "the document has no element", 0, 0, ""},
        {"<a/>\n<b/>", XmlParseErrorCode::NoDocumentElement,
         "only one top-level element is allowed", 2, 2},
        {"stray<a/>", XmlParseErrorCode::Malformed,
         "text is not allowed outside the document element", 1, 1},
        {"<a>\n<b>&nbsp;</b></a>", XmlParseErrorCode::UndefinedEntity,
         "the entity 'nbsp' is not defined (entities of a document type are never expanded)", 2, 4},
        {"<a x='&#0;'/>", XmlParseErrorCode::Malformed,
         "the character reference '&#0;' is not valid", 1, 2},
        {"<a>AT&T</a>", XmlParseErrorCode::Malformed, "a '&' that does not start a reference", 1,
         4},
        {"<a b='1' b='2'/>", XmlParseErrorCode::Malformed,
         "the attribute 'b' of 'a' is given twice", 1, 2},
        {"<r>\n<a " + ManyAttributes(40) + " a7='again'/></r>", XmlParseErrorCode::Malformed,
         "the attribute 'a7' of 'a' is given twice", 2, 2, "r"},
        // Lines are those of the text as it was, whatever the parse changed where it stood.
        {"<a\nx='1'\r\ny='2'>\r\n<b></c></a>", XmlParseErrorCode::Malformed,
         "an end tag does not match its start tag, or an element is not closed", 4, 6},
        // A text cut short, as an interrupted copy leaves it: still a document element begun.
        {"<?xml version=\"1.0\"?>\n<!-- c -->\n<Config>\n  <Params><P a=\"x",
         XmlParseErrorCode::Malformed, "an attribute is not well-formed", 4, 17, "Config"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto document = XmlDocument::Create();
        EXPECT_FALSE(document->LoadXml(c.text));
        const XmlParseError& error = document->ParseError();
        EXPECT_EQ(error.errorCode, c.code);
        EXPECT_EQ(error.reason, c.reason);
        EXPECT_EQ(error.line, c.line);
        EXPECT_EQ(error.linePosition, c.position);
        // The error keeps the name of the top-level element that was begun although the document
        // itself is emptied. For the row with 41 attributes this is "r", not the "a" that holds
        // the duplicate.
        EXPECT_EQ(error.documentElement, c.element);
        EXPECT_TRUE(document->DocumentElement().IsNothing());
    }

    auto document = XmlDocument::Create();
    const auto file = Write("broken.xml", "<a>\n  <b></a>");
    EXPECT_FALSE(document->Load(file.string()));
    // The argument becomes the Source of the error. The description is put together from the file,
    // the reason and the place, so it can be shown without looking at ParseError.
    const platform::Error error = document->ParseError().ToError("QvXmlMgr.LoadXml");
    EXPECT_EQ(error.Number(), platform::errors::kInvalidArgument);
    EXPECT_EQ(error.Source(), "QvXmlMgr.LoadXml");
    EXPECT_EQ(error.Description(),
              "The XML document '" + file.string() +
                  "' could not be loaded: an end tag does not match its start tag, or an element "
                  "is not closed (line 2, position 8).");
}

TEST_F(XmlDocumentTest, NeverFetchesExternalDtdsOrEntities)
{
    // The file really exists and can be read, so a parser that followed a reference to it would
    // find the marker text rather than fail for want of a file.
    const auto secret = Write("secret.txt", "TOPSECRET");
    Write("defaults.dtd", "<!ATTLIST Cfg leaked CDATA \"TOPSECRET\">\n"
                          "<!ENTITY inDtd SYSTEM \"secret.txt\">\n");

    // An external DTD would add a default attribute; it is not read, even with validation asked.
    const auto withDtd = Write("dtd.xml", "<!DOCTYPE Cfg SYSTEM \"defaults.dtd\">\n<Cfg a=\"1\"/>");
    auto document = XmlDocument::Create();
    document->SetValidateOnParse(true);
    ASSERT_TRUE(document->Load(withDtd.string()));
    // Only the attribute written in the file counts; a length of 2 would mean that the default for
    // "leaked" had come in.
    EXPECT_EQ(document->DocumentElement().Attributes().Length(), 1);
    // The document type stays in the tree as a node in front of the root, named after the element
    // it declares, even though its external part is not read.
    EXPECT_EQ(document->AsNode().FirstChild().NodeType(), XmlNodeType::DocumentType);
    EXPECT_EQ(document->AsNode().FirstChild().NodeName(), "Cfg");

    struct Case {
        std::string name;
        std::string text;
        std::string entity;
    };
    // The nested row would grow if expanded: b is six times the 8 characters of a, 48 in all, and
    // four references to b make 192. The error names b, the outer entity, because the load stops
    // at the first reference without looking into its value.
    const std::vector<Case> cases = {
        {"external entity",
         "<!DOCTYPE Cfg [<!ENTITY ext SYSTEM \"file://" + secret.string() +
             "\">]>\n<Cfg>&ext;</Cfg>",
         "ext"},
        {"external entity in an attribute",
         "<!DOCTYPE Cfg [<!ENTITY ext SYSTEM \"" + secret.string() + "\">]>\n<Cfg a=\"&ext;\"/>",
         "ext"},
        {"entity of the external DTD", "<!DOCTYPE Cfg SYSTEM \"defaults.dtd\">\n<Cfg>&inDtd;</Cfg>",
         "inDtd"},
        {"nested internal entities",
         "<!DOCTYPE Cfg [<!ENTITY a \"xxxxxxxx\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;\">]>"
         "<Cfg>&b;&b;&b;&b;</Cfg>",
         "b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file and the document are both used again for each row, with validation still
        // switched on from above.
        const auto file = Write("entity.xml", c.text);
        EXPECT_FALSE(document->Load(file.string()));
        EXPECT_EQ(document->ParseError().errorCode, XmlParseErrorCode::UndefinedEntity);
        EXPECT_EQ(document->ParseError().reason,
                  "the entity '" + c.entity +
                      "' is not defined (entities of a document type are never expanded)");
        EXPECT_EQ(document->Xml().find("TOPSECRET"), std::string::npos);
    }
}

TEST_F(XmlDocumentTest, DropsWhiteSpaceOnlyTextUnlessAskedToKeepIt)
{
    // Element b holds nothing but spaces, while c has spaces around a letter. This tells dropping
    // white space only text apart from trimming text.
    const std::string text = "<a>\n  <b>  </b>\n  <c> x </c>\n</a>";
    auto document = XmlDocument::Create();
    ASSERT_TRUE(document->LoadXml(text));
    XmlNode root = document->DocumentElement();
    EXPECT_EQ(Names(root.ChildNodes()), (std::vector<std::string>{"b", "c"}));
    // The dropped text leaves no empty text node behind: b has no children at all.
    EXPECT_FALSE(root.FirstChild().HasChildNodes());
    EXPECT_EQ(root.LastChild().Text(), " x ");

    document->SetPreserveWhiteSpace(true);
    // The spaces were discarded by the first load and cannot be brought back by the setting alone,
    // so the text has to be loaded again.
    ASSERT_TRUE(document->LoadXml(text));
    // The handle must be fetched again; the one from before still stands for the root of the
    // replaced content.
    root = document->DocumentElement();
    EXPECT_EQ(Names(root.ChildNodes()),
              (std::vector<std::string>{"#text", "b", "#text", "c", "#text"}));
    EXPECT_EQ(root.ChildNodes().Item(1).Text(), "  ");

    // Kept white space is written as it is, with no layout added that would come back as text.
    document->Save(Folder() / "kept.xml");
    EXPECT_EQ(Read(Folder() / "kept.xml"), text);
}

TEST_F(XmlDocumentTest, SaveAndReloadGiveTheSameDocument)
{
    // Chosen for what a round trip easily loses. The line break and tab in Note are character
    // references, since a parser turns literal ones in an attribute into spaces. "]]>" cannot
    // stand inside one CDATA section, so it is split over two: the first ends in "]]" and the
    // second holds ">".
    const auto source =
        Write("source.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            "<!-- before the root -->\n"
                            "<?style sheet=\"none\"?>\n"
                            "<FrameworkConfig TagName=\"FrameworkConfig\" Note=\"a &amp; b &lt; "
                            "c &quot;q&quot; 'a'&#10;line&#9;tab\">\n"
                            "  <!-- inside -->\n"
                            "  <Cfg>mixed <b>bold</b> tail<![CDATA[<raw> & ]]]]><![CDATA[>]]>"
                            "</Cfg>\n"
                            "  <Empty/>\n"
                            "  <Deep><Deeper><Deepest>\xC3\xA9t\xC3\xA9</Deepest></Deeper></Deep>\n"
                            "</FrameworkConfig>\n");
    auto document = XmlDocument::Create();
    ASSERT_TRUE(document->Load(source.string()));
    const std::string before = document->Xml();
    EXPECT_EQ(document->DocumentElement().GetAttribute("Note"), "a & b < c \"q\" 'a'\nline\ttab");

    const auto target = Folder() / "saved.xml";
    document->Save(target);
    auto reloaded = XmlDocument::Create();
    ASSERT_TRUE(reloaded->Load(target.string()));
    // The texts of the two documents are compared, not the bytes of the files, so the layout of
    // the saved file may differ from that of the source.
    EXPECT_EQ(reloaded->Xml(), before);
    EXPECT_EQ(reloaded->DocumentElement().GetAttribute("Note"), "a & b < c \"q\" 'a'\nline\ttab");
    // Text joins the text of the child element and both CDATA sections in document order, which
    // puts "]]" and ">" together again.
    EXPECT_EQ(reloaded->SelectSingleNode("//Cfg").Text(), "mixed bold tail<raw> & ]]>");
    // The XML declaration counts as a child of the document, under the name "xml".
    EXPECT_EQ(Names(reloaded->ChildNodes()),
              (std::vector<std::string>{"xml", "#comment", "style", "FrameworkConfig"}));

    // Saving over a file keeps its permissions and leaves nothing else behind.
    ::chmod(target.c_str(), 0640);
    // The change makes the second save differ from the first, so finding it in the file shows that
    // the file was really replaced.
    reloaded->DocumentElement().SetAttribute("Saved", "2");
    reloaded->Save(target);
    struct stat status {
    };
    ASSERT_EQ(::stat(target.c_str(), &status), 0);
    // Save renames a new file over the target, so the mode has to be carried over to that new
    // file. The mask leaves out the bits for the file type.
    EXPECT_EQ(status.st_mode & 0777, 0640U);
    EXPECT_NE(Read(target).find("Saved=\"2\""), std::string::npos);
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(Folder())) {
        files.push_back(entry.path().filename().string());
    }
    // A directory is listed in no particular order, so the names are sorted before the comparison.
    // A temporary file left by either save would show up as a third name.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"saved.xml", "source.xml"}));
}

TEST_F(XmlDocumentTest, SaveFailuresNameTheFileAndTouchNothing)
{
    auto document = XmlDocument::Create();
    ASSERT_TRUE(document->LoadXml("<a/>"));
    const auto missing = Folder() / "no such folder" / "out.xml";
    try {
        document->Save(missing);
        // FAIL leaves the test at once, which is fine here as the rest depends on the same error
        // handling; the loops further down use ADD_FAILURE so that the remaining rows still run.
        FAIL() << "saved into a missing folder";
    } catch (const platform::Error& error) {
        EXPECT_EQ(error.Number(), platform::errors::kIo);
        EXPECT_EQ(error.Description(), "The XML document could not be saved to '" +
                                           missing.string() + "': the folder '" +
                                           (Folder() / "no such folder").string() +
                                           "' does not exist.");
    }
    // A folder as the target must make the save fail, and the folder must neither be replaced nor
    // written into.
    std::filesystem::create_directory(Folder() / "sub");
    EXPECT_THROW(document->Save(Folder() / "sub"), platform::Error);
    EXPECT_TRUE(std::filesystem::is_directory(Folder() / "sub"));
    EXPECT_TRUE(std::filesystem::is_empty(Folder() / "sub"));
}

TEST_F(XmlDocumentTest, ReadsDeclaredEncodingsAndWritesUtf8)
{
    struct Case {
        std::string encoding;
        std::string bytes;    // the text of the element in that encoding
        std::string expected; // in UTF-8
    };
    // Byte 0x80 is the euro sign in windows-1252 but a control character in ISO-8859-1, so that
    // row fails if the two encodings are treated alike.
    const std::vector<Case> cases = {
        {"ISO-8859-1", "caf\xE9", "caf\xC3\xA9"},
        {"windows-1252", "\x80 caf\xE9", "\xE2\x82\xAC caf\xC3\xA9"},
        {"UTF-8", "caf\xC3\xA9", "caf\xC3\xA9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoding);
        const auto file = Write("encoded.xml", "<?xml version=\"1.0\" encoding=\"" + c.encoding +
                                                   "\"?><a>" + c.bytes + "</a>");
        auto document = XmlDocument::Create();
        ASSERT_TRUE(document->Load(file.string()));
        EXPECT_EQ(document->DocumentElement().Text(), c.expected);
        document->Save(Folder() / "utf8.xml");
        // The declaration must change along with the bytes. If the old encoding name stayed, the
        // reload below would decode the UTF-8 bytes wrongly.
        EXPECT_NE(Read(Folder() / "utf8.xml").find("encoding=\"UTF-8\""), std::string::npos);
        auto reloaded = XmlDocument::Create();
        ASSERT_TRUE(reloaded->Load((Folder() / "utf8.xml").string()));
        EXPECT_EQ(reloaded->DocumentElement().Text(), c.expected);
    }
    // UTF-16 (little-endian, with its byte order mark) is converted by the parser, references
    // and all.
    std::string utf16 = "\xFF\xFE";
    // The std::u16string leaves out the terminating null, which a loop over the bare literal would
    // add to the file. Each unit is written low byte first, so U+00E9 becomes E9 00, matching the
    // byte order mark.
    for (const char16_t c : std::u16string(u"<a k=\"&amp;\u00E9\">caf\u00E9</a>")) {
        utf16 += static_cast<char>(c & 0xFF);
        utf16 += static_cast<char>(c >> 8);
    }
    auto wide = XmlDocument::Create();
    ASSERT_TRUE(wide->Load(Write("utf16.xml", utf16).string()));
    EXPECT_EQ(wide->DocumentElement().Text(), "caf\xC3\xA9");
    EXPECT_EQ(wide->DocumentElement().GetAttribute("k"), "&\xC3\xA9");

    // The content is plain ASCII and well-formed, so the declared name alone causes the failure.
    // The reason gives that name in lower case.
    const auto other = Write("other.xml", "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><a/>");
    auto document = XmlDocument::Create();
    EXPECT_FALSE(document->Load(other.string()));
    EXPECT_EQ(document->ParseError().errorCode, XmlParseErrorCode::UnsupportedEncoding);
    EXPECT_EQ(document->ParseError().reason, "the encoding 'shift_jis' is not supported");
}

TEST(XmlDocumentNodes, DocumentElementIsMadeAndReplacedAndStaysAlone)
{
    auto document = XmlDocument::Create();
    EXPECT_TRUE(document->DocumentElement().IsNothing());
    EXPECT_EQ(document->Xml(), "");
    EXPECT_EQ(document->AsNode().NodeName(), "#document");
    EXPECT_EQ(document->AsNode().NodeType(), XmlNodeType::Document);
    EXPECT_EQ(document->AsNode().OwnerDocument(), nullptr);

    // A comment is placed first to show that replacing the root leaves its siblings, and their
    // order, alone.
    document->AppendChild(document->CreateComment(" first "));
    XmlNode root = document->CreateElement("FrameworkConfig");
    document->SetDocumentElement(root);
    EXPECT_EQ(document->DocumentElement(), root);
    EXPECT_EQ(root.OwnerDocument(), document);
    EXPECT_EQ(root.ParentNode(), document->AsNode());

    XmlNode other = document->CreateElement("Other");
    document->SetDocumentElement(other);
    EXPECT_EQ(document->Xml(), "<!-- first --><Other/>");
    // The replaced element is detached, not destroyed: the handle still works and merely has no
    // parent.
    EXPECT_TRUE(root.ParentNode().IsNothing());

    struct Case {
        std::string name;
        XmlNode node;
        std::string description;
    };
    // SetDocumentElement replaces an existing root, whereas AppendChild refuses a second one; text
    // is refused at the top level whatever the root is.
    const std::vector<Case> refused = {
        {"second element", document->CreateElement("Second"),
         "The document already has the document element 'Other'; the element 'Second' cannot be "
         "added beside it."},
        {"text", document->CreateTextNode("x"),
         "Text cannot be placed outside the document element."},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        try {
            document->AppendChild(c.node);
            ADD_FAILURE() << "appended";
        } catch (const platform::Error& error) {
            EXPECT_EQ(error.Number(), platform::errors::kInvalidArgument);
            EXPECT_EQ(error.Description(), c.description);
        }
        // The check comes after the catch, so it shows that a refused append has changed nothing
        // in the tree.
        EXPECT_EQ(document->Xml(), "<!-- first --><Other/>");
    }
}

TEST(XmlDocumentNodes, CreatesNodesOfEachKindAndRefusesBadNames)
{
    auto document = XmlDocument::Create();
    struct Case {
        XmlNode node;
        XmlNodeType type;
        std::string name;
        std::string xml;
    };
    // The name given for the text node is ignored, and a text node without content writes nothing,
    // hence the empty expected XML in that row.
    const std::vector<Case> cases = {
        {document->CreateNode(XmlNodeType::Element, "QvLayer"), XmlNodeType::Element, "QvLayer",
         "<QvLayer/>"},
        {document->CreateNode(XmlNodeType::Text, "ignored"), XmlNodeType::Text, "#text", ""},
        {document->CreateTextNode("a<b"), XmlNodeType::Text, "#text", "a&lt;b"},
        {document->CreateComment(" c "), XmlNodeType::Comment, "#comment", "<!-- c -->"},
        {document->CreateCDataSection("<x>"), XmlNodeType::CDataSection, "#cdata-section",
         "<![CDATA[<x>]]>"},
        {document->CreateProcessingInstruction("pi", "data"), XmlNodeType::ProcessingInstruction,
         "pi", "<?pi data?>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.node.NodeType(), c.type);
        EXPECT_EQ(c.node.NodeName(), c.name);
        EXPECT_EQ(c.node.Xml(), c.xml);
        // A new node knows its document from the start, before it has a parent.
        EXPECT_EQ(c.node.OwnerDocument(), document);
        EXPECT_TRUE(c.node.ParentNode().IsNothing());
    }
    // These inputs could not be written as well-formed XML: a name may not be empty, start with a
    // digit or contain a space, a comment may not contain "--", and "?>" would end the instruction
    // early.
    EXPECT_THROW(document->CreateElement(""), platform::Error);
    EXPECT_THROW(document->CreateElement("1st"), platform::Error);
    EXPECT_THROW(document->CreateElement("a b"), platform::Error);
    EXPECT_THROW(document->CreateComment("a--b"), platform::Error);
    EXPECT_THROW(document->CreateProcessingInstruction("pi", "?>"), platform::Error);
    try {
        document->CreateNode(XmlNodeType::Element, "x", "urn:x");
        ADD_FAILURE() << "created in a namespace";
    } catch (const platform::Error& error) {
        EXPECT_EQ(error.Number(), platform::errors::kNotSupported);
    }
    // Attributes are not among the kinds CreateNode makes; they come into being through
    // SetAttribute on an element.
    EXPECT_THROW(document->CreateNode(XmlNodeType::Attribute, "x"), platform::Error);
}

// XmlLength counts what Xml() writes without making it: every kind of node, every character
// that is written escaped, the sequences that split a section, a comment or an instruction.
TEST(XmlLength, CountsWhatXmlWrites)
{
    // The rows cover characters that may need escaping in attributes and in text, sections split
    // around "]]>", comments that are empty or have dashes next to their ends, instructions with
    // and without data, and nested or empty elements.
    const std::vector<std::string> texts{
        "<A/>",
        kConfig,
        "<!DOCTYPE A><A a='x&amp;y &lt; &gt; &quot; &apos; &#9;&#10;&#13;'>t &amp; &lt; &gt; "
        "&quot; '\t\n\r \xc3\xa9\xe2\x82\xac</A>",
        "<A><![CDATA[x]]]]><![CDATA[>y]]><![CDATA[]]><![CDATA[]]]]><![CDATA[>]]></A>",
        "<?xml version='1.0' encoding='ISO-8859-1'?><?pi?><?pi data ? >?><A><!----><!-- - -->"
        "<!-- x- --><!--a---><B/><C></C><D> </D></A>",
        "<A><B><C><D/></C></B><E b=''/></A><!-- after -->",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        auto document = XmlDocument::Create();
        ASSERT_TRUE(document->LoadXml(text));
        // The length is in bytes, not characters: the accented letter in the texts counts 2 and
        // the euro sign 3.
        EXPECT_EQ(document->XmlLength(), document->Xml().size());
    }
    // Texts set through the members, with what a parse never leaves.
    auto document = XmlDocument::Create();
    XmlNode root = document->CreateElement("R");
    document->AppendChild(root);
    root.SetAttribute("q", "\"a\" <b> & 'c'\t\n");
    root.AppendChild(document->CreateTextNode(">> & <<"));
    // One section whose value holds "]]>" twice. It cannot be written as a single section, so the
    // count must include the markers added at both splits.
    root.AppendChild(document->CreateCDataSection("]]>]]>"));
    root.AppendChild(document->CreateComment("end"));
    root.AppendChild(document->CreateProcessingInstruction("pi", ""));
    EXPECT_EQ(document->XmlLength(), document->Xml().size());
    // Escaping belongs to the written form only; neither Xml nor XmlLength alters the stored
    // value.
    EXPECT_EQ(root.FirstChild().NodeValue(), ">> & <<");
}

} // namespace
} // namespace platform::xml
