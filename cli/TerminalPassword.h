#pragma once

#include <QString>
#include <optional>

namespace brenvik::cli {

// The password typed on the controlling terminal after "Password for USER on DATA SOURCE: ", without
// echo. Where there is no terminal to ask on, throws util::Refusal: "no password: set
// BRENVIK_PASSWORD or run on a terminal". A session::PasswordSource.
std::optional<QString> terminalPassword(const QString& userId, const QString& dataSource);

} // namespace brenvik::cli
