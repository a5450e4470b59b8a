// The data sources of the host's database-connection dialog: two entries that let the programmer
// name a new database file or pick an existing one, and the "vantordb" kind that reopens it.
//
// Data-source record (the bytes given to DesignAddDataSource and handed back to the open
// callback): a 4-byte length L, most significant byte first, then L bytes of save information,
// the host's text that locates the file relative to its base folder item.
#pragma once

namespace vantor::plugin {

// "#566": asks the host for a new file's name and adds a data source for it. Nothing is created
// on disk until the data source is opened. Reports nothing; a cancelled dialog adds nothing.
void NewVantorDatabase();
// "#567": asks the host for an existing file and adds a data source for it.
void SelectVantorDatabase();

// The "vantordb" kind: opens (or creates) the database the record locates and answers a host
// database over it (an owned reference for the host), or null. A database without user tables
// gets the sample tables Movies and Actors with their rows. A record shorter than its length
// field, a host lacking a method, or a file that cannot be opened answers null, and everything
// obtained on the way is released.
void* GetVantorDatabase(const void* data, int length);

}  // namespace vantor::plugin
