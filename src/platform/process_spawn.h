// Starting helper programs with an argument vector, never through a shell.
#pragma once

#include <string>
#include <vector>

namespace quor {

// Starts `argv[0]` (looked up in PATH) with standard input from /dev/null.
// Returns the process id, or -1 when it could not be started.
int spawnProcess(const std::vector<std::string>& argv);

// Starts the program file `program` (no PATH lookup) with `args` after it,
// in the folder `folder`, inheriting nothing but descriptors 0 to 2: no lock,
// socket or file of this process reaches the new one. Returns the process
// id, or -1 with `error` set to the errno value.
int spawnInFolder(const std::string& program, const std::vector<std::string>& args, const std::string& folder,
                  int& error);

// Waits for a process started by spawnProcess; its exit status, -1 on failure.
int waitProcess(int pid);

// Reaps the process on a detached thread so that it leaves no zombie.
void reapInBackground(int pid);

// True when an executable of that name is found in PATH.
bool findInPath(const std::string& name);

}  // namespace quor
