// printer_simulator: the simulated receipt printer as a program.
//
//   printer_simulator parse STREAM [PNG]
//       Prints the commands of a captured printer stream, one per line,
//       and writes the printed bitmap to PNG when given.
//   printer_simulator listen PORT OUTDIR [PLAN] [JOBS]
//       An AppSocket printer on 127.0.0.1:PORT (0: any free port; the port
//       is printed as "listening on PORT"). Each connection is one job,
//       saved as OUTDIR/job-N.bin/.txt/.png when its stream ends. Status
//       queries are answered by PLAN (default "normal", e.g.
//       "paper:3,normal" or "silent"). Ends after JOBS jobs (default:
//       never).
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "printer_connection.h"

namespace {

int usage() {
  std::fputs(
      "usage: printer_simulator parse STREAM [PNG]\n"
      "       printer_simulator listen PORT OUTDIR [PLAN] [JOBS]\n",
      stderr);
  return 2;
}

int parseMain(int argc, char* argv[]) {
  std::ifstream in(argv[2], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "printer_simulator: cannot read %s\n", argv[2]);
    return 1;
  }
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const PrinterStream stream = parsePrinterStream(bytes);
  for (const std::string& c : stream.commands) std::printf("%s\n", c.c_str());
  const std::string rest = unfinishedCommand(stream);
  if (!rest.empty()) std::printf("unfinished: %s\n", rest.c_str());
  if (argc > 3 && !writeBitmapPng(stream, argv[3])) {
    std::fprintf(stderr, "printer_simulator: nothing printed or cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}

int listenMain(int argc, char* argv[]) {
  PrinterStatusModel model;
  if (argc > 4 && !parseStatusPlan(argv[4], &model)) return usage();
  const long jobs = argc > 5 ? std::strtol(argv[5], nullptr, 10) : -1;
  int port = 0;
  const int listener = listenOnLoopback(std::atoi(argv[2]), &port);
  if (listener < 0) {
    std::perror("printer_simulator: listen");
    return 1;
  }
  std::printf("listening on %d\n", port);
  std::fflush(stdout);
  for (long n = 1; jobs < 0 || n <= jobs; ++n) {
    const int fd = accept(listener, nullptr, nullptr);
    if (fd < 0) continue;
    PrinterStream stream;
    servePrinterConnection(fd, model, stream);
    close(fd);
    const std::string name = "job-" + std::to_string(n);
    if (!savePrinterJob(argv[3], name, stream)) std::fprintf(stderr, "printer_simulator: cannot save %s\n", name.c_str());
    std::printf("%s: %zu bytes, %zu commands\n", name.c_str(), stream.bytes.size(), stream.commands.size());
    std::fflush(stdout);
  }
  close(listener);
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  std::signal(SIGPIPE, SIG_IGN);
  if (argc >= 3 && std::string(argv[1]) == "parse") return parseMain(argc, argv);
  if (argc >= 4 && std::string(argv[1]) == "listen") return listenMain(argc, argv);
  return usage();
}
