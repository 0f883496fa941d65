// Whole-process cost of the filter, the previous build beside this one: CPU
// time (user + system) and peak resident memory of one job, measured from
// the child's rusage.
//
//   filter_process_bench --old=PATH [--new=PATH] [benchmark flags]
//
// --old names the previous build's filter (or $RV_OLD_FILTER); --new
// defaults to this build's filter. Each iteration runs the old and the new
// filter once on the same raster file, in alternating order, with no back
// channel and short time bounds; the counters are medians over the
// iterations (pages: see the BENCHMARK lines): old_cpu_ms, new_cpu_ms, cpu_ratio (new / old), old_rss_MB,
// new_rss_MB. The manual time is the new filter's CPU time.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "test_ppd.h"
#include "test_raster.h"

extern char** environ;

namespace {

std::string oldFilter, newFilter = RV_FILTER_PATH;
std::string workDir;

struct ChildCost {
  double cpuMs = 0;
  double peakMB = 0;
  bool ok = false;
};

// Runs `filter` on `raster` with `ppd`: stdin the raster, stdout and stderr
// /dev/null, fd 3 closed.
ChildCost runFilter(const std::string& filter, const std::string& raster, const std::string& ppd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, raster.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&actions, 3);
  const std::string ppdVar = "PPD=" + ppd;
  const char* env[] = {"PATH=/usr/bin:/bin",
                       ppdVar.c_str(),
                       "RASTERTOVANTREL_POLL_MS=1",
                       "RASTERTOVANTREL_ANSWER_MS=1",
                       "RASTERTOVANTREL_SILENCE_MS=1",
                       "RASTERTOVANTREL_COPY_ANSWER_MS=1",
                       nullptr};
  const char* argv[] = {filter.c_str(), "1", "bench", "page", "1", "", nullptr};
  ChildCost cost;
  pid_t pid = 0;
  const int spawned =
      posix_spawn(&pid, filter.c_str(), &actions, nullptr, const_cast<char**>(argv), const_cast<char**>(env));
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return cost;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return cost;
  cost.cpuMs =
      (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-3;
  cost.peakMB = usage.ru_maxrss / 1024.0;
  cost.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return cost;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// A 576-dot RGB photo page of `height` rows and a PPD for `method`, made
// once per process in workDir.
struct Job {
  std::string raster, ppd;
};

// A gray (K) receipt of 853 rows in the middle of a 576 x 7992 page, as a
// rasterizer delivers a short document on the shipped default 1000 mm page:
// a photo band, then text lines of black blocks; the rest is blank paper.
std::string makeReceiptOnLongPage() {
  const std::string raster = workDir + "/receipt576x7992.ras";
  if (access(raster.c_str(), R_OK) != 0) {
    const cups_page_header2_t h = makePageHeader(576, 7992, 8, CUPS_CSPACE_K);
    writeRasterFileByRows(raster, {h}, [](size_t, unsigned y, std::vector<unsigned char>& row) {
      const unsigned top = 3554;
      std::fill(row.begin(), row.end(), 0);
      if (y < top || y >= top + 853) return;
      const unsigned r = y - top;
      for (size_t x = 0; x < row.size(); ++x) {
        if (r < 300)
          row[x] = static_cast<unsigned char>(255 - photoTone(static_cast<unsigned>(x), r, 1));
        else if (r % 24 < 16 && (x / 13) % 7 != 0 && x % 13 < 9)
          row[x] = 255;
      }
    });
  }
  return raster;
}

Job makeJob(unsigned height, int method) {
  if (height == 0) {
    Job job{makeReceiptOnLongPage(), workDir + "/method" + std::to_string(method) + ".ppd"};
    PpdDefaults options = defaultPpdOptions();
    options["Imagealgorithm"] = method;
    writeTestPpd(job.ppd, options);
    return job;
  }
  Job job{workDir + "/photo576x" + std::to_string(height) + ".ras",
          workDir + "/method" + std::to_string(method) + ".ppd"};
  if (access(job.raster.c_str(), R_OK) != 0) {
    const cups_page_header2_t h = makePageHeader(576, height, 8, CUPS_CSPACE_RGB);
    writeRasterFileByRows(job.raster, {h}, [](size_t, unsigned y, std::vector<unsigned char>& row) {
      for (size_t i = 0; i < row.size(); ++i) row[i] = photoTone(static_cast<unsigned>(i / 3), y, i % 3);
    });
  }
  PpdDefaults options = defaultPpdOptions();
  options["Imagealgorithm"] = method;
  writeTestPpd(job.ppd, options);
  return job;
}

void BM_FilterProcess(benchmark::State& state) {
  if (oldFilter.empty()) {
    state.SkipWithError("no previous filter: give --old=PATH or RV_OLD_FILTER");
    return;
  }
  const Job job = makeJob(static_cast<unsigned>(state.range(0)), static_cast<int>(state.range(1)));
  std::vector<double> oldCpu, newCpu, oldRss, newRss;
  bool newFirst = false;
  for (auto _ : state) {
    ChildCost o, n;
    if (newFirst) {
      n = runFilter(newFilter, job.raster, job.ppd);
      o = runFilter(oldFilter, job.raster, job.ppd);
    } else {
      o = runFilter(oldFilter, job.raster, job.ppd);
      n = runFilter(newFilter, job.raster, job.ppd);
    }
    newFirst = !newFirst;
    if (!o.ok || !n.ok) {
      state.SkipWithError("a filter run failed");
      return;
    }
    oldCpu.push_back(o.cpuMs), newCpu.push_back(n.cpuMs);
    oldRss.push_back(o.peakMB), newRss.push_back(n.peakMB);
    state.SetIterationTime(n.cpuMs * 1e-3);
  }
  state.counters["old_cpu_ms"] = median(oldCpu);
  state.counters["new_cpu_ms"] = median(newCpu);
  state.counters["cpu_ratio"] = median(newCpu) / median(oldCpu);
  state.counters["old_rss_MB"] = median(oldRss);
  state.counters["new_rss_MB"] = median(newRss);
}

// {rows, Imagealgorithm}: the Floyd-Steinberg photo page, and the tallest
// page; rows 0 is the receipt on the 1000 mm page (mostly blank paper),
// with Floyd-Steinberg and with Otsu.
BENCHMARK(BM_FilterProcess)
    ->ArgNames({"rows", "method"})
    ->Args({0, 7})
    ->Args({0, 0})
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterProcess)
    ->ArgNames({"rows", "method"})
    ->Args({4000, 7})
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterProcess)
    ->ArgNames({"rows", "method"})
    ->Args({65535, 7})
    ->Iterations(4)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (const char* env = std::getenv("RV_OLD_FILTER")) oldFilter = env;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--old=", 6) == 0)
      oldFilter = argv[i] + 6;
    else if (std::strncmp(argv[i], "--new=", 6) == 0)
      newFilter = argv[i] + 6;
    else
      argv[kept++] = argv[i];
  }
  argc = kept;
  char pattern[] = "/tmp/rv-process-bench-XXXXXX";
  if (!mkdtemp(pattern)) {
    std::perror("filter_process_bench: Unable to make a work folder");
    return 1;
  }
  workDir = pattern;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::printf("old filter: %s\nnew filter: %s\n", oldFilter.empty() ? "(none)" : oldFilter.c_str(), newFilter.c_str());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::string clean = "rm -rf '" + workDir + "'";
  return std::system(clean.c_str()) == 0 ? 0 : 1;
}
