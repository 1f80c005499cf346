#pragma once

#include "tools/cli/SendJob.h"

#include <memory>
#include <vector>

// Runs one command's jobs and waits for all of them: each network printer on a thread of its own,
// side by side (at most sideBySide at a time), the files and ports one after another on one more
// thread, so that two jobs never share a port or a file. Shows their progress on stderr while that
// is a terminal; SIGINT or SIGTERM asks every job to stop, a second one ends the tool at once.
// The outcomes are in the order of the jobs.
inline constexpr int DefaultSideBySide = 1000;
inline constexpr int MostSideBySide = 10000;

std::vector<SendOutcome> RunJobs(const std::vector<std::unique_ptr<SendJob>>& jobs, int sideBySide = DefaultSideBySide);
