#include "diag/trace_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int nSaveLogData = 0;
int nSaveMiddleBmpData = 0;
int nSaveMainBmpData = 0;
int nSaveRawData = 0;
char path[256] = {0};

namespace {

void fillPathIfEmpty() {
  if (path[0] == 0) std::strcpy(path, "/tmp");
}

}  // namespace

FILE* OpenDiagnosticFile(const char* name, bool append) {
  // /tmp is world-writable: refuse to follow a link planted at the name, and
  // do not block on (or write into) a FIFO or device placed there.
  int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  flags |= append ? O_APPEND : 0;
  int fd = open(name, flags, 0600);
  if (fd < 0) return nullptr;
  // A file planted there by another user is not ours to write or to keep
  // readable; one we own is made owner-only.
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() || fchmod(fd, 0600) != 0) {
    close(fd);
    return nullptr;
  }
  int fl = fcntl(fd, F_GETFL);
  if (fl >= 0) fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  if (!append && ftruncate(fd, 0) != 0) {
    close(fd);
    return nullptr;
  }
  FILE* f = fdopen(fd, append ? "a" : "wb");
  if (!f) close(fd);
  return f;
}

void TraceLog(const char* format, ...) {
  if (nSaveLogData == 0) return;
  fillPathIfEmpty();

  char message[1024];
  std::memset(message, 0, sizeof message);
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(message, sizeof message, format, ap);
  va_end(ap);

  char name[1000];
  std::memset(name, 0, sizeof name);
  std::snprintf(name, sizeof name, "%s//Print.log", path);

  FILE* f = OpenDiagnosticFile(name, true);
  if (!f) return;
  std::fwrite(message, 1, std::strlen(message), f);
  std::fclose(f);
}

void SetSaveLogDataFalg(int value) { nSaveLogData = value; }
void SetSaveMiddleBmpDataFalg(int value) { nSaveMiddleBmpData = value; }
void SetSaveMainBmpDataFalg(int value) { nSaveMainBmpData = value; }
void SetSaveRawDataFalg(int value) { nSaveRawData = value; }

int GetSaveLogDataFalg() { return 0; }
int GetSaveMiddleBmpDataFalg() { return 0; }
int GetSaveMainBmpDataFalg() { return 0; }
int GetSaveRawDataFalg() { return 0; }

bool GetPath() {
  fillPathIfEmpty();
  return true;
}

void TraceLogDebug() {}
