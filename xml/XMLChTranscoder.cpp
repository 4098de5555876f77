#include "xml/XMLChTranscoder.h"

#include <xercesc/util/XMLString.hpp>
#ifdef _WIN32
#  include <xercesc/util/TransService.hpp>
#  include <cstring>
#endif

namespace Orvane {

namespace {

XMLCh* Transcode(const char* narrow, Narrow form) {
#ifdef _WIN32
  // The parser's local code page is the ANSI one here: text that is not ASCII is read as the
  // UTF-8 it is, and only bytes that are no UTF-8 fall back to the local code page.
  if (narrow != nullptr && form == Narrow::Text) {
    const std::size_t length = std::strlen(narrow);
    bool ascii = true;
    for (std::size_t i = 0; i < length && ascii; ++i) ascii = static_cast<unsigned char>(narrow[i]) < 0x80;
    if (!ascii) {
      try {
        xercesc::TranscodeFromStr wide(reinterpret_cast<const XMLByte*>(narrow), length, "UTF-8");
        return wide.adopt();
      } catch (const xercesc::XMLException&) {
      }
    }
  }
#else
  (void)form;
#endif
  return xercesc::XMLString::transcode(narrow);
}

}  // namespace

XMLChTranscoder::XMLChTranscoder(const char* narrow, Narrow form) : text(Transcode(narrow, form)) {}

XMLChTranscoder::XMLChTranscoder(const std::string& narrow, Narrow form)
    : XMLChTranscoder(narrow.c_str(), form) {}

XMLChTranscoder::~XMLChTranscoder() { xercesc::XMLString::release(&text); }

}  // namespace Orvane
