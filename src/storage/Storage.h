// Record storage: the rows of one table (or the entries of one index) in an append-only record
// file, with a row-position file that caches where each row's record starts.
//
// Record file (".dat"), numbers most significant byte first:
//   0    256 bytes  metadata block, the owner's bytes, zero-padded
//   256  records, one after another:
//          tag "RcSt" (live) or "Trsh" (deleted)  int32
//          row identifier                         int32
//          body length B > 0                      int32   (the next record starts 12 + B on)
//          body: count n (byte chunks); n pairs of column identifier (byte chunks) and type code
//                (one byte); n payloads; any bytes left up to B are not examined
// Row-position file (".map"):
//   state tag "RMap" (complete) or "Drty" (stale or being written)  int32
//   entry count N                                                   int32
//   N entries: row identifier int32, record start offset int32
//   end tag "MEnd"                                                  int32
// The row-position file is written only at Close; "Drty" is on disk from the first change to the
// records (an append, a rewrite or a deletion mark, made only after "Drty" is written) until
// then, and a missing, stale or incomplete file is rebuilt from the record file on opening. An
// "RMap" file whose entries are wrong only costs scans: an entry is used only when the header it
// leads to names its row, and one that leads to a deleted record is checked against the records.
// Rebuilding finishes a move cut short: of a row in two live records, the earlier is marked
// deleted.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "foundation/Value.h"
#include "storage/Encoding.h"
#include "storage/RowMap.h"
#include "volume/BinaryStream.h"

namespace vantor {

inline constexpr int32_t kMetadataSize = 256;

// Owns both streams (the row-position stream may be absent) and sets them to big-endian numbers.
// A cursor designates the current record; moves fail at the end of the records and at damage,
// which ends a scan as if the file ended there. Damage is remembered (IsDamaged), and a damaged
// file takes no new record: one appended behind the damage would be out of every scan's reach.
// Used by one thread at a time.
class VantorStorage {
 public:
  VantorStorage(std::unique_ptr<BinaryStream> records, std::unique_ptr<BinaryStream> rowMap);
  VantorStorage(const VantorStorage&) = delete;
  VantorStorage& operator=(const VantorStorage&) = delete;
  ~VantorStorage();

  // Writes the row-position file when it is stale (when records changed only in place, its
  // "RMap" tag goes back over the "Drty" mark) and flushes both streams; false when the
  // row-position file could not be written (it stays marked stale and is rebuilt on opening).
  // An append an earlier process left unfinished is cut off first: behind a complete map, its
  // bytes would read as damage.
  bool Close();

  // Cursor moves. First and Next skip deleted records; GoToRowID reaches a deleted row's record
  // when the row-position map still holds it and no live record of the row follows, and
  // otherwise scans the live records.
  [[nodiscard]] bool GoToFirstRecord();
  [[nodiscard]] bool NextRecord();
  [[nodiscard]] bool GoToRowID(int32_t rowID);
  // GoToRowID as from elsewhere: even when the cursor is on a record of the row already, the row
  // is looked for anew (the row-position map first).
  [[nodiscard]] bool GoToRowIDAfresh(int32_t rowID) {
    mHasCurrent = false;
    return GoToRowID(rowID);
  }
  [[nodiscard]] int32_t GetRowID() const { return mCurrentRowID; }
  // Where the current record starts in the record file: records in file order have rising starts.
  [[nodiscard]] int32_t CurrentStart() const { return mCurrentStart; }
  // Where the record after the current one starts; a scan whose cursor others may move between
  // its steps continues from there with ContinueFrom, as NextRecord would.
  [[nodiscard]] int32_t NextStart() const { return mNextStart; }
  [[nodiscard]] bool ContinueFrom(int32_t start) { return ScanFrom(start); }
  // True when a walk over every header met no damage, so that every record is within a scan's
  // reach. The walk is made the first time (it moves the cursor); damage found since answers
  // false.
  [[nodiscard]] bool ScansWhole();
  // The live records that walk met (0 before it).
  [[nodiscard]] int64_t WholeScanRecords() const { return mWholeScanRecords; }
  // The rows a walk over the records lists: live records of positive row identifiers, less the
  // copies unfinished moves left behind (CurrentIsSuperseded). Counted by one walk, then kept as
  // records are added, moved and deleted. -1 when it cannot be answered without walking: the
  // records are damaged, or the row-position map does not lead to every listed record (it is
  // not trusted to say which rows exist).
  [[nodiscard]] int64_t ListedRows();
  // True when, as far as the kept count knows, the row-position entry of every live record of
  // a positive row identifier leads to that record: no copy an unfinished move left behind, no
  // entry leading elsewhere. False until a walk has counted the rows.
  [[nodiscard]] bool MapLeadsToEveryLiveRecord() const;
  // Whether such a walk lists `rowID`, answered from the row-position map.
  // REQUIRES: ListedRows() >= 0.
  [[nodiscard]] bool ListsRow(int32_t rowID);
  // True when the current record is marked deleted.
  [[nodiscard]] bool CurrentIsDeleted() const { return mCurrentDeleted; }
  // True when the current record is a live copy of a row whose row-position entry leads to a
  // later live record of the same row: an update moved the row there and the process ended
  // before the old copy was marked deleted. The later copy is the row; scans that list rows skip
  // this one. Moves the file position, not the cursor.
  [[nodiscard]] bool CurrentIsSuperseded();

  // Reads the current record's values into `*values` (replacing them). False when the record is
  // damaged; the list then holds what could be decoded.
  [[nodiscard]] bool ReadRecord(std::vector<ColumnValue>* values);
  // The current record's body as the file holds it, undecoded: `*bytes` stays valid while
  // BytesGeneration() stays what it was. False when the body could not be read whole
  // (ReadRecord then decides what the record gives).
  [[nodiscard]] bool ReadRecordBody(const unsigned char** bytes, int32_t* size);
  // Changes whenever bytes handed out by ReadRecordBody may have moved or changed.
  [[nodiscard]] uint64_t BytesGeneration() const { return mBytesGeneration; }
  // Appends a record for `rowID` and makes it current. Refused when the records do not reach the
  // end of the file soundly (checked by one walk over the headers before the first append); a
  // failed append cuts the file back to where it began. REQUIRES: column identifiers >= 0.
  [[nodiscard]] bool AddNewRecord(int32_t rowID, const std::vector<ColumnValue>& values);
  // Makes room in the row-position map for `more` rows about to be added, so that it does not
  // grow by copying while they come.
  void ReserveRows(int32_t more) { mMap.Reserve(mMap.Count() + more); }
  // AddNewRecord for values already encoded as a record body (AppendRecordBody).
  [[nodiscard]] bool AddNewRecordBody(int32_t rowID, std::span<const unsigned char> body);
  // Merges `values` into the current record: in place when the merged record fits, otherwise
  // appended anew (the old record is then marked deleted, once the stream's length shows the
  // new copy to a later opening).
  [[nodiscard]] bool UpdateRecord(const std::vector<ColumnValue>& values);
  // UpdateRecord for changes already encoded as a record body (AppendRecordBody), where the
  // change can be made without decoding: every value replaces a number of the same type in the
  // current record, and rewriting the decoded record would give its bytes back. `*patched` says
  // whether it was made; when not, nothing was written and UpdateRecord is the way. False only
  // when the write failed.
  [[nodiscard]] bool PatchRecord(std::span<const unsigned char> change, bool* patched);
  // Marks the current record deleted; the cursor stays on it.
  [[nodiscard]] bool DeleteRecord();

  // Between BeginBatch and EndBatch, writes to the record file are gathered: one that meets or
  // overlaps the bytes gathered so far, or starts a few bytes past them (the bytes between read
  // back), joins them, and the whole run goes to the file as one write once another write lands
  // elsewhere, before a read of bytes it covers, before the length is set or published, at
  // EndBatch and at Close. Writes reach the file in the order made. A write that fails in a run
  // makes EndBatch answer false.
  void BeginBatch() { mBatching = true; }
  [[nodiscard]] bool EndBatch();

  // The 256-byte metadata block. Reading gives all 256 bytes, zeros included.
  [[nodiscard]] bool ReadMetadata(TextString* metadata);
  [[nodiscard]] bool WriteMetadata(const TextString& metadata);

  // Copies the whole record file into `*bytes`; false when it cannot be read whole.
  [[nodiscard]] bool ReadAll(std::string* bytes);

  // True once a scan met damage before the end of the file (a header that cannot be read, a
  // record running past the end), a record's body could not be decoded, or the walk before an
  // append found the records do not reach the end. While the row-position file says "Drty" (a
  // change was being written when the process ended), a new record cut short by the end of the
  // file is no damage but an append left unfinished: the records end before it, and the first
  // append cuts it off.
  [[nodiscard]] bool IsDamaged() const { return mDamaged; }

  // The row-position map (row identifier -> record start), for tests and for owners that list
  // rows in file order.
  [[nodiscard]] const RowMap<int32_t>& Map() const { return mMap; }
  [[nodiscard]] bool MapIsDirty() const { return mDirty; }

 private:
  // Reads the header at `start`. `scanning` says the position was reached by walking the
  // records from the first one, so that a failure before the end of the file is damage.
  [[nodiscard]] bool ReadHeader(int32_t start, bool skipDeleted, bool scanning);
  // Reads up to `count` bytes at `position`, giving what one read of the file there would give:
  // `*bytes` points at them (valid until the next read or write) and `*got` says how many
  // arrived. With `ahead`, a read the window cannot serve fills it with the bytes that follow
  // too, so that a scan reads the file in large pieces. False when the position cannot be
  // reached.
  [[nodiscard]] bool ReadAt(int32_t position, int32_t count, bool ahead,
                            const unsigned char** bytes, int32_t* got) {
    // A scan's reads are mostly served by the window: that much is inline.
    const int64_t windowEnd = static_cast<int64_t>(mWindowStart) + mWindowSize;
    if (mWindowSize > 0 && position >= mWindowStart && count >= 0 &&
        (static_cast<int64_t>(position) + count <= windowEnd ||
         (mWindowShort && position <= windowEnd))) {
      *bytes = reinterpret_cast<const unsigned char*>(mWindow.data()) + (position - mWindowStart);
      *got = static_cast<int32_t>(std::min<int64_t>(count, windowEnd - position));
      return true;
    }
    return ReadAtFile(position, count, ahead, bytes, got);
  }
  // ReadAt where the window does not serve the read.
  [[nodiscard]] bool ReadAtFile(int32_t position, int32_t count, bool ahead,
                                const unsigned char** bytes, int32_t* got);
  // Every operation on the record file other than a read or a write of bytes goes through here
  // first: what a batch gathered reaches the file, and the window no longer shows it.
  BinaryStream* Writable() {
    (void)FlushRun();
    ++mBytesGeneration;
    mWindowSize = 0;
    mWindowShort = false;
    return mRecords.get();
  }
  // Every write of bytes to the record file: straight to the file, or gathered in a batch. The
  // window is kept showing what the file will hold.
  [[nodiscard]] bool WriteBytes(int32_t position, const void* bytes, int32_t count);
  [[nodiscard]] bool WriteTag(int32_t position, int32_t tag);
  // Writes the gathered bytes in one write; false (remembered for EndBatch) when it fails.
  bool FlushRun();
  // The record file's length, counting gathered bytes past its end.
  [[nodiscard]] int32_t RecordsLength();
  void PatchWindow(int32_t position, const void* bytes, int32_t count);
  // Moves to `start` and reads the header there as a step of a scan.
  [[nodiscard]] bool ScanFrom(int32_t start);
  [[nodiscard]] bool ScanForLiveRecord(int32_t rowID);
  [[nodiscard]] bool DecodeCurrent(std::vector<ColumnValue>* values);
  [[nodiscard]] bool RecordsReachTheEnd();
  // Walks every header once, counting records (ScansWhole, ListedRows).
  void WalkAndCount();
  // Whether the record at `start` is a live record of `rowID` (a read that fails answers false).
  [[nodiscard]] bool IsLiveRecordOf(int32_t start, int32_t rowID);
  [[nodiscard]] bool WriteRecord(int32_t start, int32_t rowID,
                                 const std::vector<ColumnValue>& values, int32_t end);
  // Appends a record of `rowID` with the body `*values` encode to, or else `body`.
  [[nodiscard]] bool AppendRecord(int32_t rowID, const std::vector<ColumnValue>* values,
                                  std::span<const unsigned char> body);
  // Starts mRecordBytes with a live record's header.
  void PutRecordHeader(int32_t rowID, int32_t length);
  // Writes mRecordBytes as the record of `rowID` from `start` to `end` and makes it current.
  [[nodiscard]] bool WriteRecordBytes(int32_t start, int32_t rowID, int32_t end);
  [[nodiscard]] bool ReadMap();
  void RebuildMap();
  void MarkMapDirty();
  void MarkChangeInFlight();
  bool WriteMap();

  std::unique_ptr<BinaryStream> mRecords;
  int32_t mCurrentStart = kMetadataSize;
  int32_t mCurrentRowID = -1;
  int32_t mNextStart = kMetadataSize;
  bool mHasCurrent = false;
  bool mCurrentDeleted = false;
  int32_t mLength = 0;        // the record file's length, kept as appends change it
  bool mDamaged = false;
  bool mEndChecked = false;   // a walk found the records reach the end of the file
  bool mScannedWhole = false;  // ScansWhole has walked the headers
  int64_t mWholeScanRecords = 0;
  int64_t mListedRows = -1;      // -1 until a walk counts them, and again once unsure
  bool mMapLeadsToRows = false;  // that walk found each listed record where its entry leads
  bool mSupersededLeft = false;  // a copy an unfinished move left behind may still be live
  bool mChangeInFlight = false;    // the row-position file said "Drty" when it was opened
  bool mMarkedInFlight = false;    // "Drty" is on disk over entries that are still right
  int32_t mUnfinishedAppend = -1;  // where a scan found the last append cut short, or -1
  std::unique_ptr<BinaryStream> mMapStream;
  RowMap<int32_t> mMap{1000, 0};
  size_t mMapHint = 0;  // where GoToRowID's look-up of the row after the last one starts
  bool mDirty = false;
  std::string mBodyBytes;  // the last record body read, kept to reuse its room
  std::string mRecordBytes;  // the last record written, kept to reuse its room
  std::vector<FieldPlace> mPatchFields;
  std::vector<FieldPlace> mChangeFields;
  // The record headers those fields were found from: a commit's changes mostly share theirs.
  std::string mPatchHeader;
  std::string mChangeHeader;
  std::string mChangeBytes;  // the changes UpdateRecord patches in, encoded
  std::string mPatchedBody;
  // Bytes of the record file from one read at mWindowStart; mWindowShort says the read met the
  // end of the file (so a read past the window's end gives no more than the window holds).
  std::string mWindow;
  std::string mScratch;  // the bytes of the last read made outside a scan
  int32_t mWindowStart = 0;
  int32_t mWindowSize = 0;
  bool mWindowShort = false;
  bool mCurrentInWindow = false;  // the current record was reached by a scan
  int32_t mLastMiss = -1;         // where the last read the window could not serve began
  uint64_t mBytesGeneration = 0;
  bool mBatching = false;
  bool mBatchFailed = false;
  std::string mRun;  // bytes gathered in a batch, to be written at mRunStart
  int32_t mRunStart = 0;
};

// The body size of a record holding `values`.
[[nodiscard]] int64_t RecordBodySize(const std::vector<ColumnValue>& values);

}  // namespace vantor
