// The four file operations through which stored tables and the database reach their data files,
// wherever the files live: a directory, a container, or memory in tests.
#pragma once

#include <memory>
#include <vector>

#include "foundation/TextString.h"
#include "volume/BinaryStream.h"

namespace vantor {

// File names are single name components (a table or index name with its suffix). Streams returned
// have both byte-order switches on, so every number in a data file is big-endian.
class DataFiles {
 public:
  virtual ~DataFiles() = default;

  [[nodiscard]] virtual bool DataFileExists(const TextString& name) = 0;
  // Opens the file, writable unless `readOnly`; when that fails and `create` is set, creates it.
  // Null when it can be neither opened nor created.
  [[nodiscard]] virtual std::unique_ptr<BinaryStream> OpenDataFile(const TextString& name,
                                                                   bool create, bool readOnly) = 0;
  virtual bool DeleteDataFile(const TextString& name) = 0;
  // Gives the file `from` the name `to`, replacing a file of that name. Folders that cannot do
  // it answer false and change nothing (CanRenameDataFiles tells beforehand); callers then
  // write in place.
  [[nodiscard]] virtual bool CanRenameDataFiles() const { return false; }
  virtual bool RenameDataFile(const TextString& /*from*/, const TextString& /*to*/) {
    return false;
  }
  // The longest name, in bytes, a data file of this folder may have: a table or index whose
  // files would need a longer one cannot be kept here.
  [[nodiscard]] virtual int32_t LongestDataFileName() const { return 0x7FFFFFFF; }
  // The names of the files whose first characters equal `prefix`, ignoring letter case, in the
  // folder's order.
  [[nodiscard]] virtual std::vector<TextString> ListDataFiles(const TextString& prefix) = 0;
};

}  // namespace vantor
