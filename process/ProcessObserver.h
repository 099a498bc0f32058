#pragma once

#include "db/Value.h"

#include <QString>
#include <cstddef>

namespace brenvik::process {

// What a Process run tells the one who started it, and asks of them, as it goes.
class ProcessObserver {
public:
    virtual ~ProcessObserver() = default;

    // A step of the run begins, named as an error in it would be ("taking the snapshot
    // SYSADM.TRNMAST_GREEK"): told once per step, before its first statement, so that a front end can show
    // what the run is doing long before the first pair.
    virtual void stepStarted(const QString& step) { (void)step; }

    // A pair that sums to zero has been flagged 'DL' whole (a NULL code or scrip, placed as an empty
    // text, matched no row).
    virtual void groupMarked(const db::Value& client, const db::Value& scrip) { (void)client, (void)scrip; }
    // A listed pair with a NULL code or scrip, which no statement can name, was left as it is.
    virtual void pairSkipped(const db::Value& client, const db::Value& scrip) { (void)client, (void)scrip; }
    // Whether the bulk engine should count the pairs before it walks them (one query more); the described
    // loop always knows the count.
    virtual bool wantsPairCount() const { return true; }
    // The pair list has been read: this many pairs will be walked (0 from a bulk run not asked to count).
    // A bulk run on the embedded database reads its count beside the walk: it can come after the first
    // pairs, which are given a total of 0 until then.
    virtual void pairsListed(std::size_t total) { (void)total; }
    // Pair number 'index' (from 1) of 'total' is about to be flagged.
    virtual void pairStarted(const QString& client, const QString& scrip, std::size_t index,
                             std::size_t total) {
        (void)client, (void)scrip, (void)index, (void)total;
    }
    // A pair is done (flagged or skipped).
    virtual void pairFinished(std::size_t done, std::size_t total) { (void)done, (void)total; }
    // Asked after every pair: true ends the run there, with no archive table.
    virtual bool stopRequested() { return false; }
};

// An observer that is told nothing and never stops the run, for callers with no one to tell.
inline ProcessObserver& silentObserver() {
    static ProcessObserver silent;
    return silent;
}

} // namespace brenvik::process
