// The standard model readers: the table format and the classic model format
// read strictly, each number the double nearest to its text.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "structure/model_reader.hpp"
#include "structure/structure_error.hpp"

namespace pepchain::structure {
namespace {

std::string ErrorOf(const std::string& text, const char* file = "m") {
  try {
    ReadModels(text, file);
  } catch (const StructureError& error) {
    return error.Text();
  }
  return "no error";
}

TEST(ModelReader, ClassicModelsReadEveryLineEnd) {
  // Commas, blanks and tabs separate items; LF, CR LF and CR end lines; the
  // classic number syntax; a Ctrl-Z ends the data; blank lines after the
  // last residue are no items.
  const char* texts[] = {
      "2\r\n2\r\n3\r\n1,-57,-47\r\n2,-57.5,-47\r\n",
      "2\n2\n3\n1,-57,-47\n2,-57.5,-47\n",
      "2\r2\r3\r1, -57, -47\r2 ,-57.5 , -47",
      "2 2 3\n1\t-57\t-47\n2\t-57.5\t-47\n\n \r\n",
      "2.0\n2\n3e0\n1 -57 -47 2 -57.5 -47\n",
      "&H2\n&O2\n3#\n1,-5.7D1,-47!\n2%,-575E-1,-4.7d+1\n",
      "2\n2\n3\n1,-57,-47\n2,-57.5,-47\n\x1a,junk\n",
  };
  for (const char* text : texts) {
    const ModelSet set = ReadModels(text, "m.mod");
    ASSERT_EQ(set.Residues(), 2) << text;
    ASSERT_EQ(set.Models(), 1);
    EXPECT_EQ(set.phi, (std::vector<double>{-57, -57.5}));
    EXPECT_EQ(set.psi, (std::vector<double>{-47, -47}));
    EXPECT_EQ(set.omega, (std::vector<double>{180, 180}));
    EXPECT_TRUE(set.warnings.empty());
    EXPECT_EQ(set.sequence[0]->name, "GLY");
  }
}

TEST(ModelReader, NumbersAreTheNearestDoubles) {
  const ModelSet set = ReadModels("2\n1\n3\n1,-57.29577951308232,+0.1\n", "m");
  EXPECT_EQ(set.phi[0], -57.29577951308232);
  EXPECT_EQ(set.psi[0], 0.1);
}

TEST(ModelReader, WrongMarkersAreWarnings) {
  const ModelSet set = ReadModels("1\n1\n4\n1,-57,-47\n", "m");
  EXPECT_EQ(set.warnings,
            (std::vector<std::string>{"first marker: WRONG FILE", "second marker: WRONG FILE"}));
}

TEST(ModelReader, ClassicModelFaultsNameTheItem) {
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {"2\n3\n3\n1,-57,-47\n2,abc,-47\n3,-57,-47\n", "m: residue 2 of 3, phi: not a number: abc"},
      {"2\n3\n3\n1,-57,-47\n2,nan,-47\n", "m: residue 2 of 3, phi: not a number: nan"},
      {"2\n3\n3\n1,-57,-5x7\n", "m: residue 1 of 3, psi: not a number: -5x7"},
      {"2\n1\n3\n1,inf,-47\n", "m: residue 1 of 1, phi: not a number: inf"},
      {"2\n1\n3\n1,-57,1e999\n", "m: residue 1 of 1, psi: not a finite number: 1e999"},
      {"2\n1\n3\nx,-57,-47\n", "m: residue 1 of 1, label: not a number: x"},
      {"2\n1\n3\n1,,-47\n", "m: residue 1 of 1, phi: empty item"},
      {"2\n2\n3\n1,-57,-47,\n2,-57,-47\n", "m: residue 2 of 2, label: empty item"},
      {"2\n0\n3\n", "m: residue count: 0: a model has at least 1 residue"},
      {"2\n-5\n3\n", "m: residue count: -5: a model has at least 1 residue"},
      {"2\n2.5\n3\n", "m: residue count: not a whole number: 2.5"},
      {"2\n100001\n3\n", "m: residue count: 100001: at most 100000 residues"},
      {"2\n3\n3\n1,-57,-47\n2,-57,-47\n", "m: residue 3 of 3, label: Input past end of file"},
      {"2\n1\n3\n1,-57,-47\n2,-57,-47\n",
       "m: after residue 1 of 1: more rows than announced: 2,-57,-47"},
      {"2\n1\n3\n1,-57,-47,\n", "m: after residue 1 of 1: more rows than announced: an empty item"},
      {"2 2 3\n\n1,-57,-47\n", "m: residue 1 of 2, label: empty item"},
      {"2\n1.5\n3\n1,-57,-47\n", "m: residue count: not a whole number: 1.5"},
      {std::string("2\n1\n3\n1,1\0"
                   "1,1\n",
                   14),
       std::string("m: residue 1 of 1, phi: not a number: 1\0"
                   "1",
                   41)},
      {"\xFF\xFE"
       "2\n",
       "m: the text is UTF-16 (little-endian), as its byte-order mark says; save it as UTF-8"},
      {"", "m: first marker: Input past end of file"},
      {"two\n", "m: first marker: not a number: two"},
      // Items as written: the front end escapes the whole message.
      {"2\n1\n3\n1,\x1b[2J,-47\n", "m: residue 1 of 1, phi: not a number: \x1b[2J"},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorOf(c.text), c.error) << c.text;
}

TEST(ModelReader, TablesReadTheirColumns) {
  // Tab- and comma-separated, LF and CR LF, columns in any order and case,
  // blanks around values, empty lines skipped, an empty omega 180.
  const char* texts[] = {
      "phi\tpsi\n-57\t-47\n-139\t135\n",
      "PSI,Phi\r\n-47,-57\r\n135,-139\r\n",
      "residue , phi , psi , omega\n\nGLY, -57, -47, 180\nG, -139 , 135,\n",
  };
  for (const char* text : texts) {
    const ModelSet set = ReadModels(text, "t");
    ASSERT_EQ(set.Residues(), 2) << text;
    ASSERT_EQ(set.Models(), 1);
    EXPECT_FALSE(set.hasModelColumn);
    EXPECT_EQ(set.phi, (std::vector<double>{-57, -139}));
    EXPECT_EQ(set.psi, (std::vector<double>{-47, 135}));
    EXPECT_EQ(set.omega, (std::vector<double>{180, 180}));
    EXPECT_TRUE(set.chi.empty());
  }
}

TEST(ModelReader, TableModelsAreRunsOfRows) {
  const ModelSet set = ReadModels(
      "model\tphi\tpsi\tomega\n"
      "a\t-57\t-47\t180\na\t-57\t-47\t0\n"
      "b\t-139\t135\t180\nb\t-139\t135\t180\n"
      "7\t-75\t145\t180\n7\t-75\t145\t180\n",
      "t");
  EXPECT_TRUE(set.hasModelColumn);
  EXPECT_EQ(set.names, (std::vector<std::string>{"a", "b", "7"}));
  EXPECT_EQ(set.Residues(), 2);
  EXPECT_EQ(set.phi, (std::vector<double>{-57, -57, -139, -139, -75, -75}));
  EXPECT_EQ(set.omega, (std::vector<double>{180, 0, 180, 180, 180, 180}));
}

TEST(ModelReader, NumberColumnGivesEachResiduesNumber) {
  // Negative numbers, gaps, jumps back (a run numbered 1001 on between 52
  // and 53) and insertion codes in any order, a letter's case its own; every
  // model numbers its residues alike.
  const ModelSet set = ReadModels(
      "model\tnumber\tphi\tpsi\n"
      "a\t-3\t-57\t-47\na\t52\t-57\t-47\na\t1001\t-57\t-47\na\t1002\t-57\t-47\n"
      "a\t53\t-57\t-47\na\t52B\t-57\t-47\na\t52A\t-57\t-47\na\t52a\t-57\t-47\n"
      "b\t-3\t-57\t-47\nb\t52\t-57\t-47\nb\t1001\t-57\t-47\nb\t1002\t-57\t-47\n"
      "b\t53\t-57\t-47\nb\t52B\t-57\t-47\nb\t52A\t-57\t-47\nb\t52a\t-57\t-47\n",
      "t");
  EXPECT_EQ(set.numbers, (std::vector<ResidueNumber>{{-3, ' '},
                                                     {52, ' '},
                                                     {1001, ' '},
                                                     {1002, ' '},
                                                     {53, ' '},
                                                     {52, 'B'},
                                                     {52, 'A'},
                                                     {52, 'a'}}));
  EXPECT_TRUE(ReadModels("phi\tpsi\n-57\t-47\n", "t").numbers.empty());
}

TEST(ModelReader, ChainColumnGivesRunsOfResidues) {
  // Numbers start afresh in each chain; every model has the first one's chains.
  const ModelSet set = ReadModels(
      "model,chain,number,phi,psi\n"
      "m,A,5,-57,-47\nm,A,6,-57,-47\nm,h2,1,-57,-47\nm,ABCD,1,-57,-47\nm,ABCD,2,-57,-47\n"
      "n,A,5,-57,-47\nn,A,6,-57,-47\nn,h2,1,-57,-47\nn,ABCD,1,-57,-47\nn,ABCD,2,-57,-47\n",
      "t");
  EXPECT_EQ(set.chains, (std::vector<ChainRange>{{"A", 0, 2}, {"h2", 2, 1}, {"ABCD", 3, 2}}));
  EXPECT_EQ(set.numbers.size(), 5u);
  EXPECT_TRUE(ReadModels("phi\tpsi\n-57\t-47\n", "t").chains.empty());
}

TEST(ModelReader, ChainFaultsNameTheRow) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"chain,phi,psi\nA,-57,-47\nB,-57,-47\nA,-57,-47\n",
       "t: row 4, column 1 (chain): chain A again, after the rows of other chains (a chain's rows "
       "stand together)"},
      {"chain,phi,psi\n,-57,-47\n",
       "t: row 2, column 1 (chain): not a chain ID:  (one to four letters and digits)"},
      {"chain,phi,psi\nABCDE,-57,-47\n",
       "t: row 2, column 1 (chain): not a chain ID: ABCDE (one to four letters and digits)"},
      {"chain,phi,psi\nA-1,-57,-47\n",
       "t: row 2, column 1 (chain): not a chain ID: A-1 (one to four letters and digits)"},
      {"model,chain,phi,psi\na,A,-57,-47\na,B,-57,-47\nb,A,-57,-47\nb,A,-57,-47\n",
       "t: model b (from row 4): residue 2 is in chain A, where model a has it in chain B (the "
       "models of a file have the same chains)"},
      {"chain,number,phi,psi\nA,5,-57,-47\nB,1,-57,-47\nB,1,-57,-47\n",
       "t: row 4, column 2 (number): residue number 1 again, as in row 3 (a number names one "
       "residue of a chain)"},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorOf(c.text, "t"), c.error) << c.text;
}

TEST(ModelReader, NumberFaultsNameTheRow) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"number\tphi\tpsi\n\t-57\t-47\n",
       "t: row 2, column 1 (number): not a residue number:  (an integer from -999999 to 999999, "
       "with an insertion code letter after it or none: 52, 52A)"},
      {"number\tphi\tpsi\n5.0\t-57\t-47\n",
       "t: row 2, column 1 (number): not a residue number: 5.0 (an integer from -999999 to "
       "999999, with an insertion code letter after it or none: 52, 52A)"},
      {"number\tphi\tpsi\n1000000\t-57\t-47\n",
       "t: row 2, column 1 (number): not a residue number: 1000000 (an integer from -999999 to "
       "999999, with an insertion code letter after it or none: 52, 52A)"},
      {"number\tphi\tpsi\nA\t-57\t-47\n",
       "t: row 2, column 1 (number): not a residue number: A (an integer from -999999 to 999999, "
       "with an insertion code letter after it or none: 52, 52A)"},
      {"number\tphi\tpsi\n5AB\t-57\t-47\n",
       "t: row 2, column 1 (number): not a residue number: 5AB (an integer from -999999 to "
       "999999, with an insertion code letter after it or none: 52, 52A)"},
      {"number\tphi\tpsi\n5\t-57\t-47\n5\t-57\t-47\n",
       "t: row 3, column 1 (number): residue number 5 again, as in row 2 (a number names one "
       "residue of a chain)"},
      {"number\tphi\tpsi\n5A\t-57\t-47\n5\t-57\t-47\n\n5A\t-57\t-47\n",
       "t: row 5, column 1 (number): residue number 5A again, as in row 2 (a number names one "
       "residue of a chain)"},
      {"phi\tpsi\tnumber\n-57\t-47\t9\n-57\t-47\t8\n-57\t-47\t10\n-57\t-47\t8\n",
       "t: row 5, column 3 (number): residue number 8 again, as in row 3 (a number names one "
       "residue of a chain)"},
      {"chain,number,phi,psi\nA,5,-57,-47\nB,5,-57,-47\nB,6,-57,-47\nB,5,-57,-47\n",
       "t: row 5, column 2 (number): residue number 5 again, as in row 3 (a number names one "
       "residue of a chain)"},
      {"model\tnumber\tphi\tpsi\na\t1\t-57\t-47\na\t2\t-57\t-47\nb\t1\t-57\t-47\nb\t3\t-57\t-47\n",
       "t: model b (from row 4): residue 2 is number 3, where model a numbers it 2 (the models "
       "of a file number their residues alike)"},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorOf(c.text, "t"), c.error) << c.text;
}

TEST(ModelReader, TableFaultsNameRowAndColumn) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"phi\tpsi\n-57\t-47\n-57\tabc\n", "t: row 3, column 2 (psi): not a number: abc"},
      {"phi,psi\n-57,-47\nnan,-47\n", "t: row 3, column 1 (phi): not a number: nan"},
      {"phi,psi\n-57,\n", "t: row 2, column 2 (psi): empty item"},
      {"phi,psi,omega\n-57,-47,-5x7\n", "t: row 2, column 3 (omega): not a number: -5x7"},
      {"phi\tpsi\n-57\t-47\t180\n", "t: row 2: 3 values, but the first row names 2 columns"},
      {"phi\tpsi\tomega\n-57\t-47\n", "t: row 2: 2 values, but the first row names 3 columns"},
      {"phi\tpsi\tomgea\n-57\t-47\t180\n",
       "t: row 1, column 3: unknown column: omgea (the columns are residue, phi, psi, ss, "
       "omega, model, chi1 to chi4, pucker, number, "
       "chain, the geometry columns C-N, C-N-CA, N-CA, N-CA-C, CA-C, CA-C-N, C-O, CA-C-O, "
       "N-CA-C-O, "
       "C-OXT, CA-C-OXT and N-CA-C-OXT, and the frame columns N_x to C_z)"},
      {"phi\tpsi\tPhi\n", "t: row 1, column 3: a second column Phi"},
      {"phi\tpsi\n", "t: the table has no rows"},
      {"residue\tphi\tpsi\nXYZ\t-57\t-47\n", "t: row 2, column 1 (residue): unknown residue: XYZ"},
      {"residue\tphi\tpsi\tchi1\nGLY\t-57\t-47\t60\n",
       "t: row 2, column 4 (chi1): GLY has no chi1"},
      {"residue\tphi\tpsi\tpucker\nPRO\t-57\t-47\tup\n",
       "t: row 2, column 4 (pucker): not a pucker: up (endo, exo or empty)"},
      {"residue\tphi\tpsi\tpucker\nPRO\t-57\t-47\tendo\nALA\t-57\t-47\texo\n",
       "t: row 3, column 4 (pucker): ALA has no ring pucker (only PRO has one)"},
      {"model\tphi\tpsi\na\t-57\t-47\na\t-57\t-47\nb\t-57\t-47\n",
       "t: model b (from row 4): 1 residues, where model a has 2 (the models of a file have the "
       "same residues)"},
      {"model\tphi\tpsi\na\t-57\t-47\nb\t-57\t-47\nb\t-57\t-47\n",
       "t: model b (from row 3): more residues than model a (1)"},
      {"model\tphi\tpsi\na\t-57\t-47\nb\t-57\t-47\na\t-57\t-47\n",
       "t: row 4: model a again, after the rows of other models (a model's rows stand together)"},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorOf(c.text, "t"), c.error) << c.text;
}

TEST(ModelReader, SsLettersGiveTheirPhiAndPsi) {
  // Each preset letter, an empty cell where the row gives its own torsions;
  // omega, chi and models as in any table.
  const ModelSet set = ReadModels(
      "model\tresidue\tss\tphi\tpsi\tomega\tchi1\n"
      "a\tALA\tH\t\t\t\t\na\tSER\tG\t\t\t0\t60\na\tGLY\t\t-60\t-30\t\t\n"
      "b\tALA\tI\t\t\t\t\nb\tSER\tE\t\t\t\t\nb\tGLY\tP\t\t\t\t\n"
      "c\tALA\tL\t\t\t\t\nc\tSER\t\t-80\t150\t\t\nc\tGLY\tH\t\t\t\t\n",
      "t");
  ASSERT_EQ(set.Models(), 3);
  EXPECT_EQ(set.phi, (std::vector<double>{-57, -49, -60, -57, -139, -75, 57, -80, -57}));
  EXPECT_EQ(set.psi, (std::vector<double>{-47, -26, -30, -70, 135, 145, 47, 150, -47}));
  EXPECT_EQ(set.omega, (std::vector<double>{180, 0, 180, 180, 180, 180, 180, 180, 180}));
  EXPECT_EQ(set.chi[4], 60);
  // A table of ss alone names no phi or psi.
  const ModelSet presets = ReadModels("SS\nH\nE\n", "t");
  EXPECT_EQ(presets.phi, (std::vector<double>{-57, -139}));
  EXPECT_EQ(presets.psi, (std::vector<double>{-47, 135}));
  EXPECT_TRUE(IsModelTable("ss\nH\n"));
}

TEST(ModelReader, SsFaultsNameTheRow) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"ss\nH\nX\n",
       "t: row 3, column 1 (ss): unknown secondary structure: X (H, G, I, E, P or L, or empty "
       "where the row gives phi and psi)"},
      {"ss\nh\n",
       "t: row 2, column 1 (ss): unknown secondary structure: h (H, G, I, E, P or L, or empty "
       "where the row gives phi and psi)"},
      {"ss\nHH\n",
       "t: row 2, column 1 (ss): unknown secondary structure: HH (H, G, I, E, P or L, or empty "
       "where the row gives phi and psi)"},
      {"ss,phi,psi\nH,,\nE,-120,\n",
       "t: row 3: both the secondary structure E and phi (a letter gives phi and psi: leave them "
       "empty, or the ss cell)"},
      {"psi,ss,phi\n,H,\n170,P,\n",
       "t: row 3: both the secondary structure P and psi (a letter gives phi and psi: leave them "
       "empty, or the ss cell)"},
      // An empty ss cell: the row's own phi and psi, which must be there.
      {"ss,phi,psi\n,-57,\n", "t: row 2, column 3 (psi): empty item"},
      // A table of ss alone has no other place for the torsions.
      {"ss,omega\nH,180\n,180\n",
       "t: row 3, column 1 (ss): empty, where the table has no phi and psi columns"},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorOf(c.text, "t"), c.error) << c.text;
}

TEST(ModelReader, EmptyChiIsTheDefault) {
  // GLY has no chi, so only empty chi values are allowed for it; they read as NaN.
  const ModelSet set = ReadModels("phi\tpsi\tchi1\tchi2\n-57\t-47\t\t\n", "t");
  ASSERT_EQ(set.chi.size(), 4u);
  for (const double chi : set.chi) EXPECT_TRUE(std::isnan(chi));
}

// A pucker per row, in any letter case, empty for the default; a table
// without the column has none.
TEST(ModelReader, PuckerColumnNamesEachProlinesRing) {
  const ModelSet set = ReadModels(
      "residue\tphi\tpsi\tPucker\nPRO\t-57\t-47\tEXO\nPRO\t-75\t145\tendo\n"
      "PRO\t-75\t145\t\nGLY\t-75\t145\t\n",
      "t");
  EXPECT_EQ(set.puckers,
            (std::vector<Pucker>{Pucker::kExo, Pucker::kEndo, Pucker::kDefault, Pucker::kDefault}));
  EXPECT_TRUE(ReadModels("phi\tpsi\n-57\t-47\n", "t").puckers.empty());
  // As for chi, a row without a residue column is GLY's.
  EXPECT_THROW(ReadModels("phi\tpsi\tpucker\n-57\t-47\texo\n", "t"), StructureError);
}

TEST(ModelReader, TablesAreToldByTheirFirstLine) {
  // A first line that names a column as a word is a table's, whatever else
  // is wrong with it; a byte-order mark before it does not count.
  for (const char* table : {"phi\tpsi\n", "model,residue,Phi,PSI\r\n", "phi psi\n", "phi\tomega\n",
                            "\xEF\xBB\xBFphi\tpsi\n", "Phi_deg;Psi_deg\n", "chi1\r"}) {
    EXPECT_TRUE(IsModelTable(table)) << table;
  }
  for (const char* model : {"2\n3\n3\n", "two\n", "2 1 3 1,-57,-47\n", "phil\n", ""}) {
    EXPECT_FALSE(IsModelTable(model)) << model;
  }
}

TEST(ModelReader, TableFaultsSayWhatIsMissing) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"phi\tomega\n-57\t180\n",
       "t: the first line names no psi column (a table names phi and psi, or ss; the columns "
       "are residue, phi, psi, ss, omega, model, chi1 to chi4, pucker, number, "
       "chain, the geometry columns C-N, C-N-CA, N-CA, N-CA-C, CA-C, CA-C-N, C-O, CA-C-O, "
       "N-CA-C-O, "
       "C-OXT, CA-C-OXT and N-CA-C-OXT, and the frame columns N_x to C_z)"},
      {"residue,psi\nG,-47\n",
       "t: the first line names no phi column (a table names phi and psi, or ss; the columns "
       "are residue, phi, psi, ss, omega, model, chi1 to chi4, pucker, number, "
       "chain, the geometry columns C-N, C-N-CA, N-CA, N-CA-C, CA-C, CA-C-N, C-O, CA-C-O, "
       "N-CA-C-O, "
       "C-OXT, CA-C-OXT and N-CA-C-OXT, and the frame columns N_x to C_z)"},
      // An ss column gives both or neither: with phi alone, psi is missing.
      {"ss,phi\nH,\n",
       "t: the first line names no psi column (a table names phi and psi, or ss; the columns "
       "are residue, phi, psi, ss, omega, model, chi1 to chi4, pucker, number, "
       "chain, the geometry columns C-N, C-N-CA, N-CA, N-CA-C, CA-C, CA-C-N, C-O, CA-C-O, "
       "N-CA-C-O, "
       "C-OXT, CA-C-OXT and N-CA-C-OXT, and the frame columns N_x to C_z)"},
      {"phi psi\n-57 -47\n",
       "t: row 1, column 1: unknown column: phi psi (the columns are residue, "
       "phi, psi, ss, omega, model, chi1 to chi4, pucker, number, "
       "chain, the geometry columns C-N, C-N-CA, N-CA, N-CA-C, CA-C, CA-C-N, C-O, CA-C-O, "
       "N-CA-C-O, "
       "C-OXT, CA-C-OXT and N-CA-C-OXT, and the frame columns N_x to C_z)"},
      {"\xEF\xBB\xBF\xEF\xBB\xBFphi\tpsi\n",
       "t: row 1, column 1: unknown column: \xEF\xBB\xBFphi (the columns are residue, phi, psi, "
       "ss, omega, model, chi1 to chi4, pucker, number, "
       "chain, the geometry columns C-N, C-N-CA, N-CA, N-CA-C, CA-C, CA-C-N, C-O, CA-C-O, "
       "N-CA-C-O, "
       "C-OXT, CA-C-OXT and N-CA-C-OXT, and the frame columns N_x to C_z)"},
      {"\xFE\xFFphi\tpsi\n",
       "t: the text is UTF-16 (big-endian), as its byte-order mark says; save it as UTF-8"},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorOf(c.text, "t"), c.error) << c.text;
}

TEST(ModelReader, TablesTakeAByteOrderMarkAndCarriageReturns) {
  for (const char* text : {"\xEF\xBB\xBFphi\tpsi\n-57\t-47\n-139\t135\n",
                           "phi,psi\r-57,-47\r-139,135\r", "phi,psi\r\r-57,-47\r\n-139,135"}) {
    const ModelSet set = ReadModels(text, "t");
    EXPECT_EQ(set.phi, (std::vector<double>{-57, -139})) << text;
    EXPECT_EQ(set.psi, (std::vector<double>{-47, 135})) << text;
  }
}

// A table without a model column is one model, and its faults are named by
// the row, not by a model without a name.
TEST(ModelReader, AOneModelTableNamesTheRow) {
  std::string table = "phi\tpsi\n";
  for (int i = 0; i <= kLargestModelResidues; ++i) table += "-57\t-47\n";
  EXPECT_EQ(ErrorOf(table, "t"), "t: row " + std::to_string(kLargestModelResidues + 2) +
                                     ": more than " + std::to_string(kLargestModelResidues) +
                                     " residues");
}

}  // namespace
}  // namespace pepchain::structure
