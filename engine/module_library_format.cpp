// Whether a module file is a complete shared object for this platform,
// checked before the loader maps it: a file cut short would otherwise be
// mapped past its end, and the first touch of the missing part kills the
// process (SIGBUS) instead of refusing the file. The headers are read as
// little-endian bytes, as both platforms store them.
#include <cstdint>
#include <vector>

#include "engine/module_file_bytes.h"
#include "engine/module_library.h"

namespace korvalin::engine {

namespace {

#ifdef _WIN32
// Portable Executable: DOS header, "PE\0\0", COFF header, optional header,
// section table, and the raw data of every section.
#if defined(_M_X64) || defined(__x86_64__)
constexpr std::uint64_t kMachine = 0x8664;  // IMAGE_FILE_MACHINE_AMD64
constexpr std::uint64_t kOptionalMagic = 0x20b;  // PE32+
constexpr const char *kPlatform = "a 64-bit Windows DLL (PE32+, x86-64)";
#else
constexpr std::uint64_t kMachine = 0x14c;  // IMAGE_FILE_MACHINE_I386
constexpr std::uint64_t kOptionalMagic = 0x10b;  // PE32
constexpr const char *kPlatform = "a 32-bit Windows DLL (PE32, i386)";
#endif

std::string formatFault(FileBytes &file) {
  std::vector<unsigned char> dos, coff, optional, section;
  if (!file.read(0, 64, dos) || dos[0] != 'M' || dos[1] != 'Z') return std::string("it is not ") + kPlatform;
  const std::uint64_t pe = little(dos, 0x3c, 4);
  if (!file.read(pe, 24, coff)) return "it is cut short (its PE header lies beyond its end)";
  if (coff[0] != 'P' || coff[1] != 'E' || coff[2] != 0 || coff[3] != 0) return std::string("it is not ") + kPlatform;
  const std::uint64_t machine = little(coff, 4, 2);
  const std::uint64_t sections = little(coff, 6, 2);
  const std::uint64_t optionalSize = little(coff, 20, 2);
  const std::uint64_t characteristics = little(coff, 22, 2);
  if (machine != kMachine) return std::string("it is not ") + kPlatform + " (another machine)";
  if ((characteristics & 0x2000) == 0) return "it is a program, not a DLL";  // IMAGE_FILE_DLL
  if (optionalSize < 64 || !file.read(pe + 24, static_cast<std::size_t>(optionalSize), optional)) {
    return "it is cut short (its optional header lies beyond its end)";
  }
  if (little(optional, 0, 2) != kOptionalMagic) return std::string("it is not ") + kPlatform + " (another format)";
  if (!file.holds(0, little(optional, 60, 4))) return "it is cut short (its headers lie beyond its end)";
  const std::uint64_t table = pe + 24 + optionalSize;
  for (std::uint64_t i = 0; i < sections; ++i) {
    if (!file.read(table + 40 * i, 40, section)) return "it is cut short (its section table lies beyond its end)";
    const std::uint64_t rawSize = little(section, 16, 4);
    const std::uint64_t rawOffset = little(section, 20, 4);
    if (rawSize > 0 && !file.holds(rawOffset, rawSize)) {
      return "it is cut short (section " + std::to_string(i) + " lies beyond its end)";
    }
  }
  return "";
}
#else
// ELF: the file header, the program headers, and the part of the file
// every segment maps; the section headers where there are any.
#if defined(__x86_64__)
constexpr std::uint64_t kMachine = 62;  // EM_X86_64
#elif defined(__aarch64__)
constexpr std::uint64_t kMachine = 183;  // EM_AARCH64
#elif defined(__i386__)
constexpr std::uint64_t kMachine = 3;  // EM_386
#else
#error "the machine's ELF code is not known here"
#endif
constexpr bool kWide = sizeof(void *) == 8;
constexpr const char *kPlatform = kWide ? "a 64-bit ELF shared object for this machine"
                                        : "a 32-bit ELF shared object for this machine";

std::string formatFault(FileBytes &file) {
  std::vector<unsigned char> header, program;
  const std::size_t headerSize = kWide ? 64 : 52;
  if (!file.read(0, 16, header) || header[0] != 0x7f || header[1] != 'E' || header[2] != 'L' || header[3] != 'F') {
    return std::string("it is not ") + kPlatform;
  }
  // EI_CLASS (1: 32-bit, 2: 64-bit) and EI_DATA (1: little-endian).
  if (header[4] != (kWide ? 2 : 1) || header[5] != 1) return std::string("it is not ") + kPlatform + " (another class)";
  if (!file.read(0, headerSize, header)) return "it is cut short (its ELF header lies beyond its end)";
  const std::uint64_t type = little(header, 16, 2);
  const std::uint64_t machine = little(header, 18, 2);
  if (machine != kMachine) return std::string("it is not ") + kPlatform + " (another machine)";
  if (type != 3) return "it is not a shared object (ELF type " + std::to_string(type) + ")";  // ET_DYN
  const std::size_t word = kWide ? 8 : 4;
  const std::uint64_t programOffset = little(header, kWide ? 32 : 28, word);
  const std::uint64_t sectionOffset = little(header, kWide ? 40 : 32, word);
  const std::size_t at = kWide ? 54 : 42;  // e_phentsize, e_phnum, e_shentsize, e_shnum
  const std::uint64_t programEntry = little(header, at, 2), programCount = little(header, at + 2, 2);
  const std::uint64_t sectionEntry = little(header, at + 4, 2), sectionCount = little(header, at + 6, 2);
  const std::uint64_t programEntrySize = kWide ? 56 : 32;
  if (programCount == 0 || programEntry != programEntrySize) return "it has no valid program headers";
  if (sectionCount > 0 && !file.holds(sectionOffset, sectionCount * sectionEntry)) {
    return "it is cut short (its section headers lie beyond its end)";
  }
  bool loads = false;
  for (std::uint64_t i = 0; i < programCount; ++i) {
    if (!file.read(programOffset + i * programEntrySize, static_cast<std::size_t>(programEntrySize), program)) {
      return "it is cut short (its program headers lie beyond its end)";
    }
    const std::uint64_t segmentType = little(program, 0, 4);
    const std::uint64_t offset = little(program, kWide ? 8 : 4, word);
    const std::uint64_t fileSize = little(program, kWide ? 32 : 16, word);
    const std::uint64_t memorySize = little(program, kWide ? 40 : 20, word);
    if (segmentType == 1) {  // PT_LOAD
      loads = true;
      if (fileSize > memorySize) return "segment " + std::to_string(i) + " is larger in the file than in memory";
    }
    if (!file.holds(offset, fileSize)) return "it is cut short (segment " + std::to_string(i) + " lies beyond its end)";
  }
  if (!loads) return "it has no segment to load";
  return "";
}
#endif

}  // namespace

std::string moduleFormatFault(const std::string &path) {
  FileBytes file(path);
  if (!file.opened()) return "it cannot be read";
  return formatFault(file);
}

}  // namespace korvalin::engine
