#pragma once
// Turns a tip's codes into the text shown to the user.
#include "basalt/BasaltExport.h"
#include <QObject>
#include <QString>

namespace basalt {

// Codes that Basalt and its callers put into a tip.
enum ErrorCode
{
    ErrorNone = 0,
    ErrorUpgradeNetwork = -1, // the update feed could not be reached
    ErrorUpgradeUnpack = -2,  // the package failed its check or could not be unpacked
    ErrorUnknown = 1,         // a failure without a better description
    ErrorFileWrite = 2,       // a file could not be written
    ErrorFileRead = 3,        // a file could not be read
    ErrorDatabase = 4,        // the local database could not be opened or updated
    ErrorWrongPassword = 100, // subCode: attempts left
    ErrorUserLocked = 101,    // subCode: seconds until the lock ends
    ErrorUserExists = 102,
    ErrorUserNotFound = 103,
    ErrorWrongAnswer = 104,   // subCode: attempts left
    ErrorAnswersLocked = 105, // subCode: seconds until the lock ends
    ErrorNotVerified = 106,
};

class BASALT_API ErrorInfoMgr : public QObject
{
    Q_OBJECT
public:
    explicit ErrorInfoMgr(QObject* parent = nullptr);

    // Code 0 gives text itself. A known code gives its readable text (subCode fills in a number
    // where the text has one). An unknown code gives text when it is not empty, else a generic text
    // naming the code.
    QString getTipMessageByCode(int code, int subCode, const QString& text) const;
};

} // namespace basalt
