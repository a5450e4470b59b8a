// A host with libvantor.so loaded for one test, driven only through what the plug-in registers:
// live host strings and objects must come back to their start, traced lines can be read back.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "host/Host.h"
#include "support/TempDir.h"
#include "vantor/plugin_abi.h"

namespace vantor::plugin_test {

using host::Cursor;
using host::Database;
using host::Host;

// Every cell of a cursor as text: integers and doubles in decimal, text cells as their text,
// dates and times as their fields joined by "-" and ":", anything else as its bytes.
std::string CellText(const host::CellValue& cell);

// Walks the cursor from where it is to its end and answers each row's cells as CellText.
std::vector<std::vector<std::string>> Rows(Cursor& cursor);

// The trace destination as the environment names it for one test; the variable is unset again
// when the test ends.
class TraceFile {
 public:
  explicit TraceFile(std::string path) : mPath(std::move(path)) {
    setenv("VANTOR_TRACE", mPath.c_str(), 1);
  }
  TraceFile(const TraceFile&) = delete;
  TraceFile& operator=(const TraceFile&) = delete;
  ~TraceFile() { unsetenv("VANTOR_TRACE"); }

  // The lines written since the last Clear.
  [[nodiscard]] std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    std::ifstream in(mPath);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // The lines that start with `prefix`.
  [[nodiscard]] std::vector<std::string> LinesStartingWith(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const std::string& line : Lines()) {
      if (line.compare(0, prefix.size(), prefix) == 0) found.push_back(line);
    }
    return found;
  }
  void Clear() const { std::ofstream(mPath, std::ios::trunc); }

 private:
  std::string mPath;
};

// Loads the plug-in into a fresh host whose base folder is a temporary directory. Start() runs
// the entry point (tests that change the host first call it themselves).
class PluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host.IsCurrent());
    host.SetBaseFolder(dir.Root());
    ASSERT_TRUE(host.LoadPlugin(VANTOR_PLUGIN_PATH)) << host.LastError();
    mStrings = host.LiveStrings();
    mObjects = host.LiveObjects();
  }
  void TearDown() override {
    EXPECT_EQ(host.LiveStrings(), mStrings) << "host strings leaked";
    EXPECT_EQ(host.LiveObjects(), mObjects) << "host objects leaked";
    EXPECT_EQ(host.Refusals(), 0) << "the plug-in gave back or used something not the host's";
  }

  void Start() { ASSERT_TRUE(host.RunPluginMain()) << host.LastError(); }

  // A new ZEPHDatabase instance whose DatabaseFile is `path` (inside the test's directory when
  // relative), connected or created as asked. Fails the test when that does not succeed.
  Database OpenDatabase(const std::string& name, bool create = true) {
    Database database = Instance(name);
    bool ok = create ? database.CreateDatabaseFile() : database.Connect();
    EXPECT_TRUE(ok) << "cannot " << (create ? "create " : "connect to ") << name;
    return database;
  }

  // A new instance with its DatabaseFile set and nothing opened.
  Database Instance(const std::string& name) {
    Database database = host.NewInstance();
    EXPECT_TRUE(database.IsValid()) << host.LastError();
    host::ObjectRef item =
        host.NewFolderItem(name.empty() || name[0] == '/' ? name : dir.Path(name));
    EXPECT_TRUE(database.SetDatabaseFile(item.Get())) << host.LastError();
    return database;
  }

  // Runs each statement and expects it to succeed.
  void Run(Database& database, const std::vector<std::string>& statements) {
    for (const std::string& sql : statements) {
      ASSERT_TRUE(database.Execute(sql)) << host.LastError();
      ASSERT_EQ(database.LastErrorCode(), 0)
          << sql << ": " << database.LastErrorString().value_or("(no text)");
    }
  }

  // The rows of a select, or a failure when it gives no cursor.
  std::vector<std::vector<std::string>> Query(Database& database, const std::string& sql) {
    Cursor cursor = database.Select(sql);
    EXPECT_TRUE(cursor.IsValid()) << sql << ": "
                                  << database.LastErrorString().value_or("(no error text)");
    return Rows(cursor);
  }

  TempDir dir;
  Host host;

 private:
  int64_t mStrings = 0;
  int64_t mObjects = 0;
};

// The same with the entry point already run at the host's default version.
class StartedPluginTest : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    if (!HasFatalFailure()) Start();
  }
};

}  // namespace vantor::plugin_test
