#include "db/AsideRead.h"

namespace brenvik::db {

void AsideRead::wait() const {
    if (running_.valid())
        running_.get();
}

} // namespace brenvik::db
