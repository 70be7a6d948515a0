#pragma once
// Helpers of the host tests: temporary directories, collecting the lines a
// reader delivers, and the paths of the fixture programs.

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace hosttest {

inline constexpr auto LineWait = std::chrono::seconds(5);

inline std::string fixturePath(const std::string& name)
{
    return std::string(DW_BINARY_DIR) + "/tests/adapter/fixture-" + name;
}

// A fresh directory, removed with everything in it at the end of the test.
class TempDir {
public:
    explicit TempDir(const std::string& label = "parlex")
    {
        std::string pattern = (std::filesystem::temp_directory_path() / (label + "-XXXXXX")).string();
        path = mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~TempDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string file(const std::string& name) const { return path + "/" + name; }
    std::string path;
};

// Runs the test body with the current directory set to a directory.
class CurrentDirectory {
public:
    explicit CurrentDirectory(const std::string& dir) : previous(std::filesystem::current_path())
    {
        std::filesystem::current_path(dir);
    }
    ~CurrentDirectory() { std::filesystem::current_path(previous); }

private:
    std::filesystem::path previous;
};

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

inline void writeFile(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

// Collects the lines a reader hands over, for waiting on them.
class LineCollector {
public:
    bool add(const std::string& line)
    {
        std::lock_guard<std::mutex> guard(lock);
        lines.push_back(line);
        changed.notify_all();
        return true;
    }
    // Waits until the collected lines number at least count.
    bool waitForCount(std::size_t count)
    {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, LineWait, [&] { return lines.size() >= count; });
    }
    bool waitForLine(const std::string& wanted)
    {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, LineWait, [&] {
            for (const std::string& line : lines)
                if (line == wanted) return true;
            return false;
        });
    }
    std::vector<std::string> snapshot()
    {
        std::lock_guard<std::mutex> guard(lock);
        return lines;
    }

private:
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> lines;
};

} // namespace hosttest
