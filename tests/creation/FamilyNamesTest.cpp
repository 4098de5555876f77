// The mapping of the host's instruction-set names onto database family names.
#include <gtest/gtest.h>

#include <string>

#include "shell/FamilyNames.h"
#include "support/TestNames.h"

namespace {

// Checks the function that turns an instruction-set name into a database family name, one input
// and expected result at a time. All tables run through the same test, and they are split by the
// kind of match: whole names, prefixes, Cortex names and substrings. Many rows sit on the border
// between two rules, so they fix the order in which the rules are tried as well as their results.
struct NameCase {
  const char* isa;
  const char* family;
};

// Prints the name in quotes, so that the trailing space of "ARM9 " and the empty name can be seen.
void PrintTo(const NameCase& c, std::ostream* out) { *out << '"' << c.isa << '"'; }

class FamilyNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(FamilyNames, MapsTheNameByTheFirstRuleThatMatches) {
  EXPECT_EQ(Orvane::NormaliseIsaName(GetParam().isa), GetParam().family) << GetParam().isa;
}

// Nearly equal names mark the limits of a whole-name match: "ARM9 " with its space is not ARM9,
// and PELDAS1 to PELDAS3 fold into PELDAS while PELDAS4 stays as it is.
INSTANTIATE_TEST_SUITE_P(
    Equality, FamilyNames,
    ::testing::Values(
        // Whole names, after upper-casing; the two serial names ignore case on their own.
        NameCase{"arm9", "ARVENC"}, NameCase{"ARM9", "ARVENC"}, NameCase{"Arm7", "ARVENB"},
        NameCase{"ARM11", "ARVEND"}, NameCase{"ARM7TDMI", "ARM7TDMI"},
        NameCase{"arm7tdmi", "ARM7TDMI"}, NameCase{"ARM9 ", "ARM9 "},
        NameCase{"Cortex_M3_tarsella_serial", "ARVENQ"},
        NameCase{"CORTEX_M3_TARSELLA_SERIAL", "ARVENQ"},
        NameCase{"cortex_m3_TARSELLA_serial", "ARVENQ"},
        NameCase{"PELDAW_tarsella_serial", "PELDAW"}, NameCase{"peldaw_Tarsella_Serial", "PELDAW"},
        NameCase{"peldam", "PELDAN"}, NameCase{"PELDAM_1", "PELDAM_1"},
        NameCase{"PELDAP1", "PELDAP"}, NameCase{"peldap2", "PELDAP"}, NameCase{"PELDAP", "PELDAP"},
        NameCase{"PELDAR1", "PELDAR"}, NameCase{"PELDAS1", "PELDAS"}, NameCase{"PELDAS2", "PELDAS"},
        NameCase{"peldas3", "PELDAS"}, NameCase{"PELDAS4", "PELDAS4"}),
    TestSupport::NamedBy(&NameCase::isa));

// The longer prefix has to be tried first: cs_dap_pc_2 also begins with CS_DAP, and would give
// that family if the order were turned round.
INSTANTIATE_TEST_SUITE_P(
    Prefixes, FamilyNames,
    ::testing::Values(NameCase{"cs_dap_pc_2", "CS_DAP_PC"}, NameCase{"CS_DAP_PC", "CS_DAP_PC"},
                      NameCase{"CS_DAP_P", "CS_DAP"}, NameCase{"cs_dap_1", "CS_DAP"},
                      NameCase{"CS_DAP", "CS_DAP"}, NameCase{"CS_DA", "CS_DA"},
                      NameCase{"solvantra", "SOLVANTRAS"}, NameCase{"Solvantra2", "SOLVANTRAS"},
                      NameCase{"SOLVANTR", "SOLVANTR"},
                      // Earlier rows win over the substring rows.
                      NameCase{"SOLVANTRA_X77", "SOLVANTRAS"},
                      NameCase{"CS_DAP_CORTEX", "CS_DAP"}),
    TestSupport::NamedBy(&NameCase::isa));

// Arm_Cortex_M4 shows the effect of the start position: from position 6 on the text is "rtex_M4",
// whose R is found before the M is looked for, so the result is ARVENK. In the same way M0 is
// tried before the plain M. A Cortex name does not go on to the substring rules, so Cortex_X77
// comes back unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cortex, FamilyNames,
    ::testing::Values(NameCase{"cortex_a9", "ARVENG"}, NameCase{"CortexA8", "ARVENF"},
                      NameCase{"Cortex_R5", "ARVENK"}, NameCase{"Cortex_M0", "ARVENL"},
                      NameCase{"Cortex_M0+", "ARVENL"}, NameCase{"Cortex_M4", "ARVENQ"},
                      NameCase{"Cortex-A15", "ARVENH"}, NameCase{"CORTEX_A53", "ARVENJ"},
                      // A8 is looked for in the whole name, the others from position 6 on.
                      NameCase{"A8_Cortex", "ARVENF"}, NameCase{"Cortex_A9_A8", "ARVENF"},
                      NameCase{"CortexR", "ARVENK"}, NameCase{"Arm_Cortex_M4", "ARVENK"},
                      // No core rule matches: the name as given, in its own letter case.
                      NameCase{"Cortex_A7", "Cortex_A7"}, NameCase{"cortex_a7", "cortex_a7"},
                      NameCase{"Cortex", "Cortex"}, NameCase{"Cortex_X77", "Cortex_X77"},
                      NameCase{"Cortex_M_X77", "ARVENQ"}),
    TestSupport::NamedBy(&NameCase::isa));

// X77 is tried before X79, so a name with both gives VLX77. A name that matches nothing comes back
// in upper case, as "abc" does, unlike an unmatched Cortex name.
INSTANTIATE_TEST_SUITE_P(Substrings, FamilyNames,
                         ::testing::Values(NameCase{"x77", "VLX77"}, NameCase{"VLX77", "VLX77"},
                                           NameCase{"abcx79def", "VLX79"},
                                           NameCase{"X77X79", "VLX77"}, NameCase{"X7", "X7"},
                                           NameCase{"abc", "ABC"}, NameCase{"", ""}),
                         TestSupport::NamedBy(&NameCase::isa));

}  // namespace
