// Models kept between runs and restarted for the next.
#include "sim/run/model_cache.h"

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

bool ModelCache::take(const SetUp &setUp, std::unique_ptr<engine::Model> &model, engine::BlockId &block) {
  for (auto kept = kept_.begin(); kept != kept_.end(); ++kept) {
    if (!(kept->setUp == setUp)) continue;
    model = std::move(kept->model);
    block = kept->block;
    kept_.erase(kept);
    return true;
  }
  return false;
}

void ModelCache::give(const SetUp &setUp, std::unique_ptr<engine::Model> model, engine::BlockId block) {
  if (kept_.size() == kCapacity) kept_.erase(kept_.begin());
  kept_.push_back(Kept{setUp, std::move(model), block});
}

RunModel::RunModel(ModelCache *cache, const SimOptions &options, std::size_t width)
    : cache_(cache), setUp_(ModelCache::setUpOf(options, width)), parameters_(options.parameters) {
  kept_ = cache_ != nullptr && cache_->take(setUp_, model_, block_);
  if (!kept_) {
    model_ = std::make_unique<engine::Model>(options.modulePath, options.dispatch,
                                             engine::ModelOptions{false, options.dataTypeOverride});
    block_ = model_->addBlock(blockSpecOf(options, width));
  }
}

engine::Status RunModel::start() {
  if (!kept_) return model_->initialize();
  for (const engine::ParameterRow &row : engine::kParameterTable) {
    const engine::Status status = model_->setDialogParameterValue(block_, row.position, parameters_.at(row.position));
    if (!status.ok()) return status;
  }
  return model_->restart();
}

RunModel::~RunModel() {
  if (cache_ == nullptr) return;
  // A model that stopped on an error is not run again; one that the run
  // left running (a stop of the analysis, a signal, a refusal) is ended here.
  const bool clean = model_->terminate().ok() && model_->stopStatus().ok();
  if (clean) cache_->give(setUp_, std::move(model_), block_);
}

}  // namespace korvalin::sim
