// Starting helper programs with an argument vector, never through a shell.
#pragma once

#include <string>
#include <vector>

namespace quor {

// Starts `argv[0]` (looked up in PATH) with standard input from /dev/null.
// Returns the process id, or -1 when it could not be started.
int spawnProcess(const std::vector<std::string>& argv);

// Waits for a process started by spawnProcess; its exit status, -1 on failure.
int waitProcess(int pid);

// Reaps the process on a detached thread so that it leaves no zombie.
void reapInBackground(int pid);

// True when an executable of that name is found in PATH.
bool findInPath(const std::string& name);

}  // namespace quor
