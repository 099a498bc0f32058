#include "db/DbError.h"

namespace brenvik::db {

DbError::DbError(QString databaseText, QString statement)
    : databaseText_(std::move(databaseText))
    , statement_(std::move(statement)) {
    refresh();
}

DbError& DbError::addContext(const QString& what) {
    context_.append(what);
    refresh();
    return *this;
}

QString DbError::message() const {
    QStringList outermostFirst;
    for (auto it = context_.crbegin(); it != context_.crend(); ++it)
        outermostFirst.append(*it);
    QString text = outermostFirst.join(QStringLiteral(", "));
    if (!text.isEmpty())
        text = QStringLiteral("Failed ") + text + QStringLiteral(":\n");
    return text + databaseText_;
}

void DbError::refresh() {
    what_ = message().toStdString();
}

} // namespace brenvik::db
