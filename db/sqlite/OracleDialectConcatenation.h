#pragma once

#include "db/sqlite/OracleDialectTokens.h"

#include <string>
#include <vector>

namespace brenvik::db::sqlite::dialect {

// Oracle's "||" treats a NULL operand as the empty text, and since Oracle's empty text is NULL, a
// concatenation of nothing but NULLs (or empty texts) is NULL again. SQLite's "||" gives NULL as soon as
// one operand is NULL. So every chain a || b || c is written as
//     nullif(coalesce(a,'')||coalesce(b,'')||coalesce(c,''),'')
// The chain keeps its place: "||" binds tighter than any other binary operator in SQLite, and the
// wrapped chain is one function call, which binds tighter still.
//
// The texts to write before and after token i are before[i] and after[i]; both are empty when the
// statement has no "||".
struct ConcatenationWrapping {
    std::vector<std::string> before;
    std::vector<std::string> after;
};
ConcatenationWrapping concatenationWrapping(const std::vector<Token>& tokens);

} // namespace brenvik::db::sqlite::dialect
