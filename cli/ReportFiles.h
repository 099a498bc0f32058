#pragma once

#include "audit/RunReport.h"

#include <QCommandLineParser>
#include <QString>
#include <memory>
#include <optional>

namespace brenvik::cli {

// The --report FILE and --matches FILE of a command that flags: the run's report of every group and its
// matches, written when the run ends (after a failure too: the groups done before it keep their flags).
class ReportFiles {
public:
    static void addOptions(QCommandLineParser& parser);
    // A file whose folder is missing or cannot be written: the message, before anything is sent.
    static std::optional<QString> check(const QCommandLineParser& parser);

    ReportFiles(const QCommandLineParser& parser, audit::RunReport::Segment segment, const QString& fromDate,
                const QString& toDate);
    // Null when neither file was asked for.
    audit::RunReport* report() { return report_.get(); }
    // Writes what was asked for; says on stderr what could not be written and returns false then.
    bool write() const;

private:
    QString reportPath_;
    QString matchesPath_;
    std::unique_ptr<audit::RunReport> report_;
};

} // namespace brenvik::cli
