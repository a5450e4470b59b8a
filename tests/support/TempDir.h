// A fresh directory under the system's temporary folder for one test, removed with everything in
// it when the test ends.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace vantor {

class TempDir {
 public:
  TempDir() {
    std::error_code error;
    std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error) base = "/tmp";
    std::string pattern = (base / "vantor-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) mPath = pattern;
    EXPECT_FALSE(mPath.empty()) << "mkdtemp failed under " << base;
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    std::error_code error;
    if (!mPath.empty()) std::filesystem::remove_all(mPath, error);
  }

  // The full path of `name` inside the directory.
  [[nodiscard]] std::string Path(const std::string& name) const { return mPath + "/" + name; }
  [[nodiscard]] const std::string& Root() const { return mPath; }

 private:
  std::string mPath;
};

}  // namespace vantor
