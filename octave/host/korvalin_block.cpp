// korvalin_block: one block instance at a time, stepped from Octave, so that
// a script closes the loop around it.
//   h = korvalin_block('create', params, width, name, value, ...)
//   y = korvalin_block('step', h, r, fb)
//   s = korvalin_block('state', h)
//   korvalin_block('terminate', h)
//   handles = korvalin_block('list')
// The help text is korvalin_block.m beside the built function.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "host/export.h"
#include "octave/host/host_function.h"

namespace {

using namespace korvalin::octave_host;

// Octave takes the field names as const char **.
const char *kStateFields[] = {"prev", "ui", "ud"};

// The live blocks by handle. Handles are never given twice in the life of
// the Octave process, also when this function is cleared and loaded again:
// each is the monotonic clock's nanoseconds when the block was created (or
// one more than the last handle, if larger). A handle never exceeds the
// clock at its creation, since a block takes more than a nanosecond to
// create, so a later load's handles all lie above an earlier load's; a
// handle below this load's first one is from before a clearing.
struct Blocks {
  std::map<std::uint64_t, std::unique_ptr<BlockSession>> live;
  std::uint64_t firstHandle = 0;  // 0 until the first block of this load
  std::uint64_t lastHandle = 0;
};

std::uint64_t nextHandle(Blocks &table) {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  const auto clock = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
  const std::uint64_t handle = std::max(table.lastHandle + 1, clock);
  if (table.firstHandle == 0) table.firstHandle = handle;
  table.lastHandle = handle;
  return handle;
}

Blocks &blocks() {
  static Blocks table;
  return table;
}

// Octave calls it when the function is cleared (clear functions, clear
// korvalin_block, exit): every live block is terminated and released, and
// with the last of them the module is closed.
void terminateEveryBlock() { blocks().live.clear(); }

// The handle argument as a live block's, or a fault naming the argument.
std::map<std::uint64_t, std::unique_ptr<BlockSession>>::iterator findBlock(const mxArray *h) {
  if (h == nullptr || mxGetClassID(h) != mxUINT64_CLASS || mxGetNumberOfElements(h) != 1 || mxIsComplex(h)) {
    throw HandleError("h must be a block handle, the uint64 scalar that korvalin_block('create', ...) gives; got " +
                      (h == nullptr ? std::string("nothing") : std::string("a ") + mxGetClassName(h) + " array"));
  }
  const std::uint64_t handle = *static_cast<const std::uint64_t *>(mxGetData(h));
  auto found = blocks().live.find(handle);
  if (found != blocks().live.end()) return found;
  if (blocks().firstHandle != 0 && handle >= blocks().firstHandle && handle <= blocks().lastHandle) {
    throw HandleError("h: the block with handle " + std::to_string(handle) + " has been terminated");
  }
  if (handle >= 1 && (blocks().firstHandle == 0 || handle < blocks().firstHandle)) {
    throw HandleError("h: no block has handle " + std::to_string(handle) +
                      "; a handle from before korvalin_block was cleared (clear functions) is dead");
  }
  throw HandleError("h: no block has handle " + std::to_string(handle) +
                    " (handles come from korvalin_block('create', ...))");
}

mxArray *handleArray(std::uint64_t handle) {
  mxArray *array = mxCreateNumericMatrix(1, 1, mxUINT64_CLASS, mxREAL);
  *static_cast<std::uint64_t *>(mxGetData(array)) = handle;
  return array;
}

// A column of the block's values: int32 stored integers, or real values at q.
mxArray *columnOf(std::span<const std::int32_t> values, bool raw, std::int32_t q) {
  mxArray *column = mxCreateNumericMatrix(static_cast<mwSize>(values.size()), 1,
                                          raw ? mxINT32_CLASS : mxDOUBLE_CLASS, mxREAL);
  if (raw) {
    auto *data = static_cast<std::int32_t *>(mxGetData(column));
    for (std::size_t j = 0; j < values.size(); ++j) data[j] = values[j];
  } else {
    QScale(q).realRow(values.data(), mxGetPr(column), values.size());
  }
  return column;
}

// A signal argument of one step into the input's buffer: a vector as long as the input.
void loadInput(const mxArray *signal, const char *name, BlockSession &session, std::int32_t port) {
  checkSignal(signal, name, session.raw());
  std::span<std::int32_t> input = session.input(port);
  const auto count = static_cast<std::size_t>(mxGetNumberOfElements(signal));
  if ((mxGetM(signal) != 1 && mxGetN(signal) != 1) || count != input.size()) {
    throw ArgumentError(std::string(name) + " must be a vector of " + std::to_string(input.size()) +
                        " elements, the block's width; got " + std::to_string(mxGetM(signal)) + "x" +
                        std::to_string(mxGetN(signal)));
  }
  if (session.raw()) {
    const auto *data = static_cast<const std::int32_t *>(mxGetData(signal));
    for (std::size_t j = 0; j < count; ++j) input[j] = data[j];
  } else {
    const QScale scale(session.inputFractionLength(port));
    const double *data = mxGetPr(signal);
    if (scale.storeRow(data, input.data(), count)) [[likely]] return;
    for (std::size_t j = 0; j < count; ++j) input[j] = storedIntegerScaled(data[j], scale, name, j, 0);
  }
}

void expectArguments(int nrhs, int count, const char *usage) {
  if (nrhs != count) throw ArgumentError(std::string("usage: ") + usage);
}

void create(int nrhs, const mxArray *prhs[], mxArray *plhs[]) {
  if (nrhs < 3) throw ArgumentError("usage: h = korvalin_block('create', params, width, name, value, ...)");
  std::vector<korvalin::engine::DialogParam> params = dialogParamsOf(prhs[1], "params");
  const std::int32_t width = widthOf(prhs[2], "width");
  const HostOptions options = hostOptionsOf(nrhs, prhs, 3);
  auto session = std::make_unique<BlockSession>(std::move(params), width, width, options);
  showNewWarnings(*session);
  // The handle is given once the block runs: a block that failed to start
  // was released with the exception and never counted as live.
  const std::uint64_t handle = nextHandle(blocks());
  plhs[0] = handleArray(handle);
  blocks().live.emplace(handle, std::move(session));
}

void step(int nrhs, const mxArray *prhs[], mxArray *plhs[]) {
  expectArguments(nrhs, 4, "y = korvalin_block('step', h, r, fb)");
  BlockSession &session = *findBlock(prhs[1])->second;
  loadInput(prhs[2], "r", session, 0);
  loadInput(prhs[3], "fb", session, 1);
  session.step();
  showNewWarnings(session);
  plhs[0] = columnOf(session.output(), session.raw(), session.raw() ? 0 : session.outputFractionLength());
}

void state(int nrhs, const mxArray *prhs[], mxArray *plhs[]) {
  expectArguments(nrhs, 2, "s = korvalin_block('state', h)");
  const BlockSession &session = *findBlock(prhs[1])->second;
  const std::int32_t q = session.raw() ? 0 : session.outputFractionLength();
  mxArray *result = mxCreateStructMatrix(1, 1, 3, kStateFields);
  for (std::size_t v = 0; v < 3; ++v) {
    mxSetField(result, 0, kStateFields[v], columnOf(session.workVector(korvalin::kWorkVectorNames[v]), session.raw(), q));
  }
  plhs[0] = result;
}

void terminate(int nrhs, const mxArray *prhs[]) {
  expectArguments(nrhs, 2, "korvalin_block('terminate', h)");
  auto found = findBlock(prhs[1]);
  // Released whatever mdlTerminate says: the handle is dead either way.
  std::unique_ptr<BlockSession> session = std::move(found->second);
  blocks().live.erase(found);
  session->terminate();
}

void list(int nrhs, mxArray *plhs[]) {
  expectArguments(nrhs, 1, "handles = korvalin_block('list')");
  mxArray *handles = mxCreateNumericMatrix(1, static_cast<mwSize>(blocks().live.size()), mxUINT64_CLASS, mxREAL);
  auto *data = static_cast<std::uint64_t *>(mxGetData(handles));
  for (const auto &[handle, session] : blocks().live) *data++ = handle;
  plhs[0] = handles;
}

void run(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  if (nrhs < 1) throw ArgumentError("korvalin_block needs a command: 'create', 'step', 'state', 'terminate' or 'list'");
  if (nlhs > 1) throw ArgumentError("korvalin_block gives at most one result");
  const std::string command = textOf(prhs[0], "the command");
  if (command == "step") {
    step(nrhs, prhs, plhs);
  } else if (command == "create") {
    create(nrhs, prhs, plhs);
  } else if (command == "state") {
    state(nrhs, prhs, plhs);
  } else if (command == "terminate") {
    terminate(nrhs, prhs);
  } else if (command == "list") {
    list(nrhs, plhs);
  } else {
    throw ArgumentError("unknown command '" + command + "'; the commands are 'create', 'step', 'state', "
                        "'terminate' and 'list'");
  }
}

}  // namespace

extern "C" KORVALIN_MODULE_EXPORT void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  static const bool exitRegistered = (mexAtExit(terminateEveryBlock), true);
  static_cast<void>(exitRegistered);
  runHostFunction([&] { run(nlhs, plhs, nrhs, prhs); });
}
