/*
 * Runs the same XML text through the direct read and through the general parse, and demands equal
 * trees and equal errors. ReadsAlike does the comparison: Tree supplies an empty document, Buffer
 * a copy of the text that may be changed, and Dump turns each tree into a string that can be
 * compared. ReadsAlike returns whether the direct read took the text, so the tests can demand a
 * yes, a no, or a minimum share of yes over random changes.
 */
#include "platform/xml/DirectParser.h"
#include "platform/xml/PugiBridge.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace platform::xml::detail
{
namespace
{

// A document node in a store of its own.
struct Tree {
    std::shared_ptr<NodeStore> store = std::make_shared<NodeStore>();
    ContainerNode* document = nullptr;

    // The link gets an empty weak_ptr, as no XmlDocument object stands behind this node. The lock
    // ends with the constructor; Parse and ReadsAlike take their own.
    Tree()
    {
        NodeStore::Lock lock(*store);
        document = static_cast<ContainerNode*>(
            MakeNode(lock, XmlNodeType::Document, store->NewLink(std::weak_ptr<XmlDocument>())));
    }
};

// Each parse needs a fresh copy, since the text is changed in place. The size is passed on
// separately, so a NUL inside the text does not shorten it.
Memory Buffer(std::string_view text)
{
    Memory buffer(text.size() + 1);
    std::memcpy(buffer.Chars(), text.data(), text.size());
    buffer.Chars()[text.size()] = '\0';
    return buffer;
}

// Every node below the document with its depth, type, name, value and attributes, and whether
// the name and value end with a NUL where the tree says they end.
std::string Dump(const ContainerNode& document)
{
    std::string out;
    auto text = [&](std::string_view label, const char* data, std::size_t size) {
        out += label;
        out += '[';
        out.append(data, size);
        // Reads the byte just after the text, where the NUL should be. If only one of the two
        // trees lacks it, the marker makes the dumps differ.
        out += data[size] == '\0' ? "]" : "](no NUL)";
    };
    for (const TreeNode* node = NextBelow(&document, document); node != nullptr;
         node = NextBelow(node, document)) {
        // Two spaces for each ancestor below the document, so a child of the document has none and
        // a grandchild two. Equal nodes at different depths thus give different dumps.
        for (const NodeData* up = node->parent; up != &document; up = up->parent) {
            out += "  ";
        }
        out += std::to_string(static_cast<int>(node->Type()));
        text(" ", node->name, node->nameSize);
        text(" ", node->value, node->valueSize);
        const AttributeSlot* attributes = AttributesOf(*node);
        for (std::uint32_t i = 0; i < AttributeCountOf(*node); ++i) {
            const std::string_view name = attributes[i].Name();
            const std::string_view value = attributes[i].Value();
            text(" @", name.data(), name.size());
            text("=", value.data(), value.size());
        }
        out += '\n';
    }
    return out;
}

struct Outcome {
    XmlParseError error;
    std::string tree;
};

// Returns a dump and not the tree, because the tree goes with its store at the end. The lambda
// hands out the text as it was, which the buffer may no longer hold once a read has changed it.
Outcome Parse(std::string_view text, bool preserve, bool direct)
{
    Tree tree;
    NodeStore::Lock lock(*tree.store);
    ParseOptions options;
    options.fromFile = true;
    options.preserveWhiteSpace = preserve;
    options.readDirectly = direct;
    Outcome outcome;
    outcome.error = ParseInto(lock, *tree.document, Buffer(text), text.size(), options,
                              [&] { return std::string(text); });
    outcome.tree = Dump(*tree.document);
    return outcome;
}

// Reads text straight into a tree and through pugixml's, expecting the same tree whenever the
// direct read takes the text, and the same outcome of a load either way. True when the direct
// read took it.
bool ReadsAlike(std::string_view text, bool preserve)
{
    Tree direct;
    bool taken = false;
    {
        NodeStore::Lock lock(*direct.store);
        Memory buffer = Buffer(text);
        taken = ParseDirect(lock, *direct.document, buffer.Chars(), text.size(), preserve);
        // Names and values point into the buffer, so the store has to take it over before the
        // block ends; otherwise the dump below would read freed memory.
        direct.store->KeepBuffer(std::move(buffer));
    }
    const Outcome general = Parse(text, preserve, false);
    // A declared encoding is looked at before either read (and refused when unknown).
    const bool encodingRefused = general.error.errorCode == XmlParseErrorCode::UnsupportedEncoding;
    // ParseDirect is called here without that look at the encoding, so it can take a text whose
    // load is refused. The trees are then not compared, but the two loads below still are.
    if (taken && !encodingRefused) {
        EXPECT_FALSE(general.error.Failed()) << general.error.reason << " in:\n" << text;
        EXPECT_EQ(Dump(*direct.document), general.tree) << "in:\n" << text;
    } else if (!taken) {
        EXPECT_EQ(direct.document->firstChild, nullptr) << text;
    }
    // The load with the direct read allowed must end like the one without, down to line and
    // position. This also covers the way back to the general parse after a direct read has given
    // up part way.
    const Outcome load = Parse(text, preserve, true);
    EXPECT_EQ(load.tree, general.tree) << text;
    EXPECT_EQ(load.error.errorCode, general.error.errorCode) << text;
    EXPECT_EQ(load.error.reason, general.error.reason) << text;
    EXPECT_EQ(load.error.line, general.error.line) << text;
    EXPECT_EQ(load.error.linePosition, general.error.linePosition) << text;
    return taken;
}

TEST(DirectParserTest, ReadsTheCommonFormIntoTheTreePugixmlsTreeGives)
{
    const std::vector<std::string> texts = {
        "<a/>",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- tools -->\n<Tools TagName=\"Tools\">\n"
        "  <Functions>\n    <Function TagName='f1' Name = \"One\"\t/>\n  </Functions>\n"
        "</Tools>\n<!-- end -->\n",
        "\xEF\xBB\xBF<?xml version='1.0'\r\n  standalone=\"yes\" ?><r/>",
        "<r a=\"x&amp;y &lt;&#65;&#x42;&#10;\" b=\"\" c=\"tab\there\r\nline\rend\n\"/>",
        "<r>one &amp; two\r\nthree\rfour &#x20AC; ]]&gt; > done</r>",
        "<r>\r\n  <a>text</a>\n\t<b>  </b> <c/>\r\n</r>",
        "<r><!----><!-- a -- b\r\n c --><![CDATA[x <y> &amp;\r\n]] ]]><![CDATA[]]></r>",
        "<r.x-1 _a:b=\"1\" \xC3\xA9t\xC3\xA9=\"\xC3\xA9\"><\xC3\xA9l\xC3\xA9ment/></r.x-1 >",
        "<r>\n<a>\n<b>deep</b>\n</a>\n</r >",
        "<r\n\ta\n=\n'1'\n>x</r\n>",
        "<?xml-stylesheet href=\"a.xsl\"  ?><r><?pi?><?pi   ?><?pi a?b >c ?></r><?end x?>",
        "<r a0='0' a1='1' a2='2' a3='3' a4='4' a5='5' a6='6' a7='7' a8='8' a9='9' b0='0' b1='1' "
        "b2='2' b3='3' b4='4' b5='5' b6='6' b7='7' b8='8' b9='9'/>",
        "<r/><!-- x -->",
        "<r/><?pi x?>",
        "<r/>\r\n \t",
    };
    for (const std::string& text : texts) {
        for (const bool preserve : {false, true}) {
            EXPECT_TRUE(ReadsAlike(text, preserve)) << text;
        }
    }
}

TEST(DirectParserTest, LeavesToPugixmlWhatOnlyItReadsOrRefuses)
{
    // Not all of these are malformed: the document type and the UTF-16 text at the end are merely
    // outside the direct form. In the long element a4 comes again as the twentieth attribute,
    // fifteen places after the first. Texts holding a NUL are built with an explicit length, as a
    // plain literal would end at it.
    const std::vector<std::string> texts = {
        "",
        "   ",
        "<!DOCTYPE r [<!ENTITY e \"x\">]><r>&e;</r>",
        "<r><?pi line\r\nend?></r>",
        "<r><?pi?x?></r>",
        "<r><?XmL version=\"1.0\"?></r>",
        "<r a0='0' a1='1' a2='2' a3='3' a4='4' a5='5' a6='6' a7='7' a8='8' a9='9' b0='0' b1='1' "
        "b2='2' b3='3' b4='4' b5='5' b6='6' b7='7' b8='8' a4='9'/>",
        " <?xml version=\"1.0\"?><r/>",
        "<r><?xml version=\"1.0\"?></r>",
        "<r a=\"1\" a=\"2\"/>",
        "<r a=\"1\"b=\"2\"/>",
        "<r a=\"<\"/>",
        "<r a=1/>",
        "<r>&nbsp;</r>",
        "<r>&#0;</r>",
        "<r a=\"&bogus;\"/>",
        "<r></s>",
        "<r><a></r>",
        "<r>",
        "<r/><s/>",
        "text<r/>",
        "<r/>text",
        "<![CDATA[x]]><r/>",
        std::string("<r>a\0b</r>", 10),
        std::string("<r/>\0", 5),
        "<1r/>",
        "<r/ >",
        "< r/>",
        "<r><!- x --></r>",
        "<r><!-- x -></r>",
        "<?xml?><r/>",
        "<?xml version=\"1?0\"?><r/>",
        std::string("\xFF\xFE<\0r\0/\0>\0", 10),
    };
    for (const std::string& text : texts) {
        for (const bool preserve : {false, true}) {
            EXPECT_FALSE(ReadsAlike(text, preserve)) << text;
        }
    }
}

TEST(DirectParserTest, ElementsNestedTooDeepAreLeftToTheErrorOfTheGeneralParse)
{
    std::string text;
    for (int i = 0; i < 5001; ++i) {
        text += "<e>";
    }
    for (int i = 0; i < 5001; ++i) {
        text += "</e>";
    }
    EXPECT_FALSE(ReadsAlike(text, false));
    EXPECT_EQ(Parse(text, false, true).error.errorCode, XmlParseErrorCode::TooDeep);
    // Drops the first start tag (3 bytes) and the last end tag (4 bytes), so 35007 bytes become
    // 35000, or 5000 nested elements. That depth is read directly, one more is not.
    text = text.substr(3, text.size() - 7);
    EXPECT_TRUE(ReadsAlike(text, false));
}

// Small changes at random places of a configuration, of the bytes that matter to XML: whatever
// the direct read takes must come out as through pugixml's tree, and every load the same.
TEST(DirectParserTest, ChangedConfigurationsReadTheSameEitherWay)
{
    const std::vector<std::string> seeds = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- c -->\n<Tools TagName=\"Tools\">\n"
        "  <Field Name=\"a&amp;b\" Alias='Field 1'\tType=\"3\"/>\n  <Help>x &lt; y\r\n</Help>\n"
        "  <Data><![CDATA[raw <data>]]></Data>\n  <?pi some data?>\n</Tools>\n",
        "<r>\n  <a b=\"1\" c=\"2\">t&#x41;xt</a>\n  <!-- n -->\n  <d/>\n</r>",
    };
    static constexpr char kBytes[] = "<>/=\"'&;#x!-?[] \t\r\n\0aA1:._\xC3";
    const std::string alphabet(kBytes, sizeof kBytes - 1); // the NUL among them too
    // The seed is fixed and the numbers are used through plain remainders, so each run tries the
    // same texts and a failure can be repeated.
    std::mt19937 random(27);
    int taken = 0;
    int runs = 0;
    for (const std::string& seed : seeds) {
        for (int i = 0; i < 2500; ++i) {
            std::string text = seed;
            const int changes = 1 + static_cast<int>(random() % 3);
            // An erase takes up to four bytes and may empty the text; the check then stops the
            // loop before a remainder by zero.
            for (int c = 0; c < changes && !text.empty(); ++c) {
                const std::size_t at = random() % text.size();
                const char byte = alphabet[random() % alphabet.size()];
                switch (random() % 3) {
                case 0:
                    text[at] = byte;
                    break;
                case 1:
                    text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), byte);
                    break;
                default:
                    text.erase(at, 1 + random() % 4);
                }
            }
            const bool preserve = (i % 2) == 1;
            taken += ReadsAlike(text, preserve) ? 1 : 0;
            ++runs;
            // Stops at the first text that differs, so the log shows that one alone.
            if (HasFailure()) {
                return;
            }
        }
    }
    // The comparison means something only where the direct read took the text.
    EXPECT_GT(taken, runs / 10);
}

} // namespace
} // namespace platform::xml::detail
