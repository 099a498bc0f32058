// The connection string built at Connect and read back when the connection opens: whatever the user ID,
// password and data source hold, reading gives back what went in, and nothing can add or change a key.
#include "FuzzInput.h"
#include "db/ConnectionString.h"
#include "db/DbError.h"

using namespace brenvik;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Any text at all reaches the reader when a connection string is given whole.
    db::parseConnectionString(fuzz::text(data, size));

    const QStringList inputs = fuzz::texts(data, size, 3);
    const QString& userId = inputs[0];
    const QString& password = inputs[1];
    const QString& dataSource = inputs[2];
    QString built;
    try {
        built = db::buildConnectionString(userId, password, dataSource);
    } catch (const util::Refusal& error) {
        fuzz::require(dataSource.contains(QLatin1Char(';')), "only a data source holding ';' is refused",
                      inputs);
        QString otherMessage;
        try {
            db::buildConnectionString(userId, password + QLatin1String("-other"), dataSource);
        } catch (const util::Refusal& other) {
            otherMessage = other.message();
        }
        fuzz::require(error.message() == otherMessage, "the refusal says nothing of the password", inputs);
        return 0;
    } catch (...) {
        fuzz::fail("building throws only DbError", inputs);
    }
    fuzz::require(!dataSource.contains(QLatin1Char(';')), "a data source holding ';' is refused", inputs);

    const db::ConnectionStringParts parts = db::parseConnectionString(built);
    fuzz::require(parts.provider == QLatin1String("MSDAORA.1"), "the provider stays MSDAORA.1", {built});
    fuzz::require(parts.userId == userId, "the user ID reads back as built", {built, userId, parts.userId});
    fuzz::require(parts.password == password, "the password reads back as built", {built, password});
    // The name goes into the string untrimmed, as typed; the reader trims the blanks around it.
    fuzz::require(parts.dataSource == dataSource || parts.dataSource == dataSource.trimmed(),
                  "the data source reads back as built", {built, dataSource, parts.dataSource});
    return 0;
}
