// Discretising the plants, and their poles.
#include "sim/scenario/discrete_plant.h"

#include <Eigen/Dense>
#include <array>
#include <cmath>
#include <cstdio>
#include <unsupported/Eigen/MatrixFunctions>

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
// Taylor terms leave an error far below double precision. Kept for the
// second-order plant, whose figures every earlier run reproduces bit for bit.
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

DiscretePlant twoStates(double a11, double a12, double a21, double a22, double b1, double b2) {
  DiscretePlant plant;
  plant.form = DiscretePlant::Form::TwoStates;
  plant.states = 2;
  plant.a = {a11, a12, a21, a22};
  plant.b = {b1, b2};
  return plant;
}

DiscretePlant secondOrder(const PlantSpec &spec) {
  const double w2 = spec.wn * spec.wn;
  const Matrix2 a{{{0.0, 1.0}, {-w2, -2.0 * spec.zeta * spec.wn}}};
  const Matrix2 e = exponential(a);
  // B_d = A^-1 (e^A - I) B = (I - e^A) (-A^-1 B), and -A^-1 B = (G, 0): the
  // state at rest under the input 1. Written so, a constant input u settles
  // the discrete plant at y = G*u to rounding, however stiff the plant.
  return twoStates(e[0][0], e[0][1], e[1][0], e[1][1], (1.0 - e[0][0]) * spec.gain, -e[1][0] * spec.gain);
}

// N(s)/D(s) with D monic of degree n and N of degree below n after its
// direct term is split off:
//   A = companion of D (ones above the diagonal, -d_n .. -d_1 in its last row),
//   B = e_n, C = (r_n .. r_1), D = b_0 / a_0 when the degrees are equal.
DiscretePlant continuousTransfer(const PlantSpec &spec) {
  const std::vector<double> &den = spec.denominator;
  const std::size_t n = den.size() - 1;
  std::vector<double> monic(n + 1), numerator(n + 1, 0.0);
  for (std::size_t i = 0; i <= n; ++i) monic[i] = den[i] / den[0];
  // num with its leading zeros dropped, aligned to den's last coefficient.
  std::size_t first = 0;
  while (spec.numerator[first] == 0.0) ++first;
  const std::size_t length = spec.numerator.size() - first;
  for (std::size_t i = 0; i < length; ++i) numerator[n + 1 - length + i] = spec.numerator[first + i] / den[0];
  const double direct = numerator[0];

  Eigen::MatrixXd augmented = Eigen::MatrixXd::Zero(static_cast<Eigen::Index>(n + 1), static_cast<Eigen::Index>(n + 1));
  const auto at = [&](std::size_t row, std::size_t column) -> double & {
    return augmented(static_cast<Eigen::Index>(row), static_cast<Eigen::Index>(column));
  };
  for (std::size_t row = 0; row + 1 < n; ++row) at(row, row + 1) = spec.sampleTime;
  for (std::size_t column = 0; n > 0 && column < n; ++column) at(n - 1, column) = -monic[n - column] * spec.sampleTime;
  if (n > 0) at(n - 1, n) = spec.sampleTime;
  const Eigen::MatrixXd e = augmented.exp();

  DiscretePlant plant;
  plant.form = DiscretePlant::Form::StateSpace;
  plant.states = n;
  plant.d = direct;
  for (std::size_t row = 0; row < n; ++row) {
    for (std::size_t column = 0; column < n; ++column)
      plant.a.push_back(e(static_cast<Eigen::Index>(row), static_cast<Eigen::Index>(column)));
    plant.b.push_back(e(static_cast<Eigen::Index>(row), static_cast<Eigen::Index>(n)));
    plant.c.push_back(numerator[n - row] - direct * monic[n - row]);
  }
  return plant;
}

}  // namespace

DiscretePlant discretise(const PlantSpec &spec) {
  switch (spec.order) {
    case PlantSpec::Order::First: {
      const double a = 1.0 - 1.0 / spec.tau;
      return twoStates(a, 0.0, 0.0, 0.0, spec.gain / spec.tau, 0.0);
    }
    case PlantSpec::Order::Second:
      return secondOrder(spec);
    case PlantSpec::Order::DiscreteTransfer: {
      DiscretePlant plant;
      plant.form = DiscretePlant::Form::DifferenceEquation;
      plant.states = spec.numerator.size() - 1 + spec.denominator.size() - 1;
      plant.numerator = spec.numerator;
      plant.denominator = spec.denominator;
      return plant;
    }
    case PlantSpec::Order::ContinuousTransfer:
      return continuousTransfer(spec);
  }
  return DiscretePlant{};
}

std::vector<double> coefficientsOf(const DiscretePlant &plant) {
  std::vector<double> all = plant.a;
  for (const std::vector<double> *part : {&plant.b, &plant.c, &plant.numerator, &plant.denominator})
    all.insert(all.end(), part->begin(), part->end());
  all.push_back(plant.d);
  return all;
}

double largestPoleMagnitude(const DiscretePlant &plant) {
  Eigen::MatrixXd a;
  if (plant.form == DiscretePlant::Form::DifferenceEquation) {
    // The poles are the roots of a0 z^n + a1 z^(n-1) + .. + an: the
    // eigenvalues of its companion matrix.
    const std::vector<double> &den = plant.denominator;
    const auto n = static_cast<Eigen::Index>(den.size() - 1);
    a = Eigen::MatrixXd::Zero(n, n);
    for (Eigen::Index row = 0; row + 1 < n; ++row) a(row + 1, row) = 1.0;
    for (Eigen::Index column = 0; column < n; ++column) a(0, column) = -den[static_cast<std::size_t>(column) + 1] / den[0];
  } else {
    const auto n = static_cast<Eigen::Index>(plant.states);
    a = Eigen::Map<const Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>>(plant.a.data(), n, n);
  }
  if (a.size() == 0) return 0.0;
  if (!a.allFinite()) return INFINITY;
  const Eigen::VectorXcd poles = a.eigenvalues();
  double largest = 0.0;
  for (const std::complex<double> &pole : poles) largest = std::fmax(largest, std::abs(pole));
  return largest;
}


std::string instabilityWarning(const PlantSpec &spec) {
  const double largest = largestPoleMagnitude(discretise(spec));
  if (!(largest > kUnstablePoleMagnitude)) return "";
  char magnitude[32];
  std::snprintf(magnitude, sizeof magnitude, "%.6g", largest);
  return std::string("korvalin-sim: warning: --plant: the plant is unstable: a pole of its discrete form has "
                     "magnitude ") +
         magnitude + ", above 1, so its output grows unless the loop holds it; the feedback saturates at the int32 range";
}

}  // namespace korvalin::sim
