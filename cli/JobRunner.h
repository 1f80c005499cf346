#pragma once

#include "cli/PreparedSend.h"
#include "cli/SendJob.h"

#include <functional>
#include <memory>
#include <vector>

// Runs one command's jobs and waits for all of them. The network printers get the prepared send
// all at once (at most sideBySide at a time), each on its own paced timeline, on this thread's
// event loop; the files and ports go one after another on a thread of their own, so that two jobs
// never share a port or a file. Shows their progress on stderr while that is a terminal; SIGINT or
// SIGTERM asks every job to stop, a second one ends the tool at once, after lastWords got the
// outcomes as far as they are known (a job not yet ended counts as stopped). The outcomes are in
// the order of the jobs. Without a prepared send, every job runs through its own SendJob. ended, when
// given, hears of each job as it ends (its index and outcome), on the calling thread, from its event
// loop: so that a job's result is kept before the others end.
//
// A stop asked for before RunJobs began (see CatchStopsFromTheStart) stops every job at once: each
// ends "stopped before anything was sent", and the command writes its report as after any stop.
inline constexpr int DefaultSideBySide = 1000;
inline constexpr int MostSideBySide = 10000;

std::vector<SendOutcome> RunJobs(const std::vector<std::unique_ptr<SendJob>>& jobs, int sideBySide = DefaultSideBySide,
                                 SharedPreparedSend prepared = {},
                                 const std::function<void(const std::vector<SendOutcome>&)>& lastWords = {},
                                 const std::function<void(size_t, const SendOutcome&)>& ended = {});

// The sending commands take Ctrl+C (SIGINT) and SIGTERM from their first instant: main() calls this
// before anything else, so that a stop that comes while a command still reads its files and makes
// its bytes is kept for RunJobs instead of ending the tool with no result and no report; a second
// one ends the tool at once.
void CatchStopsFromTheStart();
// Whether a stop came since then, or in a RunJobs of this command before: a command that runs its
// jobs in two rounds (the printers' keys first, then the send) stops in both.
bool StopAsked();
