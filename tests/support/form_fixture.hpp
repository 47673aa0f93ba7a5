#pragma once
// Form tables and form files for the data log tests: made-up names that show where each
// column comes from ("R7" is raw byte 7, "S3b0" bit 0 of status byte 3, "V70" value 70).

#include <filesystem>
#include <string>
#include <vector>

#include "config/settings.hpp"
#include "logging/forms.hpp"

namespace gmecm::test {

// The raw byte that status byte k (1..20) names in the fixture.
int FixtureStatusByte(int k);

// The tables the fixture's form file for `type` fills (before the unit suffixes).
logging::FormTables FixtureForms(logging::EcmType type);

// The fixture's form file text for `type`, in the form file format.
std::string FixtureFormFileText(logging::EcmType type);

// Writes the form file of `type` into `dir`.
void WriteFixtureFormFile(const std::filesystem::path& dir, logging::EcmType type);

// The settings defaults for `ecm_type`, with `log_file_name`.
config::Settings FixtureSettings(float ecm_type, const std::string& log_file_name);

// The comma-separated columns of one data log line, which must end in CR LF.
std::vector<std::string> LineColumns(std::string line);

// A value that fits the integer positions of `picture`, negative for odd `n` where the
// sign has room: what a computed value of a log written for a test holds.
float FittingValue(const std::string& picture, int n);

}  // namespace gmecm::test
