// Checks of the simulator's parsers' results.
#include "fuzz/support/sim_checks.h"

#include <cmath>
#include <string_view>

#include "fuzz/support/invariants.h"
#include "sim/scenario/discrete_plant.h"
#include "sim/scenario/plants.h"
#include "sim/text/quoted_text.h"

namespace korvalin::fuzz {

void expectPlainMessage(const std::string &message) {
  if (message.empty()) invariantBroken("a usage fault without a message");
  if (message.size() > 2000) invariantBroken("a usage fault message longer than 2000 bytes", message.substr(0, 200));
  std::string_view rest = message;
  for (;;) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    if (line.empty()) invariantBroken("an empty line in a usage fault message", message);
    if (!sim::isPrintableText(line)) invariantBroken("a byte a terminal would act on in a usage fault message", message);
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
}

void expectSaneOptions(const sim::SimOptions &o) {
  const engine::PidParameters &p = o.parameters;
  for (double value : {p.kp, p.ki, p.ksat, p.kd, p.outLow, p.outHigh, o.reference}) {
    if (!std::isfinite(value)) invariantBroken("a dialog value or reference that is not finite passed the parser");
  }
  if (o.width < 1 || o.steps < 0) invariantBroken("a width below 1 or a negative step count passed the parser");
  for (std::size_t n = 0; n < o.stepChanges.size(); ++n) {
    const sim::StepChange &change = o.stepChanges[n];
    if (change.at < 0 || !std::isfinite(change.before) || !std::isfinite(change.after)) {
      invariantBroken("a bad --step passed the parser");
    }
    if (n > 0 && (o.stepChanges[n - 1].at >= change.at || o.stepChanges[n - 1].after != change.before)) {
      invariantBroken("--step changes out of order, or not meeting, passed the parser");
    }
  }
  if (!(o.settlingBand > 0.0 && o.settlingBand < 1.0)) invariantBroken("a settling band outside (0, 1) passed the parser");
  const sim::PlantSpec &plant = o.plant;
  if (!std::isfinite(plant.gain) || std::fabs(plant.gain) > sim::kMaxGain) invariantBroken("a plant gain out of range");
  if (plant.order == sim::PlantSpec::Order::First && !(plant.tau >= sim::kMinTau && std::isfinite(plant.tau))) {
    invariantBroken("a first-order plant with tau below 1 passed the parser");
  }
  if (plant.order == sim::PlantSpec::Order::Second &&
      !(plant.wn > 0.0 && plant.wn <= sim::kMaxWn && plant.zeta >= 0.0 && plant.zeta <= sim::kMaxZeta)) {
    invariantBroken("a second-order plant out of range passed the parser");
  }
  const bool transfer = plant.order == sim::PlantSpec::Order::DiscreteTransfer ||
                        plant.order == sim::PlantSpec::Order::ContinuousTransfer;
  if (transfer) {
    for (const std::vector<double> *list : {&plant.numerator, &plant.denominator}) {
      if (list->empty() || list->size() > sim::kMaxTransferOrder + 1) invariantBroken("a coefficient list of a bad length passed the parser");
      for (const double value : *list) {
        if (!std::isfinite(value)) invariantBroken("a coefficient that is not finite passed the parser");
      }
    }
    if (plant.denominator.front() == 0.0) invariantBroken("a transfer function with a leading zero in den passed the parser");
  }
  if (plant.order == sim::PlantSpec::Order::ContinuousTransfer && !(plant.sampleTime > 0.0 && std::isfinite(plant.sampleTime))) {
    invariantBroken("a sample time that is not above 0 passed the parser");
  }
  if (plant.delay < 0 || plant.delay > sim::kMaxDelay) invariantBroken("a dead time out of range passed the parser");
  for (const double value : sim::coefficientsOf(sim::discretise(plant))) {
    if (!std::isfinite(value)) invariantBroken("a plant that passed the parser discretises to a non-finite value");
  }
  if (!sim::isPrintableText(sim::plantDescription(plant))) invariantBroken("a plant description that is not printable");
}

}  // namespace korvalin::fuzz
