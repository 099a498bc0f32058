// The flagging and split operations of the window: each runs the segment's code over CON1, with the report
// tag read from the two date boxes at the moment a split needs it; the text a split builds is kept in
// SqlText.
#include "ui/Form1.h"

#include "flagging/cash/CashFlagging.h"
#include "flagging/commodity/CommodityFlagging.h"
#include "flagging/derivatives/DerivativesFlagging.h"
#include "process/RunDates.h"
#include "util/Failure.h"

namespace brenvik::ui {

namespace cash = flagging::cash;
namespace commodity = flagging::commodity;
namespace derivatives = flagging::derivatives;

// Builds what each operation below hands to its segment's code. Both callbacks capture this
// window, so a context must not outlive it; as they read its widgets and write SqlText, they
// belong on the window's thread.
flagging::FlaggingContext Form1::flaggingContext() {
    // Tested first because the return below dereferences CON1, which is null before the first
    // connect and after a failed one.
    if (!CON1)
        throw util::Refusal(QString::fromLatin1(process::notConnectedMessage));
    // The tag is read at each call, not here: boxes holding 01-04-2024 and 05-04-2024 give
    // 01-04-2024-05-04-2024. Each statement reported replaces the one before, so SqlText keeps the
    // last.
    return {*CON1, [this] { return reportTag(); }, [this](const QString& sql) { SqlText = sql; }};
}

// Without a connection this throws util::Refusal before any segment code runs; otherwise the
// segment's outcome goes back unchanged.
flagging::FlagOutcome Form1::setBFlag(const QString& TableName, const QString& TradeDate,
                                      const QString& client, const QString& Scrip, const QString& optiontype,
                                      const QString& strike) {
    const flagging::FlaggingContext context = flaggingContext();
    // The namespace is needed: a plain setBFlag would find this member, which takes no context,
    // and not compile.
    return derivatives::setBFlag(context, TableName, TradeDate, client, Scrip, optiontype, strike);
}

// MULTIPLIER is handed on as given, with no range test here; the derivatives and cash splits take
// none.
void Form1::COMMSplitTrd(const QString& TableName, const QString& ROWID, const db::Decimal& QTY,
                         const QString& client, const QString& SYMBOL, const QString& optiontype,
                         const QString& strike, int MULTIPLIER) {
    const flagging::FlaggingContext context = flaggingContext();
    commodity::COMMSplitTrd(context, TableName, ROWID, QTY, client, SYMBOL, optiontype, strike, MULTIPLIER);
}

// All arguments but QTY are strings, so two swapped ones still compile: keep the order equal here
// and in the call.
void Form1::SplitTrd(const QString& TableName, const QString& ROWID, const db::Decimal& QTY,
                     const QString& client, const QString& SYMBOL, const QString& optiontype,
                     const QString& strike) {
    const flagging::FlaggingContext context = flaggingContext();
    derivatives::SplitTrd(context, TableName, ROWID, QTY, client, SYMBOL, optiontype, strike);
}

void Form1::CAP_SplitTrd(const QString& TableName, const QString& ROWID, const db::Decimal& QTY,
                         const QString& client, const QString& SYMBOL) {
    const flagging::FlaggingContext context = flaggingContext();
    cash::CAP_SplitTrd(context, TableName, ROWID, QTY, client, SYMBOL);
}

// Has the same parameters as COMMSplitTrd but runs a different function, so a dropped 2 in the
// call below would compile unnoticed.
void Form1::COMMSplitTrd2(const QString& TableName, const QString& ROWID, const db::Decimal& QTY,
                          const QString& client, const QString& SYMBOL, const QString& optiontype,
                          const QString& strike, int MULTIPLIER) {
    const flagging::FlaggingContext context = flaggingContext();
    commodity::COMMSplitTrd2(context, TableName, ROWID, QTY, client, SYMBOL, optiontype, strike, MULTIPLIER);
}

void Form1::SplitTrd2(const QString& TableName, const QString& ROWID, const db::Decimal& QTY,
                      const QString& client, const QString& SYMBOL, const QString& optiontype,
                      const QString& strike) {
    const flagging::FlaggingContext context = flaggingContext();
    derivatives::SplitTrd2(context, TableName, ROWID, QTY, client, SYMBOL, optiontype, strike);
}

void Form1::CAP_SplitTrd2(const QString& TableName, const QString& ROWID, const db::Decimal& QTY,
                          const QString& client, const QString& SYMBOL) {
    const flagging::FlaggingContext context = flaggingContext();
    cash::CAP_SplitTrd2(context, TableName, ROWID, QTY, client, SYMBOL);
}

// Takes no trade date, unlike setBFlag, so client directly follows the table name.
flagging::FlagOutcome Form1::setBFlag2(const QString& TableName, const QString& client, const QString& Scrip,
                                       const QString& optiontype, const QString& strike) {
    const flagging::FlaggingContext context = flaggingContext();
    return derivatives::setBFlag2(context, TableName, client, Scrip, optiontype, strike);
}

flagging::FlagOutcome Form1::cap_setBFlag2(const QString& TableName, const QString& client,
                                           const QString& Scrip) {
    // Built anew for each call, because a click of Connect releases the connection an earlier
    // context was made from.
    const flagging::FlaggingContext context = flaggingContext();
    return cash::cap_setBFlag2(context, TableName, client, Scrip);
}

// A caller has two results to handle: the FlagOutcome, or the exception thrown when CON1 is null.
flagging::FlagOutcome Form1::CommsetBFlag2(const QString& TableName, const QString& client,
                                           const QString& Scrip, const QString& optiontype,
                                           const QString& strike, int MULTIPLIER) {
    const flagging::FlaggingContext context = flaggingContext();
    return commodity::CommsetBFlag2(context, TableName, client, Scrip, optiontype, strike, MULTIPLIER);
}

} // namespace brenvik::ui
