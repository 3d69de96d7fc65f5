/*
 * Exercises node handles on XML documents: what nodes report about themselves, how attributes and
 * children change, how nodes move or are copied between documents, and what survives when
 * documents and handles go away. The tests parse a text through Parsed or build a tree by calls,
 * act on it through handles, then compare the serialized text or the nodes. Two handles are equal
 * when they reach the same node, not when their content matches, and many checks rest on that.
 * Each test makes its own documents, so none depends on another having run.
 */
#include "platform/xml/XmlAttributes.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform::xml
{
namespace
{

// A failed load is recorded as a test failure with the parser's reason, but the document is still
// returned and the calling test goes on, so its later checks may fail as a consequence of the
// first.
std::shared_ptr<XmlDocument> Parsed(const std::string& text)
{
    auto document = XmlDocument::Create();
    if (!document->LoadXml(text)) {
        ADD_FAILURE() << document->ParseError().reason;
    }
    return document;
}

// Reads the names by index through Item, so the result shows the order of the attribute list
// itself and can be compared with an expected order.
std::vector<std::string> AttributeNames(const XmlNode& element)
{
    std::vector<std::string> names;
    const XmlAttributes attributes = element.Attributes();
    for (std::int32_t i = 0; i < attributes.Length(); ++i) {
        names.push_back(attributes.Item(i).NodeName());
    }
    return names;
}

TEST(XmlNodeTest, NamesTypesAndValuesOfEveryKind)
{
    // The top level holds four children in this order: the XML declaration, the document type, the
    // instruction pi and the root element. The root in turn holds text, a comment and a CDATA
    // section, so the indexes used below follow from this text.
    auto document = Parsed("<?xml version=\"1.0\"?><!DOCTYPE r><?pi go?><r:root xmlns:r=\"urn:r\" "
                           "a=\"v\">t<!--c--><![CDATA[d]]></r:root>");
    XmlNode root = document->DocumentElement();
    // The type is a plain number, so the test fixes the numeric values of the node types and not
    // just the names of the enumerators.
    struct Case {
        XmlNode node;
        int type;
        std::string typeString;
        std::string name;
        std::string baseName;
        std::string value;
    };
    // The XML declaration counts as a processing instruction named xml and takes index 0, which
    // puts the document type at 1 and pi at 2. Kinds without a name of their own report a fixed
    // name starting with '#' and an empty base name. The element and the document report an empty
    // value, because their content is in their children.
    const std::vector<Case> cases = {
        {document->AsNode(), 9, "document", "#document", "", ""},
        {document->AsNode().FirstChild(), 7, "processinginstruction", "xml", "xml",
         "version=\"1.0\""},
        {document->ChildNodes().Item(1), 10, "documenttype", "r", "", ""},
        {document->ChildNodes().Item(2), 7, "processinginstruction", "pi", "pi", "go"},
        {root, 1, "element", "r:root", "root", ""},
        {root.Attributes().GetNamedItem("a"), 2, "attribute", "a", "a", "v"},
        {root.ChildNodes().Item(0), 3, "text", "#text", "", "t"},
        {root.ChildNodes().Item(1), 8, "comment", "#comment", "", "c"},
        {root.ChildNodes().Item(2), 4, "cdatasection", "#cdata-section", "", "d"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A missing node ends the test here, because asking Nothing for its name throws an error
        // instead of giving a value to compare.
        ASSERT_FALSE(c.node.IsNothing());
        EXPECT_EQ(static_cast<int>(c.node.NodeType()), c.type);
        EXPECT_EQ(c.node.NodeTypeString(), c.typeString);
        EXPECT_EQ(c.node.NodeName(), c.name);
        EXPECT_EQ(c.node.BaseName(), c.baseName);
        EXPECT_EQ(c.node.NodeValue(), c.value);
    }
    // The text "t" and the CDATA "d" are joined, while the comment "c" is left out. The document
    // gives the same result, so the instructions and the document type at the top add nothing
    // either.
    EXPECT_EQ(root.Text(), "td");
    EXPECT_EQ(document->AsNode().Text(), "td");
}

// The order of attributes is part of the contract: replacing a value keeps its place, a new name
// goes to the end, and a removal closes the gap without disturbing the rest.
TEST(XmlNodeTest, AttributesKeepDocumentOrderWhenReplacedAddedAndRemoved)
{
    auto document = XmlDocument::Create();
    XmlNode layer = document->CreateElement("QvLayer");
    const std::vector<std::string> order = {
        "Name",        "TagName",   "Alias",     "Desc",           "FeatureType",
        "ShapeType",   "CanCreate", "LayerType", "TargetLocation", "TargetDatasets",
        "SubtypeName", "HasM",      "HasZ"};
    for (const std::string& name : order) {
        // Each value is made from its name, so a value that ended up under the wrong name would
        // show, as in HasZ="HasZ-value" further down.
        layer.SetAttribute(name, name + "-value");
    }
    EXPECT_EQ(AttributeNames(layer), order);

    layer.SetAttribute("Alias", "changed"); // in its place
    layer.SetAttribute("ForInput", "1");    // at the end
    layer.RemoveAttribute("Desc");
    // Removing a name that is not there must pass quietly; an exception here would fail the test.
    layer.RemoveAttribute("NotThere");
    std::vector<std::string> expected = order;
    // Index 3 is Desc, after Name, TagName and Alias. One name goes and one is added, so the
    // expected list has 13 entries again.
    expected.erase(expected.begin() + 3);
    expected.push_back("ForInput");
    EXPECT_EQ(AttributeNames(layer), expected);
    // Alias sits at index 2, before the removed Desc, so neither the new value nor the removal may
    // shift it.
    EXPECT_EQ(layer.Attributes().Item(2).Text(), "changed");
    EXPECT_EQ(layer.GetAttribute("Alias"), "changed");
    // A missing attribute gives no value at all, which lets a caller tell it from an attribute
    // that is present but empty.
    EXPECT_EQ(layer.GetAttribute("Desc"), std::nullopt);

    // An attribute node is a view of the element's attribute, without a parent; however it is
    // reached, it is the same node.
    XmlNode hasZ = layer.Attributes().GetNamedItem("HasZ");
    EXPECT_EQ(layer.SelectSingleNode("@HasZ"), hasZ);
    // HasZ was at index 12 of the original order; with Desc gone it is at 11, and ForInput follows
    // it at 12. The index is searched for so that it stays right when the list of names changes.
    const auto hasZAt = std::find(expected.begin(), expected.end(), "HasZ") - expected.begin();
    EXPECT_EQ(layer.Attributes().Item(static_cast<std::int32_t>(hasZAt)), hasZ);
    EXPECT_TRUE(hasZ.ParentNode().IsNothing());
    EXPECT_EQ(hasZ.OwnerDocument(), document);
    EXPECT_EQ(hasZ.Xml(), "HasZ=\"HasZ-value\"");
    // Writing through the attribute node changes the element, since the node is no copy of the
    // value.
    hasZ.SetText("1");
    EXPECT_EQ(layer.GetAttribute("HasZ"), "1");
    // Names are matched with regard to case, so "hasz" does not find HasZ. Like an index past the
    // end, an unknown name gives Nothing and no error.
    EXPECT_TRUE(layer.Attributes().GetNamedItem("hasz").IsNothing());
    EXPECT_TRUE(layer.Attributes().Item(99).IsNothing());
    // The removed attribute is handed back as the same node the handle already held, and the list
    // shrinks from 13 to 12.
    EXPECT_EQ(layer.Attributes().RemoveNamedItem("HasZ"), hasZ);
    EXPECT_EQ(layer.Attributes().Length(), static_cast<std::int32_t>(expected.size()) - 1);

    // Reading keeps the order of the text.
    auto read = Parsed("<e z=\"1\" a=\"2\" m=\"3\"/>");
    // The names are in neither rising nor falling order, so a list that sorted them would not
    // pass.
    EXPECT_EQ(AttributeNames(read->DocumentElement()), (std::vector<std::string>{"z", "a", "m"}));

    // Reading is lenient on a node that cannot have attributes: its list is Nothing and still
    // answers a length of 0. Writing is not, and SetAttribute throws.
    EXPECT_TRUE(document->CreateTextNode("t").Attributes().IsNothing());
    EXPECT_EQ(document->CreateTextNode("t").Attributes().Length(), 0);
    EXPECT_THROW(document->CreateTextNode("t").SetAttribute("a", "1"), platform::Error);
    EXPECT_THROW(layer.SetAttribute("bad name", "1"), platform::Error);
}

// Reading Text gathers from the whole subtree, but writing it acts on the node's own children, so
// reading a text and setting it again does not restore the structure below.
TEST(XmlNodeTest, TextIsTheDescendantsTextAndSettingItReplacesTheChildren)
{
    auto document = Parsed("<a>one<b>two<!--not text--><c>three</c></b><![CDATA[four]]></a>");
    XmlNode root = document->DocumentElement();
    // The pieces come in document order, going down into b and c before moving on to the CDATA
    // section, and the comment inside b is skipped.
    EXPECT_EQ(root.Text(), "onetwothreefour");

    XmlNode b = root.ChildNodes().Item(1);
    // The markup characters are taken as plain text. They are escaped only when the tree is
    // written out, so b gets one text child and no element named text.
    b.SetText("new & <text>");
    EXPECT_EQ(b.ChildNodes().Length(), 1);
    EXPECT_EQ(b.FirstChild().NodeType(), XmlNodeType::Text);
    EXPECT_EQ(root.Xml(), "<a>one<b>new &amp; &lt;text&gt;</b><![CDATA[four]]></a>");
    // An empty text leaves no children behind, not one empty text node.
    b.SetText("");
    EXPECT_FALSE(b.HasChildNodes());

    // On a text node SetText changes the node's own value, as there are no children to replace.
    XmlNode text = root.FirstChild();
    text.SetText("ONE");
    EXPECT_EQ(text.NodeValue(), "ONE");
    EXPECT_THROW(document->AsNode().SetText("x"), platform::Error);
    try {
        // The message has to name the node concerned and give the code of the character in
        // decimal, so "\x07" is reported as 7.
        b.SetText(std::string("bell\x07"));
        ADD_FAILURE() << "a control character was taken";
    } catch (const platform::Error& error) {
        EXPECT_EQ(error.Description(), "The value of the element 'b' holds the control character "
                                       "7, which XML cannot hold.");
    }
    // The string is built with a length because a literal "\0" would be read as a C string and
    // arrive empty, without the character under test.
    EXPECT_THROW(root.SetAttribute("a", std::string(1, '\0')), platform::Error);
    EXPECT_THROW(document->CreateTextNode("\x01"), platform::Error);
    // An element has no value of its own, so SetNodeValue is refused here although SetText on an
    // element works.
    EXPECT_THROW(root.SetNodeValue("x"), platform::Error);
}

// Follows one parent through a chain of changes. Each step starts from the order the previous one
// left, so the steps cannot be rearranged without working out the expected strings again.
TEST(XmlNodeTest, ChildrenAndSiblingsFollowInsertRemoveAndReplace)
{
    auto document = Parsed("<r><a/><b/><c/></r>");
    XmlNode root = document->DocumentElement();
    // Walks the children forwards and then backwards, putting each name of the second walk in
    // front, so both strings must read the same. Each call therefore also checks that the next and
    // previous links agree after the change just made.
    auto names = [&root] {
        std::string text;
        for (XmlNode child = root.FirstChild(); child; child = child.NextSibling()) {
            text += child.NodeName();
        }
        std::string backwards;
        for (XmlNode child = root.LastChild(); child; child = child.PreviousSibling()) {
            backwards.insert(0, child.NodeName());
        }
        EXPECT_EQ(text, backwards);
        return text;
    };
    XmlNode a = root.FirstChild();
    XmlNode b = a.NextSibling();
    XmlNode c = root.LastChild();

    EXPECT_EQ(root.InsertBefore(document->CreateElement("x"), b).NodeName(), "x");
    EXPECT_EQ(names(), "axbc");
    // A node that already has a place is taken out of it first, so "axbc" becomes "caxb" and c
    // does not appear twice.
    root.InsertBefore(c, a); // moves
    EXPECT_EQ(names(), "caxb");
    root.AppendChild(a);
    EXPECT_EQ(names(), "cxba");
    // Here the node to move is also the reference. The order has to stay "cxba", so the move must
    // not lose the reference by taking the node out first.
    root.InsertBefore(b, b);
    EXPECT_EQ(names(), "cxba");
    EXPECT_EQ(root.RemoveChild(b), b);
    EXPECT_EQ(names(), "cxa");
    // A removed node keeps no link to its old parent or neighbours, though its handle stays usable
    // and the node can be inserted again below.
    EXPECT_TRUE(b.ParentNode().IsNothing());
    EXPECT_TRUE(b.NextSibling().IsNothing());
    // The new child comes first and the old one second, and the old one is returned. The detached
    // b takes the place of c, turning "cxa" into "bxa".
    EXPECT_EQ(root.ReplaceChild(b, c), c);
    EXPECT_EQ(names(), "bxa");
    EXPECT_TRUE(c.ParentNode().IsNothing());
    // The parent loses a at the end and gets it back in b's place, so "bxa" shrinks to "ax".
    root.ReplaceChild(a, b); // the new child comes from the same parent
    EXPECT_EQ(names(), "ax");
    // With Nothing as the reference, the new child goes to the end, as with AppendChild.
    root.InsertBefore(c, XmlNode());
    EXPECT_EQ(names(), "axc");
    EXPECT_EQ(root.ChildNodes().Length(), 3);
}

// Appending a node of another document moves it with its whole subtree instead of copying it, so
// handles taken before the move go on reaching the same nodes in the new document.
TEST(XmlNodeTest, MovesBetweenDocumentsKeepTheNodeItself)
{
    auto source = Parsed("<src><QvLayer TagName=\"b\"><QvFields><QvField/></QvFields></QvLayer>"
                         "<Other/></src>");
    auto target = Parsed("<dst><QvLayer TagName=\"a\"/></dst>");
    XmlNode moving = source->DocumentElement().FirstChild();
    // This handle is two levels below the node that moves, so it shows whether the change of owner
    // reaches the descendants too.
    XmlNode field = moving.SelectSingleNode("QvFields/QvField");

    XmlNode appended = target->DocumentElement().AppendChild(moving);
    EXPECT_EQ(appended, moving);
    EXPECT_EQ(moving.OwnerDocument(), target);
    EXPECT_EQ(field.OwnerDocument(), target);
    EXPECT_EQ(moving.Attributes().Item(0).OwnerDocument(), target);
    EXPECT_EQ(moving.ParentNode(), target->DocumentElement());
    // The layer has left the source, while its sibling Other stays.
    EXPECT_EQ(source->Xml(), "<src><Other/></src>");

    moving.SetAttribute("Moved", "1"); // the handle still reaches the node, now in the target
    field.SetText("f");
    EXPECT_EQ(target->Xml(),
              "<dst><QvLayer TagName=\"a\"/><QvLayer TagName=\"b\" Moved=\"1\"><QvFields>"
              "<QvField>f</QvField></QvFields></QvLayer></dst>");

    // The source may go; the moved nodes belong to the target.
    source.reset();
    EXPECT_EQ(target->SelectNodes("//QvLayer").Length(), 2);
    EXPECT_EQ(field.ParentNode().ParentNode(), moving);

    // A whole document element moves too, and a copy can be made without moving.
    auto third = XmlDocument::Create();
    // ImportNode copies, here with the descendants, and leaves its origin untouched. The copy
    // belongs to the third document at once but has no parent until it is put in place.
    XmlNode imported = third->ImportNode(target->DocumentElement(), true);
    EXPECT_EQ(imported.OwnerDocument(), third);
    EXPECT_TRUE(imported.ParentNode().IsNothing());
    third->SetDocumentElement(imported);
    EXPECT_EQ(third->Xml(), target->Xml());
    // The two documents have the same text but different nodes, which shows that equality does not
    // look at content.
    EXPECT_NE(third->DocumentElement(), target->DocumentElement());
    // Unlike the import, this takes the element itself out of the target, which is then left
    // without a document element.
    third->SetDocumentElement(target->DocumentElement());
    EXPECT_TRUE(target->DocumentElement().IsNothing());
    EXPECT_EQ(third->DocumentElement().NodeName(), "dst");
}

// Covers nodes that cross over by a move and by an import, then a move into a document that goes
// away first. In each case the names and values must not depend on memory of the document that is
// gone.
TEST(XmlNodeTest, NodesTakenFromAnotherDocumentOutliveIt)
{
    // The source's text is large enough to be given back to the system when the source goes,
    // so that a node still pointing into it would fault rather than read stale memory.
    const std::string padding(3 << 20, 'x');
    auto target = Parsed("<dst/>");
    {
        auto source = Parsed("<src><!--" + padding +
                             "--><QvLayer TagName=\"moved &amp; kept\" Alias=\"a\">"
                             "<QvField TagName=\"f\">text</QvField></QvLayer>"
                             "<Other TagName=\"copied\">x</Other></src>");
        // The layer is moved and Other is copied, so both ways across are tried before the source
        // goes at the end of this block. The entity in the layer's TagName makes its value differ
        // from the source text, while its Alias reads as written.
        target->DocumentElement().AppendChild(source->SelectSingleNode("//QvLayer"));
        target->DocumentElement().AppendChild(
            target->ImportNode(source->SelectSingleNode("//Other"), true));
    }
    EXPECT_EQ(target->Xml(), "<dst><QvLayer TagName=\"moved &amp; kept\" Alias=\"a\"><QvField "
                             "TagName=\"f\">text</QvField></QvLayer><Other TagName=\"copied\">"
                             "x</Other></dst>");

    // The other way round: the document a node moved to goes while a handle holds the node.
    auto source = Parsed("<src><!--" + padding + "--><a k=\"v\"><b>t</b></a></src>");
    XmlNode a = source->SelectSingleNode("//a");
    {
        auto other = Parsed("<dst/>");
        // The handle was taken from source, so it does not keep this other document alive, and
        // other goes at the end of the block.
        other->DocumentElement().AppendChild(a);
        EXPECT_EQ(a.OwnerDocument(), other);
    }
    // The node outlives the document it had moved to and becomes an orphan: no owner and no
    // parent, but its attributes and children are intact.
    EXPECT_EQ(a.OwnerDocument(), nullptr);
    EXPECT_TRUE(a.ParentNode().IsNothing());
    EXPECT_EQ(a.Xml(), "<a k=\"v\"><b>t</b></a>");
    // A node without an owner can be inserted again and then takes the document of its new parent.
    source->DocumentElement().AppendChild(a);
    EXPECT_EQ(a.OwnerDocument(), source);
    EXPECT_EQ(source->DocumentElement().LastChild().Xml(), "<a k=\"v\"><b>t</b></a>");
}

TEST(XmlNodeTest, ClonesDeepOrShallowAreDetachedCopies)
{
    auto document = Parsed("<r><e a=\"1\" b=\"2\"><c>t</c></e></r>");
    XmlNode element = document->DocumentElement().FirstChild();

    XmlNode deep = element.CloneNode(true);
    // A shallow copy keeps the attributes and drops just the children.
    XmlNode shallow = element.CloneNode(false);
    EXPECT_EQ(deep.Xml(), "<e a=\"1\" b=\"2\"><c>t</c></e>");
    EXPECT_EQ(shallow.Xml(), "<e a=\"1\" b=\"2\"/>");
    EXPECT_TRUE(deep.ParentNode().IsNothing());
    EXPECT_EQ(deep.OwnerDocument(), document);
    EXPECT_NE(deep, element);

    // The first changes are made to the copy and checked on the original; the later one is made to
    // the original and checked on the shallow copy, so sharing in either direction would show.
    deep.SetAttribute("a", "changed");
    deep.FirstChild().SetText("u");
    EXPECT_EQ(element.Xml(), "<e a=\"1\" b=\"2\"><c>t</c></e>");
    element.SetAttribute("b", "3");
    EXPECT_EQ(shallow.Xml(), "<e a=\"1\" b=\"2\"/>");

    // Cloning the document node gives a separate document with the same text, and a change to its
    // element does not reach the first one.
    XmlNode documentCopy = document->AsNode().CloneNode(true);
    EXPECT_EQ(documentCopy.NodeType(), XmlNodeType::Document);
    EXPECT_EQ(documentCopy.Xml(), document->Xml());
    documentCopy.FirstChild().SetAttribute("copy", "1");
    EXPECT_EQ(document->DocumentElement().GetAttribute("copy"), std::nullopt);
}

// Each refused call must raise the same error number with a message that names the nodes involved,
// and must leave the tree exactly as it was.
TEST(XmlNodeTest, RefusedInsertionsSayWhyAndChangeNothing)
{
    auto document = Parsed("<r><a><b/></a><t>text</t><!--c--></r>");
    XmlNode root = document->DocumentElement();
    XmlNode a = root.FirstChild();
    XmlNode b = a.FirstChild();
    XmlNode text = root.ChildNodes().Item(1).FirstChild();
    XmlNode comment = root.LastChild();
    XmlNode attribute = root.ChildNodes().Item(0).Attributes().GetNamedItem("x");
    root.SetAttribute("x", "1");
    attribute = root.Attributes().GetNamedItem("x");
    // Taken after x has been set on the root, so the text to compare with already includes that
    // attribute.
    const std::string before = document->Xml();

    struct Case {
        std::string name;
        // The actions capture the local handles by reference and run only in the loop below, so
        // the handles must not be reassigned between the two.
        std::function<void()> action;
        std::string description;
    };
    // The first two would close a loop in the tree, since b is a child of a. Several others pass b
    // where a child of r is required: being further down is not enough. Appending Nothing is
    // reported under InsertBefore, so callers of AppendChild see that name.
    const std::vector<Case> cases = {
        {"below itself", [&] { b.AppendChild(a); },
         "The element 'a' cannot be placed below itself."},
        {"into itself", [&] { a.AppendChild(a); },
         "The element 'a' cannot be placed below itself."},
        {"child of text", [&] { text.AppendChild(document->CreateElement("x")); },
         "The #text node cannot have children."},
        {"child of comment", [&] { comment.AppendChild(document->CreateElement("x")); },
         "The #comment node cannot have children."},
        {"attribute as child", [&] { a.AppendChild(attribute); },
         "The attribute 'x' cannot be the child of another node."},
        {"document as child", [&] { a.AppendChild(document->AsNode()); },
         "The document cannot be the child of another node."},
        {"reference elsewhere", [&] { root.InsertBefore(document->CreateElement("x"), b); },
         "The element 'b' is not a child of the element 'r'."},
        {"attribute as reference",
         [&] { root.InsertBefore(document->CreateElement("x"), attribute); },
         "The attribute 'x' is not a child of the element 'r'."},
        {"remove a grandchild", [&] { root.RemoveChild(b); },
         "The element 'b' is not a child of the element 'r'."},
        {"replace a grandchild", [&] { root.ReplaceChild(document->CreateElement("x"), b); },
         "The element 'b' is not a child of the element 'r'."},
        {"append Nothing", [&] { root.AppendChild(XmlNode()); },
         "XmlNode.InsertBefore (new child): the node is Nothing."},
        {"on Nothing", [&] { XmlNode().NodeName(); }, "XmlNode: the node is Nothing."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.action();
            ADD_FAILURE() << "no error";
        } catch (const platform::Error& error) {
            EXPECT_EQ(error.Number(), platform::errors::kInvalidArgument);
            EXPECT_EQ(error.Description(), c.description);
        }
        // Compared after each case, so a half-done change is pinned on the case that made it.
        EXPECT_EQ(document->Xml(), before);
    }
}

// A handle keeps its node alive, and a handle to a node still in the tree it was taken from keeps
// that document alive too. It does not keep the parents of a detached node.
TEST(XmlNodeTest, HandlesKeepNodesAndDocumentsAliveAndCompareByIdentity)
{
    XmlNode root;
    XmlNode removed;
    {
        auto document = Parsed("<r><a><deep>x</deep></a></r>");
        root = document->DocumentElement();
        removed = root.RemoveChild(root.FirstChild());
    }
    EXPECT_EQ(root.NodeName(), "r");
    // The local document pointer is gone, so only the handle on the root can be holding the
    // document. The check is fatal because the next line dereferences the owner.
    ASSERT_NE(root.OwnerDocument(), nullptr);
    EXPECT_EQ(root.OwnerDocument()->DocumentElement(), root);
    EXPECT_EQ(removed.Text(), "x");
    EXPECT_TRUE(removed.ParentNode().IsNothing());

    // A node whose tree went away is detached, not dangling.
    XmlNode deep = removed.FirstChild();
    // This was the last handle on the detached element a, so a goes, while its child lives on
    // through the handle deep and loses its parent.
    removed = XmlNode();
    EXPECT_TRUE(deep.ParentNode().IsNothing());
    EXPECT_EQ(deep.Text(), "x");

    XmlNode nothing;
    EXPECT_TRUE(nothing.IsNothing());
    EXPECT_FALSE(nothing);
    EXPECT_EQ(nothing, XmlNode());
    EXPECT_NE(nothing, root);
    EXPECT_EQ(root.SelectSingleNode("."), root);
    // The root's only child was removed above, so its first child is Nothing, which equals any
    // other empty handle.
    EXPECT_EQ(root.FirstChild(), XmlNode());
}

// A copy or release that called itself once per level would need 200000 nested calls here, so both
// have to work without recursion of that depth.
TEST(XmlNodeTest, DeepTreesAreCopiedAndReleasedWithoutExhaustingTheStack)
{
    auto document = XmlDocument::Create();
    XmlNode top = document->CreateElement("n");
    XmlNode bottom = top;
    // Counting starts at 1 because top is the first level, which gives 200000 elements in all.
    // AppendChild returns the child just added, so each round goes one level down.
    for (int depth = 1; depth < 200000; ++depth) {
        bottom = bottom.AppendChild(document->CreateElement("n"));
    }
    bottom.SetText("end");
    XmlNode copy = top.CloneNode(true);
    EXPECT_EQ(copy.Text(), "end");
    // The element the search starts from is not counted, hence one less than the depth.
    EXPECT_EQ(copy.GetElementsByTagName("n").Length(), 199999);
    // The copy is released as a whole, with no handle left inside it. Releasing top is the other
    // case, where a held node at the very end must survive.
    copy = XmlNode();
    top = XmlNode();
    // The bottom is still held; its ancestors went.
    EXPECT_TRUE(bottom.ParentNode().IsNothing());
    EXPECT_EQ(bottom.Text(), "end");

    std::string nested;
    for (int depth = 0; depth < 6000; ++depth) {
        nested += "<n>";
    }
    for (int depth = 0; depth < 6000; ++depth) {
        nested += "</n>";
    }
    // The tags balance, so depth is the sole reason to refuse this text. The limit of 5000 applies
    // to loading; the tree built by calls above went far beyond it.
    EXPECT_FALSE(document->LoadXml(nested));
    EXPECT_EQ(document->ParseError().errorCode, XmlParseErrorCode::TooDeep);
    EXPECT_EQ(document->ParseError().reason, "elements are nested more than 5000 deep");
}

TEST(XmlNodeTest, HashesAgreeWithEquality)
{
    auto document = Parsed("<r><a/><b/></r>");
    std::unordered_map<XmlNode, std::string> names;
    for (const XmlNode& child : document->DocumentElement().ChildNodes()) {
        names[child] = child.NodeName();
    }
    // The key is looked up with a fresh handle found by path, so the hash must depend on the node
    // reached and not on the handle object.
    EXPECT_EQ(names.at(document->SelectSingleNode("r/b")), "b");
    EXPECT_EQ(names.count(document->DocumentElement()), 0U);
}

} // namespace
} // namespace platform::xml
