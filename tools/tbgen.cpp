// duskwing-tbgen: computes endgame tables by retrograde analysis and writes
// them in the engine's file formats.
//
//   duskwing-tbgen [--out DIR] [--compress] [--verify] [--threads N] NAME...
//   duskwing-tbgen --check [--out DIR] [--threads N] NAME...
//
// NAME is a catalogue name such as kqkr, or "3" / "4" for every table of that
// many pieces. Tables a requested one needs (after captures and promotions)
// are read from DIR when they are there and generated first otherwise.
// --check generates nothing: it verifies the files already in DIR.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "egtb.h"
#include "egtb_generate.h"
#include "hardware.h"
#include "program_info.h"

namespace {

// Turns the command line into a list of table numbers and has one Generator work through them in
// order, stopping at the first failure. Each table needs the smaller ones its captures and
// promotions lead to, so these are put into a shared store first, by loading or by recursive
// generation. The store holds plain pointers, while a map beside it owns the values. Finished
// tables are written to the output directory, and verification reads them back from there, so it
// covers the files and not just the memory.
constexpr int UsageError = 2;
// Table numbers start at 1 and are grouped by piece count: 1 to 5 have three pieces, 6 to 35 have
// four. Both constants are the first number of the next group, so they also serve as exclusive
// upper bounds.
constexpr int FirstFourPiece = 6;
constexpr int FirstFivePiece = 36;
constexpr double BytesPerMegabyte = 1024.0 * 1024.0;

struct Options {
  std::string out = ".";
  bool compress = false;
  bool verify = false;
  bool check = false;
  // Only a placeholder: parseArguments first replaces it with the usable hardware threads, then
  // --threads may override that.
  int threads = 1;
  // Table numbers in command-line order. A table may occur twice, as with "3 kqk"; provide does
  // not generate it again.
  std::vector<int> tables;
};

// On standard error after a wrong call; on standard output for --help.
void usage(std::FILE* to = stderr) {
  std::fprintf(to,
               "usage: duskwing-tbgen [--out DIR] [--compress] [--verify] [--threads N] NAME...\n"
               "       duskwing-tbgen --check [--out DIR] [--threads N] NAME...\n"
               "       duskwing-tbgen --help | -h | --version | -v\n"
               "  NAME: a table such as kqkr, or 3 or 4 for all tables of that many pieces\n");
}

// Returns false both for a bad word, after naming it, and when no table was given; main then
// prints the usage text in either case.
bool parseArguments(int argc, char** argv, Options& options) {
  options.threads = usableHardwareThreads();
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--compress") {
      options.compress = true;
    } else if (word == "--verify") {
      options.verify = true;
    } else if (word == "--check") {
      options.check = true;
    } else if ((word == "--out" || word == "--threads") && i + 1 < argc) {
      // Reached only when a value follows. A trailing --out or --threads falls through to the
      // table lookup instead.
      const std::string value = argv[++i];
      if (word == "--out") {
        options.out = value;
      } else {
        options.threads = std::atoi(value.c_str());
        // atoi yields 0 for text without a leading number, so "--threads abc" is refused here as
        // well as 0 and negative counts.
        if (options.threads < 1) {
          std::fprintf(stderr, "--threads needs a positive number, not %s\n", value.c_str());
          return false;
        }
      }
    } else if (word == "3" || word == "4") {
      const int first = word == "3" ? 1 : FirstFourPiece;
      const int last = word == "3" ? FirstFourPiece : FirstFivePiece;
      for (int n = first; n < last; ++n) options.tables.push_back(n);
    } else if (const int table = tbTableByName(word)) {
      // The lookup result is also the condition: 0 means no such name, which works because no
      // table has the number 0.
      options.tables.push_back(table);
    } else {
      std::fprintf(stderr, "unknown table or option: %s\n", word.c_str());
      return false;
    }
  }
  return !options.tables.empty();
}

// Returns -1 when the file cannot be opened, so a missing file appears as -1 bytes in the report.
long fileSize(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return -1;
  std::fseek(file, 0, SEEK_END);
  const long size = std::ftell(file);
  std::fclose(file);
  return size;
}

// Holds the tables of one run. Whenever a table enters store_, owned_ must take over the same
// object, or the stored pointer would dangle. The options are kept by reference and must outlive
// the generator.
class Generator {
 public:
  explicit Generator(const Options& options) : options_(options) {}

  // Verifies the table's files in DIR, with the tables it needs from there.
  bool check(int table) {
    // Only the dependencies go into the store here; verify loads the table itself.
    for (int dependency : tbDependencies(table))
      if (!load(dependency)) return false;
    return verify(table);
  }

  // Makes the table available in the store: loaded, or generated and written.
  bool provide(int table, bool requested) {
    // A table generated earlier in this run is not computed again. If "kpk kqk" had to generate
    // kqk for kpk, the later request for kqk only verifies it, and only with --verify.
    if (generated_[table]) return !requested || !options_.verify || verify(table);
    if (store_.tables[table] != nullptr && !requested) return true;
    // The recursion ends because a capture removes a piece and a promotion removes a pawn.
    // Dependencies are passed as not requested, so they may come from disk and are not verified.
    for (int dependency : tbDependencies(table))
      if (!provide(dependency, false)) return false;
    auto values = std::make_unique<TbTableValues>();
    std::string error;
    // A requested table is always computed anew, even if its file exists. For a dependency a
    // failed load is no error: the message is dropped and the table is generated below.
    if (!requested && tbLoadTable(table, options_.out, *values, error)) {
      store_.tables[table] = values.get();
      owned_[table] = std::move(values);
      return true;
    }
    if (!generate(table, *values)) return false;
    generated_[table] = true;
    // The store is pointed at the new values before owned_ is assigned, because that assignment
    // frees any copy loaded earlier as a dependency.
    store_.tables[table] = values.get();
    owned_[table] = std::move(values);
    return !requested || !options_.verify || verify(table);
  }

 private:
  bool load(int table) {
    if (store_.tables[table] != nullptr) return true;
    auto values = std::make_unique<TbTableValues>();
    std::string error;
    // Unlike provide, this never falls back to generating, so under --check a missing dependency
    // fails the run.
    if (!tbLoadTable(table, options_.out, *values, error)) {
      std::fprintf(stderr, "%s: %s\n", tbTableNames[table], error.c_str());
      return false;
    }
    store_.tables[table] = values.get();
    owned_[table] = std::move(values);
    return true;
  }

  bool generate(int table, TbTableValues& values) {
    const char* name = tbTableNames[table];
    const std::uint64_t entries = tbLayoutOfName(name).entries;
    // Working arrays, the result, and the smaller tables kept for lookups.
    std::uint64_t held = 0;
    for (const TbTableValues* kept : store_.tables)
      if (kept != nullptr) held += (kept->plies[0].size() + kept->plies[1].size()) * sizeof(std::uint16_t);
    // One 16-bit value per position for each side to move: 1,000,000 entries take 4,000,000 bytes,
    // about 3.8 MB.
    const std::uint64_t result = entries * 2 * sizeof(std::uint16_t);
    std::printf(
        "%s: %llu positions per side, needs %.1f MB of memory (%.1f MB more for the tables already held), "
        "%d threads\n",
        name, static_cast<unsigned long long>(entries),
        (tbGenerationMemory(table) + result) / BytesPerMegabyte, held / BytesPerMegabyte, options_.threads);
    // Flushed so that the memory estimate is visible before the long computation, even when output
    // goes to a pipe.
    std::fflush(stdout);
    TbGenerateOptions generateOptions;
    generateOptions.threads = options_.threads;
    generateOptions.progress = [](const std::string& line) {
      std::printf("  %s\n", line.c_str());
      std::fflush(stdout);
    };
    const auto start = std::chrono::steady_clock::now();
    std::string error;
    // Writing is tried only after generation succeeded, and either step leaves its message in
    // error. The time reported below includes both.
    if (!tbGenerate(table, store_, generateOptions, values, error) ||
        !tbWriteTable(values, options_.out, options_.compress, error)) {
      std::fprintf(stderr, "%s: %s\n", name, error.c_str());
      return false;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    int longest = 0;
    for (const std::vector<std::uint16_t>& side : values.plies)
      for (std::uint16_t v : side)
        if (v < TbPlyLongLoss && (v & 1)) longest = std::max(longest, (v + 1) / 2);
    const std::string base = options_.out + "/" + name;
    std::printf("%s: generated in %.2f s, longest mate %d moves%s, %s.nbw %ld bytes", name, seconds, longest,
                values.exact ? "" : " (distances past a byte cut in a smaller table)", name,
                fileSize(base + ".nbw"));
    if (options_.compress) std::printf(", .nbw.emd %ld bytes", fileSize(base + ".nbw.emd"));
    // The second file is reported only for tables without the symmetric flag.
    if (!(tbTableFlags(table) & TbFlagSymmetric)) {
      std::printf(", .nbb %ld bytes", fileSize(base + ".nbb"));
      if (options_.compress) std::printf(", .nbb.emd %ld bytes", fileSize(base + ".nbb.emd"));
    }
    std::printf("\n");
    std::fflush(stdout);
    return true;
  }

  // Checks the table as written, read back from its files.
  bool verify(int table) {
    TbTableValues written;
    std::string error;
    if (!tbLoadTable(table, options_.out, written, error)) {
      std::fprintf(stderr, "%s: %s\n", tbTableNames[table], error.c_str());
      return false;
    }
    TbTableValues* generated = store_.tables[table];
    // tbVerify looks tables up in the store, so the copy read from disk takes this table's place
    // for the call. The old pointer, null under --check, must be put back, because written is gone
    // once this method returns.
    store_.tables[table] = &written;
    const TbVerifyReport report = tbVerify(table, store_, options_.threads);
    store_.tables[table] = generated;
    std::printf("%s: verified %llu positions (%llu won, %llu lost, %llu drawn), %llu mismatches\n",
                tbTableNames[table], static_cast<unsigned long long>(report.positions),
                static_cast<unsigned long long>(report.wins), static_cast<unsigned long long>(report.losses),
                static_cast<unsigned long long>(report.draws),
                static_cast<unsigned long long>(report.mismatches));
    if (report.mismatches != 0) std::printf("  first: %s\n", report.firstMismatch.c_str());
    std::fflush(stdout);
    return report.mismatches == 0;
  }

  const Options& options_;
  TbValueStore store_;
  std::map<int, std::unique_ptr<TbTableValues>> owned_;
  // Indexed by table number, hence the extra element. True only for tables computed in this run,
  // not for loaded ones.
  bool generated_[TbTableCount + 1] = {};
};

}  // namespace

int main(int argc, char** argv) {
  switch (infoRequestOf(argc, argv)) {
    case InfoRequest::Help: usage(stdout); return 0;
    case InfoRequest::Version: printVersionLine("duskwing-tbgen"); return 0;
    case InfoRequest::None: break;
  }
  Options options;
  if (!parseArguments(argc, argv, options)) {
    usage();
    return UsageError;
  }
  // A file-size limit fails the write (reported, no partial file left)
  // instead of killing the tool.
  std::signal(SIGXFSZ, SIG_IGN);
  // the directory the tables go to, made when it is not there yet
  if (!options.check) {
    // With an error code the call reports failure instead of throwing, and a directory that
    // already exists is no error.
    std::error_code error;
    std::filesystem::create_directories(options.out, error);
    if (error) {
      std::fprintf(stderr, "cannot make the directory %s: %s\n", options.out.c_str(),
                   error.message().c_str());
      return 1;
    }
  }
  VInitEnumerations();
  Generator generator(options);
  const auto start = std::chrono::steady_clock::now();
  // The first failure ends the run with exit code 1; tables finished before it stay on disk.
  for (int table : options.tables)
    if (!(options.check ? generator.check(table) : generator.provide(table, true))) return 1;
  std::printf("done in %.2f s\n",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  return 0;
}
