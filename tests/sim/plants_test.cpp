// The plants: what --plant accepts, and discretisations that settle at
// gain times a constant input and, for the second order, sample the
// continuous step response exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "sim/scenario/plant_bank.h"
#include "sim/scenario/plants.h"

namespace korvalin::sim {
namespace {

// The continuous step response of y'' + 2 z w y' + w^2 y = w^2 g u for u = 1.
double continuousStepResponse(double gain, double wn, double zeta, double t) {
  // An underdamped plant oscillates at wd, below wn, inside an envelope that decays at zeta times
  // wn. At zeta 0 the envelope stays at 1 and wd equals wn, leaving gain * (1 - cos(wn t)), which
  // never settles.
  if (zeta < 1.0) {
    const double wd = wn * std::sqrt(1.0 - zeta * zeta);
    return gain * (1.0 - std::exp(-zeta * wn * t) *
                             (std::cos(wd * t) + zeta / std::sqrt(1.0 - zeta * zeta) * std::sin(wd * t)));
  }
  // The double pole at wn needs its own formula: with zeta at 1 the branch above would divide by
  // sqrt(1 - zeta^2) = 0, and the one below by p2 - p1 = 0.
  if (zeta == 1.0) return gain * (1.0 - std::exp(-wn * t) * (1.0 + wn * t));
  const double root = std::sqrt(zeta * zeta - 1.0);
  // Two real decay rates whose product is wn^2. For wn 0.4 and zeta 2.5 they are about 0.083 and
  // 1.917, so the slow one governs the tail.
  const double p1 = wn * (zeta - root);
  const double p2 = wn * (zeta + root);
  return gain * (1.0 - (p2 * std::exp(-p1 * t) - p1 * std::exp(-p2 * t)) / (p2 - p1));
}

TEST(Plants, SecondOrderSamplesTheContinuousStepResponse) {
  struct Case {
    double gain, wn, zeta;
  };
  // Between them the cases reach all three branches of the formula, with the undamped zeta of 0, a
  // negative gain and a wn just below the accepted limit of pi.
  const Case cases[] = {{1.0, 0.2, 0.5}, {2.0, 0.05, 0.1}, {-0.5, 1.0, 0.0}, {1.0, 0.3, 1.0},
                        {3.0, 0.4, 2.5}, {1.0, 3.0, 0.7}};
  for (const Case &c : cases) {
    std::string error;
    // std::to_string writes six decimals, so a value added to the table must be exact within them;
    // otherwise the plant would be built from other numbers than the formula gets.
    const auto spec = parsePlantSpec("second-order:gain=" + std::to_string(c.gain) + ",wn=" + std::to_string(c.wn) +
                                         ",zeta=" + std::to_string(c.zeta),
                                     error);
    ASSERT_TRUE(spec) << error;
    PlantBank plant(*spec, 1);
    for (int k = 0; k <= 200; ++k) {
      // The output is read before the step is advanced, so k = 0 checks the plant at rest against
      // the response at t = 0. A step is one unit of time, which lets k stand for t.
      ASSERT_NEAR(plant.output(0), continuousStepResponse(c.gain, c.wn, c.zeta, k), 1e-9)
          << "wn " << c.wn << " zeta " << c.zeta << " step " << k;
      plant.advance(0, 1.0);
    }
  }
}

TEST(Plants, EverySettlesAtGainTimesAConstantInput) {
  // Parameters come in either order. The slowest case is the last, at both upper limits: its slow
  // pole decays by about 0.00157 a step, so after 20000 steps some e^-31 of the start is left, far
  // below the tolerance of 1e-9.
  for (const char *text : {"first-order:gain=1,tau=10", "first-order:tau=1,gain=-3", "first-order:gain=0.5,tau=250",
                           "second-order:gain=1,wn=0.2,zeta=0.5", "second-order:zeta=0.05,wn=0.1,gain=4",
                           "second-order:gain=2,wn=3.141592653589793,zeta=1000"}) {
    std::string error;
    const auto spec = parsePlantSpec(text, error);
    ASSERT_TRUE(spec) << text << ": " << error;
    // Two elements with different inputs show that each keeps its own state.
    PlantBank plant(*spec, 2);
    for (int k = 0; k < 20000; ++k) {
      plant.advance(0, 0.75);
      plant.advance(1, -2.0);
    }
    EXPECT_NEAR(plant.output(0), 0.75 * spec->gain, 1e-9) << text;
    EXPECT_NEAR(plant.output(1), -2.0 * spec->gain, 1e-9) << text;
  }
}

TEST(Plants, FirstOrderIsTheEulerStepOfItsTimeConstant) {
  std::string error;
  const auto spec = parsePlantSpec("first-order:gain=2,tau=4", error);
  ASSERT_TRUE(spec) << error;
  PlantBank plant(*spec, 1);
  double y = 0.0;
  for (int k = 0; k < 30; ++k) {
    ASSERT_DOUBLE_EQ(plant.output(0), y) << k;
    // The input cycles through -1, 0 and 1, so the plant is driven both ways and never settles.
    const double u = k % 3 - 1.0;
    plant.advance(0, u);
    // With gain 2 and tau 4, y goes from 0 to -0.5, -0.375 and 0.21875 over the first three
    // inputs.
    y += (2.0 * u - y) / 4.0;
  }
}

TEST(Plants, RefusesWhatIsNotAStablePlant) {
  struct Case {
    const char *text;
    const char *error;
  };
  const Case cases[] = {
      {"", "unknown plant ''"},
      {"third-order:gain=1", "unknown plant 'third-order'"},
      {"first-order", "first-order needs its parameters"},
      {"first-order:", "first-order needs its parameters"},
      {"first-order:gain=1", "first-order needs the parameter 'tau'"},
      {"first-order:gain=1,tau=10,wn=1", "unknown parameter 'wn' of first-order"},
      {"first-order:gain=1,gain=2,tau=3", "parameter 'gain' given twice"},
      {"first-order:gain=1,tau", "parameter 'tau' needs a finite real value"},
      {"first-order:gain=1,tau=", "parameter 'tau' needs a finite real value"},
      {"first-order:gain=nan,tau=3", "parameter 'gain' needs a finite real value"},
      {"first-order:gain=1,tau=0.99", "tau must be at least 1"},
      {"first-order:gain=1e13,tau=2", "gain must lie within"},
      {"first-order:gain=1,tau=2,", "unknown parameter ''"},
      {"second-order:gain=1,wn=0,zeta=1", "wn must be above 0 and at most pi"},
      {"second-order:gain=1,wn=3.2,zeta=1", "wn must be above 0 and at most pi"},
      {"second-order:gain=1,wn=0.1,zeta=-0.1", "zeta must lie within 0 to 1000"},
      {"second-order:gain=1,wn=0.1,zeta=1001", "zeta must lie within 0 to 1000"},
      {"second-order:gain=1,wn=0.1", "second-order needs the parameter 'zeta'"},
  };
  for (const Case &c : cases) {
    std::string error;
    EXPECT_FALSE(parsePlantSpec(c.text, error).has_value()) << c.text;
    // rfind from position 0 can match only at the start, so c.error is the beginning of the
    // message and the rest of its wording is free.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << "\n  got: " << error;
  }
}

}  // namespace
}  // namespace korvalin::sim
