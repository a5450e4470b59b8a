// The second process of the crash and lock tests: it loads the plug-in through our own host, as
// any user's program does, and works on one database until it is killed or told to stop.
//
//   crash_child work DATABASE FIRST   writes "open" once the database is open, then runs commits
//                                     FIRST, FIRST+1, ... of the crash workload and writes each
//                                     commit's number on a line of its own once the COMMIT has
//                                     returned
//   crash_child hold DATABASE         connects (writes "open", or "refused" and exits 1), then
//                                     obeys lines on its input: "insert N" adds row N to table
//                                     held and commits ("inserted N"), "count" answers
//                                     "count C"; at the end of its input it closes the database
//                                     (which commits), writes "closed" and exits 0
//
// Any statement that fails ends the child with status 3 and the error on standard error.
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "host/Host.h"
#include "reliability/CrashWorkload.h"

namespace {

using vantor::host::Cursor;
using vantor::host::Database;
using vantor::host::Host;
namespace work = vantor::reliability;

// Writes a line straight to the pipe: nothing may wait in a buffer when the child is killed.
void Report(const std::string& line) {
  std::string text = line + "\n";
  const char* at = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t put = ::write(1, at, left);
    if (put <= 0) _exit(4);
    at += put;
    left -= static_cast<size_t>(put);
  }
}

[[noreturn]] void Fail(int status, const std::string& message) {
  std::cerr << message << std::endl;
  _exit(status);
}

void Run(Database& database, const std::string& sql) {
  if (!database.Execute(sql)) Fail(3, sql + ": the call could not be made");
  if (database.LastErrorCode() != 0) {
    Fail(3, sql + ": " + database.LastErrorString().value_or("(no message)"));
  }
}

// The first cell of a one-row select, as an integer.
int CountOf(Database& database, const std::string& sql) {
  Cursor cursor = database.Select(sql);
  if (!cursor.IsValid() || !cursor.Next()) {
    Fail(3, sql + ": " + database.LastErrorString().value_or("(no cursor)"));
  }
  return cursor.Value(0).Integer();
}

bool HasIndex(Database& database, const char* table, const char* index) {
  Cursor cursor = database.IndexSchema(table);
  while (cursor.IsValid() && cursor.Next()) {
    if (cursor.Value(0).text == index) return true;
  }
  return false;
}

int Work(Database& database, int first) {
  Report("open");
  if (first <= 1) {
    for (int table = 0; table < work::kTableCount; ++table) {
      std::string name = work::kTableNames[table];
      if (CountOf(database, "SELECT COUNT(*) FROM _schema WHERE TableName = '" + name + "'") == 0) {
        Run(database, work::CreateTableSql(table));
      }
    }
    Run(database, "COMMIT");
    Report("1");
    first = 2;
  }
  // The remains of an earlier attempt at the first commit go in a commit of their own: were they
  // deleted by the commit that inserts the rows anew, a cut short commit could leave both.
  for (const work::Op& op : work::CleanupOpsBefore(first)) Run(database, work::SqlOf(op));
  Run(database, "COMMIT");
  for (int c = first;; ++c) {
    for (const work::Op& op : work::OpsOf(c)) Run(database, work::SqlOf(op));
    for (const work::IndexPlan& index : work::kIndexes) {
      if (index.commit == c && !HasIndex(database, work::kTableNames[index.table], index.name)) {
        Run(database, work::CreateIndexSql(index));
      }
    }
    Run(database, "COMMIT");
    Report(std::to_string(c));
  }
}

int Hold(Database& database) {
  for (std::string line; std::getline(std::cin, line);) {
    if (line.rfind("insert ", 0) == 0) {
      std::string id = line.substr(7);
      Run(database, "INSERT INTO held (id) VALUES (" + id + ")");
      Run(database, "COMMIT");
      Report("inserted " + id);
    } else if (line == "count") {
      Report("count " + std::to_string(CountOf(database, "SELECT COUNT(*) FROM held")));
    } else {
      Fail(2, "unknown command: " + line);
    }
  }
  if (!database.Close()) Fail(3, "close failed");
  Report("closed");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  const bool work = args.size() == 3 && args[0] == "work";
  if (!work && !(args.size() == 2 && args[0] == "hold")) {
    Fail(2, "usage: crash_child work DATABASE FIRST | crash_child hold DATABASE");
  }
  Host host;
  if (!host.LoadPlugin(VANTOR_PLUGIN_PATH) || !host.RunPluginMain()) Fail(2, host.LastError());
  Database database = host.NewInstance();
  {
    vantor::host::ObjectRef item = host.NewFolderItem(args[1]);
    if (!database.SetDatabaseFile(item.Get())) Fail(2, host.LastError());
  }
  if (!work) {
    if (!database.Connect()) {
      Report("refused");
      return 1;
    }
    Report("open");
    return Hold(database);
  }
  int first = std::stoi(args[2]);
  // Only the first commit may find no database yet (or the remains of one whose making was cut
  // short); after that, a database that does not open is a failure.
  bool open = database.Connect() || (first <= 1 && database.CreateDatabaseFile());
  if (!open) Fail(2, "cannot open " + args[1]);
  return Work(database, first);
}
