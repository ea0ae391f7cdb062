// The files one run writes, committed together.
#include "sim/io/output_set.h"

#include <utility>

#include "sim/text/usage_error.h"

namespace korvalin::sim {

namespace {

std::string shown(const std::string &path, StreamUse use) {
  if (path != "-") return "'" + path + "'";
  return use == StreamUse::Reads ? "standard input" : "standard output";
}

}  // namespace

void OutputSet::refuseShared(const std::string &option, const std::string &path, const FileIdentity &identity) const {
  for (const Named &other : named_) {
    if (!sameFile(identity, other.identity)) continue;
    const std::string mine = shown(path, identity.use);
    const std::string theirs = shown(other.path, other.identity.use);
    throw UsageError(option + " and " + other.option + " name the same file" +
                     (mine == theirs ? " " + mine : ": " + mine + " is " + theirs) + "; each needs a file of its own");
  }
}

void OutputSet::addInput(const std::string &option, const std::string &path) {
  FileIdentity identity(path, StreamUse::Reads);
  refuseShared(option, path, identity);
  named_.push_back(Named{option, path, std::move(identity)});
}

OutputFile &OutputSet::add(const std::string &option, const std::string &path) {
  FileIdentity identity(path, StreamUse::Writes);
  refuseShared(option, path, identity);
  named_.push_back(Named{option, path, std::move(identity)});
  outputs_.push_back(std::make_unique<OutputFile>(path));
  return *outputs_.back();
}

void OutputSet::commit() {
  for (const std::unique_ptr<OutputFile> &output : outputs_) output->finish();
  for (const std::unique_ptr<OutputFile> &output : outputs_) output->publish();
}

}  // namespace korvalin::sim
