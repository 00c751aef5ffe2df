// The standard model readers' one entry (model_reader.hpp): the byte-order
// mark, then the table or the classic model.
#include "structure/model_reader.hpp"

#include "structure/classic_model_reader.hpp"
#include "structure/structure_error.hpp"
#include "structure/table_reader.hpp"

namespace pepchain::structure {

std::string_view WithoutByteOrderMark(std::string_view text, std::string_view fileName) {
  static constexpr struct {
    std::string_view mark;
    const char* encoding;
  } kMarks[] = {
      // UTF-32 first: its little-endian mark begins with UTF-16's.
      {std::string_view("\xFF\xFE\0\0", 4), "UTF-32 (little-endian)"},
      {std::string_view("\0\0\xFE\xFF", 4), "UTF-32 (big-endian)"},
      {"\xFF\xFE", "UTF-16 (little-endian)"},
      {"\xFE\xFF", "UTF-16 (big-endian)"},
  };
  if (text.starts_with("\xEF\xBB\xBF")) return text.substr(3);
  for (const auto& [mark, encoding] : kMarks) {
    if (text.starts_with(mark)) {
      FailFile(std::string(fileName) + ": the text is " + encoding +
               ", as its byte-order mark says; save it as UTF-8");
    }
  }
  return text;
}

bool IsModelTable(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  return NamesAColumn(text.substr(0, text.find_first_of("\r\n")));
}

namespace {

// A text that opens as a PDB file's records or an mmCIF file's data block
// does: a structure, which is read into a table first.
bool IsStructureFile(std::string_view text) {
  static constexpr std::string_view kOpenings[] = {"HEADER", "TITLE ", "COMPND", "REMARK", "CRYST1",
                                                   "MODEL ", "ATOM  ", "HETATM", "EXPDTA", "data_"};
  for (const std::string_view opening : kOpenings) {
    if (text.starts_with(opening)) return true;
  }
  return false;
}

}  // namespace

ModelSet ReadModels(std::string_view text, std::string_view fileName) {
  text = WithoutByteOrderMark(text, fileName);
  if (IsModelTable(text)) return ReadModelTable(text, fileName);
  if (IsStructureFile(text)) {
    FailFile(std::string(fileName) +
             ": a structure file (PDB or PDBx/mmCIF), not a model: extract its table first "
             "(pepchain-batch --extract STRUCTURE TABLE, or pepchain.read_structure)");
  }
  return ReadClassicModel(text, fileName);
}

}  // namespace pepchain::structure
