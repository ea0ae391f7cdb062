// The plants of the closed loop: parsing --plant.
#include "sim/scenario/plants.h"

#include <array>
#include <cmath>

#include "sim/scenario/discrete_plant.h"
#include "sim/text/number_text.h"
#include "sim/text/quoted_text.h"

namespace korvalin::sim {

namespace {

enum class ValueKind { Real, List, Steps };

// One parameter of a plant and the PlantSpec field it fills. readValue() follows the member
// pointer without testing it, so a Real key must set real and a List key must set list. A Steps
// key needs neither, as it is written straight to delay.
struct KeyRule {
  std::string_view name;
  ValueKind kind;
  bool required;
  double PlantSpec::*real = nullptr;
  std::vector<double> PlantSpec::*list = nullptr;
};

// One kind of plant. The example is shown to the user when the plant is unknown or its parameters
// are missing, so it should be a text that parses.
struct PlantRule {
  std::string_view name;
  PlantSpec::Order order;
  std::string_view example;
  std::vector<KeyRule> keys;
};

// Shared by all four plants; when it is left out, spec.delay keeps the default of PlantSpec.
const KeyRule kDelayKey{"delay", ValueKind::Steps, false};

// The table is built on the first call and shared afterwards. A new plant needs an entry here, and
// its order a case in checkLimits(), plantDescription() and discretise().
const std::array<PlantRule, 4> &plantRules() {
  static const std::array<PlantRule, 4> rules{{
      {"first-order", PlantSpec::Order::First, "first-order:gain=1,tau=10",
       {{"gain", ValueKind::Real, true, &PlantSpec::gain}, {"tau", ValueKind::Real, true, &PlantSpec::tau}, kDelayKey}},
      {"second-order", PlantSpec::Order::Second, "second-order:gain=1,wn=0.2,zeta=0.5",
       {{"gain", ValueKind::Real, true, &PlantSpec::gain},
        {"wn", ValueKind::Real, true, &PlantSpec::wn},
        {"zeta", ValueKind::Real, true, &PlantSpec::zeta},
        kDelayKey}},
      {"tf", PlantSpec::Order::DiscreteTransfer, "tf:num=[0.5 0.2],den=[1 -1.2 0.36]",
       {{"num", ValueKind::List, true, nullptr, &PlantSpec::numerator},
        {"den", ValueKind::List, true, nullptr, &PlantSpec::denominator},
        kDelayKey}},
      {"ctf", PlantSpec::Order::ContinuousTransfer, "ctf:num=[1],den=[10 1],ts=1",
       {{"num", ValueKind::List, true, nullptr, &PlantSpec::numerator},
        {"den", ValueKind::List, true, nullptr, &PlantSpec::denominator},
        {"ts", ValueKind::Real, false, &PlantSpec::sampleTime},
        kDelayKey}},
  }};
  return rules;
}

// The items of "a=1,b=[1 2]": commas inside brackets do not separate.
std::vector<std::string_view> itemsOf(std::string_view text) {
  std::vector<std::string_view> items;
  int depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '[') ++depth;
    // A stray ']' does not take the depth below 0, so later commas still separate. An unclosed '['
    // keeps the rest of the text in one item.
    if (text[i] == ']' && depth > 0) --depth;
    if (text[i] == ',' && depth == 0) {
      items.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  // The last item is added even when empty: "gain=1," yields "gain=1" and "", and parseKeys() then
  // refuses the empty name as unknown.
  items.push_back(text.substr(start));
  return items;
}

// "[0.5 -0.2 1e-3]": finite reals separated by spaces or tabs, 1 to
// kMaxTransferOrder + 1 of them.
std::optional<std::vector<double>> coefficientsOf(std::string_view text, std::string_view name, std::string &error) {
  const std::string expected = "parameter '" + std::string(name) + "' needs 1 to " +
                               std::to_string(kMaxTransferOrder + 1) +
                               " finite reals in brackets, separated by spaces, as " + std::string(name) + "=[1 0.5]";
  // The length test stops a lone bracket from counting as both ends, and makes the size() - 2
  // below valid.
  if (text.size() < 2 || text.front() != '[' || text.back() != ']') {
    error = expected + "; got " + quotedInput(text);
    return std::nullopt;
  }
  std::vector<double> values;
  std::string_view rest = text.substr(1, text.size() - 2);
  while (!rest.empty()) {
    const std::size_t start = rest.find_first_not_of(" \t");
    // Only blanks are left, as after the 2 in "[1 2 ]".
    if (start == std::string_view::npos) break;
    rest.remove_prefix(start);
    // The last value has no blank after it, so the search gives npos; the minimum turns that into
    // the end of the text, which remove_prefix() needs.
    const std::size_t end = std::min(rest.find_first_of(" \t"), rest.size());
    const std::optional<double> value = parseFiniteReal(rest.substr(0, end));
    if (!value) {
      // "[1,2]" arrives as the single value "1,2", so a comma in it earns the hint about spaces.
      error = expected + "; " + quotedInput(rest.substr(0, end)) + " is not a finite real" +
              (rest.substr(0, end).find(',') != std::string_view::npos ? " (the values are separated by spaces)" : "");
      return std::nullopt;
    }
    values.push_back(*value);
    rest.remove_prefix(end);
  }
  // Empty or blank brackets reach this point with no values. Refusing them lets later code call
  // front() and back() on a list.
  if (values.empty() || values.size() > kMaxTransferOrder + 1) {
    error = expected + "; got " + std::to_string(values.size());
    return std::nullopt;
  }
  return values;
}

// Stores one value in the field its key names. equals is the position of '=' in item, or npos when
// there is none; on failure error is set and spec is left unchanged.
bool readValue(const KeyRule &key, std::string_view item, std::size_t equals, PlantSpec &spec, std::string &error) {
  const std::string_view text = equals == std::string_view::npos ? std::string_view() : item.substr(equals + 1);
  if (key.kind == ValueKind::List) {
    std::optional<std::vector<double>> values = coefficientsOf(text, key.name, error);
    if (!values) return false;
    spec.*(key.list) = std::move(*values);
    return true;
  }
  if (key.kind == ValueKind::Steps) {
    const std::optional<std::int64_t> steps = parseInt64(text);
    // DelayLine casts the delay to an unsigned size and keeps that many values per element, so
    // both the sign and the upper limit matter.
    if (equals == std::string_view::npos || !steps || *steps < 0 || *steps > kMaxDelay) {
      error = "parameter '" + std::string(key.name) + "' needs a whole number of steps from 0 to " +
              std::to_string(kMaxDelay) + ", as delay=5";
      return false;
    }
    spec.delay = *steps;
    return true;
  }
  const std::optional<double> value = equals == std::string_view::npos ? std::nullopt : parseFiniteReal(text);
  if (!value) {
    error = "parameter " + quotedInput(item.substr(0, equals)) + " needs a finite real value, as " +
            std::string(key.name) + "=0.5";
    return false;
  }
  spec.*(key.real) = *value;
  return true;
}

// "name=value,name=value" into the plant's fields; every key at most once,
// every required one.
bool parseKeys(std::string_view text, const PlantRule &rule, PlantSpec &spec, std::string &error) {
  // given runs parallel to rule.keys: it catches a repeated key in the loop and a missing one
  // after it.
  std::vector<bool> given(rule.keys.size(), false);
  for (const std::string_view item : itemsOf(text)) {
    const std::size_t equals = item.find('=');
    const std::string_view name = item.substr(0, equals);
    std::size_t k = 0;
    while (k < rule.keys.size() && rule.keys[k].name != name) ++k;
    // The search ran off the end of the table, so no key has this name.
    if (k == rule.keys.size()) {
      error = "unknown parameter " + quotedInput(name) + " of " + std::string(rule.name);
      return false;
    }
    if (given[k]) {
      error = "parameter " + quotedInput(name) + " given twice";
      return false;
    }
    if (!readValue(rule.keys[k], item, equals, spec, error)) return false;
    given[k] = true;
  }
  // Keys are tested in the table's order, so when several are missing the first one listed there
  // is reported.
  for (std::size_t k = 0; k < rule.keys.size(); ++k) {
    if (rule.keys[k].required && !given[k]) {
      error = std::string(rule.name) + " needs the parameter '" + std::string(rule.keys[k].name) + "'";
      return false;
    }
  }
  return true;
}

// Leading zeros of a polynomial do not count towards its degree.
std::size_t degreeOf(const std::vector<double> &coefficients) {
  // For [0 0 3 1] two zeros are skipped and the degree is 1. A list of zeros alone also gives 0,
  // the same as a constant; allZero() tells them apart.
  std::size_t first = 0;
  while (first < coefficients.size() && coefficients[first] == 0.0) ++first;
  return first == coefficients.size() ? 0 : coefficients.size() - 1 - first;
}

// Degree 0 means that nothing before the last coefficient differs from 0, so the last one decides:
// [0 0 5] is not all zero. The list must not be empty.
bool allZero(const std::vector<double> &coefficients) { return degreeOf(coefficients) == 0 && coefficients.back() == 0.0; }

const char *checkTransfer(const PlantSpec &spec) {
  // The plant's equations are divided by this coefficient. With it nonzero, den's size less one is
  // also its true degree, which the check for ctf below uses.
  if (spec.denominator.front() == 0.0) return "the first coefficient of den must not be 0";
  // continuousTransfer() skips num's leading zeros without looking for the end of the list, so it
  // must never get one of zeros alone.
  if (allZero(spec.numerator)) return "num needs a coefficient other than 0";
  if (spec.order == PlantSpec::Order::ContinuousTransfer) {
    // num=[0 0 1] over den=[10 1] passes, since its degree is 0 although it is the longer list.
    // The discrete tf has no such limit: its difference equation takes lists of any two lengths.
    if (degreeOf(spec.numerator) > spec.denominator.size() - 1) {
      return "the transfer function is improper: num's degree exceeds den's (leading zeros of num do not count)";
    }
    if (!(spec.sampleTime > 0.0)) return "ts must be above 0 (time units per step)";
  }
  return nullptr;
}

// Returns the reason for a refusal, or nullptr when the values are within limits. It must run
// before discretise(), which divides by tau and by den's first coefficient.
const char *checkLimits(const PlantSpec &spec) {
  switch (spec.order) {
    case PlantSpec::Order::First:
      if (std::fabs(spec.gain) > kMaxGain) return "gain must lie within -1e12 to 1e12";
      if (!(spec.tau >= kMinTau)) return "tau must be at least 1 (steps)";
      return nullptr;
    case PlantSpec::Order::Second:
      if (std::fabs(spec.gain) > kMaxGain) return "gain must lie within -1e12 to 1e12";
      // Comparisons written as !(...) also refuse a NaN, which would pass a test for being out of
      // range.
      if (!(spec.wn > 0.0 && spec.wn <= kMaxWn)) return "wn must be above 0 and at most pi (rad/step)";
      if (!(spec.zeta >= 0.0 && spec.zeta <= kMaxZeta)) return "zeta must lie within 0 to 1000";
      return nullptr;
    case PlantSpec::Order::DiscreteTransfer:
    case PlantSpec::Order::ContinuousTransfer:
      return checkTransfer(spec);
  }
  return nullptr;
}

// Writes the list in the form that --plant takes, brackets and spaces, as [1 0.5].
std::string listText(const std::vector<double> &values) {
  std::string text = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) text += ' ';
    text += shortestText(values[i]);
  }
  return text + "]";
}

}  // namespace

std::optional<PlantSpec> parsePlantSpec(std::string_view text, std::string &error) {
  // Without a colon the whole text is the name and the parameters are empty, so a known plant's
  // name alone is answered with its example.
  const std::size_t colon = text.find(':');
  const std::string_view name = text.substr(0, colon);
  const std::string_view parameters = colon == std::string_view::npos ? std::string_view() : text.substr(colon + 1);
  const PlantRule *rule = nullptr;
  std::string known;
  for (const PlantRule &candidate : plantRules()) {
    // The loop goes on after a match because known collects the examples of all plants for the
    // error message.
    if (candidate.name == name) rule = &candidate;
    known += (known.empty() ? "" : ", ") + std::string(candidate.example);
  }
  if (rule == nullptr) {
    error = "unknown plant " + quotedInput(name) + "; the plants are " + known + " (each also takes delay=D)";
    return std::nullopt;
  }
  if (parameters.empty()) {
    error = std::string(name) + " needs its parameters, as " + std::string(rule->example);
    return std::nullopt;
  }
  PlantSpec spec;
  spec.order = rule->order;
  if (!parseKeys(parameters, *rule, spec, error)) return std::nullopt;
  if (const char *fault = checkLimits(spec)) {
    error = fault;
    return std::nullopt;
  }
  // Values within their limits can still overflow when sampled, so the plant is discretised once
  // here as a trial and the result dropped; PlantBank does it again from the spec. This
  // coefficientsOf() is the one for a DiscretePlant, not the bracket parser above.
  for (const double coefficient : coefficientsOf(discretise(spec))) {
    if (!std::isfinite(coefficient)) {
      error = "sampled at ts=" + shortestText(spec.sampleTime) +
              ", the plant's coefficients overflow; a smaller ts or slower poles keep them finite";
      return std::nullopt;
    }
  }
  return spec;
}

std::string plantDescription(const PlantSpec &plant) {
  std::string text;
  switch (plant.order) {
    case PlantSpec::Order::First:
      text = "first-order plant, gain " + shortestText(plant.gain) + ", tau " + shortestText(plant.tau);
      break;
    case PlantSpec::Order::Second:
      text = "second-order plant, gain " + shortestText(plant.gain) + ", wn " + shortestText(plant.wn) + ", zeta " +
             shortestText(plant.zeta);
      break;
    case PlantSpec::Order::DiscreteTransfer:
      text = "plant tf num " + listText(plant.numerator) + ", den " + listText(plant.denominator);
      break;
    case PlantSpec::Order::ContinuousTransfer:
      text = "plant ctf num " + listText(plant.numerator) + ", den " + listText(plant.denominator) + ", ts " +
             shortestText(plant.sampleTime);
      break;
  }
  // A delay of 0 is left out, so the text of a plant without dead time does not mention one.
  if (plant.delay > 0) text += ", delay " + std::to_string(plant.delay);
  return text;
}

}  // namespace korvalin::sim
