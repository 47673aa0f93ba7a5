#pragma once
// Picture strings: templates such as "######.####_," that turn numbers into text for the
// screen, the data logs and the pass log.
//
// A picture is read left to right. "_" makes the next character literal. A numeric field
// is a run of "#" (or a "." directly followed by "#") with at most one decimal point; a ","
// after or between the integer "#" adds one position and switches on thousands grouping.
// Everything else is literal. The values fill the fields in order; the picture starts
// again from its beginning when values remain, and when they run out the literals up to
// the next field close the text.
//
// A value is rounded half away from zero on its exact decimal expansion. When it does
// not fit its field, a "%" goes in front and the number takes the room it needs; when it
// misses more than four positions it is written as a mantissa with the field's decimals
// and a signed two-digit exponent ("%1.2346E+10").

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace gmecm::uikit {

// The most digit positions (integer positions, commas included, plus decimals) a field
// may have.
inline constexpr int kMaxFieldPositions = 24;

struct PictureResult {
  std::string text;
  bool ok = true;
  std::string error;  // in words, when !ok; text is then empty
};

// Renders the values through the picture. A field of more than kMaxFieldPositions
// positions, or values given to a picture without a field, is an error. With no values
// the text is the literals up to the first field.
PictureResult RenderPicture(std::string_view picture, std::span<const float> values);

// For the program's own fixed pictures: the rendered text, or an empty text on error.
std::string Picture(std::string_view picture, std::initializer_list<float> values);

}  // namespace gmecm::uikit
