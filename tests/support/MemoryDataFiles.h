// Data files held in memory for tests: each file is a byte string that outlives the streams
// opened on it, in the order the files were created.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "storage/DataFiles.h"
#include "support/FileImage.h"

namespace vantor {

// Keeps one list of names and byte strings, and hands out streams that write straight into the
// stored string, so a file closed and opened again shows the same bytes. Streams only borrow that
// string, so this object must outlive them.
class MemoryDataFiles : public DataFiles {
 public:
  [[nodiscard]] bool DataFileExists(const TextString& name) override { return Find(name) != nullptr; }

  [[nodiscard]] std::unique_ptr<BinaryStream> OpenDataFile(const TextString& name, bool create,
                                                           bool /*readOnly*/) override {
    // An existing file keeps its contents even when `create` is set.
    std::string* bytes = Find(name);
    if (bytes == nullptr) {
      if (!create) return nullptr;
      mFiles.emplace_back(std::string(name.View()), std::make_unique<std::string>());
      bytes = mFiles.back().second.get();
    }
    auto stream = Image(bytes);
    stream->SetBigEndianNumbers();
    return stream;
  }

  bool DeleteDataFile(const TextString& name) override {
    for (auto it = mFiles.begin(); it != mFiles.end(); ++it) {
      if (it->first == name.View()) {
        // This frees the bytes too, so a stream still open on the file must not be used
        // afterwards.
        mFiles.erase(it);
        return true;
      }
    }
    return false;
  }

  [[nodiscard]] bool CanRenameDataFiles() const override { return true; }
  bool RenameDataFile(const TextString& from, const TextString& to) override {
    // Checked before the target is deleted, so a missing source leaves the file at `to` intact.
    if (Find(from) == nullptr) return false;
    (void)DeleteDataFile(to);
    for (auto& file : mFiles) {
      if (file.first == from.View()) file.first = std::string(to.View());
    }
    return true;
  }

  [[nodiscard]] std::vector<TextString> ListDataFiles(const TextString& prefix) override {
    std::vector<TextString> names;
    for (const auto& [name, bytes] : mFiles) {
      // Unlike Find, the prefix match ignores case: "ab" lists "ABC". Names shorter than the
      // prefix are skipped first.
      if (name.size() >= static_cast<size_t>(prefix.Length()) &&
          CompareNoCase(std::string_view(name).substr(0, static_cast<size_t>(prefix.Length())),
                        prefix.View()) == 0) {
        names.push_back(TextString::FromText(name));
      }
    }
    return names;
  }

  [[nodiscard]] std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& file : mFiles) names.push_back(file.first);
    return names;
  }
  std::string* Find(const TextString& name) {
    for (auto& [fileName, bytes] : mFiles) {
      if (fileName == name.View()) return bytes.get();
    }
    return nullptr;
  }

 private:
  // Each string sits behind a pointer so its address holds for open streams when the vector grows
  // or shifts.
  std::vector<std::pair<std::string, std::unique_ptr<std::string>>> mFiles;
};

}  // namespace vantor
