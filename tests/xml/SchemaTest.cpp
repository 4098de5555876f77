// The two installation schemas: samples that they must accept and refuse, checked through the
// loader and through xmllint, which must agree; and every data file of the sample installation.
// The schemas accept whatever the readers read; what the reader builds from such documents is
// checked in SchemaGrammarTest.cpp.
#include "XmlTestHelpers.h"

#include <filesystem>

namespace {

using Orvane::XMLLoader;

// One document and the verdict that all three checks in CheckSample must give for it.
struct Sample {
  // Also becomes part of the file name on disk, so it must be unique within its table and use only
  // characters allowed in a file name.
  const char* name;
  const char* text;
  bool valid;
};

// Validates one sample through the loader (from the text and from a file) and through xmllint.
void CheckSample(const char* schemaName, const Sample& sample) {
  SCOPED_TRACE(std::string(schemaName) + ": " + sample.name);
  const std::string schemaPath = TestSupport::StageSchemasDir() + schemaName + ".xsd";
  // The schema name is part of the file name because both tables have samples called "empty-root"
  // and "text-in-root", which would otherwise overwrite each other.
  const std::string file = TestSupport::WriteFile(
      TestSupport::ScratchDir() + "schema-samples/" + schemaName + "-" + sample.name + ".xml",
      sample.text);

  const XmlTest::ParseResult parsed = XmlTest::ParseText(sample.text, schemaName);
  EXPECT_EQ(parsed.ok, sample.valid) << parsed.errorText;
  // An accepted document must also leave the error text empty, so a message reported along with a
  // successful parse fails the test. For a refused one the wording is left open.
  if (sample.valid) {
    EXPECT_EQ(parsed.errorText, "");
  }

  // The second pass reads the same text from disk: the argument true marks the first one as a
  // path, not as the document itself. A separate loader keeps the result independent of the parse
  // before it.
  XMLLoader loader(TestSupport::StageSchemasDir());
  std::string errorText;
  EXPECT_EQ(loader.Parse(file, true, schemaName, errorText), sample.valid) << errorText;

  std::string lintOutput;
  // Each check is compared with the expected verdict on its own, so when the library and xmllint
  // disagree, the failing line tells which of them is off.
  EXPECT_EQ(XmlTest::XmllintAccepts(schemaPath, file, &lintOutput), sample.valid) << lintOutput;
}

// The refused samples are a wrong root name, a root in a namespace, and bounds that are no plain
// integers. An empty upper is refused while a Numeric property with no bounds at all is accepted,
// as in "each-value-type". The twenty digits of 18446744073709551615 are accepted because they are
// exactly 2^64 - 1, the largest magnitude the reader converts.
const Sample kDatabaseSamples[] = {
    {"empty-root", "<PropertiesDB/>", true},
    {"every-element-in-any-order",
     "<PropertiesDB>\n"
     "  <!-- comment -->\n"
     "  <node id=\"Top\"><children><c>Grp</c><c>Num</c></children><name>Top</name>\n"
     "    <enableIf><property id=\"Flag\">1</property><interface>JTAG</interface></enableIf>\n"
     "    <disableIf><ConnectionClass>serial</ConnectionClass></disableIf>\n"
     "    <uniqueDefault value=\"x\"><target>ARVENQ</target></uniqueDefault></node>\n"
     "  <group id=\"Grp\"><name>Group</name><children/></group>\n"
     "  <property id=\"Num\"><valueType>Numeric</valueType><target>arvenq</target>\n"
     "    <target>PELDAW</target><name>Clock</name><defaultValue>8</defaultValue>\n"
     "    <lower>-5</lower><upper>+9223372036854775807</upper><readOnly/><hidden/>\n"
     "    <noDefault></noDefault><valueOnDisabled>currentValue</valueOnDisabled>\n"
     "    <uniqueDefault value=\"FROM_DEVICE\"><clockHz>any</clockHz></uniqueDefault>\n"
     "    <uniqueDefault value=\"7\"><partnum>A</partnum><partnum>B</partnum></uniqueDefault>\n"
     "    <disableIf><property id=\"Mode\">Fast</property></disableIf></property>\n"
     "  <property id=\"List\"><name>List</name><valueType>ChoiceList</valueType>\n"
     "    <values><value>A</value><item>B</item></values><defaultValue>A</defaultValue></property>\n"
     "  <property id=\"Go\"><name>Go</name><valueType>Button</valueType><action>run</action>"
     "</property>\n"
     "</PropertiesDB>",
     true},
    {"each-value-type",
     "<PropertiesDB>"
     "<property id=\"a\"><name>a</name><valueType>String</valueType></property>"
     "<property id=\"b\"><name>b</name><valueType>StringList</valueType></property>"
     "<property id=\"c\"><name>c</name><valueType>ChoiceList</valueType></property>"
     "<property id=\"d\"><name>d</name><valueType>Numeric</valueType></property>"
     "<property id=\"e\"><name>e</name><valueType>Boolean</valueType></property>"
     "<property id=\"f\"><name></name><valueType>Text</valueType></property>"
     "<property id=\"g\"><name>g</name><valueType>Button</valueType></property>"
     "</PropertiesDB>",
     true},
    {"other-root-name", "<Database><node id=\"n\"><name>N</name></node></Database>", false},
    {"entry-without-id", "<PropertiesDB><node><name>N</name></node></PropertiesDB>", true},
    {"entry-with-empty-id",
     "<PropertiesDB><group id=\"\"><name>G</name></group></PropertiesDB>", true},
    {"node-without-name", "<PropertiesDB><node id=\"n\"/></PropertiesDB>", true},
    {"group-with-two-names",
     "<PropertiesDB><group id=\"g\"><name>A</name><name>B</name></group></PropertiesDB>", true},
    {"property-without-name",
     "<PropertiesDB><property id=\"p\"><valueType>String</valueType></property></PropertiesDB>",
     true},
    {"property-without-value-type",
     "<PropertiesDB><property id=\"p\"><name>P</name></property></PropertiesDB>", true},
    {"property-with-two-value-types",
     "<PropertiesDB><property id=\"p\"><name>P</name><valueType>String</valueType>"
     "<valueType>Numeric</valueType></property></PropertiesDB>",
     true},
    {"unknown-value-type",
     "<PropertiesDB><property id=\"p\"><name>P</name><valueType>Integer</valueType></property>"
     "</PropertiesDB>",
     true},
    {"value-type-with-spaces",
     "<PropertiesDB><property id=\"p\"><name>P</name><valueType> Numeric</valueType></property>"
     "</PropertiesDB>",
     true},
    {"value-type-in-other-case",
     "<PropertiesDB><property id=\"p\"><name>P</name><valueType>boolean</valueType></property>"
     "</PropertiesDB>",
     true},
    {"lower-not-a-number",
     "<PropertiesDB><property id=\"p\"><name>P</name><valueType>Numeric</valueType>"
     "<lower>ten</lower><upper>20</upper></property></PropertiesDB>",
     false},
    {"lower-with-blank",
     "<PropertiesDB><property id=\"p\"><name>P</name><valueType>Numeric</valueType>"
     "<lower> 1</lower><upper>20</upper></property></PropertiesDB>",
     false},
    {"upper-fraction",
     "<PropertiesDB><property id=\"p\"><name>P</name><valueType>Numeric</valueType>"
     "<lower>1</lower><upper>2.5</upper></property></PropertiesDB>",
     false},
    {"upper-empty",
     "<PropertiesDB><property id=\"p\"><name>P</name><valueType>Numeric</valueType>"
     "<lower>1</lower><upper/></property></PropertiesDB>",
     false},
    {"upper-twenty-digits",
     "<PropertiesDB><property id=\"p\"><name>P</name><valueType>Numeric</valueType>"
     "<lower>1</lower><upper>18446744073709551615</upper></property></PropertiesDB>",
     true},
    {"unique-default-without-value",
     "<PropertiesDB><property id=\"p\"><name>P</name><valueType>String</valueType>"
     "<uniqueDefault><interface>JTAG</interface></uniqueDefault></property></PropertiesDB>",
     true},
    {"marker-with-content",
     "<PropertiesDB><property id=\"p\"><name>P</name><valueType>String</valueType>"
     "<readOnly>false</readOnly></property></PropertiesDB>",
     true},
    {"children-on-a-property",
     "<PropertiesDB><property id=\"p\"><name>P</name><valueType>String</valueType>"
     "<children><c>q</c></children></property></PropertiesDB>",
     true},
    {"target-on-a-node",
     "<PropertiesDB><node id=\"n\"><name>N</name><target>ARVENQ</target></node></PropertiesDB>",
     true},
    {"unknown-entry", "<PropertiesDB><folder id=\"f\"><name>F</name></folder></PropertiesDB>",
     true},
    {"text-in-root", "<PropertiesDB>loose</PropertiesDB>", true},
    {"nested-entry",
     "<PropertiesDB><node id=\"n\"><name>N</name><property id=\"p\"><name>P</name>"
     "<valueType>String</valueType></property></node></PropertiesDB>",
     true},
    {"namespaced-root", "<PropertiesDB xmlns=\"urn:other\"/>", false},
};

// Only the wrong root name is refused. The values are not checked against any type, since a saved
// file does not say which type a property has, so "  12abc" passes like any other text. An empty
// id and escaped characters are accepted too.
const Sample kSavedValueSamples[] = {
    {"empty-root", "<PropertyValues/>", true},
    {"values-as-written",
     "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\" ?>\n"
     "<PropertyValues>\n\n"
     "  <!-- saved -->\n"
     "  <property id=\"ResetType\">\n    <curValue>Core Reset</curValue>\n  </property>\n\n"
     "  <property id=\"Empty\">\n    <curValue/>\n  </property>\n"
     "  <property id=\"Spaces\"><curValue>  12abc</curValue></property>\n"
     "  <property id=\"\"><curValue>&lt;&amp;&gt;</curValue></property>\n"
     "</PropertyValues>\n",
     true},
    {"other-root-name", "<Values><property id=\"a\"><curValue>1</curValue></property></Values>",
     false},
    {"property-without-id",
     "<PropertyValues><property><curValue>1</curValue></property></PropertyValues>", true},
    {"property-without-value", "<PropertyValues><property id=\"a\"/></PropertyValues>", true},
    {"property-with-two-values",
     "<PropertyValues><property id=\"a\"><curValue>1</curValue><curValue>2</curValue>"
     "</property></PropertyValues>",
     true},
    {"value-with-element",
     "<PropertyValues><property id=\"a\"><curValue><b>1</b></curValue></property>"
     "</PropertyValues>",
     true},
    {"nested-property",
     "<PropertyValues><property id=\"a\"><curValue>1</curValue>"
     "<property id=\"b\"><curValue>2</curValue></property></property></PropertyValues>",
     true},
    {"unknown-attribute",
     "<PropertyValues><property id=\"a\" type=\"int\"><curValue>1</curValue></property>"
     "</PropertyValues>",
     true},
    {"unknown-child", "<PropertyValues><value id=\"a\">1</value></PropertyValues>", true},
    {"text-in-root", "<PropertyValues>1</PropertyValues>", true},
};

// CheckSample uses only EXPECT checks, so one bad sample does not stop the rest. The name passed
// along serves both as the schema the loader looks up and as the stem of the .xsd file given to
// xmllint.
TEST(Schemas, DatabaseSchemaAcceptsTheGrammarAndRefusesOnlyWhatCannotBeRead) {
  for (const Sample& sample : kDatabaseSamples) CheckSample("PropertiesDB", sample);
}

TEST(Schemas, SavedValuesSchemaAcceptsTheFormatAndRefusesOnlyOtherRoots) {
  for (const Sample& sample : kSavedValueSamples) CheckSample("PropertiesSaveSetting", sample);
}

// Every file of the sample installation, as staged: the database files validate against the
// database schema, the translator (which is never validated) is at least well-formed.
TEST(Schemas, EverySampleInstallationFileIsAccepted) {
  const std::string schemaPath = TestSupport::StageSchemasDir() + "PropertiesDB.xsd";
  // Counts the files that were validated, so that the test cannot pass merely because the loop
  // found nothing to check.
  int databaseFiles = 0;
  // The files as shipped in data/: other tests put scratch databases into the staged copy.
  for (const auto& entry :
       std::filesystem::directory_iterator(TestSupport::SourceDir() + "data/propertyDB/")) {
    // Files of other kinds in the directory are passed over; they are neither parsed nor counted.
    if (entry.path().extension() != ".xml") continue;
    const std::string path = entry.path().string();
    // Recognised by its exact file name. If the file is renamed, it will be validated as a
    // database and counted as one.
    const bool translator = entry.path().filename() == "FlashPropertiesTranslator.xml";
    SCOPED_TRACE(path);
    XMLLoader loader(TestSupport::StageSchemasDir());
    std::string errorText;
    // A null schema name makes the loader check well-formedness only, which is what the translator
    // gets. The other files are validated in the same call.
    EXPECT_TRUE(loader.Parse(path, true, translator ? nullptr : "PropertiesDB", errorText));
    EXPECT_EQ(errorText, "");
    // Placed after the parse on purpose: the translator has been checked for being well-formed,
    // but it must not reach xmllint with the database schema or raise the count.
    if (translator) continue;
    ++databaseFiles;
    std::string lintOutput;
    EXPECT_TRUE(XmlTest::XmllintAccepts(schemaPath, path, &lintOutput)) << lintOutput;
  }
  // A lower limit rather than an exact number, so further database files can be added without
  // touching the test, while a file that goes missing from the expected four is noticed.
  EXPECT_GE(databaseFiles, 4) << "PropertiesDB.xml, two per-part files and the serial file";
}

}  // namespace
