// The run's date rules on any two texts: a run starts only on two DD-MM-YYYY days in order, and refuses
// anything else with its own error before any statement; the names made from the dates stay plain.
#include "FuzzInput.h"
#include "db/Quoting.h"
#include "process/RunDates.h"

#include <optional>

using namespace brenvik;

namespace {

QDate day(const QString& text) {
    return QDate(text.mid(6, 4).toInt(), text.mid(3, 2).toInt(), text.left(2).toInt());
}

// The reason the run gives for the two dates, or nothing when it starts.
std::optional<process::RunRefused::Reason> refusal(const QString& from, const QString& to) {
    try {
        process::requireRunDates(from, to);
        return std::nullopt;
    } catch (const process::RunRefused& refused) {
        if (refused.reason() == process::RunRefused::Reason::InvalidDate)
            fuzz::require(refused.message() == QLatin1String("Invalid Date"),
                          "a bad date is \"Invalid Date\"", {from, to, refused.message()});
        return refused.reason();
    } catch (...) {
        fuzz::fail("the run's date check throws only its own refusal", {from, to});
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QStringList dates = fuzz::texts(data, size, 2);
    const QString& from = dates[0];
    const QString& to = dates[1];
    const bool fromIsDay = fuzz::isDdMmYyyyDay(from);
    const bool toIsDay = fuzz::isDdMmYyyyDay(to);
    fuzz::require(process::isRunDate(from) == fromIsDay, "a run date is exactly a DD-MM-YYYY day", {from});
    fuzz::require(process::isRunDate(to) == toIsDay, "a run date is exactly a DD-MM-YYYY day", {to});

    const auto reason = refusal(from, to);
    using Reason = process::RunRefused::Reason;
    if (!fromIsDay || !toIsDay) {
        fuzz::require(reason == Reason::InvalidDate, "a run refuses a bad date", {from, to});
        return 0;
    }
    if (day(from) > day(to)) {
        fuzz::require(reason == Reason::DatesReversed, "a run refuses reversed dates", {from, to});
        return 0;
    }
    fuzz::require(!reason, "a run starts on two days in order", {from, to});

    const QString tag = process::reportTag(from, to);
    fuzz::require(tag.size() == 21 && tag == from + QLatin1Char('-') + to, "the report tag is F-T", {tag});
    const QString digits = process::archiveDigits(to);
    fuzz::require(digits.size() == 8 && digits == to.left(2) + to.mid(3, 2) + to.mid(6, 4),
                  "the archive digits are DDMMYYYY", {to, digits});
    const QString archive = process::archiveTableName(to);
    fuzz::require(archive == QLatin1String("TRN_JDFLAG2_") + digits && db::isPlainIdentifier(archive),
                  "the archive table's name is a plain identifier", {to, archive});
    return 0;
}
