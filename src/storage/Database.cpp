// The database object: commit and rollback across the catalog's tables, and the export and import
// of the schema table's file.
#include "storage/Database.h"

#include <cstring>
#include <string>

#include "foundation/TextBuilder.h"
#include "foundation/Value.h"

namespace vantor {
namespace {

void Report(VantorResult* result, const VantorState* state, std::string_view message) {
  if (result != nullptr) *result = VantorResult(state, TextString::FromText(message));
}

TextString SchemaFileName(std::string_view suffix) {
  return TextBuilder().Add(kSchemaTableName).Add(suffix).Finish();
}

}  // namespace

VantorDatabase::VantorDatabase(std::unique_ptr<DataFiles> folder, TableLoader* loader)
    : mFolder(std::move(folder)), mLoader(loader) {
  // Without a folder or a loader the catalog stays empty, and IsUsable() then answers false.
  if (!mFolder || !mLoader) return;
  if (std::unique_ptr<VantorTable> schema = mLoader->OpenSchemaTable(mFolder.get())) {
    // Must come before loading: SchemaTable() answers with the front of the list, so whatever the
    // loader adds has to land behind it.
    mCatalog.Add(std::move(schema));
    mLoader->LoadAllTables(this, false);
  }
}

VantorDatabase::~VantorDatabase() {
  mCatalog.CloseAll();
  (void)mCatalog.TakeDropped();
}

bool VantorDatabase::IsUsable() {
  VantorTable* schema = mCatalog.SchemaTable();
  return schema != nullptr && CompareNoCase(schema->mName.View(), kSchemaTableName) == 0 &&
         schema->QtyColumns() > 1 && schema->QtyRows() > 0 && !schema->IsDamaged();
}

bool VantorDatabase::InTransaction() const {
  // A drop alone counts as a transaction, even when no open table has pending changes.
  if (mCatalog.HasDropped()) return true;
  for (const auto& table : mCatalog.Tables()) {
    if (table->HasPendingChanges()) return true;
  }
  return false;
}

void VantorDatabase::Commit(VantorResult* result) {
  const VantorTable* failed = nullptr;
  for (const auto& table : mCatalog.Tables()) {
    // A failure does not stop the loop; the remaining tables still commit and only the first
    // failure is kept. When all succeed, `*result` is left untouched.
    if (!table->Commit() && failed == nullptr) failed = table.get();
  }
  // Taking the list empties it, so IsDropped() no longer reports these names. The tables live
  // until the loop ends and are then destroyed. `failed` stays valid, since it points into the
  // open list.
  for (const auto& table : mCatalog.TakeDropped()) table->DeleteFiles();
  if (failed != nullptr && result != nullptr) {
    *result = VantorResult(kREStateInternalError, TextBuilder()
                                                      .Add("Error: Commit failed for table ")
                                                      .Add(failed->mName)
                                                      .Add('.')
                                                      .Finish());
  }
}

void VantorDatabase::Rollback() {
  // Restoring comes first so that the loop below also rolls back the dropped tables. The schema
  // table must be rolled back before loading, which reopens what its rows name. Every pointer to
  // another table is invalid afterwards; without a loader, only the first table remains.
  mCatalog.RestoreDropped();
  for (const auto& table : mCatalog.Tables()) table->Rollback();
  mCatalog.CloseAllButSchema();
  if (mLoader != nullptr) mLoader->LoadAllTables(this, false);
}

TextString VantorDatabase::GetSchemaData(VantorResult* result) {
  VantorTable* schema = mCatalog.SchemaTable();
  if (schema == nullptr || CompareNoCase(schema->mName.View(), kSchemaTableName) != 0) {
    Report(result, kREStateTableNotFound, "Schema table not found.");
    return TextString();
  }
  if (InTransaction()) {
    Report(result, kREStateTransactionInProgress,
           "Can't get schema data while transaction is in progress.");
    return TextString();
  }
  if (!mFolder) {
    Report(result, kREStateTableNotFound, "Data files not available.");
    return TextString();
  }
  // The schema table holds its record file open for writing; a second opening would be refused
  // by the file's lock, so the bytes are read through the table itself.
  std::string bytes;
  if (!schema->ReadRecordFile(&bytes)) {
    // Opened read-only and without `create`, so an export cannot make an empty schema file.
    std::unique_ptr<BinaryStream> file =
        mFolder->OpenDataFile(SchemaFileName(".dat"), false, true);
    if (!file || !file->ReadAll(&bytes)) {
      Report(result, kREStateTableNotFound, "Schema file not found.");
      return TextString();
    }
    file->CloseFile();
  }
  // The marker takes 8 bytes, so the file may hold at most kMaxTextLength - 8. Checking here also
  // keeps the narrowing to int32_t below in range.
  if (bytes.size() > static_cast<size_t>(kMaxTextLength) - kSchemaDataMarker.size()) {
    Report(result, kREStateTableNotFound, "Schema file not found.");
    return TextString();
  }
  TextBuilder data;
  data.Add(kSchemaDataMarker);
  TextString text = TextString::FromBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
  data.Add(text);
  if (result != nullptr) *result = VantorResult(kREStateSuccess);
  TextString exported = data.Finish();
  exported.SetEncoding(kEncodingUnknown);
  return exported;
}

void VantorDatabase::ReplaceSchemaData(const TextString& data, VantorResult* result) {
  if (InTransaction()) {
    Report(result, kREStateTransactionInProgress,
           "Can't replace schema while transaction is in progress.");
    return;
  }
  auto markerLength = static_cast<int32_t>(kSchemaDataMarker.size());
  // The minimum counts the marker: 128 bytes of data means 120 bytes of file contents. The marker
  // matches in any letter case.
  if (data.Length() < 128 ||
      CompareNoCase(data.View().substr(0, kSchemaDataMarker.size()), kSchemaDataMarker) != 0) {
    Report(result, kREStateInvalidParameter, "Invalid schema data.");
    return;
  }
  // Set before the work starts; a failed write below overwrites it.
  if (result != nullptr) *result = VantorResult(kREStateSuccess);
  // The schema table holds its record file open, so it must be closed before that file is opened
  // for writing. The checks above come first, so refused data leaves the tables open. Table
  // pointers taken earlier are invalid from here on.
  mCatalog.CloseAll();
  if (!mFolder || !mLoader) return;
  std::unique_ptr<BinaryStream> file = mFolder->OpenDataFile(SchemaFileName(".dat"), true, false);
  // Writes over the old contents from the start, then sets the length to cut off any tail: 1008
  // bytes of data over a 5000-byte file leave 1000 bytes.
  if (file && file->SeekFromStart(0) &&
      file->WriteData(data.Bytes() + markerLength, data.Length() - markerLength) &&
      file->SetLength(data.Length() - markerLength)) {
    file->CloseFile();
  } else {
    Report(result, kREStateTableNotFound, "Unable to write schema file.");
  }
  // A failed write skips CloseFile(), so the stream is destroyed here on both paths before the
  // schema table opens the same file.
  file.reset();
  // The old row-position file describes the old contents; the schema table rebuilds it.
  (void)mFolder->DeleteDataFile(SchemaFileName(".map"));
  // Also runs after a failed write, with whatever the file then holds. If the schema table cannot
  // be opened, the catalog stays empty.
  if (std::unique_ptr<VantorTable> schema = mLoader->OpenSchemaTable(mFolder.get())) {
    mCatalog.Add(std::move(schema));
    mLoader->LoadAllTables(this, true);
  }
}

}  // namespace vantor
