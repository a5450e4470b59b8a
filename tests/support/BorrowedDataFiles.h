// Data files that pass every call on to files someone else keeps, so a database can be closed
// and opened again over the same files.
#pragma once

#include <memory>
#include <vector>

#include "storage/DataFiles.h"

namespace vantor {

// Borrows `files`, which must outlive it and every stream it hands out.
class BorrowedDataFiles : public DataFiles {
 public:
  explicit BorrowedDataFiles(DataFiles* files) : mFiles(files) {}
  [[nodiscard]] bool DataFileExists(const TextString& name) override {
    return mFiles->DataFileExists(name);
  }
  [[nodiscard]] std::unique_ptr<BinaryStream> OpenDataFile(const TextString& name, bool create,
                                                           bool readOnly) override {
    return mFiles->OpenDataFile(name, create, readOnly);
  }
  bool DeleteDataFile(const TextString& name) override { return mFiles->DeleteDataFile(name); }
  [[nodiscard]] bool CanRenameDataFiles() const override { return mFiles->CanRenameDataFiles(); }
  bool RenameDataFile(const TextString& from, const TextString& to) override {
    return mFiles->RenameDataFile(from, to);
  }
  [[nodiscard]] std::vector<TextString> ListDataFiles(const TextString& prefix) override {
    return mFiles->ListDataFiles(prefix);
  }

 private:
  DataFiles* mFiles;
};

}  // namespace vantor
