/*
 * Builds one set of made-up form tables and gives it in two shapes: as the tables themselves and
 * as the text of a form file. FixtureFormFileText prints what FixtureForms returns, so the two
 * agree by construction, and a change to the tables reaches the file as well. The remaining
 * functions supply settings, split log lines and make up values for such tests.
 */
#include "support/form_fixture.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

#include "support/temp_dir.hpp"
#include "util/one_based.hpp"

namespace gmecm::test {

using logging::EcmType;
using logging::FormTables;

int FixtureStatusByte(int k) {
  // The step 5 shares no factor with 63, so the results for k = 1..20 are all different and lie in
  // 1..63. For example, k = 1 gives 6, k = 12 gives 61 and k = 13 wraps round to 3.
  return (k * 5) % 63 + 1;
}

FormTables FixtureForms(EcmType type) {
  FormTables t;
  for (int n = 1; n <= decode::kRawByteCount; ++n) {
    util::At(t.RawByteNames, n) = "R" + std::to_string(n);
    util::At(t.ValueLabels, n) = "Raw byte " + std::to_string(n);
  }
  const decode::EcmProfile* ecm = decode::ProfileOf(type);
  // A type without a profile gets no status bytes, but its raw bytes and computed values are still
  // filled.
  const int count = ecm != nullptr ? ecm->StatusByteCount : 0;
  for (int k = 1; k <= count; ++k) {
    util::At(t.StatusBytes, k) = FixtureStatusByte(k);
    for (int b = 0; b < 8; ++b)
      util::At(util::At(t.BitNames, k), b) = "S" + std::to_string(k) + "b" + std::to_string(b);
  }
  t.StatusByteCount = count;
  static const char* const kPictures[] = {"#####", "###.##", "##.###", "######.#"};
  for (int v = decode::kFirstComputedValue; v <= decode::kValueCount; ++v) {
    // Every other label starts with blanks, as screen layouts have them.
    util::At(t.ValueLabels, v) = (v % 2 == 0 ? "   V" : "V") + std::to_string(v);
    // Pictures are stored from value 64 on, hence the offset: value 70 goes to slot 7 and gets
    // picture 70 % 4 = 2, "##.###".
    util::At(t.ValuePictures, v - 63) = kPictures[v % 4];
  }
  return t;
}

std::string FixtureFormFileText(EcmType type) {
  // Three blocks follow one another: raw bytes such as "7,R7,Raw byte 7", status bytes such as
  // "6,S1b0,...,S1b7", then the labels and pictures. The quotes show where a label's leading
  // blanks begin.
  const FormTables t = FixtureForms(type);
  std::string text;
  for (int n = 1; n <= decode::kRawByteCount; ++n)
    text += std::to_string(n) + "," + util::At(t.RawByteNames, n) + "," +
            util::At(t.ValueLabels, n) + "\r\n";
  for (int k = 1; k <= t.StatusByteCount; ++k) {
    text += std::to_string(util::At(t.StatusBytes, k));
    for (const std::string& name : util::At(t.BitNames, k)) text += "," + name;
    text += "\r\n";
  }
  for (int v = decode::kFirstComputedValue; v <= decode::kValueCount; ++v)
    text += "\"" + util::At(t.ValueLabels, v) + "\"," + util::At(t.ValuePictures, v - 63) + "\r\n";
  return text;
}

void WriteFixtureFormFile(const std::filesystem::path& dir, EcmType type) {
  const decode::EcmProfile* ecm = decode::ProfileOf(type);
  if (ecm == nullptr) throw std::runtime_error("no form file without an ECM type");
  std::ofstream out(dir / std::string(ecm->FormFileName), std::ios::binary);
  out << FixtureFormFileText(type);
  // A failed open leaves the stream in a failed state too, so this check also catches a missing
  // folder.
  if (!out) throw std::runtime_error("cannot write the form file");
}

config::Settings FixtureSettings(float ecm_type, const std::string& log_file_name) {
  config::Settings s;
  s.LogFileName = log_file_name;
  s.LogSize = 0;
  s.EcmMode = 1;
  s.BaudRate = 8192;
  s.UpdateTime = 0.25f;
  s.VssFactor = 1;
  s.PassTrigger = 5;
  s.EcmType = ecm_type;
  s.DatalogMode = 0;
  s.TpsZeroVolts = 0.54f;
  s.TpsWotVolts = 4.5f;
  s.DiskBufferSize = 1;
  s.VehicleWeight = 3500;
  s.ComPort = 1;
  return s;
}

std::vector<std::string> LineColumns(std::string line) {
  EXPECT_TRUE(line.ends_with("\r\n")) << line;
  // Cuts off the CR LF, which would otherwise stay on the last column.
  line.resize(line.size() - 2);
  return CsvColumns(line);
}

float FittingValue(const std::string& picture, int n) {
  // Counts the positions before the point: "###.##" gives 3. A picture without a point is taken
  // whole, so "#####" gives 5.
  const std::size_t integer = picture.substr(0, picture.find('.')).find_last_of('#') + 1;
  float top = 1;
  // `top` has one digit more than the value will use: three positions give 100, and the value
  // stays below 78. That leaves a position for the sign.
  for (std::size_t i = 1; i < integer; ++i) top *= 10;
  const float value = top * 0.9f * static_cast<float>(n % 7) / 7.0f;
  // With "###.##", n = 4 gives 100 * 0.9 * 4/7 = 51.4, and n = 3 gives 38.6, which becomes -3.86.
  // A multiple of 7 gives zero.
  return n % 2 == 1 && integer >= 2 ? -value / 10 : value;
}

}  // namespace gmecm::test
