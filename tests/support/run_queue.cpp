// Restores the queue kept in the file given as the only argument and starts it, then runs until it
// is killed: the application as far as the queue is concerned, for the test of a crash during a
// job (tests/test_job_queue.cpp).
#include "app/engine/queue/job_queue.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 2) {
        QTextStream(stderr) << "usage: run_queue QUEUE_FILE\n";
        return 2;
    }
    reelsmith::JobQueue queue(args.at(1));
    const reelsmith::JobQueue::Restored restored = queue.restore();
    if (!restored.problem.isEmpty()) {
        QTextStream(stderr) << restored.problem << '\n';
        return 1;
    }
    queue.start();
    return app.exec();
}
