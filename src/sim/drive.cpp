#include "sim/drive.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace gmecm::sim {

namespace {

// Data byte n (1..63) of a pack.
std::uint8_t& B(Pack& pack, int n) {
  return pack[static_cast<std::size_t>(n - 1)];
}

std::uint8_t Clamp8(double v) {
  return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

// Where each ECM type keeps what the drive changes (data byte numbers).
struct DriveBytes {
  int rpm;          // rpm / 25
  int tps_volts;    // volts * 255 / 5
  int speed;        // mph
  int speed_frac;   // 1/256 mph, 0 if none
  int tps_percent;  // percent * 2.56, 0 if none
  int coolant;      // (F + 40) / 1.35
  int run_time;     // seconds, 16 bits, high byte first
};

DriveBytes DriveLayout(EcmKind ecm) {
  switch (ecm) {
    case EcmKind::k165:
      return {11, 10, 14, 15, 0, 8, 52};
    case EcmKind::k730:
      return {11, 10, 14, 0, 24, 8, 52};
    case EcmKind::kLt1:
      return {46, 24, 52, 0, 53, 22, 47};
  }
  return {11, 10, 14, 0, 24, 8, 52};
}

// Where each ECM type keeps what the closed loop changes (data byte numbers; 0: none).
struct LoopBytes {
  int cell;
  std::array<int, 2> blm, integrator, o2;  // per bank; the second 0 on one bank
  int status;                              // bit 7 closed loop, bit 1 learn enable
  int map;                                 // MAP A/D, 0 on the MAF ECM
  int maf;                                 // airflow, 16 bits in 1/256 g/s, 0 without
  int knock, retard;
};

LoopBytes LoopLayout(EcmKind ecm) {
  switch (ecm) {
    case EcmKind::k165:
      return {21, {20, 0}, {22, 0}, {17, 0}, 63, 0, 36, 43, 44};
    case EcmKind::k730:
      return {21, {20, 0}, {22, 0}, {17, 0}, 63, 26, 0, 43, 44};
    case EcmKind::kLt1:
      return {33, {31, 32}, {36, 37}, {29, 30}, 19, 23, 0, 50, 49};
  }
  return {21, {20, 0}, {22, 0}, {17, 0}, 63, 26, 0, 43, 44};
}

// MAP in kPa as each type's A/D count: GM's sensor on the 730 (kPa = V x 18.23 + 10.9),
// the LT1's (kPa = (N + 28.06) / 2.71).
std::uint8_t MapCount(EcmKind ecm, double kpa) {
  if (ecm == EcmKind::kLt1) return Clamp8(kpa * 2.71 - 28.06);
  return Clamp8((kpa - 10.9) / 18.23 * 255 / 5);
}

// Knock retard in degrees as each type's count.
std::uint8_t RetardCount(EcmKind ecm, double degrees) {
  switch (ecm) {
    case EcmKind::k165:
      return Clamp8(degrees * 10);
    case EcmKind::k730:
      return Clamp8(degrees * 256 / 45);
    case EcmKind::kLt1:
      return Clamp8(degrees * 2);
  }
  return 0;
}

}  // namespace

Pack IdlePack(EcmKind ecm) {
  Pack p{};
  B(p, 1) = 0x12;
  B(p, 2) = 0x34;
  if (ecm == EcmKind::kLt1) {
    B(p, 22) = 0xAA;  // coolant 189.5 F
    B(p, 23) = 0x33;  // MAP 1.0 V
    B(p, 24) = 0x1F;  // throttle 0.61 V
    B(p, 25) = 0x8D;  // 14.1 V
    B(p, 28) = 0x60;
    B(p, 29) = 0x64;
    B(p, 30) = 0x64;
    B(p, 31) = 0x80;
    B(p, 32) = 0x80;
    B(p, 36) = 0x80;
    B(p, 37) = 0x80;
    B(p, 41) = 0x40;  // desired idle 800
    B(p, 44) = 0x14;
    B(p, 46) = 0x1E;  // 750 rpm
    B(p, 48) = 0x78;  // run time 120 s
    return p;
  }
  B(p, 8) = 0xAA;   // coolant 189.5 F
  B(p, 10) = 0x1F;  // throttle 0.61 V
  B(p, 11) = 0x20;  // 800 rpm
  B(p, 17) = 0x64;
  B(p, 20) = 0x80;
  B(p, 22) = 0x80;
  B(p, 23) = 0x1E;
  B(p, 25) = 0x40;
  B(p, 34) = 0x8D;
  B(p, 45) = 0x00;
  B(p, 46) = 0xC8;
  B(p, 47) = 0x01;
  B(p, 48) = 0xDF;
  B(p, 53) = 0x78;
  B(p, 63) = 0x80;  // closed loop
  if (ecm == EcmKind::k165) {
    B(p, 29) = 0x5A;
    B(p, 36) = 0x04;  // MAF 4.0
  } else {
    B(p, 26) = 0x33;  // MAP 1.0 V
    B(p, 30) = 0x60;
    B(p, 40) = 0x40;  // spark 22.5 degrees
  }
  return p;
}

DriveMoment DriveAt(double seconds) {
  const double t = std::fmod(std::max(0.0, seconds), 60.0);
  double mph = 0, throttle = 0;
  if (t < 8) {
    mph = 0;
  } else if (t < 20) {  // full throttle
    throttle = 100;
    mph = 100 * (1 - std::exp(-(t - 8) / 5.0));
  } else if (t < 25) {  // lift to cruise
    throttle = 15;
    const double top = 100 * (1 - std::exp(-12 / 5.0));
    mph = top + (60 - top) * (t - 20) / 5;
  } else if (t < 40) {
    throttle = 20;
    mph = 60;
  } else if (t < 50) {  // slowing down
    mph = 60 * (50 - t) / 10;
  }
  // Four gears, shifting at 35, 60 and 90 mph; the engine idles below a crawl.
  const double per_mph = mph < 35 ? 150 : mph < 60 ? 90 : mph < 90 ? 62 : 50;
  const double rpm = std::clamp(std::max(750.0, mph * per_mph), 750.0, 5800.0);
  const double coolant_f = 70 + (195 - 70) * std::min(1.0, std::max(0.0, seconds) / 120);
  return {rpm, throttle, mph, coolant_f};
}

Pack DrivePack(EcmKind ecm, double seconds) {
  Pack p = IdlePack(ecm);
  const DriveBytes at = DriveLayout(ecm);
  const DriveMoment m = DriveAt(seconds);
  const double rpm = m.rpm, throttle = m.throttle, mph = m.mph, coolant_f = m.coolant_f;
  const double tps_volts = 0.54 + throttle * (4.5 - 0.54) / 100;

  B(p, at.rpm) = Clamp8(rpm / 25);
  B(p, at.tps_volts) = Clamp8(tps_volts * 255 / 5);
  B(p, at.speed) = Clamp8(std::floor(mph));
  if (at.speed_frac != 0) B(p, at.speed_frac) = Clamp8((mph - std::floor(mph)) * 256);
  if (at.tps_percent != 0) B(p, at.tps_percent) = Clamp8(throttle * 2.56);
  B(p, at.coolant) = Clamp8((coolant_f + 40) / 1.35);
  const long run = 120 + std::lround(std::max(0.0, seconds));
  B(p, at.run_time) = static_cast<std::uint8_t>((run >> 8) & 0xFF);
  B(p, at.run_time + 1) = static_cast<std::uint8_t>(run & 0xFF);
  const LoopBytes loop = LoopLayout(ecm);
  const double map = EngineModel::MapOf(rpm, throttle);
  if (loop.map != 0) B(p, loop.map) = MapCount(ecm, map);
  if (loop.maf != 0) {
    const long airflow =
        std::clamp(std::lround(EngineModel::AirflowOf(rpm, map) * 256), 0L, 65535L);
    B(p, loop.maf) = static_cast<std::uint8_t>(airflow >> 8);
    B(p, loop.maf + 1) = static_cast<std::uint8_t>(airflow & 0xFF);
  }
  return p;
}

void ApplyEngine(EcmKind ecm, const EngineState& s, bool knocking, Pack& p) {
  const LoopBytes at = LoopLayout(ecm);
  B(p, at.cell) = static_cast<std::uint8_t>(s.cell);
  for (std::size_t bank = 0; bank < 2; ++bank) {
    if (at.blm[bank] == 0) continue;
    B(p, at.blm[bank]) = Clamp8(s.block_learn[bank]);
    B(p, at.integrator[bank]) = Clamp8(s.integrator[bank]);
    B(p, at.o2[bank]) = Clamp8(s.o2_mv / 4.42);
  }
  std::uint8_t& status = B(p, at.status);
  status = static_cast<std::uint8_t>(status & ~0x82);
  if (s.closed_loop) status |= 0x80;
  if (s.learning) status |= 0x02;
  B(p, at.knock) = static_cast<std::uint8_t>(s.knock_counter);
  B(p, at.retard) = knocking ? RetardCount(ecm, 4) : 0;
}

Drive::Drive(std::map<int, double> fuel_error, std::map<int, double> fuel_error_right,
             std::map<int, double> knock)
    : engine_(fuel_error, std::move(fuel_error_right), knock), knock_(std::move(knock)) {}

Pack Drive::Next(EcmKind ecm, double seconds) {
  Pack p = DrivePack(ecm, seconds);
  const DriveMoment m = DriveAt(seconds);
  const EngineState& s = engine_.Step(seconds, {m.rpm, m.throttle, (m.coolant_f - 32) / 1.8});
  ApplyEngine(ecm, s, knock_.count(s.cell) > 0, p);
  return p;
}

}  // namespace gmecm::sim
