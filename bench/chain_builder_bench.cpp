// BuildChain with the plain loop and with the fast placement, on one thread
// and on all, at 18, 250, 2000 and 8191 residues of random torsions, side by
// side in one run; the ratios are printed at the end.
//
// Each BuildChain prints its two console texts into a terminal that discards
// them. "per_update" is the time per atom update: a chain of R residues moves
// atoms 6 R^2 times.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "backbone/chain_builder.hpp"
#include "backbone/driver.hpp"
#include "backbone/program_data.hpp"
#include "platform/platform.hpp"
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
    residue.phiRadians =
        StoreReal(static_cast<Extended>(degrees(generator)) * p.constants.pi / 180);
    residue.psiRadians =
        StoreReal(static_cast<Extended>(degrees(generator)) * p.constants.pi / 180);
  }
}

void Report(benchmark::State& state, int residues) {
  const double updates = 6.0 * residues * residues;
  state.counters["per_update"] = benchmark::Counter(
      updates, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_BuildChainPlain(benchmark::State& state) {
  const int residues = static_cast<int>(state.range(0));
  SetUpChain(residues);
  for (auto _ : state) {
    BuildChainPlain();
    benchmark::DoNotOptimize(Program().atomTable.x.data());
  }
  Report(state, residues);
}

void BM_BuildChainFast(benchmark::State& state) {
  const int residues = static_cast<int>(state.range(0));
  SetUpChain(residues);
  FastChainOptions options;
  options.threads = static_cast<int>(state.range(1));
  for (auto _ : state) {
    BuildChainFast(options);
    benchmark::DoNotOptimize(Program().atomTable.x.data());
  }
  Report(state, residues);
}

// Fast with one thread (1) and with as many as the processor has (0).
void Lengths(benchmark::internal::Benchmark* b, bool threads) {
  for (const int residues : kLengths) {
    if (threads) {
      b->Args({residues, 1})->Args({residues, 0});
    } else {
      b->Arg(residues);
    }
  }
  // At least two seconds each, so that even the plain 8191-residue chain
  // (about two seconds a build) is measured more than once.
  b->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);
}

BENCHMARK(BM_BuildChainPlain)->Apply([](benchmark::internal::Benchmark* b) { Lengths(b, false); });
BENCHMARK(BM_BuildChainFast)->Apply([](benchmark::internal::Benchmark* b) { Lengths(b, true); });

// The console reporter, keeping each run's real time for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration) continue;
      times_[run.run_name.function_name + "/" + run.run_name.args] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void PrintRatios() const {
    std::printf("\nplain / fast, real time (%u hardware threads):\n",
                std::thread::hardware_concurrency());
    std::printf("%10s %14s %14s\n", "residues", "one thread", "all threads");
    for (const int residues : kLengths) {
      const std::string n = std::to_string(residues);
      const double plain = Time("BM_BuildChainPlain/" + n);
      const double one = Time("BM_BuildChainFast/" + n + "/1");
      const double all = Time("BM_BuildChainFast/" + n + "/0");
      if (plain <= 0 || one <= 0 || all <= 0) continue;
      std::printf("%10d %13.1fx %13.1fx\n", residues, plain / one, plain / all);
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
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  pepchain::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
