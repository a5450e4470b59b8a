// The container benchmark: one large file written into a volume and read back, whose cost per MB
// must not grow with the file, and random reads inside it, whose cost must not grow either.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Bench.h"
#include "foundation/TextString.h"
#include "volume/VirtualVolume.h"

namespace vantor::bench {
namespace {

constexpr const char* kName = "volume";
constexpr int32_t kChunk = 64 * 1024;
constexpr int32_t kMegabyte = 1024 * 1024;
constexpr int32_t kRandomReads = 5000;
constexpr int32_t kRandomReadSize = 4096;
constexpr uint32_t kDataType = 0x44415441;  // "DATA"

// The byte at `position` of the benchmark file: cheap to make and to check.
unsigned char ByteAt(int64_t position) {
  return static_cast<unsigned char>((position * 31 + position / 4093) & 0xFF);
}

void FillChunk(std::vector<unsigned char>* chunk, int64_t start) {
  for (size_t i = 0; i < chunk->size(); ++i) (*chunk)[i] = ByteAt(start + static_cast<int64_t>(i));
}

bool CheckChunk(const std::vector<unsigned char>& chunk, int64_t start, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    if (chunk[static_cast<size_t>(i)] != ByteAt(start + i)) return false;
  }
  return true;
}

struct Timings {
  double write = 0.0;  // stream writes and closing the stream
  double close = 0.0;  // closing the volume: saving the map, flushing the file
  double read = 0.0;   // opening the volume, finding the file, reading it all
};

// Writes a file of `megabytes` MB into a new container at `path` and reads it back.
bool WriteAndRead(const TextString& path, int32_t megabytes, Timings* timings) {
  const int64_t total = int64_t{megabytes} * kMegabyte;
  std::vector<unsigned char> chunk(kChunk);
  Stopwatch watch;
  auto volume = VirtualVolume::CreateAt(path);
  VolumeEntry file = volume->CreateFile(volume->Root(), TextString::FromText("data"), kDataType);
  if (file.IsEmpty()) return false;
  {
    auto stream = volume->OpenStream(file);
    if (stream == nullptr) return false;
    for (int64_t at = 0; at < total; at += kChunk) {
      FillChunk(&chunk, at);  // outside the clock
      watch.Restart();
      if (!stream->WriteData(chunk.data(), kChunk)) return false;
      timings->write += watch.Seconds();
    }
    watch.Restart();
    if (!stream->CloseFile()) return false;
    timings->write += watch.Seconds();
  }
  watch.Restart();
  if (!volume->Close()) return false;
  timings->close += watch.Seconds();
  volume.reset();

  watch.Restart();
  volume = VirtualVolume::OpenAt(path);
  std::vector<VolumeEntry> children;
  if (!volume->IsValid() || !volume->Children(volume->Root(), &children) || children.size() != 1) {
    return false;
  }
  auto stream = volume->OpenStream(children[0]);
  if (stream == nullptr || stream->GetLength() != total) return false;
  double seconds = watch.Seconds();
  for (int64_t at = 0; at < total; at += kChunk) {
    int32_t got = 0;
    watch.Restart();
    if (!stream->ReadData(chunk.data(), kChunk, &got) || got != kChunk) return false;
    seconds += watch.Seconds();
    if (!CheckChunk(chunk, at, got)) return false;
  }
  timings->read += seconds;
  return true;
}

// Random 4 KB reads in the file the last round wrote; answers microseconds per read, or -1. The
// first seek to the end learns the file's chain, after which every seek is a lookup.
double RandomReads(const TextString& path, int32_t megabytes, double* firstSeekSeconds) {
  const int64_t total = int64_t{megabytes} * kMegabyte;
  auto volume = VirtualVolume::OpenAt(path);
  std::vector<VolumeEntry> children;
  if (!volume->Children(volume->Root(), &children) || children.empty()) return -1;
  auto stream = volume->OpenStream(children[0]);
  if (stream == nullptr) return -1;
  Stopwatch watch;
  if (!stream->SeekFromStart(static_cast<int32_t>(total))) return -1;
  *firstSeekSeconds = watch.Seconds();

  std::mt19937_64 random(megabytes);
  std::vector<int64_t> positions(kRandomReads);
  for (int64_t& position : positions) {
    position = static_cast<int64_t>(random() % static_cast<uint64_t>(total - kRandomReadSize));
  }
  std::vector<unsigned char> buffer(kRandomReadSize);
  watch.Restart();
  for (int64_t position : positions) {
    int32_t got = 0;
    if (!stream->SeekFromStart(static_cast<int32_t>(position)) ||
        !stream->ReadData(buffer.data(), kRandomReadSize, &got) || got != kRandomReadSize) {
      return -1;
    }
  }
  double seconds = watch.Seconds();
  // Checked after the clock: the last read's bytes are the file's.
  if (!CheckChunk(buffer, positions.back(), kRandomReadSize)) return -1;
  return seconds * 1e6 / kRandomReads;
}

}  // namespace

void VolumeWorkload() {
  ScratchDir dir;
  if (!dir.Ok()) {
    Fail(kName, "no temporary directory");
    return;
  }
  TextString path = TextString::FromText(dir.Path("bench.vol"));
  const int32_t sizes[] = {1, 10, 100};
  for (int32_t megabytes : sizes) {
    // Every size moves 100 MB in all, so each figure rests on the same amount of work.
    int32_t rounds = std::max(1, 100 / megabytes);
    Timings timings;
    for (int32_t round = 0; round < rounds; ++round) {
      if (!WriteAndRead(path, megabytes, &timings)) {
        Fail(kName, "write and read back " + std::to_string(megabytes) + " MB");
        return;
      }
    }
    double perMegabyte = 1000.0 / (static_cast<double>(rounds) * megabytes);
    std::string size = std::to_string(megabytes) + " MB";
    Report(kName, "write " + size, timings.write * perMegabyte, "ms/MB");
    Report(kName, "read back " + size, timings.read * perMegabyte, "ms/MB");
    Report(kName, "close (map, flush) " + size, timings.close * perMegabyte, "ms/MB");
    double firstSeek = 0.0;
    double perRead = RandomReads(path, megabytes, &firstSeek);
    if (perRead < 0) {
      Fail(kName, "random reads in " + size);
      return;
    }
    Report(kName, "first seek to end " + size, firstSeek * 1000.0 / megabytes, "ms/MB");
    Report(kName, "random 4 KB read " + size, perRead, "us/read");
  }
}

}  // namespace vantor::bench
