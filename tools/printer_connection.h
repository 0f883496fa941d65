// Simulated printer, part 3: the printer on a connection, e.g. an AppSocket
// (raw TCP) network printer on 127.0.0.1 for jobs sent by a real CUPS
// scheduler through its socket backend.
#pragma once

#include <string>

#include "printer_status_model.h"
#include "printer_stream.h"

// Opens a listening TCP socket on 127.0.0.1:port (0: any free port).
// Returns the descriptor (the caller closes it) and stores the bound port
// in *boundPort; returns -1 on failure.
int listenOnLoopback(int port, int* boundPort);

// Serves one connection until the peer ends its stream: every byte goes
// into `stream`, every status query is answered on `fd` from `model`.
// Does not close `fd`. Returns false on a read error.
bool servePrinterConnection(int fd, PrinterStatusModel& model, PrinterStream& stream);

// Writes <dir>/<name>.bin (the raw stream), <name>.txt (one command per
// line, then "unfinished: ..." when the stream ended inside a command) and
// <name>.png (the printed bitmap, when anything printed). Returns false
// when a file cannot be written.
bool savePrinterJob(const std::string& dir, const std::string& name, const PrinterStream& stream);

// Parses a status plan such as "paper:3,cover:2,normal" (conditions normal,
// cover, paper, heat, skew, each with an optional count of answers; the last
// lasts for ever) or "silent". Returns false on a malformed plan.
bool parseStatusPlan(const std::string& plan, PrinterStatusModel* model);
