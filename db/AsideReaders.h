#pragma once

#include "db/Backend.h"

#include <memory>
#include <mutex>
#include <set>

namespace brenvik::db {

// The readers of a connection's reads aside, open in their workers: a stop asked of the connection is
// asked of each of them too, and of those opened after it, until it is cleared.
class AsideReaders : public std::enable_shared_from_this<AsideReaders> {
public:
    // The reader as one of these until it closes (the backend returned stands for it).
    std::unique_ptr<Backend> enrol(std::unique_ptr<Backend> reader);

    void interrupt();
    void clearInterrupt();

private:
    class Enrolled;
    std::mutex mutex_;
    std::set<Backend*> open_;
    bool interrupted_ = false;
};

} // namespace brenvik::db
