/*
 * Translates printer conditions into status bytes and names, and works out a simulated printer's
 * next answer. A caller keeps one PrinterStatusModel and passes it to nextStatusAnswer or
 * nextDleEotAnswer, which find the current phase from the shared count `answered`. The two advance
 * it differently: the first on each status query, the second only on DLE EOT 1.
 */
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

// Goes by way of the name, so the bits come from the table of conditions. The byte starts as
// normal because statusByteForName leaves it untouched when a name is not found.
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

namespace {

// The phase for the model's `index`-th answer.
const StatusPhase* phaseFor(const PrinterStatusModel& model, int index) {
  // With phases of 3 and 1 answers, index 2 is still in the first; index 3 leaves skip at 0 and
  // falls to the second, which as the last takes all later ones. Only a model without phases gives
  // nullptr.
  int skip = index;
  for (std::size_t i = 0; i < model.phases.size(); ++i) {
    if (i + 1 == model.phases.size() || skip < model.phases[i].answers) return &model.phases[i];
    skip -= model.phases[i].answers;
  }
  return nullptr;
}

}  // namespace

bool knownConditionName(const std::string& name) {
  unsigned char ignored = 0;
  return statusByteForName(name, &ignored) || dleEotConditionNamed(name) != nullptr;
}

std::vector<unsigned char> nextDleEotAnswer(PrinterStatusModel& model, int n) {
  if (model.silent) return {};
  // Only n = 1 moves on, so queries 2 to 4 after it describe the same phase. Before the first DLE
  // EOT 1 the count is 0 and the index is held at 0.
  if (n == 1) ++model.answered;
  const StatusPhase* phase = phaseFor(model, model.answered > 0 ? model.answered - 1 : 0);
  std::vector<const StatusCondition*> conditions;
  if (phase) {
    // A given name wins over the byte. Splitting "cover-open+paper-out" finds the + at 10 and goes
    // on at 11; parts that are no DLE EOT condition are skipped.
    const std::string names = phase->name.empty() ? statusByteName(phase->statusByte) : phase->name;
    std::size_t start = 0;
    while (start <= names.size()) {
      const std::size_t end = names.find('+', start);
      const std::string one = names.substr(start, end == std::string::npos ? std::string::npos : end - start);
      if (const StatusCondition* c = dleEotConditionNamed(one)) conditions.push_back(c);
      if (end == std::string::npos) break;
      start = end + 1;
    }
  }
  // As such printers do: a fault takes the printer offline, and an error
  // whose cause DLE EOT 3 names sets the error bit of DLE EOT 2 too.
  bool fault = false, cause = false;
  // The additions wait until after this loop, since a push_back inside it could invalidate its
  // iterators.
  for (const StatusCondition* c : conditions) {
    fault = fault || (c->holdsPrinting && !c->general);
    cause = cause || c->query == 3;
  }
  if (fault) conditions.push_back(dleEotConditionNamed("offline"));
  if (cause) conditions.push_back(dleEotConditionNamed("error"));
  return {dleEotAnswerWith(n, conditions)};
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
  // Counted after the phase is chosen, so the first query gets the first phase.
  ++model.answered;
  return statusAnswerBytes(status);
}
