#pragma once

#include "db/Connection.h"
#include "db/Decimal.h"

#include <QString>
#include <array>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace brenvik::audit {

// The flags a report counts quantities under.
enum class FlagKind { Unflagged, DL, SP, NN, Other };

// The quantity of a group's rows under each flag (all magnitudes, buys and sells together): what the
// report's quantity_DL, quantity_SP and quantity_NN say.
struct FlagQuantities {
    std::array<db::Decimal, 5> of{};
    db::Decimal& operator[](FlagKind kind) { return of[static_cast<std::size_t>(kind)]; }
    const db::Decimal& operator[](FlagKind kind) const { return of[static_cast<std::size_t>(kind)]; }
};

// Every group of the table a run works on, with the quantities of its rows by side and flag, from one
// read of its rows before the matching changes them: the report's buy and sell totals are the table's,
// and the groups no decision reaches (the cash groups of brokerage type 'NN' only, the contracts flagged
// before) still have their line. Kept small, for a book of a hundred thousand groups and more: whole
// quantities in 64 bits, exact decimals only for a group that has another; the key as one text.
class GroupFigures {
public:
    explicit GroupFigures(int keyColumns);
    // One row of the key columns, the flag, the quantity.
    void add(const std::vector<db::Value>& row);

    struct Group {
        std::vector<db::Value> key;
        db::Decimal buyTotal = 0;
        db::Decimal sellTotal = 0;
        FlagQuantities flags; // buys and sells together
        // Every row of the group under this flag.
        bool onlyUnder(FlagKind kind) const { return flags[kind] == buyTotal + sellTotal; }
    };
    // The group's figures, no longer held here; none where the read found no row of it.
    std::optional<Group> take(const std::vector<db::Value>& key);
    // The groups not taken, in the order of their keys (a NULL column first).
    std::vector<Group> rest() const;

private:
    // Buys, sells, then the magnitudes under Unflagged, DL, SP, NN, Other.
    static constexpr std::size_t sums = 7;
    struct Sums {
        std::array<qint64, sums> whole{};
        std::unique_ptr<std::array<db::Decimal, sums>> exact; // what does not fit in 'whole'
        void add(std::size_t at, const db::Value& quantity, bool negate);
    };
    static QString keyOf(const std::vector<db::Value>& key);
    static std::vector<db::Value> keyFrom(const QString& text);
    static Group groupOf(const QString& key, const Sums& sums);

    int keyColumns_;
    std::unordered_map<QString, Sums> groups_;
    std::vector<db::Value> key_;
};

// The flag a row holds, as the report counts it.
FlagKind flagKindOf(const db::Value& flag);

} // namespace brenvik::audit
