// Writes a saved-values text (the root "PropertyValues" with its "property" entries) straight
// into a string, entry by entry, keeping no document.
#pragma once

#include <cstdint>
#include <string>

namespace Orvane {

// Where a save sends its entries, in order: each property's id with its value text, or none
// for an entry without a value, both narrow (in the local code page) and both checked as
// text that XML carries and a restore reads.
class SavedValuesOutput {
public:
  virtual void Add(const std::string& id, const std::string* value) = 0;

protected:
  ~SavedValuesOutput() = default;
};

// The text is UTF-8 with the XML declaration, pretty-printed with two spaces per level and
// "\n" line ends, byte for byte as the parser library's DOM serialiser writes the same
// document with pretty-printing on: each entry set off by a blank line, element text with
// & < > and carriage returns escaped, attribute values with & < " and tabs, line feeds and
// carriage returns escaped. Memory running out throws std::bad_alloc, from Add or from Finish
// (the parser library's reserve used on the way counts as that, as in a parse).
class SavedValuesWriter final : public SavedValuesOutput {
public:
  SavedValuesWriter();

  SavedValuesWriter(const SavedValuesWriter&) = delete;
  SavedValuesWriter& operator=(const SavedValuesWriter&) = delete;

  void Add(const std::string& id, const std::string* value) override;
  // The whole text; the writer is spent afterwards.
  std::string Finish();

private:
  std::string text;
  bool entries = false;
  std::uint64_t reserveUses;
};

}  // namespace Orvane
