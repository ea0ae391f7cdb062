// Models kept between runs and restarted for the next.
#include "sim/run/model_cache.h"

#include <bit>
#include <cstdint>
#include <utility>

#include "engine/pid_parameters.h"

namespace korvalin::sim {

engine::BlockSpec blockSpecOf(const SimOptions &options, std::size_t width) {
  // Designated: the default parameters' arrays are not made only to be replaced.
  engine::BlockSpec spec{.path = options.blockPath,
                         .dialogParams = engine::dialogParamsOf(options.parameters),
                         .ports = {},
                         .dataTypeOverride = std::nullopt};
  spec.ports.fractionLength = options.fractionLength;
  spec.ports.inputDims = engine::DimensionRecord::vector(static_cast<std::int32_t>(width));
  return spec;
}

ModelCache::SetUp ModelCache::setUpOf(const SimOptions &options, std::size_t width) {
  return SetUp{options.modulePath, options.dispatch, options.dataTypeOverride, options.blockPath,
               options.fractionLength, width};
}

bool ModelCache::take(const SetUp &setUp, Kept &kept) {
  for (auto found = kept_.begin(); found != kept_.end(); ++found) {
    if (!(found->setUp == setUp)) continue;
    kept = std::move(*found);
    kept_.erase(found);
    return true;
  }
  return false;
}

void ModelCache::give(Kept kept) {
  if (kept_.size() == kCapacity) kept_.erase(kept_.begin());
  kept_.push_back(std::move(kept));
}

RunModel::RunModel(ModelCache *cache, const SimOptions &options, std::size_t width)
    : cache_(cache), parameters_(options.parameters) {
  ModelCache::SetUp setUp = ModelCache::setUpOf(options, width);
  kept_ = cache_ != nullptr && cache_->take(setUp, run_);
  if (!kept_) {
    run_.setUp = std::move(setUp);
    run_.model = std::make_unique<engine::Model>(options.modulePath, options.dispatch,
                                                 engine::ModelOptions{false, options.dataTypeOverride});
    run_.block = run_.model->addBlock(blockSpecOf(options, width));
    run_.values = options.parameters;
  }
}

engine::Status RunModel::start() {
  if (!kept_) return run_.model->initialize();
  // Only the values that differ, bit for bit, are given again: most of a
  // sweep's runs change one or two.
  for (const engine::ParameterRow &row : engine::kParameterTable) {
    double &held = run_.values.at(row.position);
    const double wanted = parameters_.at(row.position);
    if (std::bit_cast<std::uint64_t>(held) == std::bit_cast<std::uint64_t>(wanted)) continue;
    const engine::Status status = run_.model->setDialogParameterValue(run_.block, row.position, wanted);
    if (!status.ok()) {
      refused_ = true;
      return status;
    }
    held = wanted;
  }
  return run_.model->restart();
}

RunModel::~RunModel() {
  if (cache_ == nullptr || refused_) return;
  // A model that stopped on an error is not run again; one that the run
  // left running (a stop of the analysis, a signal, a refusal) is ended here.
  const bool clean = run_.model->terminate().ok() && run_.model->stopStatus().ok();
  if (clean) cache_->give(std::move(run_));
}

}  // namespace korvalin::sim
