#pragma once

#include "Patience.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QThread>

namespace quenz::testing {

// Another program, "sleep", that holds a file open for reading until this is
// destroyed, as a user's editor or viewer would.
class OpenFileHolder {
public:
    explicit OpenFileHolder(const QString& path)
    {
        process_.start(
            QStringLiteral("sh"),
            {QStringLiteral("-c"), QStringLiteral("exec 3<\"$0\" && exec sleep 600"), path});
        process_.waitForStarted(kPatienceMs);
        // The shell has opened the file once it has become sleep.
        for (const QDeadlineTimer deadline(kPatienceMs); !ready() && !deadline.hasExpired();)
            QThread::msleep(10);
    }
    ~OpenFileHolder()
    {
        process_.kill();
        process_.waitForFinished(kPatienceMs);
    }
    OpenFileHolder(const OpenFileHolder&) = delete;
    OpenFileHolder& operator=(const OpenFileHolder&) = delete;

    bool ready() const
    {
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid()));
        return comm.open(QIODevice::ReadOnly) && comm.readAll() == "sleep\n";
    }
    qint64 pid() const { return process_.processId(); }

private:
    QProcess process_;
};

} // namespace quenz::testing
