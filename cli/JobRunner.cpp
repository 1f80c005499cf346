#include "cli/JobRunner.h"

#include "app/SignalCloser.h"
#include "cli/PacedSends.h"
#include "cli/TerminalProgress.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

// Set by the signal handler of the tool's first instant and by a stop in RunJobs; lock-free, so
// that a signal handler may set it.
std::atomic<bool> stopAsked{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// The first stop is kept for the jobs; a second one before they run (the command still waiting
// for its history, say) ends the tool at once, as a second one does while they run.
void onStopSignal(int)
{
    if (stopAsked.exchange(true))
        std::_Exit(130);
}

} // namespace

void CatchStopsFromTheStart()
{
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool StopAsked()
{
    return stopAsked.load();
}

std::vector<SendOutcome> RunJobs(const std::vector<std::unique_ptr<SendJob>>& jobs, int sideBySide,
                                 SharedPreparedSend prepared,
                                 const std::function<void(const std::vector<SendOutcome>&)>& lastWords,
                                 const std::function<void(size_t, const SendOutcome&)>& ended)
{
    std::vector<SendOutcome> outcomes(jobs.size());
    // Which jobs ended has heard of, so that each is told once, and all of them by the end.
    std::vector<bool> told(jobs.size(), false);
    auto tell = [&](size_t i) {
        if (!ended || told[i])
            return;
        told[i] = true;
        ended(i, outcomes[i]);
    };
    // Set once a lane has put a job's outcome in place, so that a second Ctrl+C reads only those.
    const std::unique_ptr<std::atomic<bool>[]> known(new std::atomic<bool>[jobs.size()]);
    for (size_t i = 0; i < jobs.size(); ++i)
        known[i] = false;
    // The network printers that share the prepared send; everything else goes one after another.
    std::vector<size_t> network;
    std::vector<size_t> oneByOne;
    for (size_t i = 0; i < jobs.size(); ++i) {
        if (prepared && jobs[i]->destination().kind == Destination::Kind::Tcp)
            network.push_back(i);
        else
            oneByOne.push_back(i);
    }

    QEventLoop loop;
    // A lane's thread hands each ended job to the loop, which tells of it, and waits for that before
    // its next job begins: a tool killed meanwhile loses at most the job under way.
    QObject teller;
    std::vector<Destination> targets;
    for (const size_t i : network)
        targets.push_back(jobs[i]->destination());
    PacedSends paced(prepared, std::move(targets), sideBySide);

    // Without a prepared send the network printers each take a lane of their own.
    std::vector<std::vector<size_t>> lanes;
    if (!oneByOne.empty()) {
        if (prepared) {
            lanes.push_back(oneByOne);
        } else {
            std::vector<size_t> ports;
            for (const size_t i : oneByOne) {
                if (jobs[i]->destination().kind == Destination::Kind::Tcp)
                    lanes.push_back({i});
                else
                    ports.push_back(i);
            }
            if (!ports.empty())
                lanes.insert(lanes.begin(), ports);
        }
    }
    std::vector<std::unique_ptr<QThread>> threads;
    size_t nextLane = 0;
    int lanesRunning = 0;
    auto allEnded = [&] { return lanesRunning == 0 && nextLane == lanes.size() && paced.isFinished(); };
    std::function<void()> startLanes = [&] {
        while (lanesRunning < sideBySide && nextLane < lanes.size()) {
            const std::vector<size_t> lane = lanes[nextLane++];
            std::unique_ptr<QThread> thread(QThread::create([&jobs, &outcomes, &known, &teller, &tell, &ended, lane] {
                for (const size_t i : lane) {
                    outcomes[i] = jobs[i]->run();
                    known[i].store(true, std::memory_order_release);
                    if (ended)
                        QMetaObject::invokeMethod(
                            &teller, [&tell, i] { tell(i); }, Qt::BlockingQueuedConnection);
                }
            }));
            QObject::connect(thread.get(), &QThread::finished, &loop, [&] {
                --lanesRunning;
                startLanes();
                if (allEnded())
                    loop.quit();
            });
            thread->start();
            if (!thread->isRunning() && !thread->isFinished()) {
                // The system gave no thread: these destinations fail now instead of being waited for.
                for (const size_t i : lane) {
                    outcomes[i] = jobs[i]->refuse(QStringLiteral("no thread could be started to send to it"));
                    tell(i);
                }
                continue;
            }
            ++lanesRunning;
            threads.push_back(std::move(thread));
        }
    };
    QObject::connect(&paced, &PacedSends::runEnded, &loop, [&](size_t n) {
        if (!ended)
            return;
        outcomes[network[n]] = paced.outcomes()[n];
        tell(network[n]);
    });
    QObject::connect(&paced, &PacedSends::finished, &loop, [&] {
        if (allEnded())
            loop.quit();
    });

    TerminalProgress bar;
    QTimer ticker;
    auto tick = [&] {
        qint64 sum = 0;
        int done = paced.ended();
        int failed = paced.failed();
        for (size_t n = 0; n < network.size(); ++n)
            sum += paced.progress(n);
        for (const size_t i : oneByOne) {
            sum += jobs[i]->progress();
            done += jobs[i]->finished() ? 1 : 0;
            failed += jobs[i]->finished() && !jobs[i]->succeeded() ? 1 : 0;
        }
        const QString label = jobs.size() == 1 ? jobs.front()->destination().text
                                               : TerminalProgress::countLine(done, int(jobs.size()), failed);
        bar.show(jobs.empty() ? 1000 : int(sum / qint64(jobs.size())), label);
    };
    QObject::connect(&ticker, &QTimer::timeout, &loop, tick);
    if (bar.enabled()) {
        ticker.start(200);
        // At once too: a fast run may be over before the first tick.
        tick();
    }

    bool stopping = false;
    auto stopAll = [&] {
        stopping = true;
        stopAsked.store(true);
        bar.clear();
        std::fputs("stopping; once more to end at once\n", stderr);
        for (const auto& job : jobs)
            job->requestStop();
        paced.stop();
    };
    SignalCloser stopper([&] {
        if (stopping) {
            if (lastWords) {
                std::vector<SendOutcome> now(jobs.size());
                for (size_t i = 0; i < jobs.size(); ++i) {
                    if (known[i].load(std::memory_order_acquire))
                        now[i] = outcomes[i];
                    else
                        now[i] = {SendOutcome::Status::Stopped,
                                  QStringLiteral("stopped; the tool was ended by a second Ctrl+C before this send "
                                                 "had ended")};
                }
                for (size_t n = 0; n < network.size(); ++n) {
                    if (paced.outcomes()[n].status != SendOutcome::Status::Failed ||
                        !paced.outcomes()[n].detail.isEmpty())
                        now[network[n]] = paced.outcomes()[n];
                }
                lastWords(now);
            }
            std::_Exit(130);
        }
        stopAll();
    });
    stopper.listen();
    // A stop that came before the closer took the signals over: every job ends before its first
    // byte. Asked only now, so that no signal falls between the two.
    if (stopAsked.load())
        stopAll();

    startLanes();
    paced.start();
    if (!allEnded())
        loop.exec();

    for (const auto& thread : threads)
        thread->wait();
    ticker.stop();
    bar.clear();
    for (size_t n = 0; n < network.size(); ++n)
        outcomes[network[n]] = paced.outcomes()[n];
    // What the loop had no time to tell of (posted as it ended).
    QCoreApplication::sendPostedEvents(&teller);
    for (size_t i = 0; i < jobs.size(); ++i)
        tell(i);
    return outcomes;
}
