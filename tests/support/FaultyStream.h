// A stream wrapper that injects disk faults for tests: a failing Nth write, failing or short reads,
// and a crash that loses every byte written since the last Flush.
#pragma once

#include <cerrno>
#include <cstdint>
#include <string>

#include "volume/BinaryStream.h"

namespace vantor {

// Passes every operation to `inner` (not owned; it must outlive the wrapper) except where a fault
// is armed. Injected failures write or read nothing and report EIO in LastError. Crash() puts the
// inner stream back to what it held at the last Flush (or when the wrapper was made) and fails
// every operation afterwards, as a machine that lost power would; the test then inspects `inner`
// or reopens the file to see what survived.
class FaultyStream : public BinaryStream {
 public:
  static constexpr int32_t kInjectedError = EIO;

  explicit FaultyStream(BinaryStream* inner) : mInner(inner) {}

  // The `n`th WriteData from now on (1 for the next one) fails; later ones succeed again.
  void FailWriteNumber(int64_t n) { mWriteToFail = mWritesSeen + n; }
  // Every WriteData fails while set, as on a full or broken disk.
  void SetWritesFail(bool fail) { mWritesFail = fail; }
  void SetReadsFail(bool fail) { mReadsFail = fail; }
  // Each ReadData delivers at most `limit` bytes (0 turns the limit off). The wrapper itself
  // breaks the contract here on purpose: callers must cope with reads that stop early.
  void SetShortReads(int32_t limit) { mReadLimit = limit; }
  // Loses everything written since the last Flush; the stream is dead afterwards.
  void Crash() {
    if (mHaveImage) {
      (void)mInner->SetLength(0);  // best effort: the image is what the test then looks at
      (void)mInner->SeekFromStart(0);
      (void)mInner->WriteData(mImage.data(), static_cast<int32_t>(mImage.size()));
    }
    mCrashed = true;
  }
  [[nodiscard]] int64_t WritesSeen() const { return mWritesSeen; }

  [[nodiscard]] bool ReadData(void* buffer, int32_t count, int32_t* bytesRead) override {
    *bytesRead = 0;
    if (mCrashed || mReadsFail) return Fail();
    if (mReadLimit > 0 && count > mReadLimit) count = mReadLimit;
    return Pass(mInner->ReadData(buffer, count, bytesRead));
  }
  [[nodiscard]] bool WriteData(const void* buffer, int32_t count) override {
    ++mWritesSeen;
    if (mCrashed || mWritesFail || mWritesSeen == mWriteToFail) return Fail();
    KeepImage();
    return Pass(mInner->WriteData(buffer, count));
  }
  bool CloseFile() override { return mCrashed ? Fail() : Pass(mInner->CloseFile()); }
  bool SeekFromStart(int32_t position) override {
    return mCrashed ? Fail() : Pass(mInner->SeekFromStart(position));
  }
  [[nodiscard]] int32_t GetLength() override { return mCrashed ? 0 : mInner->GetLength(); }
  bool SetLength(int32_t length) override {
    if (mCrashed) return Fail();
    KeepImage();
    return Pass(mInner->SetLength(length));
  }
  [[nodiscard]] int32_t GetPosition() override { return mCrashed ? -1 : mInner->GetPosition(); }
  void Flush() override {
    if (mCrashed) return;
    mInner->Flush();
    mHaveImage = false;  // what is flushed survives a crash
    mImage.clear();
  }

 private:
  // Before the first change after a flush, copies what the medium holds, so a crash can restore
  // it. Tests use small files, so a whole copy keeps this simple.
  void KeepImage() {
    if (mHaveImage) return;
    int32_t position = mInner->GetPosition();
    int32_t length = mInner->GetLength();
    mImage.assign(static_cast<size_t>(length > 0 ? length : 0), '\0');
    int32_t got = 0;
    if (mInner->SeekFromStart(0) && !mImage.empty()) {
      (void)mInner->ReadData(mImage.data(), length, &got);  // a short copy is trimmed below
    }
    mImage.resize(static_cast<size_t>(got));
    (void)mInner->SeekFromStart(position);
    mHaveImage = true;
  }
  bool Fail() {
    mLastError = kInjectedError;
    return false;
  }
  bool Pass(bool ok) {
    if (!ok) mLastError = mInner->LastError();
    return ok;
  }

  BinaryStream* mInner;
  std::string mImage;
  bool mHaveImage = false;
  bool mCrashed = false;
  bool mWritesFail = false;
  bool mReadsFail = false;
  int32_t mReadLimit = 0;
  int64_t mWritesSeen = 0;
  int64_t mWriteToFail = 0;
};

}  // namespace vantor
