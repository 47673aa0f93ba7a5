#pragma once
// The two header lines of a data log.
//
// Line 1 says when the log began, for which ECM and in which column set:
//   Date :03-14-2002 Time :21:05:09, 165, big
// (the plotter reads the time from characters 24-31, so the date is always 10 and the time
// 8 characters). Line 2 names the record columns: "Elapsed(s)", in Full logs the 63 raw
// byte names and the eight bit names of every status byte, then the labels of values 64 to
// 88. Both lines end with CR LF.

#include <string>
#include <string_view>

#include "logging/forms.hpp"

namespace gmecm::logging {

// A computed value label as the header writes it: leading blanks become one blank, a
// label that starts with anything else is kept whole. A label of blanks only is one blank.
std::string HeaderLabel(std::string_view label);

// Header line 1, CR LF included; the ECM as its profile's short name and ", " ("165, "),
// nothing without a profile.
std::string HeaderLine1(std::string_view date, std::string_view time, const decode::EcmProfile* ecm,
                        bool full);

// Header line 2, CR LF included; `status_byte_count` status bytes of `forms` (at most 20)
// give the bit columns of a Full log.
std::string HeaderLine2(const FormTables& forms, int status_byte_count, bool full);

}  // namespace gmecm::logging
