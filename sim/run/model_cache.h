// The models a process keeps from one run to the next: a sweep's worker
// runs thousands of simulations of one block that differ in its dialog
// values and the scenario around it, and each of them would otherwise load
// the module, make the call arrays, register and propagate the block, and
// release all of it again. A kept model is restarted for the next run of
// the same block set-up (module, dispatch, Data Type Override, block path,
// fraction length and width): its dialog values are set and the block is
// started again (engine::Model::restart), which gives the run exactly what
// a model made for it gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/model.h"
#include "engine/pid_parameters.h"
#include "sim/run/options.h"

namespace korvalin::sim {

class ModelCache {
 public:
  // At most this many models are kept; the one used longest ago goes first.
  static constexpr std::size_t kCapacity = 8;
  // The models kept now.
  std::size_t size() const { return kept_.size(); }

 private:
  friend class RunModel;
  // Everything a model is built for but the dialog values.
  struct SetUp {
    std::string modulePath;
    engine::Dispatch dispatch;
    engine::DataTypeOverride dataTypeOverride;
    std::string blockPath;
    std::int32_t fractionLength;
    std::size_t width;
    bool operator==(const SetUp &) const = default;
  };
  struct Kept {
    SetUp setUp;
    std::unique_ptr<engine::Model> model;
    engine::BlockId block;
    engine::PidParameters values;  // the dialog values the model holds
  };
  static SetUp setUpOf(const SimOptions &options, std::size_t width);
  // Takes the kept model for the set-up out of the cache; false when none is kept.
  bool take(const SetUp &setUp, Kept &kept);
  void give(Kept kept);

  std::vector<Kept> kept_;  // the one used last at the end
};

// The model of one run, kept or made for it; when the run ends it goes back
// to the cache (terminated, if the run did not get that far) unless the
// model stopped on an error, in which case it is released.
class RunModel {
 public:
  // Without a cache, a model made for this run alone.
  RunModel(ModelCache *cache, const SimOptions &options, std::size_t width);
  ~RunModel();
  RunModel(const RunModel &) = delete;
  RunModel &operator=(const RunModel &) = delete;

  engine::Model &model() { return *run_.model; }
  engine::BlockId block() const { return run_.block; }
  // Brings the block to its first step with the run's dialog values: a new
  // model through its registration, propagation and start, a kept one by
  // its restart.
  engine::Status start();

 private:
  ModelCache *cache_;
  ModelCache::Kept run_;  // the model, with the dialog values it holds
  bool kept_ = false;
  bool refused_ = false;  // a dialog value was refused: the model is not kept
  engine::PidParameters parameters_;
};

// The block spec of a run: its path, its dialog values, its fraction length and width.
engine::BlockSpec blockSpecOf(const SimOptions &options, std::size_t width);

}  // namespace korvalin::sim
