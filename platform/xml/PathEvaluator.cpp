/*
 * Turns a path in a subset of XPath into the nodes it selects from one context node, or into their
 * number. Parser checks the whole text first and throws on an error, so a bad path fails before
 * the tree is walked. ApplyStep then runs once per parsed step, each time turning the nodes found
 * so far into the next set: Candidates or a walk below gathers, Filter applies the brackets, and
 * Unique and SortInDocumentOrder repair the order where it can break. The walk shares one lazily
 * taken store lock, needed when a selected attribute must become a node.
 */
#include "platform/xml/PathEvaluator.h"

#include "platform/com/Error.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace platform::xml::detail
{
namespace
{

enum class TestKind { Self, Parent, Element, Attribute, Text, Comment, AnyNode, Instruction };

// One term of a test in brackets; terms joined by "and" must all hold.
struct Term {
    // Position is alone in its Predicate, a rule ParsePredicate enforces and HasPosition relies on
    // when it looks at the first term only.
    enum class Kind { AttributeEquals, AttributeExists, ChildEquals, ChildExists, Position };
    Kind kind;
    std::string name;
    std::string literal;
    // Counts from 1; the initial 0 stays in terms of the other kinds.
    std::size_t position = 0;
};

using Predicate = std::vector<Term>;

struct Step {
    bool descendant = false; // written after "//"
    TestKind test = TestKind::Element;
    // Stays empty for tests other than Element and Attribute. The "*" cannot clash with a real
    // name, because ParseName does not accept that character.
    std::string name; // "*" for any
    std::vector<Predicate> predicates;
};

// With absolute set and no steps, the path is "/" and selects the top of the tree.
struct ParsedPath {
    bool absolute = false;
    bool everyElement = false; // the bare "//"
    std::vector<Step> steps;
};

// A recursive descent parser with one cursor, m_at, that moves forward through a view of the
// caller's text. The text must outlive the parser, and one parser serves one Parse call.
class Parser
{
  public:
    explicit Parser(std::string_view path) : m_path(path) {}

    ParsedPath Parse()
    {
        ParsedPath parsed;
        SkipBlanks();
        if (AtEnd()) {
            Fail("it is empty");
        }
        bool descendant = false;
        // The longer token has to be tried first: Take compares prefixes, so "/" would also match
        // the start of "//" and leave a stray slash for ParseStep.
        if (Take("//")) {
            parsed.absolute = true;
            descendant = true;
            SkipBlanks();
            if (AtEnd()) {
                parsed.everyElement = true;
                return parsed;
            }
        } else if (Take("/")) {
            parsed.absolute = true;
            SkipBlanks();
            if (AtEnd()) {
                return parsed; // the document itself
            }
        }
        for (;;) {
            Step step = ParseStep();
            // A step carries the separator written before it. In "a//b", a gets false and b gets
            // true; a relative path starts with false.
            step.descendant = descendant;
            parsed.steps.push_back(std::move(step));
            SkipBlanks();
            if (AtEnd()) {
                return parsed;
            }
            if (Take("//")) {
                descendant = true;
            } else if (Take("/")) {
                descendant = false;
            } else {
                Fail("unexpected '" + std::string(1, m_path[m_at]) + "'");
            }
            SkipBlanks();
            // A separator between steps promises another step, so "a/" fails here, while a lone
            // "/" or "//" has already returned above.
            if (AtEnd()) {
                Fail("it ends with '/'");
            }
        }
    }

  private:
    Step ParseStep()
    {
        Step step;
        // ".." goes before "." for the same prefix reason; otherwise the second dot would be left
        // over and reported as unexpected.
        if (Take("..")) {
            step.test = TestKind::Parent;
        } else if (Take(".")) {
            step.test = TestKind::Self;
        } else if (Take("@")) {
            step.test = TestKind::Attribute;
            step.name = Take("*") ? "*" : ParseName("an attribute name");
        } else if (Take("*")) {
            step.test = TestKind::Element;
            step.name = "*";
        } else {
            std::string name = ParseName("a name");
            SkipBlanks();
            // Only the parenthesis makes a name a function: "text" selects elements called text,
            // "text()" selects text nodes. Blanks are allowed before and inside the parentheses.
            if (Take("(")) {
                if (name != "text" && name != "comment" && name != "node" &&
                    name != "processing-instruction") {
                    Fail("the function '" + name + "()' is not supported");
                }
                SkipBlanks();
                Expect(")");
                if (name == "text") {
                    step.test = TestKind::Text;
                } else if (name == "comment") {
                    step.test = TestKind::Comment;
                } else if (name == "node") {
                    step.test = TestKind::AnyNode;
                } else if (name == "processing-instruction") {
                    step.test = TestKind::Instruction;
                } else {
                    Fail("the function '" + name + "()' is not supported");
                }
            } else if (Peek("::")) {
                Fail("axes ('" + name + "::') are not supported");
            } else {
                step.test = TestKind::Element;
                step.name = std::move(name);
            }
        }
        SkipBlanks();
        while (Take("[")) {
            step.predicates.push_back(ParsePredicate());
            SkipBlanks();
        }
        return step;
    }

    Predicate ParsePredicate()
    {
        Predicate predicate;
        for (;;) {
            SkipBlanks();
            Term term;
            // A name cannot start with a digit, so the first character is enough to tell a
            // position from a name.
            if (!AtEnd() && m_path[m_at] >= '0' && m_path[m_at] <= '9') {
                term.kind = Term::Kind::Position;
                while (!AtEnd() && m_path[m_at] >= '0' && m_path[m_at] <= '9') {
                    term.position =
                        term.position * 10 + static_cast<std::size_t>(m_path[m_at] - '0');
                    // Checked after each digit, so a long run of digits is refused long before a
                    // 64-bit value could wrap.
                    if (term.position > 1'000'000'000) {
                        Fail("the position is too large");
                    }
                    ++m_at;
                }
                // Refuses [0] and a position after another term, as in [@a and 2]. The opposite
                // order, [2 and @a], is refused at the end of the loop.
                if (term.position == 0 || !predicate.empty()) {
                    Fail("a position must be a whole number from 1, alone in its brackets");
                }
            } else {
                const bool attribute = Take("@");
                term.name = ParseName(attribute ? "an attribute name" : "a name");
                SkipBlanks();
                if (Take("=")) {
                    SkipBlanks();
                    term.literal = ParseLiteral();
                    term.kind = attribute ? Term::Kind::AttributeEquals : Term::Kind::ChildEquals;
                } else {
                    term.kind = attribute ? Term::Kind::AttributeExists : Term::Kind::ChildExists;
                }
            }
            predicate.push_back(std::move(term));
            SkipBlanks();
            if (Take("]")) {
                return predicate;
            }
            if (!Take("and") || predicate.front().kind == Term::Kind::Position) {
                Fail("expected ']'");
            }
        }
    }

    // A literal in single or double quotes; the quote written twice stands for itself, so that
    // every value can be written.
    std::string ParseLiteral()
    {
        if (AtEnd() || (m_path[m_at] != '\'' && m_path[m_at] != '"')) {
            Fail("expected a quoted value");
        }
        // The opening quote decides which character closes the value; the other kind is ordinary
        // text inside it. 'it''s' yields it's, and so does "it's".
        const char quote = m_path[m_at++];
        std::string literal;
        for (;;) {
            if (AtEnd()) {
                Fail("a quoted value is not closed");
            }
            const char c = m_path[m_at++];
            if (c == quote) {
                if (!AtEnd() && m_path[m_at] == quote) {
                    literal += quote;
                    ++m_at;
                    continue;
                }
                return literal;
            }
            literal += c;
        }
    }

    std::string ParseName(std::string_view what)
    {
        const std::size_t start = m_at;
        // Bytes from 0x80 up are accepted so that the multibyte UTF-8 characters of a name are
        // taken whole. This scan only finds where the name ends; IsXmlName decides whether it is
        // valid.
        auto isNameChar = [](unsigned char c) {
            return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                   c == '_' || c == ':' || c == '-' || c == '.' || c >= 0x80;
        };
        while (!AtEnd() && isNameChar(static_cast<unsigned char>(m_path[m_at]))) {
            // "::" introduces an axis; a lone ':' belongs to a prefixed name.
            if (m_path[m_at] == ':' && m_at + 1 < m_path.size() && m_path[m_at + 1] == ':') {
                break;
            }
            ++m_at;
        }
        std::string name(m_path.substr(start, m_at - start));
        if (!IsXmlName(name)) {
            // Moves back so that the position in the message is where the name should have begun,
            // not where the scan stopped.
            m_at = start;
            Fail("expected " + std::string(what));
        }
        return name;
    }

    bool AtEnd() const { return m_at >= m_path.size(); }
    // The cursor never passes the end of the text, which substr requires; at the end the rest is
    // empty and no token matches.
    bool Peek(std::string_view token) const { return m_path.substr(m_at).starts_with(token); }
    bool Take(std::string_view token)
    {
        if (!Peek(token)) {
            return false;
        }
        m_at += token.size();
        return true;
    }
    void Expect(std::string_view token)
    {
        if (!Take(token)) {
            Fail("expected '" + std::string(token) + "'");
        }
    }
    void SkipBlanks()
    {
        while (!AtEnd() && (m_path[m_at] == ' ' || m_path[m_at] == '\t')) {
            ++m_at;
        }
    }

    [[noreturn]] void Fail(const std::string& reason) const
    {
        // The reported position counts bytes from 1, so it can exceed the number of visible
        // characters when the path holds UTF-8 text.
        throw platform::Error(platform::errors::kInvalidArgument, "platform::xml",
                              "The path '" + std::string(m_path) + "' is not valid: " + reason +
                                  " (at position " + std::to_string(m_at + 1) + ").");
    }

    std::string_view m_path;
    std::size_t m_at = 0;
};

// Tells ApplyStep whether candidates must be counted per parent. Looking at front() is valid
// because the parser never stores an empty predicate.
bool HasPosition(const Step& step)
{
    for (const Predicate& predicate : step.predicates) {
        if (predicate.front().kind == Term::Kind::Position) {
            return true;
        }
    }
    return false;
}

bool Holds(const Term& term, const NodeData& node)
{
    switch (term.kind) {
    case Term::Kind::AttributeEquals:
    case Term::Kind::AttributeExists:
        if (const AttributeSlot* attribute = FindAttribute(node, term.name)) {
            return term.kind == Term::Kind::AttributeExists || attribute->Value() == term.literal;
        }
        return false;
    case Term::Kind::ChildEquals:
    case Term::Kind::ChildExists:
        for (const TreeNode* child = FirstChildOf(node); child; child = child->next) {
            // One matching child is enough. The comparison takes all the text below the child, so
            // b='xy' holds for <b>x<i>y</i></b>; that text is gathered only when the name already
            // matches.
            if (child->Type() == XmlNodeType::Element && child->Name() == term.name &&
                (term.kind == Term::Kind::ChildExists || DescendantText(*child) == term.literal)) {
                return true;
            }
        }
        return false;
    // A position depends on the place in the candidate list, which a single node does not show;
    // Filter compares it itself and does not call Holds for it.
    case Term::Kind::Position:
        break;
    }
    return false;
}

bool Matches(const Step& step, const NodeData& node)
{
    switch (step.test) {
    case TestKind::Self:
    case TestKind::Parent:
    case TestKind::AnyNode:
        return node.Type() != XmlNodeType::Attribute;
    case TestKind::Element:
        return node.Type() == XmlNodeType::Element &&
               (step.name == "*" || node.Name() == step.name);
    case TestKind::Attribute:
        return node.Type() == XmlNodeType::Attribute &&
               (step.name == "*" || node.Name() == step.name);
    case TestKind::Text:
        return node.Type() == XmlNodeType::Text || node.Type() == XmlNodeType::CDataSection;
    case TestKind::Comment:
        return node.Type() == XmlNodeType::Comment;
    case TestKind::Instruction:
        return node.Type() == XmlNodeType::ProcessingInstruction;
    }
    return false;
}

// Applies the tests in brackets to the candidates of one context node, in order; a position
// counts among the candidates that passed the tests before it.
std::vector<NodeData*> Filter(const Step& step, std::vector<NodeData*> candidates)
{
    // Each pass renumbers the survivors, so the order of brackets matters. For candidates a1
    // without x, then a2 and a3 with x, [@x][2] keeps a3, while [2][@x] keeps a2.
    for (const Predicate& predicate : step.predicates) {
        std::vector<NodeData*> kept;
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            bool holds = true;
            for (const Term& term : predicate) {
                holds = holds && (term.kind == Term::Kind::Position ? term.position == i + 1
                                                                    : Holds(term, *candidates[i]));
            }
            if (holds) {
                kept.push_back(candidates[i]);
            }
        }
        candidates = std::move(kept);
    }
    return candidates;
}

// What a walk needs beyond the tree: the store, to make the nodes of attributes it selects.
struct Walk {
    NodeStore& store;
    // Empty until the first attribute is selected, then held until the walk ends. The mutex is not
    // recursive, so code running during the walk must not take another Lock on the same store.
    std::optional<NodeStore::Lock> lock;

    NodeData& AttributeNodeOf(ContainerNode& element, AttributeSlot& slot)
    {
        if (!lock) {
            lock.emplace(store);
        }
        return AttributeNode(*lock, element, slot);
    }
};

// The candidates a step finds from one context node before its tests in brackets.
void Candidates(Walk& walk, const Step& step, NodeData& context, std::vector<NodeData*>& out)
{
    switch (step.test) {
    case TestKind::Self:
        out.push_back(&context);
        return;
    case TestKind::Parent:
        // For an attribute this is its element. The top of a tree has no parent and yields
        // nothing.
        if (context.parent != nullptr) {
            out.push_back(context.parent);
        }
        return;
    case TestKind::Attribute: {
        ContainerNode* element = AsContainer(&context);
        for (std::uint32_t i = 0; element != nullptr && i < element->attributeCount; ++i) {
            AttributeSlot& slot = element->attributes[i];
            // The name is compared on the slot, so attributes that do not match are not turned
            // into nodes.
            if (step.name == "*" || slot.Name() == step.name) {
                out.push_back(&walk.AttributeNodeOf(*element, slot));
            }
        }
        return;
    }
    default:
        for (TreeNode* child = FirstChildOf(context); child; child = child->next) {
            if (Matches(step, *child)) {
                out.push_back(child);
            }
        }
        return;
    }
}

// Every node from node down, in document order (attributes not included).
void DescendantsOrSelf(NodeData& node, std::vector<NodeData*>& out)
{
    out.push_back(&node);
    // An attribute has nothing below it and gives just itself.
    TreeNode* tree = AsTree(&node);
    if (tree == nullptr) {
        return;
    }
    for (const TreeNode* current = NextBelow(tree, node); current != nullptr;
         current = NextBelow(current, node)) {
        out.push_back(const_cast<TreeNode*>(current));
    }
}

// The top need not be a document: in a detached tree, an absolute path starts at whichever node
// has no parent.
NodeData& TreeRoot(NodeData& node)
{
    NodeData* current = &node;
    while (current->parent != nullptr) {
        current = current->parent;
    }
    return *current;
}

// One walk of the tree in document order, taking the nodes wanted as it meets them (an element,
// then its attributes, then its children).
void SortInDocumentOrder(std::vector<NodeData*>& nodes)
{
    if (nodes.size() < 2) {
        return;
    }
    // Nodes leave this set as they are met, which puts each into the result once and lets the walk
    // stop as soon as the set is empty.
    std::unordered_set<const NodeData*> wanted(nodes.begin(), nodes.end());
    std::vector<NodeData*> sorted;
    sorted.reserve(nodes.size());
    NodeData& root = TreeRoot(*nodes.front());
    auto take = [&](NodeData* node) {
        if (wanted.erase(node) > 0) {
            sorted.push_back(node);
        }
        const AttributeSlot* attributes = AttributesOf(*node);
        for (std::uint32_t i = 0; i < AttributeCountOf(*node) && !wanted.empty(); ++i) {
            // made must be tested first, since an unmade slot holds a name pointer in the same
            // union. No wanted attribute is missed, because one that is already a NodeData has a
            // made slot.
            if (attributes[i].made != 0 && wanted.erase(attributes[i].node) > 0) {
                sorted.push_back(attributes[i].node);
            }
        }
    };
    take(&root);
    if (TreeNode* tree = AsTree(&root)) {
        for (const TreeNode* current = NextBelow(tree, root); current != nullptr && !wanted.empty();
             current = NextBelow(current, root)) {
            take(const_cast<TreeNode*>(current));
        }
    }
    // Nodes of another tree (none in a selection from one context) keep their order, after.
    for (NodeData* node : nodes) {
        if (wanted.erase(node) > 0) {
            sorted.push_back(node);
        }
    }
    nodes = std::move(sorted);
}

// Keeps the first occurrence of each node. Comparing pointers suffices, as an attribute also has a
// single node once made.
std::vector<NodeData*> Unique(std::vector<NodeData*> nodes)
{
    std::unordered_set<const NodeData*> seen;
    std::vector<NodeData*> unique;
    unique.reserve(nodes.size());
    for (NodeData* node : nodes) {
        if (seen.insert(node).second) {
            unique.push_back(node);
        }
    }
    return unique;
}

std::vector<NodeData*> ApplyStep(Walk& walk, const Step& step,
                                 const std::vector<NodeData*>& contexts)
{
    std::vector<NodeData*> result;
    // Results from several contexts can interleave. If a1 holds a2 and then b2, and a2 holds b1,
    // the step b from a1 and a2 gives b2, b1, although b1 comes first in the document.
    bool ordered = contexts.size() <= 1;
    // A position must count among the children of one parent. With b1 and b2 in one element and b3
    // in another, "//b[1]" selects b1 and b3; counting over a single walk would give only b1.
    // Attributes take the other branch because the walk does not visit them.
    if (step.descendant && step.test != TestKind::Self && step.test != TestKind::Parent &&
        step.test != TestKind::Attribute && !HasPosition(step)) {
        // The common search "//name": one walk below each context node keeps document order.
        for (NodeData* context : contexts) {
            std::vector<NodeData*> below;
            DescendantsOrSelf(*context, below);
            std::vector<NodeData*> candidates;
            for (NodeData* node : below) {
                // The context is left out because "//" looks for children of the context and of
                // its descendants, and the context is none of these.
                if (node != context && Matches(step, *node)) {
                    candidates.push_back(node);
                }
            }
            for (NodeData* node : Filter(step, std::move(candidates))) {
                result.push_back(node);
            }
        }
    } else {
        std::vector<NodeData*> expanded;
        if (step.descendant) {
            for (NodeData* context : contexts) {
                DescendantsOrSelf(*context, expanded);
            }
            // Nested contexts reach the same descendants, so duplicates are removed before each
            // node is expanded.
            expanded = Unique(std::move(expanded));
            // Even a single context loses the order here: its own children are all listed before
            // its grandchildren.
            ordered = false;
        }
        const std::vector<NodeData*>& from = step.descendant ? expanded : contexts;
        for (NodeData* context : from) {
            std::vector<NodeData*> candidates;
            Candidates(walk, step, *context, candidates);
            for (NodeData* node : Filter(step, std::move(candidates))) {
                result.push_back(node);
            }
        }
        if (step.test == TestKind::Parent) {
            ordered = false;
        }
    }
    if (!ordered) {
        result = Unique(std::move(result));
        SortInDocumentOrder(result);
    }
    return result;
}

} // namespace

// Returns plain pointers without raising any handle count here, so they are usable only while
// their nodes stay in a tree or are held. The result is empty when nothing matches.
std::vector<NodeData*> EvaluatePath(NodeStore& store, NodeData& context, std::string_view path)
{
    Walk walk{store, std::nullopt};
    const ParsedPath parsed = Parser(path).Parse();
    NodeData& root = parsed.absolute ? TreeRoot(context) : context;
    if (parsed.everyElement) {
        std::vector<NodeData*> all;
        DescendantsOrSelf(root, all);
        std::erase_if(all,
                      [](const NodeData* node) { return node->Type() != XmlNodeType::Element; });
        return all;
    }
    // The first step looks below the root, not at it: in a detached tree whose top is element a,
    // "/a" seeks a child a of that top. Without steps the root itself is the result.
    std::vector<NodeData*> current{&root};
    for (const Step& step : parsed.steps) {
        current = ApplyStep(walk, step, current);
        if (current.empty()) {
            break;
        }
    }
    return current;
}

// Counts "//" directly from the tree, with no vector of all elements. Other paths go through
// EvaluatePath, which parses them again and can make attribute nodes even though only the number
// is wanted.
std::size_t CountPath(NodeStore& store, NodeData& context, std::string_view path)
{
    const ParsedPath parsed = Parser(path).Parse();
    if (!parsed.everyElement) {
        return EvaluatePath(store, context, path).size();
    }
    NodeData& root = parsed.absolute ? TreeRoot(context) : context;
    // NextBelow does not return the top itself, so the root is counted separately; it is an
    // element only in a tree without a document node.
    std::size_t count = root.Type() == XmlNodeType::Element ? 1 : 0;
    const TreeNode* tree = AsTree(&root);
    for (const TreeNode* current = tree != nullptr ? NextBelow(tree, root) : nullptr;
         current != nullptr; current = NextBelow(current, root)) {
        count += current->Type() == XmlNodeType::Element ? 1 : 0;
    }
    return count;
}

} // namespace platform::xml::detail
