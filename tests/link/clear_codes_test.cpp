// Mode 10 on the real serial path: the virtual ECM's codes (--codes, --sticky, --no-clear)
// and the program's request that clears them.
#include "link/clear_codes.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/frame.hpp"
#include "support/emulator.hpp"
#include "support/program_fixture.hpp"
#include "util/one_based.hpp"

namespace gmecm::link {
namespace {

TEST(ClearCodes, TheRequestIsModeTenOnTheF4TypesAndTheEcm165HasNone) {
  const decode::EcmProfile& ecm165 = *decode::ProfileOf(decode::EcmType::kEcm165);
  EXPECT_TRUE(ecm165.ClearCodesRequest.empty());
  for (decode::EcmType type : {decode::EcmType::kEcm730, decode::EcmType::kLt1}) {
    const decode::EcmProfile& ecm = *decode::ProfileOf(type);
    SCOPED_TRACE(std::string(ecm.Name));
    // Copied into a vector so that the comparison covers length and content together and a failure
    // prints both byte lists.
    EXPECT_EQ(std::vector<std::uint8_t>(ecm.ClearCodesRequest.begin(), ecm.ClearCodesRequest.end()),
              (std::vector<std::uint8_t>{0xF4, 0x56, 0x0A, 0xAC}));
    // The last byte brings the sum of the whole request to zero in eight bits: F4 + 56 + 0A + AC
    // is 200 hex, whose low byte is 0.
    EXPECT_EQ(Checksum(ecm.ClearCodesRequest), 0);
  }
}

TEST(ClearCodes, TheVirtualEcmsCodesGoExceptStickyOnesAndNoClearKeepsThemAll) {
  NEED_EMULATOR();
  struct Case {
    const char* name;
    const char* ecm;
    // Has to name the same ECM as `ecm`: this one sets up the program, the other the emulator.
    float ecm_type;
    std::vector<std::string> args;
    int before[3];  // data bytes 3, 4, 5 before the clear
    ClearOutcome outcome;
    int after[3];
  };
  // 730: 23 is byte 3 bit 0, 42 byte 5 bit 5, 45 byte 5 bit 2. LT1: 34 is byte 4 bit 0,
  // 27 and 28 byte 4 bits 4 and 3, 42 byte 5 bit 5.
  const Case cases[] = {
      {"730",
       "730",
       2,
       {"--codes", "23,42"},
       {0x01, 0x00, 0x20},
       ClearOutcome::kAnswered,
       {0, 0, 0}},
      {"730 sticky",
       "730",
       2,
       {"--codes", "23", "--sticky", "45"},
       {0x01, 0x00, 0x04},
       ClearOutcome::kAnswered,
       {0, 0, 0x04}},
      {"LT1",
       "lt1",
       3,
       {"--codes", "27,28,34,42"},
       {0, 0x19, 0x20},
       ClearOutcome::kAnswered,
       {0, 0, 0}},
      {"730 no clear",
       "730",
       2,
       {"--codes", "23", "--no-clear"},
       {0x01, 0x00, 0x00},
       ClearOutcome::kNoAnswer,
       {0x01, 0x00, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"--ecm", c.ecm, "--verbose"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    test::Emulator emulator(args);
    // An emulator that refuses its arguments leaves the path empty, and its error output then says
    // why.
    ASSERT_FALSE(emulator.path().empty()) << emulator.ErrorOutput();
    test::ProgramFixture b(test::FixtureClock::kReal);
    b.PrepareLink(emulator.path(), c.ecm_type);
    ASSERT_TRUE(OpenPort(b.Exchange())) << b.program.link.PortReport;
    // A reference, so the checks after the second exchange read the new pack's bytes.
    decode::ValueSlots& values = b.program.decode.ValueTable;
    RunExchange(b.Exchange());
    ASSERT_EQ(b.program.link.LinkStatus, kLinkGood);
    // Slots count from 1, so i = 0 to 2 reads bytes 3 to 5. For the LT1, codes 34, 28 and 27 add
    // up in byte 4 as 01 + 08 + 10 = 19 hex.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(util::At(values, 3 + i), c.before[i]) << "byte " << 3 + i;

    EXPECT_EQ(SendClearCodes(b.Exchange(), *decode::FindEcmProfile(c.ecm_type)), c.outcome);
    // The outcome only tells whether the ECM answered; which codes are left shows in a fresh pack.
    RunExchange(b.Exchange());
    ASSERT_EQ(b.program.link.LinkStatus, kLinkGood) << "the link goes on after mode 10";
    for (int i = 0; i < 3; ++i) EXPECT_EQ(util::At(values, 3 + i), c.after[i]) << "byte " << 3 + i;
    // Exactly one, in the unanswered case too: the request did reach the ECM, and silence does not
    // make the program send it again.
    EXPECT_EQ(emulator.RequestCount("F4 56 0A AC"), 1) << emulator.ErrorOutput();
  }
}

TEST(ClearCodes, TheVirtualEcmRefusesACodeItsTypeDoesNotHave) {
  NEED_EMULATOR();
  // Code 62 alone is enough to stop the start, though 23 stands before it in the list.
  test::Emulator emulator({"--ecm", "165", "--codes", "23,62"});
  EXPECT_TRUE(emulator.path().empty());
  EXPECT_NE(emulator.ErrorOutput().find("the ECM 165 has no code 62"), std::string::npos)
      << emulator.ErrorOutput();
}

TEST(ClearCodes, WithNothingOnTheLineTheRequestIsSaidNotToHaveGoneOut) {
  NEED_EMULATOR();
  test::Emulator emulator({"--ecm", "730", "--no-echo", "--silent"});
  test::ProgramFixture b(test::FixtureClock::kReal);
  b.PrepareLink(emulator.path(), 2);
  ASSERT_TRUE(OpenPort(b.Exchange())) << b.program.link.PortReport;
  // Differs from kNoAnswer, which the `--no-clear` case gets: here not even the request's own echo
  // comes back, although the port opened.
  EXPECT_EQ(SendClearCodes(b.Exchange(), *decode::FindEcmProfile(2)), ClearOutcome::kNoEcho);
}

}  // namespace
}  // namespace gmecm::link
