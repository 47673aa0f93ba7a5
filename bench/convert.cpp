// The cost of converting one data pack, per ECM type: the bit table and ConvertDataPack, as
// the acquisition cycle runs them after every good pack. Times are in microseconds.
#include <benchmark/benchmark.h>

#include <array>

#include "config/settings.hpp"
#include "decode/bit_table.hpp"
#include "decode/convert.hpp"
#include "decode/state.hpp"

namespace {

using namespace gmecm;

config::Settings BenchSettings(float ecm_type) {
  config::Settings s;
  s.EcmType = ecm_type;
  s.UpdateTime = 0.25f;
  s.VssFactor = 1;
  s.TpsZeroVolts = 0.54f;
  s.TpsWotVolts = 4.5f;
  s.VehicleWeight = 3500;
  s.SpeedUnit = 1;
  s.TempUnit = 1;
  return s;
}

decode::DecodeState BenchPack() {
  decode::DecodeState state;
  for (int slot = 1; slot <= decode::kRawByteCount; ++slot)
    state.ValueTable[static_cast<unsigned>(slot)] = static_cast<float>((slot * 37) % 256);
  return state;
}

constexpr std::array<int, decode::kStatusByteColumns> kStatusBytes = {
    3, 4, 5, 6, 7, 15, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 1, 2, 9, 12};

void BM_ConvertDataPack(benchmark::State& run) {
  const config::Settings settings = BenchSettings(static_cast<float>(run.range(0)));
  decode::DecodeState state = BenchPack();
  int pack = 0;
  for (auto _ : run) {
    // A new time and speed every pack, so the horsepower is computed, not skipped.
    pack = (pack + 1) % 400;
    const float pace_clock = 36000 + static_cast<float>(pack) * 0.25f;
    state.ValueTable[14] = state.ValueTable[52] = static_cast<float>(pack % 100);
    decode::ConvertDataPack(state, settings, pace_clock, decode::HorsepowerConstants{});
    benchmark::DoNotOptimize(state.ValueTable.data());
  }
}
BENCHMARK(BM_ConvertDataPack)->ArgName("EcmType")->DenseRange(1, 3)->Unit(benchmark::kMicrosecond);

void BM_BuildBitTable(benchmark::State& run) {
  decode::DecodeState state = BenchPack();
  for (auto _ : run) {
    decode::BuildBitTable(state.ValueTable, kStatusBytes, state.BitTable);
    benchmark::DoNotOptimize(state.BitTable.bits.data());
  }
}
BENCHMARK(BM_BuildBitTable)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
