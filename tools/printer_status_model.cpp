#include "printer_status_model.h"

#include <cstddef>

unsigned char statusByteFor(PrinterCondition condition) {
  switch (condition) {
    case PrinterCondition::kNormal: return 0x20;
    case PrinterCondition::kCoverOpen: return 0x24;
    case PrinterCondition::kOutOfPaper: return 0x00;
    case PrinterCondition::kOverheating: return 0x30;
    case PrinterCondition::kSkewed: return 0xA0;
  }
  return 0x20;
}

PrinterStatusModel steadyPrinter(PrinterCondition condition) {
  PrinterStatusModel model;
  model.phases.push_back({statusByteFor(condition), 1});
  return model;
}

std::vector<unsigned char> nextStatusAnswer(PrinterStatusModel& model) {
  if (model.silent) return {};
  unsigned char status = statusByteFor(PrinterCondition::kNormal);
  int skip = model.answered;
  for (std::size_t i = 0; i < model.phases.size(); ++i) {
    status = model.phases[i].statusByte;
    if (i + 1 == model.phases.size() || skip < model.phases[i].answers) break;
    skip -= model.phases[i].answers;
  }
  ++model.answered;
  return {0x10, 0x04, 0x04, status, 0x00};
}
