// The plants beyond the first and second order, and the dead time of every
// plant: tf against its difference equation worked out by hand, ctf against
// exact samplings of known systems and against a discretisation of its own
// (partial fractions, each mode sampled on its own), the dead time against a
// delay line of the test's, and the faults of the plant's text.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "sim/scenario/discrete_plant.h"
#include "sim/scenario/plant_bank.h"
#include "sim/scenario/plants.h"

namespace korvalin::sim {
namespace {

// A text that does not parse records a failure and yields a default spec, so the caller still
// runs; the parser's message is in the output.
PlantSpec plantOf(const std::string &text) {
  std::string error;
  const std::optional<PlantSpec> spec = parsePlantSpec(text, error);
  EXPECT_TRUE(spec) << text << ": " << error;
  return spec.value_or(PlantSpec{});
}

// The response p[k] to the inputs u[0..], one advance per step.
std::vector<double> responseOf(const std::string &text, const std::vector<double> &inputs) {
  // A bank of a single plant, read after each advance: outputs[k] already includes the effect of
  // inputs[k], the convention the expected values in this file follow.
  PlantBank plant(plantOf(text), 1);
  std::vector<double> outputs;
  for (const double u : inputs) {
    plant.advance(0, u);
    outputs.push_back(plant.output(0));
  }
  return outputs;
}

// The standard fixes the sequence of mt19937 but not the way the distribution maps it, so the
// values may differ between libraries. The tests compute their expectation from the same inputs
// and do not depend on particular values.
std::vector<double> randomInputs(std::size_t count, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> value(-2.0, 2.0);
  std::vector<double> inputs(count);
  for (double &u : inputs) u = value(random);
  return inputs;
}

TEST(TransferPlants, TfIsItsDifferenceEquationWorkedOutByHand) {
  // 2 p[k] = u[k] + 0.5 u[k-1] + p[k-1] - 0.5 p[k-2]; every value is dyadic,
  // so the sums are exact and the figures are the equation's, bit for bit:
  //   p0 = 1/2                               = 0.5
  //   p1 = (1 + 0.5 + 0.5) / 2               = 1
  //   p2 = (-2 + 0.5 + 1 - 0.25) / 2         = -0.375
  //   p3 = (0 - 1 - 0.375 - 0.5) / 2         = -0.9375
  //   p4 = (0.5 + 0 - 0.9375 + 0.1875) / 2   = -0.125
  const std::vector<double> p = responseOf("tf:num=[1 0.5],den=[2 -1 0.5]", {1, 1, -2, 0, 0.5});
  EXPECT_EQ(p, (std::vector<double>{0.5, 1.0, -0.375, -0.9375, -0.125}));
  // A numerator longer than the denominator: a pure moving sum, p = u[k] + u[k-2].
  EXPECT_EQ(responseOf("tf:num=[1 0 1],den=[1]", {1, 2, 3, 4}), (std::vector<double>{1, 2, 4, 6}));
}

TEST(TransferPlants, CtfFirstOrderIsTheExactZeroOrderHold) {
  // G / (T s + 1) held over ts: p[k] = a p[k-1] + G (1 - a) u[k], a = e^(-ts/T).
  for (const auto &[gain, tau, ts] : std::vector<std::tuple<double, double, double>>{{1, 10, 1}, {-2.5, 3, 0.25}, {4, 0.5, 2}}) {
    // std::to_string keeps six decimals, enough for the values in this list, so the plant reads
    // the same numbers the expectation uses.
    const std::string text = "ctf:num=[" + std::to_string(gain) + "],den=[" + std::to_string(tau) + " 1],ts=" + std::to_string(ts);
    const std::vector<double> inputs = randomInputs(200, 1);
    const std::vector<double> p = responseOf(text, inputs);
    const double a = std::exp(-ts / tau);
    double expected = 0.0;
    for (std::size_t k = 0; k < inputs.size(); ++k) {
      // For gain 1, tau 10 and ts 1, a is 0.904837, so a first input of 1 takes the output from 0
      // to 0.095163.
      expected = a * expected + gain * (1.0 - a) * inputs[k];
      // The limit is relative for large outputs and absolute near 0, where a purely relative one
      // would shrink to nothing.
      ASSERT_NEAR(p[k], expected, 1e-12 * (1.0 + std::fabs(expected))) << text << " step " << k;
    }
  }
}

TEST(TransferPlants, CtfDoubleIntegratorIsExact) {
  // 1/s^2 held over h: y' = v, v' = u, so y += h v + h^2/2 u, v += h u.
  const double h = 0.5;
  const std::vector<double> inputs = randomInputs(100, 2);
  const std::vector<double> p = responseOf("ctf:num=[1],den=[1 0 0],ts=0.5", inputs);
  double y = 0.0, v = 0.0;
  for (std::size_t k = 0; k < inputs.size(); ++k) {
    // The position comes first because it needs the velocity from the start of the step. From rest
    // with u = 1 and h = 0.5, y is 0.125 and then 0.125 + 0.25 + 0.125 = 0.5, which is t^2 / 2 at
    // t = 1; updating v first would give 0.375 after one step.
    y += h * v + h * h / 2.0 * inputs[k];
    v += h * inputs[k];
    ASSERT_NEAR(p[k], y, 1e-11 * (1.0 + std::fabs(y))) << "step " << k;
  }
  EXPECT_EQ(instabilityWarning(plantOf("ctf:num=[1],den=[1 0 0],ts=0.5")), "") << "an integrator is not unstable";
}

TEST(TransferPlants, CtfSecondOrderMatchesTheSecondOrderPlant) {
  // The three damping ratios cover the different pole layouts: 0.4 a complex pair, 1.0 a double
  // real pole, 3.0 two separate real poles.
  for (const auto &[gain, wn, zeta] : std::vector<std::tuple<double, double, double>>{{1, 0.15, 0.4}, {2, 0.5, 1.0}, {-1, 0.05, 3.0}}) {
    const std::vector<double> inputs = randomInputs(300, 3);
    // gain wn^2 / (s^2 + 2 zeta wn s + wn^2), with ts left to its default of 1, since the
    // second-order text has no interval of its own.
    const std::string ctf = "ctf:num=[" + std::to_string(wn * wn * gain) + "],den=[1 " + std::to_string(2 * zeta * wn) +
                            " " + std::to_string(wn * wn) + "]";
    const std::string second = "second-order:gain=" + std::to_string(gain) + ",wn=" + std::to_string(wn) +
                               ",zeta=" + std::to_string(zeta);
    // std::to_string rounds to 6 decimals: the second-order plant gets the
    // same rounded values through its own parameters.
    const std::vector<double> a = responseOf(ctf, inputs);
    PlantSpec spec = plantOf(second);
    // The coefficients go through the same text and back, so both plants start from the same
    // doubles. For the first case w = 0.0225, hence wn = 0.15, zeta = 0.12 / 0.3 = 0.4 and gain =
    // 0.0225 / 0.0225 = 1. wn must be set before zeta, which divides by it.
    const double w = std::stod(std::to_string(wn * wn));
    spec.wn = std::sqrt(w);
    spec.zeta = std::stod(std::to_string(2 * zeta * wn)) / (2.0 * spec.wn);
    spec.gain = std::stod(std::to_string(wn * wn * gain)) / w;
    PlantBank plant(spec, 1);
    for (std::size_t k = 0; k < inputs.size(); ++k) {
      plant.advance(0, inputs[k]);
      ASSERT_NEAR(a[k], plant.output(0), 1e-10 * (1.0 + std::fabs(a[k]))) << ctf << " step " << k;
    }
  }
}

// N(s)/D(s) with distinct real poles, as partial fractions: H = d + sum r_i / (s - p_i),
// r_i = N(p_i) / D'(p_i); each mode x_i' = p_i x_i + u sampled exactly over h:
// x_i <- e^(p_i h) x_i + (e^(p_i h) - 1) / p_i u, and p = sum r_i x_i + d u.
struct Modal {
  // residues[i] belongs to poles[i]; the simulation loop below relies on the equal order and
  // length.
  std::vector<double> poles, residues;
  // The part of the input that reaches the output without passing a mode; 0 when the numerator is
  // shorter than the denominator.
  double direct;
};

// Horner's scheme with the highest power first, the order of num and den in the plant's text: {1,
// 2} at -0.5 gives 1 * -0.5 + 2 = 1.5. An empty list gives 0.
double evaluate(const std::vector<double> &coefficients, double s) {
  double value = 0.0;
  for (const double c : coefficients) value = value * s + c;
  return value;
}

// The poles must be distinct, and num must not be longer than the denominator they give. A
// repeated pole would be skipped as if it were the pole itself, and its residue would be wrong.
Modal modalOf(const std::vector<double> &num, const std::vector<double> &poles) {
  // The denominator grows by one factor (s - p) per pole: poles -0.5 and -1.5 turn {1} into {1,
  // 0.5} and then {1, 2, 0.75}.
  std::vector<double> den{1.0};
  for (const double p : poles) {
    std::vector<double> next(den.size() + 1, 0.0);
    for (std::size_t i = 0; i < den.size(); ++i) {
      next[i] += den[i];
      next[i + 1] -= p * den[i];
    }
    den = next;
  }
  // The leading coefficient of den is 1 by construction, so at equal lengths num[0] is the direct
  // term with no division.
  Modal modal{poles, {}, num.size() == den.size() ? num[0] : 0.0};
  std::vector<double> remainder = num;
  if (num.size() == den.size()) {
    // Taking out direct * D clears the leading coefficient, leaving a strictly proper rest. The
    // leading 0 stays in the list and does not disturb the evaluation.
    for (std::size_t i = 0; i < den.size(); ++i) remainder[i] -= modal.direct * den[i];
  }
  for (const double p : poles) {
    double derivative = 1.0;
    // D'(p) at a simple pole is the product of its distances to the other poles. For num {1, 2}
    // and the pole -0.5 beside -1.5 and -3 that is 1 * 2.5, so the residue is 1.5 / 2.5 = 0.6.
    for (const double q : poles) derivative *= q == p ? 1.0 : p - q;
    modal.residues.push_back(evaluate(remainder, p) / derivative);
  }
  return modal;
}

std::string listOf(const std::vector<double> &values) {
  std::string text = "[";
  char number[40];
  for (std::size_t i = 0; i < values.size(); ++i) {
    // 17 significant digits bring a double back unchanged when it is parsed; the six decimals of
    // std::to_string would move the poles. The longest such number has 24 characters, well within
    // the buffer.
    std::snprintf(number, sizeof number, "%.17g", values[i]);
    // Spaces separate the values because the plant's text refuses commas inside the brackets.
    text += (i ? " " : "") + std::string(number);
  }
  return text + "]";
}

TEST(TransferPlants, CtfAgreesWithADiscretisationByPartialFractions) {
  struct Case {
    std::vector<double> num, poles;
    double ts;
    const char *why;
  };
  // The poles are all negative and distinct, as modalOf and the division by the pole in the loop
  // below need.
  const std::vector<Case> cases{
      {{1.0, 2.0}, {-0.5, -1.5, -3.0}, 1.0, "third order, strictly proper"},
      {{2.0, -1.0, 0.5, 3.0}, {-0.1, -0.7, -2.0}, 0.5, "biproper: a direct term"},
      {{0.3, 0.0, 1.0, -2.0, 0.5}, {-0.05, -0.2, -0.9, -1.7, -4.0}, 0.2, "fifth order, slow and fast modes"},
      {{1.0}, {-0.3, -0.6, -0.9, -1.2, -1.5, -1.8, -2.1, -2.4, -2.7, -3.0}, 0.1, "tenth order, the largest"},
  };
  for (const Case &c : cases) {
    const Modal modal = modalOf(c.num, c.poles);
    // The same expansion as in modalOf, needed again because Modal does not keep the denominator
    // and the plant's text wants its coefficients.
    std::vector<double> den{1.0};
    for (const double p : c.poles) {
      std::vector<double> next(den.size() + 1, 0.0);
      for (std::size_t i = 0; i < den.size(); ++i) {
        next[i] += den[i];
        next[i + 1] -= p * den[i];
      }
      den = next;
    }
    char ts[40];
    std::snprintf(ts, sizeof ts, "%.17g", c.ts);
    const std::string text = "ctf:num=" + listOf(c.num) + ",den=" + listOf(den) + ",ts=" + ts;
    const std::vector<double> inputs = randomInputs(400, 4);
    const std::vector<double> p = responseOf(text, inputs);
    std::vector<double> x(c.poles.size(), 0.0);
    for (std::size_t k = 0; k < inputs.size(); ++k) {
      double expected = modal.direct * inputs[k];
      for (std::size_t i = 0; i < x.size(); ++i) {
        const double e = std::exp(c.poles[i] * c.ts);
        // The mode moves on before it is summed, so p[k] holds the effect of u[k] over its step.
        // For a pole at -0.5 and ts = 1, e is 0.6065 and the input's weight (e - 1) / -0.5 is
        // 0.787.
        x[i] = e * x[i] + (e - 1.0) / c.poles[i] * inputs[k];
        expected += modal.residues[i] * x[i];
      }
      // The limit is looser than in the low orders: the tenth-order residues reach about 18 in
      // size with alternating signs and largely cancel, so rounding weighs more in the sum.
      ASSERT_NEAR(p[k], expected, 1e-8 * (1.0 + std::fabs(expected))) << c.why << ": " << text << " step " << k;
    }
  }
}

TEST(TransferPlants, DeadTimeIsADelayLineInFrontOfEveryPlant) {
  const std::vector<std::string> plants{"first-order:gain=2,tau=5", "second-order:gain=1,wn=0.3,zeta=0.2",
                                        "tf:num=[0.5 0.2],den=[1 -1.2 0.36]", "ctf:num=[1 1],den=[2 3 1],ts=0.5"};
  for (const std::string &plant : plants) {
    for (const int delay : {1, 3, 17}) {
      // Two elements in one bank, fed opposite inputs, so a delay line shared between elements
      // would show as a wrong output.
      PlantBank delayed(plantOf(plant + ",delay=" + std::to_string(delay)), 2);
      PlantBank direct(plantOf(plant), 2);
      std::deque<double> line(static_cast<std::size_t>(delay), 0.0);  // the plant sees 0 for its first steps
      const std::vector<double> inputs = randomInputs(120, 5);
      for (std::size_t k = 0; k < inputs.size(); ++k) {
        // Pushed before the front is taken, so the line holds delay + 1 values for a moment. With
        // a delay of 3, steps 0 to 2 deliver 0 and u[0] arrives at step 3.
        line.push_back(inputs[k]);
        const double arriving = line.front();
        line.pop_front();
        delayed.advance(0, inputs[k]);
        delayed.advance(1, -inputs[k], 0.25);  // the load adds after the dead time
        direct.advance(0, arriving);
        // The load joins the delayed input by hand here; had the bank delayed the load too, the
        // outputs would differ from the first step.
        direct.advance(1, -arriving + 0.25);
        // Equal to the bit, not merely near: the plant behind the dead time has the same inputs,
        // so it must do the same arithmetic.
        ASSERT_EQ(delayed.output(0), direct.output(0)) << plant << " delay " << delay << " step " << k;
        ASSERT_EQ(delayed.output(1), direct.output(1)) << plant << " delay " << delay << " step " << k;
      }
    }
  }
}

TEST(TransferPlants, AnUnstablePlantIsNamedByItsLargestPole) {
  struct Case {
    const char *plant;
    const char *magnitude;  // empty: stable, no warning
    const char *why;
  };
  // The magnitudes are those of the sampled poles: z^2 + 1.44 has roots of size sqrt(1.44) = 1.2,
  // and a continuous pole s becomes e^(s ts), here e^(0.5 * 2) = 2.71828. Poles on the unit circle
  // must not warn, even though rounding may put them slightly off it.
  const Case cases[] = {
      {"tf:num=[1],den=[1 -1.1]", "1.1", "a discrete pole at 1.1"},
      {"tf:num=[1],den=[1 -1]", "", "an integrator: on the unit circle, not outside"},
      {"tf:num=[1],den=[1 0 1.44]", "1.2", "a complex pair of magnitude 1.2"},
      {"ctf:num=[1],den=[1 -0.5],ts=2", "2.71828", "a continuous pole at +0.5, sampled at 2: e^1"},
      {"ctf:num=[1],den=[1 2 1]", "", "a stable double pole"},
      {"second-order:gain=1,wn=0.5,zeta=0", "", "undamped: on the unit circle"},
  };
  for (const Case &c : cases) {
    const std::string warning = instabilityWarning(plantOf(c.plant));
    if (std::string(c.magnitude).empty()) {
      EXPECT_EQ(warning, "") << c.why;
    } else {
      // Searched for anywhere in the warning, so the text around the sentence may change without
      // breaking the row.
      EXPECT_NE(warning.find("unstable: a pole of its discrete form has magnitude " + std::string(c.magnitude)),
                std::string::npos)
          << c.why << "\n  got: " << warning;
    }
  }
}

TEST(TransferPlants, MalformedPlantsAreRefusedWithWhatWasExpected) {
  struct Case {
    const char *text;
    const char *error;
    const char *why;
  };
  // Each row breaks one rule of the plant's text. Twelve coefficients mean order 11, one above the
  // limit; the pole at +1000 is legal as text but e^1000 exceeds the largest double, so that fault
  // appears only on sampling.
  const Case cases[] = {
      {"tf:num=[1]", "tf needs the parameter 'den'", "a list missing"},
      {"tf:num=1,den=[1]", "parameter 'num' needs 1 to 11 finite reals in brackets", "no brackets"},
      {"tf:num=[1,2],den=[1]", "parameter 'num' needs 1 to 11 finite reals in brackets, separated by spaces, as num=[1 0.5]; '1,2' is not a finite real (the values are separated by spaces)", "commas inside"},
      {"tf:num=[],den=[1]", "parameter 'num' needs 1 to 11", "an empty list"},
      {"tf:num=[1 x],den=[1]", "parameter 'num' needs 1 to 11 finite reals in brackets, separated by spaces, as num=[1 0.5]; 'x' is not a finite real", "a word"},
      {"tf:num=[1 nan],den=[1]", "parameter 'num' needs", "not finite"},
      {"tf:num=[1],den=[1 1 1 1 1 1 1 1 1 1 1 1]", "parameter 'den' needs 1 to 11 finite reals in brackets, separated by spaces, as den=[1 0.5]; got 12", "order 11"},
      {"tf:num=[1],den=[0 1]", "the first coefficient of den must not be 0", "a0 = 0"},
      {"tf:num=[0 0],den=[1]", "num needs a coefficient other than 0", "a plant that is 0"},
      {"tf:num=[1],den=[1],ts=1", "unknown parameter 'ts' of tf", "ts is ctf's"},
      {"ctf:num=[1 0 0],den=[1 1]", "the transfer function is improper", "more zeros than poles"},
      {"ctf:num=[1],den=[1 1],ts=0", "ts must be above 0", "no sampling interval"},
      {"ctf:num=[1],den=[1 -1000],ts=1", "sampled at ts=1, the plant's coefficients overflow", "e^1000"},
      {"first-order:gain=1,tau=10,delay=-1", "parameter 'delay' needs a whole number of steps from 0 to 1000000", "negative"},
      {"first-order:gain=1,tau=10,delay=2.5", "parameter 'delay' needs a whole number of steps", "not whole"},
      {"first-order:gain=1,tau=10,delay=1000001", "parameter 'delay' needs a whole number of steps", "too long"},
      {"first-order:gain=1,tau=10,delay", "parameter 'delay' needs a whole number of steps", "no value"},
      {"fopdt:gain=1", "unknown plant 'fopdt'; the plants are first-order:gain=1,tau=10, second-order:gain=1,wn=0.2,zeta=0.5, tf:num=[0.5 0.2],den=[1 -1.2 0.36], ctf:num=[1],den=[10 1],ts=1 (each also takes delay=D)", "the list of plants"},
  };
  for (const Case &c : cases) {
    std::string error;
    EXPECT_FALSE(parsePlantSpec(c.text, error).has_value()) << c.why;
    // A prefix match: rows with a shortened message check only its beginning.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.why << ": " << c.text << "\n  got: " << error;
  }
}

TEST(TransferPlants, OptionalKeysTakeTheirDefaults) {
  // The keys come in reverse order here and delay comes first two lines down, so their order in
  // the text must not matter.
  const PlantSpec ctf = plantOf("ctf:den=[1 1],num=[1]");
  EXPECT_EQ(ctf.sampleTime, 1.0);
  EXPECT_EQ(ctf.delay, 0);
  EXPECT_EQ(plantOf("first-order:delay=4,gain=1,tau=2").delay, 4);
  // Doubled blanks, blanks next to the brackets and a tab must neither split off empty values nor
  // be refused.
  EXPECT_EQ(plantOf("tf:num=[ 0.5  0.2 ],den=[1\t-1.2 0.36]").denominator, (std::vector<double>{1, -1.2, 0.36}));
}

}  // namespace
}  // namespace korvalin::sim
