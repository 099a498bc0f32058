#include "db/sqlite/OracleDialectConcatenation.h"

#include <algorithm>
#include <array>

namespace brenvik::db::sqlite::dialect {

namespace {

// Words that come before an expression rather than end one: a "(" after them opens a list or a
// subquery, not a function's arguments, and a "-" after them is a sign.
bool isLeadingKeyword(const Token& t) {
    static constexpr std::array<std::string_view, 27> words = {
        "select", "where",    "and", "or",     "not",  "when",   "then",  "else",   "by",
        "on",     "having",   "set", "values", "in",   "is",     "like",  "glob",   "between",
        "return", "distinct", "all", "case",   "from", "escape", "limit", "offset", "as"};
    for (std::string_view word : words)
        if (equalsWord(t, word))
            return true;
    return false;
}

bool isName(const Token& t) {
    return (t.kind == TokenKind::Word && !isLeadingKeyword(t)) || t.kind == TokenKind::QuotedName;
}

bool isSign(const Token& t) {
    return isSymbol(t, "-") || isSymbol(t, "+") || isSymbol(t, "~");
}

// Walks a statement's significant tokens to find the operands of "||".
class Operands {
public:
    explicit Operands(const std::vector<Token>& tokens)
        : tokens_(tokens)
        , none_(tokens.size()) {}

    bool valid(std::size_t i) const { return i < none_; }
    std::size_t next(std::size_t i) const { return nextSignificant(tokens_, i + 1); }
    std::size_t previous(std::size_t i) const { return previousSignificant(tokens_, i); }
    bool isConcatenation(std::size_t i) const { return valid(i) && isSymbol(tokens_[i], "||"); }

    // The last token of the operand that starts at 'i': signs, one primary, a COLLATE suffix.
    std::size_t endOf(std::size_t i) const {
        while (valid(i) && isSign(tokens_[i]))
            i = next(i);
        if (!valid(i))
            return none_;
        std::size_t end = primaryEnd(i);
        if (const std::size_t c = next(end); valid(c) && equalsWord(tokens_[c], "collate") && valid(next(c)))
            end = next(c);
        return end;
    }

    // The first token of the operand that ends at 'i'.
    std::size_t startOf(std::size_t i) const {
        if (!valid(i))
            return none_;
        if (const std::size_t c = previous(i); valid(c) && equalsWord(tokens_[c], "collate"))
            i = previous(c);
        std::size_t start = primaryStart(i);
        for (std::size_t p = previous(start); valid(p) && isSign(tokens_[p]); p = previous(p)) {
            const std::size_t before = previous(p);
            if (valid(before) && endsOperand(tokens_[before]))
                break; // a binary "+" or "-": it binds less tightly than "||"
            start = p;
        }
        return start;
    }

private:
    bool endsOperand(const Token& t) const {
        return isName(t) || t.kind == TokenKind::Text || t.kind == TokenKind::Number || isSymbol(t, ")");
    }

    std::size_t primaryEnd(std::size_t i) const {
        const Token& t = tokens_[i];
        if (isSymbol(t, "("))
            return matching(i, "(", ")", +1);
        if (equalsWord(t, "case"))
            return matching(i, "case", "end", +1);
        if (!isName(t))
            return i;
        std::size_t end = i;
        while (isSymbol(at(next(end)), ".") && valid(next(next(end))))
            end = next(next(end));
        if (isSymbol(at(next(end)), "(")) {
            end = matching(next(end), "(", ")", +1);
            // A window or a filter belongs to the function call before it.
            const std::size_t n = next(end);
            if ((equalsWord(at(n), "over") || equalsWord(at(n), "filter")) && isSymbol(at(next(n)), "("))
                end = matching(next(n), "(", ")", +1);
        }
        return end;
    }

    std::size_t primaryStart(std::size_t i) const {
        const Token& t = tokens_[i];
        if (equalsWord(t, "end"))
            return matching(i, "end", "case", -1);
        std::size_t start = i;
        if (isSymbol(t, ")")) {
            start = matching(i, ")", "(", -1);
            std::size_t p = previous(start);
            if ((equalsWord(at(p), "over") || equalsWord(at(p), "filter")) &&
                isSymbol(at(previous(p)), ")")) {
                start = matching(previous(p), ")", "(", -1);
                p = previous(start);
            }
            if (!isName(at(p)))
                return start;
            start = p; // a function call: its name, with the dotted names before it
        } else if (!isName(t)) {
            return i;
        }
        while (isSymbol(at(previous(start)), ".") && isName(at(previous(previous(start)))))
            start = previous(previous(start));
        return start;
    }

    // The token that closes (step +1) or opens (step -1) the bracket or CASE at i; the last one reached
    // when the statement ends first.
    std::size_t matching(std::size_t i, std::string_view open, std::string_view close, int step) const {
        const auto is = [](const Token& t, std::string_view what) {
            return isSymbol(t, what) || equalsWord(t, what);
        };
        int depth = 0;
        for (std::size_t j = i; valid(j); j = step > 0 ? next(j) : previous(j)) {
            if (is(tokens_[j], open))
                ++depth;
            else if (is(tokens_[j], close) && --depth == 0)
                return j;
            i = j;
        }
        return i;
    }

    const Token& at(std::size_t i) const {
        static const Token nothing{TokenKind::Space, {}};
        return valid(i) ? tokens_[i] : nothing;
    }

    const std::vector<Token>& tokens_;
    std::size_t none_;
};

} // namespace

ConcatenationWrapping concatenationWrapping(const std::vector<Token>& tokens) {
    ConcatenationWrapping wrapping;
    if (std::none_of(tokens.begin(), tokens.end(), [](const Token& t) { return isSymbol(t, "||"); }))
        return wrapping;
    const Operands operands(tokens);
    std::vector<bool> done(tokens.size(), false);
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (done[i] || !operands.isConcatenation(i))
            continue;
        // The chain: the operand before the first "||", then one after each "||" in a row.
        std::vector<std::pair<std::size_t, std::size_t>> chain;
        const std::size_t firstEnd = operands.previous(i);
        chain.emplace_back(operands.startOf(firstEnd), firstEnd);
        for (std::size_t op = i; operands.isConcatenation(op); op = operands.next(chain.back().second)) {
            done[op] = true;
            const std::size_t start = operands.next(op);
            chain.emplace_back(start, operands.endOf(start));
        }
        bool complete = true;
        for (const auto& [start, end] : chain)
            complete = complete && operands.valid(start) && operands.valid(end);
        if (!complete)
            continue; // a "||" without an operand: SQLite reports the statement's syntax error
        if (wrapping.before.empty()) {
            wrapping.before.resize(tokens.size());
            wrapping.after.resize(tokens.size());
        }
        wrapping.before[chain.front().first] += "nullif(";
        for (const auto& [start, end] : chain) {
            wrapping.before[start] += "coalesce(";
            wrapping.after[end] += ",'')";
        }
        wrapping.after[chain.back().second] += ",'')";
    }
    return wrapping;
}

} // namespace brenvik::db::sqlite::dialect
