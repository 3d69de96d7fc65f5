/*
 * Turns the text of a where clause into a syntax tree and the tree into SQL for one dialect; its
 * second half builds clause text from field names and values. Lex cuts the text into tokens,
 * Parser descends from OR through AND and NOT to single predicates, and Writer walks the resulting
 * nodes, asking the caller's resolver for the SQL and type of columns. Syntax errors are thrown
 * while parsing, but an unknown field, or a text compared with a numeric field, is noticed only in
 * ToSql, because the tree knows nothing of a table. The nodes are immutable and own their text, so
 * a parsed clause can be written several times, for different dialects.
 */
#include "platform/gdb/WhereClause.h"

#include "platform/com/Error.h"
#include "platform/gdb/SqlText.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace platform::gdb
{

namespace
{

constexpr const char* kSource = "platform.gdb.WhereClause";

enum class TokenKind { Name, Number, Text, Operator, Comma, Open, Close, End };

// The default kind is End, which Lex relies on for the closing token it adds.
struct Token {
    TokenKind kind = TokenKind::End;
    std::string text; // names as written, text literals unescaped, operators
    // Offset from 0 of the token's first character in the clause, kept for messages.
    std::size_t position = 0;
    // True for names in "..." or [...]; such a name is never taken for a keyword, so a field may
    // be called "AND".
    bool quotedName = false;
};

std::string Upper(std::string_view text)
{
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // bytes above 127 can be where char is signed.
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Takes an offset from 0 and reports it counted from 1: "POP > " ends at offset 6, so the missing
// value is reported at position 7.
[[noreturn]] void Fail(std::string_view clause, std::size_t position, const std::string& reason)
{
    throw platform::Error(errors::kInvalidArgument, kSource,
                          "The where clause \"" + std::string(clause) + "\" " + reason +
                              " at position " + std::to_string(position + 1) + ".");
}

std::vector<Token> Lex(std::string_view s)
{
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        Token t;
        t.position = i;
        if (c == '\'') {
            t.kind = TokenKind::Text;
            ++i;
            for (;;) {
                if (i >= s.size())
                    Fail(s, t.position, "has a text without its closing apostrophe");
                // A doubled apostrophe stands for one inside the text, so 'O''Brien' becomes
                // O'Brien; a single one ends it. The text is kept unescaped, and Writer quotes it
                // anew through QuoteLiteral.
                if (s[i] == '\'') {
                    if (i + 1 < s.size() && s[i + 1] == '\'') {
                        t.text += '\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                t.text += s[i++];
            }
        } else if (c == '"' || c == '[') {
            // Everything up to the first closing character belongs to the name, spaces included,
            // so [Stream Name] is one token.
            const char close = c == '"' ? '"' : ']';
            t.kind = TokenKind::Name;
            t.quotedName = true;
            const auto end = s.find(close, i + 1);
            if (end == std::string_view::npos)
                Fail(s, i, "has a field name without its closing quote");
            t.text = std::string(s.substr(i + 1, end - i - 1));
            if (t.text.empty())
                Fail(s, i, "has an empty field name");
            i = end + 1;
        } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                   (c == '.' && i + 1 < s.size() &&
                    std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
            t.kind = TokenKind::Number;
            std::size_t j = i;
            while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j])))
                ++j;
            if (j < s.size() && s[j] == '.') {
                ++j;
                while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j])))
                    ++j;
            }
            // An exponent counts only when a digit follows it. "2e-3" is taken whole, while for
            // "2e" j stays on the letter and the check below refuses the number.
            if (j < s.size() && (s[j] == 'e' || s[j] == 'E')) {
                std::size_t k = j + 1;
                if (k < s.size() && (s[k] == '+' || s[k] == '-'))
                    ++k;
                if (k < s.size() && std::isdigit(static_cast<unsigned char>(s[k]))) {
                    while (k < s.size() && std::isdigit(static_cast<unsigned char>(s[k])))
                        ++k;
                    j = k;
                }
            }
            // Without this check "12abc" would fall apart into the number 12 and the name abc, and
            // the message would point at the wrong place.
            if (j < s.size() && (std::isalpha(static_cast<unsigned char>(s[j])) || s[j] == '_'))
                Fail(s, i, "has a malformed number");
            t.text = std::string(s.substr(i, j - i));
            i = j;
        } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            t.kind = TokenKind::Name;
            std::size_t j = i;
            // Dots belong to an unquoted name, so "Streams.DRAINID" arrives as one token; Writer's
            // Resolve deals with the part before the dot.
            while (j < s.size() &&
                   (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '_' || s[j] == '.'))
                ++j;
            t.text = std::string(s.substr(i, j - i));
            i = j;
        } else if (c == '(' || c == ')' || c == ',') {
            t.kind = c == '(' ? TokenKind::Open : c == ')' ? TokenKind::Close : TokenKind::Comma;
            t.text = std::string(1, c);
            ++i;
        } else {
            // The first match wins, so the operators of two characters must stand before "<", ">"
            // and "=". Otherwise "<=" would be cut into "<" and "=".
            static const char* const operators[] = {"<>", "!=", "<=", ">=", "=", "<", ">", "-"};
            bool found = false;
            for (const char* op : operators) {
                const std::string_view o(op);
                if (s.substr(i, o.size()) == o) {
                    t.kind = TokenKind::Operator;
                    // Both spellings of "not equal" leave here as "<>", the one form the later
                    // steps see.
                    t.text = o == "!=" ? "<>" : std::string(o);
                    i += o.size();
                    found = true;
                    break;
                }
            }
            if (!found)
                Fail(s, i, std::string("has the unexpected character '") + c + "'");
        }
        tokens.push_back(std::move(t));
    }
    // The closing End token lets the parser look at the current token without a bounds check, and
    // places errors about a clause that stops too soon just behind its last character.
    Token end;
    end.position = s.size();
    tokens.push_back(end);
    return tokens;
}

} // namespace

// The layout of children depends on the kind: Compare and Like hold the left and right operand, In
// the tested operand followed by the list items, Between the operand, the low and the high bound.
// IsNull and Not have one child, and Column, Number and Text none. Parser and Writer must agree on
// this order.
struct WhereClause::Node {
    enum class Kind { And, Or, Not, Compare, IsNull, In, Like, Between, Column, Number, Text };
    Kind kind;
    std::string text; // operator, column name, number or text value
    // Set for IS NOT NULL, NOT IN, NOT LIKE and NOT BETWEEN; a NOT in front of a condition becomes
    // a node of its own.
    bool negated = false;
    std::vector<std::shared_ptr<const Node>> children;
};

namespace
{

using Node = WhereClause::Node;
using NodePtr = std::shared_ptr<const Node>;

// Recursive descent with one method per level of precedence, the loosest first. The End token is
// never consumed, so m_index stays within m_tokens. The parser keeps a view of the clause for its
// messages, so the caller's text must outlive it.
class Parser
{
  public:
    Parser(std::string_view text) : m_text(text), m_tokens(Lex(text)) {}

    NodePtr ParseAll()
    {
        // An empty or blank clause has no tree; ToSql answers "" for it and FieldNames an empty
        // list.
        if (Peek().kind == TokenKind::End)
            return nullptr;
        NodePtr root = ParseOr();
        // ParseOr stops at the first token it cannot use, so leftovers must be refused here: in "A
        // = 1 B = 2" the message names B.
        if (Peek().kind != TokenKind::End)
            Fail(m_text, Peek().position, "has \"" + Peek().text + "\" where it should end");
        return root;
    }

  private:
    const Token& Peek() const { return m_tokens[m_index]; }
    const Token& Take() { return m_tokens[m_index++]; }
    bool IsKeyword(const Token& t, std::string_view word) const
    {
        // The keyword passed in must be in capitals, because only the token is converted.
        return t.kind == TokenKind::Name && !t.quotedName && Upper(t.text) == word;
    }
    bool TakeKeyword(std::string_view word)
    {
        if (!IsKeyword(Peek(), word))
            return false;
        ++m_index;
        return true;
    }
    void Expect(TokenKind kind, const char* what)
    {
        if (Peek().kind != kind)
            Fail(m_text, Peek().position, std::string("needs ") + what);
        ++m_index;
    }
    static NodePtr Make(Node::Kind kind, std::string text, std::vector<NodePtr> children,
                        bool negated = false)
    {
        return std::make_shared<const Node>(
            Node{kind, std::move(text), negated, std::move(children)});
    }

    NodePtr ParseOr()
    {
        // The loop makes chains lean left: "a OR b OR c" becomes ((a OR b) OR c). As each side is
        // a full ParseAnd, AND binds tighter than OR.
        NodePtr left = ParseAnd();
        while (TakeKeyword("OR"))
            left = Make(Node::Kind::Or, "", {left, ParseAnd()});
        return left;
    }
    NodePtr ParseAnd()
    {
        NodePtr left = ParseNot();
        while (TakeKeyword("AND"))
            left = Make(Node::Kind::And, "", {left, ParseNot()});
        return left;
    }
    NodePtr ParseNot()
    {
        // Calling itself allows repeated NOTs. It takes a single predicate and not an AND chain,
        // so "NOT A = 1 AND B = 2" reads as (NOT A = 1) AND (B = 2).
        if (TakeKeyword("NOT"))
            return Make(Node::Kind::Not, "", {ParseNot()});
        return ParsePredicate();
    }
    NodePtr ParsePredicate()
    {
        if (Peek().kind == TokenKind::Open) {
            // A parenthesised condition; a parenthesised operand is not part of the dialect.
            Take();
            NodePtr inner = ParseOr();
            Expect(TokenKind::Close, "a closing parenthesis");
            return inner;
        }
        NodePtr left = ParseOperand();
        const Token& t = Peek();
        // The lexer delivers the minus sign as an operator too, but it is no comparison: "A - 1"
        // falls through to the error at the end of this method.
        if (t.kind == TokenKind::Operator && t.text != "-") {
            const std::string op = Take().text;
            return Make(Node::Kind::Compare, op, {left, ParseOperand()});
        }
        if (TakeKeyword("IS")) {
            const bool negated = TakeKeyword("NOT");
            if (!TakeKeyword("NULL"))
                Fail(m_text, Peek().position, "needs NULL after IS");
            return Make(Node::Kind::IsNull, "", {left}, negated);
        }
        // This NOT stands behind the operand, as in "A NOT IN (1, 2)". It must be followed by IN,
        // LIKE or BETWEEN; anything else reaches the failure below.
        const bool negated = TakeKeyword("NOT");
        if (TakeKeyword("IN")) {
            Expect(TokenKind::Open, "a parenthesis after IN");
            // The tested operand goes in first, so the list values start at index 1, where
            // Writer's loop begins. "A IN (1, 2)" gives the children A, 1, 2.
            std::vector<NodePtr> items{left};
            do {
                items.push_back(ParseLiteral());
            } while (Peek().kind == TokenKind::Comma && (Take(), true));
            Expect(TokenKind::Close, "a closing parenthesis after the IN list");
            return Make(Node::Kind::In, "", std::move(items), negated);
        }
        if (TakeKeyword("LIKE"))
            return Make(Node::Kind::Like, "", {left, ParseLiteral()}, negated);
        if (TakeKeyword("BETWEEN")) {
            NodePtr low = ParseOperand();
            // The AND between the bounds is consumed here, before ParseAnd can see it. In "A
            // BETWEEN 1 AND 5 AND B = 2" only the second AND joins two conditions.
            if (!TakeKeyword("AND"))
                Fail(m_text, Peek().position, "needs AND in BETWEEN");
            return Make(Node::Kind::Between, "", {left, low, ParseOperand()}, negated);
        }
        Fail(m_text, Peek().position,
             Peek().kind == TokenKind::End ? std::string("ends without a comparison")
                                           : "has \"" + Peek().text + "\" instead of a comparison");
    }
    NodePtr ParseLiteral()
    {
        NodePtr operand = ParseOperand();
        // A column is always a single token, so the one just taken, at m_index - 1, is where the
        // field name stands.
        if (operand->kind == Node::Kind::Column)
            Fail(m_text, m_tokens[m_index - 1].position, "needs a value, not a field name");
        return operand;
    }
    NodePtr ParseOperand()
    {
        const Token& t = Peek();
        if (t.kind == TokenKind::Operator && t.text == "-") {
            Take();
            if (Peek().kind != TokenKind::Number)
                Fail(m_text, Peek().position, "needs a number after the minus sign");
            // The sign becomes part of the number's text, so "- 5" and "-5" both give the number
            // "-5" and no node for negation is needed.
            return Make(Node::Kind::Number, "-" + Take().text, {});
        }
        if (t.kind == TokenKind::Number)
            return Make(Node::Kind::Number, Take().text, {});
        if (t.kind == TokenKind::Text)
            return Make(Node::Kind::Text, Take().text, {});
        if (t.kind == TokenKind::Name) {
            static const char* const reserved[] = {"AND",  "OR", "NOT",  "IS",
                                                   "NULL", "IN", "LIKE", "BETWEEN"};
            // Catches a keyword in the place of an operand, as in "A = NULL" or "AND B = 1", which
            // would otherwise be taken for a field of that name. A quoted name is let through.
            if (!t.quotedName)
                for (const char* word : reserved)
                    if (Upper(t.text) == word)
                        Fail(m_text, t.position, "has " + t.text + " where a value belongs");
            // No valid clause has a parenthesis straight after a field name, so looking one token
            // ahead is enough to tell a function call and name it in the message.
            if (m_index + 1 < m_tokens.size() && m_tokens[m_index + 1].kind == TokenKind::Open)
                Fail(m_text, t.position,
                     "calls the function " + t.text + ", which is not supported");
            return Make(Node::Kind::Column, Take().text, {});
        }
        Fail(m_text, t.position,
             t.kind == TokenKind::End ? std::string("ends where a value belongs")
                                      : "has \"" + t.text + "\" where a value belongs");
    }

    std::string_view m_text;
    std::vector<Token> m_tokens;
    std::size_t m_index = 0;
};

// Decides whether a literal is written bare or in quotes. Types that are not listed, dates among
// them, get quoted literals.
bool IsNumeric(FieldType type)
{
    switch (type) {
    case FieldType::SmallInteger:
    case FieldType::Integer:
    case FieldType::Single:
    case FieldType::Double:
    case FieldType::OID:
        return true;
    default:
        return false;
    }
}

// Whether the whole text, apart from spaces at its ends, is one finite number: " 12 " is, "12 m"
// and "" are not. Operand writes such a text without quotes, so nothing but a number may pass.
bool IsNumberText(std::string_view text)
{
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return false;
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
    double value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops quietly at the first character it cannot use, hence the comparison of the
    // end pointer. It also accepts "inf" and "nan", which isfinite rules out.
    return result.ec == std::errc() && result.ptr == text.data() + text.size() &&
           std::isfinite(value);
}

// Writes a tree as SQL. It holds the resolver by reference and the clause and table name, needed
// for messages, as views, so it must not outlive the call that made it.
class Writer
{
  public:
    Writer(SqlDialect dialect, const ColumnResolver& resolve, std::string_view clause,
           std::string_view table)
        : m_dialect(dialect), m_resolve(resolve), m_clause(clause), m_table(table)
    {
    }

    // Each condition comes out in its own parentheses, so the tree's grouping survives whatever
    // the precedence of the target: "A = 1 AND B = 2" becomes "((A = 1) AND (B = 2))", with the
    // resolver's SQL in place of A and B.
    std::string Write(const Node& n)
    {
        switch (n.kind) {
        case Node::Kind::And:
        case Node::Kind::Or:
            return "(" + Write(*n.children[0]) + (n.kind == Node::Kind::And ? " AND " : " OR ") +
                   Write(*n.children[1]) + ")";
        case Node::Kind::Not:
            return "(NOT " + Write(*n.children[0]) + ")";
        case Node::Kind::Compare: {
            // One type serves both sides, so the field decides how the literal looks: '5' against
            // an integer field is written 5, and 5 against a text field is written '5'.
            const FieldType hint = TypeOf(*n.children[0], *n.children[1]);
            return "(" + Operand(*n.children[0], hint) + " " + n.text + " " +
                   Operand(*n.children[1], hint) + ")";
        }
        case Node::Kind::IsNull:
            return "(" + Operand(*n.children[0], FieldType::String) +
                   (n.negated ? " IS NOT NULL)" : " IS NULL)");
        case Node::Kind::In: {
            // The tested operand is passed twice because it alone sets the type of the whole list.
            const FieldType hint = TypeOf(*n.children[0], *n.children[0]);
            std::string out =
                "(" + Operand(*n.children[0], hint) + (n.negated ? " NOT IN (" : " IN (");
            for (std::size_t i = 1; i < n.children.size(); ++i)
                out += (i > 1 ? ", " : "") + Operand(*n.children[i], hint);
            return out + "))";
        }
        case Node::Kind::Like: {
            // SQLite's LIKE ignores case; PostgreSQL and GDAL's own SQL need ILIKE for that.
            const std::string like = m_dialect == SqlDialect::Sqlite ? " LIKE " : " ILIKE ";
            std::string column = Operand(*n.children[0], FieldType::String);
            // PostgreSQL has no ILIKE for numeric columns, so these are compared as text. The
            // pattern is written with the String type for the same reason: LIKE 12 becomes '12'.
            if (m_dialect == SqlDialect::Postgres && n.children[0]->kind == Node::Kind::Column &&
                IsNumeric(TypeOf(*n.children[0], *n.children[0])))
                column = "CAST(" + column + " AS TEXT)";
            return "(" + column + (n.negated ? " NOT" : "") + like +
                   Operand(*n.children[1], FieldType::String) + ")";
        }
        case Node::Kind::Between: {
            const FieldType hint = TypeOf(*n.children[0], *n.children[1]);
            return "(" + Operand(*n.children[0], hint) +
                   (n.negated ? " NOT BETWEEN " : " BETWEEN ") + Operand(*n.children[1], hint) +
                   " AND " + Operand(*n.children[2], hint) + ")";
        }
        default:
            return Operand(n, FieldType::String);
        }
    }

  private:
    ColumnRef Resolve(const std::string& name)
    {
        // The full name is tried first, so a column whose own name contains a dot is found before
        // the name is cut at its last dot.
        std::optional<ColumnRef> column = m_resolve(name);
        if (!column) {
            // "Table.FIELD" names the field of this table.
            const auto dot = name.rfind('.');
            if (dot != std::string::npos)
                column = m_resolve(name.substr(dot + 1));
        }
        if (!column)
            throw platform::Error(errors::kNotFound, kSource,
                                  "The field \"" + name + "\" of the where clause \"" +
                                      std::string(m_clause) + "\" is not a field of \"" +
                                      std::string(m_table) + "\".");
        return *column;
    }

    // The type a literal is written as: that of the field it is compared with.
    FieldType TypeOf(const Node& a, const Node& b)
    {
        // A column on the left wins over one on the right, and "5 < POP" takes its type from POP.
        // With two literals the left one decides: a number gives Double, a text String.
        if (a.kind == Node::Kind::Column)
            return Resolve(a.text).type;
        if (b.kind == Node::Kind::Column)
            return Resolve(b.text).type;
        return a.kind == Node::Kind::Number ? FieldType::Double : FieldType::String;
    }

    std::string Operand(const Node& n, FieldType hint)
    {
        switch (n.kind) {
        case Node::Kind::Column:
            return Resolve(n.text).sql;
        case Node::Kind::Number:
            if (IsNumeric(hint))
                return n.text;
            return QuoteLiteral(n.text);
        case Node::Kind::Text:
            if (IsNumeric(hint)) {
                if (!IsNumberText(n.text))
                    throw platform::Error(
                        errors::kInvalidArgument, kSource,
                        "The where clause \"" + std::string(m_clause) + "\" compares the text '" +
                            n.text + "' with a numeric field of \"" + std::string(m_table) + "\".");
                // IsNumberText has already refused blank text, so both searches find a character.
                // The digits are passed on as written, without a detour through double that could
                // round them.
                const auto first = n.text.find_first_not_of(' ');
                return n.text.substr(first, n.text.find_last_not_of(' ') - first + 1);
            }
            return QuoteLiteral(n.text);
        default:
            return "(" + Write(n) + ")";
        }
    }

    SqlDialect m_dialect;
    const ColumnResolver& m_resolve;
    std::string_view m_clause;
    std::string_view m_table;
};

// Collects depth first, which is the order of the clause. Names are kept as written and repeated
// as often as they occur: "A = 1 OR A = 2" gives A twice.
void CollectFields(const Node& n, std::vector<std::string>& out)
{
    if (n.kind == Node::Kind::Column)
        out.push_back(n.text);
    for (const auto& child : n.children)
        CollectFields(*child, out);
}

} // namespace

WhereClause WhereClause::Parse(std::string_view text)
{
    WhereClause clause;
    // The clause keeps its own copy of the text because ToSql quotes it in error messages long
    // after the caller's view may have ended.
    clause.m_text = std::string(text);
    clause.m_root = Parser(text).ParseAll();
    return clause;
}

std::string WhereClause::ToSql(SqlDialect dialect, const ColumnResolver& resolve,
                               std::string_view tableName) const
{
    if (!m_root)
        return {};
    return Writer(dialect, resolve, m_text, tableName).Write(*m_root);
}

std::vector<std::string> WhereClause::FieldNames() const
{
    std::vector<std::string> names;
    if (m_root)
        CollectFields(*m_root, names);
    return names;
}

// Gives a field name in the form a clause needs: bare when it is a plain identifier, else quoted,
// so that Lex reads it back as one name.
std::string Where::Name(std::string_view field)
{
    if (field.empty())
        throw platform::Error(errors::kInvalidArgument, kSource,
                              "A where clause needs a field name; the name is empty.");
    if (IsPlainIdentifier(field))
        return std::string(field);
    return QuoteIdentifier(field);
}

// Writes a value as it stands in a clause. Booleans become -1 and 0, dates are quoted like text,
// and a type without a written form throws.
std::string Where::Literal(const platform::com::Variant& value)
{
    using platform::com::VariantType;
    switch (value.Type()) {
    case VariantType::Empty:
    case VariantType::Null:
        return "NULL";
    case VariantType::Boolean:
        return value.ToBoolean() ? "-1" : "0";
    case VariantType::Integer:
    case VariantType::Long:
        return std::to_string(value.ToLong());
    case VariantType::Single:
    case VariantType::Double: {
        const double number = value.ToDouble();
        if (!std::isfinite(number))
            throw platform::Error(errors::kInvalidArgument, kSource,
                                  "A where clause cannot hold the number " + value.ToString() +
                                      ".");
        char buffer[32];
        // 17 significant digits are enough to read back the same double, so 0.1 becomes
        // 0.10000000000000001. The longest result has 24 characters and fits the buffer.
        std::snprintf(buffer, sizeof buffer, "%.17g", number);
        return buffer;
    }
    case VariantType::String:
    case VariantType::Date:
        return QuoteLiteral(value.ToString());
    default:
        throw platform::Error(errors::kInvalidArgument, kSource,
                              "A where clause cannot hold a value of type " + value.TypeName() +
                                  ".");
    }
}

std::string Where::Equals(std::string_view field, const platform::com::Variant& value)
{
    // In SQL a comparison with NULL is never true, and ParseOperand refuses NULL as a value, so a
    // missing value has to become IS NULL.
    if (value.IsNull() || value.IsEmpty())
        return IsNull(field);
    return Compare(field, "=", value);
}

std::string Where::Compare(std::string_view field, std::string_view op,
                           const platform::com::Variant& value)
{
    // The operator is copied into the clause as given, so only these exact spellings pass; "!=",
    // which Lex does accept, is refused here.
    static const std::string_view allowed[] = {"=", "<>", "<", "<=", ">", ">="};
    bool known = false;
    for (std::string_view a : allowed)
        known = known || a == op;
    if (!known)
        throw platform::Error(errors::kInvalidArgument, kSource,
                              "\"" + std::string(op) + "\" is not a comparison operator.");
    return Name(field) + " " + std::string(op) + " " + Literal(value);
}

std::string Where::IsNull(std::string_view field) { return Name(field) + " IS NULL"; }

std::string Where::In(std::string_view field, const std::vector<platform::com::Variant>& values)
{
    // An empty list would give "IN ()", which the parser refuses. "1 = 0" is a valid clause that
    // selects no row, as membership of an empty list should.
    if (values.empty())
        return "1 = 0";
    std::string out = Name(field) + " IN (";
    for (std::size_t i = 0; i < values.size(); ++i)
        out += (i ? ", " : "") + Literal(values[i]);
    return out + ")";
}

// Turns text such as "3, 5" into "FIELD IN (3, 5)". Each item is parsed as an integer and written
// anew, so none of the caller's text enters the clause unchecked, and a number too large for the
// type is refused.
std::string Where::InIntegerList(std::string_view field, std::string_view list)
{
    std::vector<platform::com::Variant> values;
    std::size_t start = 0;
    // The "<=" gives a trailing comma one more round: for "3," start becomes 2, the list's length,
    // and the empty item throws. An empty list throws in the same way and never reaches In's "1 =
    // 0".
    while (start <= list.size()) {
        const auto comma = list.find(',', start);
        std::string_view item = list.substr(
            start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        const auto first = item.find_first_not_of(" \t");
        item = first == std::string_view::npos
                   ? std::string_view{}
                   : item.substr(first, item.find_last_not_of(" \t") - first + 1);
        long long number = 0;
        const auto result = std::from_chars(item.data(), item.data() + item.size(), number);
        if (item.empty() || result.ec != std::errc() || result.ptr != item.data() + item.size())
            throw platform::Error(errors::kInvalidArgument, kSource,
                                  "The list \"" + std::string(list) + "\" holds \"" +
                                      std::string(item) + "\", which is not an integer.");
        values.emplace_back(static_cast<std::int64_t>(number));
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    return In(field, values);
}

// Only the quoting is added; % and _ in the pattern keep their meaning as wildcards.
std::string Where::Like(std::string_view field, std::string_view pattern)
{
    return Name(field) + " LIKE " + QuoteLiteral(pattern);
}

// An empty side is left out, so conditions can be gathered one by one starting from "". The
// parentheses keep each side whole: "A = 1 OR B = 2" joined with "C = 3" gives "(A = 1 OR B = 2)
// AND (C = 3)", where without them AND would bind B to C.
std::string Where::And(std::string_view left, std::string_view right)
{
    if (left.empty() || right.empty())
        return std::string(left.empty() ? right : left);
    return "(" + std::string(left) + ") AND (" + std::string(right) + ")";
}

std::string Where::Or(std::string_view left, std::string_view right)
{
    // An empty side is dropped here too and does not count as a condition that every row meets;
    // two empty sides give "".
    if (left.empty() || right.empty())
        return std::string(left.empty() ? right : left);
    return "(" + std::string(left) + ") OR (" + std::string(right) + ")";
}

} // namespace platform::gdb
