// BuildChain with the plain loop and with the fast placement, with every
// kernel this processor has, on one thread and on all, at 18, 250, 2000 and
// 8191 residues of random torsions, side by side in one run; the ratios to
// the plain loop are printed at the end.
//
// Each BuildChain prints its two console texts into a terminal that discards
// them. "per_update" is the time per atom update: a chain of R residues moves
// atoms 6 R^2 times. Without --benchmark_min_time every case runs for at
// least two seconds (so that even the plain 8191-residue chain, about two
// seconds a build, is measured more than once); the test command passes a
// short time, which still builds each chain at least once.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "backbone/chain_builder.hpp"
#include "backbone/driver.hpp"
#include "backbone/program_data.hpp"
#include "platform/platform.hpp"
#include "platform/processors.hpp"
#include "platform/terminal.hpp"
#include "textio/console.hpp"

namespace pepchain {
namespace {

class DiscardingTerminal final : public platform::Terminal {
 public:
  bool StdinIsConsole() const override { return false; }
  bool StdoutIsConsole() const override { return false; }
  void WriteStdout(std::string_view) override {}
  void WriteScreen(std::string_view) override {}
  int ReadKey() override { return platform::kKeyEndOfInput; }
  bool KeyWaiting() override { return false; }
  void DiscardTypeAhead() override {}
  void ShortPause() override {}
  void SetCursorShape(platform::CursorShape) override {}
  int ScreenRows() const override { return 25; }
  void Restore() override {}
};

constexpr int kLengths[] = {18, 250, 2000, 8191};

struct KernelEntry {
  FastKernel kernel;
  const char* name;
};
constexpr KernelEntry kKernels[] = {
    {FastKernel::kPortable, "SSE2"}, {FastKernel::kAvx2, "AVX2"}, {FastKernel::kAvx512, "AVX512"}};

void SetUpChain(int residues) {
  static DiscardingTerminal terminal;
  platform::Install(&terminal, nullptr);
  textio::Console().Reset();
  Program() = ProgramData{};
  ComputeGeometryConstants();
  ProgramData& p = Program();
  p.residueCount = static_cast<Int16>(residues);
  p.SizeTablesFor(residues);
  std::mt19937 generator(2026);
  std::uniform_real_distribution<float> degrees(-180, 180);
  for (int j = 1; j <= residues; ++j) {
    ResidueEntry& residue = p.residueTable[static_cast<std::size_t>(j)];
    residue.phiRadians = DegreesToRadians(degrees(generator), p.constants.pi);
    residue.psiRadians = DegreesToRadians(degrees(generator), p.constants.pi);
  }
}

void Report(benchmark::State& state, int residues) {
  const double updates = 6.0 * residues * residues;
  state.counters["per_update"] = benchmark::Counter(
      updates, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BuildPlain(benchmark::State& state, int residues) {
  SetUpChain(residues);
  for (auto _ : state) {
    BuildChainPlain();
    benchmark::DoNotOptimize(Program().atomTable.x.data());
  }
  Report(state, residues);
}

// threads: 1, or 0 for one per processor the process may use.
void BuildFast(benchmark::State& state, int residues, FastKernel kernel, int threads) {
  SetUpChain(residues);
  FastChainOptions options;
  options.kernel = kernel;
  options.threads = threads;
  for (auto _ : state) {
    BuildChainFast(options);
    benchmark::DoNotOptimize(Program().atomTable.x.data());
  }
  Report(state, residues);
}

std::string PlainName(int residues) {
  return "plain/" + std::to_string(residues);
}
std::string FastName(const KernelEntry& k, int residues, int threads) {
  return std::string(k.name) + "/" + std::to_string(residues) +
         (threads == 1 ? "/one_thread" : "/all_threads");
}

void RegisterAll() {
  for (const int residues : kLengths) {
    benchmark::RegisterBenchmark(PlainName(residues).c_str(), BuildPlain, residues)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
    for (const KernelEntry& k : kKernels) {
      if (!KernelAvailable(k.kernel)) continue;
      for (const int threads : {1, 0}) {
        benchmark::RegisterBenchmark(FastName(k, residues, threads).c_str(), BuildFast, residues,
                                     k.kernel, threads)
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime();
      }
    }
  }
}

// The console reporter, keeping each run's real time for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration) continue;
      times_[run.run_name.function_name] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void PrintRatios() const {
    std::printf("\nfast / plain, real time (%d processors usable):\n",
                platform::UsableProcessors());
    std::printf("%10s %8s %12s %12s\n", "residues", "kernel", "one thread", "all threads");
    for (const int residues : kLengths) {
      const double plain = Time(PlainName(residues));
      if (plain <= 0) continue;
      for (const KernelEntry& k : kKernels) {
        const double one = Time(FastName(k, residues, 1));
        const double all = Time(FastName(k, residues, 0));
        if (one <= 0 || all <= 0) continue;
        std::printf("%10d %8s %12.3f %12.3f\n", residues, k.name, one / plain, all / plain);
      }
    }
  }

 private:
  double Time(const std::string& name) const {
    const auto it = times_.find(name);
    return it == times_.end() ? 0 : it->second;
  }

  std::map<std::string, double> times_;
};

}  // namespace
}  // namespace pepchain

int main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  static char kDefaultMinTime[] = "--benchmark_min_time=2";
  bool minTimeGiven = false;
  for (char* arg : args) minTimeGiven = minTimeGiven || std::strstr(arg, "--benchmark_min_time");
  if (!minTimeGiven) args.insert(args.begin() + 1, kDefaultMinTime);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  pepchain::RegisterAll();
  pepchain::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
