#pragma once

#include "db/Connection.h"
#include "db/Decimal.h"

#include <QString>
#include <array>
#include <optional>
#include <unordered_map>
#include <vector>

namespace brenvik::audit {

// The flags a report counts quantities under, by their place in GroupFigures' arrays.
enum class FlagKind { Unflagged, DL, SP, NN, Other };
inline constexpr std::size_t flagKinds = 5;

// The quantity of a group's rows under each flag (all magnitudes, buys and sells together): what the
// report's quantity_DL, quantity_SP and quantity_NN say.
struct FlagQuantities {
    std::array<db::Decimal, flagKinds> of{};
    db::Decimal& operator[](FlagKind kind) { return of[static_cast<std::size_t>(kind)]; }
    const db::Decimal& operator[](FlagKind kind) const { return of[static_cast<std::size_t>(kind)]; }
};

// Every group of the table a run works on, with the quantities of its rows by side and flag, from one
// read of its rows before the matching changes them: the report's buy and sell totals are the table's,
// and the groups no decision reaches (the cash groups of brokerage type 'NN' only, the contracts flagged
// before) still have their line.
class GroupFigures {
public:
    explicit GroupFigures(int keyColumns);
    // One row of the key columns, the flag, the quantity.
    void add(const std::vector<db::Value>& row);

    struct Group {
        std::vector<db::Value> key;
        FlagQuantities buys;
        FlagQuantities sells;
        db::Decimal buyTotal() const;
        db::Decimal sellTotal() const;
        // Buys and sells together.
        db::Decimal under(FlagKind kind) const { return buys[kind] + sells[kind]; }
        // Every row of the group under this flag (none under any other).
        bool onlyUnder(FlagKind kind) const;
    };
    // The group's figures, no longer held here; none where the read found no row of it.
    std::optional<Group> take(const std::vector<db::Value>& key);
    // The groups not taken, in the order of their keys (a NULL column first).
    std::vector<Group> rest() const;

private:
    int keyColumns_;
    std::unordered_map<QString, Group> groups_;
    std::vector<db::Value> key_;
};

// The flag a row holds, as the report counts it.
FlagKind flagKindOf(const db::Value& flag);

} // namespace brenvik::audit
