// The files one run writes, committed together: none is renamed into place
// until every one of them is written, flushed and closed without error, so
// a failed run leaves every old file as it was. An output may not be a file
// the run reads or another output (same path once resolved, or same device
// and inode). To add an output: outputs.add("--option", path), write to the
// OutputFile it returns; runSimulation commits the set at the end.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sim/io/file_identity.h"
#include "sim/io/output_file.h"

namespace korvalin::sim {

class OutputSet {
 public:
  // A file the run reads, named by option ("--input"): no output may be it.
  // Throws UsageError when it is a file already in the set.
  void addInput(const std::string &option, const std::string &path);
  // A new output named by option, created under its temporary name; the
  // reference stays valid as long as the set. Throws UsageError when the
  // path is a file already in the set or cannot be created.
  OutputFile &add(const std::string &option, const std::string &path);
  // A family of outputs written later, one file each, in folder: the names
  // for which isMember is true (a sweep's per-run files). Throws UsageError
  // when a file already in the set is one of them, by its path or (for a
  // member that exists) by device and inode. Call it after the set's own
  // inputs and outputs are added.
  void refuseAmong(const std::string &option, const std::string &folder,
                   const std::function<bool(const std::string &name)> &isMember) const;
  // Finishes every output, then renames them all into place. Throws
  // UsageError when one fails to finish: then none has been renamed, and
  // the temporary files go with the set.
  void commit();

 private:
  struct Named {
    std::string option;
    std::string path;
    FileIdentity identity;
  };
  void refuseShared(const std::string &option, const std::string &path, const FileIdentity &identity) const;

  std::vector<Named> named_;
  std::vector<std::unique_ptr<OutputFile>> outputs_;
};

}  // namespace korvalin::sim
