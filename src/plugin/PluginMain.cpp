// The exported entry point: keeps the host's resolver, announces the plug-in version, checks the
// static data and the host version, and registers the engine, cursor, class and data sources.
#include "plugin/Cursor.h"
#include "plugin/DataSources.h"
#include "plugin/DatabaseClass.h"
#include "plugin/Engine.h"
#include "plugin/HostServices.h"
#include "plugin/Trace.h"
#include "vantor/plugin_abi.h"

namespace vantor::plugin {
namespace {

// Hosts below this version get no registrations at all.
constexpr double kOldestHostVersion = 5.5;
// Hosts below this version read method entries of three words.
constexpr double kFourWordMethodsVersion = 5.9;

}  // namespace
}  // namespace vantor::plugin

void ZEPHPluginMain(ZEPHResolver resolver) {
  using namespace vantor::plugin;
  SetResolver(resolver);
  // A text cell handed to an earlier host is that host's to free, not ours to give back.
  ForgetTextCell();
  service::RegisterPluginVersion(VANTOR_ENGINE_VERSION);
  if (!StaticDataInitialised()) {
    Trace("WHOA!  Looks like static data was not initialized in the Vantor plug-in.");
    return;
  }
  const double hostVersion = service::QXVersion();
  if (hostVersion < kOldestHostVersion) return;
  service::RegisterDBEngine(EngineDefinition());
  service::RegisterDBCursor(CursorDefinition());
  service::RegisterClass(DatabaseClass(hostVersion < kFourWordMethodsVersion));
  service::RegisterDataSourceInterface(VANTOR_DATA_SOURCE_NEW_ENTRY, &NewVantorDatabase);
  service::RegisterDataSourceInterface(VANTOR_DATA_SOURCE_SELECT_ENTRY, &SelectVantorDatabase);
  service::RegisterDataSource(VANTOR_DATA_SOURCE_KEY, &GetVantorDatabase);
}
