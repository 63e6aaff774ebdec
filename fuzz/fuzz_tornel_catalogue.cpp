// The engine's message-catalogue file reader, and its texts used as formats
// with arguments of every class, as the engine's print functions use them.
#include <cstring>
#include <string>

#include "fuzz_common.h"
#include "tornel/util/TRNError.h"
#include "tornel/util/langmessages.h"

// Parses the input as a catalogue, then pushes each stored text through the formatting,
// line-building and fatal-message paths, checking length limits at each stage. The entries live
// outside the try block, so whatever was stored before a parse failure is still exercised.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  trn_internal::CatalogueEntries entries;
  try {
    trn_internal::parseCatalogue(data, size, "/english.messages/trn2.103/trnAiff.english.msg",
                                 entries);
  } catch (const trn_2_103_6::KernelExit &e) {
    TAVOFUZZ_CHECK(e.getCode() == -42);
    TAVOFUZZ_CHECK(std::strlen(e.what()) <= 1023);
  }
  for (const auto &e : entries) {
    TAVOFUZZ_CHECK(!e.first.empty() && e.first.size() <= trn_internal::kMaxKeyLength);
    TAVOFUZZ_CHECK(e.second.size() <= trn_internal::kMaxTextLength);
    TAVOFUZZ_CHECK(e.first.find_first_of(" \t\r\n") == std::string::npos);
    std::string out;
    // The text acts as the format, so the input decides which conversions meet these int, string,
    // double, long and char arguments.
    CreateMessageString(out, e.second.c_str(), 7, "text", 2.5, -1L, 'c', 1e300);
    TAVOFUZZ_CHECK(out.size() <= 2047);
    const std::string line = trn_internal::paramLineFormat(e.second.c_str());
    TAVOFUZZ_CHECK(line.size() <= 219 && line.back() == '\n');
    (void)trn_internal::formatText(trn_internal::kFormatLimit, line.c_str(), 3, 0.5);
    try {
      // An exit raised here is caught inside the loop, so the remaining entries still run.
      MessageDie(e.second.c_str(), "a", 1);
    } catch (const trn_2_103_6::KernelExit &x) {
      TAVOFUZZ_CHECK(std::strlen(x.what()) <= 1023);
    }
  }
  return 0;
}
