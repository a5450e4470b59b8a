// Makes the damaged databases under tests/reliability/damaged/: one small sound database built
// through the engine in memory, laid out as a folder of data files and as containers of versions
// 1 to 3 (written byte by byte here, not by the container code), then damaged one way per fixture.
//
//   vantor_make_damaged_fixtures FOLDER          writes every fixture into FOLDER
//   vantor_make_damaged_fixtures --check FOLDER  exits 1 when FOLDER does not hold exactly them
//
// The output depends only on this program and on the engine's record format: the containers'
// dates are fixed, so a second run gives the same bytes.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/Dispatch.h"
#include "storage/Encoding.h"
#include "storage/Storage.h"
#include "support/BorrowedDataFiles.h"
#include "support/MemoryDataFiles.h"
#include "volume/VolumeImage.h"

namespace vantor {
namespace {

using testing_volume::DoubleBytes;
using testing_volume::Int32Bytes;
using testing_volume::kFold;
using testing_volume::VolumeImage;

namespace fs = std::filesystem;

// A folder's files by name; the order is the order they are laid into a container.
using FileSet = std::vector<std::pair<std::string, std::string>>;

// ---- The sound database -----------------------------------------------------------------------

// Two tables and an index; a row moved by an update (its old record left behind as deleted) and a
// deleted row, so the files hold every kind of record.
constexpr const char* kBuild[] = {
    "CREATE TABLE people (name varchar, age integer)",
    "CREATE TABLE notes (body varchar)",
    "CREATE INDEX byage ON people (age)",
    "INSERT INTO people (name, age) VALUES ('Ada', 36)",
    "INSERT INTO people (name, age) VALUES ('Ben', 41)",
    "INSERT INTO people (name, age) VALUES ('Cy', 29)",
    "INSERT INTO people (name, age) VALUES ('Dee', 52)",
    "INSERT INTO people (name, age) VALUES ('Eve', 33)",
    "INSERT INTO people (name, age) VALUES ('Fay', 47)",
    "INSERT INTO people (name, age) VALUES ('Gus', 25)",
    "INSERT INTO people (name, age) VALUES ('Hal', 38)",
    "INSERT INTO people (name, age) VALUES ('Ivy', 61)",
    "INSERT INTO people (name, age) VALUES ('Jo', 44)",
    "INSERT INTO people (name, age) VALUES ('Kim', 30)",
    "INSERT INTO people (name, age) VALUES ('Lu', 57)",
    "INSERT INTO notes (body) VALUES ('first note')",
    "INSERT INTO notes (body) VALUES ('second note')",
    "COMMIT",
};
constexpr const char* kChange[] = {
    "UPDATE people SET name = 'Evelyn Longname' WHERE name = 'Eve'",
    "DELETE FROM people WHERE name = 'Gus'",
    "COMMIT",
};

// The order files go into a container: people.dat last, so that damage to its last blocks
// touches nothing else.
constexpr const char* kFileOrder[] = {
    "_schema.dat", "_schema.map",      "notes.dat",  "notes.map",
    "people.map",  "people.byage.idx", "people.dat",
};

bool RunAll(VantorDatabase& database, const char* const* first, const char* const* last) {
  for (const char* const* sql = first; sql != last; ++sql) {
    VantorResult result;
    VantorSQLExecute(TextString::FromText(*sql), database, &result);
    if (!result.IsSuccess()) {
      std::fprintf(stderr, "%s: %s\n", *sql, std::string(result.Description().View()).c_str());
      return false;
    }
  }
  return true;
}

FileSet Snapshot(MemoryDataFiles& files) {
  FileSet set;
  for (const char* name : kFileOrder) {
    const std::string* bytes = files.Find(TextString::FromText(name));
    set.emplace_back(name, bytes != nullptr ? *bytes : std::string());
  }
  return set;
}

// The sound files, and the row-position file of people as it was before the update and the
// deletion (complete then, stale now).
bool BuildSound(FileSet* sound, std::string* earlierPeopleMap) {
  MemoryDataFiles files;
  {
    std::unique_ptr<VantorDatabase> database =
        OpenDatabase(std::make_unique<BorrowedDataFiles>(&files));
    if (!RunAll(*database, std::begin(kBuild), std::end(kBuild))) return false;
    *earlierPeopleMap = *files.Find(TextString::FromText("people.map"));
    if (!RunAll(*database, std::begin(kChange), std::end(kChange))) return false;
  }
  *sound = Snapshot(files);
  for (const auto& [name, bytes] : *sound) {
    if (bytes.empty()) {
      std::fprintf(stderr, "the engine made no %s\n", name.c_str());
      return false;
    }
  }
  return true;
}

std::string& FileIn(FileSet& set, const std::string& name) {
  for (auto& [fileName, bytes] : set) {
    if (fileName == name) return bytes;
  }
  static std::string none;
  return none;
}

void RemoveFile(FileSet& set, const std::string& name) {
  std::erase_if(set, [&](const auto& file) { return file.first == name; });
}

// Where each record of a record file starts, read from its headers.
std::vector<size_t> RecordStarts(const std::string& bytes) {
  std::vector<size_t> starts;
  size_t at = kMetadataSize;
  while (at + 12 <= bytes.size()) {
    starts.push_back(at);
    at += 12 + testing_volume::ReadInt32At(bytes, at + 8);
  }
  return starts;
}

// ---- Containers -------------------------------------------------------------------------------

constexpr int32_t kBlockSize = 256;  // small blocks, so that every file has a chain
constexpr int32_t kPayload = kBlockSize - 32;

// Where a container's parts lie, for the damage that follows.
struct Layout {
  std::map<std::string, std::vector<int32_t>> blocks;  // by file name ("/" for the root)
  int32_t mapBlock = -1;                               // file 1's block that holds the saved map
  std::string bytes;
};

// The files of `set` in the root folder of a container of `version`, each file's blocks back to
// back; with `saveMap`, the block map saved in a last block of file 1.
Layout MakeContainer(int32_t version, const FileSet& set, bool saveMap) {
  VolumeImage image(version);
  Layout layout;
  struct Entry {
    std::string name;
    std::string bytes;  // entry header and content
  };
  std::vector<Entry> entries;
  std::vector<int32_t> ids;
  for (size_t i = 0; i < set.size(); ++i) ids.push_back(3 + static_cast<int32_t>(i));
  std::string childList = Int32Bytes(static_cast<uint32_t>(ids.size()), image.EntryBigEndian());
  for (int32_t id : ids) childList += Int32Bytes(static_cast<uint32_t>(id), image.EntryBigEndian());
  entries.push_back(
      {"/", image.Entry(static_cast<double>(childList.size()), kFold, 0, "/") + childList});
  for (const auto& [name, bytes] : set) {
    entries.push_back(
        {name, image.Entry(static_cast<double>(bytes.size()), 0x3F3F3F3F, 2, name) + bytes});
  }
  const int32_t nextId = 3 + static_cast<int32_t>(set.size());

  // File 1's first block, then every entry's blocks; the map's block (when saved) comes last.
  int32_t offset = 8 + 40;
  std::vector<std::vector<int32_t>> offsets;
  for (const Entry& entry : entries) {
    std::vector<int32_t> chain;
    size_t count = entry.bytes.empty() ? 1 : (entry.bytes.size() + kPayload - 1) / kPayload;
    for (size_t k = 0; k < count; ++k, offset += kBlockSize) chain.push_back(offset);
    offsets.push_back(chain);
  }
  const int32_t mapBlock = saveMap ? offset : 0;

  std::string record = "BMap";
  std::string listed;
  int32_t listedCount = 1;
  listed += Int32Bytes(8) + Int32Bytes(1) + Int32Bytes(0);
  for (size_t e = 0; e < entries.size(); ++e) {
    int32_t owner = e == 0 ? 2 : ids[e - 1];
    for (size_t k = 0; k < offsets[e].size(); ++k, ++listedCount) {
      listed += Int32Bytes(static_cast<uint32_t>(offsets[e][k])) +
                Int32Bytes(static_cast<uint32_t>(owner)) + Int32Bytes(static_cast<uint32_t>(k));
    }
  }
  if (saveMap) {
    listed += Int32Bytes(static_cast<uint32_t>(mapBlock)) + Int32Bytes(1) + Int32Bytes(1);
    ++listedCount;
  }
  record += Int32Bytes(static_cast<uint32_t>(listedCount)) + listed;

  image.AddBlock(1, 0, 40, mapBlock,
                 Int32Bytes(static_cast<uint32_t>(nextId)) +
                     Int32Bytes(saveMap ? static_cast<uint32_t>(record.size()) : 0));
  for (size_t e = 0; e < entries.size(); ++e) {
    int32_t owner = e == 0 ? 2 : ids[e - 1];
    const std::vector<int32_t>& chain = offsets[e];
    for (size_t k = 0; k < chain.size(); ++k) {
      int32_t next = k + 1 < chain.size() ? chain[k + 1] : 0;
      std::string payload =
          entries[e].bytes.substr(std::min(entries[e].bytes.size(), k * kPayload), kPayload);
      image.AddBlock(owner, static_cast<int32_t>(k), kBlockSize, next, payload);
    }
    layout.blocks[entries[e].name] = chain;
  }
  if (saveMap) {
    // One block holds the whole record: 32 bytes of header and end mark, rounded up.
    auto size =
        static_cast<int32_t>((record.size() + 32 + kBlockSize - 1) / kBlockSize * kBlockSize);
    image.AddBlock(1, 1, size, 0, record);
  }
  layout.mapBlock = mapBlock;
  layout.bytes = image.Bytes();
  return layout;
}

// Block header fields, in the header byte order of `version`.
void SetBlockNext(Layout* layout, int32_t version, int32_t block, double next) {
  layout->bytes.replace(static_cast<size_t>(block) + 20, 8, DoubleBytes(next, version != 1));
}
void SetBlockSize(Layout* layout, int32_t version, int32_t block, double size) {
  layout->bytes.replace(static_cast<size_t>(block) + 12, 8, DoubleBytes(size, version != 1));
}

// The content length in a file's entry header, in the entry byte order of `version`.
void SetContentLength(Layout* layout, int32_t version, const std::string& file, double length) {
  size_t header = static_cast<size_t>(layout->blocks[file].front()) + 28;
  layout->bytes.replace(header, 8, DoubleBytes(length, version >= 3));
}

// Lists the blocks of `file` from its `from`th on as free in the saved map of `layout`.
void FreeInSavedMap(Layout* layout, const std::string& file, size_t from) {
  size_t record = static_cast<size_t>(layout->mapBlock) + 28;
  uint32_t count = testing_volume::ReadInt32At(layout->bytes, record + 4);
  for (uint32_t i = 0; i < count; ++i) {
    size_t entry = record + 8 + 12 * i;
    auto offset = static_cast<int32_t>(testing_volume::ReadInt32At(layout->bytes, entry));
    const std::vector<int32_t>& blocks = layout->blocks[file];
    for (size_t k = from; k < blocks.size(); ++k) {
      if (blocks[k] == offset) layout->bytes.replace(entry + 4, 8, Int32Bytes(0) + Int32Bytes(0));
    }
  }
}

// ---- The fixtures -----------------------------------------------------------------------------

// A fixture is a container file (name ending in ".vantor") or a folder of data files.
struct Fixture {
  std::string name;
  std::string container;  // the container's bytes, for a container
  FileSet folder;         // the files, for a folder
};

std::vector<Fixture> MakeFixtures() {
  FileSet sound;
  std::string earlierPeopleMap;
  if (!BuildSound(&sound, &earlierPeopleMap)) return {};
  std::vector<Fixture> fixtures;
  auto container = [&](const std::string& name, int32_t version, bool saveMap,
                       const std::function<void(Layout*)>& damage) {
    Layout layout = MakeContainer(version, sound, saveMap);
    damage(&layout);
    fixtures.push_back({name + ".vantor", layout.bytes, {}});
  };
  auto folder = [&](const std::string& name, const std::function<void(FileSet*)>& damage) {
    FileSet files = sound;
    damage(&files);
    fixtures.push_back({name, {}, files});
  };
  const auto none = [](Layout*) {};

  container("v3-sound", 3, true, none);
  container("v2-sound", 2, false, none);
  container("v1-sound", 1, false, none);
  container("cut-in-preamble", 3, true, [](Layout* l) { l->bytes.resize(6); });
  container("cut-in-first-block", 3, true, [](Layout* l) { l->bytes.resize(8 + 20); });
  container("cut-in-block-map", 3, true,
            [](Layout* l) { l->bytes.resize(static_cast<size_t>(l->mapBlock) + 100); });
  container("cut-mid-block", 3, false, [](Layout* l) {
    l->bytes.resize(static_cast<size_t>(l->blocks["people.dat"][2]) + kBlockSize / 2);
  });
  container("v2-cut-mid-block", 2, false, [](Layout* l) {
    l->bytes.resize(static_cast<size_t>(l->blocks["people.dat"][2]) + kBlockSize / 2);
  });
  container("chain-cycle", 3, true, [](Layout* l) {
    SetBlockNext(l, 3, l->blocks["people.dat"][2], l->blocks["people.dat"][1]);
  });
  container("v1-chain-cycle", 1, false, [](Layout* l) {
    SetBlockNext(l, 1, l->blocks["people.dat"][2], l->blocks["people.dat"][1]);
  });
  container("file-length-beyond", 3, true,
            [](Layout* l) { SetContentLength(l, 3, "people.dat", 1e9); });
  container("block-size-beyond", 3, true,
            [](Layout* l) { SetBlockSize(l, 3, l->blocks["people.dat"][1], 1e9); });
  container("v1-block-size-beyond", 1, false,
            [](Layout* l) { SetBlockSize(l, 1, l->blocks["people.dat"][1], 1e9); });
  // Saved maps from before blocks were taken again: listed free while files use them.
  container("stale-block-map", 3, true, [](Layout* l) {
    FreeInSavedMap(l, "/", 1);
    FreeInSavedMap(l, "_schema.dat", 1);
    FreeInSavedMap(l, "people.byage.idx", 1);
  });
  container("stale-block-map-first-blocks", 3, true, [](Layout* l) {
    FreeInSavedMap(l, "/", 0);
    FreeInSavedMap(l, "_schema.dat", 0);
    FreeInSavedMap(l, "notes.dat", 0);
  });

  folder("dir-sound", [](FileSet*) {});
  folder("dir-torn-record", [](FileSet* f) {
    std::string& people = FileIn(*f, "people.dat");
    people.resize(RecordStarts(people).back() + 14);
  });
  folder("dir-record-length-beyond", [](FileSet* f) {
    std::string& people = FileIn(*f, "people.dat");
    people.replace(RecordStarts(people)[5] + 8, 4, Int32Bytes(0x7FFFFF00));
  });
  folder("dir-record-length-short", [](FileSet* f) {
    std::string& people = FileIn(*f, "people.dat");
    people.replace(RecordStarts(people)[5] + 8, 4, Int32Bytes(3));
  });
  folder("dir-record-body-garbage", [](FileSet* f) {
    std::string& people = FileIn(*f, "people.dat");
    size_t start = RecordStarts(people)[2];
    people.replace(start + 12, 1, "\x7F");  // a column count the body cannot hold
  });
  folder("dir-stale-row-map", [&](FileSet* f) { FileIn(*f, "people.map") = earlierPeopleMap; });
  folder("dir-absurd-row-map", [](FileSet* f) {
    std::string& map = FileIn(*f, "people.map");
    uint32_t count = testing_volume::ReadInt32At(map, 4);
    const uint32_t offsets[] = {0x80000000u, 0x7FFFFFF0u, 0, 257, 300};
    for (uint32_t i = 0; i < count; ++i) map.replace(12 + 8 * i, 4, Int32Bytes(offsets[i % 5]));
  });
  folder("dir-metadata-behind", [](FileSet* f) {
    // The highest row identifier says 3 while rows go up to 12.
    FileIn(*f, "people.dat").replace(0, 4, std::string("\x03\0\0\0", 4));
  });
  folder("dir-schema-torn", [](FileSet* f) {
    std::string& schema = FileIn(*f, "_schema.dat");
    schema.resize(RecordStarts(schema)[8] + 20);
  });
  folder("dir-schema-missing", [](FileSet* f) {
    RemoveFile(*f, "_schema.dat");
    RemoveFile(*f, "_schema.map");
  });
  folder("dir-index-torn", [](FileSet* f) {
    std::string& index = FileIn(*f, "people.byage.idx");
    index.resize(RecordStarts(index)[4] + 16);
  });
  folder("dir-index-garbage", [](FileSet* f) {
    std::string& index = FileIn(*f, "people.byage.idx");
    index.replace(RecordStarts(index)[3], 4, "JUNK");
  });
  return fixtures;
}

// ---- Writing and checking ---------------------------------------------------------------------

bool WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

bool ReadBytes(const fs::path& path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream text;
  text << in.rdbuf();
  *bytes = text.str();
  return true;
}

// Every file the fixtures consist of, by its path below the output folder.
std::map<std::string, std::string> Files(const std::vector<Fixture>& fixtures) {
  std::map<std::string, std::string> files;
  for (const Fixture& fixture : fixtures) {
    if (fixture.folder.empty()) {
      files[fixture.name] = fixture.container;
    } else {
      for (const auto& [name, bytes] : fixture.folder) files[fixture.name + "/" + name] = bytes;
    }
  }
  return files;
}

std::map<std::string, std::string> FilesIn(const fs::path& root) {
  std::map<std::string, std::string> files;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(root, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (!it->is_regular_file()) continue;
    std::string relative = it->path().lexically_relative(root).generic_string();
    if (relative == "README.md") continue;
    (void)ReadBytes(it->path(), &files[relative]);
  }
  return files;
}

int Write(const fs::path& root, const std::vector<Fixture>& fixtures) {
  for (const auto& [relative, bytes] : Files(fixtures)) {
    fs::path path = root / relative;
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    if (error || !WriteBytes(path, bytes)) {
      std::fprintf(stderr, "cannot write %s\n", path.string().c_str());
      return 1;
    }
  }
  return 0;
}

int Check(const fs::path& root, const std::vector<Fixture>& fixtures) {
  std::map<std::string, std::string> wanted = Files(fixtures);
  std::map<std::string, std::string> present = FilesIn(root);
  int problems = 0;
  for (const auto& [relative, bytes] : wanted) {
    auto found = present.find(relative);
    if (found == present.end()) {
      std::fprintf(stderr, "missing: %s\n", relative.c_str());
      ++problems;
    } else if (found->second != bytes) {
      std::fprintf(stderr, "differs: %s\n", relative.c_str());
      ++problems;
    }
  }
  for (const auto& [relative, bytes] : present) {
    if (wanted.count(relative) == 0) {
      std::fprintf(stderr, "not made by this program: %s\n", relative.c_str());
      ++problems;
    }
  }
  if (problems > 0) {
    std::fprintf(stderr,
                 "the damaged fixtures are not current: run vantor_make_damaged_fixtures\n");
  }
  return problems > 0 ? 1 : 0;
}

}  // namespace
}  // namespace vantor

int main(int argc, char** argv) {
  bool check = argc == 3 && std::string(argv[1]) == "--check";
  if (argc != 2 && !check) {
    std::fprintf(stderr, "usage: %s [--check] FOLDER\n", argv[0]);
    return 2;
  }
  std::vector<vantor::Fixture> fixtures = vantor::MakeFixtures();
  if (fixtures.empty()) return 1;
  const std::filesystem::path root(argv[check ? 2 : 1]);
  return check ? vantor::Check(root, fixtures) : vantor::Write(root, fixtures);
}
