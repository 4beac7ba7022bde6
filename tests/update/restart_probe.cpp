// Stands in for the restarted program: writes its arguments, its open
// descriptors and whether it got the lock named by QUOR_PROBE_LOCK into
// probe.txt in its working folder.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  std::string out = "args:";
  for (int i = 1; i < argc; ++i) out += std::string(" ") + argv[i];
  out += "\nfds:";
  DIR* d = opendir("/proc/self/fd");
  const int own = d ? dirfd(d) : -1;
  std::string fds;
  while (dirent* e = d ? readdir(d) : nullptr) {
    if (e->d_name[0] == '.' || std::atoi(e->d_name) == own) continue;
    fds += std::string(" ") + e->d_name;
  }
  if (d) closedir(d);
  out += fds + "\nlock: ";
  const char* lockPath = std::getenv("QUOR_PROBE_LOCK");
  const int fd = lockPath ? open(lockPath, O_RDWR | O_CLOEXEC) : -1;
  bool taken = false;
  for (int i = 0; i < 200 && fd >= 0 && !taken; ++i) {
    taken = flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (!taken) usleep(50000);
  }
  out += taken ? "taken\n" : "held\n";
  FILE* f = std::fopen("probe.txt", "w");
  if (!f) return 1;
  std::fputs(out.c_str(), f);
  std::fclose(f);
  return taken ? 0 : 1;
}
