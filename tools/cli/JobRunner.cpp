#include "tools/cli/JobRunner.h"

#include "app/SignalCloser.h"
#include "tools/cli/TerminalProgress.h"

#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <functional>

std::vector<SendOutcome> RunJobs(const std::vector<std::unique_ptr<SendJob>>& jobs)
{
    std::vector<SendOutcome> outcomes(jobs.size());
    // A lane is a list of jobs run one after another on one thread.
    std::vector<std::vector<size_t>> lanes;
    std::vector<size_t> oneByOne;
    for (size_t i = 0; i < jobs.size(); ++i) {
        if (jobs[i]->destination().kind == Destination::Kind::Tcp)
            lanes.push_back({i});
        else
            oneByOne.push_back(i);
    }
    if (!oneByOne.empty())
        lanes.insert(lanes.begin(), oneByOne);

    QEventLoop loop;
    std::vector<std::unique_ptr<QThread>> threads;
    size_t next = 0;
    int running = 0;
    std::function<void()> startLanes = [&] {
        while (running < MaxSideBySide && next < lanes.size()) {
            const std::vector<size_t> lane = lanes[next++];
            std::unique_ptr<QThread> thread(QThread::create([&jobs, &outcomes, lane] {
                for (const size_t i : lane)
                    outcomes[i] = jobs[i]->run();
            }));
            QObject::connect(thread.get(), &QThread::finished, &loop, [&] {
                --running;
                startLanes();
                if (running == 0)
                    loop.quit();
            });
            thread->start();
            if (!thread->isRunning() && !thread->isFinished()) {
                // The system gave no thread: these destinations fail now instead of being waited for.
                for (const size_t i : lane)
                    outcomes[i] = jobs[i]->refuse(QStringLiteral("no thread could be started to send to it"));
                continue;
            }
            ++running;
            threads.push_back(std::move(thread));
        }
    };

    TerminalProgress bar;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, &loop, [&] {
        int sum = 0;
        int done = 0;
        for (const auto& job : jobs) {
            sum += job->progress();
            done += job->finished() ? 1 : 0;
        }
        const QString label = jobs.size() == 1 ? jobs.front()->destination().text
                                               : QStringLiteral("%1 of %2 done").arg(done).arg(jobs.size());
        bar.show(jobs.empty() ? 1000 : sum / int(jobs.size()), label);
    });
    if (bar.enabled())
        ticker.start(200);

    bool stopping = false;
    SignalCloser stopper([&] {
        if (stopping)
            std::_Exit(130);
        stopping = true;
        bar.clear();
        std::fputs("stopping; once more to end at once\n", stderr);
        for (const auto& job : jobs)
            job->requestStop();
    });
    stopper.listen();

    startLanes();
    if (running > 0)
        loop.exec();

    for (const auto& thread : threads)
        thread->wait();
    ticker.stop();
    bar.clear();
    return outcomes;
}
