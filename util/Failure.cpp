/*
 * Composes failure messages and keeps a ready UTF-8 copy, because what() must return a pointer
 * that stays valid without building anything. Each change to the context rebuilds that copy.
 */
#include "util/Failure.h"

#include "util/Printable.h"

namespace brenvik::util {

Failure::Failure(QString text)
    : text_(std::move(text)) {
    // During this constructor details() resolves to the base version, even for a kind that
    // overrides it.
    refresh();
}

Failure& Failure::addContext(const QString& what) {
    context_.append(what);
    refresh();
    return *this;
}

QString Failure::message() const {
    QStringList outermostFirst;
    // Contexts "reading B" then "loading A" give "Failed loading A, reading B:" above the text.
    for (auto it = context_.crbegin(); it != context_.crend(); ++it)
        outermostFirst.append(*it);
    QString text = outermostFirst.join(QStringLiteral(", "));
    if (!text.isEmpty())
        text = QStringLiteral("Failed ") + text + QStringLiteral(":\n");
    return printableMessage(text + text_ + details());
}

void Failure::refresh() {
    what_ = message().toStdString();
}

Refusal::Refusal(QString text)
    : Failure(std::move(text)) {}

std::shared_ptr<const Failure> Refusal::copy() const {
    return std::make_shared<Refusal>(*this);
}

IoError::IoError(QString path, QString text)
    : Failure(std::move(text))
    , path_(std::move(path)) {}

std::shared_ptr<const Failure> IoError::copy() const {
    return std::make_shared<IoError>(*this);
}

bool isRefusal(const Failure& failure) {
    return dynamic_cast<const Refusal*>(&failure) != nullptr;
}

} // namespace brenvik::util
