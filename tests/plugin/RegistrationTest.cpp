// The entry point as a host sees it: what is registered, word by word, at which host versions,
// and what a host lacking a service still gets.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "plugin/PluginFixture.h"

namespace vantor::plugin_test {
namespace {

// The pointer-sized word `index` of a registered record.
uintptr_t Word(const void* record, size_t index) {
  uintptr_t word = 0;
  // Copying the bytes reads any field, function pointers included, without breaking the aliasing
  // rules. With 8-byte pointers, index 2 covers bytes 16 to 23.
  std::memcpy(&word, static_cast<const unsigned char*>(record) + index * sizeof word, sizeof word);
  return word;
}

// Expects the words in `filled` to be set and every other word from `from` on to be zero.
void ExpectFilledExactly(const void* record, size_t from, size_t count,
                         const std::set<size_t>& filled) {
  // Indexes count from the start of the record, not from `from`, and words before `from` are not
  // looked at.
  for (size_t i = from; i < count; ++i) {
    SCOPED_TRACE("word " + std::to_string(i));
    if (filled.count(i) != 0) {
      EXPECT_NE(Word(record, i), 0u);
    } else {
      EXPECT_EQ(Word(record, i), 0u);
    }
  }
}

// The order matters: the tests compare entry i of the registered method table with element i here.
const char* const kDeclarations[] = {VANTOR_DECL_CONNECT, VANTOR_DECL_CREATE_DATABASE_FILE,
                                     VANTOR_DECL_LAST_ROW_ID, VANTOR_DECL_GET_SCHEMA_DATA,
                                     VANTOR_DECL_REPLACE_SCHEMA_DATA};

using RegistrationTest = StartedPluginTest;

TEST_F(RegistrationTest, EngineDefinitionHasItsFunctionsInTheirSlots) {
  EXPECT_EQ(host.PluginVersion(), 7);
  DBEngineDefinition* engine = host.Engine();
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(Word(engine, 0), 7u);
  EXPECT_EQ(Word(engine, 1), 0x1C00u);
  // Words 0 and 1 hold the values checked above, so the scan starts at 2. A function registered in
  // slot 19 instead of 18 fails twice: 18 is zero and 19 is not.
  ExpectFilledExactly(engine, 2, kDBEngineWordCount, {2, 3, 4, 5, 6, 12, 13, 14, 18});
}

TEST_F(RegistrationTest, CursorDefinitionHasItsFunctionsInTheirSlots) {
  DBCursorDefinition* cursor = host.CursorDefinition();
  ASSERT_NE(cursor, nullptr);
  EXPECT_EQ(Word(cursor, 0), 7u);
  // Starts at 1, since only word 0 carries a value of its own here; word 1 must be zero.
  ExpectFilledExactly(cursor, 1, kDBCursorWordCount, {2, 3, 4, 5, 6, 8, 9, 12, 14, 15, 16, 17});
}

TEST_F(RegistrationTest, ClassDefinitionDescribesTheDatabaseClass) {
  // Fatal, because front() on an empty list is undefined.
  ASSERT_EQ(host.Classes().size(), 1u);
  ClassDefinition* definition = host.Classes().front();
  EXPECT_EQ(definition->version, 7u);
  EXPECT_STREQ(definition->className, "ZEPHDatabase");
  EXPECT_STREQ(definition->superclassName, "Database");
  EXPECT_EQ(definition->dataSize, sizeof(DatabaseHandle));
  EXPECT_EQ(definition->dataOffset, host::kInstanceDataOffset);  // written by the host
  EXPECT_NE(definition->constructor, nullptr);
  EXPECT_NE(definition->destructor, nullptr);
  EXPECT_EQ(definition->propertyCount, 1u);
  EXPECT_EQ(definition->methodCount, 5u);
  for (uintptr_t word : definition->reserved) EXPECT_EQ(word, 0u);

  const PropertyDefinition& property = definition->properties[0];
  EXPECT_EQ(property.group, nullptr);
  EXPECT_STREQ(property.name, "DatabaseFile");
  EXPECT_STREQ(property.type, "FolderItem");
  EXPECT_EQ(property.flags, 0u);
  // With -1 for both accessors, the property is described by the offset of its field in
  // DatabaseHandle, checked below through offsetof so that the test follows the field when the
  // struct changes.
  EXPECT_EQ(property.getter, -1);
  EXPECT_EQ(property.setter, -1);
  EXPECT_EQ(property.parameter, offsetof(DatabaseHandle, databaseFile));
  for (uintptr_t word : property.reserved) EXPECT_EQ(word, 0u);

  // The table's pointer is untyped because its entry layout depends on the host version; the
  // default version used by this fixture gets the full entries.
  const auto* methods = static_cast<const MethodDefinition*>(definition->methods);
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(kDeclarations[i]);
    EXPECT_NE(methods[i].function, nullptr);
    EXPECT_EQ(methods[i].secondFunction, nullptr);
    EXPECT_STREQ(methods[i].declaration, kDeclarations[i]);
    EXPECT_EQ(methods[i].flags, 0u);
  }
}

TEST_F(RegistrationTest, DataSourcesAreTheTwoEntriesAndOneKind) {
  // The sizes are asserted before indexing, so a short list ends the test instead of being read
  // past its end.
  ASSERT_EQ(host.DataSourceInterfaces().size(), 2u);
  EXPECT_EQ(host.DataSourceInterfaces()[0].entryName, "#566");
  EXPECT_EQ(host.DataSourceInterfaces()[1].entryName, "#567");
  ASSERT_EQ(host.DataSourceKinds().size(), 1u);
  EXPECT_EQ(host.DataSourceKinds()[0].key, "vantordb");
}

TEST_F(RegistrationTest, ColumnTypesAreTheEightHostTypes) {
  std::vector<host::ColumnTypeInfo> types = host.ColumnTypes();
  const std::vector<std::pair<int32_t, std::string>> expected = {
      {3, "Integer"}, {5, "VarChar"},    {12, "Boolean"}, {8, "Date"},
      {9, "Time"},    {10, "Timestamp"}, {7, "Double"},   {14, "Binary"}};
  ASSERT_EQ(types.size(), expected.size());
  // Compared by position, so the order of registration counts as well as the pairs: Boolean, code
  // 12, has to come before Date, code 8.
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(types[i].code, expected[i].first);
    EXPECT_EQ(types[i].name, expected[i].second);
  }
  // Null out-parameters are skipped.
  host.Engine()->getColumnTypes(nullptr, nullptr, nullptr);
}

TEST_F(RegistrationTest, ExportsTheEntryPointAndTheMathRoutines) {
  for (const char* name :
       {"ZEPHPluginMain", "BitwiseAnd",   "BitwiseOr",    "BitwiseXor", "RuntimeACos",
        "RuntimeASin",    "RuntimeATan",  "RuntimeATan2", "RuntimeCos", "RuntimeSin",
        "RuntimeTan",     "RuntimeExp",   "RuntimeLog",   "RuntimePow", "RuntimeSqrt",
        "RuntimeCeil",    "RuntimeFloor", "RuntimeRound", "RuntimeAbs", "RuntimeSign",
        "srnd",           "rnd"}) {
    // Not fatal, so one run names all the exports that are missing.
    EXPECT_NE(host.PluginSymbol(name), nullptr) << name;
  }
  // The engine stays inside (the full list is checked by the plugin_exports test).
  EXPECT_EQ(host.PluginSymbol("_ZN6vantor15SmallObjectPool8AllocateEm"), nullptr);
}

// ---- Host versions ------------------------------------------------------------------------------

// Each case needs a host of its own, made after the one before is gone.
TEST(PluginVersionTest, MethodEntriesHaveThreeWordsBelowVersion59) {
  struct Case {
    double version;
    bool shortEntries;
  };
  // 5.8 and 5.9 stand on either side of the layout change; 5.5 is the lowest version that gets a
  // class registered at all.
  for (Case c : {Case{5.5, true}, Case{5.8, true}, Case{5.9, false}, Case{2024.0, false}}) {
    SCOPED_TRACE(c.version);
    // Declared before the host, so the directory is removed only after the host is destroyed.
    TempDir dir;
    Host host;
    ASSERT_TRUE(host.LoadPlugin(VANTOR_PLUGIN_PATH));
    // Has to come before the entry point runs, because the entry layout is chosen during
    // registration.
    host.SetVersion(c.version);
    ASSERT_TRUE(host.RunPluginMain());
    ASSERT_EQ(host.Classes().size(), 1u);
    const ClassDefinition* definition = host.Classes().front();
    for (size_t i = 0; i < 5; ++i) {
      // The cast sets the step between entries. A short entry is three words, so entry 1 starts at
      // word 3; read as the longer type, entries after the first would be taken from the wrong
      // place.
      const char* declaration =
          c.shortEntries
              ? static_cast<const ShortMethodDefinition*>(definition->methods)[i].declaration
              : static_cast<const MethodDefinition*>(definition->methods)[i].declaration;
      EXPECT_STREQ(declaration, kDeclarations[i]);
    }
    // The host reads the table at its own entry size and reaches every method.
    {
      // The inner block destroys the database and the folder item before the live counts below are
      // taken.
      Database database = host.NewInstance();
      host::ObjectRef item = host.NewFolderItem(dir.Path("db"));
      ASSERT_TRUE(database.SetDatabaseFile(item.Get()));
      EXPECT_TRUE(database.CreateDatabaseFile());
      EXPECT_EQ(database.LastRowID("_schema"), 7);
      EXPECT_TRUE(database.Close());  // commits the new schema table, which the export reads
      EXPECT_TRUE(database.Connect());
      EXPECT_TRUE(database.GetSchemaData().has_value());
    }
    // Compared with zero rather than a starting count, as this host is new and nothing made in the
    // block is left.
    EXPECT_EQ(host.LiveStrings(), 0);
    EXPECT_EQ(host.LiveObjects(), 0);
  }
}

TEST(PluginVersionTest, HostsBelowVersion55GetOnlyTheVersion) {
  // 5.49 sits just under the limit of 5.5. The entry point still completes and reports its own
  // version, but registers nothing else.
  for (double version : {0.0, 5.0, 5.49}) {
    SCOPED_TRACE(version);
    Host host;
    ASSERT_TRUE(host.LoadPlugin(VANTOR_PLUGIN_PATH));
    host.SetVersion(version);
    ASSERT_TRUE(host.RunPluginMain());
    EXPECT_EQ(host.PluginVersion(), 7);
    EXPECT_EQ(host.Engine(), nullptr);
    EXPECT_EQ(host.CursorDefinition(), nullptr);
    EXPECT_TRUE(host.Classes().empty());
    EXPECT_TRUE(host.DataSourceInterfaces().empty());
    EXPECT_TRUE(host.DataSourceKinds().empty());
  }
}

TEST(PluginVersionTest, HostWithoutVersionServiceIsTreatedAsTooOld) {
  Host host;
  // Withheld before loading, so the entry point never finds the service. The outcome matches that
  // of a host below 5.5: version 7 and no engine.
  host.WithholdService("ZEPHGetQXVersion");
  ASSERT_TRUE(host.LoadPlugin(VANTOR_PLUGIN_PATH));
  ASSERT_TRUE(host.RunPluginMain());
  EXPECT_EQ(host.PluginVersion(), 7);
  EXPECT_EQ(host.Engine(), nullptr);
}

// ---- A host lacking a service
// ---------------------------------------------------------------------

// Everything a host does with the plug-in, each step tolerant of a missing service.
void ExerciseEverything(Host& host, const TempDir& dir) {
  host.SetBaseFolder(dir.Root());
  // The callback holds `dir` by reference, so the directory must outlive the host's use of it; the
  // caller declares it before the host.
  host.SetDialogAnswer([&dir](const host::DialogRequest&) { return dir.Path("chosen.vdb"); });
  {
    // Results are ignored throughout, since any step may fail when a service is withheld. What
    // counts is that the sequence runs to its end and that the caller's counts come out right.
    Database database = host.NewInstance();
    host::ObjectRef item = host.NewFolderItem(dir.Path("db"));
    (void)database.SetDatabaseFile(item.Get());
    (void)database.CreateDatabaseFile();
    (void)database.Connect();
    (void)database.Execute("create table t (a integer, b varchar, d date)");
    (void)database.Execute("insert into t values (1, 'one', '2001-02-03')");
    (void)database.LastRowID("t");
    (void)database.LastErrorCode();
    (void)database.LastErrorString();
    // All four cursors are opened before the first is read, so they are live side by side. They
    // are also declared after the database and therefore destroyed before it, though only after
    // Close has been called.
    std::vector<Cursor> cursors;
    cursors.push_back(database.Select("select * from t"));
    cursors.push_back(database.TableSchema());
    cursors.push_back(database.FieldSchema("t"));
    cursors.push_back(database.IndexSchema("t"));
    for (Cursor& cursor : cursors) {
      (void)Rows(cursor);
      // Rows leaves the cursor at its end, so it is moved back before the name, update and delete
      // calls.
      cursor.First();
      (void)cursor.ColumnName(0);
      (void)cursor.Update({{1, "uno"}});
      (void)cursor.Delete();
    }
    // The export may yield nothing; empty text is then passed on, so that the replace call is
    // exercised either way.
    std::optional<std::string> schema = database.GetSchemaData();
    (void)database.ReplaceSchemaData(schema.value_or(""));
    (void)database.Close();
  }
  (void)host.ChooseDataSource("#566");
  (void)host.ChooseDataSource("#567");
  // Held in a local vector, so the loop walks a fixed list while the sources are being opened.
  const std::vector<host::DataSourceRecord> sources = host.DataSources();
  for (const host::DataSourceRecord& source : sources) {
    Database opened = host.OpenDataSource(source);
    Cursor cursor = opened.Select("select * from Movies");
    (void)Rows(cursor);
  }
}

TEST(MissingServiceTest, EveryServiceMayBeMissing) {
  // Withholds one service per round, with a new directory and host each time, so nothing carries
  // over from the previous round.
  for (const std::string& name : Host::ServiceNames()) {
    SCOPED_TRACE(name);
    TempDir dir;
    Host host;
    host.WithholdService(name);
    ASSERT_TRUE(host.LoadPlugin(VANTOR_PLUGIN_PATH));
    // The entry point must complete whichever service is absent.
    ASSERT_TRUE(host.RunPluginMain());
    ExerciseEverything(host, dir);
    // A missing service must not lead the plug-in to hand back or use something that the host did
    // not give it.
    EXPECT_EQ(host.Refusals(), 0);
    // Without the services that give references back, the plug-in cannot return them.
    if (name != "ZEPHUnlockString") {
      EXPECT_EQ(host.LiveStrings(), 0);
    }
    if (name != "ZEPHUnlockObject") {
      EXPECT_EQ(host.LiveObjects(), 0);
    }
  }
}

TEST(MissingServiceTest, NullResolverRegistersNothing) {
  Host host;
  ASSERT_TRUE(host.LoadPlugin(VANTOR_PLUGIN_PATH));
  // Called directly, because this test has to choose the resolver argument itself.
  auto main = reinterpret_cast<ZEPHPluginMainFn>(host.PluginSymbol("ZEPHPluginMain"));
  ASSERT_NE(main, nullptr);
  main(nullptr);
  // Stays at 0, unlike the 7 that a too-old host receives: without a resolver not even the version
  // can be registered.
  EXPECT_EQ(host.PluginVersion(), 0);
}

}  // namespace
}  // namespace vantor::plugin_test
