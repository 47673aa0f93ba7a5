#include "decode/convert.hpp"

#include <cmath>

#include "decode/ecm_profile.hpp"
#include "util/one_based.hpp"

namespace gmecm::decode {
namespace {

constexpr float kVoltsPerCount = 0.01960784f;  // 5 / 255
constexpr float kPerCount131 = 0.007633588f;   // 1 / 131

// Reads the raw slots and writes the computed ones. B(n) is raw byte n, W(n) the 16-bit word
// of bytes n (high) and n + 1.
class Pack {
 public:
  Pack(ValueSlots& table, const BitGrid& bits, const config::Settings& settings)
      : table_(table), bits_(bits), settings_(settings) {}

  float B(int n) const { return util::At(table_, n); }
  float W(int n) const { return B(n) * 256 + B(n + 1); }
  float Bit(int row, int column) const { return bits_.At(row, column); }
  float V(int n) const { return util::At(table_, n); }
  void Set(int n, float value) { util::At(table_, n) = value; }

  // A temperature computed in Fahrenheit, in the unit of TempUnit.
  void SetTemperature(int n, float fahrenheit) {
    Set(n, settings_.TempUnit == 1 ? (fahrenheit + -32) / 1.8f : fahrenheit);
  }

  // Mph times the speed correction, in the unit of SpeedUnit.
  void SetSpeed(float mph) {
    float speed = mph * settings_.VssFactor;
    if (settings_.SpeedUnit != 0) speed = speed * kKmhPerMph;
    Set(kVehicleSpeedValue, FiniteOrZero(speed));
  }

  const config::Settings& settings() const { return settings_; }

  // A setting read unchecked from the settings file (a VssFactor of inf, a NaN voltage)
  // must not put an infinity or a NaN on the screen or into the data log.
  static float FiniteOrZero(float value) { return std::isfinite(value) ? value : 0.0f; }

 private:
  ValueSlots& table_;
  const BitGrid& bits_;
  const config::Settings& settings_;
};

float T730(float x) {
  const float x2 = x * x;
  const float x3 = x2 * x;
  const float x4 = x2 * x2;
  const float x5 = x3 * x2;
  return (((3.447f * x - 0.05315f * x2) + (-25.28f)) + (0.0004945f * x3 - 2.188e-06f * x4)) +
         3.723e-09f * x5;
}

float TLT1(float x) {
  const float x2 = x * x;
  const float x3 = x2 * x;
  return (308.73f - 2.9802f * x) + (0.0172f * x2 - 0.00004f * x3);
}

float AirFuelRatio(float word) {
  const float ratio = 6553.6f / (word + 0.5f);
  return ratio > 99.8f ? 99.8f : ratio;
}

// Percent of the configured throttle sensor span; not limited to 0..100. A span of 0 (both
// voltages set alike) has no percentage: it reads 0.
float ThrottlePercent(float volts, const config::Settings& s) {
  const float span = s.TpsWotVolts - s.TpsZeroVolts;
  if (span == 0) return 0;
  return Pack::FiniteOrZero((volts - s.TpsZeroVolts) / span * 100);
}

// The oxygen sensor and the fuel trims, alike on the two TPI ECMs (165 and 730).
void TpiTrims(Pack& p) {
  p.Set(kO2SensorValue, p.B(17) * 4.42f);
  p.Set(tpi::kBlmCellValue, p.B(21));
  p.Set(tpi::kBlockLearnValue, p.B(20));
  p.Set(tpi::kIntegratorValue, p.B(22));
  p.Set(tpi::kFineCorrectionValue, p.B(19));
}

// The fuel pulse, the idle, the battery and the run time, alike on the two TPI ECMs.
void TpiFuelAndIdle(Pack& p) {
  p.Set(tpi::kBasePulseWidthValue, p.W(45) * 0.01525879f);
  p.Set(tpi::kAirFuelRatioValue, AirFuelRatio(p.W(47)));
  p.Set(kDesiredIdleValue, p.B(25) * 12.5f);
  p.Set(kBatteryVoltsValue, p.B(34) * 0.1f);
  p.Set(kRunTimeValue, p.W(52));
}

void Formulas165(Pack& p) {
  p.Set(kEngineSpeedValue, p.B(11) * 25);
  p.Set(ecm165::kMassAirFlowValue, p.B(37) / 256 + p.B(36));
  p.Set(kThrottleVoltsValue, p.B(10) * kVoltsPerCount);
  p.SetSpeed(p.B(15) / 256 + p.B(14));
  p.Set(kThrottleValue, ThrottlePercent(p.V(kThrottleVoltsValue), p.settings()));
  p.SetTemperature(kAirTempValue, p.B(29));
  p.SetTemperature(kCoolantTempValue, p.B(8) * 1.35f - 40);
  p.Set(kSparkAdvanceValue, p.W(39) / 2.844f);
  p.Set(kKnockCountsValue, p.B(43));
  p.Set(kKnockRetardValue, p.B(44) / 10);
  TpiTrims(p);
  p.Set(ecm165::kLoadValue, p.B(26));
  TpiFuelAndIdle(p);
  p.Set(kClosedLoopValue, p.Bit(8, 10));
  p.Set(ecm165::kIacStepCommandValue, p.B(24));
  p.Set(kIacPositionValue, p.B(23));
}

void Formulas730(Pack& p) {
  p.Set(kEngineSpeedValue, p.B(11) * 25);
  p.Set(ecm730::kMapVoltsValue, p.B(26) * kVoltsPerCount);
  p.Set(kThrottleVoltsValue, p.B(10) * kVoltsPerCount);
  p.SetSpeed(p.B(14));
  p.Set(kThrottleValue, p.B(24) / 2.56f);
  p.SetTemperature(kAirTempValue, T730(p.B(30)));
  p.SetTemperature(kCoolantTempValue, p.B(8) * 1.35f - 40);
  // Spark advance: the distance below 65536 when the high byte reads negative.
  p.Set(kSparkAdvanceValue, p.B(39) <= 127 ? p.W(39) * 0.3515625f : (65536 - p.W(39)) * 0.3515625f);
  p.Set(kKnockCountsValue, p.B(43));
  p.Set(kKnockRetardValue, p.B(44) * 45 / 256);
  TpiTrims(p);
  p.SetTemperature(ecm730::kAirTempCountValue, p.B(30));
  TpiFuelAndIdle(p);
  p.Set(kClosedLoopValue, p.Bit(8, 20));
  p.Set(ecm730::kManifoldPressureValue, p.V(ecm730::kMapVoltsValue) * 18.23f + 10.9f);
  p.Set(kIacPositionValue, p.B(23));
}

void FormulasLT1(Pack& p) {
  p.Set(kEngineSpeedValue, p.B(46) * 25);
  p.Set(lt1::kMapVoltsValue, p.B(23) * kVoltsPerCount);
  p.Set(kThrottleVoltsValue, p.B(24) * kVoltsPerCount);
  p.SetSpeed(p.B(52));
  p.Set(kThrottleValue, p.B(53) / 2.56f);
  p.SetTemperature(kAirTempValue, TLT1(p.B(28)));
  p.SetTemperature(kCoolantTempValue, p.B(22) * 1.35f - 40);
  p.Set(kSparkAdvanceValue, p.B(44));
  p.Set(kKnockCountsValue, p.B(50));
  p.Set(kKnockRetardValue, p.B(49) / 2);
  p.Set(kO2SensorValue, p.B(29) * 4.42f);
  p.Set(lt1::kRightO2SensorValue, p.B(30) * 4.42f);
  p.Set(lt1::kLeftBlockLearnValue, p.B(31));
  p.Set(lt1::kRightBlockLearnValue, p.B(32));
  p.Set(lt1::kBlmCellValue, p.B(33));
  p.Set(lt1::kAverageIntegratorValue, (p.B(36) + p.B(37)) / 2);
  p.Set(lt1::kLeftPulseWidthValue, p.W(56) * kPerCount131);
  p.Set(lt1::kRightPulseWidthValue, p.W(58) * kPerCount131);
  p.Set(kDesiredIdleValue, p.B(41) * 12.5f);
  p.Set(kBatteryVoltsValue, p.B(25) * 0.1f);
  p.Set(kRunTimeValue, p.W(47));
  p.Set(kClosedLoopValue, p.Bit(8, 17));
  p.Set(lt1::kManifoldPressureValue, (p.B(23) + 28.06f) / 2.71f);
  p.Set(kIacPositionValue, p.B(40));
}

}  // namespace

void Convert165(ValueSlots& values, const BitGrid& bits, const config::Settings& settings) {
  Pack pack(values, bits, settings);
  Formulas165(pack);
}

void Convert730(ValueSlots& values, const BitGrid& bits, const config::Settings& settings) {
  Pack pack(values, bits, settings);
  Formulas730(pack);
}

void ConvertLT1(ValueSlots& values, const BitGrid& bits, const config::Settings& settings) {
  Pack pack(values, bits, settings);
  FormulasLT1(pack);
}

void ConvertDataPack(DecodeState& state, const config::Settings& settings, float pace_clock,
                     const HorsepowerConstants& constants) {
  const EcmProfile* ecm = FindEcmProfile(settings.EcmType);
  state.PackProfile = ecm;
  state.PackBytesKnown = true;
  if (ecm == nullptr) return;
  ecm->Convert(state.ValueTable, state.BitTable, settings);
  for (int slot = 1; slot <= kRawByteCount; ++slot)
    state.PackBytes[static_cast<std::size_t>(slot - 1)] = util::At(state.ValueTable, slot);
  Pack pack(state.ValueTable, state.BitTable, settings);
  pack.Set(kHorsepowerValue, UpdateHorsepower(state.SpeedHistory, pack.V(kVehicleSpeedValue),
                                              pace_clock, settings, constants));
}

}  // namespace gmecm::decode
