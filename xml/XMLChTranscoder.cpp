#include "xml/XMLChTranscoder.h"

#include <xercesc/util/XMLString.hpp>

namespace Orvane {

XMLChTranscoder::XMLChTranscoder(const char* narrow) : text(xercesc::XMLString::transcode(narrow)) {}

XMLChTranscoder::XMLChTranscoder(const std::string& narrow) : XMLChTranscoder(narrow.c_str()) {}

XMLChTranscoder::~XMLChTranscoder() { xercesc::XMLString::release(&text); }

}  // namespace Orvane
