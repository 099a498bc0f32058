#pragma once

#include "db/Connection.h"

#include <QString>

namespace brenvik::db {

// Makes a group of statements take effect together or not at all. Outside a transaction it opens its own
// and commits it; inside the caller's transaction it is a savepoint, so the caller decides when to commit.
// Destroyed without commit(), it undoes everything since it was opened.
class AtomicGroup {
public:
    explicit AtomicGroup(Connection& connection);
    ~AtomicGroup();
    AtomicGroup(const AtomicGroup&) = delete;
    AtomicGroup& operator=(const AtomicGroup&) = delete;

    void commit();

private:
    Connection& connection_;
    bool ownsTransaction_;
    bool done_ = false;
    QString savepointName_;
};

} // namespace brenvik::db
