// One extraction of pepchain-batch --extract (extract_job.hpp).
#include "batch/extract_job.hpp"

#include <new>

#include "extract/extract_structure.hpp"
#include "files/gzip_output.hpp"
#include "files/model_input.hpp"
#include "files/output_file.hpp"
#include "files/shown_text.hpp"
#include "structure/structure_error.hpp"
#include "structure/table_writer.hpp"

namespace pepchain::batch {

ExtractReport RunExtraction(const ModelJob& job) {
  ExtractReport report;
  const std::string name = files::NameOf(job.model, true);
  std::string table;
  try {
    const std::string bytes = files::ReadModelInput(job.model);
    const extract::ExtractedStructure extracted =
        extract::ExtractStructure(bytes, job.model == "-" ? "standard input" : job.model);
    for (const std::string& skipped : extracted.skipped) {
      report.messages.push_back(name + ": " + files::ShownText(skipped));
    }
    table = structure::TableText(extracted.set);
  } catch (const files::OutputFailure& failure) {
    report.messages.push_back(name + ": " + files::FailureText(failure));
    return report;
  } catch (const structure::StructureError& error) {
    report.messages.push_back(files::ShownText(error.Text()));
    return report;
  } catch (const std::bad_alloc&) {
    report.messages.push_back(name + ": Out of memory");
    return report;
  }
  try {
    files::WholeOutput output(job.output);
    files::GzipStage stage(output, job.gzip);
    stage.Write(table);
    stage.Finish();
    output.Commit();
    report.written = true;
  } catch (const files::OutputFailure& failure) {
    report.messages.push_back(files::NameOf(job.output, false) + ": " +
                              files::FailureText(failure));
  }
  return report;
}

}  // namespace pepchain::batch
