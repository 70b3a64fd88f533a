#pragma once
// Start-up check of the local SQLite databases.
//
// For each name N the seed is "N.db.benchmark" (else "N.benchmark") in the seed folder, and the
// database is the seed's name without ".benchmark" in the database folder. A missing database is
// created from its seed. An existing one is brought up to date from the seed: tables, columns,
// indexes, views and triggers the seed has and the database lacks are added (a new table takes
// the seed's rows) and the seed's user_version is taken over; the rows the database holds are kept.
// Before any change the database file is copied into the backup folder. A corrupt database is
// moved into the backup folder and replaced by its seed.
#include "ledgerup/LedgerupExport.h"
#include <string>
#include <vector>

namespace ledgerup {

struct LEDGERUP_API DBCheckImplHelperParams
{
    std::string strSeedPath;             // folder of the seeds ("maintain/")
    std::string strDBPath;               // folder of the databases (the program folder)
    std::string strBackupPath;           // folder of the backups ("DBBackup/")
    std::vector<std::string> vecDBNames; // database names, e.g. "System"
};

class LEDGERUP_API CDBCheckImplHelper
{
public:
    CDBCheckImplHelper() = default;

    // True when every database exists and is up to date afterwards. On false, error says what
    // failed; a database that could not be updated is left as it was.
    [[nodiscard]] bool checkAndUpdateDB(std::string& error, const DBCheckImplHelperParams& params) const;
};

} // namespace ledgerup

using ledgerup::CDBCheckImplHelper;
using ledgerup::DBCheckImplHelperParams;
