// The files one run writes, committed together.
#include "sim/io/output_set.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "sim/text/quoted_text.h"
#include "sim/text/usage_error.h"

namespace korvalin::sim {

namespace {

std::string shown(const std::string &path, StreamUse use) {
  if (path != "-") return quotedFileName(path);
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

void OutputSet::refuseAmong(const std::string &option, const std::string &folder,
                            const std::function<bool(const std::string &name)> &isMember) const {
  namespace fs = std::filesystem;
  const auto refuse = [&](const Named &other, const std::string &member) {
    const std::string theirs = shown(other.path, other.identity.use), mine = quotedFileName(member);
    throw UsageError(option + " and " + other.option + " name the same file" +
                     (mine == theirs ? " " + mine : ": " + theirs + " is " + mine) + ", which " + option +
                     " writes; each needs a file of its own");
  };
  const FileIdentity home(folder, StreamUse::Writes);
  for (const Named &other : named_) {
    if (other.identity.standardStream || other.identity.resolved.empty()) continue;
    const fs::path &resolved = other.identity.resolved;
    if (resolved.parent_path() == home.resolved && isMember(resolved.filename().string())) {
      refuse(other, (fs::path(folder) / resolved.filename()).string());
    }
  }
  // Members that exist may be other names of the same files (hard links).
  std::error_code error;
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    if (!isMember(name)) continue;
    const FileIdentity member(entry->path().string(), StreamUse::Writes);
    for (const Named &other : named_) {
      if (sameFile(member, other.identity)) refuse(other, entry->path().string());
    }
  }
}

void OutputSet::commit() {
  for (const std::unique_ptr<OutputFile> &output : outputs_) output->finish();
  for (const std::unique_ptr<OutputFile> &output : outputs_) output->publish();
}

}  // namespace korvalin::sim
