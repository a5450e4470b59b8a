// Fuzz target: container bytes opened as a volume in memory. The tree is listed from the root
// (each entry's information read, each file's content read to its end), then a file is created,
// written and removed, and the volume closed, which saves its block map into the bytes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "volume/VirtualVolume.h"

namespace vantor {
namespace {

// Folders nest at most this deep in the walk; a deeper (or cyclic) tree is not listed further.
constexpr int kMaxDepth = 64;

void ReadContent(VirtualVolume& volume, const VolumeEntry& entry) {
  std::unique_ptr<VolumeFileStream> stream = volume.OpenStream(entry);
  if (!stream) return;
  char buffer[4096];
  int32_t bytesRead = 0;
  while (stream->ReadData(buffer, sizeof buffer, &bytesRead) && bytesRead > 0) {
  }
  // A seek and a shorter read from the middle, as the engine's record files do.
  if (stream->SeekFromStart(stream->GetLength() / 2)) (void)stream->ReadData(buffer, 16, &bytesRead);
}

void Walk(VirtualVolume& volume, const VolumeEntry& folder, int depth,
          std::unordered_set<int32_t>* seen) {
  std::vector<VolumeEntry> children;
  if (depth > kMaxDepth || !volume.Children(folder, &children)) return;
  for (const VolumeEntry& child : children) {
    if (!seen->insert(child.id).second) continue;
    EntryInfo info;
    (void)volume.Info(child, &info);
    (void)volume.ParentOf(child);
    if (child.IsFolder()) {
      Walk(volume, child, depth + 1, seen);
    } else {
      ReadContent(volume, child);
    }
  }
}

}  // namespace
}  // namespace vantor

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vantor;
  auto stream = std::make_unique<MemoryStream>(std::string(reinterpret_cast<const char*>(data), size));
  std::unique_ptr<VirtualVolume> volume = VirtualVolume::Open(std::move(stream));
  if (!volume->IsValid()) return 0;
  VolumeEntry root = volume->Root();
  std::unordered_set<int32_t> seen{root.id};
  Walk(*volume, root, 0, &seen);

  // Changes on top of whatever the container holds.
  VolumeEntry made = volume->CreateFile(root, TextString::FromText("fuzz.dat"), 0x44617461);
  if (!made.IsEmpty()) {
    std::unique_ptr<VolumeFileStream> out = volume->OpenStream(made);
    if (out) {
      const std::string bytes(1500, 'x');
      (void)out->WriteData(bytes.data(), static_cast<int32_t>(bytes.size()));
      out->Flush();
      out.reset();
    }
    ReadContent(*volume, made);
    (void)volume->Remove(made);
  }
  (void)volume->Close();
  return 0;
}
