#pragma once

#include <QString>
#include <optional>
#include <utility>

namespace brenvik::util {

// A problem found, or nothing: the message to show when there is one. What checks and the writing of
// files return; a value that may be missing is a std::optional instead.
class [[nodiscard]] Problem {
public:
    Problem() = default;
    Problem(std::nullopt_t) {}
    Problem(QString message)
        : message_(std::move(message)) {}

    explicit operator bool() const { return message_.has_value(); }
    const QString& operator*() const { return *message_; }
    const QString* operator->() const { return &*message_; }

private:
    std::optional<QString> message_;
};

} // namespace brenvik::util
