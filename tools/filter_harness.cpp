/*
 * Runs a program as a child process with pipes on descriptors 0 to 2 and, if asked, a back channel
 * on 3, and plays the printer at the other end. One poll loop feeds stdin, collects stderr and
 * passes stdout to the stream parser. The parser's callbacks queue status answers, which the loop
 * sends on the back channel once they are due. The loop ends when both outputs are closed or the
 * deadline passes; the child is then reaped and its exit status or signal reported.
 */
#include "filter_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <set>
#include <string>
#include <system_error>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Only the front of the queue is checked for its due time, so pieces leave in the order they were
// queued.
struct PendingAnswer {
  Clock::time_point due;
  std::vector<unsigned char> bytes;
  bool lastPiece;  // the answer is complete once this piece is sent
};

// True when bytes[from..] hold 1D 76 30, the start of a raster picture.
bool hasRasterPrefix(const std::vector<unsigned char>& bytes, size_t from) {
  for (size_t i = from; i + 2 < bytes.size(); ++i)
    if (bytes[i] == 0x1D && bytes[i + 1] == 0x76 && bytes[i + 2] == 0x30) return true;
  return false;
}

void setNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// The -1 makes a second call harmless and tells the poll loop that this end is gone.
void closeFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// "NAME" of a "NAME=value" entry.
std::string envName(const std::string& entry) { return entry.substr(0, entry.find('=')); }

}  // namespace

// A final newline adds no empty line, but blank lines inside count: "a\n\nb\n" gives "a", "" and
// "b".
std::vector<std::string> splitLines(const std::string& err) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < err.size()) {
    size_t end = err.find('\n', start);
    if (end == std::string::npos) end = err.size();
    lines.push_back(err.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

int countLines(const std::string& err, const std::string& line) {
  int n = 0;
  for (const std::string& l : splitLines(err)) n += l == line;
  return n;
}

FilterResult runFilter(const FilterRun& run) {
  // A child that stops reading stdin must give EPIPE here, not kill the test process. The setting
  // is process-wide and stays after the run.
  signal(SIGPIPE, SIG_IGN);
  FilterResult result;

  std::vector<std::string> args = run.args;
  // Without explicit arguments the child gets those of a CUPS filter: job, user, title, copies,
  // options and optionally a file.
  if (args.empty()) {
    args = {"1", "user", "title", "1", run.options};
    if (!run.rasterFile.empty()) args.push_back(run.rasterFile);
  }
  std::vector<char*> argv;
  std::string name = run.executable;
  argv.push_back(name.data());
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  // The run's own entries first, the last of each name winning, then the
  // inherited ones of other names: getenv returns the first match, and an
  // exported RASTERTOVANTREL_* must not beat a test's own value.
  std::vector<std::string> envStore;
  // Walking backwards, insert succeeds only for the last entry of a name; the same set then
  // filters the inherited entries.
  std::set<std::string> named;
  for (auto e = run.env.rbegin(); e != run.env.rend(); ++e)
    if (named.insert(envName(*e)).second) envStore.push_back(*e);
  for (char** e = environ; *e; ++e)
    if (!named.count(envName(*e))) envStore.emplace_back(*e);
  // These pointers reach into envStore's strings, so envStore must not grow from here on.
  std::vector<char*> envp;
  envp.reserve(envStore.size() + 1);
  for (std::string& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);

  int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1}, back[2] = {-1, -1};
  auto failBeforeStart = [&](const char* what) {
    result.err = std::string("filter harness: ") + what + " failed: " + std::generic_category().message(errno) + "\n";
    for (int* pair : {in, out, err, back}) closeFd(pair[0]), closeFd(pair[1]);
    return result;
  };
  // Close-on-exec keeps the harness's own ends out of the child. Otherwise it would hold the write
  // end of its own stdin and never see end of file.
  if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) return failBeforeStart("pipe");
  if (run.backChannel == BackChannelKind::kSocketPair && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, back))
    return failBeforeStart("socketpair");

  const Clock::time_point started = Clock::now();
  const pid_t pid = fork();
  if (pid < 0) return failBeforeStart("fork");
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    int fd3 = -1;
    if (run.backChannel == BackChannelKind::kSocketPair) fd3 = back[1];
    if (run.backChannel == BackChannelKind::kDevNull) fd3 = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (run.backChannel == BackChannelKind::kWriteOnly) fd3 = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (fd3 >= 0)
      dup2(fd3, 3);
    else
      close(3);
    // An ignored signal stays ignored across exec, so the default is restored for the child.
    signal(SIGPIPE, SIG_DFL);
    execve(name.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  // While the parent held these write ends, the outputs would never reach end of file and each run
  // would last until its deadline.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  if (back[1] >= 0) close(back[1]);
  int inFd = in[1], outFd = out[0], errFd = err[0], backFd = back[0];
  // A blocking write to a child that is itself blocked on a full stdout pipe would deadlock both.
  setNonBlocking(inFd);
  setNonBlocking(outFd);
  setNonBlocking(errFd);
  if (run.stdinBytes.empty()) closeFd(inFd);

  // A copy, because answering moves the model through its phases and `run` is const.
  PrinterStatusModel printer = run.printer;
  std::deque<PendingAnswer> answers;
  int answersSent = 0;
  size_t inPos = 0;
  bool termSent = false;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(run.timeoutMs);

  result.out.dialect = run.dialect;
  bool dleNoiseSent = false;
  auto onDleEot = [&](int n) {
    if (!run.dleEotPrinter || backFd < 0) return;
    std::vector<unsigned char> answer = nextDleEotAnswer(printer, n);
    if (answer.empty()) return;
    if (n == 1 && !dleNoiseSent) {  // a stray byte once, before the first reading's answers
      answer.insert(answer.begin(), run.answerNoise.begin(), run.answerNoise.end());
      dleNoiseSent = true;
    }
    answers.push_back({Clock::now() + std::chrono::milliseconds(run.answerDelayMs), answer, true});
  };
  auto onQuery = [&] {
    if (run.dleEotPrinter) return;  // a query it does not know
    // Tells a test whether earlier answers had been sent completely when this query was read.
    result.answersAtQuery.push_back(answersSent);
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    result.queryTimes.push_back(seconds);
    std::vector<unsigned char> answer =
        run.statusAt ? std::vector<unsigned char>{0x10, 0x04, 0x04, run.statusAt(seconds, result.out.pictures), 0x00}
                     : nextStatusAnswer(printer);
    if (answer.empty() || backFd < 0) return;
    answer.insert(answer.begin(), run.answerNoise.begin(), run.answerNoise.end());
    Clock::time_point due = Clock::now() + std::chrono::milliseconds(run.answerDelayMs);
    // With 2-byte pieces, a 5-byte answer leaves as 2, 2 and 1 bytes, 5 ms apart, and only the
    // last piece completes it.
    const size_t piece = run.answerPieceBytes > 0 ? static_cast<size_t>(run.answerPieceBytes) : 5;
    for (size_t i = 0; i < answer.size(); i += piece) {
      const size_t end = std::min(answer.size(), i + piece);
      answers.push_back({due,
                         {answer.begin() + static_cast<long>(i), answer.begin() + static_cast<long>(end)},
                         end == answer.size()});
      due += std::chrono::milliseconds(5);
    }
  };

  while (outFd >= 0 || errFd >= 0) {
    const Clock::time_point now = Clock::now();
    if (now >= deadline) {
      kill(pid, SIGKILL);
      result.timedOut = true;
      break;
    }
    while (!answers.empty() && answers.front().due <= now) {
      const std::vector<unsigned char>& b = answers.front().bytes;
      if (backFd >= 0 && send(backFd, b.data(), b.size(), MSG_NOSIGNAL) < 0) closeFd(backFd);
      if (answers.front().lastPiece) ++answersSent;
      answers.pop_front();
    }

    pollfd fds[3];
    int n = 0;
    int outSlot = -1, errSlot = -1, inSlot = -1;
    if (outFd >= 0) outSlot = n, fds[n++] = {outFd, POLLIN, 0};
    if (errFd >= 0) errSlot = n, fds[n++] = {errFd, POLLIN, 0};
    if (inFd >= 0) inSlot = n, fds[n++] = {inFd, POLLOUT, 0};
    // At most 50 ms, so the deadline is checked regularly, and less when an answer is due sooner.
    int waitMs = 50;
    if (!answers.empty()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(answers.front().due - now);
      waitMs = std::max<int>(0, std::min<int>(waitMs, static_cast<int>(left.count())));
    }
    poll(fds, static_cast<nfds_t>(n), waitMs);

    unsigned char buf[65536];
    // Any event counts, not just POLLIN: a hang-up may arrive alone, and read then returns 0.
    if (outSlot >= 0 && fds[outSlot].revents) {
      const ssize_t got = read(outFd, buf, sizeof buf);
      if (got > 0) {
        // Taken before the parser appends the new bytes. Starting two bytes back finds a prefix
        // split across reads, such as 1D 76 then 30.
        const size_t scanFrom = result.out.bytes.size() >= 2 ? result.out.bytes.size() - 2 : 0;
        feedPrinterStream(result.out, buf, static_cast<size_t>(got), onQuery, onDleEot);
        const double since = std::chrono::duration<double>(Clock::now() - started).count();
        result.lastOutputSeconds = since;
        if (result.firstPictureSeconds < 0 && hasRasterPrefix(result.out.bytes, scanFrom))
          result.firstPictureSeconds = since;
        const long long total = static_cast<long long>(result.out.bytes.size());
        if (run.sigtermAfterBytes >= 0 && !termSent && total >= run.sigtermAfterBytes) {
          kill(pid, SIGTERM);
          termSent = true;
        }
        if (run.closeOutputAfterBytes >= 0 && total >= run.closeOutputAfterBytes) closeFd(outFd);
        // Pauses the whole loop, so stdin, stderr and due answers wait too.
        if (run.readPauseMs > 0) usleep(static_cast<useconds_t>(run.readPauseMs) * 1000);
      } else if (got == 0 || errno != EAGAIN) {
        closeFd(outFd);
      }
    }
    if (errSlot >= 0 && fds[errSlot].revents) {
      const ssize_t got = read(errFd, buf, sizeof buf);
      if (got > 0)
        result.err.append(reinterpret_cast<char*>(buf), static_cast<size_t>(got));
      else if (got == 0 || errno != EAGAIN)
        closeFd(errFd);
    }
    if (inSlot >= 0 && fds[inSlot].revents) {
      const ssize_t put = write(inFd, run.stdinBytes.data() + inPos, run.stdinBytes.size() - inPos);
      if (put > 0) inPos += static_cast<size_t>(put);
      // Closing after the last byte gives the child its end of file.
      if ((put < 0 && errno != EAGAIN) || inPos == run.stdinBytes.size()) closeFd(inFd);
    }
  }
  // Closed before waitpid, so a child still reading stdin or the back channel sees the end instead
  // of waiting forever.
  closeFd(inFd);
  closeFd(outFd);
  closeFd(errFd);
  closeFd(backFd);

  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}
