// Whether a module file is a block by what it exports and imports, read from
// its dynamic symbol table before the loader runs any of it: a file that
// exports no mexFunction is not a module, and one that imports a host
// service that registers something with the host, or reaches beyond the one
// call, would leave the host holding code that the engine unloads (an exit
// hook called after the file is gone ends the host process).
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/module_file_bytes.h"
#include "engine/module_library.h"

namespace korvalin::engine {

namespace {

struct RefusedService {
  const char *name;
  const char *why;
};

// The host services a block may not import, each with what it would do.
constexpr std::array kRefusedServices = {
    RefusedService{"mexAtExit", "registers a function for the host to call when it clears the module"},
    RefusedService{"mexLock", "keeps the module loaded in the host"},
    RefusedService{"mexUnlock", "keeps the module loaded in the host"},
    RefusedService{"mexMakeArrayPersistent", "keeps an array alive in the host beyond the call"},
    RefusedService{"mexMakeMemoryPersistent", "keeps memory alive in the host beyond the call"},
    RefusedService{"mexCallMATLAB", "runs host code from inside the block"},
    RefusedService{"mexCallMATLABWithTrap", "runs host code from inside the block"},
    RefusedService{"mexEvalString", "runs host code from inside the block"},
    RefusedService{"mexEvalStringWithTrap", "runs host code from inside the block"},
    RefusedService{"mexPutVariable", "writes into the host's workspace"},
    RefusedService{"mexGetVariable", "reads the host's workspace"},
    RefusedService{"mexGetVariablePtr", "reads the host's workspace"},
    RefusedService{"mexSetTrapFlag", "changes how the host handles errors"},
    RefusedService{"mexSet", "changes the host's graphics objects"},
    RefusedService{"mexGet", "reads the host's graphics objects"},
};

// What the symbols of one table say: whether mexFunction is exported, and
// the refused imports, in the order of kRefusedServices.
struct SymbolVerdict {
  bool exportsEntry = false;
  std::array<bool, kRefusedServices.size()> refused{};
  std::string fault;

  void imports(std::string_view name) {
    for (std::size_t i = 0; i < kRefusedServices.size(); ++i) {
      if (name == kRefusedServices[i].name) refused[i] = true;
    }
  }
};

#ifdef _WIN32
// Portable Executable: the export directory's names, and the names the
// import directory takes from each DLL, found through the section table
// that maps their addresses to file offsets.
class PeImage {
 public:
  explicit PeImage(FileBytes &file) : file_(file) {}

  bool load(std::string &fault) {
    std::vector<unsigned char> dos, coff;
    if (!file_.read(0, 64, dos)) return false;
    const std::uint64_t pe = little(dos, 0x3c, 4);
    if (!file_.read(pe, 24, coff)) return false;
    const std::uint64_t sections = little(coff, 6, 2);
    const std::uint64_t optionalSize = little(coff, 20, 2);
    if (!file_.read(pe + 24, static_cast<std::size_t>(optionalSize), optional_)) return false;
    wide_ = little(optional_, 0, 2) == 0x20b;
    directories_ = wide_ ? 112 : 96;
    if (optionalSize < directories_ + 16) {
      fault = "it has no export and import directories";
      return false;
    }
    std::vector<unsigned char> section;
    for (std::uint64_t i = 0; i < sections; ++i) {
      if (!file_.read(pe + 24 + optionalSize + 40 * i, 40, section)) return false;
      sections_.push_back({little(section, 12, 4), little(section, 8, 4), little(section, 20, 4), little(section, 16, 4)});
    }
    return true;
  }
  bool wide() const { return wide_; }
  // The directory's address and size (0: exports, 1: imports).
  std::uint64_t directory(std::size_t index, std::uint64_t &size) const {
    size = little(optional_, directories_ + 8 * index + 4, 4);
    return little(optional_, directories_ + 8 * index, 4);
  }
  // The file offset of an address inside a section's raw data; 0 when none.
  std::uint64_t offsetOf(std::uint64_t address) const {
    for (const Section &s : sections_) {
      if (address >= s.address && address - s.address < s.rawSize && address - s.address < s.size) {
        return s.rawOffset + (address - s.address);
      }
    }
    return 0;
  }
  // The NUL-ended name at an address, at most 256 bytes; empty when none.
  std::string nameAt(std::uint64_t address) {
    const std::uint64_t offset = offsetOf(address);
    std::vector<unsigned char> byte;
    std::string name;
    for (std::uint64_t i = 0; offset != 0 && i < 256 && file_.read(offset + i, 1, byte); ++i) {
      if (byte[0] == 0) return name;
      name.push_back(static_cast<char>(byte[0]));
    }
    return "";
  }
  bool read(std::uint64_t address, std::size_t length, std::vector<unsigned char> &bytes) {
    const std::uint64_t offset = offsetOf(address);
    return offset != 0 && file_.read(offset, length, bytes);
  }

 private:
  struct Section {
    std::uint64_t address, size, rawOffset, rawSize;
  };
  FileBytes &file_;
  std::vector<unsigned char> optional_;
  std::vector<Section> sections_;
  bool wide_ = false;
  std::size_t directories_ = 0;
};

// At most this many names of each kind are read: a module has a few dozen.
constexpr std::uint64_t kMaxNames = 65536;

SymbolVerdict readSymbols(FileBytes &file) {
  SymbolVerdict verdict;
  PeImage image(file);
  if (!image.load(verdict.fault)) {
    if (verdict.fault.empty()) verdict.fault = "its headers cannot be read";
    return verdict;
  }
  std::uint64_t size = 0;
  std::vector<unsigned char> bytes;
  const std::uint64_t exports = image.directory(0, size);
  if (exports != 0 && image.read(exports, 40, bytes)) {
    const std::uint64_t names = little(bytes, 24, 4), nameTable = little(bytes, 32, 4);
    for (std::uint64_t i = 0; i < names && i < kMaxNames && image.read(nameTable + 4 * i, 4, bytes); ++i) {
      if (image.nameAt(little(bytes, 0, 4)) == "mexFunction") verdict.exportsEntry = true;
    }
  }
  const std::uint64_t imports = image.directory(1, size);
  const std::size_t thunk = image.wide() ? 8 : 4;
  const std::uint64_t byOrdinal = image.wide() ? 0x8000000000000000ull : 0x80000000ull;
  for (std::uint64_t d = 0; imports != 0 && d < kMaxNames && image.read(imports + 20 * d, 20, bytes); ++d) {
    std::uint64_t lookup = little(bytes, 0, 4);
    if (lookup == 0) lookup = little(bytes, 16, 4);
    if (lookup == 0) break;
    for (std::uint64_t i = 0; i < kMaxNames; ++i) {
      std::vector<unsigned char> entry;
      if (!image.read(lookup + thunk * i, thunk, entry)) break;
      const std::uint64_t value = little(entry, 0, thunk);
      if (value == 0) break;
      if ((value & byOrdinal) != 0) continue;
      verdict.imports(image.nameAt((value & 0x7fffffffu) + 2));
    }
  }
  return verdict;
}
#else
// ELF: the dynamic symbol table (SHT_DYNSYM) and the string table its
// section links to, found through the section headers.
constexpr bool kWide = sizeof(void *) == 8;
constexpr std::uint64_t kSectionEntry = kWide ? 64 : 40;
constexpr std::uint64_t kSymbolEntry = kWide ? 24 : 16;

struct Section {
  std::uint64_t type = 0, offset = 0, size = 0, link = 0;
};

bool readSection(FileBytes &file, std::uint64_t table, std::uint64_t index, Section &section) {
  std::vector<unsigned char> bytes;
  if (!file.read(table + index * kSectionEntry, kSectionEntry, bytes)) return false;
  const std::size_t word = kWide ? 8 : 4;
  section.type = little(bytes, 4, 4);
  section.offset = little(bytes, kWide ? 24 : 16, word);
  section.size = little(bytes, kWide ? 32 : 20, word);
  section.link = little(bytes, kWide ? 40 : 24, 4);
  return true;
}

SymbolVerdict readSymbols(FileBytes &file) {
  SymbolVerdict verdict;
  std::vector<unsigned char> header;
  if (!file.read(0, kWide ? 64 : 52, header)) {
    verdict.fault = "its ELF header cannot be read";
    return verdict;
  }
  const std::uint64_t table = little(header, kWide ? 40 : 32, kWide ? 8 : 4);
  const std::uint64_t entry = little(header, kWide ? 58 : 46, 2), count = little(header, kWide ? 60 : 48, 2);
  if (count == 0 || entry != kSectionEntry) {
    verdict.fault = "it has no section headers, so what it exports and imports cannot be read";
    return verdict;
  }
  Section symbols;
  std::uint64_t index = 0;
  for (; index < count; ++index) {
    if (!readSection(file, table, index, symbols)) break;
    if (symbols.type == 11) break;  // SHT_DYNSYM
  }
  Section names;
  if (index == count || symbols.type != 11) {
    verdict.fault = "it has no dynamic symbol table";
    return verdict;
  }
  std::vector<unsigned char> symbolBytes, nameBytes;
  if (symbols.link >= count || !readSection(file, table, symbols.link, names) || names.type != 3 ||
      !file.read(symbols.offset, static_cast<std::size_t>(symbols.size), symbolBytes) ||
      !file.read(names.offset, static_cast<std::size_t>(names.size), nameBytes)) {
    verdict.fault = "its dynamic symbol table lies beyond its end";
    return verdict;
  }
  const std::string_view text(reinterpret_cast<const char *>(nameBytes.data()), nameBytes.size());
  for (std::uint64_t at = kSymbolEntry; at + kSymbolEntry <= symbolBytes.size(); at += kSymbolEntry) {
    const std::uint64_t nameOffset = little(symbolBytes, static_cast<std::size_t>(at), 4);
    const std::size_t infoAt = static_cast<std::size_t>(at) + (kWide ? 4 : 12);
    const unsigned info = symbolBytes[infoAt], other = symbolBytes[infoAt + 1];
    const std::uint64_t sectionIndex = little(symbolBytes, infoAt + 2, 2);
    const std::size_t end = nameOffset < text.size() ? text.find('\0', nameOffset) : std::string_view::npos;
    if (end == std::string_view::npos) {
      verdict.fault = "a name in its dynamic symbol table lies beyond its string table";
      return verdict;
    }
    const std::string_view name = text.substr(nameOffset, end - nameOffset);
    if (sectionIndex == 0) {  // SHN_UNDEF: an import
      verdict.imports(name);
    } else if (name == "mexFunction") {
      // A function (STT_FUNC), global or weak, of default visibility.
      const unsigned type = info & 0xfu, bind = info >> 4;
      verdict.exportsEntry = verdict.exportsEntry || (type == 2 && (bind == 1 || bind == 2) && (other & 3u) == 0);
    }
  }
  return verdict;
}
#endif

}  // namespace

std::string moduleSymbolFault(const std::string &path) {
  FileBytes file(path);
  if (!file.opened()) return "it cannot be read";
  const SymbolVerdict verdict = readSymbols(file);
  if (!verdict.fault.empty()) return verdict.fault;
  if (!verdict.exportsEntry) return "it exports no mexFunction, so it is not a module";
  std::string refused;
  for (std::size_t i = 0; i < kRefusedServices.size(); ++i) {
    if (!verdict.refused[i]) continue;
    refused += std::string(refused.empty() ? "" : ", ") + kRefusedServices[i].name + " (" + kRefusedServices[i].why + ")";
  }
  if (refused.empty()) return "";
  return "it imports host services a block may not use: " + refused;
}

}  // namespace korvalin::engine
