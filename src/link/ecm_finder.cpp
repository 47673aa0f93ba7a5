/*
 * Finds which ECM is on the line by running real exchanges under a borrowed type. FindAnsweringEcm
 * tries the dialects in turn through AnswersAs, then takes the PROM ID from the value table the
 * good exchange filled. Where two types share a dialect, the chatter collected in link.Signs
 * decides between them.
 */
#include "link/ecm_finder.hpp"

#include "config/settings.hpp"

namespace gmecm::link {

bool AnswersAs(LinkContext& c, const decode::EcmProfile& ecm, int tries, bool* echo) {
  config::Settings as = c.settings;
  as.EcmType = static_cast<float>(static_cast<int>(ecm.Type));
  LinkContext probe{c.kit, as, c.link, c.ValueTable, c.PollKeys};
  const float links_to_go = c.link.LinksToGo;
  bool good = false;
  for (int n = 0; n < tries && !good; ++n) {
    RunExchange(probe);
    // Raised but never cleared, so one flag can gather the echo over several calls.
    if (echo != nullptr && c.link.ReplyBytes > 0) *echo = true;
    good = c.link.LinkStatus == kLinkGood;
  }
  // Probing must not use up the caller's count.
  c.link.LinksToGo = links_to_go;
  return good;
}

const decode::EcmProfile& F4TypeBySigns(const LinkState& link, bool& certain) {
  const ChatterKind kind = link.Signs.Chatter();
  // Without telling chatter the 730 is returned and certain is false.
  certain = kind == ChatterKind::kCcm || kind == ChatterKind::kFBody;
  return *decode::ProfileOf(kind == ChatterKind::kFBody ? decode::EcmType::kLt1
                                                        : decode::EcmType::kEcm730);
}

EcmFinding FindAnsweringEcm(LinkContext& c, const decode::EcmProfile* skip, int tries) {
  EcmFinding finding;
  // One profile of each dialect: the 730 stands for the F4 dialect.
  const decode::EcmType dialects[] = {decode::EcmType::kEcm165, decode::EcmType::kEcm730};
  for (decode::EcmType type : dialects) {
    const decode::EcmProfile& ecm = *decode::ProfileOf(type);
    // Compares dialects, not types: skipping the LT1 skips the 730 too.
    if (skip != nullptr && skip->MessageId == ecm.MessageId) continue;
    if (!AnswersAs(c, ecm, tries, &finding.echo)) continue;
    finding.PromId = static_cast<int>(c.ValueTable[1]) * 256 + static_cast<int>(c.ValueTable[2]);
    if (ecm.MessageId == 0x80) {
      finding.ecm = &ecm;
      finding.certain = true;
    } else {
      finding.ecm = &F4TypeBySigns(c.link, finding.certain);
    }
    return finding;
  }
  // No type answered, but echo may still be true.
  return finding;
}

std::string FindingText(const EcmFinding& finding) {
  if (finding.ecm == nullptr) return "No ECM answers";
  const std::string prom = " (PROM ID " + std::to_string(finding.PromId) + ")";
  const std::string name(finding.ecm->Name);
  if (finding.certain) return (name.starts_with("ECM") ? "An " : "A ") + name + " answers" + prom;
  return "An ECM 730 or a '93 LT1 answers" + prom + "; the line does not tell which";
}

}  // namespace gmecm::link
