#include "printer_app/system_lifetime.h"

#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "printer_app/app_system.h"
#include "printer_app/job_queue.h"
#include "printer_app/printer_status.h"

namespace {

// The domain socket papplMainloop listens on ends with this.
const std::string kSocketSuffix = std::string("/") + kAppName + ".sock";

bool endsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Connected sockets accepted by the server: TCP on its port, or its domain
// socket.
std::vector<int> clientSockets(int port) {
  std::vector<int> fds;
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return fds;
  // NOLINTNEXTLINE(concurrency-mt-unsafe): glibc's readdir is safe on a stream no other thread uses.
  while (dirent* entry = readdir(dir)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end || fd == dirfd(dir)) continue;
    int listening = 0;
    socklen_t size = sizeof listening;
    if (getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) || listening) continue;
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    if (getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&local), &length)) continue;
    bool ours = false;
    if (local.ss_family == AF_INET)
      ours = port && ntohs(reinterpret_cast<sockaddr_in*>(&local)->sin_port) == port;
    else if (local.ss_family == AF_INET6)
      ours = port && ntohs(reinterpret_cast<sockaddr_in6*>(&local)->sin6_port) == port;
    else if (local.ss_family == AF_UNIX)
      ours = endsWith(reinterpret_cast<sockaddr_un*>(&local)->sun_path, kSocketSuffix);
    if (ours) fds.push_back(static_cast<int>(fd));
  }
  closedir(dir);
  return fds;
}

int threadCount() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(dir))  // NOLINT(concurrency-mt-unsafe): as in clientSockets
      if (entry->d_name[0] != '.') ++count;
    closedir(dir);
  }
  return count;
}

// Ends the connections still open and waits (at most 5 s) until their
// threads have closed them and the number of threads has settled.
void endClientConnections(int port) {
  for (int fd : clientSockets(port)) shutdown(fd, SHUT_RDWR);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!clientSockets(port).empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  int last = threadCount();
  int stable = 0;
  while (stable < 5 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const int now = threadCount();
    stable = now == last ? stable + 1 : 0;
    last = now;
  }
}

}  // namespace

void endAppSystem(pappl_system_t* system) {
  stopJobQueue();
  stopIdleStatusQueries();
  endClientConnections(papplSystemGetHostPort(system));
}
