// The plants of the closed loop: parsing --plant and discretising.
#include "sim/scenario/plants.h"

#include <array>
#include <cmath>

#include "sim/text/number_text.h"
#include "sim/text/quoted_text.h"

namespace korvalin::sim {

namespace {

using Matrix2 = std::array<std::array<double, 2>, 2>;

Matrix2 multiply(const Matrix2 &a, const Matrix2 &b) {
  Matrix2 c{};
  for (std::size_t i = 0; i < 2; ++i)
    for (std::size_t j = 0; j < 2; ++j) c[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j];
  return c;
}

// e^M by scaling and squaring: M / 2^s has a norm of at most 1/2, where 20
// Taylor terms leave an error far below double precision.
Matrix2 exponential(const Matrix2 &m) {
  const double norm = std::fmax(std::fabs(m[0][0]) + std::fabs(m[0][1]), std::fabs(m[1][0]) + std::fabs(m[1][1]));
  int squarings = 0;
  double scale = 1.0;
  while (norm * scale > 0.5) {
    scale *= 0.5;
    ++squarings;
  }
  const Matrix2 scaled{{{m[0][0] * scale, m[0][1] * scale}, {m[1][0] * scale, m[1][1] * scale}}};
  Matrix2 sum{{{1.0, 0.0}, {0.0, 1.0}}};
  Matrix2 term = sum;
  for (int n = 1; n <= 20; ++n) {
    term = multiply(term, scaled);
    for (auto &row : term)
      for (double &value : row) value /= n;
    for (std::size_t i = 0; i < 2; ++i)
      for (std::size_t j = 0; j < 2; ++j) sum[i][j] += term[i][j];
  }
  for (int i = 0; i < squarings; ++i) sum = multiply(sum, sum);
  return sum;
}

struct Key {
  std::string_view name;
  double PlantSpec::*field = nullptr;
  bool given = false;
};

// "name=value,name=value" into the plant's fields; every key once, all of them.
bool parseKeys(std::string_view text, std::string_view plantName, std::array<Key, 3> &keys, std::size_t keyCount,
               PlantSpec &spec, std::string &error) {
  while (true) {
    const std::size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    const std::size_t equals = item.find('=');
    const std::string_view name = item.substr(0, equals);
    Key *key = nullptr;
    for (std::size_t i = 0; i < keyCount; ++i)
      if (keys[i].name == name) key = &keys[i];
    if (key == nullptr) {
      error = "unknown parameter " + quotedInput(name) + " of " + std::string(plantName);
      return false;
    }
    if (key->given) {
      error = "parameter " + quotedInput(name) + " given twice";
      return false;
    }
    const std::optional<double> value =
        equals == std::string_view::npos ? std::nullopt : parseFiniteReal(item.substr(equals + 1));
    if (!value) {
      error = "parameter " + quotedInput(name) + " needs a finite real value, as " + std::string(key->name) + "=0.5";
      return false;
    }
    spec.*(key->field) = *value;
    key->given = true;
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  for (std::size_t i = 0; i < keyCount; ++i) {
    if (!keys[i].given) {
      error = std::string(plantName) + " needs the parameter '" + std::string(keys[i].name) + "'";
      return false;
    }
  }
  return true;
}

}  // namespace

std::optional<PlantSpec> parsePlantSpec(std::string_view text, std::string &error) {
  const std::size_t colon = text.find(':');
  const std::string_view name = text.substr(0, colon);
  const std::string_view parameters = colon == std::string_view::npos ? std::string_view() : text.substr(colon + 1);
  PlantSpec spec;
  std::array<Key, 3> keys;
  std::size_t keyCount = 0;
  if (name == "first-order") {
    spec.order = PlantSpec::Order::First;
    keys = {Key{"gain", &PlantSpec::gain}, Key{"tau", &PlantSpec::tau}, Key{}};
    keyCount = 2;
  } else if (name == "second-order") {
    spec.order = PlantSpec::Order::Second;
    keys = {Key{"gain", &PlantSpec::gain}, Key{"wn", &PlantSpec::wn}, Key{"zeta", &PlantSpec::zeta}};
    keyCount = 3;
  } else {
    error = "unknown plant " + quotedInput(name) +
            "; the plants are first-order:gain=G,tau=T and second-order:gain=G,wn=W,zeta=Z";
    return std::nullopt;
  }
  if (parameters.empty()) {
    error = std::string(name) + " needs its parameters, as " +
            (spec.order == PlantSpec::Order::First ? "first-order:gain=1,tau=10" : "second-order:gain=1,wn=0.2,zeta=0.5");
    return std::nullopt;
  }
  if (!parseKeys(parameters, name, keys, keyCount, spec, error)) return std::nullopt;

  if (std::fabs(spec.gain) > kMaxGain) {
    error = "gain must lie within -1e12 to 1e12";
    return std::nullopt;
  }
  if (spec.order == PlantSpec::Order::First && !(spec.tau >= kMinTau)) {
    error = "tau must be at least 1 (steps)";
    return std::nullopt;
  }
  if (spec.order == PlantSpec::Order::Second) {
    if (!(spec.wn > 0.0 && spec.wn <= kMaxWn)) {
      error = "wn must be above 0 and at most pi (rad/step)";
      return std::nullopt;
    }
    if (!(spec.zeta >= 0.0 && spec.zeta <= kMaxZeta)) {
      error = "zeta must lie within 0 to 1000";
      return std::nullopt;
    }
  }
  return spec;
}

DiscretePlant discretise(const PlantSpec &spec) {
  if (spec.order == PlantSpec::Order::First) {
    const double a = 1.0 - 1.0 / spec.tau;
    return DiscretePlant{a, 0.0, 0.0, 0.0, spec.gain / spec.tau, 0.0};
  }
  const double w2 = spec.wn * spec.wn;
  const Matrix2 a{{{0.0, 1.0}, {-w2, -2.0 * spec.zeta * spec.wn}}};
  const Matrix2 e = exponential(a);
  // B_d = A^-1 (e^A - I) B = (I - e^A) (-A^-1 B), and -A^-1 B = (G, 0): the
  // state at rest under the input 1. Written so, a constant input u settles
  // the discrete plant at y = G*u to rounding, however stiff the plant.
  return DiscretePlant{e[0][0], e[0][1], e[1][0], e[1][1], (1.0 - e[0][0]) * spec.gain, -e[1][0] * spec.gain};
}

PlantBank::PlantBank(const DiscretePlant &plant, std::size_t count) : plant_(plant), x1_(count), x2_(count) {}

}  // namespace korvalin::sim
