// Shared by the tablebase tests: a temporary directory, and tables generated
// into it.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "egtb.h"
#include "egtb_generate.h"

class TbTempDir {
 public:
  TbTempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "dw-tb-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TbTempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TbTempDir(const TbTempDir&) = delete;
  TbTempDir& operator=(const TbTempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

  // A file of `size` bytes, every byte `fill`.
  void writeFile(const std::string& name, std::size_t size, char fill = 0) const {
    std::ofstream out(file(name), std::ios::binary);
    const std::string data(size, fill);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
  }

 private:
  std::string path_;
};

inline int tbTestThreads() {
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : static_cast<int>(cores);
}

// Generates the named tables (each after the tables it needs, which must be
// listed before it) into dir; the values stay in the store.
class TbGeneratedTables {
 public:
  TbGeneratedTables(const std::string& dir, std::initializer_list<const char*> names, bool compress = false) {
    for (const char* name : names) {
      const int table = tbTableByName(name);
      auto values = std::make_unique<TbTableValues>();
      std::string error;
      TbGenerateOptions options;
      options.threads = tbTestThreads();
      if (!tbGenerate(table, store, options, *values, error) || !tbWriteTable(*values, dir, compress, error))
        throw std::runtime_error(std::string(name) + ": " + error);
      store.tables[table] = values.get();
      owned_.push_back(std::move(values));
    }
  }
  TbValueStore store;

 private:
  std::vector<std::unique_ptr<TbTableValues>> owned_;
};

// The five three-piece tables, plain in "<dir>/plain" and compressed only in
// "<dir>/compressed", and (where the build is fast enough to make it) kbnk in
// "<dir>/kbnk", generated once per build of the test program and kept in the
// build directory (the test program's own time stamp names them, so a
// rebuilt generator never meets tables of an older one).
#ifdef DW_SANITIZE
constexpr bool TbCachedKbnk = false;
#else
constexpr bool TbCachedKbnk = true;
#endif
inline std::string tbCachedThreePieceTables() {
  namespace fs = std::filesystem;
  const fs::path exe = fs::read_symlink("/proc/self/exe");
  const auto stamp = fs::last_write_time(exe).time_since_epoch().count();
  const fs::path root = fs::path(DW_BINARY_DIR) / "tb-test-tables";
  const fs::path dir = root / std::to_string(static_cast<unsigned long long>(stamp));
  if (fs::exists(dir / "done")) return dir.string();
  // One test builds the set while the others wait for it; built aside and
  // renamed into place whole, so that no test ever sees half a set.
  fs::create_directories(root);
  struct Lock {
    int fd;
    ~Lock() {
      if (fd >= 0) close(fd);  // also releases the lock
    }
  } lock{open((root / "lock").c_str(), O_CREAT | O_RDWR, 0644)};
  if (lock.fd >= 0) flock(lock.fd, LOCK_EX);
  if (fs::exists(dir / "done")) return dir.string();
  std::string pattern = (root / "tmp-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed in " + root.string());
  const fs::path building = pattern;
  fs::create_directories(building / "plain");
  fs::create_directories(building / "compressed");
  {
    TbGeneratedTables three((building / "plain").string(), {"knk", "kbk", "krk", "kqk", "kpk"}, true);
    if (TbCachedKbnk) {
      fs::create_directories(building / "kbnk");
      TbTableValues kbnk;
      std::string error;
      TbGenerateOptions options;
      options.threads = tbTestThreads();
      if (!tbGenerate(tbTableByName("kbnk"), three.store, options, kbnk, error) ||
          !tbWriteTable(kbnk, (building / "kbnk").string(), false, error))
        throw std::runtime_error("kbnk: " + error);
    }
  }
  for (const auto& entry : fs::directory_iterator(building / "plain")) {
    const std::string name = entry.path().filename().string();
    if (name.size() > 4 && name.substr(name.size() - 4) == ".emd")
      fs::rename(entry.path(), building / "compressed" / name);
  }
  std::ofstream(building / "done") << "ok\n";
  std::error_code error;
  fs::rename(building, dir, error);
  if (error) fs::remove_all(building, error);  // another test was first
  // Sets of earlier builds.
  for (const auto& entry : fs::directory_iterator(root, error)) {
    const std::string name = entry.path().filename().string();
    if (entry.path() != dir && name.rfind("tmp-", 0) != 0 && name != "lock")
      fs::remove_all(entry.path(), error);
  }
  if (!fs::exists(dir / "done")) throw std::runtime_error("cannot keep the test tables in " + dir.string());
  return dir.string();
}
