// The fuzz targets compare a step with the tests' independent controller.
#pragma once

#include "fixtures/reference_controller.h"

namespace korvalin::fuzz {

using ReferenceController = korvalin::testing::ReferenceController;

}  // namespace korvalin::fuzz
