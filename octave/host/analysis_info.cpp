// korvalin_run's info.Analysis, from the simulator's report record.
#include "octave/host/analysis_info.h"

#include <string>

namespace korvalin::octave_host {

namespace {

using Json = nlohmann::ordered_json;

// Booleans do not count as numbers here, so [1, true] fails and octaveValueOf makes it a cell,
// which keeps the logical.
bool allNumbers(const Json &array) {
  for (const Json &item : array) {
    if (!item.is_number()) return false;
  }
  return true;
}

// Objects with the same keys in the same order.
bool sameObjects(const Json &array) {
  for (const Json &item : array) {
    // Equal sizes are checked first because the loop below tests only the front object's end; a
    // shorter item would otherwise be walked past its own end.
    if (!item.is_object() || item.size() != array.front().size()) return false;
    auto a = item.begin();
    for (auto b = array.front().begin(); b != array.front().end(); ++a, ++b) {
      if (a.key() != b.key()) return false;
    }
  }
  return true;
}

// An object, or an array of objects with the same keys, as a 1xN struct array.
mxArray *structOf(const Json &objects, const Json &first) {
  std::vector<std::string> keys;
  for (auto field = first.begin(); field != first.end(); ++field) keys.push_back(field.key());
  std::vector<const char *> names;
  // The pointers refer into the strings of keys, so keys must be complete before the first is
  // taken and must not change until the struct is made.
  for (const std::string &key : keys) names.push_back(key.c_str());
  const bool one = objects.is_object();
  const std::size_t count = one ? 1 : objects.size();
  mxArray *array = mxCreateStructMatrix(1, static_cast<mwSize>(count), static_cast<int>(names.size()), names.data());
  for (std::size_t i = 0; i < count; ++i) {
    const Json &object = one ? objects : objects[i];
    for (const std::string &key : keys) {
      mxSetField(array, static_cast<mwIndex>(i), key.c_str(), octaveValueOf(object.at(key)));
    }
  }
  return array;
}

}  // namespace

std::optional<engine::PidParameters> parameterNumbersOf(const std::vector<engine::DialogParam> &params) {
  engine::PidParameters numbers;
  // Checked before the loop because the table's positions index params directly.
  if (params.size() != engine::kParameterTable.size()) return std::nullopt;
  for (const engine::ParameterRow &row : engine::kParameterTable) {
    const mxArray *array = params[static_cast<std::size_t>(row.position)].get();
    if (array == nullptr || !mxIsDouble(array) || mxIsComplex(array) || mxIsSparse(array) ||
        mxGetNumberOfElements(array) != 1) {
      return std::nullopt;
    }
    // The checks above guarantee one real double, so reading the first element is enough.
    numbers.at(row.position) = *mxGetPr(array);
  }
  return numbers;
}

mxArray *octaveValueOf(const Json &value) {
  switch (value.type()) {
    case Json::value_t::null:
      return mxCreateDoubleMatrix(0, 0, mxREAL);
    case Json::value_t::boolean:
      return mxCreateLogicalScalar(value.get<bool>());
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      // Integers become doubles too, so magnitudes above 2^53 may be rounded.
      return mxCreateDoubleScalar(value.get<double>());
    case Json::value_t::string:
      return mxCreateString(value.get_ref<const std::string &>().c_str());
    case Json::value_t::object:
      return structOf(value, value);
    case Json::value_t::array:
      // Must come before the front() calls below, which need at least one element.
      if (value.empty()) return mxCreateCellMatrix(1, 0);
      // [{"a":1},{"a":2}] becomes a 1x2 struct array with field a; [{"a":1},{"b":2}] fails
      // sameObjects and allNumbers and ends as a 1x2 cell of structs.
      if (value.front().is_object() && sameObjects(value)) return structOf(value, value.front());
      if (allNumbers(value)) {
        mxArray *row = mxCreateDoubleMatrix(1, static_cast<mwSize>(value.size()), mxREAL);
        for (std::size_t i = 0; i < value.size(); ++i) mxGetPr(row)[i] = value[i].get<double>();
        return row;
      } else {
        mxArray *cell = mxCreateCellMatrix(1, static_cast<mwSize>(value.size()));
        // Each element is converted on its own, so nested arrays and mixed types keep their form;
        // the cell takes over the new array.
        for (std::size_t i = 0; i < value.size(); ++i) mxSetCell(cell, static_cast<mwIndex>(i), octaveValueOf(value[i]));
        return cell;
      }
    default:
      return mxCreateDoubleMatrix(0, 0, mxREAL);
  }
}

}  // namespace korvalin::octave_host
