#pragma once

#include "db/DbError.h"

#include <QString>
#include <utility>

namespace brenvik::db {

// Runs 'work' and returns what it returns; a failure on its way out (a DbError, a Refusal, an IoError)
// gets 'what' added ("flagging client X, scrip Y"), so each layer names what it was doing in one line
// instead of a try block of its own.
template <typename Work> decltype(auto) withContext(const QString& what, Work&& work) {
    try {
        return std::forward<Work>(work)();
    } catch (util::Failure& error) {
        error.addContext(what);
        throw;
    }
}

} // namespace brenvik::db
