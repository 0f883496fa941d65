#include "printer_status_model.h"

#include <cstddef>

#include "printer/status_reader.h"

namespace {

const char* conditionName(PrinterCondition condition) {
  switch (condition) {
    case PrinterCondition::kNormal: return "normal";
    case PrinterCondition::kCoverOpen: return "cover-open";
    case PrinterCondition::kOutOfPaper: return "paper-out";
    case PrinterCondition::kOverheating: return "overheat";
    case PrinterCondition::kSkewed: return "skewed";
  }
  return "normal";
}

}  // namespace

unsigned char statusByteFor(PrinterCondition condition) {
  unsigned char statusByte = normalStatusByte();
  statusByteForName(conditionName(condition), &statusByte);
  return statusByte;
}

bool statusByteForName(const std::string& name, unsigned char* statusByte) {
  if (name == "normal") {
    *statusByte = normalStatusByte();
    return true;
  }
  const StatusCondition* condition = statusConditionNamed(name);
  if (!condition) return false;
  *statusByte = statusByteWith(*condition);
  return true;
}

std::string statusByteName(unsigned char statusByte) {
  std::string name;
  for (const StatusCondition* condition : decodePrinterStatus(statusByte).conditions) {
    if (!name.empty()) name += '+';
    name += condition->name;
  }
  return name.empty() ? "normal" : name;
}

PrinterStatusModel steadyPrinter(PrinterCondition condition) {
  PrinterStatusModel model;
  model.phases.push_back({statusByteFor(condition), 1});
  return model;
}

std::vector<unsigned char> nextStatusAnswer(PrinterStatusModel& model) {
  if (model.silent) return {};
  unsigned char status = normalStatusByte();
  int skip = model.answered;
  for (std::size_t i = 0; i < model.phases.size(); ++i) {
    status = model.phases[i].statusByte;
    if (i + 1 == model.phases.size() || skip < model.phases[i].answers) break;
    skip -= model.phases[i].answers;
  }
  ++model.answered;
  return statusAnswerBytes(status);
}
